/*
 * Encodes and decodes a rollback journal: a fixed header followed by one framed record per change.
 * The writer emits EncodeHeader once and then one EncodeRecord per change. DecodeJournal checks
 * the header and returns every change up to the first damaged record. It also reports whether a
 * Committed record was seen and whether bytes were left unread, as after an interrupted write.
 * Frames are protected by Check, and DecodeBody requires each kind to hold exactly its own fields.
 */
#include "format/rollback_journal.h"

#include <cstring>

#include "format/byte_cursor.h"
#include "format/little_endian.h"

namespace format::journal {
namespace {

constexpr size_t COUNT_SIZE = BYTE_COUNT_SIZE;
constexpr uint32_t FNV_OFFSET = 2166136261u;
constexpr uint32_t FNV_PRIME = 16777619u;
static_assert(HEADER_SIZE == sizeof MAGIC + 2 * sizeof(uint16_t), "magic, version, a reserved 0");
static_assert(RECORD_FRAME_SIZE == 2 * COUNT_SIZE, "bodyBytes and check");

// A 32-bit FNV-1a hash over the body alone; the size field in front of it is not covered.
uint32_t Check(std::span<const uint8_t> body) {
    uint32_t hash = FNV_OFFSET;
    for (uint8_t byte : body) hash = (hash ^ byte) * FNV_PRIME;
    return hash;
}

bool DecodeBody(std::span<const uint8_t> body, Change& change) {
    ByteReader in(body);
    uint8_t kind = 0;
    if (!in.Byte(kind)) return false;
    // The reset ensures that fields a kind does not carry are left at their defaults.
    change = Change{};
    change.kind = static_cast<Kind>(kind);
    switch (change.kind) {
    case Kind::FileCreated:
    case Kind::FolderCreated:
    case Kind::FolderTreeCreated:
    case Kind::FolderRemoved:
        if (!in.Text(change.path) || change.path.empty()) return false;
        break;
    case Kind::FileReplaced:
        if (!in.Text(change.path) || change.path.empty() || !in.Text(change.backup) || !IsPlainPathPart(change.backup) ||
            !in.Number(change.attributes))
            return false;
        break;
    // The path must be non-empty for these kinds. For ValueSet below, the path and value name may
    // be empty, but existed must be exactly 0 or 1.
    case Kind::KeyCreated:
        if (!in.Number(change.root) || !IsRegistryRoot(change.root) || !in.Text(change.path) || change.path.empty())
            return false;
        break;
    case Kind::ValueSet: {
        uint8_t existed = 0;
        std::span<const uint8_t> data;
        if (!in.Number(change.root) || !IsRegistryRoot(change.root) || !in.Text(change.path) ||
            !in.Text(change.valueName) || !in.Byte(existed) || existed > 1 || !in.Number(change.type) ||
            !in.Bytes(data))
            return false;
        change.existed = existed == 1;
        change.data.assign(data.begin(), data.end());
        break;
    }
    case Kind::Committed: break;
    default: return false;
    }
    // Trailing bytes in a body reject the record even when every field decoded.
    return in.AtEnd();
}

}  // namespace

bool IsRegistryRoot(uint32_t root) {
    switch (root) {
    case ROOT_CLASSES_ROOT:
    case ROOT_CURRENT_USER:
    case ROOT_LOCAL_MACHINE:
    case ROOT_USERS:
    case ROOT_CURRENT_CONFIG:
    case ROOT_DYN_DATA: return true;
    default: return false;
    }
}

std::vector<uint8_t> EncodeHeader() {
    // Zero-filling leaves the reserved field after the version at 0; DecodeJournal does not check
    // it.
    std::vector<uint8_t> header(HEADER_SIZE, 0);
    std::memcpy(header.data(), MAGIC, sizeof MAGIC);
    Store16(header.data() + sizeof MAGIC, VERSION);
    return header;
}

std::vector<uint8_t> EncodeRecord(const Change& change) {
    ByteWriter out;
    // The body's size is known only once the body is written, so a placeholder is back-filled
    // below.
    out.Number(0);  // the body's size, filled in below
    out.Byte(static_cast<uint8_t>(change.kind));
    switch (change.kind) {
    case Kind::FileCreated:
    case Kind::FolderCreated:
    case Kind::FolderTreeCreated:
    case Kind::FolderRemoved: out.Text(change.path); break;
    case Kind::FileReplaced:
        out.Text(change.path);
        out.Text(change.backup);
        out.Number(change.attributes);
        break;
    case Kind::KeyCreated:
        out.Number(change.root);
        out.Text(change.path);
        break;
    case Kind::ValueSet:
        out.Number(change.root);
        out.Text(change.path);
        out.Text(change.valueName);
        out.Byte(change.existed ? 1 : 0);
        out.Number(change.type);
        out.Bytes(change.data.data(), change.data.size());
        break;
    case Kind::Committed: break;
    }
    std::vector<uint8_t>& bytes = out.bytes();
    const size_t bodySize = bytes.size() - COUNT_SIZE;
    Store32(bytes.data(), static_cast<uint32_t>(bodySize));
    // The check covers only the body and is appended after it. A Committed record, for example, is
    // 4 + 1 + 4 = 9 bytes.
    const uint32_t check = Check(std::span<const uint8_t>(bytes).subspan(COUNT_SIZE));
    out.Number(check);
    return std::move(bytes);
}

std::optional<Contents> DecodeJournal(std::span<const uint8_t> bytes) {
    if (bytes.size() < HEADER_SIZE || std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0 ||
        Load16(bytes.data() + sizeof MAGIC) != VERSION)
        return std::nullopt;
    Contents contents;
    size_t at = HEADER_SIZE;
    // Reading stops at the first record that does not fit or does not verify. The records before
    // it still count, so a torn last write loses only its own record.
    while (at < bytes.size()) {
        const size_t left = bytes.size() - at;
        if (left < RECORD_FRAME_SIZE) break;
        const uint32_t bodySize = Load32(bytes.data() + at);
        // A zero size is rejected because every body holds at least its kind byte. left is at
        // least RECORD_FRAME_SIZE here, so the subtraction cannot wrap.
        if (bodySize == 0 || bodySize > MAX_BODY_BYTES || left - RECORD_FRAME_SIZE < bodySize) break;
        const std::span<const uint8_t> body = bytes.subspan(at + COUNT_SIZE, bodySize);
        if (Load32(bytes.data() + at + COUNT_SIZE + bodySize) != Check(body)) break;
        Change change;
        if (!DecodeBody(body, change)) break;
        // Committed only sets the flag and is not listed as a change. Records after it are still
        // read, and the flag stays set.
        if (change.kind == Kind::Committed) {
            contents.committed = true;
        } else {
            contents.changes.push_back(std::move(change));
        }
        at += RECORD_FRAME_SIZE + bodySize;
    }
    // For example, 5 trailing bytes are fewer than a frame's 8, so the loop stops and cutShort is
    // true.
    contents.cutShort = at != bytes.size();
    return contents;
}

}  // namespace format::journal
