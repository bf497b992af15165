#pragma once
// The arithmetic encoder of one Quantum frame, the mirror image of the decoder's coder.
//
// The decoder holds 16 coder bits ahead in its code register and reads the raw extra bits of
// a match from the same bit stream, so a raw field lands right after the coder bit that the
// decoder has pulled in at that moment: coder bit number 16 + (shifts so far). The encoder
// knows coder bits only later (pending underflow bits wait for the next decided bit), so it
// files raw fields by that coder bit position and merges both when it writes the bits out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/quantum_model.h"

namespace builder::quantum_codec {

class FrameEncoder {
public:
    explicit FrameEncoder(std::vector<uint8_t>& out);
    // Codes `symbol` with model m and adapts m exactly as the decoder does.
    void EncodeSymbol(quantum::Model& m, uint32_t symbol);
    // k raw bits of value (k <= 24), first bit most significant.
    void RawBits(uint32_t value, int k);
    // Writes every bit the decoder will read for this frame and pads the last byte.
    void Finish();

private:
    struct RawField {
        uint64_t position;  // the coder bit it comes before
        uint32_t value;
        int bits;
    };
    void EmitCoderBit(uint32_t bit);
    void PutBits(uint32_t value, int k);
    void FlushRawFieldsUpTo(uint64_t position);

    std::vector<uint8_t>& out_;
    uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
    uint32_t low_ = 0;
    uint32_t high_ = quantum::CODE_MASK;
    uint64_t pending_ = 0;
    uint64_t shifts_ = 0;
    uint64_t coderBitsOut_ = 0;
    std::vector<RawField> raw_;
    size_t rawNext_ = 0;
};

}  // namespace builder::quantum_codec
