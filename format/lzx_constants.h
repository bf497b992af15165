#pragma once
// Fixed facts of the LZX data format as cabinet folders carry it: position slots, symbol
// alphabets, block header fields, the pretree that sends code lengths. Shared by the decoder
// (cabinet/lzx) and the compressor (builder/lzx) so that the two can never disagree about
// them. The window sizes and the 32 KB frame (one cabinet data block) are the container's:
// format::cab::LZX_MIN_WINDOW_BITS, LZX_MAX_WINDOW_BITS and BLOCK_SIZE.
#include <array>
#include <cstdint>

#include "format/cabinet_format.h"

namespace lzx {

inline constexpr int NUM_CHARS = 256;
inline constexpr int MAX_SLOTS = 50;  // window 2^21
inline constexpr int MAIN_SYMBOLS_MAX = NUM_CHARS + 8 * MAX_SLOTS;
inline constexpr int LENGTH_SYMBOLS = 249;
inline constexpr int ALIGNED_SYMBOLS = 8;
inline constexpr int ALIGNED_BITS = 3;  // low footer bits an aligned code stands for
inline constexpr int PRETREE_SYMBOLS = 20;
inline constexpr int MAX_CODE_LENGTH = 16;
inline constexpr int MIN_MATCH = 2;
inline constexpr int MAX_MATCH = 257;
inline constexpr int NUM_PRIMARY_LENGTHS = 7;  // length headers 0..6; 7 means "see length tree"

enum BlockType : int { BLOCK_VERBATIM = 1, BLOCK_ALIGNED = 2, BLOCK_UNCOMPRESSED = 3 };

// A block header: the E8 flag bit (and the 32-bit file size as two 16-bit halves) before the
// first block only, then the type, the size in uncompressed bytes and, in an aligned block,
// the aligned tree's code lengths.
inline constexpr int E8_FLAG_BITS = 1;
inline constexpr int E8_SIZE_HALF_BITS = 16;
inline constexpr int BLOCK_TYPE_BITS = 3;
inline constexpr int BLOCK_SIZE_BITS = 24;
inline constexpr int ALIGNED_LENGTH_BITS = 3;  // each aligned code length
inline constexpr int ALIGNED_MAX_LENGTH = (1 << ALIGNED_LENGTH_BITS) - 1;

// The pretree: PRETREE_SYMBOLS code lengths of PRETREE_LENGTH_BITS each, then its symbols,
// which send a run of code lengths as changes against the previous block's lengths.
inline constexpr int PRETREE_LENGTH_BITS = 4;
inline constexpr int PRETREE_MAX_LENGTH = (1 << PRETREE_LENGTH_BITS) - 1;
// Symbols 0 to 16: one length, (previous - symbol) modulo LENGTH_DELTA_MODULUS.
inline constexpr int LENGTH_DELTA_MODULUS = 17;
inline constexpr int PRETREE_MAX_DELTA = LENGTH_DELTA_MODULUS - 1;
// PRETREE_ZEROS: ZEROS_MIN + (ZEROS_EXTRA_BITS) lengths of 0.
inline constexpr int PRETREE_ZEROS = 17;
inline constexpr int ZEROS_MIN = 4;
inline constexpr int ZEROS_EXTRA_BITS = 4;
inline constexpr int ZEROS_MAX = ZEROS_MIN + (1 << ZEROS_EXTRA_BITS) - 1;
// PRETREE_LONG_ZEROS: LONG_ZEROS_MIN + (LONG_ZEROS_EXTRA_BITS) lengths of 0.
inline constexpr int PRETREE_LONG_ZEROS = 18;
inline constexpr int LONG_ZEROS_MIN = 20;
inline constexpr int LONG_ZEROS_EXTRA_BITS = 5;
inline constexpr int LONG_ZEROS_MAX = LONG_ZEROS_MIN + (1 << LONG_ZEROS_EXTRA_BITS) - 1;
// PRETREE_SAME: SAME_MIN + (SAME_EXTRA_BITS) lengths of one value, given by the pretree
// symbol that follows (a delta 0 to 16) against each one's previous length.
inline constexpr int PRETREE_SAME = 19;
inline constexpr int SAME_MIN = 4;
inline constexpr int SAME_EXTRA_BITS = 1;
inline constexpr int SAME_MAX = SAME_MIN + (1 << SAME_EXTRA_BITS) - 1;
static_assert(PRETREE_SAME + 1 == PRETREE_SYMBOLS && PRETREE_ZEROS == PRETREE_MAX_DELTA + 1);
static_assert(ZEROS_MAX + 1 == LONG_ZEROS_MIN && LONG_ZEROS_MAX == 51 && SAME_MAX == 5);

// Extra (footer) bits of each position slot.
constexpr std::array<uint8_t, MAX_SLOTS + 1> MakeExtraBits() {
    std::array<uint8_t, MAX_SLOTS + 1> extra{};
    for (int k = 0; k <= MAX_SLOTS; ++k) {
        int e = k < 4 ? 0 : (k - 2) / 2;
        extra[k] = static_cast<uint8_t>(e > 17 ? 17 : e);
    }
    return extra;
}
inline constexpr std::array<uint8_t, MAX_SLOTS + 1> EXTRA_BITS = MakeExtraBits();

// Position base of each slot: base[k + 1] = base[k] + 2^extra[k].
constexpr std::array<uint32_t, MAX_SLOTS + 1> MakePositionBase() {
    std::array<uint32_t, MAX_SLOTS + 1> base{};
    for (int k = 0; k < MAX_SLOTS; ++k) base[k + 1] = base[k] + (uint32_t{1} << EXTRA_BITS[k]);
    return base;
}
inline constexpr std::array<uint32_t, MAX_SLOTS + 1> POSITION_BASE = MakePositionBase();

// The number of position slots for a window of 2^bits bytes: the smallest n whose base
// reaches the window size. 0 when bits is out of range.
constexpr int SlotCount(int windowBits) {
    if (windowBits < format::cab::LZX_MIN_WINDOW_BITS || windowBits > format::cab::LZX_MAX_WINDOW_BITS) return 0;
    const uint32_t window = uint32_t{1} << windowBits;
    int n = 4;
    while (POSITION_BASE[n] < window) ++n;
    return n;
}

static_assert(SlotCount(15) == 30 && SlotCount(16) == 32 && SlotCount(17) == 34 &&
              SlotCount(18) == 36 && SlotCount(19) == 38 && SlotCount(20) == 42 &&
              SlotCount(21) == 50);
static_assert(POSITION_BASE[36] == 262144 && POSITION_BASE[49] == 1966080);

// Window bits for a window size in bytes, or 0 when it is not one LZX can use.
constexpr int WindowBitsOf(uint32_t windowSize) {
    for (int b = format::cab::LZX_MIN_WINDOW_BITS; b <= format::cab::LZX_MAX_WINDOW_BITS; ++b)
        if (windowSize == (uint32_t{1} << b)) return b;
    return 0;
}

// Bytes a data block may hold beyond its uncompressed size (a frame that does not compress).
inline constexpr uint32_t BLOCK_INPUT_ALLOWANCE = 6144;

// The E8 translation stops applying from this frame of a folder on.
inline constexpr uint32_t E8_FRAME_LIMIT = 32768;

}  // namespace lzx
