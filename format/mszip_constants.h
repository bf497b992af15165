#pragma once
// Fixed facts of MSZIP data as cabinet folders carry it: each data block is the signature
// "CK" and a complete deflate stream whose matches may reach into the previous block's
// output. Shared by the decoder (cabinet/mszip) and the compressor (builder/mszip) so that
// the two can never disagree about them.
#include <cstdint>

#include "format/cabinet_format.h"

namespace mszip {

// The two bytes before a block's deflate stream.
inline constexpr uint8_t BLOCK_SIGNATURE[2] = {'C', 'K'};
inline constexpr uint32_t BLOCK_SIGNATURE_SIZE = sizeof BLOCK_SIGNATURE;

// The longest distance a match may reach back: the previous block's whole output.
inline constexpr int HISTORY_BITS = 15;
inline constexpr uint32_t HISTORY_SIZE = 1u << HISTORY_BITS;
static_assert(HISTORY_SIZE == format::cab::BLOCK_SIZE);

// A deflate block header: BFINAL (1 bit) and BTYPE (2 bits).
inline constexpr unsigned FINAL_BLOCK_BITS = 1;
inline constexpr unsigned BLOCK_TYPE_BITS = 2;
enum DeflateBlockType : unsigned { BLOCK_STORED = 0, BLOCK_FIXED = 1, BLOCK_DYNAMIC = 2 };

// A stored block: its header byte (BFINAL and BTYPE, then padding to the byte), LEN and NLEN
// (16 bits each), then LEN bytes as they are.
inline constexpr unsigned STORED_LENGTH_BITS = 16;
inline constexpr uint32_t STORED_HEADER_SIZE = 1 + 2 + 2;

// Bytes a data block may hold beyond its uncompressed size: the signature and a stored
// block's header, with room to spare.
inline constexpr uint32_t BLOCK_INPUT_ALLOWANCE = 12;
static_assert(BLOCK_SIGNATURE_SIZE + STORED_HEADER_SIZE <= BLOCK_INPUT_ALLOWANCE);

// The literal/length alphabet: 0 to 255 literal bytes, END_OF_BLOCK, then length symbols from
// FIRST_LENGTH_SYMBOL; MAX_LENGTH_SYMBOL stands for MAX_MATCH alone.
inline constexpr unsigned LITERAL_COUNT = 256;
inline constexpr unsigned END_OF_BLOCK = 256;
inline constexpr unsigned FIRST_LENGTH_SYMBOL = 257;
inline constexpr unsigned MAX_LENGTH_SYMBOL = 285;
inline constexpr unsigned MIN_MATCH = 3;
inline constexpr unsigned MAX_MATCH = 258;
// Codes a dynamic block may define: literal/length and distance symbols.
inline constexpr unsigned MAX_LITERAL_LENGTH_CODES = 286;
inline constexpr unsigned MAX_DISTANCE_CODES = 30;
static_assert(MAX_LITERAL_LENGTH_CODES == MAX_LENGTH_SYMBOL + 1);
// The fixed code covers two symbols more of each alphabet (they decode as invalid).
inline constexpr unsigned FIXED_LITERAL_LENGTH_SYMBOLS = 288;
inline constexpr unsigned FIXED_DISTANCE_SYMBOLS = 32;
// Code lengths of the fixed literal/length code by symbol range; distances are all 5 bits.
inline constexpr unsigned FIXED_8_BIT_END = 144;   // 0..143: 8 bits
inline constexpr unsigned FIXED_9_BIT_END = 256;   // 144..255: 9 bits
inline constexpr unsigned FIXED_7_BIT_END = 280;   // 256..279: 7 bits; 280..287: 8 bits
inline constexpr uint8_t FIXED_DISTANCE_LENGTH = 5;

// The longest code of any alphabet.
inline constexpr unsigned MAX_CODE_BITS = 15;

// A dynamic block's header: HLIT (5 bits, literal/length codes - 257), HDIST (5 bits, distance
// codes - 1), HCLEN (4 bits, code length codes - 4), then 3 bits per code length code in
// CODE_LENGTH_ORDER.
inline constexpr unsigned HLIT_BITS = 5;
inline constexpr unsigned HDIST_BITS = 5;
inline constexpr unsigned HCLEN_BITS = 4;
inline constexpr unsigned MIN_LITERAL_LENGTH_CODES = FIRST_LENGTH_SYMBOL;
inline constexpr unsigned MIN_DISTANCE_CODES = 1;
inline constexpr unsigned MIN_CODE_LENGTH_CODES = 4;
inline constexpr unsigned CODE_LENGTH_CODES = 19;
inline constexpr unsigned CODE_LENGTH_FIELD_BITS = 3;
inline constexpr uint8_t CODE_LENGTH_ORDER[CODE_LENGTH_CODES] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                                 11, 4, 12, 3, 13, 2, 14, 1, 15};
// The code length alphabet: 0 to 15 a length; the three repeat symbols with the run's
// smallest length and the bits of its extra count.
inline constexpr unsigned REPEAT_PREVIOUS = 16;  // the previous length 3 to 6 times (2 bits)
inline constexpr unsigned REPEAT_ZERO = 17;      // 0, 3 to 10 times (3 bits)
inline constexpr unsigned REPEAT_ZERO_LONG = 18; // 0, 11 to 138 times (7 bits)
inline constexpr unsigned REPEAT_PREVIOUS_MIN = 3, REPEAT_PREVIOUS_BITS = 2;
inline constexpr unsigned REPEAT_ZERO_MIN = 3, REPEAT_ZERO_BITS = 3;
inline constexpr unsigned REPEAT_ZERO_LONG_MIN = 11, REPEAT_ZERO_LONG_BITS = 7;
static_assert(REPEAT_PREVIOUS == MAX_CODE_BITS + 1 && REPEAT_ZERO_LONG + 1 == CODE_LENGTH_CODES);

}  // namespace mszip
