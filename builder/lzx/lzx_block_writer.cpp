/*
 * Packs LZX frames into blocks and writes each frame as one CompressedBlock. AddFrame keeps a
 * pending run of frames with their merged statistics. It adds a new frame only if one block for
 * all of them costs no more bits, by MakePlan's estimate, than closing the run and starting a new
 * one. EmitCoded sends the block header, then the trees delta-coded against the previous coded
 * block's lengths, then the items. EmitUncompressed sends the header, the repeated offsets and the
 * raw bytes. Finish must be called to write the last run.
 */
#include "builder/lzx/lzx_block_writer.h"

#include <algorithm>
#include <cstring>

#include "builder/lzx/lzx_huffman.h"

namespace builder::lzx {

namespace {

// The most frames one block may span.
constexpr size_t MAX_FRAMES_PER_BLOCK = 64;
// Room for a frame's coded bytes in the reader's compressed buffer (BLOCK_SIZE +
// BLOCK_INPUT_ALLOWANCE), with a margin.
constexpr uint64_t MAX_FRAME_BITS = uint64_t{format::cab::BLOCK_SIZE + 4096} * 8;
// The 4096-byte margin in MAX_FRAME_BITS must stay below the reader's allowance.
static_assert(4096 < BLOCK_INPUT_ALLOWANCE);

// One pretree symbol with its extra bits. A PRETREE_SAME item also carries its delta symbol.
struct PretreeItem {
    uint8_t symbol;
    uint8_t extraBits;
    uint8_t extra;
    uint8_t second;  // for PRETREE_SAME: the delta symbol that follows, else 0xFF
};

// The pretree items that send lengths[first, last) against previous[].
void TreeItems(const uint8_t* lengths, const uint8_t* previous, int first, int last,
               std::vector<PretreeItem>& items) {
    items.clear();
    int i = first;
    while (i < last) {
        // A zero run is cut to LONG_ZEROS_MAX; any rest is handled by the next pass of the loop.
        if (lengths[i] == 0) {
            int run = 1;
            while (i + run < last && lengths[i + run] == 0) ++run;
            // A zero run shorter than ZEROS_MIN falls through to the same-value and delta coding
            // below.
            if (run >= LONG_ZEROS_MIN) {
                const int n = std::min(run, LONG_ZEROS_MAX);
                items.push_back(
                    {PRETREE_LONG_ZEROS, LONG_ZEROS_EXTRA_BITS, static_cast<uint8_t>(n - LONG_ZEROS_MIN), 0xFF});
                i += n;
                continue;
            }
            if (run >= ZEROS_MIN) {
                items.push_back({PRETREE_ZEROS, ZEROS_EXTRA_BITS, static_cast<uint8_t>(run - ZEROS_MIN), 0xFF});
                i += run;
                continue;
            }
        }
        // A run of one value over equal previous lengths: PRETREE_SAME (decoders agree on it
        // whichever previous length they take).
        int same = 1;
        while (i + same < last && same < SAME_MAX && lengths[i + same] == lengths[i] &&
               previous[i + same] == previous[i])
            ++same;
        // The delta is previous minus new, wrapped: previous 5 and new 3 give 2, while previous 3
        // and new 5 give LENGTH_DELTA_MODULUS - 2.
        const uint8_t delta =
            static_cast<uint8_t>((previous[i] + LENGTH_DELTA_MODULUS - lengths[i]) % LENGTH_DELTA_MODULUS);
        // Runs shorter than SAME_MIN are sent one length at a time.
        if (same >= SAME_MIN) {
            items.push_back({PRETREE_SAME, SAME_EXTRA_BITS, static_cast<uint8_t>(same - SAME_MIN), delta});
            i += same;
            continue;
        }
        items.push_back({delta, 0, 0, 0xFF});
        ++i;
    }
}

// Sends lengths[first, last) with its own pretree; returns the bits used. With a null
// writer only counts.
uint64_t WriteTreePart(BitWriter* w, const uint8_t* lengths, const uint8_t* previous, int first, int last) {
    std::vector<PretreeItem> items;
    TreeItems(lengths, previous, first, last, items);
    // The delta symbol that follows a PRETREE_SAME is counted too, since it is coded with the same
    // pretree.
    uint32_t counts[PRETREE_SYMBOLS] = {};
    for (const PretreeItem& it : items) {
        ++counts[it.symbol];
        if (it.second != 0xFF) ++counts[it.second];
    }
    uint8_t pre[PRETREE_SYMBOLS];
    uint16_t codes[PRETREE_SYMBOLS] = {};
    BuildCodeLengths(counts, PRETREE_MAX_LENGTH, pre);
    BuildCodes(pre, codes);
    // The cost starts with the pretree's own length table.
    uint64_t bits = PRETREE_SYMBOLS * PRETREE_LENGTH_BITS;
    for (const PretreeItem& it : items) {
        bits += pre[it.symbol] + it.extraBits;
        if (it.second != 0xFF) bits += pre[it.second];
    }
    // MakePlan passes no writer, so it can price trees without writing them.
    if (w != nullptr) {
        for (int s = 0; s < PRETREE_SYMBOLS; ++s) w->Write(pre[s], PRETREE_LENGTH_BITS);
        for (const PretreeItem& it : items) {
            w->Write(codes[it.symbol], pre[it.symbol]);
            w->Write(it.extra, it.extraBits);
            if (it.second != 0xFF) w->Write(codes[it.second], pre[it.second]);
        }
    }
    return bits;
}

// Total code bits for the items under the given trees, plus their verbatim footer bits. It is used
// both for a whole block and for a single frame.
uint64_t ItemBits(const SymbolStats& stats, const uint8_t* mainLengths, const uint8_t* lengthLengths, int mainSymbols) {
    uint64_t bits = stats.footerBits;
    for (int s = 0; s < mainSymbols; ++s) bits += uint64_t{stats.main[s]} * mainLengths[s];
    for (int s = 0; s < LENGTH_SYMBOLS; ++s) bits += uint64_t{stats.length[s]} * lengthLengths[s];
    return bits;
}

// The bits that the aligned-tree codes of the footers' low three bits take.
uint64_t AlignedSaving(const SymbolStats& stats, const uint8_t* alignedLengths) {
    uint64_t coded = 0;
    for (int s = 0; s < ALIGNED_SYMBOLS; ++s) coded += uint64_t{stats.aligned[s]} * alignedLengths[s];
    return coded;
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

}  // namespace

// The main tree has the NUM_CHARS literal symbols plus 8 per position slot of the window.
BlockWriter::BlockWriter(std::span<const uint8_t> data, int windowBits, uint32_t e8Size,
                         std::vector<CompressedBlock>& out)
    : data_(data), mainSymbols_(NUM_CHARS + 8 * SlotCount(windowBits)), e8Size_(e8Size), out_(out) {}

void BlockWriter::MakePlan(const SymbolStats& stats, std::span<const FrameItems> frames, uint64_t rawBytes,
                           Plan& plan) const {
    // Header bits: the E8 flag on the stream's first header, 1 bit, or 33 with its 32-bit size;
    // then 3 bits of type and 24 of size. So a first header with E8 costs 60 bits, and any later
    // header costs 27.
    const uint64_t header = (firstHeader_ ? (e8Size_ ? 33 : 1) : 0) + 3 + 24;
    // Uncompressed cost: header, up to 16 padding bits, three 32-bit repeated offsets, the raw
    // bytes, and a pad byte when the count is odd. For 32768 bytes in a later block this is
    // 27+16+96+262144 = 262283 bits.
    const uint64_t uncompressed = header + 16 + 96 + rawBytes * 8 + (rawBytes & 1) * 8;

    BuildCodeLengths(std::span<const uint32_t>(stats.main, mainSymbols_), MAX_CODE_LENGTH,
                     std::span<uint8_t>(plan.mainLengths, mainSymbols_));
    BuildCodeLengths(stats.length, MAX_CODE_LENGTH, plan.lengthLengths);
    const uint64_t trees = WriteTreePart(nullptr, plan.mainLengths, previousMain_, 0, NUM_CHARS) +
                           WriteTreePart(nullptr, plan.mainLengths, previousMain_, NUM_CHARS, mainSymbols_) +
                           WriteTreePart(nullptr, plan.lengthLengths, previousLength_, 0, LENGTH_SYMBOLS);
    const uint64_t verbatim = header + trees + ItemBits(stats, plan.mainLengths, plan.lengthLengths, mainSymbols_);
    // Without alignable footers, the aligned cost stays at its maximum and can never win.
    uint64_t aligned = ~uint64_t{0};
    if (stats.alignableFooters > 0) {
        BuildCodeLengths(stats.aligned, ALIGNED_MAX_LENGTH, plan.alignedLengths);
        // The aligned tree adds 24 bits (8 lengths of 3 bits). Each alignable footer stops paying
        // 3 verbatim bits and pays its aligned code instead.
        aligned = verbatim + 24 - 3 * stats.alignableFooters + AlignedSaving(stats, plan.alignedLengths);
    }
    plan.type = aligned < verbatim ? BLOCK_ALIGNED : BLOCK_VERBATIM;
    plan.bits = std::min(aligned, verbatim);

    // Every frame's coded bytes must fit the reader's buffer.
    bool fits = true;
    for (size_t f = 0; f < frames.size() && fits; ++f) {
        // The 16 bits allow for the word padding at the frame's end. The first frame also carries
        // the header, the trees and the aligned length table.
        uint64_t bits = ItemBits(frames[f].stats, plan.mainLengths, plan.lengthLengths, mainSymbols_) + 16;
        if (plan.type == BLOCK_ALIGNED)
            bits = bits - 3 * frames[f].stats.alignableFooters + AlignedSaving(frames[f].stats, plan.alignedLengths);
        if (f == 0) bits += header + trees + 24;
        fits = bits <= MAX_FRAME_BITS;
    }
    // Raw storage is chosen when a frame would overflow the reader's buffer, or when raw bytes are
    // no larger than the coded block.
    if (!fits || uncompressed <= plan.bits) {
        plan.type = BLOCK_UNCOMPRESSED;
        plan.bits = uncompressed;
    }
}

void BlockWriter::AddFrame(FrameItems&& frame) {
    if (!pending_.empty()) {
        SymbolStats merged = pendingStats_;
        merged.Merge(frame.stats);
        pending_.push_back(std::move(frame));
        Plan together, alone;
        MakePlan(merged, pending_, pendingRaw_ + pending_.back().size, together);
        // The new frame's cost when it starts a block of its own, to compare with joining the run.
        MakePlan(pending_.back().stats, std::span<const FrameItems>(&pending_.back(), 1), pending_.back().size, alone);
        // A coded run and a raw one are never merged.
        const bool typesAgree = (together.type == BLOCK_UNCOMPRESSED) == (alone.type == BLOCK_UNCOMPRESSED);
        // The size check comes after the push, so a run holds at most MAX_FRAMES_PER_BLOCK frames.
        if (pending_.size() <= MAX_FRAMES_PER_BLOCK && typesAgree && together.bits <= pendingBits_ + alone.bits) {
            pendingStats_ = merged;
            pendingRaw_ += pending_.back().size;
            pendingBits_ = together.bits;
            return;
        }
        // The new frame is taken back out, so that EmitPending writes only the earlier frames; it
        // then starts the next run.
        FrameItems last = std::move(pending_.back());
        pending_.pop_back();
        EmitPending();
        pending_.push_back(std::move(last));
    } else {
        pending_.push_back(std::move(frame));
    }
    pendingStats_ = pending_.back().stats;
    pendingRaw_ = pending_.back().size;
    Plan plan;
    MakePlan(pendingStats_, pending_, pendingRaw_, plan);
    pendingBits_ = plan.bits;
}

void BlockWriter::Finish() {
    if (!pending_.empty()) EmitPending();
}

void BlockWriter::EmitPending() {
    Plan plan;
    // Only the totals of the run were kept, so the plan is rebuilt. The previous lengths have not
    // changed since the last emission.
    MakePlan(pendingStats_, pending_, pendingRaw_, plan);
    if (plan.type == BLOCK_UNCOMPRESSED)
        EmitUncompressed(pending_);
    else
        EmitCoded(plan, pending_);
    pending_.clear();
}

void BlockWriter::WriteHeaderStart(BitWriter& w, int type, uint32_t size) {
    // The E8 header goes only at the start of the stream. Clearing the flag also lowers MakePlan's
    // header cost for later blocks.
    if (firstHeader_) {
        firstHeader_ = false;
        if (e8Size_ != 0) {
            w.Write(1, E8_FLAG_BITS);
            // The E8 size goes high half first.
            w.Write(e8Size_ >> E8_SIZE_HALF_BITS, E8_SIZE_HALF_BITS);
            w.Write(e8Size_ & 0xFFFF, E8_SIZE_HALF_BITS);
        } else {
            w.Write(0, E8_FLAG_BITS);
        }
    }
    w.Write(static_cast<uint32_t>(type), BLOCK_TYPE_BITS);
    w.Write(size, BLOCK_SIZE_BITS);
}

void BlockWriter::EmitUncompressed(std::span<const FrameItems> frames) {
    uint32_t size = 0;
    // The header's size covers the whole run, but only the first frame's CompressedBlock carries
    // the header.
    for (const FrameItems& f : frames) size += f.size;
    for (size_t k = 0; k < frames.size(); ++k) {
        const FrameItems& f = frames[k];
        CompressedBlock block;
        block.uncompressedSize = static_cast<uint16_t>(f.size);
        if (k == 0) {
            BitWriter w(block.data);
            WriteHeaderStart(w, BLOCK_UNCOMPRESSED, size);
            // The raw part starts at the next word; a header that ends on a word boundary is
            // followed by a whole word of padding.
            if (w.PendingBits() == 0) w.Write(0, 16);
            w.Flush();
            // The repeated offsets as they stand after the block (its bytes use none).
            const RepeatedOffsets& r = frames.back().repsAfter;
            // The offsets are the ones in force after the run's last frame.
            PutLe32(block.data, r.r0);
            PutLe32(block.data, r.r1);
            PutLe32(block.data, r.r2);
        }
        block.data.insert(block.data.end(), data_.begin() + f.start, data_.begin() + f.start + f.size);
        // The odd-length pad byte follows the last frame's bytes; it does not count in
        // uncompressedSize.
        if (k + 1 == frames.size() && (size & 1)) block.data.push_back(0);
        out_.push_back(std::move(block));
    }
}

void BlockWriter::EmitCoded(const Plan& plan, std::span<const FrameItems> frames) {
    uint32_t size = 0;
    for (const FrameItems& f : frames) size += f.size;
    uint16_t mainCodes[MAIN_SYMBOLS_MAX] = {};
    uint16_t lengthCodes[LENGTH_SYMBOLS] = {};
    uint16_t alignedCodes[ALIGNED_SYMBOLS] = {};
    // The codes are built once per block and shared by all its frames.
    BuildCodes(std::span<const uint8_t>(plan.mainLengths, mainSymbols_), mainCodes);
    BuildCodes(plan.lengthLengths, lengthCodes);
    const bool aligned = plan.type == BLOCK_ALIGNED;
    if (aligned) BuildCodes(plan.alignedLengths, alignedCodes);

    for (size_t k = 0; k < frames.size(); ++k) {
        const FrameItems& f = frames[k];
        CompressedBlock block;
        block.uncompressedSize = static_cast<uint16_t>(f.size);
        block.data.reserve(f.size / 2);
        BitWriter w(block.data);
        if (k == 0) {
            WriteHeaderStart(w, plan.type, size);
            if (aligned)
                for (int s = 0; s < ALIGNED_SYMBOLS; ++s) w.Write(plan.alignedLengths[s], ALIGNED_LENGTH_BITS);
            WriteTreePart(&w, plan.mainLengths, previousMain_, 0, NUM_CHARS);
            WriteTreePart(&w, plan.mainLengths, previousMain_, NUM_CHARS, mainSymbols_);
            WriteTreePart(&w, plan.lengthLengths, previousLength_, 0, LENGTH_SYMBOLS);
            // The next coded block's trees are delta-coded against these lengths. Raw blocks leave
            // them unchanged.
            std::memcpy(previousMain_, plan.mainLengths, sizeof previousMain_);
            std::memcpy(previousLength_, plan.lengthLengths, sizeof previousLength_);
        }
        for (const Item& item : f.items) {
            w.Write(mainCodes[item.mainSymbol], plan.mainLengths[item.mainSymbol]);
            // A literal has no length or footer.
            if (item.mainSymbol < NUM_CHARS) continue;
            // Short matches carry their length in the main symbol and send no length symbol.
            if (item.lengthSymbol != NO_LENGTH_SYMBOL)
                w.Write(lengthCodes[item.lengthSymbol], plan.lengthLengths[item.lengthSymbol]);
            const int slot = SlotOfMainSymbol(item.mainSymbol);
            // Slots 0 to 2 send no footer.
            if (slot < 3) continue;
            const int extra = EXTRA_BITS[slot];
            // In an aligned block, footers of 3 or more extra bits send their top bits verbatim
            // and their low 3 through the aligned tree.
            if (aligned && extra >= 3) {
                w.Write(item.footer >> 3, extra - 3);
                w.Write(alignedCodes[item.footer & 7], plan.alignedLengths[item.footer & 7]);
            } else {
                w.Write(item.footer, extra);
            }
        }
        // Every frame's block ends on a 16-bit word boundary.
        w.Flush();
        out_.push_back(std::move(block));
    }
}

}  // namespace builder::lzx
