#pragma once
// The rollback journal: the changes an installation has made so far, each written to disk
// before it is made, so that a run that ends without finishing (a crash, a killed process) can
// still be undone afterwards. It lives in the backup folder, beside the earlier contents of the
// files the installation replaced.
//
//   header:  "VTRJ" | version (uint16) = 1 | 0 (uint16)
//   record:  bodyBytes (uint32) | body | check (uint32, FNV-1a over the body)
//   body:    kind (uint8) | fields by kind:
//     FileCreated, FolderCreated, FolderTreeCreated, FolderRemoved:  path
//     FileReplaced:  path | backup (a plain file name in the backup folder) | attributes (uint32)
//     KeyCreated:    root (uint32) | subKey
//     ValueSet:      root (uint32) | subKey | valueName | existed (uint8, 0 or 1) | type (uint32) | data
//     Committed:     nothing (the installation is complete: nothing is to be undone)
//   a text (path, backup, subKey, valueName) and data: bytes (uint32) | that many bytes; a text
//   holds no NUL.
//
// Integers are little-endian. root is the number of a predefined registry key
// (HKEY_LOCAL_MACHINE is 0x80000002). A run that is killed may leave its last record cut short:
// a reader takes the records before it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace format::journal {

// Where the journal lives, relative to the installation's work folder.
inline constexpr const char* BACKUP_FOLDER_NAME = "~vnbak";
inline constexpr const char* JOURNAL_FILE_NAME = "changes.jnl";

inline constexpr uint8_t MAGIC[4] = {'V', 'T', 'R', 'J'};
inline constexpr uint16_t VERSION = 1;
inline constexpr size_t HEADER_SIZE = 8;
inline constexpr size_t RECORD_FRAME_SIZE = 8;  // bodyBytes before the body, check after it
// No body is larger: a registry value's data is at most a few megabytes.
inline constexpr uint32_t MAX_BODY_BYTES = 64u << 20;

enum class Kind : uint8_t {
    FileCreated = 1,
    FileReplaced = 2,
    FolderCreated = 3,
    FolderTreeCreated = 4,
    KeyCreated = 5,
    ValueSet = 6,
    Committed = 7,
    // A folder the installation removes (with a [Delete] entry), journaled before it goes:
    // undoing it makes the folder again, before the files it held are put back.
    FolderRemoved = 8,
};

// The predefined registry keys a record may name.
inline constexpr uint32_t ROOT_CLASSES_ROOT = 0x80000000;
inline constexpr uint32_t ROOT_CURRENT_USER = 0x80000001;
inline constexpr uint32_t ROOT_LOCAL_MACHINE = 0x80000002;
inline constexpr uint32_t ROOT_USERS = 0x80000003;
inline constexpr uint32_t ROOT_CURRENT_CONFIG = 0x80000005;
inline constexpr uint32_t ROOT_DYN_DATA = 0x80000006;
bool IsRegistryRoot(uint32_t root);

// One change; the fields that its kind does not use are empty.
struct Change {
    Kind kind = Kind::FileCreated;
    std::string path{};        // the file or folder; for a registry record the subkey
    std::string backup{};      // FileReplaced: the backup's name in the backup folder
    uint32_t attributes = 0;   // FileReplaced: the file's attributes before
    uint32_t root = 0;         // KeyCreated, ValueSet
    std::string valueName{};   // ValueSet
    bool existed = false;      // ValueSet: the value was there before, with type and data
    uint32_t type = 0;
    std::vector<uint8_t> data{};
    bool operator==(const Change&) const = default;
};

std::vector<uint8_t> EncodeHeader();
// The record of one change, framed, to append to the journal in one write.
std::vector<uint8_t> EncodeRecord(const Change& change);

struct Contents {
    std::vector<Change> changes;  // in the order they were written (Committed records excluded)
    bool committed = false;       // a Committed record was read
    bool cutShort = false;        // bytes followed the last whole record (a torn or damaged end)
};

// Nothing when the bytes are not a journal (no header, another version). Reading stops at the
// first record that is incomplete, fails its check or does not decode; what came before it
// is returned.
std::optional<Contents> DecodeJournal(std::span<const uint8_t> bytes);

}  // namespace format::journal
