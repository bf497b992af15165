#pragma once
// Canonical Huffman decode tables for LZX trees: a direct lookup of TableBits bits, and for
// longer codes a binary tree of overflow nodes. A direct table entry holds its symbol in the
// low 11 bits and its code length above them; an entry without a length names overflow
// node (value - symbols). Node values below the symbol count are symbols, the others nodes.
#include <cstdint>
#include <cstring>

#include "cabinet/lzx/lzx_bit_reader.h"
#include "cabinet/lzx/lzx_format.h"

namespace lzx {

template <int TableBits, int MaxSymbols>
struct DecodeTable {
    static constexpr uint16_t UNSET = 0xFFFF;
    static constexpr int SYMBOL_BITS = 11;
    static constexpr uint32_t SYMBOL_LIMIT = 1u << SYMBOL_BITS;
    static_assert(2 * MaxSymbols < SYMBOL_LIMIT && TableBits <= MAX_CODE_LENGTH);
    uint16_t table[1u << TableBits];
    uint16_t nodes[2 * MaxSymbols];
    uint8_t lengths[MaxSymbols];  // code lengths the table was built from
    int symbols = 0;

    // Builds the table for lengths[0..count). The code must be complete, or all lengths 0
    // (then every lookup yields symbol 0 and consumes no bits). False for anything else.
    bool Build(int count) {
        symbols = count;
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

        uint32_t next[MAX_CODE_LENGTH + 2] = {};
        for (int l = 1; l <= MAX_CODE_LENGTH; ++l) next[l + 1] = (next[l] + perLength[l]) << 1;
        std::memset(table, 0xFF, sizeof table);
        std::memset(nodes, 0xFF, sizeof nodes);
        uint32_t nextNode = static_cast<uint32_t>(count);
        for (int s = 0; s < count; ++s) {
            const int l = lengths[s];
            if (l == 0) continue;
            const uint32_t code = next[l]++;
            if (l <= TableBits) {
                const uint32_t first = code << (TableBits - l);
                const uint32_t n = 1u << (TableBits - l);
                const uint16_t entry = static_cast<uint16_t>(s | l << SYMBOL_BITS);
                for (uint32_t i = 0; i < n; ++i) table[first + i] = entry;
                continue;
            }
            uint16_t* slot = &table[code >> (l - TableBits)];
            for (int bit = l - TableBits - 1; bit >= 0; --bit) {
                if (*slot == UNSET) {
                    if (nextNode - count >= static_cast<uint32_t>(MaxSymbols)) return false;
                    *slot = static_cast<uint16_t>(nextNode++);
                }
                // A shorter code already owns this prefix.
                if (*slot < count || *slot >= SYMBOL_LIMIT) return false;
                slot = &nodes[2 * (*slot - count) + ((code >> bit) & 1)];
            }
            if (*slot != UNSET) return false;
            *slot = static_cast<uint16_t>(s);
        }
        return true;
    }

    // Decodes one symbol. The code is complete, so every walk ends on a symbol.
    int Decode(BitReader& in) const {
        in.Ensure(MAX_CODE_LENGTH);
        const uint64_t bits = in.Buffer();
        const uint32_t entry = table[bits >> (64 - TableBits)];
        // A direct hit, or the all-zero table (symbol 0, no bits).
        if (entry >= SYMBOL_LIMIT || entry < static_cast<uint32_t>(symbols)) [[likely]] {
            in.Drop(static_cast<int>(entry >> SYMBOL_BITS));
            return static_cast<int>(entry & (SYMBOL_LIMIT - 1));
        }
        uint32_t s = entry;
        uint64_t mask = uint64_t{1} << (63 - TableBits);
        do {
            s = nodes[2 * (s - symbols) + ((bits & mask) ? 1 : 0)];
            mask >>= 1;
        } while (s >= static_cast<uint32_t>(symbols));
        in.Drop(lengths[s]);
        return static_cast<int>(s);
    }
};

}  // namespace lzx
