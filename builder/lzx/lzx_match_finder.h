#pragma once
// Match finders over a folder's bytes. Both insert every position once, in increasing order,
// and list the matches at a position as (length, distance) pairs of increasing length.
//
// MatchFinder walks hash chains of earlier positions with the same three leading bytes: fast,
// but it sees only the candidates its chain depth reaches. TreeMatchFinder keeps, for each
// hash of three bytes, a binary search tree of the earlier positions ordered by the bytes
// that follow them; a search walks down from the newest position and meets the longest match
// at every distance range on its way, so the list it gives is exact up to its depth.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace builder::lzx {

struct MatchCandidate {
    uint32_t length;
    uint32_t distance;
};

// Length of the match at pos against pos - distance, up to maxLength. A match never reaches
// past a window's length behind its end (distance + length <= window size): in a window of
// exactly that size its last bytes would overwrite its own source, which decoders that copy a
// match in one piece get wrong (7z's does, for windows of 32 KB).
inline uint32_t WindowMatchLength(const uint8_t* data, uint32_t windowSize, uint32_t pos, uint32_t distance,
                                  uint32_t maxLength) {
    if (distance >= windowSize) return 0;
    if (maxLength > windowSize - distance) maxLength = windowSize - distance;
    const uint8_t* a = data + pos;
    const uint8_t* b = a - distance;
    uint32_t n = 0;
    while (n + 8 <= maxLength) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        const uint64_t diff = x ^ y;
        if (diff != 0) return n + static_cast<uint32_t>(__builtin_ctzll(diff) >> 3);
        n += 8;
    }
    while (n < maxLength && a[n] == b[n]) ++n;
    return n;
}

class MatchFinder {
public:
    MatchFinder(std::span<const uint8_t> data, int windowBits, int hashBits);

    // Adds position pos to the chains (positions are inserted in increasing order).
    void Insert(uint32_t pos);

    // Inserts pos, then lists matches at pos of increasing length (at least 3 bytes, at most
    // maxLength, distance at most maxDistance) into out; returns how many. Stops early at
    // niceLength or after chainDepth candidates.
    size_t FindAndInsert(uint32_t pos, uint32_t maxLength, uint32_t maxDistance, int chainDepth,
                         uint32_t niceLength, MatchCandidate* out);

    uint32_t MatchLength(uint32_t pos, uint32_t distance, uint32_t maxLength) const {
        return WindowMatchLength(data_.data(), windowSize_, pos, distance, maxLength);
    }

private:
    uint32_t Hash(uint32_t pos) const {
        const uint8_t* p = data_.data() + pos;
        const uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                           static_cast<uint32_t>(p[2]) << 16;
        return (v * 2654435761u) >> (32 - hashBits_);
    }

    std::span<const uint8_t> data_;
    int hashBits_;
    uint32_t windowMask_;
    uint32_t windowSize_;
    std::vector<uint32_t> head_;  // position + 1 of the latest entry, 0 = none
    std::vector<uint32_t> prev_;  // per window slot: position + 1 of the previous entry
};

class TreeMatchFinder {
public:
    // maxDistance: the farthest match allowed; niceLength: a match this long ends the search
    // (and the tree keeps only the newer of the two positions); depth: how many earlier
    // positions one search compares at most.
    TreeMatchFinder(std::span<const uint8_t> data, int windowBits, uint32_t maxDistance, uint32_t niceLength,
                    int depth);

    // Inserts pos and lists its matches of increasing length into out (room for MAX_MATCH
    // entries): at least 3 bytes, at most maxLength, which must not exceed the bytes left in
    // the data. Returns how many.
    size_t FindAndInsert(uint32_t pos, uint32_t maxLength, MatchCandidate* out) { return Walk(pos, maxLength, out); }

    // Inserts pos without listing its matches.
    void Insert(uint32_t pos) { Walk(pos, 0, nullptr); }

    uint32_t MatchLength(uint32_t pos, uint32_t distance, uint32_t maxLength) const {
        return WindowMatchLength(data_.data(), windowSize_, pos, distance, maxLength);
    }

private:
    static constexpr int HASH_BITS = 17;
    static constexpr uint32_t NONE = 0xFFFFFFFF;

    size_t Walk(uint32_t pos, uint32_t maxLength, MatchCandidate* out);

    std::span<const uint8_t> data_;
    uint32_t windowMask_;
    uint32_t windowSize_;
    uint32_t maxDistance_;
    uint32_t niceLength_;
    int depth_;
    std::vector<uint32_t> head_;      // per hash: the newest position, NONE = none
    std::vector<uint32_t> children_;  // per window slot: the smaller and the larger subtree
};

}  // namespace builder::lzx
