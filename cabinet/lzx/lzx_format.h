#pragma once
// Fixed facts of the LZX data format as cabinet folders carry it: window sizes, position
// slots, symbol alphabets, block types. Shared by the decoder and the compressor so that the
// two can never disagree about them.
#include <array>
#include <cstdint>

namespace lzx {

inline constexpr int MIN_WINDOW_BITS = 15;
inline constexpr int MAX_WINDOW_BITS = 21;
inline constexpr uint32_t FRAME_SIZE = 32768;  // output of one cabinet data block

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
    if (windowBits < MIN_WINDOW_BITS || windowBits > MAX_WINDOW_BITS) return 0;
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
    for (int b = MIN_WINDOW_BITS; b <= MAX_WINDOW_BITS; ++b)
        if (windowSize == (uint32_t{1} << b)) return b;
    return 0;
}

// The E8 translation stops applying from this frame of a folder on.
inline constexpr uint32_t E8_FRAME_LIMIT = 32768;

}  // namespace lzx
