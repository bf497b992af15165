#pragma once
// Hand-made deflate streams for the decoder tests: a bit writer (least significant bit
// first), the fixed code, and canonical codes from code lengths.
#include <cstdint>
#include <vector>

namespace mszip_test {

class BitWriter {
public:
    BitWriter() : bytes_{'C', 'K'} {}

    // `count` bits of `value`, least significant first (header fields, extra bits).
    BitWriter& Bits(uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) Bit((value >> i) & 1);
        return *this;
    }
    // A Huffman code: its most significant bit first.
    BitWriter& Code(uint32_t code, unsigned length) {
        for (unsigned i = length; i-- > 0;) Bit((code >> i) & 1);
        return *this;
    }
    BitWriter& Align() {
        bitCount_ = 0;
        return *this;
    }
    BitWriter& Bytes(const std::vector<uint8_t>& bytes) {
        Align();
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // A stored block holding `data` (the header's LEN and NLEN as given when nonzero).
    BitWriter& Stored(bool last, const std::vector<uint8_t>& data) {
        Bits(last ? 1 : 0, 1).Bits(0, 2).Align();
        const auto n = static_cast<uint16_t>(data.size());
        Bits(n, 16).Bits(static_cast<uint16_t>(~n), 16);
        return Bytes(data);
    }

    // Symbols of the fixed code.
    BitWriter& FixedLiteral(unsigned symbol) {
        if (symbol < 144) return Code(0x30 + symbol, 8);
        if (symbol < 256) return Code(0x190 + symbol - 144, 9);
        if (symbol < 280) return Code(symbol - 256, 7);
        return Code(0xC0 + symbol - 280, 8);
    }
    BitWriter& FixedMatch(unsigned length, unsigned distance);
    BitWriter& FixedText(const char* text) {
        while (*text) FixedLiteral(static_cast<uint8_t>(*text++));
        return *this;
    }

    std::vector<uint8_t> bytes() const { return bytes_; }
    size_t size() const { return bytes_.size(); }

private:
    void Bit(uint32_t bit) {
        if (bitCount_ == 0) bytes_.push_back(0);
        bytes_.back() |= static_cast<uint8_t>(bit << bitCount_);
        bitCount_ = (bitCount_ + 1) & 7;
    }

    std::vector<uint8_t> bytes_;
    unsigned bitCount_ = 0;
};

// Symbol and extra bits of a match length (3..258) or distance (1..32768).
struct SymbolWithExtra {
    unsigned symbol, extra, extraBits;
};

inline SymbolWithExtra LengthSymbol(unsigned length) {
    static const unsigned base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const unsigned bits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    unsigned i = 28;
    while (base[i] > length) --i;
    return {257 + i, length - base[i], bits[i]};
}

inline SymbolWithExtra DistanceSymbol(unsigned distance) {
    static const unsigned base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                      193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    unsigned i = 29;
    while (base[i] > distance) --i;
    const unsigned bits = i < 4 ? 0 : i / 2 - 1;
    return {i, distance - base[i], bits};
}

inline BitWriter& BitWriter::FixedMatch(unsigned length, unsigned distance) {
    const auto l = LengthSymbol(length);
    FixedLiteral(l.symbol).Bits(l.extra, l.extraBits);
    const auto d = DistanceSymbol(distance);
    return Code(d.symbol, 5).Bits(d.extra, d.extraBits);
}

// The canonical code of each symbol for the given lengths (0 for unused symbols).
inline std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
    unsigned count[16] = {};
    for (uint8_t l : lengths) ++count[l];
    count[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (unsigned l = 1; l < 16; ++l) {
        code = (code + count[l - 1]) << 1;
        next[l] = code;
    }
    std::vector<uint32_t> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s]) codes[s] = next[lengths[s]]++;
    return codes;
}

}  // namespace mszip_test

namespace mszip_test {

// One symbol of the code-length alphabet with its extra bits (16: 2, 17: 3, 18: 7).
struct LengthCode {
    unsigned symbol, extra = 0;
};

// The header of a dynamic block whose code-length code gives symbols 0..12 four bits and
// 13..18 five bits, followed by the given code-length symbols.
inline BitWriter& DynamicHeader(BitWriter& w, bool last, unsigned literalCount, unsigned distanceCount,
                                const std::vector<LengthCode>& lengths) {
    static const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::vector<uint8_t> codeLengths(19, 4);  // 13/16 + 6/32: a complete code
    for (unsigned s = 13; s < 19; ++s) codeLengths[s] = 5;
    const std::vector<uint32_t> codes = CanonicalCodes(codeLengths);
    w.Bits(last ? 1 : 0, 1).Bits(2, 2);
    w.Bits(literalCount - 257, 5).Bits(distanceCount - 1, 5).Bits(19 - 4, 4);
    for (unsigned i = 0; i < 19; ++i) w.Bits(codeLengths[order[i]], 3);
    for (const LengthCode& c : lengths) {
        w.Code(codes[c.symbol], codeLengths[c.symbol]);
        if (c.symbol == 16) w.Bits(c.extra, 2);
        if (c.symbol == 17) w.Bits(c.extra, 3);
        if (c.symbol == 18) w.Bits(c.extra, 7);
    }
    return w;
}

// Code-length symbols that spell out `lengths` one by one.
inline std::vector<LengthCode> PlainLengths(const std::vector<uint8_t>& lengths) {
    std::vector<LengthCode> codes;
    for (uint8_t l : lengths) codes.push_back({l});
    return codes;
}

}  // namespace mszip_test
