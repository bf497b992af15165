/*
 * Each load builds its value from p[0] upward with shifts, and each store writes the low byte
 * first. The result is the same on any host byte order or alignment, and p must reach 2, 4 or 8
 * bytes.
 */
#pragma once
// Little-endian loads and stores: every file format of this system stores its numbers so.
#include <cstdint>

namespace format {

// Bytes {0x34, 0x12} give 0x1234.
inline uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Load32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
// The high half is widened to 64 bits before the shift, or it would be lost.
inline uint64_t Load64(const uint8_t* p) { return Load32(p) | static_cast<uint64_t>(Load32(p + 4)) << 32; }

inline void Store16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Store32(uint8_t* p, uint32_t v) {
    Store16(p, static_cast<uint16_t>(v));
    Store16(p + 2, static_cast<uint16_t>(v >> 16));
}
inline void Store64(uint8_t* p, uint64_t v) {
    Store32(p, static_cast<uint32_t>(v));
    Store32(p + 4, static_cast<uint32_t>(v >> 32));
}

}  // namespace format
