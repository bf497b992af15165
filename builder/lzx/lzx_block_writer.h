#pragma once
// Groups parsed frames into LZX blocks and writes them: each block is verbatim, aligned
// offset or uncompressed, whichever is smallest; consecutive frames share a block (and so
// its trees) while their statistics agree well enough that one set of trees is cheaper than
// two. Every frame's bits end on a word boundary and become one cabinet data block.
#include <cstdint>
#include <span>
#include <vector>

#include "builder/compressor.h"
#include "builder/lzx/lzx_bit_writer.h"
#include "builder/lzx/lzx_items.h"

namespace builder::lzx {

class BlockWriter {
public:
    // data: the bytes the items describe (after E8 translation); e8Size 0 = no translation.
    BlockWriter(std::span<const uint8_t> data, int windowBits, uint32_t e8Size,
                std::vector<CompressedBlock>& out);

    void AddFrame(FrameItems&& frame);
    void Finish();

private:
    struct Plan {
        int type = BLOCK_UNCOMPRESSED;
        uint64_t bits = 0;
        uint8_t mainLengths[MAIN_SYMBOLS_MAX] = {};
        uint8_t lengthLengths[LENGTH_SYMBOLS] = {};
        uint8_t alignedLengths[ALIGNED_SYMBOLS] = {};
    };

    void MakePlan(const SymbolStats& stats, std::span<const FrameItems> frames, uint64_t rawBytes, Plan& plan) const;
    void EmitPending();
    void WriteHeaderStart(BitWriter& w, int type, uint32_t size);
    void EmitUncompressed(std::span<const FrameItems> frames);
    void EmitCoded(const Plan& plan, std::span<const FrameItems> frames);

    std::span<const uint8_t> data_;
    int mainSymbols_;
    uint32_t e8Size_;
    bool firstHeader_ = true;
    std::vector<CompressedBlock>& out_;
    uint8_t previousMain_[MAIN_SYMBOLS_MAX] = {};
    uint8_t previousLength_[LENGTH_SYMBOLS] = {};

    std::vector<FrameItems> pending_;
    SymbolStats pendingStats_;
    uint64_t pendingRaw_ = 0;
    uint64_t pendingBits_ = 0;
};

}  // namespace builder::lzx
