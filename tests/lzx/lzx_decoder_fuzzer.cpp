// Fuzz target straight on the LZX decoder. Input: one byte choosing the window (2^15 to
// 2^21), then frames, each as output size (2 bytes, little-endian, at most 32768), input size
// (2 bytes) and that many input bytes; an output size of 0xFFFF resets the decoder instead.
// The input of each frame is copied into a buffer of exactly its size, so that any read
// past it is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cabinet/decoder.h"

namespace {
void* Alloc(uint32_t size) { return std::malloc(size); }
void Free(void* p) { std::free(p); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const CabCallbacks callbacks = {Alloc, Free, nullptr, nullptr, nullptr, nullptr, nullptr};
    const CabDecoderConfig config{1u << (15 + data[0] % 7), 0};
    uint32_t max = format::cab::BLOCK_SIZE, compressedSize = 0;
    CabDecoderHandle handle = nullptr;
    if (LzxDecoder.create(&max, &config, &callbacks, &compressedSize, &handle) != DEC_OK) return 0;
    std::vector<uint8_t> output(format::cab::BLOCK_SIZE);
    size_t pos = 1;
    while (pos + 4 <= size) {
        const uint32_t outSize = data[pos] | data[pos + 1] << 8;
        uint32_t inSize = data[pos + 2] | data[pos + 3] << 8;
        pos += 4;
        if (outSize == 0xFFFF) {
            LzxDecoder.reset(handle);
            continue;
        }
        if (inSize > size - pos) inSize = static_cast<uint32_t>(size - pos);
        if (inSize > compressedSize) inSize = compressedSize;
        std::vector<uint8_t> input(data + pos, data + pos + inSize);
        pos += inSize;
        uint32_t produced = outSize > format::cab::BLOCK_SIZE ? format::cab::BLOCK_SIZE : outSize;
        const uint32_t asked = produced;
        const int result = LzxDecoder.decompress(handle, input.data(), inSize, output.data(), &produced);
        if (result == DEC_OK && produced != asked) std::abort();
        if (result != DEC_OK && produced != 0) std::abort();
    }
    LzxDecoder.destroy(handle);
    return 0;
}
