/*
 * Checks that the Stored compressor cuts a folder of 0x8000 * 2 + 5 = 65541 bytes into three
 * blocks, the last holding the 5 bytes left over. It also checks that the blocks' data joined in
 * order equals the input, and that the compression type is 0.
 */
#include <gtest/gtest.h>

#include "builder/compressor.h"

namespace {

TEST(StoredCompressor, CutsTheFolderIntoBlocksOf32768) {
    std::string error;
    auto compressor = builder::MakeCompressor({builder::CompressionKind::Stored}, error);
    ASSERT_NE(compressor, nullptr);
    std::vector<uint8_t> data(0x8000 * 2 + 5);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    std::vector<builder::CompressedBlock> blocks;
    ASSERT_TRUE(compressor->CompressFolder(data, blocks, error));
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[2].uncompressedSize, 5);
    std::vector<uint8_t> joined;
    for (const auto& b : blocks) joined.insert(joined.end(), b.data.begin(), b.data.end());
    EXPECT_EQ(joined, data);
    EXPECT_EQ(compressor->TypeCompress(), 0);
}

}  // namespace
