#pragma once
// Decoding tables for the canonical Huffman codes of a deflate stream: a primary table
// indexed by the next k bits of input, with sub-tables for the codes longer than k.
#include <cstdint>

#include "format/mszip_constants.h"

namespace mszip {

// One table entry. `op` says what the entry is:
//   OP_LITERAL       a literal byte (or a code-length symbol), `value` is the symbol;
//   OP_END_OF_BLOCK  the end-of-block symbol;
//   OP_INVALID       no code ends here;
//   above OP_LITERAL a link to the sub-table at pool offset `value`, indexed by the next
//                    (op - OP_LITERAL) bits;
//   anything else    a length or distance: `value` is its base, `op` its number of extra bits.
// `bits` is the number of input bits the entry consumes at its level, a length's or a
// distance's extra bits included (they follow its code), so that one shift takes both.
struct TableEntry {
    uint8_t bits;
    uint8_t op;
    uint16_t value;
};

inline constexpr uint8_t OP_END_OF_BLOCK = 15;
inline constexpr uint8_t OP_LITERAL = 16;
inline constexpr uint8_t OP_INVALID = 99;

inline constexpr bool IsLink(uint8_t op) { return op > OP_LITERAL && op != OP_INVALID; }

// The bits of the entry's code at its level, without a length's or distance's extra bits.
inline constexpr unsigned CodeBits(const TableEntry& e) { return e.op < OP_END_OF_BLOCK ? e.bits - e.op : e.bits; }

// What the symbols of a code stand for.
enum class Alphabet { CodeLength, LiteralLength, Distance };

// Primary lookup bits of the three kinds of table: wide enough that nearly every code is
// found in one lookup.
inline constexpr unsigned CODE_LENGTH_LOOKUP_BITS = 7;
inline constexpr unsigned LITERAL_LOOKUP_BITS = 11;
inline constexpr unsigned DISTANCE_LOOKUP_BITS = 8;

// The longest code, and the most entries a table of `symbols` codes with a primary of
// `rootBits` can take: the primary and, below it, one sub-table of at most
// 2^(MAX_CODE_BITS - rootBits) entries per primary entry that holds longer codes. A complete
// code puts at least two codes below such an entry, and every primary here is wider than
// half the longest code, so sub-tables never nest.
constexpr unsigned TableCapacity(unsigned symbols, unsigned rootBits) {
    return (1u << rootBits) + symbols / 2 * (1u << (MAX_CODE_BITS - rootBits));
}
static_assert(2 * LITERAL_LOOKUP_BITS >= MAX_CODE_BITS && 2 * DISTANCE_LOOKUP_BITS >= MAX_CODE_BITS);

// Pool sizes: the literal/length table (the code-length table is built there first), the
// distance table, and the two fixed-code tables.
inline constexpr unsigned LITERAL_POOL_SIZE = TableCapacity(MAX_LITERAL_LENGTH_CODES, LITERAL_LOOKUP_BITS);
inline constexpr unsigned DISTANCE_POOL_SIZE = TableCapacity(MAX_DISTANCE_CODES, DISTANCE_LOOKUP_BITS);
inline constexpr unsigned FIXED_LITERAL_POOL_SIZE = 1u << LITERAL_LOOKUP_BITS;
inline constexpr unsigned FIXED_DISTANCE_POOL_SIZE = 1u << DISTANCE_LOOKUP_BITS;

struct HuffmanTable {
    const TableEntry* entries = nullptr;
    unsigned rootBits = 0;  // width of the primary table
};

// An entry read as one word: `bits` in bits 0-7 (at most 28, so a shift by the whole word
// masked to 6 bits takes them), `op` in 8-15, `value` in 16-31.
static_assert(sizeof(TableEntry) == 4);
inline uint32_t EntryWord(const TableEntry* table, uint32_t index) {
    const TableEntry& e = table[index];
    return uint32_t{e.bits} | uint32_t{e.op} << 8 | uint32_t{e.value} << 16;
}
inline constexpr uint32_t BitsOf(uint32_t word) { return word & 0xFF; }
inline constexpr uint32_t OpOf(uint32_t word) { return (word >> 8) & 0xFF; }
inline constexpr uint32_t ValueOf(uint32_t word) { return word >> 16; }
inline constexpr uint32_t SHIFT_MASK = 63;

// Builds the table for `count` code lengths (0 = symbol unused, at most 15) into `pool`,
// with a primary of `lookupBits` bits (wider only when every code is longer).
// False when the code is over-subscribed, incomplete (a single code of length 1 excepted) or
// needs more than `capacity` entries. All lengths 0 give an empty table in which every
// lookup finds OP_INVALID.
bool BuildHuffmanTable(const uint8_t* lengths, unsigned count, Alphabet alphabet,
                       unsigned lookupBits, TableEntry* pool, unsigned capacity,
                       HuffmanTable* table);

}  // namespace mszip
