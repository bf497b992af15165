/*
 * XORs bytes into a 32-bit sum as little-endian words, eight bytes at a time on little-endian
 * hosts. The 1 to 3 leftover bytes then fold in as one value with the first byte highest.
 * BlockChecksum passes the data's sum in as the seed for the header bytes.
 */
#include "format/cabinet_checksum.h"

#include <bit>
#include <cstring>

#include "format/little_endian.h"

namespace format::cab {

uint32_t Checksum(const uint8_t* bytes, uint32_t count, uint32_t seed) {
    uint32_t sum = seed;
    uint32_t at = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Two words at a time: XOR is order-free, so the halves fold together at the end.
        uint64_t wide = 0;
        for (; at + 8 <= count; at += 8) {
            uint64_t v;
            std::memcpy(&v, bytes + at, sizeof v);
            wide ^= v;
        }
        sum ^= static_cast<uint32_t>(wide) ^ static_cast<uint32_t>(wide >> 32);
    }
    for (; at + 4 <= count; at += 4) sum ^= Load32(bytes + at);
    // Leftover bytes 0x01 0x02 0x03 fold in as 0x010203.
    switch (count - at) {
    case 3: sum ^= static_cast<uint32_t>(bytes[at]) << 16 ^ static_cast<uint32_t>(bytes[at + 1]) << 8 ^ bytes[at + 2]; break;
    case 2: sum ^= static_cast<uint32_t>(bytes[at]) << 8 ^ bytes[at + 1]; break;
    case 1: sum ^= bytes[at]; break;
    default: break;
    }
    return sum;
}

uint32_t BlockChecksum(const uint8_t* data, uint32_t dataSize, const uint8_t* headerAfterCsum,
                       uint32_t headerAfterCsumSize) {
    // The data's leftover bytes fold in on their own before the header bytes start, so the result
    // can differ from one pass over the joined bytes.
    return Checksum(headerAfterCsum, headerAfterCsumSize, Checksum(data, dataSize, 0));
}

}  // namespace format::cab
