// Fuzz target of the MSZIP decoder, straight on its interface and through the reader.
// Input: a mode byte, then data blocks, each a 16-bit little-endian uncompressed size, a
// 16-bit little-endian length and that many bytes (which follow "CK" in the block).
//   mode bit 0 clear: the blocks go straight to the decoder, one 32 KB buffer for all (bit 1
//                     set: a decoder made for 1000-byte blocks and a buffer of that size);
//   mode bit 0 set:   the blocks form one MSZIP folder of a cabinet read by the reader.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cabinet/decoder.h"
#include "tests/cabinet/test_support.h"

namespace {

struct Block {
    uint16_t uncompressed;
    std::vector<uint8_t> data;
};

std::vector<Block> SplitBlocks(const uint8_t* data, size_t size) {
    std::vector<Block> blocks;
    size_t at = 0;
    while (at + 4 <= size && blocks.size() < 64) {
        const auto uncompressed = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
        size_t length = data[at + 2] | data[at + 3] << 8;
        at += 4;
        if (length > size - at) length = size - at;
        Block block{uncompressed, {'C', 'K'}};
        block.data.insert(block.data.end(), data + at, data + at + length);
        blocks.push_back(std::move(block));
        at += length;
    }
    return blocks;
}

void Direct(const std::vector<Block>& blocks, bool small) {
    static const CabCallbacks callbacks = {[](uint32_t size) { return std::malloc(size); }, std::free, nullptr,
                                           nullptr, nullptr, nullptr, nullptr};
    uint32_t max = small ? 1000 : 0, compressedSize = 0;
    CabDecoderHandle handle = nullptr;
    if (MszipDecoder.create(&max, nullptr, &callbacks, &compressedSize, &handle) != DEC_OK) return;
    std::vector<uint8_t> buffer(max, 0);
    for (const Block& block : blocks) {
        uint32_t produced = max;
        const int result = MszipDecoder.decompress(handle, block.data.data(), static_cast<uint32_t>(block.data.size()),
                                                   buffer.data(), &produced);
        if (result == DEC_OK && produced > max) std::abort();
    }
    MszipDecoder.destroy(handle);
}

void ThroughTheReader(const std::vector<Block>& blocks) {
    std::vector<cabtest::RawBlock> raw;
    for (const Block& block : blocks) raw.push_back({block.data, block.uncompressed, std::nullopt});
    cabtest::CopyFolderThroughTheReader(1, std::move(raw));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::vector<Block> blocks = SplitBlocks(data + 1, size - 1);
    if (data[0] & 1)
        ThroughTheReader(blocks);
    else
        Direct(blocks, (data[0] & 2) != 0);
    return 0;
}
