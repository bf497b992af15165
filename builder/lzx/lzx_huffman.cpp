#include "builder/lzx/lzx_huffman.h"

#include <algorithm>
#include <vector>

namespace builder::lzx {

namespace {

// Plain Huffman code lengths (no limit) for the used symbols, by the two-queue method over
// symbols sorted by count.
void HuffmanLengths(const std::vector<uint32_t>& symbols, std::span<const uint64_t> counts,
                    std::vector<int>& depth) {
    const size_t n = symbols.size();
    // Nodes 0..n-1 are leaves in ascending count order; n.. are internal nodes.
    std::vector<uint64_t> weight(2 * n);
    std::vector<int> parent(2 * n, -1);
    for (size_t i = 0; i < n; ++i) weight[i] = counts[symbols[i]];
    size_t leaf = 0, internal = n, next = n;
    auto take = [&]() {
        if (leaf < n && (internal >= next || weight[leaf] <= weight[internal])) return leaf++;
        return internal++;
    };
    while (next < 2 * n - 1) {
        const size_t a = take();
        const size_t b = take();
        weight[next] = weight[a] + weight[b];
        parent[a] = parent[b] = static_cast<int>(next);
        ++next;
    }
    std::vector<int> nodeDepth(2 * n, 0);
    for (size_t i = 2 * n - 1; i-- > 0;) {
        if (parent[i] >= 0) nodeDepth[i] = nodeDepth[parent[i]] + 1;
    }
    depth.assign(n, 0);
    for (size_t i = 0; i < n; ++i) depth[i] = nodeDepth[i];
}

}  // namespace

void BuildCodeLengths(std::span<const uint32_t> counts, int maxLength, std::span<uint8_t> lengths) {
    std::fill(lengths.begin(), lengths.end(), uint8_t{0});
    std::vector<uint64_t> scaled(counts.begin(), counts.end());
    std::vector<uint32_t> used;
    for (uint32_t s = 0; s < counts.size(); ++s)
        if (counts[s] != 0) used.push_back(s);
    if (used.empty()) return;
    if (used.size() == 1) {
        // A lone symbol still needs a complete code: pair it with a neighbour.
        const uint32_t partner = used[0] == 0 ? 1 : 0;
        lengths[used[0]] = 1;
        lengths[partner] = 1;
        return;
    }
    std::vector<int> depth;
    for (;;) {
        std::stable_sort(used.begin(), used.end(),
                         [&](uint32_t a, uint32_t b) { return scaled[a] < scaled[b]; });
        HuffmanLengths(used, scaled, depth);
        const int longest = *std::max_element(depth.begin(), depth.end());
        if (longest <= maxLength) break;
        // Too deep: flatten the counts and try again.
        for (uint32_t s : used) scaled[s] = (scaled[s] >> 1) | 1;
    }
    for (size_t i = 0; i < used.size(); ++i) lengths[used[i]] = static_cast<uint8_t>(depth[i]);
}

void BuildCodes(std::span<const uint8_t> lengths, std::span<uint16_t> codes) {
    uint32_t perLength[18] = {};
    for (uint8_t l : lengths) ++perLength[l];
    perLength[0] = 0;
    uint32_t next[18] = {};
    uint32_t code = 0;
    for (int l = 1; l <= 17; ++l) {
        code = (code + perLength[l - 1]) << 1;
        next[l] = code;
    }
    for (size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] != 0) codes[s] = static_cast<uint16_t>(next[lengths[s]]++);
    }
}

}  // namespace builder::lzx
