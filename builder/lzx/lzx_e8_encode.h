#pragma once
// The compressor's side of the E8 (x86 CALL) translation: deciding whether a folder looks
// like x86 code, and turning relative CALL targets into absolute ones before compression.
#include <cstdint>
#include <span>
#include <vector>

namespace builder::lzx {

// The translation size written into the stream when translation is on.
inline constexpr uint32_t E8_TRANSLATION_SIZE = 12000000;

// True when translating pays (enough plausible CALL instructions) and every decoder gives
// the same bytes back: the folder is below 256 MiB, and no frame has a CALL byte in the
// positions that extractors treat differently (from 10 to 7 bytes before a frame's end)
// whose operand a decoder would change.
bool ShouldTranslateE8(std::span<const uint8_t> folder);

// The translated copy of the folder: frames of 32768 bytes, the first 32768 frames, E8
// bytes below 10 bytes before each frame's end.
std::vector<uint8_t> TranslateE8(std::span<const uint8_t> folder);

}  // namespace builder::lzx
