#pragma once
// Hash chains over a folder's bytes for the Quantum compressor: every position is entered
// under a hash of its first three bytes, and a search walks the chain back as far as the
// window reaches.
#include <cstdint>
#include <span>
#include <vector>

namespace builder::quantum_codec {

struct Match {
    uint32_t length = 0;
    uint32_t offset = 0;
};

class MatchFinder {
public:
    // maxOffset: the farthest a match may reach back; depth: chain entries tried per search.
    MatchFinder(std::span<const uint8_t> data, uint32_t maxOffset, int depth);
    // Enters position pos (positions are entered in order, each once).
    void Insert(uint32_t pos);
    // Calls accept(length, offset) for each candidate at pos longer than every one before
    // it (at least 3, capped at maxLength), nearest first. Stops early once accept returns false.
    template <typename Accept>
    void Candidates(uint32_t pos, uint32_t maxLength, Accept accept) const;

private:
    uint32_t Hash(uint32_t pos) const {
        const uint32_t v = data_[pos] | (data_[pos + 1] << 8) | (data_[pos + 2] << 16);
        return (v * 2654435761u) >> (32 - hashBits_);
    }
    std::span<const uint8_t> data_;
    uint32_t maxOffset_;
    int depth_;
    int hashBits_;
    uint32_t mask_;
    std::vector<uint32_t> head_;   // hash -> last position + 1 (0 = none)
    std::vector<uint32_t> prev_;   // position & mask -> previous position + 1 with that hash
};

template <typename Accept>
void MatchFinder::Candidates(uint32_t pos, uint32_t maxLength, Accept accept) const {
    if (maxLength < 3 || pos + 3 > data_.size()) return;
    uint32_t next = head_[Hash(pos)];
    const uint8_t* here = data_.data() + pos;
    uint32_t best = 2;
    for (int tries = depth_; next != 0 && tries > 0; --tries) {
        const uint32_t candidate = next - 1;
        if (candidate >= pos) break;
        const uint32_t offset = pos - candidate;
        if (offset > maxOffset_) break;
        next = prev_[candidate & mask_];
        const uint8_t* there = data_.data() + candidate;
        // Only a candidate longer than the best so far is of interest.
        if (there[best] != here[best] || there[0] != here[0] || there[1] != here[1]) continue;
        uint32_t length = 2;
        while (length < maxLength && there[length] == here[length]) ++length;
        if (length <= best) continue;
        best = length;
        if (!accept(length, offset) || best >= maxLength) return;
    }
}

}  // namespace builder::quantum_codec
