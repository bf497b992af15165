// The Quantum decoder on its interface: parameters and handles, frames that must fail,
// hand-made item streams, cabinets written by other tools, and the adaptive models.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>

#include "builder/quantum/quantum_encoder.h"
#include "format/quantum_model.h"
#include "quantum_harness.h"

namespace {

using qtest::DecodeBlocks;
using qtest::Harness;

// Builds one frame item by item with the same models the decoder keeps.
class Items {
public:
    explicit Items(int bits) : bits_(bits) { quantum::InitModels(models_, bits); }
    Items& Literal(uint8_t byte) {
        enc_.EncodeSymbol(models_[quantum::SELECTOR], byte >> 6);
        enc_.EncodeSymbol(models_[quantum::LITERAL_0 + (byte >> 6)], byte & 63);
        return *this;
    }
    // Length 3 and 4 use their own selectors; longer ones a length slot.
    Items& Match(uint32_t length, uint32_t offset) {
        const auto& t = quantum::TABLES;
        int model = quantum::POSITION_LONG;
        if (length == 3 || length == 4) {
            enc_.EncodeSymbol(models_[quantum::SELECTOR], length + 1);
            model = length == 3 ? quantum::POSITION_3 : quantum::POSITION_4;
        } else {
            enc_.EncodeSymbol(models_[quantum::SELECTOR], 6);
            uint32_t slot = 0;
            while (slot + 1 < quantum::LENGTH_SLOTS && t.lengthBase[slot + 1] <= length - 5) ++slot;
            enc_.EncodeSymbol(models_[quantum::LENGTH], slot);
            enc_.RawBits(length - 5 - t.lengthBase[slot], t.lengthExtra[slot]);
        }
        uint32_t slot = 0;
        while (slot + 1 < quantum::POSITION_SLOTS && t.positionBase[slot + 1] <= offset - 1) ++slot;
        enc_.EncodeSymbol(models_[model], slot);
        enc_.RawBits(offset - 1 - t.positionBase[slot], t.positionExtra[slot]);
        return *this;
    }
    // Ends the frame; the models carry over into the next one, as in the decoder.
    builder::CompressedBlock Frame(uint16_t size) {
        enc_.Finish();
        builder::CompressedBlock block{bytes_, size};
        bytes_.clear();
        enc_.~FrameEncoder();
        new (&enc_) builder::quantum_codec::FrameEncoder(bytes_);
        return block;
    }

private:
    int bits_;
    quantum::Model models_[quantum::MODEL_COUNT];
    std::vector<uint8_t> bytes_;
    builder::quantum_codec::FrameEncoder enc_{bytes_};
};

struct Decoder {
    CabDecoderHandle handle = nullptr;
    int created;
    explicit Decoder(int bits, uint32_t maxUncompressed = 0x8000) {
        uint32_t compressedSize = 0;
        CabDecoderConfig config{static_cast<uint32_t>(bits), 0};
        created = QuantumDecoder.create(&maxUncompressed, &config, Harness::Callbacks(),
                                        &compressedSize, &handle);
    }
    ~Decoder() {
        if (handle != nullptr) QuantumDecoder.destroy(handle);
    }
    int Decode(const builder::CompressedBlock& block, std::vector<uint8_t>& out, uint32_t size) {
        out.assign(0x8000, 0xEE);
        return QuantumDecoder.decompress(handle, block.data.data(),
                                         static_cast<uint32_t>(block.data.size()), out.data(), &size);
    }
};

TEST(QuantumDecoder, CreateChecksTheWindowAndSizes) {
    Harness::Clear();
    struct Case {
        uint32_t bits, maxIn, maxOut;
        int result;
    };
    const Case cases[] = {{9, 0, 0, DEC_BAD_PARAMETER},   {22, 0, 0, DEC_BAD_PARAMETER},
                          {10, 0, 0x8000, DEC_OK},        {21, 0x9000, 0x8000, DEC_OK},
                          {15, 0x4000, 0x4000, DEC_OK}};
    for (const Case& c : cases) {
        uint32_t maxUncompressed = c.maxIn, compressedSize = 0;
        CabDecoderConfig config{c.bits, 0};
        EXPECT_EQ(QuantumDecoder.create(&maxUncompressed, &config, Harness::Callbacks(),
                                        &compressedSize, nullptr), c.result) << c.bits;
        if (c.result == DEC_OK) {
            EXPECT_EQ(maxUncompressed, c.maxOut);
            EXPECT_EQ(compressedSize, c.maxOut + 10240);
        }
    }
}

TEST(QuantumDecoder, ChecksTheHandleAndTheOutputSize) {
    Harness::Clear();
    uint32_t fake[64] = {0x4349444D};  // another decoder's signature
    uint8_t out[16];
    uint32_t size = 16;
    for (CabDecoderHandle h : {static_cast<CabDecoderHandle>(fake), CabDecoderHandle{nullptr}}) {
        EXPECT_EQ(QuantumDecoder.decompress(h, out, 0, out, &size), DEC_BAD_HANDLE);
        EXPECT_EQ(QuantumDecoder.reset(h), DEC_BAD_HANDLE);
        EXPECT_EQ(QuantumDecoder.destroy(h), DEC_BAD_HANDLE);
    }
    Decoder d(15, 0x1000);
    ASSERT_EQ(d.created, DEC_OK);
    EXPECT_EQ(*static_cast<uint32_t*>(d.handle), QUANTUM_SIGNATURE);
    const auto frame = Items(15).Literal('a').Frame(1);
    std::vector<uint8_t> o;
    EXPECT_EQ(d.Decode(frame, o, 0x1001), DEC_TOO_LARGE);
    EXPECT_EQ(d.Decode(frame, o, 1), DEC_OK);
    EXPECT_EQ(o[0], 'a');
}

TEST(QuantumDecoder, HandMadeItemsDecode) {
    Harness::Clear();
    // A length-slot-26 match is 259 bytes long; lengths 3 and 4 have their own selectors;
    // offsets reach back into the previous frame.
    Decoder d(16);
    ASSERT_EQ(d.created, DEC_OK);
    Items items(16);
    std::vector<uint8_t> o;
    ASSERT_EQ(d.Decode(items.Literal('x').Match(259, 1).Literal('y').Frame(261), o, 261), DEC_OK);
    EXPECT_EQ(std::string(o.begin(), o.begin() + 261), std::string(260, 'x') + "y");
    // "y", then "xxx" from the folder's first bytes, then "yyxx" starting in the last frame.
    const auto next = items.Literal('y').Match(3, 262).Match(4, 5).Frame(8);
    ASSERT_EQ(d.Decode(next, o, 8), DEC_OK);
    EXPECT_EQ(std::string(o.begin(), o.begin() + 8), "yxxxyyxx");
}

TEST(QuantumDecoder, EveryEntryOfEveryModelDecodesWhileTheModelsReSort) {
    // Every byte value, every length slot and every position slot of a 64 KB window, coded
    // often enough that the models rescale and re-sort many times, so that every entry of
    // every model (the last one beside the sentinel among them) is the one decoded now and
    // then, at every rank.
    Harness::Clear();
    constexpr int BITS = 16;
    constexpr uint32_t FRAME = 0x8000;
    Decoder d(BITS);
    ASSERT_EQ(d.created, DEC_OK);
    Items items(BITS);
    std::vector<uint8_t> expected;
    uint32_t frameBytes = 0;
    std::vector<uint8_t> o;
    uint32_t seed = 12345;
    const auto random = [&seed] { return (seed = seed * 1103515245 + 12345) >> 8; };
    const auto endFrameIfFull = [&](uint32_t next) {
        if (frameBytes + next <= FRAME) return;
        ASSERT_EQ(d.Decode(items.Frame(static_cast<uint16_t>(frameBytes)), o, frameBytes), DEC_OK);
        ASSERT_TRUE(std::equal(o.begin(), o.begin() + frameBytes, expected.end() - frameBytes));
        frameBytes = 0;
    };
    const auto literal = [&](uint8_t byte) {
        endFrameIfFull(1);
        items.Literal(byte);
        expected.push_back(byte);
        ++frameBytes;
    };
    const auto match = [&](uint32_t length, uint32_t offset) {
        endFrameIfFull(length);
        items.Match(length, offset);
        for (uint32_t k = 0; k < length; ++k) expected.push_back(expected[expected.size() - offset]);
        frameBytes += length;
    };
    // Literals first, skewed towards a few values, so that every model re-sorts.
    for (int i = 0; i < 6 * static_cast<int>(FRAME); ++i)
        literal(static_cast<uint8_t>(random() % 4 == 0 ? random() : random() % 16));
    const auto& t = quantum::TABLES;
    for (int round = 0; round < 40; ++round) {
        for (int slot = 0; slot < quantum::PositionLongSlots(BITS); ++slot) {
            const uint32_t offset = t.positionBase[slot] + 1 + random() % (1u << t.positionExtra[slot]);
            match(3, offset < 4096 ? offset : 1 + offset % 4096);
            match(4, offset);
            const int lengthSlot = static_cast<int>(random() % quantum::LENGTH_SLOTS);
            match(quantum::LONG_MATCH_MIN + t.lengthBase[lengthSlot] + random() % (1u << t.lengthExtra[lengthSlot]),
                  offset);
            literal(static_cast<uint8_t>(random()));
        }
    }
    endFrameIfFull(FRAME);
    ASSERT_EQ(frameBytes, 0u);
}

TEST(QuantumDecoder, FramesThatMustFail) {
    Harness::Clear();
    std::vector<uint8_t> o;
    {
        // A match longer than the rest of the frame writes nothing of it.
        Decoder d(16);
        EXPECT_EQ(d.Decode(Items(16).Literal('a').Literal('b').Match(200, 2).Frame(100), o, 100),
                  DEC_DATA_ERROR);
        EXPECT_EQ(o[1], 'b');
        EXPECT_EQ(o[2], 0xEE);
    }
    // Input that ends before the coder is done: cut the block short.
    std::vector<uint8_t> data(3 * 0x8000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * i) >> 5);
    const auto blocks = qtest::Compress(data, 17);
    for (size_t cut : {size_t{2}, blocks[1].data.size() - 1, blocks[1].data.size()}) {
        auto damaged = blocks;
        damaged[1].data.resize(damaged[1].data.size() - cut);
        const auto r = DecodeBlocks(17, damaged);
        EXPECT_EQ(r.failingResult, DEC_DATA_ERROR) << cut;
        EXPECT_EQ(r.failingBlock, 1u);
    }
}

