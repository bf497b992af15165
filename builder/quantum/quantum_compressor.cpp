// Type 2: Quantum. The folder is cut into frames of 32768 bytes, one data block each. Matches
// are found with hash chains and chosen greedily with a one-step lazy look-ahead; every
// item is coded with the same adaptive models that the decoder keeps.
#include <algorithm>

#include "builder/compressor.h"
#include "builder/quantum/match_finder.h"
#include "builder/quantum/quantum_encoder.h"
#include "format/cabinet_format.h"
#include "format/quantum_model.h"

namespace builder {
namespace {

using quantum_codec::FrameEncoder;
using quantum_codec::Match;
using quantum_codec::MatchFinder;

using quantum::MAX_MATCH;
constexpr size_t MAX_BLOCK_BYTES = format::cab::BLOCK_SIZE + quantum::BLOCK_INPUT_ALLOWANCE;

// Chain entries tried per search, by level 1..9 (0 picks the default).
constexpr int DEPTH_BY_LEVEL[10] = {48, 4, 8, 16, 24, 48, 96, 192, 512, 2048};

uint32_t PositionSlot(uint32_t offset) {
    const uint32_t v = offset - 1;
    if (v < 4) return v;
    int k = 31;
    while ((v >> k) == 0) --k;
    return static_cast<uint32_t>(2 * k) + ((v >> (k - 1)) & 1);
}

struct LengthSlots {
    uint8_t slot[MAX_MATCH - quantum::LONG_MATCH_MIN + 1];
};

constexpr LengthSlots MakeLengthSlots() {
    LengthSlots t{};
    int s = 0;
    for (uint32_t v = 0; v <= MAX_MATCH - quantum::LONG_MATCH_MIN; ++v) {
        while (s + 1 < quantum::LENGTH_SLOTS && quantum::TABLES.lengthBase[s + 1] <= v) ++s;
        t.slot[v] = static_cast<uint8_t>(s);
    }
    return t;
}
constexpr LengthSlots LENGTH_SLOT_OF = MakeLengthSlots();

class QuantumCompressor final : public FolderCompressor {
public:
    QuantumCompressor(int windowBits, int depth) : windowBits_(windowBits), depth_(depth) {}

    uint16_t TypeCompress() const override {
        return format::cab::MakeTypeCompress(format::cab::TYPE_QUANTUM, windowBits_);
    }

    bool CompressFolder(std::span<const uint8_t> data, std::vector<CompressedBlock>& blocks,
                        std::string& error) override;

private:
    // Rough cost in bits of a match, against 8 bits a literal; enough to choose.
    static int MatchCost(uint32_t length, uint32_t offset) {
        const uint32_t slot = PositionSlot(offset);
        int cost = 3 + 4 + quantum::TABLES.positionExtra[slot];
        if (length >= quantum::LONG_MATCH_MIN)
            cost += 3 + quantum::TABLES.lengthExtra[LENGTH_SLOT_OF.slot[length - quantum::LONG_MATCH_MIN]];
        return cost;
    }
    static int Gain(const Match& m) {
        return m.length == 0 ? 0 : static_cast<int>(m.length) * 8 - MatchCost(m.length, m.offset);
    }
    Match BestMatch(const MatchFinder& finder, uint32_t pos, uint32_t maxLength) const;
    void EncodeLiteral(FrameEncoder& enc, uint8_t byte);
    void EncodeMatch(FrameEncoder& enc, const Match& m);

