// The MSZIP decoder on its own interface, with hand-made deflate streams.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "cabinet/decoder.h"
#include "cabinet/mszip/huffman_table.h"
#include "deflate_writer.h"

namespace {

using mszip_test::BitWriter;
using mszip_test::LengthCode;

int g_liveAllocations = 0;
void* CountingAlloc(uint32_t size) {
    ++g_liveAllocations;
    return std::malloc(size);
}
void CountingFree(void* p) {
    --g_liveAllocations;
    std::free(p);
}
const CabCallbacks kCallbacks = {CountingAlloc, CountingFree, nullptr, nullptr, nullptr, nullptr, nullptr};

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A decoder and the reader's 32 KB output buffer, reused block after block.
class Decoder {
public:
    explicit Decoder(uint32_t maxUncompressed = 0) : buffer_(format::cab::BLOCK_SIZE, 0xEE) {
        uint32_t compressed = 0;
        EXPECT_EQ(MszipDecoder.create(&maxUncompressed, nullptr, &kCallbacks, &compressed, &handle_), DEC_OK);
    }
    ~Decoder() { EXPECT_EQ(MszipDecoder.destroy(handle_), DEC_OK); }

    // Decodes one data block; `produced` holds the bytes out.
    int Run(const std::vector<uint8_t>& block, uint32_t capacity = format::cab::BLOCK_SIZE) {
        produced = capacity;
        return MszipDecoder.decompress(handle_, block.data(), static_cast<uint32_t>(block.size()),
                                       buffer_.data(), &produced);
    }
    std::vector<uint8_t> Output() const { return {buffer_.begin(), buffer_.begin() + produced}; }
    std::string Text() const { return {buffer_.begin(), buffer_.begin() + produced}; }