TEST(QuantumDecoder, ResetForgetsTheFolder) {
    Harness::Clear();
    std::vector<uint8_t> data(2 * 0x8000 + 10);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>("setup folder"[i % 12] + i / 4000);
    const auto blocks = qtest::Compress(data, 15);
    Decoder d(15);
    for (int round = 0; round < 2; ++round) {
        std::vector<uint8_t> all, o;
        for (const auto& b : blocks) {
            ASSERT_EQ(d.Decode(b, o, b.uncompressedSize), DEC_OK);
            all.insert(all.end(), o.begin(), o.begin() + b.uncompressedSize);
        }
        EXPECT_TRUE(all == data);
        EXPECT_EQ(QuantumDecoder.reset(d.handle), DEC_OK);
    }
}

TEST(QuantumDecoder, ReadsQuantumFoldersWrittenByOtherTools) {
    Harness::Clear();
    const std::string valid = std::string(VT_SHARED_DIR) + "/corpus/cab/valid/";
    for (const char* name : {"mixed.cab", "mszip_lzx_qtm.cab"}) {
        uint16_t type = 0;
        const auto blocks = qtest::ReadFolderBlocks((valid + name).c_str(), 2, &type);
        ASSERT_FALSE(blocks.empty()) << name;
        ASSERT_EQ(type & 15, 2);
        const auto r = DecodeBlocks((type >> 8) & 31, blocks);
        ASSERT_EQ(r.failingResult, DEC_OK) << name;
        EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()),
                  "If you can read this, the Quantum decompressor is working!\n");
    }
}

