// Fuzz target of the Quantum decoder, straight on its interface and through the reader.
// Input: a mode byte, a window byte, then data blocks, each a 16-bit little-endian
// uncompressed size, a 16-bit little-endian length and that many bytes.
//   window byte: 10 + (value % 12) window bits;
//   mode bit 0 clear: the blocks go straight to the decoder (bit 1 set: the window's memory
//                     is refused and the window lives in a file held in memory; bit 2 set:
//                     with only three page buffers; bit 3 set: reset before every 4th block);
//   mode bit 0 set:   the blocks form one Quantum folder of a cabinet read by the reader.
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
        blocks.push_back({uncompressed, std::vector<uint8_t>(data + at, data + at + length)});
        at += length;
    }
    return blocks;
}

// The window file, kept in memory.
struct MemoryFile {
    static inline std::vector<uint8_t> bytes;
    static inline size_t position = 0;
    static inline bool open = false;
    static inline uint32_t refuse = 0;
    static inline int pageBuffers = -1;

    static void* Alloc(uint32_t size) {
        if (size == refuse) return nullptr;
        if (size > 4096 && size <= 4096 + 64 && pageBuffers >= 0 && pageBuffers-- == 0) return nullptr;
        return std::malloc(size);
    }
    static int Open(const char* name, int, int) {
        if (std::strcmp(name, "*") != 0 || open) return -1;
        bytes.clear();
        position = 0;
        open = true;
        return 7;
    }
    static int Read(int, void* buffer, uint32_t count) {
        if (position >= bytes.size()) return 0;
        const size_t n = std::min<size_t>(count, bytes.size() - position);
        std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        return static_cast<int>(n);
    }
    static int Write(int, const void* buffer, uint32_t count) {
        if (bytes.size() < position + count) bytes.resize(position + count);
        std::memcpy(bytes.data() + position, buffer, count);
        position += count;
        return static_cast<int>(count);
    }
    static int Close(int) {
        open = false;
        return 0;
    }
    static int32_t Seek(int, int32_t offset, int origin) {
        const int64_t to = (origin == 0 ? 0 : static_cast<int64_t>(position)) + offset;
        if (to < 0 || to > (int64_t{1} << 24)) return -1;
        position = static_cast<size_t>(to);
        return static_cast<int32_t>(to);
    }
};

void Direct(const std::vector<Block>& blocks, uint32_t bits, uint8_t mode) {
    static const CabCallbacks callbacks = {MemoryFile::Alloc, std::free,       MemoryFile::Open,
                                           MemoryFile::Read,  MemoryFile::Write, MemoryFile::Close,
                                           MemoryFile::Seek};
    MemoryFile::refuse = (mode & 2) ? 1u << bits : 0;
    MemoryFile::pageBuffers = (mode & 4) ? 3 : -1;
    uint32_t max = 0, compressedSize = 0;
    CabDecoderConfig config{bits, 0};
    CabDecoderHandle handle = nullptr;
    if (QuantumDecoder.create(&max, &config, &callbacks, &compressedSize, &handle) != DEC_OK) return;
    std::vector<uint8_t> buffer(max, 0);
    for (size_t i = 0; i < blocks.size(); ++i) {
        if ((mode & 8) && i % 4 == 3) QuantumDecoder.reset(handle);
        uint32_t produced = blocks[i].uncompressed;
        const int result = QuantumDecoder.decompress(handle, blocks[i].data.data(),
                                                     static_cast<uint32_t>(blocks[i].data.size()),
                                                     buffer.data(), &produced);
        if (result == DEC_OK && produced != blocks[i].uncompressed) std::abort();
    }
    QuantumDecoder.destroy(handle);
    if (MemoryFile::open) std::abort();  // the window file must be closed
}

void ThroughTheReader(const std::vector<Block>& blocks, uint32_t bits) {
    std::vector<cabtest::RawBlock> raw;
    for (const Block& block : blocks) raw.push_back({block.data, block.uncompressed, std::nullopt});
    cabtest::CopyFolderThroughTheReader(static_cast<uint16_t>(2 | bits << 8), std::move(raw));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t bits = 10 + data[1] % 12;
    const std::vector<Block> blocks = SplitBlocks(data + 2, size - 2);
    if (data[0] & 1)
        ThroughTheReader(blocks, bits);
    else
        Direct(blocks, bits, data[0]);
    return 0;
}
