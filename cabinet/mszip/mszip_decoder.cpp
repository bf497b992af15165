// The MSZIP decoder: each data block is "CK" and a deflate stream whose matches may reach
// into the previous block's output, which the reader's reused 32 KB buffer still holds.
#include <cstring>

#include "cabinet/decoder.h"
#include "cabinet/mszip/deflate_stream.h"

namespace {


struct MszipHandle {
    uint32_t signature;
    CabFreeFn free;
    uint32_t maxUncompressed;
    mszip::DecodingState* state;
};

// The fixed-code tables, built by the first create of the process (whichever thread gets
// there first) and never freed.
struct FixedCode {
    mszip::TableEntry literalPool[mszip::FIXED_LITERAL_POOL_SIZE];
    mszip::TableEntry distancePool[mszip::FIXED_DISTANCE_POOL_SIZE];
    mszip::FixedTables tables;
    bool built;
    FixedCode() : built(mszip::BuildFixedTables(literalPool, distancePool, &tables)) {}
};

const FixedCode& Fixed() {
    static const FixedCode code;
    return code;
}

MszipHandle* CheckedHandle(CabDecoderHandle handle) {
    auto* h = static_cast<MszipHandle*>(handle);
    return h != nullptr && h->signature == MSZIP_SIGNATURE ? h : nullptr;
}

int Create(uint32_t* maxUncompressed, const CabDecoderConfig*, const CabCallbacks* callbacks,
           uint32_t* compressedSize, CabDecoderHandle* handle) {
    if (*maxUncompressed == 0 || *maxUncompressed > format::cab::BLOCK_SIZE) *maxUncompressed = format::cab::BLOCK_SIZE;
    *compressedSize = *maxUncompressed + mszip::BLOCK_INPUT_ALLOWANCE;
    if (handle == nullptr) return DEC_OK;

    auto* h = static_cast<MszipHandle*>(callbacks->alloc(sizeof(MszipHandle)));
    if (h == nullptr) return DEC_NO_MEMORY;
    auto* state = static_cast<mszip::DecodingState*>(callbacks->alloc(sizeof(mszip::DecodingState)));
    if (state == nullptr) {
        callbacks->free(h);
        return DEC_NO_MEMORY;
    }
    std::memset(state, 0, sizeof *state);
    if (!Fixed().built) {  // the fixed code always fits its pools
        callbacks->free(state);
        callbacks->free(h);
        return DEC_BAD_PARAMETER;
    }
    h->free = callbacks->free;
    h->maxUncompressed = *maxUncompressed;
    h->state = state;
    h->signature = MSZIP_SIGNATURE;
    *handle = h;
    return DEC_OK;
}

int Decompress(CabDecoderHandle handle, const uint8_t* input, uint32_t inputSize, uint8_t* output,
               uint32_t* outputSize) {
    MszipHandle* h = CheckedHandle(handle);
    if (h == nullptr) return DEC_BAD_HANDLE;
    if (inputSize > h->maxUncompressed + mszip::BLOCK_INPUT_ALLOWANCE) return DEC_TOO_LARGE;
    if (inputSize < mszip::BLOCK_SIGNATURE_SIZE || input[0] != mszip::BLOCK_SIGNATURE[0] ||
        input[1] != mszip::BLOCK_SIGNATURE[1])
        return DEC_DATA_ERROR;

    const uint32_t capacity = *outputSize;
    // Matches reach back into the previous block only through a buffer of a whole block.
    const mszip::OutputWindow window{output, capacity < h->maxUncompressed ? capacity : h->maxUncompressed,
                                     capacity >= format::cab::BLOCK_SIZE};
    uint32_t produced = 0;
    if (!mszip::InflateStream(*h->state, Fixed().tables, input + mszip::BLOCK_SIGNATURE_SIZE,
                              inputSize - mszip::BLOCK_SIGNATURE_SIZE, window, &produced))
        return DEC_DATA_ERROR;
    *outputSize = static_cast<uint16_t>(produced);
    return DEC_OK;
}

int Reset(CabDecoderHandle handle) {
    // The history lives in the reader's buffer; there is nothing of ours to forget.
    return CheckedHandle(handle) != nullptr ? DEC_OK : DEC_BAD_HANDLE;
}

int Destroy(CabDecoderHandle handle) {
    MszipHandle* h = CheckedHandle(handle);
    if (h == nullptr) return DEC_BAD_HANDLE;
    h->signature = 0;
    const CabFreeFn release = h->free;
    release(h->state);
    release(h);
    return DEC_OK;
}

}  // namespace

const CabDecoder MszipDecoder = {Create, Decompress, Reset, Destroy};
