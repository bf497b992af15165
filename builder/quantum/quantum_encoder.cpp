#include "builder/quantum/quantum_encoder.h"

namespace builder::quantum_codec {

FrameEncoder::FrameEncoder(std::vector<uint8_t>& out) : out_(out) {}

void FrameEncoder::PutBits(uint32_t value, int k) {
    for (int i = k - 1; i >= 0; --i) {
        bitBuffer_ = (bitBuffer_ << 1) | ((value >> i) & 1);
        if (++bitCount_ == 8) {
            out_.push_back(static_cast<uint8_t>(bitBuffer_));
            bitBuffer_ = 0;
            bitCount_ = 0;
        }
    }
}

void FrameEncoder::FlushRawFieldsUpTo(uint64_t position) {
    while (rawNext_ < raw_.size() && raw_[rawNext_].position <= position) {
        PutBits(raw_[rawNext_].value, raw_[rawNext_].bits);
        ++rawNext_;
    }
    if (rawNext_ == raw_.size()) {
        raw_.clear();
        rawNext_ = 0;
    }
}

void FrameEncoder::EmitCoderBit(uint32_t bit) {
    FlushRawFieldsUpTo(coderBitsOut_);
    PutBits(bit, 1);
    ++coderBitsOut_;
}

void FrameEncoder::EncodeSymbol(quantum::Model& m, uint32_t symbol) {
    int i = 0;
    while (m.symbol[i] != symbol) ++i;
    const uint32_t total = m.cumFreq[0];
    const uint32_t range = high_ - low_ + 1;
    high_ = (low_ + (m.cumFreq[i] * range) / total - 1) & quantum::CODE_MASK;
    low_ = (low_ + (m.cumFreq[i + 1] * range) / total) & quantum::CODE_MASK;
    for (;;) {
        if (((low_ ^ high_) & quantum::CODE_TOP_BIT) == 0) {
            const uint32_t bit = low_ >> (quantum::CODE_BITS - 1);
            EmitCoderBit(bit);
            for (; pending_ > 0; --pending_) EmitCoderBit(bit ^ 1);
        } else if ((low_ & quantum::CODE_SECOND_BIT) != 0 && (high_ & quantum::CODE_SECOND_BIT) == 0) {
            // Underflow: the interval straddles the middle; the bit is decided later.
            ++pending_;
            low_ &= quantum::CODE_SECOND_BIT - 1;
            high_ |= quantum::CODE_SECOND_BIT;
        } else {
            break;
        }
        low_ = (low_ << 1) & quantum::CODE_MASK;
        high_ = ((high_ << 1) | 1) & quantum::CODE_MASK;
        ++shifts_;
    }
    quantum::UpdateModel(m, i);
}

void FrameEncoder::RawBits(uint32_t value, int k) {
    if (k == 0) return;
    raw_.push_back({quantum::CODE_BITS + shifts_, value, k});
}

void FrameEncoder::Finish() {
    // The decoder ends holding 16 code bits beyond the shifts made. Any 16-bit value within
    // [low, high] decodes every symbol; 0x8000 always is (low < 0x8000 <= high after
    // renormalisation). Its first bit settles the pending underflow bits.
    EmitCoderBit(1);
    for (; pending_ > 0; --pending_) EmitCoderBit(0);
    for (int i = 0; i < quantum::CODE_BITS - 1; ++i) EmitCoderBit(0);
    FlushRawFieldsUpTo(UINT64_MAX);
    // Two zero bits more: other readers of this format take two bits past the coder's end
    // and expect the block to end within the byte that holds them. Ours never reads them.
    PutBits(0, 2);
    if (bitCount_ > 0) PutBits(0, 8 - bitCount_);
}

}  // namespace builder::quantum_codec
