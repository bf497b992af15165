#pragma once
// Turns a folder's bytes into LZX items, one frame at a time. Matches never cross a frame's
// end (every frame decodes on its own count of bytes) and never reach before the folder's
// first byte. Two strategies: a fast greedy parse over hash chains, and a near-optimal parse
// over the exact match lists of a binary-tree finder, run several times per frame: the first
// pass prices every literal and match with the code lengths the previous frames earned, each
// later pass with the codes the pass before it would get.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "builder/lzx/lzx_items.h"
#include "builder/lzx/lzx_match_finder.h"

namespace builder::lzx {

enum class ParseStrategy { Greedy, Optimal };

class Parser {
public:
    Parser(std::span<const uint8_t> data, int windowBits, ParseStrategy strategy);

    // Makes the parser begin at begin, a frame's start, in the middle of the data: the window's
    // bytes before it go into the match finder, and the repeated offsets count as unknown
    // (no repeated-offset match is used until matches have set them).
    void StartAt(uint32_t begin);

    // Parses the frame [start, start + size) and adds its items to out.
    void ParseFrame(uint32_t start, uint32_t size, FrameItems& out);

private:
    struct Node {
        uint32_t price;
        uint32_t from;
        uint32_t length;    // 0: literal
        uint32_t distance;  // of a match that is not a repeated offset
        int repIndex;       // 0..2 for a repeated-offset match, -1 otherwise
        RepeatedOffsets reps;
    };

    void ParseGreedy(uint32_t start, uint32_t size, FrameItems& out);
    void ParseOptimal(uint32_t start, uint32_t size, FrameItems& out);
    void FindFrameMatches(uint32_t start, uint32_t size);
    void ShortestPath(uint32_t start, uint32_t size);
    // Prices from the statistics so far and a frame's; commit keeps that frame in them.
    void UpdatePrices(const SymbolStats& stats, bool commit);
    void Emit(FrameItems& out, uint32_t length, uint32_t distance, int repIndex, uint32_t pos);
    uint32_t MatchSymbolPrice(int slot, uint32_t length) const;

    std::span<const uint8_t> data_;
    std::optional<MatchFinder> chains_;    // the greedy parse's
    std::optional<TreeMatchFinder> tree_;  // the optimal parse's
    ParseStrategy strategy_;
    uint32_t maxDistance_;
    uint32_t windowSize_;
    int chainDepth_;
    uint32_t niceLength_;
    RepeatedOffsets reps_;
    std::vector<Node> nodes_;
    std::vector<MatchCandidate> candidates_;
    std::vector<uint32_t> pathScratch_;
    // The matches of every position of the frame: those of position i are
    // frameMatches_[matchStart_[i], matchStart_[i + 1]).
    std::vector<MatchCandidate> frameMatches_;
    std::vector<uint32_t> matchStart_;
    FrameItems trial_;

    // Prices in bits, from the statistics of the frames parsed so far (decayed).
    uint32_t mainPrice_[MAIN_SYMBOLS_MAX];
    uint32_t lengthPrice_[LENGTH_SYMBOLS];
    uint64_t history_[MAIN_SYMBOLS_MAX + LENGTH_SYMBOLS] = {};
};

// The position slot and footer of a match distance that is not a repeated offset.
inline void SlotOfDistance(uint32_t distance, int& slot, uint32_t& footer) {
    const uint32_t formatted = distance + 2;
    int s;
    if (formatted < 4) {
        s = static_cast<int>(formatted);
    } else if (formatted < POSITION_BASE[36]) {
        const int b = 31 - __builtin_clz(formatted);
        s = 2 * b + static_cast<int>((formatted >> (b - 1)) & 1);
    } else {
        s = 36 + static_cast<int>((formatted - POSITION_BASE[36]) >> 17);
    }
    slot = s;
    footer = formatted - POSITION_BASE[s];
}

inline Item MakeMatchItem(int slot, uint32_t length, uint32_t footer) {
    const uint32_t header = length - MIN_MATCH;
    Item item;
    if (header >= NUM_PRIMARY_LENGTHS) {
        item.mainSymbol = static_cast<uint16_t>(NUM_CHARS + slot * 8 + NUM_PRIMARY_LENGTHS);
        item.lengthSymbol = static_cast<uint16_t>(header - NUM_PRIMARY_LENGTHS);
    } else {
        item.mainSymbol = static_cast<uint16_t>(NUM_CHARS + slot * 8 + header);
        item.lengthSymbol = NO_LENGTH_SYMBOL;
    }
    item.footer = footer;
    return item;
}

}  // namespace builder::lzx
