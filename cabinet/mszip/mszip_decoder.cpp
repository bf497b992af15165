// Placeholder until the MSZIP decoder lands: sizes can be queried, a decoder can't be created.
#include "cabinet/decoder.h"

namespace {

int Create(uint32_t* maxUncompressed, const CabDecoderConfig*, const CabCallbacks*,
           uint32_t* compressedSize, CabDecoderHandle* handle) {
    if (*maxUncompressed == 0 || *maxUncompressed > CAB_BLOCK_SIZE) *maxUncompressed = CAB_BLOCK_SIZE;
    *compressedSize = *maxUncompressed + 12;
    return handle == nullptr ? DEC_OK : DEC_BAD_PARAMETER;
}
int Decompress(CabDecoderHandle, const uint8_t*, uint32_t, uint8_t*, uint32_t*) { return DEC_BAD_HANDLE; }
int Reset(CabDecoderHandle) { return DEC_BAD_HANDLE; }
int Destroy(CabDecoderHandle) { return DEC_BAD_HANDLE; }

}  // namespace

const CabDecoder MszipDecoder = {Create, Decompress, Reset, Destroy};
