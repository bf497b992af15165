#include "builder/quantum/match_finder.h"

namespace builder::quantum_codec {

MatchFinder::MatchFinder(std::span<const uint8_t> data, uint32_t maxOffset, int depth)
    : data_(data), maxOffset_(maxOffset), depth_(depth) {
    // The chain table needs one slot per position a search can reach back to.
    uint32_t slots = 1;
    while (slots <= maxOffset && slots < data.size()) slots <<= 1;
    mask_ = slots - 1;
    // About four window positions per hash value: short chains where the data is random.
    hashBits_ = 12;
    while (hashBits_ < 20 && (uint32_t{1} << (hashBits_ + 2)) < slots) ++hashBits_;
    head_.assign(size_t{1} << hashBits_, 0);
    prev_.assign(slots, 0);
}

void MatchFinder::Insert(uint32_t pos) {
    if (pos + 3 > data_.size()) return;
    uint32_t& h = head_[Hash(pos)];
    prev_[pos & mask_] = h;
    h = pos + 1;
}

}  // namespace builder::quantum_codec
