/*
 * Wraps the LZX decoder's C interface for tests: heap callbacks on malloc and free, a Decoder
 * object that owns one decoder handle, and helpers that decode frames. Frame copies its input into
 * a buffer of exactly that size, so a sanitizer catches any read past it. DecodeBlocks feeds
 * blocks in order through one Decoder, so later frames can reach back into earlier output.
 */
#include "lzx_test_support.h"

#include <cstdlib>

namespace lzxtest {

namespace {
void* Alloc(uint32_t size) { return std::malloc(size); }
void Free(void* p) { std::free(p); }
}  // namespace

const CabCallbacks& HeapCallbacks() {
    static const CabCallbacks callbacks = {Alloc, Free, nullptr, nullptr, nullptr, nullptr, nullptr};
    return callbacks;
}

Decoder::Decoder(uint32_t windowSize) {
    uint32_t max = format::cab::BLOCK_SIZE, compressed = 0;
    const CabDecoderConfig config{windowSize, 0};
    created_ = LzxDecoder.create(&max, &config, &HeapCallbacks(), &compressed, &handle_);
}

Decoder::~Decoder() {
    // Only a handle that create accepted is destroyed.
    if (created_ == DEC_OK) LzxDecoder.destroy(handle_);
}

int Decoder::Frame(std::span<const uint8_t> input, uint32_t size, std::vector<uint8_t>& out) {
    // The reader's buffer: the data, nothing readable after it (a sanitizer sees any overread).
    std::vector<uint8_t> exact(input.begin(), input.end());
    std::vector<uint8_t> output(size);
    // produced goes in as the asked size and comes back as the count written; out keeps only that
    // count.
    uint32_t produced = size;
    const int result = LzxDecoder.decompress(handle_, exact.data(), static_cast<uint32_t>(exact.size()),
                                             output.data(), &produced);
    out.assign(output.begin(), output.begin() + produced);
    return result;
}

int Decoder::Reset() { return LzxDecoder.reset(handle_); }

bool DecodeBlocks(uint32_t windowSize, const std::vector<builder::CompressedBlock>& blocks,
                  std::vector<uint8_t>& out) {
    Decoder decoder(windowSize);
    if (decoder.created() != DEC_OK) return false;
    out.clear();
    std::vector<uint8_t> frame;
    for (const auto& block : blocks) {
        // The limit is 32768 + 6144, the same compressed frame size that create reports.
        if (block.data.size() > format::cab::BLOCK_SIZE + 6144) return false;
        if (decoder.Frame(block.data, block.uncompressedSize, frame) != DEC_OK) return false;
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return true;
}

}  // namespace lzxtest
