#pragma once
// For tests: the entry records of a setup file's directory, and the checksums put right again
// after a test changed an entry's stored bytes or a directory field. What comes out is a payload
// whose stored checksums all pass over bad data, as a faulty writer would make it; only the
// extracted checksum (not recomputed) still tells the truth.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/little_endian.h"
#include "format/setup_payload.h"
#include "format/sha256.h"

namespace payload_test {

struct EntryRecord {
    size_t at = 0;  // where the entry's directory record starts in the file
    uint64_t offset = 0, size = 0;
};

// Bytes: a contiguous container of 1-byte elements (std::string, std::vector<uint8_t>) holding a
// whole, well-formed setup file.
template <class Bytes>
const uint8_t* Data(const Bytes& file) {
    return reinterpret_cast<const uint8_t*>(file.data());
}

template <class Bytes>
std::vector<EntryRecord> EntryRecords(const Bytes& file) {
    namespace layout = format::payload;
    const uint8_t* trailer = Data(file) + file.size() - layout::trailer::SIZE;
    size_t at = static_cast<size_t>(format::Load64(trailer + layout::trailer::DIRECTORY_OFFSET));
    const uint32_t count = format::Load32(trailer + layout::trailer::ENTRY_COUNT);
    for (int i = 0; i < layout::DESCRIPTION_STRING_COUNT; ++i) at += 2 + format::Load16(Data(file) + at);
    std::vector<EntryRecord> records;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = Data(file) + at;
        records.push_back({at, format::Load64(record + layout::entry::OFFSET), format::Load64(record + layout::entry::SIZE)});
        at += layout::entry::FIXED_SIZE + format::Load16(record + layout::entry::NAME_LENGTH);
    }
    return records;
}

// Every entry's stored SHA-256 from its bytes, then the directory's SHA-256 in the trailer.
template <class Bytes>
void Reseal(Bytes& file) {
    namespace layout = format::payload;
    auto* bytes = reinterpret_cast<uint8_t*>(file.data());
    for (const EntryRecord& r : EntryRecords(file)) {
        const format::Sha256Digest digest = format::Sha256::Of(bytes + r.offset, static_cast<size_t>(r.size));
        std::copy(digest.begin(), digest.end(), bytes + r.at + layout::entry::HASH);
    }
    uint8_t* trailer = bytes + file.size() - layout::trailer::SIZE;
    const size_t start = static_cast<size_t>(format::Load64(trailer + layout::trailer::DIRECTORY_OFFSET));
    const format::Sha256Digest digest = format::Sha256::Of(bytes + start, format::Load32(trailer + layout::trailer::DIRECTORY_SIZE));
    std::copy(digest.begin(), digest.end(), trailer + layout::trailer::DIRECTORY_HASH);
}

}  // namespace payload_test
