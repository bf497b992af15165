/*
 * Reads and writes the tagged-record area. ReadExtensionRecords walks tag and length pairs after
 * the marker and keeps views into the caller's bytes. ExtensionWriter appends the same layout into
 * its own buffer. The string helpers pack a list of strings as zero-terminated runs for a record's
 * bytes.
 */
#include "format/extension_records.h"

#include <algorithm>
#include <cstring>

#include "format/little_endian.h"

namespace format {

// Linear scan in file order, so a repeated tag gives its first record.
std::optional<std::span<const uint8_t>> ExtensionRecords::Find(uint32_t tag) const {
    for (const ExtensionRecord& record : records_)
        if (record.tag == tag) return record.bytes;
    return std::nullopt;
}

std::vector<std::span<const uint8_t>> ExtensionRecords::FindAll(uint32_t tag) const {
    std::vector<std::span<const uint8_t>> found;
    for (const ExtensionRecord& record : records_)
        if (record.tag == tag) found.push_back(record.bytes);
    return found;
}

ExtensionProblem ReadExtensionRecords(std::span<const uint8_t> area, ExtensionRecords& records) {
    // Cleared first; on Truncated, the records read before the damage stay in it.
    records = ExtensionRecords{};
    if (area.size() < EXTENSION_MARKER.size() ||
        !std::equal(EXTENSION_MARKER.begin(), EXTENSION_MARKER.end(), area.begin()))
        return ExtensionProblem::NoMarker;
    size_t at = EXTENSION_MARKER.size();
    while (at < area.size()) {
        if (area.size() - at < sizeof(uint32_t)) return ExtensionProblem::Truncated;
        const uint32_t tag = Load32(area.data() + at);
        // The tag is checked when only its 4 bytes are present, so an end record needs no room for
        // a length.
        if (tag == EXTENSION_END_TAG) break;
        if (area.size() - at < EXTENSION_RECORD_HEADER_SIZE) return ExtensionProblem::Truncated;
        const uint32_t length = Load32(area.data() + at + sizeof(uint32_t));
        at += EXTENSION_RECORD_HEADER_SIZE;
        // Subtracting keeps the test from overflowing at + length.
        if (area.size() - at < length) return ExtensionProblem::Truncated;
        records.Add(tag, area.subspan(at, length));
        at += length;
    }
    return ExtensionProblem::None;
}

ExtensionWriter::ExtensionWriter() : bytes_(EXTENSION_MARKER.begin(), EXTENSION_MARKER.end()) {}

bool ExtensionWriter::Add(uint32_t tag, std::span<const uint8_t> bytes) {
    // The length field is 32-bit, so larger byte counts can't be written.
    if (tag == EXTENSION_END_TAG || bytes.size() > UINT32_MAX) return false;
    const size_t at = bytes_.size();
    // Room for the tag and length is made first, and both are stored in place before the bytes are
    // appended.
    bytes_.resize(at + EXTENSION_RECORD_HEADER_SIZE);
    Store32(bytes_.data() + at, tag);
    Store32(bytes_.data() + at + sizeof(uint32_t), static_cast<uint32_t>(bytes.size()));
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return true;
}

bool ExtensionWriter::Add(uint32_t tag, std::string_view bytes) {
    return Add(tag, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// Every string gets its zero, the last one too; an empty string adds just the zero.
std::string JoinRecordStrings(const std::vector<std::string>& strings) {
    std::string joined;
    for (const std::string& s : strings) {
        joined += s;
        joined.push_back('\0');
    }
    return joined;
}

std::vector<std::string_view> SplitRecordStrings(std::span<const uint8_t> bytes) {
    std::vector<std::string_view> strings;
    const auto* text = reinterpret_cast<const char*>(bytes.data());
    size_t at = 0;
    // Example: "a\0b" gives "a" and "b"; "a\0" gives only "a"; "a\0\0" gives "a" and an empty
    // string; no bytes give no strings.
    while (at < bytes.size()) {
        const void* zero = std::memchr(text + at, 0, bytes.size() - at);
        const size_t end = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : bytes.size();
        strings.emplace_back(text + at, end - at);
        at = end + 1;
    }
    return strings;
}

}  // namespace format