    CabDecoderHandle handle_ = nullptr;
    std::vector<uint8_t> buffer_;
    uint32_t produced = 0;
};

TEST(MszipDecoder, CreateComputesSizesAndQueryAllocatesNothing) {
    struct Case {
        uint32_t asked, max;
    } cases[] = {{0, 0x8000}, {0x8001, 0x8000}, {0xFFFFFFFF, 0x8000}, {0x8000, 0x8000}, {100, 100}};
    for (const Case& c : cases) {
        uint32_t max = c.asked, compressed = 0;
        EXPECT_EQ(MszipDecoder.create(&max, nullptr, &kCallbacks, &compressed, nullptr), DEC_OK);
        EXPECT_EQ(max, c.max);
        EXPECT_EQ(compressed, c.max + 12);
    }
    EXPECT_EQ(g_liveAllocations, 0);
    {
        Decoder d;
        EXPECT_EQ(g_liveAllocations, 2);  // the handle and the decoding state
        EXPECT_EQ(*static_cast<uint32_t*>(d.handle_), MSZIP_SIGNATURE);
        EXPECT_EQ(MszipDecoder.reset(d.handle_), DEC_OK);
    }
    EXPECT_EQ(g_liveAllocations, 0);
}

TEST(MszipDecoder, CreateReportsLackOfMemory) {
    static int allowed;
    const CabCallbacks scarce = {[](uint32_t size) { return allowed-- > 0 ? CountingAlloc(size) : nullptr; },
                                 CountingFree, nullptr, nullptr, nullptr, nullptr, nullptr};
    for (int n : {0, 1}) {
        allowed = n;
        uint32_t max = 0, compressed = 0;
        CabDecoderHandle handle = nullptr;
        EXPECT_EQ(MszipDecoder.create(&max, nullptr, &scarce, &compressed, &handle), DEC_NO_MEMORY);
        EXPECT_EQ(g_liveAllocations, 0);
    }
}

TEST(MszipDecoder, RejectsHandlesWithoutItsSignature) {
    uint32_t fake[8] = {QUANTUM_SIGNATURE};
    uint8_t out[16];
    uint32_t size = sizeof out;
    const uint8_t in[] = {'C', 'K', 0x03, 0x00};
    for (CabDecoderHandle h : {static_cast<void*>(fake), static_cast<void*>(nullptr)}) {
        EXPECT_EQ(MszipDecoder.decompress(h, in, sizeof in, out, &size), DEC_BAD_HANDLE);
        EXPECT_EQ(MszipDecoder.reset(h), DEC_BAD_HANDLE);
        EXPECT_EQ(MszipDecoder.destroy(h), DEC_BAD_HANDLE);
    }
}

TEST(MszipDecoder, DecodesStoredFixedAndDynamicBlocks) {
    Decoder d;
    // Stored, then fixed with a match, then a dynamic block, in one data block.
    BitWriter w;
    w.Stored(false, Bytes("stored "));
    w.Bits(0, 1).Bits(1, 2).FixedText("fixed ").FixedMatch(5, 6).FixedLiteral(256);
    std::vector<uint8_t> lit(258, 0);
    lit['x'] = 2, lit['y'] = 2, lit[256] = 2, lit[257] = 2;  // four codes of two bits
    auto lengths = mszip_test::PlainLengths(lit);
    lengths.push_back({1});  // one distance code of one bit: distance 1
    mszip_test::DynamicHeader(w, true, 258, 1, lengths);
    const auto codes = mszip_test::CanonicalCodes(lit);
    w.Code(codes['x'], 2).Code(codes['y'], 2).Code(codes[257], 2).Code(0, 1).Code(codes[256], 2);
    ASSERT_EQ(d.Run(w.bytes()), DEC_OK);
    EXPECT_EQ(d.Text(), "stored fixed fixedxyyyy");
}

TEST(MszipDecoder, DynamicEdgeCases) {
    // 'A', 'B', end of block and the length-3 symbol, two bits each.
    const auto spell = [](std::vector<LengthCode> lengths, unsigned distanceCount) {
        BitWriter w;
        mszip_test::DynamicHeader(w, true, 258, distanceCount, lengths);
        return w;
    };
    std::vector<uint8_t> lit(258, 0);
    lit['A'] = lit['B'] = lit[256] = lit[257] = 2;
    const auto codes = mszip_test::CanonicalCodes(lit);
    const auto body = [&](BitWriter w, bool withMatch) {
        w.Code(codes['A'], 2).Code(codes['B'], 2);
        if (withMatch) w.Code(codes[257], 2).Code(0, 1);
        w.Code(codes[256], 2);
        return w.bytes();
    };
    // Code 16 first repeats zeros; the distance code is one code of one bit.
    std::vector<LengthCode> compact = {{16, 3}, {18, 48}, {2}, {2}, {18, 127}, {18, 40}, {2}, {2}, {1}};
    {
        Decoder d;
        ASSERT_EQ(d.Run(body(spell(compact, 1), true)), DEC_OK);
        EXPECT_EQ(d.Text(), "ABBBB");
    }
    // All distance lengths 0: an empty table, fine until a match needs it.
    compact.back() = {0};
    {
        Decoder d;
        EXPECT_EQ(d.Run(body(spell(compact, 1), false)), DEC_OK);
        EXPECT_EQ(d.Text(), "AB");
        EXPECT_EQ(d.Run(body(spell(compact, 1), true)), DEC_DATA_ERROR);
    }
    // A literal/length code of a single one-bit code is accepted; its other bit pattern isn't.
    {
        std::vector<uint8_t> onlyEnd(258, 0);
        onlyEnd[256] = 1;
        auto lengths = mszip_test::PlainLengths(onlyEnd);
        lengths.push_back({1});
        BitWriter w = spell(lengths, 1);
        Decoder d;
        EXPECT_EQ(d.Run(BitWriter(w).Code(0, 1).bytes()), DEC_OK);
        EXPECT_EQ(d.produced, 0u);
        EXPECT_EQ(d.Run(BitWriter(w).Code(1, 1).bytes()), DEC_DATA_ERROR);
    }
}

TEST(MszipDecoder, DataErrors) {
    std::vector<uint8_t> lit(258, 0);
    lit['A'] = lit['B'] = lit[256] = lit[257] = 2;
    const auto header = [](unsigned literalCount, unsigned distanceCount, std::vector<LengthCode> lengths) {
        BitWriter w;
        return mszip_test::DynamicHeader(w, true, literalCount, distanceCount, lengths).bytes();
    };
    auto overSubscribed = lit;
    overSubscribed['C'] = 2;
    auto incomplete = lit;
    incomplete[257] = 0;
    auto withDistance = [](std::vector<uint8_t> l) {
        auto codes = mszip_test::PlainLengths(l);
        codes.push_back({1});
        return codes;
    };
    std::vector<uint8_t> validStream = BitWriter().Bits(1, 1).Bits(1, 2).FixedText("ok").FixedLiteral(256).bytes();
    std::vector<uint8_t> notCK = validStream;
    notCK[1] = 'Z';
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
    } cases[] = {
        {"no CK", notCK},
        {"one byte", {'C'}},
        {"BTYPE 3", BitWriter().Bits(1, 1).Bits(3, 2).bytes()},
        {"NLEN mismatch", BitWriter().Bits(1, 1).Bits(0, 2).Align().Bits(4, 16).Bits(0xFFFA, 16).Bytes(Bytes("abcd")).bytes()},
        {"LEN beyond the input", BitWriter().Bits(1, 1).Bits(0, 2).Align().Bits(5, 16).Bits(0xFFFA, 16).Bytes(Bytes("abcd")).bytes()},
        {"287 literal/length lengths", header(287, 1, {})},
        {"31 distance lengths", header(257, 31, {})},
        {"repeat past the end", header(258, 1, {{18, 127}, {18, 127}, {18, 0}})},
        {"16 repeat past the end", header(258, 1, {{18, 127}, {18, 108}, {16, 0}})},
        {"over-subscribed", header(258, 1, withDistance(overSubscribed))},
        {"incomplete", header(258, 1, withDistance(incomplete))},
        {"fixed literal 286", BitWriter().Bits(1, 1).Bits(1, 2).FixedLiteral(286).bytes()},
        {"fixed distance 30", BitWriter().Bits(1, 1).Bits(1, 2).FixedLiteral(257).Code(30, 5).bytes()},
        {"only zero bytes after a non-final block", BitWriter().Stored(false, Bytes("abc")).bytes()},
    };
    Decoder d;
    for (const Case& c : cases) EXPECT_EQ(d.Run(c.block), DEC_DATA_ERROR) << c.name;
    EXPECT_EQ(d.Run(validStream), DEC_OK);
    EXPECT_EQ(d.Text(), "ok");
}

