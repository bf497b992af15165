#pragma once
// Decoding tables for the canonical Huffman codes of a deflate stream: a primary table
// indexed by the next k bits of input, with sub-tables for the codes longer than k.
#include <cstdint>

namespace mszip {

// One table entry. `op` says what the entry is:
//   OP_LITERAL       a literal byte (or a code-length symbol), `value` is the symbol;
//   OP_END_OF_BLOCK  the end-of-block symbol;
//   OP_INVALID       no code ends here;
//   above OP_LITERAL a link to the sub-table at pool offset `value`, indexed by the next
//                    (op - OP_LITERAL) bits;
//   anything else    a length or distance: `value` is its base, `op` its number of extra bits.
// `bits` is the number of input bits the entry consumes at its level.
struct TableEntry {
    uint8_t op;
    uint8_t bits;
    uint16_t value;
};

inline constexpr uint8_t OP_END_OF_BLOCK = 15;
inline constexpr uint8_t OP_LITERAL = 16;
inline constexpr uint8_t OP_INVALID = 99;

inline constexpr bool IsLink(uint8_t op) { return op > OP_LITERAL && op != OP_INVALID; }

// What the symbols of a code stand for.
enum class Alphabet { CodeLength, LiteralLength, Distance };

// Pool sizes: the literal/length table (the code-length table is built there first), the
// distance table, and the two fixed-code tables.
inline constexpr unsigned LITERAL_POOL_SIZE = 800;
inline constexpr unsigned DISTANCE_POOL_SIZE = 150;
inline constexpr unsigned FIXED_LITERAL_POOL_SIZE = 520;
inline constexpr unsigned FIXED_DISTANCE_POOL_SIZE = 32;

// Primary lookup bits of the three kinds of table.
inline constexpr unsigned CODE_LENGTH_LOOKUP_BITS = 7;
inline constexpr unsigned LITERAL_LOOKUP_BITS = 9;
inline constexpr unsigned DISTANCE_LOOKUP_BITS = 6;

struct HuffmanTable {
    const TableEntry* entries = nullptr;
    unsigned rootBits = 0;  // width of the primary table
};

// Builds the table for `count` code lengths (0 = symbol unused, at most 15) into `pool`.
// False when the code is over-subscribed, incomplete (a single code of length 1 excepted) or
// needs more than `capacity` entries. All lengths 0 give an empty table in which every
// lookup finds OP_INVALID.
bool BuildHuffmanTable(const uint8_t* lengths, unsigned count, Alphabet alphabet,
                       unsigned lookupBits, TableEntry* pool, unsigned capacity,
                       HuffmanTable* table);

}  // namespace mszip
