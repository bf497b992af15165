#pragma once
// Helpers of the LZX tests: decoder callbacks on the C heap, and decoding a list of frames.
#include <cstdint>
#include <span>
#include <vector>

#include "builder/compressor.h"
#include "cabinet/decoder.h"

namespace lzxtest {

const CabCallbacks& HeapCallbacks();

// A decoder for a window of 2^windowBits bytes, destroyed with the object.
class Decoder {
public:
    explicit Decoder(uint32_t windowSize);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    int created() const { return created_; }
    CabDecoderHandle handle() const { return handle_; }
    // Decodes one frame; returns the result code, the bytes in out.
    int Frame(std::span<const uint8_t> input, uint32_t size, std::vector<uint8_t>& out);
    int Reset();

private:
    CabDecoderHandle handle_ = nullptr;
    int created_;
};

// Decodes compressed blocks one after another; false at the first failure.
bool DecodeBlocks(uint32_t windowSize, const std::vector<builder::CompressedBlock>& blocks,
                  std::vector<uint8_t>& out);

}  // namespace lzxtest
