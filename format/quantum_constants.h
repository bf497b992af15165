#pragma once
// Fixed facts of Quantum data as cabinet folders carry it: the arithmetic coder's registers,
// the selector and its models, match lengths and position slots. Shared by the decoder
// (cabinet/quantum) and the compressor (builder/quantum) so that the two can never disagree
// about them. The window sizes and the 32 KB frame (one cabinet data block) are the
// container's: format::cab::QUANTUM_MIN_WINDOW_BITS, QUANTUM_MAX_WINDOW_BITS and BLOCK_SIZE.
#include <cstdint>

#include "format/cabinet_format.h"

namespace quantum {

// The arithmetic coder works on 16-bit low, high and code registers.
inline constexpr int CODE_BITS = 16;
inline constexpr uint32_t CODE_MASK = 0xFFFF;
inline constexpr uint32_t CODE_TOP_BIT = 0x8000;
inline constexpr uint32_t CODE_SECOND_BIT = 0x4000;  // low 01..., high 10...: the interval straddles the middle
static_assert(CODE_MASK == (1u << CODE_BITS) - 1 && CODE_TOP_BIT == 1u << (CODE_BITS - 1) &&
              CODE_SECOND_BIT == CODE_TOP_BIT >> 1);

// Every item begins with a selector: 0 to 3 choose a literal model of LITERAL_SYMBOLS bytes
// each (the byte's top two bits), SELECTOR_MATCH_3 and SELECTOR_MATCH_4 a match of 3 and 4
// bytes, SELECTOR_LONG_MATCH a longer one whose length slot follows.
inline constexpr int LITERAL_MODELS = 4;
inline constexpr int LITERAL_SYMBOLS = 64;  // per literal model
inline constexpr int LITERAL_MODEL_SHIFT = 6;  // a byte's literal model: byte >> 6
inline constexpr uint32_t SELECTOR_MATCH_3 = 4;
inline constexpr uint32_t SELECTOR_MATCH_4 = 5;
inline constexpr uint32_t SELECTOR_LONG_MATCH = 6;
inline constexpr int SELECTOR_SYMBOLS = 7;
static_assert(LITERAL_MODELS * LITERAL_SYMBOLS == 256 && LITERAL_SYMBOLS == 1 << LITERAL_MODEL_SHIFT);
static_assert(SELECTOR_MATCH_3 == LITERAL_MODELS && SELECTOR_LONG_MATCH + 1 == SELECTOR_SYMBOLS);

inline constexpr int LENGTH_SLOTS = 27;
inline constexpr int POSITION_SLOTS = 42;

// The models adapt: each coded symbol adds INCREMENT to its frequency; a model whose total
// passes RESCALE_ABOVE is halved, and rebuilt (sorted by frequency) at the FIRST_REBUILD-th
// rescale after a reset and then at every REBUILD_EVERY-th.
inline constexpr int MAX_SYMBOLS = 64;
inline constexpr uint32_t RESCALE_ABOVE = 3800;
inline constexpr uint32_t INCREMENT = 8;
static_assert(RESCALE_ABOVE + INCREMENT < CODE_TOP_BIT);
inline constexpr int FIRST_REBUILD = 4;
inline constexpr int REBUILD_EVERY = 50;

// Extra bits per slot and the slot bases (each base is the sum of 2^extra over the slots
// before it).
struct Tables {
    uint8_t lengthExtra[LENGTH_SLOTS];
    uint8_t positionExtra[POSITION_SLOTS];
    uint32_t lengthBase[LENGTH_SLOTS];
    uint32_t positionBase[POSITION_SLOTS];
};

inline constexpr Tables MakeTables() {
    Tables t{};
    constexpr uint8_t lengthExtra[LENGTH_SLOTS] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                                   3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    uint32_t base = 0;
    for (int i = 0; i < LENGTH_SLOTS; ++i) {
        t.lengthExtra[i] = lengthExtra[i];
        t.lengthBase[i] = base;
        base += 1u << lengthExtra[i];
    }
    base = 0;
    for (int i = 0; i < POSITION_SLOTS; ++i) {
        t.positionExtra[i] = static_cast<uint8_t>(i < 4 ? 0 : i / 2 - 1);
        t.positionBase[i] = base;
        base += 1u << t.positionExtra[i];
    }
    return t;
}

inline constexpr Tables TABLES = MakeTables();

// Match lengths: SELECTOR_MATCH_3 codes 3, SELECTOR_MATCH_4 codes 4, SELECTOR_LONG_MATCH a
// length slot for LONG_MATCH_MIN to MAX_MATCH.
inline constexpr uint32_t MATCH_3 = 3;
inline constexpr uint32_t MATCH_4 = 4;
inline constexpr uint32_t LONG_MATCH_MIN = 5;
inline constexpr uint32_t MAX_MATCH = LONG_MATCH_MIN + TABLES.lengthBase[LENGTH_SLOTS - 1];
static_assert(MAX_MATCH == 259);

// How far back a match of 3 and of 4 bytes may reach; a longer one reaches the whole window.
inline constexpr uint32_t MATCH_3_REACH = 4096;
inline constexpr uint32_t MATCH_4_REACH = 262144;

// Bytes a data block may hold beyond its uncompressed size.
inline constexpr uint32_t BLOCK_INPUT_ALLOWANCE = 10240;

// The number of position slots whose base lies below `limit`.
inline constexpr int SlotsBelow(uint32_t limit) {
    int n = 0;
    while (n < POSITION_SLOTS && TABLES.positionBase[n] < limit) ++n;
    return n;
}

// Position model sizes for a window of 2^bits: for length 3, length 4 and longer matches.
inline constexpr int Position3Slots(int bits) {
    return SlotsBelow((1u << bits) < MATCH_3_REACH ? (1u << bits) : MATCH_3_REACH);
}
inline constexpr int Position4Slots(int bits) {
    return SlotsBelow((1u << bits) < MATCH_4_REACH ? (1u << bits) : MATCH_4_REACH);
}
inline constexpr int PositionLongSlots(int bits) { return SlotsBelow(1u << bits); }
static_assert(PositionLongSlots(format::cab::QUANTUM_MAX_WINDOW_BITS) == POSITION_SLOTS);

}  // namespace quantum
