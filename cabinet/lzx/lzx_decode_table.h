#pragma once
// Canonical Huffman decode tables for LZX trees: a direct lookup of TableBits bits, and for
// the codes longer than that one sub-table per TableBits-bit prefix, indexed by the next
// (16 - TableBits) bits, so that every code is found in at most two lookups.
//
// An entry holds a symbol in its low 11 bits and the number of bits its code takes above
// them; a direct-table entry whose length field is LINK names its sub-table instead, and the
// lengths in sub-table entries count the whole code.
#include <cstdint>
#include <cstring>

#include "cabinet/lzx/lzx_bit_reader.h"
#include "cabinet/lzx/lzx_format.h"

namespace lzx {

template <int TableBits, int MaxSymbols>
struct DecodeTable {
    static constexpr int SYMBOL_BITS = 11;
    static constexpr uint32_t SYMBOL_MASK = (1u << SYMBOL_BITS) - 1;
    static constexpr uint32_t LINK = 31;  // length field of a link to a sub-table
    static constexpr int SUB_BITS = MAX_CODE_LENGTH - TableBits;
    static constexpr uint32_t SUB_MASK = (1u << SUB_BITS) - 1;
    // A complete code puts at least two codes below every prefix that has a long one.
    static constexpr int MAX_SUB_TABLES = MaxSymbols / 2;
    static_assert(MaxSymbols <= (1 << SYMBOL_BITS) && MAX_SUB_TABLES <= (1 << SYMBOL_BITS));
    static_assert(TableBits > 0 && TableBits <= MAX_CODE_LENGTH && LINK > MAX_CODE_LENGTH);

    uint16_t table[1u << TableBits];
    uint16_t sub[(MAX_SUB_TABLES > 0 ? MAX_SUB_TABLES : 1) << SUB_BITS];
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
                const auto entry = static_cast<uint16_t>(s | l << SYMBOL_BITS);
                if (l <= TableBits) {
                    const uint32_t first = code << (TableBits - l);
                    for (uint32_t i = 0; i < (1u << (TableBits - l)); ++i) table[first + i] = entry;
                    continue;
                }
                const uint32_t prefix = code >> (l - TableBits);
                const uint32_t below = code & ((1u << (l - TableBits)) - 1);
                if (below == 0) {
                    if (subTables >= static_cast<uint32_t>(MAX_SUB_TABLES)) return false;
                    table[prefix] = static_cast<uint16_t>(subTables++ | LINK << SYMBOL_BITS);
                }
                uint16_t* const base = &sub[(table[prefix] & SYMBOL_MASK) << SUB_BITS];
                const uint32_t first = below << (MAX_CODE_LENGTH - l);
                for (uint32_t i = 0; i < (1u << (MAX_CODE_LENGTH - l)); ++i) base[first + i] = entry;
            }
        }
        return true;
    }

    // The entry for the next bits, MAX_CODE_LENGTH of them at the buffer's top.
    uint32_t Lookup(uint64_t bits) const {
        const uint32_t entry = table[bits >> (64 - TableBits)];
        if ((entry >> SYMBOL_BITS) != LINK) [[likely]] return entry;
        return sub[(entry & SYMBOL_MASK) << SUB_BITS | (static_cast<uint32_t>(bits >> (64 - MAX_CODE_LENGTH)) & SUB_MASK)];
    }

    // Takes the code of an entry Lookup gave for the buffer as it is, and yields its symbol.
    static int Consume(BitReader& in, uint32_t entry) {
        in.Drop(static_cast<int>(entry >> SYMBOL_BITS));
        return static_cast<int>(entry & SYMBOL_MASK);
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
