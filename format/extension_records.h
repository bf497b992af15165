#pragma once
// Tagged records: how a later version adds to a file whose layout is otherwise fixed (the setup
// package, the uninstaller's block) without disturbing what an earlier reader walks. The area
// begins with a marker and holds records one after another:
//
//   marker "VTXR" | tag (uint32) | length (uint32) | bytes | tag | length | bytes | ...
//
// and ends at the end of the bytes given or at a record whose tag is 0 (an end record: its
// length is not read, so that zero padding after the last record ends the area). A reader takes
// the records it knows and passes over the others; bytes without the marker hold no records.
// Numbers are little-endian.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace format {

inline constexpr std::array<uint8_t, 4> EXTENSION_MARKER = {'V', 'T', 'X', 'R'};
inline constexpr uint32_t EXTENSION_END_TAG = 0;
inline constexpr size_t EXTENSION_RECORD_HEADER_SIZE = 8;  // tag and length

struct ExtensionRecord {
    uint32_t tag = EXTENSION_END_TAG;
    std::span<const uint8_t> bytes;  // a view into the area that was read
};

// The records of an area, in file order. Views: valid while the area's bytes live.
class ExtensionRecords {
public:
    const std::vector<ExtensionRecord>& all() const { return records_; }
    bool empty() const { return records_.empty(); }
    // The first record with this tag.
    std::optional<std::span<const uint8_t>> Find(uint32_t tag) const;
    // Every record with this tag, in file order (a record kind that repeats: one per entry).
    std::vector<std::span<const uint8_t>> FindAll(uint32_t tag) const;

    void Add(uint32_t tag, std::span<const uint8_t> bytes) { records_.push_back({tag, bytes}); }

private:
    std::vector<ExtensionRecord> records_;
};

enum class ExtensionProblem {
    None,
    NoMarker,    // the bytes don't begin with the marker: an area of an earlier version, no records
    Truncated,   // a record's header or bytes run past the end
};

// Reads an area that begins at area[0]. NoMarker leaves records empty (not damage);
// Truncated is damage: the file must be refused.
ExtensionProblem ReadExtensionRecords(std::span<const uint8_t> area, ExtensionRecords& records);

// Writes an area: the marker and the records. A tag of 0 is not a record and is refused, as is
// a record of 4 GiB or more (false).
class ExtensionWriter {
public:
    ExtensionWriter();
    bool Add(uint32_t tag, std::span<const uint8_t> bytes);
    bool Add(uint32_t tag, std::string_view bytes);
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    bool HasRecords() const { return bytes_.size() > EXTENSION_MARKER.size(); }

private:
    std::vector<uint8_t> bytes_;
};

// The contents of many record kinds: zero-terminated strings end to end.
std::string JoinRecordStrings(const std::vector<std::string>& strings);
// The strings of such a record; a last string without its zero ends at the record's end.
std::vector<std::string_view> SplitRecordStrings(std::span<const uint8_t> bytes);

}  // namespace format
