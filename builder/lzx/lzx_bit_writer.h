#pragma once
// Writes an LZX bitstream: 16-bit little-endian words, each filled from its most
// significant bit down.
#include <cstdint>
#include <vector>

namespace builder::lzx {

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(&out) {}

    void Attach(std::vector<uint8_t>& out) {
        out_ = &out;
        buffer_ = 0;
        bits_ = 0;
    }

    // Writes the low n bits of value (n from 0 to 32), most significant first.
    void Write(uint32_t value, int n) {
        if (n == 0) return;
        if (n > 16) {
            Write(value >> 16, n - 16);
            n = 16;
            value &= 0xFFFF;
        }
        buffer_ = buffer_ << n | (value & ((uint32_t{1} << n) - 1));
        bits_ += n;
        while (bits_ >= 16) {
            bits_ -= 16;
            const uint32_t word = (buffer_ >> bits_) & 0xFFFF;
            out_->push_back(static_cast<uint8_t>(word));
            out_->push_back(static_cast<uint8_t>(word >> 8));
        }
    }

    // Pads with zero bits to the next word boundary.
    void Flush() {
        if (bits_ > 0) Write(0, 16 - bits_);
    }

    // Bits written since the last word boundary.
    int PendingBits() const { return bits_; }

private:
    std::vector<uint8_t>* out_;
    uint64_t buffer_ = 0;
    int bits_ = 0;
};

}  // namespace builder::lzx
