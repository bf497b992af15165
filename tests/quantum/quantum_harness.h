#pragma once
// Callbacks for driving the Quantum decoder straight on its interface: allocations through
// malloc (optionally refusing one size), and an open callback that can serve the window
// file "*" with a temporary file (counting the page reads and writes).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <span>
#include <vector>

#include "builder/compressor.h"
#include "cabinet/decoder.h"

namespace qtest {

struct Harness {
    static inline uint32_t refuseSize = 0;  // alloc of exactly this size fails (0: none)
    static inline bool serveWindowFile = false;
    static inline int windowFileOpens = 0;
    static inline int pageReads = 0;
    static inline int pageWrites = 0;
    static inline uint32_t lastWindowSize = 0;
    static inline std::map<int, FILE*> files;
    static inline int nextHandle = 100;

    static void* Alloc(uint32_t size) {
        if (refuseSize != 0 && size == refuseSize) return nullptr;
        return std::malloc(size);
    }
    static void Free(void* p) { std::free(p); }
    static int Open(const char* name, int flags, int permission) {
        if (std::strcmp(name, "*") != 0 || !serveWindowFile) return -1;
        if (flags != 0x8102 || permission != 0x180) return -1;
        std::memcpy(&lastWindowSize, name + 2, 4);
        FILE* f = std::tmpfile();
        if (f == nullptr) return -1;
        ++windowFileOpens;
        files[nextHandle] = f;
        return nextHandle++;
    }
    static int Read(int h, void* buffer, uint32_t count) {
        ++pageReads;
        return static_cast<int>(std::fread(buffer, 1, count, files.at(h)));
    }
    static int Write(int h, const void* buffer, uint32_t count) {
        ++pageWrites;
        return static_cast<int>(std::fwrite(buffer, 1, count, files.at(h)));
    }
    static int Close(int h) {
        std::fclose(files.at(h));
        files.erase(h);
        return 0;
    }
    static int32_t Seek(int h, int32_t offset, int origin) {
        if (std::fseek(files.at(h), offset, origin == 0 ? SEEK_SET : SEEK_CUR) != 0) return -1;
        return static_cast<int32_t>(std::ftell(files.at(h)));
    }
    static void Clear() {
        refuseSize = 0;
        serveWindowFile = false;
        windowFileOpens = pageReads = pageWrites = 0;
        lastWindowSize = 0;
    }
    static const CabCallbacks* Callbacks() {
        static const CabCallbacks callbacks{Alloc, Free, Open, Read, Write, Close, Seek};
        return &callbacks;
    }
};

// Decodes the blocks in order with one decoder; false at the first failing call.
struct DecodeResult {
    int createResult = DEC_OK;
    int failingResult = DEC_OK;  // of the first decompress that did not return DEC_OK
    size_t failingBlock = 0;
    std::vector<uint8_t> bytes;
};

inline DecodeResult DecodeBlocks(int windowBits, std::span<const builder::CompressedBlock> blocks) {
    DecodeResult r;
    uint32_t maxUncompressed = 0x8000, compressedSize = 0;
    CabDecoderConfig config{static_cast<uint32_t>(windowBits), 0};
    CabDecoderHandle handle = nullptr;
    r.createResult = QuantumDecoder.create(&maxUncompressed, &config, Harness::Callbacks(),
                                           &compressedSize, &handle);
    if (r.createResult != DEC_OK) return r;
    std::vector<uint8_t> out(0x8000);
    for (size_t i = 0; i < blocks.size(); ++i) {
        uint32_t size = blocks[i].uncompressedSize;
        const int result = QuantumDecoder.decompress(handle, blocks[i].data.data(),
                                                     static_cast<uint32_t>(blocks[i].data.size()),
                                                     out.data(), &size);
        if (result != DEC_OK) {
            r.failingResult = result;
            r.failingBlock = i;
            break;
        }
        r.bytes.insert(r.bytes.end(), out.begin(), out.begin() + size);
    }
    QuantumDecoder.destroy(handle);
    return r;
}

inline std::vector<builder::CompressedBlock> Compress(std::span<const uint8_t> data, int windowBits,
                                                      int level = 0) {
    std::string error;
    auto c = builder::MakeQuantumCompressor(windowBits, level, error);
    std::vector<builder::CompressedBlock> blocks;
    if (c == nullptr || !c->CompressFolder(data, blocks, error)) std::abort();
    return blocks;
}

}  // namespace qtest
