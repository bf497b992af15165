// Type 0: the folder's bytes cut into blocks of 32768, unchanged.
#include <algorithm>

#include "builder/compressor.h"
#include "format/cabinet_format.h"

namespace builder {
namespace {

// Blocks hold the folder's bytes as they are. The type field says no compression, so a reader
// copies each block out unchanged.
class StoredCompressor final : public FolderCompressor {
public:
    uint16_t TypeCompress() const override { return format::cab::MakeTypeCompress(format::cab::TYPE_NONE); }
    bool CompressFolder(std::span<const uint8_t> data, std::vector<CompressedBlock>& blocks,
                        std::string&) override {
        // Cleared first so a reused vector holds only this folder's blocks.
        blocks.clear();
        for (size_t at = 0; at < data.size(); at += format::cab::BLOCK_SIZE) {
            // Full blocks until the last one. For 70000 bytes, n is 32768, then 32768, then 4464.
            // Empty data gives no blocks and still succeeds.
            const size_t n = std::min<size_t>(format::cab::BLOCK_SIZE, data.size() - at);
            // The second field is n, at most 32768, so it fits in 16 bits.
            blocks.push_back({std::vector<uint8_t>(data.begin() + at, data.begin() + at + n),
                              static_cast<uint16_t>(n)});
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<FolderCompressor> MakeStoredCompressor() { return std::make_unique<StoredCompressor>(); }

}  // namespace builder
