#pragma once
// The cabinet data block checksum, computed by the writer and checked by the reader.
#include <cstdint>

namespace format::cab {

// XORs the bytes into seed as little-endian 32-bit words; the 1 to 3 bytes left over go in
// as one value with the first of them highest ((b0 << 16) ^ (b1 << 8) ^ b2 for three).
uint32_t Checksum(const uint8_t* bytes, uint32_t count, uint32_t seed);

// The checksum a data block's csum field holds: the data, then the header bytes that follow
// csum (cbData, cbUncomp and the block's reserve bytes).
uint32_t BlockChecksum(const uint8_t* data, uint32_t dataSize, const uint8_t* headerAfterCsum,
                       uint32_t headerAfterCsumSize);

}  // namespace format::cab