    int windowBits_;
    int depth_;
    uint32_t reach3_ = 0, reach4_ = 0;
    quantum::Model models_[quantum::MODEL_COUNT];
};

Match QuantumCompressor::BestMatch(const MatchFinder& finder, uint32_t pos, uint32_t maxLength) const {
    Match best;
    int bestGain = 0;
    finder.Candidates(pos, maxLength, [&](uint32_t length, uint32_t offset) {
        Match m{length, offset};
        // Lengths 3 and 4 have position models of limited reach.
        if (length == 3 && offset > reach3_) return true;
        if (length == 4 && offset > reach4_) return true;
        const int gain = Gain(m);
        if (gain > bestGain) {
            best = m;
            bestGain = gain;
        }
        return true;
    });
    return best;
}

void QuantumCompressor::EncodeLiteral(FrameEncoder& enc, uint8_t byte) {
    const uint32_t model = byte >> quantum::LITERAL_MODEL_SHIFT;
    enc.EncodeSymbol(models_[quantum::SELECTOR], model);
    enc.EncodeSymbol(models_[quantum::LITERAL_0 + model], byte & (quantum::LITERAL_SYMBOLS - 1));
}

void QuantumCompressor::EncodeMatch(FrameEncoder& enc, const Match& m) {
    const auto& t = quantum::TABLES;
    int positionModel;
    if (m.length == quantum::MATCH_3) {
        enc.EncodeSymbol(models_[quantum::SELECTOR], quantum::SELECTOR_MATCH_3);
        positionModel = quantum::POSITION_3;
    } else if (m.length == quantum::MATCH_4) {
        enc.EncodeSymbol(models_[quantum::SELECTOR], quantum::SELECTOR_MATCH_4);
        positionModel = quantum::POSITION_4;
    } else {
        enc.EncodeSymbol(models_[quantum::SELECTOR], quantum::SELECTOR_LONG_MATCH);
        const uint32_t v = m.length - quantum::LONG_MATCH_MIN;
        const uint32_t slot = LENGTH_SLOT_OF.slot[v];
        enc.EncodeSymbol(models_[quantum::LENGTH], slot);
        enc.RawBits(v - t.lengthBase[slot], t.lengthExtra[slot]);
        positionModel = quantum::POSITION_LONG;
    }
    const uint32_t slot = PositionSlot(m.offset);
    enc.EncodeSymbol(models_[positionModel], slot);
    enc.RawBits(m.offset - 1 - t.positionBase[slot], t.positionExtra[slot]);
}

bool QuantumCompressor::CompressFolder(std::span<const uint8_t> data,
                                       std::vector<CompressedBlock>& blocks, std::string& error) {
    blocks.clear();
    if (data.size() > UINT32_MAX - format::cab::BLOCK_SIZE) {
        error = "folder too large for Quantum";
        return false;
    }
    const uint32_t window = 1u << windowBits_;
    // The farthest reach is kept one short of the window.
    const uint32_t maxOffset = window - 1;
    reach3_ = std::min(maxOffset, quantum::MATCH_3_REACH);
    reach4_ = std::min(maxOffset, quantum::MATCH_4_REACH);
    quantum::InitModels(models_, windowBits_);
    MatchFinder finder(data, maxOffset, depth_);
    const auto size = static_cast<uint32_t>(data.size());

    for (uint32_t frameStart = 0; frameStart < size; frameStart += format::cab::BLOCK_SIZE) {
        const uint32_t frameEnd = std::min(size, frameStart + format::cab::BLOCK_SIZE);
        CompressedBlock block;
        block.uncompressedSize = static_cast<uint16_t>(frameEnd - frameStart);
        block.data.reserve(block.uncompressedSize + block.uncompressedSize / 8 + 16);
        FrameEncoder enc(block.data);
        uint32_t pos = frameStart;
        Match pending;  // the match found at pos by the previous look-ahead
        bool havePending = false;
        // The longest match that may start at p: it ends within the frame and, as some
        // extractors mishandle a match that runs across the end of the window (its last bytes
        // written at the window's start), within the window's current pass. Only windows
        // smaller than a frame are concerned: a larger one ends where a frame ends.
        const auto longestAt = [&](uint32_t p) {
            const uint32_t toWindowEnd = window - (p & (window - 1));
            return std::min({MAX_MATCH, frameEnd - p, toWindowEnd});
        };
        while (pos < frameEnd) {
            const uint32_t maxLength = longestAt(pos);
            Match here = havePending ? pending : BestMatch(finder, pos, maxLength);
            havePending = false;
            if (here.length == 0) {
                finder.Insert(pos);
                EncodeLiteral(enc, data[pos]);
                ++pos;
                continue;
            }
            // One step of look-ahead: a better match at the next byte wins over this one.
            finder.Insert(pos);
            if (here.length < MAX_MATCH && pos + 1 < frameEnd) {
                const Match next = BestMatch(finder, pos + 1, longestAt(pos + 1));
                if (Gain(next) > Gain(here) + 8) {
                    EncodeLiteral(enc, data[pos]);
                    ++pos;
                    pending = next;
                    havePending = true;
                    continue;
                }
            }
            EncodeMatch(enc, here);
            for (uint32_t k = 1; k < here.length; ++k) finder.Insert(pos + k);
            pos += here.length;
        }
        enc.Finish();
        // Readers take a Quantum block of at most BLOCK_SIZE + BLOCK_INPUT_ALLOWANCE bytes; the
        // format has no way to store a frame that codes larger.
        if (block.data.size() > MAX_BLOCK_BYTES) {
            error = "a Quantum frame coded larger than a data block may be";
            return false;
        }
        blocks.push_back(std::move(block));
    }
    return true;
}

}  // namespace

std::unique_ptr<FolderCompressor> MakeQuantumCompressor(int windowBits, int level, std::string& error) {
    if (windowBits < format::cab::QUANTUM_MIN_WINDOW_BITS || windowBits > format::cab::QUANTUM_MAX_WINDOW_BITS) {
        error = "Quantum window bits must be 10 to 21";
        return nullptr;
    }
    if (level < 0 || level > 9) {
        error = "Quantum level must be 0 to 9";
        return nullptr;
    }
    return std::make_unique<QuantumCompressor>(windowBits, DEPTH_BY_LEVEL[level]);
}

}  // namespace builder
