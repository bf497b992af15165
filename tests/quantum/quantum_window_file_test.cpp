// The window kept in a temporary file when its memory can't be had: the caller's open
// callback serves "*" and the decoder pages the window through 4 KB pages.
#include <gtest/gtest.h>

#include <random>

#include "builder/quantum/quantum_encoder.h"
#include "format/quantum_model.h"
#include "quantum_harness.h"

namespace {

using qtest::DecodeBlocks;
using qtest::Harness;

// Several frames with matches at every distance a window of 2^bits allows.
std::vector<uint8_t> FarReachingData(int bits, size_t size) {
    // Seeding with bits makes the data repeatable for each window size.
    std::mt19937 rng(static_cast<uint32_t>(bits));
    std::vector<uint8_t> data;
    data.reserve(size);
    while (data.size() < size) {
        // After the first 64 bytes, about two steps in three copy a match. reach caps the distance
        // at the window size minus one, so every match stays inside the window, and lengths run
        // from 5 to 204.
        if (data.size() > 64 && rng() % 3 != 0) {
            const size_t reach = std::min<size_t>(data.size(), (size_t{1} << bits) - 1);
            const size_t back = 1 + rng() % reach;
            const size_t length = 5 + rng() % 200;
            for (size_t k = 0; k < length; ++k) data.push_back(data[data.size() - back]);
        } else {
            // Literal stretches of 24 bytes with values from 32 to 95.
            for (int k = 0; k < 24; ++k) data.push_back(static_cast<uint8_t>(rng() % 64 + 32));
        }
    }
    data.resize(size);
    return data;
}

TEST(QuantumWindowFile, DecodesTheSameBytesAsMemoryForEveryWindowSize) {
    for (int bits = 10; bits <= 21; ++bits) {
        // The data covers at least six frames and more than three windows. With bits 10, 6 *
        // 0x8000 = 196608 is the larger; with bits 21, 3 << 21 plus 12345 = 6303801 is.
        const size_t size = std::max<size_t>(6 * 0x8000, (size_t{3} << bits) + 12345);
        const auto data = FarReachingData(bits, size);
        const auto blocks = qtest::Compress(data, bits);
        Harness::Clear();
        const auto inMemory = DecodeBlocks(bits, blocks);
        ASSERT_EQ(inMemory.failingResult, DEC_OK) << bits;
        ASSERT_TRUE(inMemory.bytes == data) << bits;
        EXPECT_EQ(Harness::windowFileOpens, 0);

        // Memory for the window refused: "*" is opened and served, with as many page buffers
        // as memory allows, and with only three, which forces write-back and read-back.
        for (int buffers : {-1, 3}) {
            Harness::Clear();
            // Refusing exactly the window size makes the window's own allocation fail, so the
            // decoder must fall back to the file.
            Harness::refuseSize = 1u << bits;
            Harness::serveWindowFile = true;
            Harness::pageBufferLimit = buffers;
            const auto inFile = DecodeBlocks(bits, blocks);
            ASSERT_EQ(inFile.createResult, DEC_OK) << bits;
            ASSERT_EQ(inFile.failingResult, DEC_OK) << bits << " block " << inFile.failingBlock;
            EXPECT_TRUE(inFile.bytes == data) << bits << " buffers " << buffers;
            EXPECT_EQ(Harness::windowFileOpens, 1);
            EXPECT_EQ(Harness::lastWindowSize, 1u << bits);
            EXPECT_TRUE(Harness::files.empty()) << "the window file was not closed";
            // From bits 14 on, the window is at least four 4 KB pages (16384 bytes), which is more
            // than three buffers hold, so pages must be written out and read back. A 13-bit window
            // is only two pages.
            if (buffers == 3 && bits >= 14) {
                EXPECT_GT(Harness::pageWrites, 0);
                EXPECT_GT(Harness::pageReads, 0);
            }
        }
    }
}

TEST(QuantumWindowFile, WithoutAWindowFileCreateRunsOutOfMemory) {
    struct Case {
        bool serve;
        int buffers;
    };
    // No served file, two page buffers, and none: each case must make create return DEC_NO_MEMORY,
    // leave the handle null, and close any file it opened.
    for (const Case c : {Case{false, -1}, Case{true, 2}, Case{true, 0}}) {
        Harness::Clear();
        Harness::refuseSize = 1u << 16;
        Harness::serveWindowFile = c.serve;
        Harness::pageBufferLimit = c.buffers;
        uint32_t maxUncompressed = 0, compressedSize = 0;
        CabDecoderConfig config{16, 0};
        CabDecoderHandle handle = nullptr;
        EXPECT_EQ(QuantumDecoder.create(&maxUncompressed, &config, Harness::Callbacks(),
                                        &compressedSize, &handle), DEC_NO_MEMORY);
        EXPECT_EQ(handle, nullptr);
        EXPECT_TRUE(Harness::files.empty());
    }
}

TEST(QuantumWindowFile, AMatchIntoBytesNeverWrittenFailsOnlyInFileMode) {
    // The first item copies from one byte back, before anything was written: memory mode
    // reads the window's initial zeros, file mode has no such page and fails the frame.
    quantum::Model models[quantum::MODEL_COUNT];
    // The frame is built with the same model set the decoder starts from for a 16-bit window.
    // Finish flushes the coder so the block is complete.
    quantum::InitModels(models, 16);
    builder::CompressedBlock block{{}, 3};
    builder::quantum_codec::FrameEncoder enc(block.data);
    enc.EncodeSymbol(models[quantum::SELECTOR], 4);
    enc.EncodeSymbol(models[quantum::POSITION_3], 0);
    enc.Finish();

    Harness::Clear();
    const auto inMemory = DecodeBlocks(16, std::span(&block, 1));
    EXPECT_EQ(inMemory.failingResult, DEC_OK);
    EXPECT_EQ(inMemory.bytes, std::vector<uint8_t>(3, 0));

    Harness::Clear();
    Harness::refuseSize = 1u << 16;
    Harness::serveWindowFile = true;
    // The same block, decoded with the window in a file.
    EXPECT_EQ(DecodeBlocks(16, std::span(&block, 1)).failingResult, DEC_DATA_ERROR);
}

TEST(QuantumWindowFile, ResetStartsTheFolderAgainInFileMode) {
    const auto data = FarReachingData(15, 4 * 0x8000);
    const auto blocks = qtest::Compress(data, 15);
    Harness::Clear();
    Harness::refuseSize = 1u << 15;
    Harness::serveWindowFile = true;
    Harness::pageBufferLimit = 3;
    uint32_t maxUncompressed = 0, compressedSize = 0;
    CabDecoderConfig config{15, 0};
    CabDecoderHandle handle = nullptr;
    ASSERT_EQ(QuantumDecoder.create(&maxUncompressed, &config, Harness::Callbacks(), &compressedSize,
                                    &handle), DEC_OK);
    std::vector<uint8_t> out(0x8000);
    // The decoder is reset after each pass. The second pass must yield the same bytes from the
    // same window file, which shows that reset returns the decoder to the folder's start.
    for (int round = 0; round < 2; ++round) {
        std::vector<uint8_t> all;
        for (const auto& b : blocks) {
            uint32_t size = b.uncompressedSize;
            ASSERT_EQ(QuantumDecoder.decompress(handle, b.data.data(),
                                                static_cast<uint32_t>(b.data.size()), out.data(), &size),
                      DEC_OK);
            all.insert(all.end(), out.begin(), out.begin() + size);
        }
        EXPECT_TRUE(all == data) << round;
        ASSERT_EQ(QuantumDecoder.reset(handle), DEC_OK);
    }
    EXPECT_EQ(QuantumDecoder.destroy(handle), DEC_OK);
    // destroy must have closed the window file.
    EXPECT_TRUE(Harness::files.empty());
}

}  // namespace
