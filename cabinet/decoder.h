#pragma once
// The interface every data decoder of the cabinet reader implements (MSZIP, Quantum, LZX).
#include <cstdint>

#include "cabinet/callbacks.h"
#include "format/cabinet_format.h"

enum CabDecoderResult : int {
    DEC_OK = 0,             // success
    DEC_NO_MEMORY = 1,      // an allocation failed
    DEC_BAD_HANDLE = 2,     // the handle's signature word is wrong
    DEC_TOO_LARGE = 3,      // output beyond maxUncompressed, or input beyond the input limit
    DEC_DATA_ERROR = 4,     // the compressed data can't be decoded
    DEC_BAD_PARAMETER = 5,  // the configuration is out of range
};

// Every decoder handle begins with one of these words ("MDIC", "QDIC", "LDIC" in memory).
inline constexpr uint32_t MSZIP_SIGNATURE = 0x4349444D;
inline constexpr uint32_t QUANTUM_SIGNATURE = 0x43494451;
inline constexpr uint32_t LZX_SIGNATURE = 0x4349444C;

// The configuration handed to create. MSZIP reads nothing; Quantum reads both (window bits,
// and the CPU type the caller gave CabCreate); LZX reads the window (its size in bytes).
struct CabDecoderConfig {
    uint32_t window;
    int32_t cpuType;
};

using CabDecoderHandle = void*;

struct CabDecoder {
    // maxUncompressed in/out (0 or more than format::cab::BLOCK_SIZE becomes BLOCK_SIZE); with
    // handle == nullptr only the two sizes are computed.
    // compressedSize = maxUncompressed plus the decoder's allowance for data that does not
    // compress. The callbacks are those given to the reader.
    int (*create)(uint32_t* maxUncompressed, const CabDecoderConfig* config,
                  const CabCallbacks* callbacks, uint32_t* compressedSize,
                  CabDecoderHandle* handle);
    // outputSize in: the bytes asked for (MSZIP: the buffer's capacity); out: bytes produced.
    // The output buffer is the same for every block of a folder and still holds the
    // previous block's output when the next block is decoded.
    int (*decompress)(CabDecoderHandle handle, const uint8_t* input, uint32_t inputSize,
                      uint8_t* output, uint32_t* outputSize);
    // Forgets the history of the previous folder.
    int (*reset)(CabDecoderHandle handle);
    // Releases everything; the signature is cleared before the handle is freed.
    int (*destroy)(CabDecoderHandle handle);
};

// The three decoders, each defined in its own folder. A decoder that can't be created
// answers create with DEC_BAD_PARAMETER, which the reader reports as a decoder failure.
extern const CabDecoder MszipDecoder;
extern const CabDecoder QuantumDecoder;
extern const CabDecoder LzxDecoder;
