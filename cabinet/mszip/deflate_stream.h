#pragma once
// Decoding of the deflate stream that follows "CK" in an MSZIP data block.
#include <cstdint>

#include "cabinet/mszip/huffman_table.h"
#include "format/mszip_constants.h"

namespace mszip {

// The per-decoder table space; allocated once by create, so that no block allocates.
struct DecodingState {
    TableEntry literalPool[LITERAL_POOL_SIZE];
    TableEntry distancePool[DISTANCE_POOL_SIZE];
    uint8_t lengths[MAX_LITERAL_LENGTH_CODES + MAX_DISTANCE_CODES];
    // The output buffer's bytes as they were when the block began: the previous block's
    // output, which matches may reach. With this copy the fast loop may write past a match.
    uint8_t history[HISTORY_SIZE];
};

// The tables of the fixed code, built once per process.
struct FixedTables {
    HuffmanTable literal;
    HuffmanTable distance;
};

// Builds the fixed-code tables into the two pools (FIXED_LITERAL_POOL_SIZE and
// FIXED_DISTANCE_POOL_SIZE entries). Literal/length symbols 286 and 287 and distance
// symbols 30 and 31 decode as invalid codes.
bool BuildFixedTables(TableEntry* literalPool, TableEntry* distancePool, FixedTables* tables);

// Where a decoded stream puts its bytes. `start` is the caller's buffer; `limit` bytes may
// be written. When `holdsHistory` is set the buffer is HISTORY_SIZE bytes long and, past the bytes
// written so far, still holds the previous data block's output, which matches may reach.
struct OutputWindow {
    uint8_t* start;
    uint32_t limit;
    bool holdsHistory;
};

// Decodes deflate blocks from `input` (zero bytes are supplied past its end) until a block
// with BFINAL set has ended or `limit` bytes are out. False when the data can't be decoded.
bool InflateStream(DecodingState& state, const FixedTables& fixed, const uint8_t* input,
                   uint32_t inputLength, const OutputWindow& output, uint32_t* produced);

}  // namespace mszip
