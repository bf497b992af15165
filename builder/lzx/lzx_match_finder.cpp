#include "builder/lzx/lzx_match_finder.h"

namespace builder::lzx {

MatchFinder::MatchFinder(std::span<const uint8_t> data, int windowBits, int hashBits)
    : data_(data), hashBits_(hashBits), windowMask_((uint32_t{1} << windowBits) - 1), windowSize_(uint32_t{1} << windowBits),
      head_(size_t{1} << hashBits, 0), prev_(size_t{1} << windowBits, 0) {}

void MatchFinder::Insert(uint32_t pos) {
    if (pos + 3 > data_.size()) return;
    const uint32_t h = Hash(pos);
    prev_[pos & windowMask_] = head_[h];
    head_[h] = pos + 1;
}

size_t MatchFinder::FindAndInsert(uint32_t pos, uint32_t maxLength, uint32_t maxDistance, int chainDepth,
                                  uint32_t niceLength, MatchCandidate* out) {
    if (pos + 3 > data_.size()) return 0;
    const uint32_t h = Hash(pos);
    uint32_t entry = head_[h];
    prev_[pos & windowMask_] = entry;
    head_[h] = pos + 1;
    if (maxLength < 3) return 0;

    size_t found = 0;
    uint32_t best = 2;
    const uint8_t* here = data_.data() + pos;
    while (entry != 0 && chainDepth-- > 0) {
        const uint32_t candidate = entry - 1;
        const uint32_t distance = pos - candidate;
        if (distance > maxDistance) break;
        const uint8_t* there = data_.data() + candidate;
        if (there[best] == here[best] && there[0] == here[0]) {
            const uint32_t length = MatchLength(pos, distance, maxLength);
            if (length > best) {
                best = length;
                out[found++] = {length, distance};
                if (length >= niceLength || length >= maxLength) break;
            }
        }
        const uint32_t next = prev_[candidate & windowMask_];
        if (next >= entry) break;  // the slot was reused by a newer position
        entry = next;
    }
    return found;
}

}  // namespace builder::lzx
