#pragma once
// Canonical Huffman decode tables for LZX trees: a direct lookup of TableBits bits, and for
// the codes longer than that one sub-table per TableBits-bit prefix, indexed by the next
// (16 - TableBits) bits, so that every code is found in at most two lookups.
//
// An entry is 32 bits: the length of its code in the low bits (what a decode takes from the
// bit buffer), the symbol above them. A main-tree symbol that starts a match is flagged, and
// carries its position slot and that slot's number of footer bits, so that a decoder learns
// from one lookup whether a literal follows, and for a match its slot and footer size. A direct-table
// entry flagged as a link names its sub-table instead of a symbol.
#include <cstdint>
#include <cstring>

#include "cabinet/lzx/lzx_bit_reader.h"
#include "format/lzx_constants.h"

namespace lzx {

namespace entry {
// The code's length lies in the low 5 bits, and bits 5 to 7 stay clear: BitReader::DropEntry
// shifts by the entry's low 6 bits and counts its low byte.
inline constexpr uint32_t LENGTH_MASK = 31;
inline constexpr int SYMBOL_SHIFT = 8;
inline constexpr uint32_t SYMBOL_MASK = 1023;
inline constexpr int EXTRA_SHIFT = 18;
inline constexpr uint32_t EXTRA_MASK = 31;
inline constexpr int SLOT_SHIFT = 23;
inline constexpr uint32_t SLOT_MASK = 63;
inline constexpr uint32_t LINK = 1u << 30;
inline constexpr uint32_t MATCH = 1u << 31;  // links carry it too: neither is a literal
// A match symbol is NUM_CHARS + slot * 8 + length header.
inline constexpr int HEADER_BITS = 3;
inline constexpr uint32_t HEADER_MASK = (1u << HEADER_BITS) - 1;

inline constexpr uint32_t Make(int symbol, int length) {
    uint32_t e = static_cast<uint32_t>(length) | static_cast<uint32_t>(symbol) << SYMBOL_SHIFT;
    if (symbol >= NUM_CHARS) {
        const int slot = (symbol - NUM_CHARS) >> HEADER_BITS;
        e |= MATCH | uint32_t{EXTRA_BITS[slot]} << EXTRA_SHIFT | static_cast<uint32_t>(slot) << SLOT_SHIFT;
    }
    return e;
}
inline constexpr bool IsLiteral(uint32_t e) { return (e & MATCH) == 0; }
inline constexpr int Symbol(uint32_t e) { return static_cast<int>(e >> SYMBOL_SHIFT & SYMBOL_MASK); }
// For a match: the length header (0 to 7), the position slot and its footer bits.
inline constexpr uint32_t LengthHeader(uint32_t e) { return e >> SYMBOL_SHIFT & HEADER_MASK; }
inline constexpr int Slot(uint32_t e) { return static_cast<int>(e >> SLOT_SHIFT & SLOT_MASK); }
inline constexpr uint32_t Extra(uint32_t e) { return e >> EXTRA_SHIFT & EXTRA_MASK; }
}  // namespace entry

// Sets n entries (a power of two) to v, four at a time where there are four.
inline void Fill(uint32_t* p, uint32_t n, uint32_t v) {
    constexpr uint32_t GROUP = 4;
    if (n >= GROUP) {
        const uint32_t group[GROUP] = {v, v, v, v};
        for (uint32_t i = 0; i < n; i += GROUP) std::memcpy(p + i, group, sizeof group);
    } else {
        for (uint32_t i = 0; i < n; ++i) p[i] = v;
    }
}

template <int TableBits, int MaxSymbols>
struct DecodeTable {
    static constexpr int SUB_BITS = MAX_CODE_LENGTH - TableBits;
    static constexpr uint32_t SUB_MASK = (1u << SUB_BITS) - 1;
    // A complete code puts at least two codes below every prefix that has a long one.
    static constexpr int MAX_SUB_TABLES = MaxSymbols / 2;
    static_assert(MaxSymbols <= static_cast<int>(entry::SYMBOL_MASK) + 1 &&
                  MAX_SUB_TABLES <= static_cast<int>(entry::SYMBOL_MASK) + 1 &&
                  MAX_SLOTS <= static_cast<int>(entry::SLOT_MASK));
    static_assert(TableBits > 0 && TableBits <= MAX_CODE_LENGTH && MAX_CODE_LENGTH <= entry::LENGTH_MASK);

