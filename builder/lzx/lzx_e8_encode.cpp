#include "builder/lzx/lzx_e8_encode.h"

#include "format/lzx_constants.h"
#include "format/little_endian.h"

namespace builder::lzx {

namespace {

using ::lzx::E8_FRAME_LIMIT;
using format::cab::BLOCK_SIZE;

using format::Load32;
using format::Store32;

// True when a decoder would change the operand value v of a CALL at stream position cur.
bool DecoderWouldChange(uint32_t v, uint32_t cur) {
    return v < E8_TRANSLATION_SIZE || 0u - v <= cur;
}

uint64_t FrameCount(size_t size) { return (size + BLOCK_SIZE - 1) / BLOCK_SIZE; }

}  // namespace

bool ShouldTranslateE8(std::span<const uint8_t> folder) {
    if (folder.size() >= (size_t{256} << 20) || folder.size() < 16) return false;
    // Plausible CALLs: an E8 followed by a small displacement.
    size_t calls = 0;
    for (size_t i = 0; i + 5 <= folder.size(); ++i) {
        if (folder[i] != 0xE8) continue;
        const int32_t rel = static_cast<int32_t>(Load32(&folder[i + 1]));
        if (rel > -(1 << 20) && rel < (1 << 20)) ++calls;
    }
    if (calls * 4096 < folder.size()) return false;

    // Every decoder scans the same E8 bytes (the 4 bytes after each one found are passed
    // over); positions from L - 10 to L - 7 are translated by some decoders and not by
    // others, so the operand found there must be one that no decoder changes.
    const uint64_t frames = FrameCount(folder.size());
    for (uint64_t f = 0; f < frames && f < E8_FRAME_LIMIT; ++f) {
        const size_t start = static_cast<size_t>(f * BLOCK_SIZE);
        const size_t length = std::min<size_t>(BLOCK_SIZE, folder.size() - start);
        if (length < 6) continue;
        const size_t stop = length - 6;
        const size_t safe = length >= 10 ? length - 10 : 0;
        size_t i = 0;
        while (i < stop) {
            if (folder[start + i] != 0xE8) {
                ++i;
                continue;
            }
            if (i >= safe &&
                DecoderWouldChange(Load32(&folder[start + i + 1]), static_cast<uint32_t>(start + i)))
                return false;
            i += 5;
        }
    }
    return true;
}

std::vector<uint8_t> TranslateE8(std::span<const uint8_t> folder) {
    std::vector<uint8_t> out(folder.begin(), folder.end());
    const uint64_t frames = FrameCount(folder.size());
    for (uint64_t f = 0; f < frames && f < E8_FRAME_LIMIT; ++f) {
        const size_t start = static_cast<size_t>(f * BLOCK_SIZE);
        const size_t length = std::min<size_t>(BLOCK_SIZE, folder.size() - start);
        if (length <= 10) continue;
        size_t i = 0;
        while (i < length - 10) {
            if (out[start + i] != 0xE8) {
                ++i;
                continue;
            }
            const uint32_t cur = static_cast<uint32_t>(start + i);
            const int64_t rel = static_cast<int32_t>(Load32(&out[start + i + 1]));
            const int64_t size = E8_TRANSLATION_SIZE;
            if (rel >= -static_cast<int64_t>(cur) && rel < size - cur) {
                Store32(&out[start + i + 1], static_cast<uint32_t>(rel + cur));
            } else if (rel >= size - cur && rel < size) {
                Store32(&out[start + i + 1], static_cast<uint32_t>(rel - size));
            }
            i += 5;
        }
    }
    return out;
}

}  // namespace builder::lzx