TEST(MszipDecoder, RefusesInputBeyondItsLimit) {
    Decoder d(100);
    std::vector<uint8_t> block = BitWriter().Stored(true, std::vector<uint8_t>(105, 'a')).bytes();
    ASSERT_EQ(block.size(), 112u);
    EXPECT_EQ(d.Run(block), DEC_OK);  // 100 + 12 bytes is the limit
    EXPECT_EQ(d.produced, 100u);     // and no more than maxUncompressed comes out
    block.push_back(0);
    EXPECT_EQ(d.Run(block), DEC_TOO_LARGE);
}

TEST(MszipDecoder, SuppliesZeroBytesPastTheInputsEnd) {
    Decoder d;
    // The end-of-block code of the fixed code is seven zero bits: leave it out.
    std::vector<uint8_t> block = BitWriter().Bits(1, 1).Bits(1, 2).FixedText("zero").bytes();
    ASSERT_EQ(d.Run(block), DEC_OK);
    EXPECT_EQ(d.Text(), "zero");
}

TEST(MszipDecoder, NonFinalBlockGoesOnUntilTheOutputIsFull) {
    Decoder d(10);
    // A stored block without BFINAL that fills the output: nothing after it is read.
    EXPECT_EQ(d.Run(BitWriter().Stored(false, Bytes("0123456789")).bytes(), 10), DEC_OK);
    EXPECT_EQ(d.Text(), "0123456789");
    // Without BFINAL, a fixed block is followed by further blocks from the zero bytes.
    EXPECT_EQ(d.Run(BitWriter().Bits(0, 1).Bits(1, 2).FixedText("abc").FixedLiteral(256).bytes(), 10),
              DEC_DATA_ERROR);
}

