// The LZX compressor of the cabinet writer: one folder in, one compressed data block per
// 32768-byte frame out.
//
// Levels: 1 is fast (greedy parse over short hash chains); 2, the default and every level
// above, is the best (a near-optimal parse priced by the code lengths of earlier frames).
#include <algorithm>
#include <cstdint>

#include "builder/compressor.h"
#include "builder/lzx/lzx_block_writer.h"
#include "builder/lzx/lzx_e8_encode.h"
#include "builder/lzx/lzx_parser.h"
#include "format/lzx_constants.h"
#include "format/cabinet_format.h"

namespace builder {

namespace {

constexpr uint64_t MAX_FOLDER_BYTES = uint64_t{0xFFFF} * format::cab::BLOCK_SIZE;

class LzxCompressor final : public FolderCompressor {
public:
    LzxCompressor(int windowBits, int level) : windowBits_(windowBits), level_(level) {}

    uint16_t TypeCompress() const override { return format::cab::MakeTypeCompress(format::cab::TYPE_LZX, windowBits_); }

    bool CompressFolder(std::span<const uint8_t> data, std::vector<CompressedBlock>& blocks,
                        std::string& error) override {
        blocks.clear();
        if (data.size() > MAX_FOLDER_BYTES) {
            error = "folder too large for one LZX stream";
            return false;
        }
        std::vector<uint8_t> translated;
        uint32_t e8Size = 0;
        std::span<const uint8_t> input = data;
        if (lzx::ShouldTranslateE8(data)) {
            translated = lzx::TranslateE8(data);
            input = translated;
            e8Size = lzx::E8_TRANSLATION_SIZE;
        }
        const auto strategy = level_ == 1 ? lzx::ParseStrategy::Greedy : lzx::ParseStrategy::Optimal;
        lzx::Parser parser(input, windowBits_, strategy);
        lzx::BlockWriter writer(input, windowBits_, e8Size, blocks);
        blocks.reserve(input.size() / format::cab::BLOCK_SIZE + 1);
        for (uint64_t start = 0; start < input.size(); start += format::cab::BLOCK_SIZE) {
            const auto size = static_cast<uint32_t>(std::min<uint64_t>(format::cab::BLOCK_SIZE, input.size() - start));
            lzx::FrameItems frame;
            parser.ParseFrame(static_cast<uint32_t>(start), size, frame);
            writer.AddFrame(std::move(frame));
        }
        writer.Finish();
        return true;
    }

private:
    int windowBits_;
    int level_;
};

}  // namespace

std::unique_ptr<FolderCompressor> MakeLzxCompressor(int windowBits, int level, std::string& error) {
    if (windowBits < format::cab::LZX_MIN_WINDOW_BITS || windowBits > format::cab::LZX_MAX_WINDOW_BITS) {
        error = "LZX window must be 15 to 21 bits";
        return nullptr;
    }
    if (level < 0) {
        error = "LZX level must be 0 (default), 1 (fast) or 2 (best)";
        return nullptr;
    }
    return std::make_unique<LzxCompressor>(windowBits, level == 0 ? 2 : std::min(level, 2));
}

}  // namespace builder
