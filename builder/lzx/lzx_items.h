#pragma once
// What the parser hands to the block writer: the coded items of one frame and their
// symbol statistics.
#include <cstdint>
#include <utility>
#include <vector>

#include "format/lzx_constants.h"

namespace builder::lzx {

using namespace ::lzx;

inline constexpr uint16_t NO_LENGTH_SYMBOL = 0xFFFF;

// A literal (mainSymbol below 256) or a match: its main symbol, its length-tree symbol (or
// NO_LENGTH_SYMBOL) and the footer of its position slot.
struct Item {
    uint16_t mainSymbol;
    uint16_t lengthSymbol;
    uint32_t footer;
};

inline int SlotOfMainSymbol(int mainSymbol) { return (mainSymbol - NUM_CHARS) >> 3; }

struct SymbolStats {
    uint32_t main[MAIN_SYMBOLS_MAX] = {};
    uint32_t length[LENGTH_SYMBOLS] = {};
    uint32_t aligned[ALIGNED_SYMBOLS] = {};
    uint64_t footerBits = 0;       // extra bits of every match, sent verbatim
    uint64_t alignableFooters = 0;  // matches whose low 3 footer bits an aligned block codes

    void Add(const Item& item) {
        ++main[item.mainSymbol];
        if (item.mainSymbol < NUM_CHARS) return;
        if (item.lengthSymbol != NO_LENGTH_SYMBOL) ++length[item.lengthSymbol];
        const int slot = SlotOfMainSymbol(item.mainSymbol);
        const int extra = slot < 3 ? 0 : EXTRA_BITS[slot];
        footerBits += static_cast<uint64_t>(extra);
        if (extra >= 3) {
            ++alignableFooters;
            ++aligned[item.footer & 7];
        }
    }

    void Merge(const SymbolStats& other) {
        for (int i = 0; i < MAIN_SYMBOLS_MAX; ++i) main[i] += other.main[i];
        for (int i = 0; i < LENGTH_SYMBOLS; ++i) length[i] += other.length[i];
        for (int i = 0; i < ALIGNED_SYMBOLS; ++i) aligned[i] += other.aligned[i];
        footerBits += other.footerBits;
        alignableFooters += other.alignableFooters;
    }
};

struct RepeatedOffsets {
    uint32_t r0 = 1, r1 = 1, r2 = 1;
};

struct FrameItems {
    uint32_t start = 0;  // offset of the frame in the folder
    uint32_t size = 0;   // uncompressed bytes
    std::vector<Item> items;
    SymbolStats stats;
    RepeatedOffsets repsAfter;  // the repeated offsets once the frame's items are decoded
};

// The repeated offsets after a decoder has read the items, from those before.
inline RepeatedOffsets RepeatedOffsetsAfter(const std::vector<Item>& items, RepeatedOffsets r) {
    for (const Item& item : items) {
        if (item.mainSymbol < NUM_CHARS) continue;
        const int slot = SlotOfMainSymbol(item.mainSymbol);
        if (slot == 1) std::swap(r.r0, r.r1);
        if (slot == 2) std::swap(r.r0, r.r2);
        if (slot < 3) continue;
        r.r2 = r.r1;
        r.r1 = r.r0;
        r.r0 = POSITION_BASE[slot] + item.footer - 2;
    }
    return r;
}

}  // namespace builder::lzx