TEST(MszipDecoder, StopsAtOnceWhen32768BytesAreOut) {
    Decoder d;
    // 32767 bytes of 'a' then a match that would run past the end, then no end of block and
    // an invalid code: the block ends with the 32768th byte.
    BitWriter w;
    w.Bits(1, 1).Bits(1, 2).FixedLiteral('a');
    for (int i = 0; i < 127; ++i) w.FixedMatch(258, 1);
    w.FixedMatch(200, 1).FixedLiteral('b').FixedMatch(10, 1).FixedLiteral(287);
    ASSERT_EQ(d.Run(w.bytes()), DEC_OK);
    ASSERT_EQ(d.produced, 32768u);
    // 1 + 127*258 = 32767 'a', then one byte of the 200-byte match.
    EXPECT_EQ(d.buffer_[32766], 'a');
    EXPECT_EQ(d.buffer_[32767], 'a');
    // The same with a stored block longer than the room left.
    BitWriter s;
    s.Bits(0, 1).Bits(1, 2).FixedLiteral('c');
    for (int i = 0; i < 127; ++i) s.FixedMatch(258, 1);
    s.FixedLiteral(256).Stored(true, Bytes("xyz"));
    ASSERT_EQ(d.Run(s.bytes()), DEC_OK);
    EXPECT_EQ(d.produced, 32768u);
    EXPECT_EQ(d.buffer_[32767], 'x');
}

TEST(MszipDecoder, MatchesReachIntoThePreviousBlock) {
    Decoder d;
    std::vector<uint8_t> first(format::cab::BLOCK_SIZE);
    for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<uint8_t>(i * 31 + i / 256);
    BitWriter stored;
    stored.Stored(false, {first.begin(), first.begin() + 20000});
    stored.Stored(true, {first.begin() + 20000, first.end()});
    ASSERT_EQ(d.Run(stored.bytes()), DEC_OK);
    ASSERT_EQ(d.Output(), first);

    // At position 1, distance 32768 copies the previous block's bytes 1..5; at position 8,
    // distance 10 starts at its byte 32766 and wraps to this block's start after two bytes.
    BitWriter w;
    w.Bits(1, 1).Bits(1, 2).FixedLiteral('x').FixedMatch(5, 32768).FixedText("yz");
    w.FixedMatch(12, 10).FixedLiteral(256);
    ASSERT_EQ(d.Run(w.bytes()), DEC_OK);
    ASSERT_EQ(d.produced, 20u);
    std::vector<uint8_t> expected = {'x', first[1], first[2], first[3], first[4], first[5], 'y', 'z',
                                     first[32766], first[32767]};
    for (size_t i = 10; i < 20; ++i) expected.push_back(expected[i - 10]);
    EXPECT_EQ(d.Output(), expected);
}

TEST(MszipDecoder, NoHistoryInABufferSmallerThanABlock) {
    // Only a buffer of a whole block can hold the previous block: reaching before the start
    // of a smaller one is an error, not a read beyond it.
    Decoder d(100);
    EXPECT_EQ(d.Run(BitWriter().Bits(1, 1).Bits(1, 2).FixedLiteral('x').FixedMatch(3, 2).bytes(), 100),
              DEC_DATA_ERROR);
    EXPECT_EQ(d.Run(BitWriter().Bits(1, 1).Bits(1, 2).FixedText("xy").FixedMatch(3, 2).bytes(), 100), DEC_OK);
    EXPECT_EQ(d.Text(), "xyxyx");
}

TEST(MszipDecoder, RandomMatchesAgreeWithTheBufferModel) {
    // Random literals and matches (distances up to 32768, many reaching into the previous
    // block and wrapping) in fixed-code streams, against a byte-by-byte model of the buffer.
    std::mt19937 random(20261216);
    for (int folder = 0; folder < 20; ++folder) {
        Decoder d;
        std::vector<uint8_t> model(d.buffer_);
        for (int block = 0; block < 4; ++block) {
            BitWriter w;
            w.Bits(1, 1).Bits(1, 2);
            size_t p = 0;
            while (p < format::cab::BLOCK_SIZE && w.size() < 30000) {
                if (random() % 5 == 0) {
                    const auto literal = static_cast<uint8_t>(random());
                    w.FixedLiteral(literal);
                    model[p++] = literal;
                    continue;
                }
                unsigned length = 3 + random() % (random() % 4 == 0 ? 256 : 12);
                unsigned distance;
                switch (random() % 4) {
                case 0: distance = 1 + random() % 8; break;
                case 1: distance = 1 + random() % 300; break;
                case 2: distance = 32768 - random() % 16; break;
                default: distance = 1 + random() % 32768; break;
                }
                w.FixedMatch(length, distance);
                size_t from = (p + format::cab::BLOCK_SIZE - distance) % format::cab::BLOCK_SIZE;
                for (; length > 0 && p < format::cab::BLOCK_SIZE; --length) {
                    model[p++] = model[from];
                    from = (from + 1) % format::cab::BLOCK_SIZE;
                }
            }
            w.FixedLiteral(256);
            ASSERT_EQ(d.Run(w.bytes()), DEC_OK);
            ASSERT_EQ(d.produced, p);
            ASSERT_EQ(d.buffer_, model) << "folder " << folder << " block " << block;
        }
    }
}

