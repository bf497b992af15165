#pragma once
// SHA-256 (FIPS 180-4), incremental: the setup payload's checksum of each entry and of its
// directory. Portable; the writer and the launcher share it.
#include <array>
#include <cstddef>
#include <cstdint>

namespace format {

using Sha256Digest = std::array<uint8_t, 32>;

// Best: the processor's SHA instructions when it has them (x86), else the portable code.
enum class Sha256Engine { Best, Portable };

class Sha256 {
public:
    explicit Sha256(Sha256Engine engine = Sha256Engine::Best);
    void Update(const void* data, size_t size);
    // The digest of everything given so far; the object is then reset for a new message.
    Sha256Digest Finish();

    static Sha256Digest Of(const void* data, size_t size, Sha256Engine engine = Sha256Engine::Best);
    // True when Best uses the processor's SHA instructions.
    static bool HardwareAvailable();

private:
    static constexpr size_t BLOCK_SIZE = 64;
    void Reset();
    void Compress(const uint8_t* blocks, size_t count);

    uint32_t state_[8];
    uint8_t buffer_[BLOCK_SIZE];
    size_t buffered_ = 0;
    uint64_t totalBytes_ = 0;
    bool hardware_ = false;
};

}  // namespace format
