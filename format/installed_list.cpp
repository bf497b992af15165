/*
 * Encodes, decodes and builds the list of what an install left: folders as a tree, files in those
 * folders, registry keys and the values written under them. A folder names its parent as that
 * folder's index plus one, and files and values name their folder or key by index, so the decoder
 * checks each reference against entries already read. InstalledListBuilder gathers entries and
 * merges case-folded duplicates through its index maps. TakeUpEarlier carries over an earlier
 * list's entries that still exist, and FilesToDrop names earlier files neither placed nor kept.
 */
#include "format/installed_list.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "format/byte_cursor.h"
#include "format/little_endian.h"
#include "format/rollback_journal.h"
#include "format/text_case.h"

namespace format::installed {
namespace {

static_assert(HEADER_SIZE == sizeof MAGIC + 2 * sizeof(uint16_t), "magic, version, a reserved 0");

constexpr char SEPARATOR = '\\';
constexpr std::string_view SHARE_PREFIX = "\\\\";
constexpr size_t DRIVE_SIZE = 2;  // "C:"

// Exactly a letter and a colon, such as "C:" or "d:".
bool IsDriveRoot(std::string_view name) {
    return name.size() == DRIVE_SIZE && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// "\\server\share": the prefix, then two plain parts.
bool IsShareRoot(std::string_view name) {
    // The server runs to the first backslash after the prefix and the share is everything after
    // it; both must pass IsPlainPathPart.
    if (!name.starts_with(SHARE_PREFIX)) return false;
    const std::string_view rest = name.substr(SHARE_PREFIX.size());
    const size_t slash = rest.find(SEPARATOR);
    return slash != std::string_view::npos && IsPlainPathPart(rest.substr(0, slash)) &&
           IsPlainPathPart(rest.substr(slash + 1));
}

std::string Folded(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = FoldCase(c);
    return folded;
}

// Four bytes of the index, then the case-folded name. "Bin" and "bin" under folder 3 share a key,
// while "bin" under folder 4 gets another.
std::string IndexKey(uint32_t index, std::string_view name) {
    std::string key(BYTE_COUNT_SIZE, '\0');
    Store32(reinterpret_cast<uint8_t*>(key.data()), index);
    return key + Folded(name);
}

// One path part as the list holds it: a plain part, except that a "\" may follow a byte of
// 0x81 or more, as the second byte of a double-byte character does in the code pages that have
// them (a "\" that separates always follows a byte below 0x80 or ends no part).
bool IsListedName(std::string_view name) {
    constexpr unsigned char FIRST_LEAD_BYTE = 0x81;
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/:") != std::string_view::npos) return false;
    for (size_t at = 0; at < name.size(); ++at) {
        // A backslash at the start, or after a byte below 0x81, is a separator and is refused.
        // After a byte of 0x81 or more it is taken as a trail byte.
        if (name[at] == SEPARATOR && (at == 0 || static_cast<unsigned char>(name[at - 1]) < FIRST_LEAD_BYTE)) return false;
    }
    return true;
}

bool ReadFlag(ByteReader& in, bool& flag) {
    uint8_t byte = 0;
    // Only 0 and 1 are flags; any other byte makes the list damaged.
    if (!in.Byte(byte) || byte > 1) return false;
    flag = byte == 1;
    return true;
}

// Reads the four sections in the order the encoder writes them, each a count followed by its
// entries. Returns false on any bad entry or on bytes left after the last.
bool DecodeBody(ByteReader& in, InstalledList& list) {
    uint32_t count = 0;
    if (!in.Number(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        Folder folder;
        // A parent number of at most i names a folder before this one, so parent chains only go
        // toward lower indices and FolderPath's walk ends.
        if (!in.Number(folder.parent) || folder.parent > i || !ReadFlag(in, folder.created) || !in.Text(folder.name))
            return false;
        const bool root = folder.parent == NO_PARENT;
        // Roots must be a drive or share root and never marked created; other folders need a
        // listed name.
        if (root ? folder.created || !(IsDriveRoot(folder.name) || IsShareRoot(folder.name))
                 : !IsListedName(folder.name))
            return false;
        list.folders.push_back(std::move(folder));
    }
    if (!in.Number(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        File file;
        uint8_t kind = 0;
        // All folders are read by now, so a file's folder index is checked against the full folder
        // count.
        if (!in.Number(file.folder) || file.folder >= list.folders.size() || !in.Byte(kind) ||
            (kind != static_cast<uint8_t>(FileKind::File) && kind != static_cast<uint8_t>(FileKind::Shortcut)) ||
            !in.Text(file.name) || !IsListedName(file.name))
            return false;
        file.kind = static_cast<FileKind>(kind);
        list.files.push_back(std::move(file));
    }
    if (!in.Number(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        Key key;
        // A created key must have a subkey; a key that only holds values may have an empty one.
        if (!in.Number(key.root) || !journal::IsRegistryRoot(key.root) || !ReadFlag(in, key.created) ||
            !in.Text(key.subKey) || (key.created && key.subKey.empty()))
            return false;
        list.keys.push_back(std::move(key));
    }
    if (!in.Number(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        Value value;
        if (!in.Number(value.key) || value.key >= list.keys.size() || !in.Text(value.name)) return false;
        list.values.push_back(std::move(value));
    }
    return in.AtEnd();
}

}  // namespace

// Collects the chain from the folder up to its root, then joins it from the root down. Example:
// folders C: (root), App (parent 1) and bin (parent 2). FolderPath(2) starts at 3, takes 2, 1 and
// 0, and stops at the root, giving "C:\App\bin".
std::string InstalledList::FolderPath(uint32_t folder) const {
    std::vector<uint32_t> chain;
    for (uint32_t at = folder + 1; at != NO_PARENT && at <= folders.size(); at = folders[at - 1].parent)
        chain.push_back(at - 1);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) path += SEPARATOR;
        path += folders[*it].name;
    }
    return path;
}

std::string InstalledList::FilePath(const File& file) const {
    return FolderPath(file.folder) + SEPARATOR + file.name;
}

// Writes the magic, the version low byte first, two zero bytes, then the four sections in the
// order DecodeBody reads them.
std::vector<uint8_t> EncodeInstalledList(const InstalledList& list) {
    ByteWriter out;
    out.Raw(MAGIC, sizeof MAGIC);
    const uint8_t version[2] = {static_cast<uint8_t>(VERSION), static_cast<uint8_t>(VERSION >> 8)};
    out.Raw(version, sizeof version);
    const uint8_t reserved[2] = {};
    out.Raw(reserved, sizeof reserved);
    out.Number(static_cast<uint32_t>(list.folders.size()));
    for (const Folder& folder : list.folders) {
        out.Number(folder.parent);
        out.Byte(folder.created ? 1 : 0);
        out.Text(folder.name);
    }
    out.Number(static_cast<uint32_t>(list.files.size()));
    for (const File& file : list.files) {
        out.Number(file.folder);
        out.Byte(static_cast<uint8_t>(file.kind));
        out.Text(file.name);
    }
    out.Number(static_cast<uint32_t>(list.keys.size()));
    for (const Key& key : list.keys) {
        out.Number(key.root);
        out.Byte(key.created ? 1 : 0);
        out.Text(key.subKey);
    }
    out.Number(static_cast<uint32_t>(list.values.size()));
    for (const Value& value : list.values) {
        out.Number(value.key);
        out.Text(value.name);
    }
    return std::move(out.bytes());
}

ListProblem DecodeInstalledList(std::span<const uint8_t> bytes, InstalledList& list) {
    // Reset first, so every failure returns an empty list; Damaged resets again to drop the
    // entries read before the damage.
    list = InstalledList{};
    if (bytes.size() < HEADER_SIZE || std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0)
        return ListProblem::NotAList;
    if (Load16(bytes.data() + sizeof MAGIC) != VERSION) return ListProblem::UnknownVersion;
    ByteReader in(bytes.subspan(HEADER_SIZE));
    if (Load16(bytes.data() + sizeof MAGIC + sizeof(uint16_t)) != 0 || !DecodeBody(in, list)) {
        list = InstalledList{};
        return ListProblem::Damaged;
    }
    return ListProblem::None;
}

const char* DescribeListProblem(ListProblem problem) {
    switch (problem) {
    case ListProblem::None: return "no problem";
    case ListProblem::NotAList: return "not a list of installed files";
    case ListProblem::UnknownVersion: return "a list of a later version";
    case ListProblem::Damaged: return "the list is damaged";
    }
    return "?";
}

std::string InstalledListPath(std::string_view uninstallerPath) {
    const size_t folderEnd = uninstallerPath.find_last_of("\\/");
    const size_t nameStart = folderEnd == std::string_view::npos ? 0 : folderEnd + 1;
    const size_t dot = uninstallerPath.find_last_of('.');
    const size_t nameEnd = dot != std::string_view::npos && dot > nameStart ? dot : uninstallerPath.size();
    return std::string(uninstallerPath.substr(0, nameEnd)) + std::string(LIST_EXTENSION);
}

Sha256Digest ListDigest(std::span<const uint8_t> listBytes) {
    return Sha256::Of(listBytes.data(), listBytes.size());
}

std::string DigestText(const Sha256Digest& digest) {
    constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const uint8_t byte : digest) {
        // Two lowercase digits per byte, high nibble first.
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 0x0F];
    }
    return text;
}

std::optional<Sha256Digest> DigestOfText(std::string_view text) {
    Sha256Digest digest{};
    // Exactly two digits per byte; either case is accepted, and anything else gives nullopt.
    if (text.size() != digest.size() * 2) return std::nullopt;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < digest.size(); ++i) {
        const int high = digit(text[2 * i]), low = digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        digest[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return digest;
}

// Splits an absolute path into its root and parts, then finds or adds each folder by parent and
// case-folded name, so "C:\App\bin" yields folders C:, App and bin. index receives the last
// folder's index.
bool InstalledListBuilder::AddFolders(std::string_view path, uint32_t& index) {
    // The root: "C:" or "\\server\share".
    size_t at = 0;
    if (path.size() >= DRIVE_SIZE && IsDriveRoot(path.substr(0, DRIVE_SIZE))) {
        at = DRIVE_SIZE;
    } else if (path.starts_with(SHARE_PREFIX)) {
        const size_t server = path.find(SEPARATOR, SHARE_PREFIX.size());
        // The share root ends at the second backslash after the prefix, or at the path's end.
        at = server == std::string_view::npos ? path.size() : path.find(SEPARATOR, server + 1);
        if (at == std::string_view::npos) at = path.size();
        if (!IsShareRoot(path.substr(0, at))) return false;
    } else {
        return false;
    }
    if (at < path.size() && path[at] != SEPARATOR) return false;  // "C:name" is relative to a drive
    std::vector<std::string_view> parts{path.substr(0, at)};
    while (at < path.size()) {
        // Repeated and trailing separators are passed over, so "C:\\App\" gives the same folders
        // as "C:\App".
        if (path[at] == SEPARATOR) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < path.size() && path[end] != SEPARATOR)
            end += isLeadByte_ && isLeadByte_(static_cast<unsigned char>(path[end])) && end + 1 < path.size() ? 2 : 1;
        const std::string_view part = path.substr(at, end - at);
        if (!IsListedName(part)) return false;
        parts.push_back(part);
        at = end;
    }
    uint32_t parent = NO_PARENT;
    for (std::string_view part : parts) {
        const auto [found, added] = folderIndex_.try_emplace(IndexKey(parent, part),
                                                             static_cast<uint32_t>(list_.folders.size()));
        if (added) list_.folders.push_back({parent, false, std::string(part)});
        // Stored as the index plus one, the form Folder::parent keeps.
        parent = found->second + 1;
    }
    index = parent - 1;
    return true;
}

bool InstalledListBuilder::FolderCreated(std::string_view path) {
    uint32_t index = 0;
    // Roots can't be marked created; the decoder refuses created roots.
    if (!AddFolders(path, index) || list_.folders[index].parent == NO_PARENT) return false;
    list_.folders[index].created = true;
    return true;
}

bool InstalledListBuilder::FilePlaced(std::string_view path, FileKind kind) {
    size_t slash = std::string_view::npos;
    // Steps over double-byte characters so that only a real separator counts as the last one.
    for (size_t at = 0; at < path.size();) {
        if (path[at] == SEPARATOR) slash = at;
        at += isLeadByte_ && isLeadByte_(static_cast<unsigned char>(path[at])) ? 2 : 1;
    }
    if (slash == std::string_view::npos) return false;
    const std::string_view name = path.substr(slash + 1);
    uint32_t folder = 0;
    if (!IsListedName(name) || !AddFolders(path.substr(0, slash), folder)) return false;
    // The "f" and "v" prefixes keep file and value keys apart in seen_. A file already listed, in
    // any case, is not added again but still returns true.
    if (seen_.emplace("f" + IndexKey(folder, name), true).second) list_.files.push_back({folder, kind, std::string(name)});
    return true;
}

// Finds or appends a key by root and case-folded subkey and returns its index.
uint32_t InstalledListBuilder::AddKey(uint32_t root, std::string_view subKey) {
    const auto [found, added] = keyIndex_.try_emplace(IndexKey(root, subKey), static_cast<uint32_t>(list_.keys.size()));
    if (added) list_.keys.push_back({root, false, std::string(subKey)});
    return found->second;
}

bool InstalledListBuilder::KeyCreated(uint32_t root, std::string_view subKey) {
    // A created key needs a non-empty subkey, the rule the decoder keeps.
    if (!journal::IsRegistryRoot(root) || subKey.empty() || subKey.find('\0') != std::string_view::npos) return false;
    list_.keys[AddKey(root, subKey)].created = true;
    return true;
}

bool InstalledListBuilder::ValueWritten(uint32_t root, std::string_view subKey, std::string_view name) {
    if (!journal::IsRegistryRoot(root) || subKey.find('\0') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return false;
    const uint32_t key = AddKey(root, subKey);
    // A value repeated under the same key, in any case, is listed once.
    if (seen_.emplace("v" + IndexKey(key, name), true).second) list_.values.push_back({key, std::string(name)});
    return true;
}

void InstalledListBuilder::FileKept(std::string_view path) {
    // Stored case-folded, matching FilesToDrop's comparison of full paths.
    kept_.insert(Folded(path));
}

// Earlier files whose case-folded full path was neither placed in this list nor kept; each is
// returned in the earlier list's spelling.
std::vector<std::string> InstalledListBuilder::FilesToDrop(const InstalledList& earlier) const {
    std::unordered_set<std::string> placed;
    for (const File& file : list_.files) placed.insert(Folded(list_.FilePath(file)));
    std::vector<std::string> drop;
    for (const File& file : earlier.files) {
        std::string path = earlier.FilePath(file);
        const std::string folded = Folded(path);
        if (!placed.contains(folded) && !kept_.contains(folded)) drop.push_back(std::move(path));
    }
    return drop;
}

// Re-adds what the earlier list recorded and present still reports: folders it created, files,
// keys it created, and values. Folders it didn't create return only as ancestors through
// AddFolders. Keys that only held values return through AddKey.
void InstalledListBuilder::TakeUpEarlier(const InstalledList& earlier, const Presence& present) {
    for (uint32_t i = 0; i < earlier.folders.size(); ++i) {
        const Folder& folder = earlier.folders[i];
        if (!folder.created) continue;
        const std::string path = earlier.FolderPath(i);
        if (present.folder(path)) FolderCreated(path);
    }
    for (const File& file : earlier.files) {
        const std::string path = earlier.FilePath(file);
        if (present.file(path)) FilePlaced(path, file.kind);
    }
    for (const Key& key : earlier.keys) {
        if (key.created && present.key(key.root, key.subKey)) KeyCreated(key.root, key.subKey);
    }
    for (const Value& value : earlier.values) {
        const Key& key = earlier.keys[value.key];
        if (present.value(key.root, key.subKey, value.name)) ValueWritten(key.root, key.subKey, value.name);
    }
}

}  // namespace format::installed
