// Round trips through the LZX compressor and decoder: every input comes back byte for byte,
// at every window size and level, and the blocks fit the reader's buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "builder/compressor.h"
#include "lzx_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Random(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// Text-like data with repeats at many distances.
Bytes Texty(size_t n, uint32_t seed) {
    static const char* words[] = {"cabinet ", "folder ", "frame ", "window ", "the ", "of ", "LZX ",
                                  "decoder\n", "match ", "literal ", "tree ", "{\n", "}\n", "int x = 0;\n"};
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        const char* w = words[rng() % std::size(words)];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    b.resize(n);
    return b;
}

// x86-like code: many CALL instructions with small relative targets.
Bytes CallHeavy(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() + 16 < n) {
        b.push_back(0xE8);
        const int32_t rel = static_cast<int32_t>(rng() % 40000) - 20000;
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(rel) >> (8 * k)));
        const int filler = static_cast<int>(rng() % 8);
        for (int k = 0; k < filler; ++k) b.push_back(static_cast<uint8_t>(0x48 + rng() % 4));
    }
    b.resize(n, 0x90);
    return b;
}

struct Case {
    std::string name;
    Bytes data;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"one_byte", {0x41}});
    cases.push_back({"five_bytes", {1, 2, 3, 4, 5}});
    cases.push_back({"run_32768", Bytes(32768, 0x00)});
    cases.push_back({"run_32768_plus_one", Bytes(32769, 0x7F)});
    cases.push_back({"random_70000", Random(70000, 1)});
    cases.push_back({"text_150000", Texty(150000, 2)});
    cases.push_back({"calls_120000", CallHeavy(120000, 3)});
    Bytes mixed = Texty(70000, 4);
    const Bytes noise = Random(70001, 5);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    const Bytes more = Texty(50000, 6);
    mixed.insert(mixed.end(), more.begin(), more.end());
    cases.push_back({"text_noise_text", mixed});
    // A long repeat beyond 2^15 and within 2^17: only the bigger windows reach it.
    Bytes far = Random(40000, 7);
    const Bytes copy = far;
    const Bytes gap = Texty(60000, 8);
    far.insert(far.end(), gap.begin(), gap.end());
    far.insert(far.end(), copy.begin(), copy.end());
    cases.push_back({"far_repeat", far});
    return cases;
}

class LzxRoundTrip : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(LzxRoundTrip, EveryInputComesBack) {
    const auto [windowBits, level] = GetParam();
    std::string error;
    auto compressor = builder::MakeLzxCompressor(windowBits, level, error);
    ASSERT_NE(compressor, nullptr) << error;
    EXPECT_EQ(compressor->TypeCompress(), 3 | windowBits << 8);
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::vector<builder::CompressedBlock> blocks;
        ASSERT_TRUE(compressor->CompressFolder(c.data, blocks, error)) << error;
        ASSERT_EQ(blocks.size(), (c.data.size() + 32767) / 32768);
        Bytes back;
        ASSERT_TRUE(lzxtest::DecodeBlocks(1u << windowBits, blocks, back));
        ASSERT_EQ(back.size(), c.data.size());
        EXPECT_TRUE(back == c.data);
    }
}

INSTANTIATE_TEST_SUITE_P(WindowsAndLevels, LzxRoundTrip,
                         ::testing::Combine(::testing::Range(15, 22), ::testing::Values(1, 2)));

size_t CompressedSize(const std::vector<builder::CompressedBlock>& blocks) {
    size_t n = 0;
    for (const auto& b : blocks) n += b.data.size();
    return n;
}

// A folder parsed in segments gives the same bytes whatever the number of threads, decodes
// back, and loses almost nothing against one piece: each segment's matches reach back across
// its start (random runs repeated just after every boundary would cost their full size
// otherwise) and its repeated offsets are right once matches have set them.
TEST(LzxSegments, SameBytesOnAnyThreadsAndMatchesAcrossSegments) {
    constexpr uint32_t SEGMENT = 65536;
    Bytes data;
    for (uint32_t seed = 0; seed < 6; ++seed) {
        const Bytes noise = Random(20000, 100 + seed);
        const Bytes text = Texty(SEGMENT - 20000 - 700, 200 + seed);
        const Bytes calls = CallHeavy(700, 300 + seed);
        data.insert(data.end(), noise.begin(), noise.end());
        data.insert(data.end(), text.begin(), text.end());
        data.insert(data.end(), calls.begin(), calls.end());
        // The next segment begins with the noise of this one, repeated.
        if (seed < 5) data.insert(data.end(), noise.begin(), noise.end());
    }
    const std::pair<int, int> windowsAndLevels[] = {{17, 1}, {17, 2}, {21, 2}};
    for (const auto& [windowBits, level] : windowsAndLevels) {
        SCOPED_TRACE("window " + std::to_string(windowBits) + " level " + std::to_string(level));
        std::string error;
        auto whole = builder::MakeLzxCompressor(windowBits, level, error, 0, 1);
        ASSERT_NE(whole, nullptr) << error;
        std::vector<builder::CompressedBlock> reference;
        ASSERT_TRUE(whole->CompressFolder(data, reference, error)) << error;
        std::vector<builder::CompressedBlock> first;
        for (const int threads : {1, 2, 3}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            auto compressor = builder::MakeLzxCompressor(windowBits, level, error, SEGMENT, threads);
            ASSERT_NE(compressor, nullptr) << error;
            std::vector<builder::CompressedBlock> blocks;
            ASSERT_TRUE(compressor->CompressFolder(data, blocks, error)) << error;
            Bytes back;
            ASSERT_TRUE(lzxtest::DecodeBlocks(1u << windowBits, blocks, back));
            EXPECT_TRUE(back == data);
            if (first.empty()) {
                first = blocks;
                EXPECT_LE(CompressedSize(blocks), CompressedSize(reference) * 102 / 100);
                continue;
            }
            ASSERT_EQ(blocks.size(), first.size());
            for (size_t b = 0; b < blocks.size(); ++b) {
                EXPECT_EQ(blocks[b].uncompressedSize, first[b].uncompressedSize);
                EXPECT_TRUE(blocks[b].data == first[b].data) << "block " << b;
            }
        }
    }
}

TEST(LzxSegments, SegmentsMustBeWholeFrames) {
    std::string error;
    EXPECT_EQ(builder::MakeLzxCompressor(21, 2, error, 40000, 1), nullptr);
    EXPECT_NE(error.find("32768"), std::string::npos);
}

}  // namespace
