/*
 * Supplies the callback table and the helpers the Quantum tests share: compressing data into
 * blocks, reading a folder's blocks out of a cabinet file, and decoding blocks with one decoder.
 * Harness keeps every knob and counter in static members that its callbacks read and update, so a
 * test calls Clear, sets the knobs, then runs DecodeBlocks or drives the decoder itself with
 * Callbacks(). The files map is not cleared, which lets a test check after destroy that every
 * window file the decoder opened was closed.
 */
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
    static inline int pageBufferLimit = -1; // window-file page buffers granted (-1: any)
    // Counts page buffers granted so far; it is compared with pageBufferLimit and is reset only by
    // Clear.
    static inline int pageBuffersGiven = 0;
    static inline bool serveWindowFile = false;
    static inline int windowFileOpens = 0;
    static inline int pageReads = 0;
    static inline int pageWrites = 0;
    static inline uint32_t lastWindowSize = 0;
    static inline std::map<int, FILE*> files;
    static inline int nextHandle = 100;

    // The refusal check runs first, so a refused size never uses up the page-buffer budget. With a
    // limit of 3, the first three allocations between 4097 and 4160 bytes succeed and the fourth
    // returns null.
    static void* Alloc(uint32_t size) {
        if (refuseSize != 0 && size == refuseSize) return nullptr;
        if (size > 4096 && size <= 4096 + 64) {  // a window-file page buffer
            if (pageBufferLimit >= 0 && pageBuffersGiven >= pageBufferLimit) return nullptr;
            ++pageBuffersGiven;
        }
        return std::malloc(size);
    }
    static void Free(void* p) { std::free(p); }
    static int Open(const char* name, int flags, int permission) {
        if (std::strcmp(name, "*") != 0 || !serveWindowFile) return -1;
        // Any other flags or permission values make the open fail, so the window file is served
        // only when the decoder asks for it in exactly this way.
        if (flags != 0x8102 || permission != 0x180) return -1;
        // The window tests expect the four bytes after "*" and its terminator to hold the window
        // size, and they compare lastWindowSize with 1 << bits.
        std::memcpy(&lastWindowSize, name + 2, 4);
        // The temporary file disappears when it is closed. Handles count up from 100 and are never
        // reused, even across Clear.
        FILE* f = std::tmpfile();
        if (f == nullptr) return -1;
        ++windowFileOpens;
        files[nextHandle] = f;
        return nextHandle++;
    }
    // pageReads and pageWrites count calls, not bytes.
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
    // Origin 0 maps to SEEK_SET and any other origin to SEEK_CUR. The result is the new position,
    // or -1 if fseek fails.
    static int32_t Seek(int h, int32_t offset, int origin) {
        if (std::fseek(files.at(h), offset, origin == 0 ? SEEK_SET : SEEK_CUR) != 0) return -1;
        return static_cast<int32_t>(std::ftell(files.at(h)));
    }
    // files and nextHandle are left alone, so a window file that is still open stays visible to
    // the next test.
    static void Clear() {
        refuseSize = 0;
        pageBufferLimit = -1;
        pageBuffersGiven = 0;
        serveWindowFile = false;
        windowFileOpens = pageReads = pageWrites = 0;
        lastWindowSize = 0;
    }
    // The table is built once, and every call returns the same pointer.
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

// Each decompress call receives the block's expected size, and only the byte count written back
// into size is appended. On the first failure the result and block index are recorded and decoding
// stops, so bytes keeps only the earlier blocks. destroy runs after a failing decompress but not
// after a failing create.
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

// The data blocks of folder `folder` of a cabinet file, read plainly (for corpus cabinets);
// typeCompress goes to *type. Empty when the file can't be read.
inline std::vector<builder::CompressedBlock> ReadFolderBlocks(const char* path, int folder,
                                                               uint16_t* type) {
    std::vector<builder::CompressedBlock> blocks;
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return blocks;
    std::vector<uint8_t> d;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) d.insert(d.end(), chunk, chunk + n);
    std::fclose(f);
    // Reads past the end give 0, so a truncated header yields zero fields.
    auto u16 = [&](size_t at) { return at + 2 <= d.size() ? d[at] | (d[at + 1] << 8) : 0; };
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | (u16(at + 2) << 16)); };
    // Offsets follow the cabinet header: flags at 30 and, when flag bit 4 is set, the header
    // reserve size at 36 and the per-folder and per-data reserve sizes at 38 and 39.
    const int flags = u16(30);
    size_t at = 36;
    int folderReserve = 0, dataReserve = 0;
    if (flags & 4) {
        folderReserve = d[38];
        dataReserve = d[39];
        at = 40 + u16(36);
    }
    // Flag bits 1 and 2 each add two null-terminated strings before the folder entries.
    for (int names = ((flags & 1) ? 2 : 0) + ((flags & 2) ? 2 : 0); names > 0; --names) {
        while (at < d.size() && d[at] != 0) ++at;
        ++at;
    }
    // Each folder entry is 8 bytes plus the folder reserve: the first data block's offset, the
    // block count and typeCompress.
    const size_t entry = at + static_cast<size_t>(folder) * (8 + folderReserve);
    size_t block = u32(entry);
    const int count = u16(entry + 4);
    *type = static_cast<uint16_t>(u16(entry + 6));
    // Each data block has an 8-byte header with the compressed size at +4 and the uncompressed
    // size at +6, followed by the data reserve and then the data. A block that runs past the end
    // stops the loop, so a truncated file yields only the blocks before it.
    for (int i = 0; i < count && block + 8 <= d.size(); ++i) {
        const size_t size = u16(block + 4);
        const size_t from = block + 8 + dataReserve;
        if (from + size > d.size()) break;
        blocks.push_back({std::vector<uint8_t>(d.begin() + from, d.begin() + from + size),
                          static_cast<uint16_t>(u16(block + 6))});
        block = from + size;
    }
    return blocks;
}

inline std::vector<builder::CompressedBlock> Compress(std::span<const uint8_t> data, int windowBits,
                                                      int level = 0) {
    std::string error;
    auto c = builder::MakeQuantumCompressor(windowBits, level, error);
    std::vector<builder::CompressedBlock> blocks;
    // Aborts instead of reporting a test failure when the compressor can't be made or fails.
    if (c == nullptr || !c->CompressFolder(data, blocks, error)) std::abort();
    return blocks;
}

}  // namespace qtest
