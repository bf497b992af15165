/*
 * Turns the folder's bytes into LZX items one frame at a time, either greedily over hash chains or
 * by a cheapest-path search over a binary-tree match finder. A Parser keeps state from frame to
 * frame: the positions fed to its match finder, the repeated offsets in reps_ that must track the
 * decoder's, and, for the optimal parse, the symbol prices and their decaying history. StartAt
 * runs first, then ParseFrame for consecutive frames in increasing order, because each position is
 * inserted into the match finder exactly once and in order. The optimal parse finds each frame's
 * matches once, then runs several passes of ShortestPath, repricing from every trial pass before
 * the final pass emits.
 */
#include "builder/lzx/lzx_parser.h"

#include <algorithm>

#include "builder/lzx/lzx_huffman.h"

namespace builder::lzx {

namespace {

// Marks nodes that no path has reached yet. Every node the search visits has a lower price,
// because the literal step from the node before it, or the outright long match, always relaxes it.
constexpr uint32_t INFINITE_PRICE = 0xFFFFFFFF;

// How far each strategy searches, and the match length it takes outright. The greedy parse
// walks short hash chains. The optimal parse compares at most OPTIMAL_TREE_DEPTH earlier
// positions in the binary tree and takes only the longest matches outright. Measured on a
// 26 MB sample of the benchmark corpus: the tree instead of chains of 32 saves 1.9%; a second
// pass 0.5% more, a third 0.1%, a fourth under 0.01%; nice length 257 instead of 128 0.3%;
// depth 96 instead of 48 under 0.1%.
constexpr int GREEDY_HASH_BITS = 16;
constexpr int GREEDY_CHAIN_DEPTH = 6;
constexpr uint32_t GREEDY_NICE_LENGTH = 24;
constexpr int OPTIMAL_TREE_DEPTH = 64;
// Because this equals MAX_MATCH, the optimal parse takes a match outright only when it is as long
// as a match can be.
constexpr uint32_t OPTIMAL_NICE_LENGTH = MAX_MATCH;
// Passes of the optimal parse over each frame.
constexpr int OPTIMAL_PASSES = 3;

}  // namespace

Parser::Parser(std::span<const uint8_t> data, int windowBits, ParseStrategy strategy)
    : data_(data), strategy_(strategy), maxDistance_((uint32_t{1} << windowBits) - 3),
      windowSize_(uint32_t{1} << windowBits) {
    // Only one match finder is built. Later code tests tree_ to tell which strategy is running.
    if (strategy == ParseStrategy::Greedy) {
        chainDepth_ = GREEDY_CHAIN_DEPTH;
        niceLength_ = GREEDY_NICE_LENGTH;
        chains_.emplace(data, windowBits, std::min(GREEDY_HASH_BITS, windowBits + 1));
    } else {
        chainDepth_ = OPTIMAL_TREE_DEPTH;
        niceLength_ = OPTIMAL_NICE_LENGTH;
        tree_.emplace(data, windowBits, maxDistance_, niceLength_, chainDepth_);
    }
    // Match lists have strictly increasing lengths of at least 3, so a list never fills this
    // buffer.
    candidates_.resize(MAX_MATCH + 1);
    // Starting prices before any statistics exist.
    for (int i = 0; i < MAIN_SYMBOLS_MAX; ++i) mainPrice_[i] = i < NUM_CHARS ? 8 : 10 + (i - NUM_CHARS) / 128;
    // Rough guesses until the first frame's statistics arrive. For example, length symbol 20 costs
    // 6+1=7 bits, symbol 50 costs 9 bits, and main symbol NUM_CHARS+300 costs 10+2=12 bits.
    for (int i = 0; i < LENGTH_SYMBOLS; ++i) lengthPrice_[i] = 6 + (i > 16) + (i > 48) * 2;
}

// Footer bits are not included; callers add EXTRA_BITS. For slot 4 with LZX's MIN_MATCH of 2,
// length 5 gives header 3 and costs main symbol NUM_CHARS+35 alone. Length 20 gives header 18,
// which costs main symbol NUM_CHARS+39 plus lengthPrice_[11].
uint32_t Parser::MatchSymbolPrice(int slot, uint32_t length) const {
    const uint32_t header = length - MIN_MATCH;
    if (header < NUM_PRIMARY_LENGTHS) return mainPrice_[NUM_CHARS + slot * 8 + header];
    return mainPrice_[NUM_CHARS + slot * 8 + NUM_PRIMARY_LENGTHS] + lengthPrice_[header - NUM_PRIMARY_LENGTHS];
}

// Each count is half the history plus twice this frame's count, plus one. The added one gives
// every symbol a nonzero count and so a finite price. For example, history 10 and 3 uses give
// 5+6=11, so the count is 12. Only a committed update moves the history.
void Parser::UpdatePrices(const SymbolStats& stats, bool commit) {
    uint32_t mainCounts[MAIN_SYMBOLS_MAX];
    uint32_t lengthCounts[LENGTH_SYMBOLS];
    for (int i = 0; i < MAIN_SYMBOLS_MAX; ++i) {
        const uint64_t h = history_[i] / 2 + stats.main[i] * 2;
        mainCounts[i] = static_cast<uint32_t>(h + 1);
        if (commit) history_[i] = h;
    }
    for (int i = 0; i < LENGTH_SYMBOLS; ++i) {
        const uint64_t h = history_[MAIN_SYMBOLS_MAX + i] / 2 + stats.length[i] * 2;
        lengthCounts[i] = static_cast<uint32_t>(h + 1);
        if (commit) history_[MAIN_SYMBOLS_MAX + i] = h;
    }
    uint8_t lengths[MAIN_SYMBOLS_MAX];
    BuildCodeLengths(mainCounts, MAX_CODE_LENGTH, lengths);
    for (int i = 0; i < MAIN_SYMBOLS_MAX; ++i) mainPrice_[i] = lengths[i];
    // The same buffer is reused for the smaller length tree.
    BuildCodeLengths(lengthCounts, MAX_CODE_LENGTH, std::span<uint8_t>(lengths, LENGTH_SYMBOLS));
    for (int i = 0; i < LENGTH_SYMBOLS; ++i) lengthPrice_[i] = lengths[i];
}

// Feeds up to one window of bytes before begin, so the segment's first matches can reach back
// across its start.
void Parser::StartAt(uint32_t begin) {
    for (uint32_t pos = begin > windowSize_ ? begin - windowSize_ : 0; pos < begin; ++pos) {
        if (tree_)
            tree_->Insert(pos);
        else
            chains_->Insert(pos);
    }
    // Both repeat searches skip 0. Once a segment starts past the folder's start, no repeat match
    // is offered until this parser's own matches have filled the offsets. The items therefore mean
    // the same whatever offsets the decoder holds at the segment's start.
    if (begin > 0) reps_ = {0, 0, 0};
}

// Appends one item and keeps the repeated offsets as the decoder will.
void Parser::Emit(FrameItems& out, uint32_t length, uint32_t distance, int repIndex, uint32_t pos) {
    Item item;
    // Length 0 marks a literal, whose main symbol is the byte itself.
    if (length == 0) {
        item = {data_[pos], NO_LENGTH_SYMBOL, 0};
    } else if (repIndex >= 0) {
        // A repeat match uses its index as the slot and has no footer. The swaps copy what the
        // decoder does when it reads that slot.
        item = MakeMatchItem(repIndex, length, 0);
        if (repIndex == 1) std::swap(reps_.r0, reps_.r1);
        if (repIndex == 2) std::swap(reps_.r0, reps_.r2);
    } else {
        int slot;
        uint32_t footer;
        SlotOfDistance(distance, slot, footer);
        item = MakeMatchItem(slot, length, footer);
        // A new distance pushes the older offsets down one place, as the decoder does.
        reps_.r2 = reps_.r1;
        reps_.r1 = reps_.r0;
        reps_.r0 = distance;
    }
    out.items.push_back(item);
    out.stats.Add(item);
}

void Parser::ParseFrame(uint32_t start, uint32_t size, FrameItems& out) {
    out.start = start;
    out.size = size;
    out.items.clear();
    out.items.reserve(size / 2 + 16);
    out.stats = SymbolStats{};
    if (strategy_ == ParseStrategy::Greedy)
        ParseGreedy(start, size, out);
    else
        ParseOptimal(start, size, out);
    out.repsAfter = reps_;
    // Only the final items of an optimal frame go into the price history; the greedy parse never
    // reads prices.
    if (strategy_ == ParseStrategy::Optimal) UpdatePrices(out.stats, true);
}

void Parser::ParseGreedy(uint32_t start, uint32_t size, FrameItems& out) {
    const uint32_t end = start + size;
    uint32_t pos = start;
    while (pos < end) {
        const uint32_t maxLength = std::min<uint32_t>(MAX_MATCH, end - pos);
        uint32_t repLength = 0;
        int repIndex = -1;
        const uint32_t reps[3] = {reps_.r0, reps_.r1, reps_.r2};
        for (int k = 0; k < 3 && maxLength >= MIN_MATCH; ++k) {
            // An offset beyond pos would reach before the folder's start, and 0 is the unknown
            // marker set by StartAt.
            if (reps[k] > pos || reps[k] == 0) continue;
            const uint32_t l = chains_->MatchLength(pos, reps[k], maxLength);
            if (l > repLength) {
                repLength = l;
                repIndex = k;
            }
        }
        // This call also inserts pos, so the loop at the end inserts only the remaining positions
        // a taken item covers.
        const size_t n = chains_->FindAndInsert(pos, maxLength, maxDistance_, chainDepth_, niceLength_,
                                               candidates_.data());
        uint32_t length = 0, distance = 0;
        if (n > 0) {
            length = candidates_[n - 1].length;
            distance = candidates_[n - 1].distance;
            // A short match far away costs more than its literals.
            if (length == 3 && distance > 65536) length = 0;
        }
        uint32_t taken;
        // A repeat match wins if it is no more than one byte shorter, since it needs no footer.
        // For example, a repeat of 4 beats a new match of 5.
        if (repLength >= MIN_MATCH && repLength + 1 >= length) {
            Emit(out, repLength, 0, repIndex, pos);
            taken = repLength;
        } else if (length >= 3) {
            Emit(out, length, distance, -1, pos);
            taken = length;
        } else {
            Emit(out, 0, 0, -1, pos);
            taken = 1;
        }
        for (uint32_t j = 1; j < taken; ++j) chains_->Insert(pos + j);
        pos += taken;
    }
}

// Lists the matches of every position of the frame once, for all the passes. After a match
// of the nice length the positions it covers are only inserted: the parse takes it outright.
void Parser::FindFrameMatches(uint32_t start, uint32_t size) {
    // The matches of frame offset i are frameMatches_[matchStart_[i]] up to
    // frameMatches_[matchStart_[i+1]].
    frameMatches_.clear();
    matchStart_.resize(size + 1);
    uint32_t coveredUntil = 0;
    for (uint32_t i = 0; i < size; ++i) {
        matchStart_[i] = static_cast<uint32_t>(frameMatches_.size());
        // A position inside a nice-length match gets an empty list, because the parse jumps over
        // it.
        if (i < coveredUntil) {
            tree_->Insert(start + i);
            continue;
        }
        // Capped at the frame's end, so no match runs into the next frame.
        const uint32_t maxLength = std::min<uint32_t>(MAX_MATCH, size - i);
        const size_t n = tree_->FindAndInsert(start + i, maxLength, candidates_.data());
        frameMatches_.insert(frameMatches_.end(), candidates_.begin(), candidates_.begin() + static_cast<ptrdiff_t>(n));
        if (n > 0 && candidates_[n - 1].length >= niceLength_) coveredUntil = i + candidates_[n - 1].length;
    }
    matchStart_[size] = static_cast<uint32_t>(frameMatches_.size());
}

void Parser::ParseOptimal(uint32_t start, uint32_t size, FrameItems& out) {
    FindFrameMatches(start, size);
    const RepeatedOffsets repsBefore = reps_;
    for (int pass = 0; pass < OPTIMAL_PASSES; ++pass) {
        // Each pass starts from the offsets the frame began with, so the passes differ only in
        // their prices.
        reps_ = repsBefore;
        ShortestPath(start, size);
        FrameItems& target = pass + 1 == OPTIMAL_PASSES ? out : trial_;
        // Every trial pass fills trial_. Only the last pass writes into out.
        if (&target == &trial_) {
            trial_.items.clear();
            trial_.stats = SymbolStats{};
        }
        std::vector<uint32_t>& path = pathScratch_;
        // The path runs from the frame's end backwards, so reading it in reverse emits the items
        // in stream order.
        for (size_t k = path.size(); k-- > 0;) {
            const Node& step = nodes_[path[k]];
            Emit(target, step.length, step.distance, step.repIndex, start + step.from);
        }
        // The trial's statistics reprice the next pass without touching the history.
        if (&target == &trial_) UpdatePrices(trial_.stats, false);
    }
}

// The cheapest way through the frame at the current prices, into pathScratch_ (from the
// frame's end backwards).
void Parser::ShortestPath(uint32_t start, uint32_t size) {
    nodes_.resize(size + 1);
    for (uint32_t i = 0; i <= size; ++i) nodes_[i].price = INFINITE_PRICE;
    nodes_[0] = {0, 0, 0, 0, -1, reps_};
    uint32_t reached = 0;  // nodes above this one are all unreached

    auto relax = [&](uint32_t to, uint32_t price, uint32_t from, uint32_t length, uint32_t distance, int rep) {
        Node& n = nodes_[to];
        if (price < n.price) {
            n.price = price;
            n.from = from;
            n.length = length;
            n.distance = distance;
            n.repIndex = rep;
            if (to > reached) reached = to;
        }
    };

    uint32_t i = 0;
    while (i < size) {
        Node& node = nodes_[i];
        const uint32_t pos = start + i;
        if (i > 0) {
            // The repeated offsets along the best path to this node.
            const Node& from = nodes_[node.from];
            // Every step into a node comes from an earlier node, so the predecessor's offsets are
            // final by the time this node is reached. Replaying that one step gives the decoder's
            // offsets at this node.
            node.reps = from.reps;
            if (node.length != 0) {
                if (node.repIndex == 1) std::swap(node.reps.r0, node.reps.r1);
                if (node.repIndex == 2) std::swap(node.reps.r0, node.reps.r2);
                if (node.repIndex < 0) {
                    node.reps.r2 = node.reps.r1;
                    node.reps.r1 = node.reps.r0;
                    node.reps.r0 = node.distance;
                }
            }
        }
        const uint32_t base = node.price;
        const uint32_t maxLength = std::min<uint32_t>(MAX_MATCH, size - i);
        const MatchCandidate* matches = frameMatches_.data() + matchStart_[i];
        const size_t n = matchStart_[i + 1] - matchStart_[i];
        relax(i + 1, base + mainPrice_[data_[pos]], i, 0, 0, -1);

        const uint32_t reps[3] = {node.reps.r0, node.reps.r1, node.reps.r2};
        uint32_t longestRep = 0;
        int longestRepIndex = -1;
        for (int k = 0; k < 3 && maxLength >= MIN_MATCH; ++k) {
            if (reps[k] > pos || reps[k] == 0) continue;
            // Duplicate offsets are skipped, so each distance is priced only under its lowest
            // repeat index.
            if ((k >= 1 && reps[k] == reps[0]) || (k == 2 && reps[2] == reps[1])) continue;
            const uint32_t l = tree_->MatchLength(pos, reps[k], maxLength);
            // Every length from MIN_MATCH up to the repeat's full length is priced, because a
            // shorter repeat can lead to a cheaper continuation.
            for (uint32_t len = MIN_MATCH; len <= l; ++len) relax(i + len, base + MatchSymbolPrice(k, len), i, len, 0, k);
            if (l > longestRep) {
                longestRep = l;
                longestRepIndex = k;
            }
        }

        // Each candidate prices only the lengths that no earlier, shorter candidate reached. For
        // example, candidates (4, 100) and (9, 5000) price lengths 3 to 4 at distance 100 and
        // lengths 5 to 9 at distance 5000.
        uint32_t previous = MIN_MATCH;
        for (size_t c = 0; c < n; ++c) {
            const MatchCandidate& m = matches[c];
            // The repeat loop already priced this distance more cheaply. Raising previous keeps
            // later candidates from pricing those lengths again.
            if (m.distance == reps[0] || m.distance == reps[1] || m.distance == reps[2]) {
                previous = std::max(previous, m.length);
                continue;
            }
            int slot;
            uint32_t footer;
            SlotOfDistance(m.distance, slot, footer);
            const uint32_t withFooter = base + EXTRA_BITS[slot];
            for (uint32_t len = previous + 1; len <= m.length; ++len)
                relax(i + len, withFooter + MatchSymbolPrice(slot, len), i, len, m.distance, -1);
            previous = std::max(previous, m.length);
        }

        const uint32_t longestMatch = n > 0 ? matches[n - 1].length : 0;
        const uint32_t longest = std::max(longestRep, longestMatch);
        if (longest >= niceLength_) {
            // Take the long match outright: forget every other way past this point.
            for (uint32_t j = i + 1; j <= reached; ++j) nodes_[j].price = INFINITE_PRICE;
            reached = i;
            if (longestRep >= longestMatch)
                relax(i + longestRep, base, i, longestRep, 0, longestRepIndex);
            else
                relax(i + longestMatch, base, i, longestMatch, matches[n - 1].distance, -1);
            // The positions inside the match are skipped, and their nodes stay unreached.
            i += longest;
            continue;
        }
        ++i;
    }

    // Walk back from the frame's end.
    std::vector<uint32_t>& path = pathScratch_;
    path.clear();
    // The walk follows each node's best predecessor back to offset 0.
    for (uint32_t at = size; at > 0; at = nodes_[at].from) path.push_back(at);
}

}  // namespace builder::lzx
