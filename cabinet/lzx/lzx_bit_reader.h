#pragma once
// The LZX bit reader: 16-bit little-endian words, bits taken from each word's most
// significant end.
//
// The reader works on a prepared copy of the data (Prepare): each word's two bytes swapped,
// so that the bits lie in stream order byte after byte, followed by PAD_BYTES zero bytes. A
// refill is then one 8-byte big-endian load whatever the position, and never a branch on the
// data's end: bytes beyond the data read as zero, and the caller finds out by comparing
// Consumed() with the data's size in bits (a stream that uses bits beyond its data is
// damaged). Beyond the pad nothing is loaded at all; the bits there are zero too.
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "format/little_endian.h"

namespace lzx {

class BitReader {
public:
    // Bits a refill leaves at the least: a main code (16), a length code (16) and a position
    // footer (17 verbatim bits, or 14 and an aligned code of 7) fit without another refill.
    static constexpr int REFILL_BITS = 56;
    static constexpr uint32_t LOAD_BYTES = 8;
    // Zero bytes a prepared stream carries beyond its data (and the one byte an odd size
    // adds): room for several refills past the data's end before any check.
    static constexpr uint32_t PAD_BYTES = 64;
    static constexpr int BUFFER_BITS = 64;

    // Bytes the prepared copy of `size` bytes of data takes.
    static constexpr uint32_t PreparedSize(uint32_t size) { return size + 1 + PAD_BYTES; }

    // Writes the prepared copy of data[0, size) to out (PreparedSize(size) bytes). A last odd
    // byte is the low half of a word whose high half is missing: it reads as zero bits first.
    static void Prepare(uint8_t* out, const uint8_t* data, uint32_t size) {
        uint32_t i = 0;
#if defined(__SSE2__)
        constexpr uint32_t VECTOR = 16;
        for (; i + VECTOR <= size; i += VECTOR) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
        }
#endif
        for (; i + 8 <= size; i += 8) {
            const uint64_t v = format::Load64(data + i);
            format::Store64(out + i, (v & LOW_BYTES) << 8 | ((v >> 8) & LOW_BYTES));
        }
        for (; i + 2 <= size; i += 2) {
            out[i] = data[i + 1];
            out[i + 1] = data[i];
        }
        if (i < size) {
            out[i] = 0;
            out[i + 1] = data[i];
            i += 2;
        }
        std::memset(out + i, 0, PreparedSize(size) - i);
    }

    // Starts reading a prepared stream of `size` data bytes at byte offset `at` (even).
    void Start(const uint8_t* prepared, uint32_t size, uint32_t at) {
        data_ = prepared;
        size_ = size;
        pos_ = at;
        start_ = at;
        buffer_ = 0;
        bits_ = 0;
        Refill();
    }

    // True while a few refills (three per item) load inside the prepared stream.
    bool CanRefillFast() const { return pos_ <= size_; }

    // Makes at least REFILL_BITS bits available; CanRefillFast() held before the item.
    void RefillFast() {
        bits_ &= BITS_MASK;
        buffer_ |= Load() >> bits_;
        Advance();
    }

    // RefillFast when fewer than n bits are held.
    void EnsureFast(int n) {
        if (Bits() < static_cast<uint32_t>(n)) [[unlikely]] RefillFast();
    }

    // Makes at least REFILL_BITS bits available, anywhere in the stream.
    void Refill() {
        bits_ &= BITS_MASK;
        if (pos_ <= size_ + PAD_BYTES - LOAD_BYTES) buffer_ |= Load() >> bits_;
        Advance();
    }

    void Ensure(int n) {
        if (Bits() < static_cast<uint32_t>(n)) Refill();
    }

    uint64_t Buffer() const { return buffer_; }

    void Drop(uint32_t n) {
        buffer_ <<= n;
        bits_ -= n;
    }

    // Takes a code whose length is the low byte of `e` (a decode-table entry, whose length
    // lies in its low 6 bits): what lies above the low byte only changes the bits above the
    // count's own byte, which nothing reads.
    void DropEntry(uint32_t e) {
        buffer_ <<= (e & (BUFFER_BITS - 1));
        bits_ -= e;
    }

    // Takes n bits, 0 to 32.
    uint32_t Read(int n) {
        Ensure(n);
        return Take(static_cast<uint32_t>(n));
    }

    // Takes n bits, 0 to 32, that are known to be in the buffer.
    uint32_t Take(uint32_t n) {
        const auto v = static_cast<uint32_t>((buffer_ >> 1) >> (BUFFER_BITS - 1 - n));
        Drop(n);
        return v;
    }

    // Bits taken so far, counted from the data's first byte.
    uint64_t Consumed() const { return uint64_t{pos_} * 8 - Bits(); }
    // True when bits beyond the data have been taken.
    bool Overrun() const { return Consumed() > uint64_t{size_} * 8; }

    // Bits taken since Start, counted from its starting byte.
    uint64_t ConsumedSinceStart() const { return Consumed() - uint64_t{start_} * 8; }
    uint32_t StartOffset() const { return start_; }

private:
    static constexpr uint64_t LOW_BYTES = 0x00FF00FF00FF00FFull;
    static constexpr uint32_t BITS_MASK = 0xFF;

    uint32_t Bits() const { return bits_ & BITS_MASK; }
    // The 8 bytes at pos_ in stream order, the first bit at the top.
    uint64_t Load() const { return __builtin_bswap64(format::Load64(data_ + pos_)); }
    // Counts the whole bytes a load put below the bits held as taken from the stream (the
    // bits of a byte only partly put in are put in again by the next load); bits_ < 64.
    void Advance() {
        pos_ += static_cast<uint32_t>(BUFFER_BITS - 1 - bits_) >> 3;
        bits_ |= REFILL_BITS;
    }

    const uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t pos_ = 0;     // offset of the next byte not yet wholly in the buffer
    uint32_t start_ = 0;   // offset where reading started
    uint64_t buffer_ = 0;  // next bits at the most significant end; below them zeros or true bits
    uint32_t bits_ = 0;    // valid bits in buffer_ (below 64) in the low byte
};

}  // namespace lzx
