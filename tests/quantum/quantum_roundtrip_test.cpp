// Round trips through our compressor and decoder: every window size, the frame edges, runs,
// and data that only decodes right when the window carries over between frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "quantum_harness.h"

namespace {

using qtest::Compress;
using qtest::DecodeBlocks;
using qtest::Harness;

std::vector<uint8_t> MixedData(size_t size, uint32_t seed) {
    // Text-like words with repeats at near and far distances, and stretches of noise.
    std::mt19937 rng(seed);
    std::vector<uint8_t> data;
    data.reserve(size);
    static const char* const words[] = {"cabinet ", "folder ", "window ", "frame ", "quantum ",
                                        "model ", "the ", "of ", "and ", "setup\r\n"};
    while (data.size() < size) {
        const uint32_t pick = rng() % 100;
        if (pick < 60) {
            const char* w = words[rng() % 10];
            data.insert(data.end(), w, w + std::strlen(w));
        } else if (pick < 80 && data.size() > 300) {
            const size_t back = 1 + rng() % std::min<size_t>(data.size(), 1u << (rng() % 22));
            const size_t length = 3 + rng() % 300;
            for (size_t k = 0; k < length; ++k) data.push_back(data[data.size() - back]);
        } else {
            const size_t length = 1 + rng() % 40;
            for (size_t k = 0; k < length; ++k) data.push_back(static_cast<uint8_t>(rng()));
        }
    }
    data.resize(size);
    return data;
}

void ExpectRoundTrip(const std::vector<uint8_t>& data, int bits, int level = 0) {
    const auto blocks = Compress(data, bits, level);
    ASSERT_EQ(blocks.size(), (data.size() + 0x7FFF) / 0x8000);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const size_t expected = std::min<size_t>(0x8000, data.size() - i * 0x8000);
        ASSERT_EQ(blocks[i].uncompressedSize, expected);
        ASSERT_LE(blocks[i].data.size(), 0x8000u + 10240u);
    }
    const auto result = DecodeBlocks(bits, blocks);
    ASSERT_EQ(result.createResult, DEC_OK);
    ASSERT_EQ(result.failingResult, DEC_OK) << "block " << result.failingBlock << " bits " << bits;
    ASSERT_TRUE(result.bytes == data) << "bits " << bits;
}

TEST(QuantumRoundTrip, EveryWindowSizeOnMixedDataOfSeveralFrames) {
    Harness::Clear();
    const auto data = MixedData(5 * 0x8000 + 1234, 7);
    for (int bits = 10; bits <= 21; ++bits) ExpectRoundTrip(data, bits);
}

TEST(QuantumRoundTrip, EmptyFolderHasNoBlocks) {
    EXPECT_TRUE(Compress({}, 16).empty());
}

TEST(QuantumRoundTrip, SmallAndEdgeInputs) {
    Harness::Clear();
    const std::vector<std::vector<uint8_t>> cases = {
        {0x41},                                   // one byte
        {0x00},
        {0xFF, 0xFE},
        std::vector<uint8_t>(0x8000, 0x5A),       // a 32768-byte run: one frame
        std::vector<uint8_t>(0x8000 * 3, 0x00),   // runs over several frames
        std::vector<uint8_t>(0x8000 + 1, 0x33),   // a run with one byte in the second frame
    };
    for (const auto& data : cases)
        for (int bits : {10, 15, 21}) ExpectRoundTrip(data, bits);
}

TEST(QuantumRoundTrip, FramesEndingInAMatch) {
    // A repeating pattern makes every frame end inside a match, which the compressor has
    // to cut at the frame's end.
    std::vector<uint8_t> data;
    const char pattern[] = "0123456789abcdefghij";
    while (data.size() < 3 * 0x8000) data.insert(data.end(), pattern, pattern + 20);
    data.resize(3 * 0x8000);
    for (int bits : {10, 12, 17, 21}) ExpectRoundTrip(data, bits);
    // Length 3 and 4 matches up to the last byte of a frame.
    std::vector<uint8_t> tail(0x8000, 'x');
    const char end[] = "pqrspqr";
    std::copy(end, end + 7, tail.end() - 7);
    ExpectRoundTrip(tail, 16);
}

TEST(QuantumRoundTrip, IncompressibleDataStaysWithinTheBlockAllowance) {
    std::mt19937 rng(3);
    std::vector<uint8_t> data(4 * 0x8000 + 99);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    for (int bits : {10, 21}) ExpectRoundTrip(data, bits);
}

TEST(QuantumRoundTrip, EveryLevel) {
    const auto data = MixedData(3 * 0x8000, 11);
    size_t fastest = 0, best = 0;
    for (int level = 0; level <= 9; ++level) {
        ExpectRoundTrip(data, 21, level);
        size_t total = 0;
        for (const auto& b : Compress(data, 21, level)) total += b.data.size();
        if (level == 1) fastest = total;
        if (level == 9) best = total;
    }
    EXPECT_LE(best, fastest);
}

TEST(QuantumRoundTrip, CompressorRefusesBadParameters) {
    std::string error;
    EXPECT_EQ(builder::MakeQuantumCompressor(9, 0, error), nullptr);
    EXPECT_EQ(builder::MakeQuantumCompressor(22, 0, error), nullptr);
    auto c = builder::MakeCompressor({builder::CompressionKind::Quantum, 18, 0}, error);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->TypeCompress(), 0x1202);
}

}  // namespace