    uint32_t table[1u << TableBits];
    uint32_t sub[(MAX_SUB_TABLES > 0 ? MAX_SUB_TABLES : 1) << SUB_BITS];
    uint8_t lengths[MaxSymbols];  // code lengths the table was built from

    // Builds the table for lengths[0..count). The code must be complete, or all lengths 0
    // (then every lookup yields symbol 0 and consumes no bits). False for anything else.
    bool Build(int count) {
        int perLength[MAX_CODE_LENGTH + 1] = {};
        for (int s = 0; s < count; ++s) {
            if (lengths[s] > MAX_CODE_LENGTH) return false;
            ++perLength[lengths[s]];
        }
        if (perLength[0] == count) {
            std::memset(table, 0, sizeof table);
            return true;
        }
        int32_t left = 1;
        for (int l = 1; l <= MAX_CODE_LENGTH; ++l) {
            left = left * 2 - perLength[l];
            if (left < 0) return false;
        }
        if (left != 0) return false;

        // Symbols in canonical order: by code length, then by symbol.
        uint16_t sorted[MaxSymbols];
        int offset[MAX_CODE_LENGTH + 2] = {};
        for (int l = 1; l <= MAX_CODE_LENGTH; ++l) offset[l + 1] = offset[l] + perLength[l];
        for (int s = 0; s < count; ++s)
            if (lengths[s] != 0) sorted[offset[lengths[s]]++] = static_cast<uint16_t>(s);

        // Canonical codes fill the code space in order without gaps: short codes fill their
        // prefixes of the direct table, and the first long code below a prefix is the prefix
        // followed by zeros, which links the prefix to a fresh sub-table.
        uint32_t code = 0;
        uint32_t subTables = 0;
        int next = 0;
        for (int l = 1; l <= MAX_CODE_LENGTH; ++l, code <<= 1) {
            for (int k = 0; k < perLength[l]; ++k, ++code) {
                const int s = sorted[next++];
                const uint32_t made = entry::Make(s, l);
                if (l <= TableBits) {
                    const uint32_t first = code << (TableBits - l);
                    Fill(table + first, 1u << (TableBits - l), made);
                    continue;
                }
                const uint32_t prefix = code >> (l - TableBits);
                const uint32_t below = code & ((1u << (l - TableBits)) - 1);
                if (below == 0) {
                    if (subTables >= static_cast<uint32_t>(MAX_SUB_TABLES)) return false;
                    table[prefix] = entry::LINK | entry::MATCH | subTables++ << entry::SYMBOL_SHIFT;
                }
                uint32_t* const base = &sub[entry::Symbol(table[prefix]) << SUB_BITS];
                const uint32_t first = below << (MAX_CODE_LENGTH - l);
                Fill(base + first, 1u << (MAX_CODE_LENGTH - l), made);
            }
        }
        return true;
    }

    // The entry for the next bits, MAX_CODE_LENGTH of them at the buffer's top.
    uint32_t Lookup(uint64_t bits) const {
        const uint32_t e = Direct(bits);
        if ((e & entry::LINK) == 0) [[likely]] return e;
        return Linked(e, bits);
    }

    // The direct table's entry for the next bits: a symbol's, or a link (which a main-tree
    // entry's MATCH flag covers too, so that a literal test is the only one on the way).
    uint32_t Direct(uint64_t bits) const { return table[bits >> (64 - TableBits)]; }
    // The entry a link leads to for the same bits.
    uint32_t Linked(uint32_t link, uint64_t bits) const {
        return sub[static_cast<uint32_t>(entry::Symbol(link)) << SUB_BITS |
                   (static_cast<uint32_t>(bits >> (64 - MAX_CODE_LENGTH)) & SUB_MASK)];
    }

    // Takes the code of an entry Lookup gave for the buffer as it is, and yields its symbol.
    static int Consume(BitReader& in, uint32_t e) {
        in.DropEntry(e);
        return entry::Symbol(e);
    }

    // Decodes one symbol whose code the buffer holds already.
    int DecodeHeld(BitReader& in) const { return Consume(in, Lookup(in.Buffer())); }

    // Decodes one symbol. The code is complete, so every lookup ends on a symbol.
    int Decode(BitReader& in) const {
        in.Ensure(MAX_CODE_LENGTH);
        return DecodeHeld(in);
    }
};

}  // namespace lzx
