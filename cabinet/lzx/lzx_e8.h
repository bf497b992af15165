#pragma once
// The decoder's side of the E8 (x86 CALL) translation, applied to a frame's output copy.
#include <cstdint>
#include <cstring>

namespace lzx {

// Turns the absolute CALL targets of one frame of `length` bytes at stream offset
// `streamPos` back into relative ones. Frames below 6 bytes are left alone, and no 0xE8 in
// the last 6 bytes is translated; a sentinel over those bytes ends the scan.
inline void UndoE8Translation(uint8_t* frame, uint32_t length, uint32_t streamPos, uint32_t fileSize) {
    if (length < 6) return;
    uint8_t kept[6];
    uint8_t* const tail = frame + length - 6;
    std::memcpy(kept, tail, 6);
    std::memset(tail, 0xE8, 6);
    uint8_t* p = frame;
    for (;;) {
        // The sentinel guarantees a hit at the latest in the last 6 bytes.
        p = static_cast<uint8_t*>(std::memchr(p, 0xE8, static_cast<size_t>(frame + length - p)));
        if (p >= tail) break;
        const uint32_t cur = streamPos + static_cast<uint32_t>(p - frame);
        uint32_t v = static_cast<uint32_t>(p[1]) | static_cast<uint32_t>(p[2]) << 8 |
                     static_cast<uint32_t>(p[3]) << 16 | static_cast<uint32_t>(p[4]) << 24;
        bool changed = true;
        if (v < fileSize) {
            v -= cur;
        } else if (0u - v <= cur) {
            v += fileSize;
        } else {
            changed = false;
        }
        if (changed) {
            p[1] = static_cast<uint8_t>(v);
            p[2] = static_cast<uint8_t>(v >> 8);
            p[3] = static_cast<uint8_t>(v >> 16);
            p[4] = static_cast<uint8_t>(v >> 24);
        }
        p += 5;
    }
    std::memcpy(tail, kept, 6);
}

}  // namespace lzx
