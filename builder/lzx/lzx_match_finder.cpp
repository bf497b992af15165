#include "builder/lzx/lzx_match_finder.h"

#include <algorithm>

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

TreeMatchFinder::TreeMatchFinder(std::span<const uint8_t> data, int windowBits, uint32_t maxDistance,
                                 uint32_t niceLength, int depth)
    : data_(data), windowMask_((uint32_t{1} << windowBits) - 1), windowSize_(uint32_t{1} << windowBits),
      maxDistance_(maxDistance), niceLength_(niceLength), depth_(depth), head_(size_t{1} << HASH_BITS, NONE),
      children_(size_t{2} << windowBits, NONE) {}

// The tree of a hash holds its positions newest on top: every node's subtrees hold only
// older positions, so a walk that meets a position beyond the window can stop there, and a
// window slot reused by a newer position is never reached from the newer tree's top.
// The new position becomes the top; the walk splits the old tree into the positions whose
// following bytes sort below the new one's (hung on its smaller side) and above it.
size_t TreeMatchFinder::Walk(uint32_t pos, uint32_t maxLength, MatchCandidate* out) {
    const uint8_t* data = data_.data();
    const uint32_t left = static_cast<uint32_t>(data_.size()) - pos;
    uint32_t* smallerSlot = &children_[2 * (pos & windowMask_)];
    uint32_t* largerSlot = smallerSlot + 1;
    if (left < 3) {
        *smallerSlot = *largerSlot = NONE;
        return 0;
    }
    const uint32_t v = static_cast<uint32_t>(data[pos]) | static_cast<uint32_t>(data[pos + 1]) << 8 |
                       static_cast<uint32_t>(data[pos + 2]) << 16;
    const uint32_t h = (v * 2654435761u) >> (32 - HASH_BITS);
    uint32_t candidate = head_[h];
    head_[h] = pos;

    const uint32_t limit = std::min(niceLength_, left);  // how far the tree compares
    const uint8_t* here = data + pos;
    uint32_t smallerLength = 0, largerLength = 0;  // bytes every node below each side shares
    uint32_t best = 2;
    size_t found = 0;
    int depth = depth_;
    for (;;) {
        if (candidate == NONE || pos - candidate > maxDistance_ || depth-- == 0) {
            *smallerSlot = *largerSlot = NONE;
            break;
        }
        const uint32_t distance = pos - candidate;
        const uint8_t* there = data + candidate;
        uint32_t length = std::min(smallerLength, largerLength);
        while (length < limit && there[length] == here[length]) ++length;
        uint32_t* pair = &children_[2 * (candidate & windowMask_)];
        if (out != nullptr) {
            uint32_t usable = std::min(length, maxLength);
            if (usable > windowSize_ - distance) usable = windowSize_ - distance;
            if (usable > best) {
                best = usable;
                out[found++] = {usable, distance};
            }
        }
        if (length == limit) {
            // As long as the tree compares: the new position takes this one's place.
            *smallerSlot = pair[0];
            *largerSlot = pair[1];
            break;
        }
        if (there[length] < here[length]) {
            *smallerSlot = candidate;
            smallerSlot = &pair[1];
            smallerLength = length;
            candidate = pair[1];
        } else {
            *largerSlot = candidate;
            largerSlot = &pair[0];
            largerLength = length;
            candidate = pair[0];
        }
    }
    // The longest match may go on past what the tree compares.
    if (found > 0 && out[found - 1].length >= niceLength_ && maxLength > niceLength_)
        out[found - 1].length = MatchLength(pos, out[found - 1].distance, maxLength);
    return found;
}

}  // namespace builder::lzx
