// Folders compressed by the MSZIP compressor and decoded block by block, the way the reader
// does it: one 32 KB buffer, reused for every block of the folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "builder/compressor.h"
#include "cabinet/decoder.h"

namespace {

// Only the allocate and free slots are filled, and the same table serves every decoder the tests
// create.
const CabCallbacks kCallbacks = {[](uint32_t size) { return std::malloc(size); }, std::free, nullptr,
                                 nullptr, nullptr, nullptr, nullptr};

// Compresses a whole folder at the given level and also checks that the compressor reports type 1,
// the same value the spec path gives at 399.
std::vector<builder::CompressedBlock> Compress(const std::vector<uint8_t>& data, int level) {
    std::string error;
    auto compressor = builder::MakeMszipCompressor(level, error);
    EXPECT_NE(compressor, nullptr) << error;
    std::vector<builder::CompressedBlock> blocks;
    EXPECT_TRUE(compressor->CompressFolder(data, blocks, error)) << error;
    EXPECT_EQ(compressor->TypeCompress(), 1);
    return blocks;
}

// The handle lives across all blocks of the folder, so a block can refer to output of the block
// before it. create fills compressedSize, the largest input the decoder accepts, which each block
// must fit within.
std::vector<uint8_t> Decode(const std::vector<builder::CompressedBlock>& blocks) {
    uint32_t max = 0, compressedSize = 0;
    CabDecoderHandle handle = nullptr;
    EXPECT_EQ(MszipDecoder.create(&max, nullptr, &kCallbacks, &compressedSize, &handle), DEC_OK);
    std::vector<uint8_t> buffer(format::cab::BLOCK_SIZE), out;
    for (const auto& block : blocks) {
        EXPECT_LE(block.data.size(), compressedSize);
        // On entry this is the room in the buffer; on return it is the number of bytes written.
        uint32_t produced = format::cab::BLOCK_SIZE;
        EXPECT_EQ(MszipDecoder.decompress(handle, block.data.data(), static_cast<uint32_t>(block.data.size()),
                                          buffer.data(), &produced),
                  DEC_OK);
        EXPECT_EQ(produced, block.uncompressedSize);
        // The output is copied out at once, because the next block overwrites the same buffer.
        out.insert(out.end(), buffer.begin(), buffer.begin() + produced);
    }
    EXPECT_EQ(MszipDecoder.destroy(handle), DEC_OK);
    return out;
}

// After about one word in seven a random byte is inserted, so the text is not purely repetitive.
// Output stops at exactly size bytes, cutting off the last word if needed.
std::vector<uint8_t> Text(size_t size, uint32_t seed) {
    static const char* words[] = {"cabinet ", "folder ", "block ", "the ", "of ", "data\n", "setup ",
                                  "install ", "{ return 0; }\n", "uninstall ", "#include <windows.h>\n"};
    std::mt19937 random(seed);
    std::vector<uint8_t> out;
    while (out.size() < size) {
        const char* w = words[random() % 11];
        while (*w && out.size() < size) out.push_back(static_cast<uint8_t>(*w++));
        if (random() % 7 == 0 && out.size() < size) out.push_back(static_cast<uint8_t>(random()));
    }
    return out;
}

std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> out(size);
    for (auto& b : out) b = static_cast<uint8_t>(random());
    return out;
}

TEST(MszipRoundTrip, FoldersOfEveryKindComeBackWhole) {
    std::vector<uint8_t> mixed = Text(70000, 1);
    const auto noise = Noise(80000, 2);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    mixed.insert(mixed.end(), 50000, 0);
    const struct {
        const char* name;
        std::vector<uint8_t> data;
    } folders[] = {
        {"empty", {}},
        {"one byte", {42}},
        {"one block", Text(0x8000, 3)},
        {"a block and a byte", Text(0x8001, 4)},
        {"noise", Noise(3 * 0x8000 + 17, 5)},
        {"zeros", std::vector<uint8_t>(5 * 0x8000, 0)},
        {"mixed", mixed},
    };
    for (const auto& folder : folders) {
        for (int level : {1, 0, 9}) {
            const auto blocks = Compress(folder.data, level);
            // There is one block per started 32 KB: empty gives 0, 0x8001 bytes give
            // (0x8001+0x7FFF)/0x8000 = 2, and mixed, at 70000+80000+50000 = 200000 bytes, gives 7.
            EXPECT_EQ(blocks.size(), (folder.data.size() + 0x7FFF) / 0x8000) << folder.name;
            EXPECT_EQ(Decode(blocks), folder.data) << folder.name << " level " << level;
        }
    }
}

// The data is 32768 noise bytes, then bytes 1000 to 32767 again (31768), then 1000 fresh ones:
// 65536 bytes, exactly two blocks. Of the second block, only the fresh 1000 bytes can't be covered
// by matches into the first.
TEST(MszipRoundTrip, BlocksReachIntoThePreviousBlock) {
    // The second block repeats most of the first: it compresses to little only through
    // matches into the previous block.
    auto data = Noise(0x8000, 6);
    const std::vector<uint8_t> copy(data.begin() + 1000, data.end());
    data.insert(data.end(), copy.begin(), copy.end());
    const auto tail = Noise(1000, 7);
    data.insert(data.end(), tail.begin(), tail.end());
    const auto blocks = Compress(data, 6);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_LT(blocks[1].data.size(), 1500u);
    EXPECT_EQ(Decode(blocks), data);
}

// Levels -1 and 10 must each be refused with an error text. Level 9 through the spec path must
// still build an MSZIP compressor.
TEST(MszipRoundTrip, LevelsOutsideOneToNineAreRefused) {
    for (int level : {-1, 10}) {
        std::string error;
        EXPECT_EQ(builder::MakeMszipCompressor(level, error), nullptr);
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    auto viaSpec = builder::MakeCompressor({builder::CompressionKind::Mszip, 0, 9}, error);
    ASSERT_NE(viaSpec, nullptr);
    EXPECT_EQ(viaSpec->TypeCompress(), 1);
}

}  // namespace
