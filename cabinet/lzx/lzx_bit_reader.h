#pragma once
// The LZX bit reader: 16-bit little-endian words, bits taken from each word's most
// significant end. It never reads a byte outside [data, data + size): words past the end
// read as zero, and the caller finds out by comparing Consumed() with the data's size in
// bits (a stream that uses bits beyond its data is damaged).
//
// Away from the data's end a refill is one 8-byte load and no loop: the four words are put
// in stream order and ORed in below the bits held, whole words counted as taken. A word
// only partly ORed in holds its true bits there, so the next refill ORs the same bits again.
// Within 8 bytes of the end, words are taken one by one.
#include <cstdint>

#include "format/little_endian.h"

namespace lzx {

class BitReader {
public:
    // Bits a refill leaves at the least: a main code (16), a length code (16) and the
    // verbatim footer bits of a position slot (17) fit without another refill.
    static constexpr int REFILL_BITS = 49;
    static constexpr uint32_t LOAD_BYTES = 8;
    static constexpr int WORD_BITS = 16;
    static constexpr int BUFFER_BITS = 64;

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

    // True when a refill may load from the data without a check: `slack` bytes beyond the
    // 8 it loads are inside the data too (for further refills before the next check).
    bool CanLoad(uint32_t slack) const { return pos_ <= size_ && size_ - pos_ >= LOAD_BYTES + slack; }

    // Makes at least REFILL_BITS bits available.
    void Refill() {
        if (CanLoad(0)) {
            RefillFromData();
            return;
        }
        while (bits_ < REFILL_BITS) {
            uint64_t word;
            if (pos_ + 1 < size_) {
                word = format::Load16(data_ + pos_);
            } else if (pos_ < size_) {
                word = data_[pos_];
            } else {
                word = 0;
            }
            buffer_ |= word << (BUFFER_BITS - WORD_BITS - bits_);
            bits_ += WORD_BITS;
            pos_ += 2;
        }
    }

    // The branch-free refill; CanLoad(0) must hold.
    void RefillFromData() {
        uint64_t raw = format::Load64(data_ + pos_);  // words w0 (lowest) .. w3
        raw = raw << 32 | raw >> 32;
        raw = (raw & WORD_PAIR_MASK) << 16 | ((raw >> 16) & WORD_PAIR_MASK);  // w0 w1 w2 w3
        buffer_ |= bits_ < BUFFER_BITS ? raw >> bits_ : 0;  // a full buffer takes nothing
        const auto words = static_cast<uint32_t>(BUFFER_BITS - bits_) / WORD_BITS;
        pos_ += 2 * words;
        bits_ += static_cast<int>(WORD_BITS * words);
    }

    void Ensure(int n) {
        if (bits_ < n) Refill();
    }

    // The next n bits (1..32) without taking them; Ensure(n) first.
    uint32_t Peek(int n) const { return static_cast<uint32_t>(buffer_ >> (BUFFER_BITS - n)); }
    uint64_t Buffer() const { return buffer_; }
    int Available() const { return bits_; }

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

    // Takes n bits, 0 to 32, that are known to be in the buffer.
    uint32_t Take(int n) {
        const uint32_t v = n == 0 ? 0 : Peek(n);
        buffer_ = n == 0 ? buffer_ : buffer_ << n;
        bits_ -= n;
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
    static constexpr uint64_t WORD_PAIR_MASK = 0x0000FFFF0000FFFFull;

    const uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t pos_ = 0;    // offset of the next word to load
    uint32_t start_ = 0;  // offset where reading started
    uint64_t buffer_ = 0;  // next bits at the most significant end; below them zeros or true bits
    int bits_ = 0;         // valid bits in buffer_
};

}  // namespace lzx
