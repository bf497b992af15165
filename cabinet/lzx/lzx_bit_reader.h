#pragma once
// The LZX bit reader: 16-bit little-endian words, bits taken from each word's most
// significant end. It never reads a byte outside [data, data + size): words past the end
// read as zero, and the caller finds out by comparing Consumed() with the data's size in
// bits (a stream that uses bits beyond its data is damaged).
#include <cstdint>

namespace lzx {

class BitReader {
public:
    // Starts reading at byte offset `at` of the data.
    void Start(const uint8_t* data, uint32_t size, uint32_t at) {
        data_ = data;
        size_ = size;
        pos_ = at;
        start_ = at;
        buffer_ = 0;
        bits_ = 0;
        Refill();
    }

    // Makes at least 48 bits available.
    void Refill() {
        if (pos_ + 8 <= size_) {
            // Fast path: the next four words are all inside the data.
            uint64_t raw = 0;
            for (int k = 7; k >= 0; --k) raw = raw << 8 | data_[pos_ + k];
            while (bits_ <= 48) {
                buffer_ |= (raw & 0xFFFF) << (48 - bits_);
                raw >>= 16;
                bits_ += 16;
                pos_ += 2;
            }
            return;
        }
        while (bits_ <= 48) {
            uint64_t word;
            if (pos_ + 1 < size_) {
                word = static_cast<uint64_t>(data_[pos_]) | static_cast<uint64_t>(data_[pos_ + 1]) << 8;
            } else if (pos_ < size_) {
                word = data_[pos_];
            } else {
                word = 0;
            }
            buffer_ |= word << (48 - bits_);
            bits_ += 16;
            pos_ += 2;
        }
    }

    void Ensure(int n) {
        if (bits_ < n) Refill();
    }

    // The next n bits (1..32) without taking them; Ensure(n) first.
    uint32_t Peek(int n) const { return static_cast<uint32_t>(buffer_ >> (64 - n)); }
    uint64_t Buffer() const { return buffer_; }

    void Drop(int n) {
        buffer_ <<= n;
        bits_ -= n;
    }

    // Takes n bits, 0 to 32.
    uint32_t Read(int n) {
        if (n == 0) return 0;
        Ensure(n);
        const uint32_t v = Peek(n);
        Drop(n);
        return v;
    }

    // Bits taken so far, counted from the data's first byte.
    uint64_t Consumed() const { return uint64_t{pos_} * 8 - static_cast<uint64_t>(bits_); }
    // True when bits beyond the data have been taken.
    bool Overrun() const { return Consumed() > uint64_t{size_} * 8; }

    // Bits taken since Start, counted from its starting byte.
    uint64_t ConsumedSinceStart() const { return Consumed() - uint64_t{start_} * 8; }
    uint32_t StartOffset() const { return start_; }

private:
    const uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t pos_ = 0;    // offset of the next word to load
    uint32_t start_ = 0;  // offset where reading started
    uint64_t buffer_ = 0;  // next bits at the most significant end
    int bits_ = 0;         // valid bits in buffer_
};

}  // namespace lzx
