// The LZX decoder on its interface: create, the handle checks, hand-made streams for the
// format's corner cases, and damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "builder/lzx/lzx_bit_writer.h"
#include "builder/lzx/lzx_huffman.h"
#include "cabinet/lzx/lzx_decode_table.h"
#include "format/lzx_constants.h"
#include "lzx_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using builder::lzx::BitWriter;

Bytes Random(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

void PutLe32(Bytes& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// Writes the header of an uncompressed block; the raw bytes follow in `out`.
void UncompressedHeader(BitWriter& w, Bytes& out, uint32_t size, uint32_t r0 = 1, uint32_t r1 = 1, uint32_t r2 = 1) {
    w.Write(lzx::BLOCK_UNCOMPRESSED, 3);
    w.Write(size, 24);
    if (w.PendingBits() == 0) w.Write(0, 16);
    w.Flush();
    PutLe32(out, r0);
    PutLe32(out, r1);
    PutLe32(out, r2);
}

// Sends tree lengths with a fixed complete pretree (symbols 0-11: 4 bits, 12-19: 5 bits),
// one delta symbol per length.
void SendTreePart(BitWriter& w, const uint8_t* lengths, int first, int last) {
    uint8_t pre[lzx::PRETREE_SYMBOLS];
    for (int s = 0; s < lzx::PRETREE_SYMBOLS; ++s) pre[s] = s < 12 ? 4 : 5;
    uint16_t codes[lzx::PRETREE_SYMBOLS];
    builder::lzx::BuildCodes(pre, codes);
    for (int s = 0; s < lzx::PRETREE_SYMBOLS; ++s) w.Write(pre[s], 4);
    for (int i = first; i < last; ++i) {
        const int delta = (17 - lengths[i]) % 17;  // previous lengths are all 0
        w.Write(codes[delta], pre[delta]);
    }
}

TEST(LzxDecoder, CreateAcceptsExactlyTheWindowsTheFormatDefines) {
    uint32_t max = 0, compressed = 0;
    const CabDecoderConfig any{1u << 15, 0};
    ASSERT_EQ(LzxDecoder.create(&max, &any, &lzxtest::HeapCallbacks(), &compressed, nullptr), DEC_OK);
    EXPECT_EQ(max, 0x8000u);
    EXPECT_EQ(compressed, 0x8000u + 6144);
    for (int bits = 15; bits <= 21; ++bits) {
        lzxtest::Decoder d(1u << bits);
        EXPECT_EQ(d.created(), DEC_OK) << bits;
    }
    for (uint32_t window : {0u, 1u << 14, 1u << 22, 3u << 15, 0x80000000u}) {
        lzxtest::Decoder d(window);
        EXPECT_EQ(d.created(), DEC_BAD_PARAMETER) << window;
    }
}

TEST(LzxDecoder, HandleChecks) {
    lzxtest::Decoder d(1u << 16);
    ASSERT_EQ(d.created(), DEC_OK);
    EXPECT_EQ(*static_cast<uint32_t*>(d.handle()), LZX_SIGNATURE);
    uint8_t out[4];
    uint32_t size = 0x8001;
    EXPECT_EQ(LzxDecoder.decompress(d.handle(), out, 0, out, &size), DEC_TOO_LARGE);
    // A good frame in data longer than the compressed buffer create sized is refused.
    uint32_t max = 0, compressed = 0;
    const CabDecoderConfig config{1u << 16, 0};
    ASSERT_EQ(LzxDecoder.create(&max, &config, &lzxtest::HeapCallbacks(), &compressed, nullptr), DEC_OK);
    Bytes tooLong;
    BitWriter w(tooLong);
    w.Write(0, 1);
    UncompressedHeader(w, tooLong, sizeof out);
    tooLong.resize(compressed + 1, 0x55);
    size = sizeof out;
    EXPECT_EQ(LzxDecoder.decompress(d.handle(), tooLong.data(), compressed + 1, out, &size), DEC_DATA_ERROR);
    uint32_t notAHandle[8] = {MSZIP_SIGNATURE};
    size = 1;
    EXPECT_EQ(LzxDecoder.decompress(notAHandle, out, 0, out, &size), DEC_BAD_HANDLE);
    EXPECT_EQ(LzxDecoder.reset(notAHandle), DEC_BAD_HANDLE);
    EXPECT_EQ(LzxDecoder.destroy(notAHandle), DEC_BAD_HANDLE);
}

// An uncompressed block of odd size is followed by a padding byte, skipped before the next
// block header; the E8 header is read at the first block header only; a block may span
// frames.
TEST(LzxDecoder, UncompressedBlocksPaddingAndSpanning) {
    const Bytes first = Random(5, 1);
    const Bytes second = Random(40000, 2);
    Bytes frame1, frame2;
    BitWriter w(frame1);
    w.Write(0, 1);  // no E8 translation
    UncompressedHeader(w, frame1, static_cast<uint32_t>(first.size()));
    frame1.insert(frame1.end(), first.begin(), first.end());
    frame1.push_back(0xAA);  // padding after the odd-sized block
    BitWriter w2(frame1);
    UncompressedHeader(w2, frame1, static_cast<uint32_t>(second.size()));
    frame1.insert(frame1.end(), second.begin(), second.begin() + (32768 - 5));
    frame2.insert(frame2.end(), second.begin() + (32768 - 5), second.end());

    lzxtest::Decoder d(1u << 15);
    Bytes out1, out2;
    ASSERT_EQ(d.Frame(frame1, 32768, out1), DEC_OK);
    ASSERT_EQ(d.Frame(frame2, static_cast<uint32_t>(second.size() - (32768 - 5)), out2), DEC_OK);
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    Bytes got = out1;
    got.insert(got.end(), out2.begin(), out2.end());
    EXPECT_EQ(got, expected);
}

// Frames holding a CALL at offset 0 with an absolute target: translated back in frames of
// 11 bytes or more, until frame 32768 of the folder; never in frames below 6 bytes or in a
// frame's last 6 bytes.
TEST(LzxDecoder, E8TranslationRules) {
    constexpr uint32_t fileSize = 1000000;
    constexpr uint32_t frames = 32769;
    constexpr uint32_t frameSize = 12;
    auto frameBytes = [](uint32_t index) {
        const uint32_t pos = index * frameSize;
        Bytes b = {0xE8};
        PutLe32(b, pos + 100);  // absolute target of a CALL at pos: relative +100
        b.push_back(0xE8);      // in the last 6 bytes: never translated
        PutLe32(b, pos + 200);
        b.push_back(0);
        b.push_back(0);
        return b;
    };
    lzxtest::Decoder d(1u << 21);
    Bytes out;
    for (uint32_t f = 0; f < frames; ++f) {
        Bytes in;
        if (f == 0) {
            BitWriter w(in);
            w.Write(1, 1);
            w.Write(fileSize >> 16, 16);
            w.Write(fileSize & 0xFFFF, 16);
            UncompressedHeader(w, in, frames * frameSize);
        }
        const Bytes raw = frameBytes(f);
        in.insert(in.end(), raw.begin(), raw.end());
        ASSERT_EQ(d.Frame(in, frameSize, out), DEC_OK) << f;
        Bytes expected = raw;
        if (f < 32768) expected[1] = 100, expected[2] = expected[3] = expected[4] = 0;
        ASSERT_EQ(out, expected) << "frame " << f;
    }

    // A frame below 6 bytes keeps its bytes.
    lzxtest::Decoder small(1u << 15);
    Bytes in;
    BitWriter w(in);
    w.Write(1, 1);
    w.Write(fileSize >> 16, 16);
    w.Write(fileSize & 0xFFFF, 16);
    UncompressedHeader(w, in, 5);
    const Bytes call = {0xE8, 100, 0, 0, 0};
    in.insert(in.end(), call.begin(), call.end());
    ASSERT_EQ(small.Frame(in, 5, out), DEC_OK);
    EXPECT_EQ(out, call);
}

// A verbatim block whose matches use the repeated offset R0 = window size (from an
// uncompressed block's header) reproduces the bytes written one window earlier; its length
// tree is all zeros and costs no bits.
// Complete codes with as many codes of the greatest length below primary entries of their
// own as the alphabet allows (groups of TableBits + 1, ..., deepest, deepest bits filling
// one prefix each), the rest of the code space filled by short codes. Every symbol written
// must decode, whatever comes before and after it.
template <int TableBits, int Symbols>
void CheckDeepCode(int deepest) {
    auto table = std::make_unique<lzx::DecodeTable<TableBits, Symbols>>();
    std::vector<uint8_t> lengths;
    const int groupSize = deepest - TableBits + 1;
    int groups = 0;
    while ((groups + 1) * groupSize + TableBits <= Symbols) {
        for (int l = TableBits + 1; l <= deepest; ++l) lengths.push_back(static_cast<uint8_t>(l));
        lengths.push_back(static_cast<uint8_t>(deepest));
        ++groups;
    }
    const uint32_t rest = (1u << TableBits) - static_cast<uint32_t>(groups);
    for (int bit = 0; bit < TableBits; ++bit)
        if (rest & (1u << bit)) lengths.push_back(static_cast<uint8_t>(TableBits - bit));
    ASSERT_LE(lengths.size(), static_cast<size_t>(Symbols));
    lengths.resize(Symbols, 0);
    std::copy(lengths.begin(), lengths.end(), table->lengths);
    ASSERT_TRUE(table->Build(Symbols));

    std::vector<uint16_t> codes(Symbols);
    builder::lzx::BuildCodes(lengths, codes);
    std::vector<int> sent;
    for (int s = 0; s < Symbols; ++s)
        if (lengths[s] != 0) sent.push_back(s);
    for (int s = Symbols - 1; s >= 0; --s)
        if (lengths[s] != 0) sent.push_back(s);
    Bytes stream;
    BitWriter w(stream);
    for (int s : sent) w.Write(codes[s], lengths[s]);
    w.Flush();
    const auto size = static_cast<uint32_t>(stream.size());
    std::vector<uint8_t> prepared(lzx::BitReader::PreparedSize(size));
    lzx::BitReader::Prepare(prepared.data(), stream.data(), size);
    lzx::BitReader in;
    in.Start(prepared.data(), size, 0);
    for (int s : sent) ASSERT_EQ(table->Decode(in), s) << groups << " deep groups";
    EXPECT_FALSE(in.Overrun());
}

TEST(LzxDecodeTable, DeepestCodesDecode) {
    CheckDeepCode<12, lzx::MAIN_SYMBOLS_MAX>(lzx::MAX_CODE_LENGTH);
    CheckDeepCode<10, lzx::LENGTH_SYMBOLS>(lzx::MAX_CODE_LENGTH);
    CheckDeepCode<10, lzx::PRETREE_SYMBOLS>(15);  // pretree lengths have 4 bits
    CheckDeepCode<7, lzx::ALIGNED_SYMBOLS>(7);    // aligned lengths have 3 bits
}

TEST(LzxDecoder, MatchAtWindowDistanceAndEmptyLengthTree) {
    constexpr uint32_t window = 1u << 15;
    const Bytes history = Random(window, 3);
    Bytes frame1;
    BitWriter w(frame1);
    w.Write(0, 1);
    UncompressedHeader(w, frame1, window, window, 1, 1);
    frame1.insert(frame1.end(), history.begin(), history.end());

    const int mainSymbols = lzx::NUM_CHARS + 8 * lzx::SlotCount(15);
    std::vector<uint8_t> mainLengths(mainSymbols, 0);
    const int repMatch8 = lzx::NUM_CHARS + 0 * 8 + 6;  // slot 0 (R0), length 8
    mainLengths[0] = 1;
    mainLengths[repMatch8] = 1;
    const uint8_t lengthLengths[lzx::LENGTH_SYMBOLS] = {};
    Bytes frame2;
    BitWriter v(frame2);
    v.Write(lzx::BLOCK_VERBATIM, 3);
    v.Write(window, 24);
    SendTreePart(v, mainLengths.data(), 0, lzx::NUM_CHARS);
    SendTreePart(v, mainLengths.data(), lzx::NUM_CHARS, mainSymbols);
    SendTreePart(v, lengthLengths, 0, lzx::LENGTH_SYMBOLS);
    for (uint32_t i = 0; i < window / 8; ++i) v.Write(1, 1);  // symbol repMatch8 has code 1
    v.Flush();

    lzxtest::Decoder d(window);
    Bytes out;
    ASSERT_EQ(d.Frame(frame1, window, out), DEC_OK);
    ASSERT_EQ(out, history);
    ASSERT_EQ(d.Frame(frame2, window, out), DEC_OK);
    EXPECT_EQ(out, history);
}

struct DamagedCase {
    const char* name;
    Bytes input;
    uint32_t size;
};

std::vector<DamagedCase> DamagedCases() {
    std::vector<DamagedCase> cases;
    cases.push_back({"no input at all", {}, 100});
    for (uint32_t type : {0u, 4u, 7u}) {
        Bytes b;
        BitWriter w(b);
        w.Write(0, 1);
        w.Write(type, 3);
        w.Write(100, 24);
        w.Flush();
        cases.push_back({"bad block type", b, 100});
    }
    {
        Bytes b;  // an uncompressed block whose raw bytes are cut short
        BitWriter w(b);
        w.Write(0, 1);
        UncompressedHeader(w, b, 100);
        b.resize(b.size() + 50, 0x11);
        cases.push_back({"raw bytes cut short", b, 100});
    }
    {
        Bytes b;  // an uncompressed header without room for R0..R2
        BitWriter w(b);
        w.Write(0, 1);
        w.Write(lzx::BLOCK_UNCOMPRESSED, 3);
        w.Write(10, 24);
        w.Flush();
        b.resize(b.size() + 6, 0);
        cases.push_back({"short uncompressed header", b, 10});
    }
    {
        Bytes b;  // a verbatim block whose pretree is over-subscribed
        BitWriter w(b);
        w.Write(0, 1);
        w.Write(lzx::BLOCK_VERBATIM, 3);
        w.Write(100, 24);
        for (int s = 0; s < lzx::PRETREE_SYMBOLS; ++s) w.Write(1, 4);
        w.Flush();
        b.resize(b.size() + 200, 0);
        cases.push_back({"over-subscribed pretree", b, 100});
    }
    {
        Bytes b;  // an aligned block with an incomplete aligned tree
        BitWriter w(b);
        w.Write(0, 1);
        w.Write(lzx::BLOCK_ALIGNED, 3);
        w.Write(100, 24);
        for (int s = 0; s < lzx::ALIGNED_SYMBOLS; ++s) w.Write(s == 0 ? 1 : 0, 3);
        w.Flush();
        b.resize(b.size() + 200, 0);
        cases.push_back({"incomplete aligned tree", b, 100});
    }
    {
        Bytes b(64, 0xFF);  // random-looking bits
        cases.push_back({"all ones", b, 32768});
    }
    return cases;
}

TEST(LzxDecoder, DamagedInputFailsCleanlyUntilReset) {
    for (const DamagedCase& c : DamagedCases()) {
        SCOPED_TRACE(c.name);
        lzxtest::Decoder d(1u << 15);
        Bytes out;
        EXPECT_EQ(d.Frame(c.input, c.size, out), DEC_DATA_ERROR);
        EXPECT_TRUE(out.empty());
        // The decoder refuses to go on with a damaged folder, and works again after reset.
        Bytes good;
        BitWriter w(good);
        w.Write(0, 1);
        UncompressedHeader(w, good, 4);
        good.insert(good.end(), {1, 2, 3, 4});
        EXPECT_EQ(d.Frame(good, 4, out), DEC_DATA_ERROR);
        ASSERT_EQ(d.Reset(), DEC_OK);
        ASSERT_EQ(d.Frame(good, 4, out), DEC_OK);
        EXPECT_EQ(out, Bytes({1, 2, 3, 4}));
    }
}

// A frame larger than the room left in the window fails instead of writing past it.
TEST(LzxDecoder, FrameMustFitTheWindow) {
    lzxtest::Decoder d(1u << 15);
    Bytes in;
    BitWriter w(in);
    w.Write(0, 1);
    UncompressedHeader(w, in, 40000);
    in.resize(in.size() + 100, 0x22);
    Bytes out;
    ASSERT_EQ(d.Frame(in, 100, out), DEC_OK);
    const Bytes rest(32768, 0x33);
    EXPECT_EQ(d.Frame(rest, 32768, out), DEC_DATA_ERROR);
    EXPECT_TRUE(out.empty());
}

}  // namespace