TEST(HuffmanTable, FailsWhenThePoolIsTooSmall) {
    // A distance code reaching 15 bits needs nested sub-tables: 64 + 64 + 8 entries.
    std::vector<uint8_t> lengths = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15};
    std::vector<mszip::TableEntry> pool(200);
    mszip::HuffmanTable table;
    ASSERT_TRUE(mszip::BuildHuffmanTable(lengths.data(), static_cast<unsigned>(lengths.size()),
                                         mszip::Alphabet::Distance, 6, pool.data(), 136, &table));
    EXPECT_FALSE(mszip::BuildHuffmanTable(lengths.data(), static_cast<unsigned>(lengths.size()),
                                          mszip::Alphabet::Distance, 6, pool.data(), 135, &table));
}

TEST(HuffmanTable, TheDeepestCodesFitThePools) {
    // Complete codes that put as many 15-bit codes as the alphabets allow below primary
    // entries of their own: the pools must hold them (the decoder's tables are never built
    // anywhere else), and every code must decode to its symbol.
    struct Case {
        const char* name;
        mszip::Alphabet alphabet;
        unsigned lookupBits, capacity;
        std::vector<uint8_t> lengths;
    };
    std::vector<Case> cases;
    {
        // 55 groups of 12, 13, 14, 15, 15 bits, each filling one 11-bit prefix; the rest of
        // the code space by one code per set bit of 2048 - 55.
        std::vector<uint8_t> lengths;
        for (int g = 0; g < 55; ++g)
            for (uint8_t l : {12, 13, 14, 15, 15}) lengths.push_back(l);
        for (unsigned bit = 0; bit < 11; ++bit)
            if ((2048 - 55) & (1u << bit)) lengths.push_back(static_cast<uint8_t>(11 - bit));
        lengths.resize(286, 0);
        cases.push_back({"literal", mszip::Alphabet::LiteralLength, mszip::LITERAL_LOOKUP_BITS,
                         mszip::LITERAL_POOL_SIZE, lengths});
    }
    {
        std::vector<uint8_t> lengths;
        for (uint8_t l = 1; l <= 15; ++l) lengths.push_back(l);
        lengths.push_back(15);
        lengths.resize(30, 0);
        cases.push_back({"distance", mszip::Alphabet::Distance, mszip::DISTANCE_LOOKUP_BITS,
                         mszip::DISTANCE_POOL_SIZE, lengths});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<mszip::TableEntry> pool(c.capacity);
        mszip::HuffmanTable table;
        ASSERT_TRUE(mszip::BuildHuffmanTable(c.lengths.data(), static_cast<unsigned>(c.lengths.size()), c.alphabet,
                                             c.lookupBits, pool.data(), c.capacity, &table));
        // Canonical codes, fed least significant bit first as a deflate stream carries them;
        // every code ends in one primary entry or one sub-table entry below it.
        unsigned code = 0;
        int decoded = 0;
        for (unsigned length = 1; length <= 15; ++length, code <<= 1) {
            for (size_t symbol = 0; symbol < c.lengths.size(); ++symbol) {
                if (c.lengths[symbol] != length) continue;
                unsigned reversed = 0;
                for (unsigned i = 0; i < length; ++i) reversed |= ((code >> i) & 1) << (length - 1 - i);
                ++code;
                mszip::TableEntry entry = table.entries[reversed & ((1u << table.rootBits) - 1)];
                unsigned used = 0;
                if (mszip::IsLink(entry.op)) {
                    used = entry.bits;
                    entry = table.entries[entry.value + ((reversed >> used) & ((1u << (entry.op - mszip::OP_LITERAL)) - 1))];
                    ASSERT_FALSE(mszip::IsLink(entry.op)) << "symbol " << symbol;
                }
                EXPECT_EQ(used + mszip::CodeBits(entry), length) << "symbol " << symbol;
                ++decoded;
            }
        }
        EXPECT_GT(decoded, 15);
    }
}

}  // namespace