TEST(QuantumDecoder, AFrameWhoseCoderReadsPastTheBlockFails) {
    // The 16th frame of this folder needs bits beyond its block; the 15 before it are zeros.
    Harness::Clear();
    uint16_t type = 0;
    const auto blocks = qtest::ReadFolderBlocks(
        (std::string(VT_SHARED_DIR) + "/corpus/cab/valid/cve-2010-2801-qtm-flush.cab").c_str(), 0, &type);
    ASSERT_GT(blocks.size(), 15u);
    const auto r = DecodeBlocks((type >> 8) & 31, blocks);
    EXPECT_EQ(r.failingResult, DEC_DATA_ERROR);
    EXPECT_EQ(r.failingBlock, 15u);
    EXPECT_EQ(r.bytes, std::vector<uint8_t>(15 * 0x8000, 0));
}

TEST(QuantumModel, RebuildPlacesEqualFrequenciesByTheStrictExchangeSort) {
    // Single frequencies 1, 1, 2 for a, b, c in entry order end up as c, b, a.
    quantum::Model m;
    quantum::InitModel(m, 3);
    const uint32_t cumulative[] = {5, 4, 3, 0};  // halved and rounded up: 1, 1, 2
    for (int i = 0; i < 4; ++i) m.cumFreq[i] = cumulative[i];
    quantum::RebuildModel(m);
    EXPECT_EQ(m.symbol[0], 2u);
    EXPECT_EQ(m.symbol[1], 1u);
    EXPECT_EQ(m.symbol[2], 0u);
    EXPECT_EQ(m.cumFreq[0], 4u);
    EXPECT_EQ(m.cumFreq[2], 1u);
}

