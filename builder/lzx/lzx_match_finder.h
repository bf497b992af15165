#pragma once
// Hash chains over the folder's bytes: every position is inserted once, in order, and a
// search walks the chain of earlier positions with the same three leading bytes.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace builder::lzx {

struct MatchCandidate {
    uint32_t length;
    uint32_t distance;
};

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

    // Length of the match at pos against pos - distance, up to maxLength. A match never
    // reaches past a window's length behind its end (distance + length <= window size): in a
    // window of exactly that size its last bytes would overwrite its own source, which
    // decoders that copy a match in one piece get wrong (7z's does, for windows of 32 KB).
    uint32_t MatchLength(uint32_t pos, uint32_t distance, uint32_t maxLength) const {
        if (distance >= windowSize_) return 0;
        if (maxLength > windowSize_ - distance) maxLength = windowSize_ - distance;
        const uint8_t* a = data_.data() + pos;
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

}  // namespace builder::lzx
