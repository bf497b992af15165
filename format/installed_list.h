#pragma once
// The installed list: what one installation really made, written by install beside the
// uninstaller and read by the uninstaller, which removes exactly that. The installation keeps
// the list's SHA-256 in its Add/Remove Programs entry (LIST_DIGEST_VALUE), a key only the
// installing account can write, and the uninstaller's block names that entry
// (format/uninstall_records.h): a list that was changed or replaced is refused before anything
// is removed, and the uninstaller stays byte for byte the file the vendor delivered (and signed).
//
// Each folder is written once, as its parent and its own name, so that thousands of files in
// a few folders cost little more than their names:
//
//   header:  "VTIL" | version (uint16) = 1 | 0 (uint16)
//   folders: count (uint32), then each: parent (uint32) | created (uint8) | name
//            parent is 0 for a root (a drive "C:" or a share "\\server\share", never created),
//            else 1 + the index of an earlier folder; created is 1 when the installation made
//            the folder (then it goes when it is empty), 0 when it was there before
//   files:   count (uint32), then each: folder (uint32, an index) | kind (uint8) | name
//   keys:    count (uint32), then each: root (uint32) | created (uint8) | subKey
//            created is 1 when the installation made the key, 0 when it only wrote values in it
//   values:  count (uint32), then each: key (uint32, an index) | name (empty: the default value)
//   a name, subKey: length (uint32) | that many bytes, no NUL
//
// Integers are little-endian; root is the number of a predefined registry key, as in the
// rollback journal. A name under a parent is one path part (no separator, no ':', not "." or
// ".."; a "\" only as the second byte of a double-byte character, after a byte of 0x81 or more). Nothing follows the values.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "format/sha256.h"

namespace format::installed {

inline constexpr uint8_t MAGIC[4] = {'V', 'T', 'I', 'L'};
inline constexpr uint16_t VERSION = 1;
inline constexpr size_t HEADER_SIZE = 8;
inline constexpr uint32_t NO_PARENT = 0;
// The list lives beside the uninstaller, under the uninstaller's name with this extension.
inline constexpr std::string_view LIST_EXTENSION = ".lst";

enum class FileKind : uint8_t {
    File = 1,      // a file placed by the installation (copied, or written like the uninstaller)
    Shortcut = 2,  // a shortcut or a program group's item
};

struct Folder {
    uint32_t parent = NO_PARENT;
    bool created = false;
    std::string name;
    bool operator==(const Folder&) const = default;
};
struct File {
    uint32_t folder = 0;
    FileKind kind = FileKind::File;
    std::string name;
    bool operator==(const File&) const = default;
};
struct Key {
    uint32_t root = 0;
    bool created = false;
    std::string subKey;
    bool operator==(const Key&) const = default;
};
struct Value {
    uint32_t key = 0;
    std::string name;
    bool operator==(const Value&) const = default;
};

struct InstalledList {
    std::vector<Folder> folders;  // a parent always before its children
    std::vector<File> files;
    std::vector<Key> keys;
    std::vector<Value> values;
    bool operator==(const InstalledList&) const = default;

    // The full path of a folder or a file (parts joined with "\").
    std::string FolderPath(uint32_t folder) const;
    std::string FilePath(const File& file) const;
};

std::vector<uint8_t> EncodeInstalledList(const InstalledList& list);

enum class ListProblem {
    None,
    NotAList,        // no header
    UnknownVersion,  // a later version's list
    Damaged,         // cut short, an index out of range, a bad name, bytes after the end
};
// Reads a whole list; anything but None leaves list empty. Bounded by the bytes given.
ListProblem DecodeInstalledList(std::span<const uint8_t> bytes, InstalledList& list);
const char* DescribeListProblem(ListProblem problem);

// The list's path for an uninstaller's path: its extension (or, without one, its name's end)
// replaced by LIST_EXTENSION.
std::string InstalledListPath(std::string_view uninstallerPath);

// The digest that ties a list's bytes to its installation.
Sha256Digest ListDigest(std::span<const uint8_t> listBytes);

// The value of the Add/Remove Programs entry that holds the list's digest: a string of 64
// lowercase hexadecimal digits.
inline constexpr std::string_view LIST_DIGEST_VALUE = "InstalledListSha256";
std::string DigestText(const Sha256Digest& digest);
// The digest a value's text gives: exactly 64 hexadecimal digits (either case); nothing else.
std::optional<Sha256Digest> DigestOfText(std::string_view text);

// What is still there of an earlier installation, asked when its list is taken up.
struct Presence {
    std::function<bool(const std::string& path)> folder;
    std::function<bool(const std::string& path)> file;
    std::function<bool(uint32_t root, const std::string& subKey)> key;
    std::function<bool(uint32_t root, const std::string& subKey, const std::string& name)> value;
};

// Builds a list from what the installation reports, in the order it happens: full paths are
// split into their folders, each folder and each file, key and value kept once (letters
// compared without case). isLeadByte, when given, marks the lead bytes of the code page's
// double-byte characters, whose second byte may look like a "\".
class InstalledListBuilder {
public:
    using LeadBytePredicate = bool (*)(unsigned char);
    explicit InstalledListBuilder(LeadBytePredicate isLeadByte = nullptr) : isLeadByte_(isLeadByte) {}

    // False for a path that is not a full path ("C:\..." or "\\server\share\...") or has
    // "." or ".." parts: nothing is recorded then.
    bool FolderCreated(std::string_view path);
    bool FilePlaced(std::string_view path, FileKind kind);
    bool KeyCreated(uint32_t root, std::string_view subKey);
    bool ValueWritten(uint32_t root, std::string_view subKey, std::string_view name);
    // A file of the package that this run found in place and kept: it is the application's
    // own, so an upgrade does not drop it (nothing is recorded in the list).
    void FileKept(std::string_view path);

    // The files and shortcuts of an earlier installation's list that this run neither placed
    // nor kept (full paths, in the earlier list's order): an upgrade removes them.
    std::vector<std::string> FilesToDrop(const InstalledList& earlier) const;
    // Adds what an earlier installation's list names and is still there: its folders and keys
    // keep the mark of having been created (the upgrade found them, but the first installation
    // made them), its files, shortcuts and values are added unless recorded already.
    void TakeUpEarlier(const InstalledList& earlier, const Presence& present);

    const InstalledList& list() const { return list_; }

private:
    // The folder index of path (its parts added as folders not created), or false.
    bool AddFolders(std::string_view path, uint32_t& index);
    uint32_t AddKey(uint32_t root, std::string_view subKey);

    LeadBytePredicate isLeadByte_;
    InstalledList list_;
    std::unordered_map<std::string, uint32_t> folderIndex_;  // parent and folded name -> index
    std::unordered_map<std::string, uint32_t> keyIndex_;
    std::unordered_map<std::string, bool> seen_;  // files and values already recorded
    std::unordered_set<std::string> kept_;        // folded full paths of files kept
};

}  // namespace format::installed