TEST(QuantumModel, TheFourthRescaleReSortsThenEveryFiftieth) {
    // Symbol 5 is coded over and over: halving keeps it at entry 5, the rebuild moves it first.
    quantum::Model m;
    quantum::InitModel(m, 7);
    int rescales = 0;
    auto codeFive = [&] {
        int at = 0;
        while (m.symbol[at] != 5) ++at;
        const uint32_t before = m.cumFreq[0];
        quantum::UpdateModel(m, at);
        if (m.cumFreq[0] < before) ++rescales;
    };
    while (rescales < 3) codeFive();
    EXPECT_EQ(m.symbol[5], 5u);
    while (rescales < 4) codeFive();
    EXPECT_EQ(m.symbol[0], 5u);
    EXPECT_EQ(m.countdown, 50);
}

TEST(QuantumModel, FrequenciesStayDecreasingBelow2To15AndZeroPastTheSentinel) {
    // The decoder compares whole groups of entries as signed 16-bit values, the sentinel and
    // the entries past it included.
    for (const int count : {quantum::SELECTOR_SYMBOLS, quantum::LENGTH_SLOTS, quantum::LITERAL_SYMBOLS}) {
        quantum::Model m;
        quantum::InitModel(m, count);
        uint32_t seed = 7;
        for (int n = 0; n < 200000; ++n) {
            seed = seed * 1103515245 + 12345;
            const uint32_t r = seed >> 8;
            quantum::UpdateModel(m, static_cast<int>(r % 8 == 0 ? r % count : r % 3));
            if (n % 97 != 0) continue;
            ASSERT_LT(m.cumFreq[0], 0x8000u) << count;
            for (int i = 0; i < count; ++i) ASSERT_GT(m.cumFreq[i], m.cumFreq[i + 1]) << count << " " << i;
            for (int i = count; i < quantum::CUM_FREQ_ENTRIES; ++i) ASSERT_EQ(m.cumFreq[i], 0u) << count << " " << i;
        }
    }
}

TEST(QuantumModel, TablesAndModelSizes) {
    const auto& t = quantum::TABLES;
    EXPECT_EQ(t.lengthBase[26] + 5, 259u);
    EXPECT_EQ(t.lengthBase[7], 8u);
    EXPECT_EQ(t.positionBase[5], 6u);
    EXPECT_EQ(t.positionBase[40], 1048576u);
    EXPECT_EQ(t.positionBase[41], 1572864u);
    EXPECT_EQ(t.positionExtra[41], 19u);
    struct Sizes {
        int bits, p3, p4, pl;
    };
    for (const Sizes s : {Sizes{10, 20, 20, 20}, Sizes{12, 24, 24, 24}, Sizes{18, 24, 36, 36},
                          Sizes{21, 24, 36, 42}}) {
        EXPECT_EQ(quantum::Position3Slots(s.bits), s.p3) << s.bits;
        EXPECT_EQ(quantum::Position4Slots(s.bits), s.p4) << s.bits;
        EXPECT_EQ(quantum::PositionLongSlots(s.bits), s.pl) << s.bits;
    }
}

}  // namespace
