#pragma once
// The compressors of the cabinet writer. A folder's bytes go in whole; one compressed data
// block comes out for each 32768 uncompressed bytes (the last block may be shorter).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace builder {

enum class CompressionKind { Stored, Mszip, Quantum, Lzx };

struct CompressionSpec {
    CompressionKind kind = CompressionKind::Stored;
    int windowBits = 0;  // LZX 15..21, Quantum 10..21; ignored by the others
    int level = 0;       // 0 = the compressor's default; higher compresses harder
    // LZX: the folder is parsed in segments of this many bytes (a multiple of 32768; 0: the
    // compressor's default), each on its own, on up to `threads` processors at once (0: as
    // many as there are). The bytes written depend on the segment size, never on the
    // threads.
    uint32_t segmentBytes = 0;
    int threads = 0;
};

struct CompressedBlock {
    std::vector<uint8_t> data;  // the block's compressed bytes (cbData of them)
    uint16_t uncompressedSize;  // cbUncomp
};

class FolderCompressor {
public:
    virtual ~FolderCompressor() = default;
    // The folder's typeCompress value.
    virtual uint16_t TypeCompress() const = 0;
    // Compresses one whole folder. False (with a reason in error) when it can't.
    virtual bool CompressFolder(std::span<const uint8_t> data, std::vector<CompressedBlock>& blocks,
                                std::string& error) = 0;
};

// The levels a compression choice may name (0, the compressor's default, is what naming none
// gives); the windows are the format's (format/cabinet_format.h).
inline constexpr int MSZIP_MAX_LEVEL = 9;
inline constexpr int LZX_MAX_LEVEL = 2;
inline constexpr int QUANTUM_MAX_LEVEL = 9;
inline constexpr int DEFAULT_WINDOW_BITS = 21;

// A compression choice as the tools and the project file take it: "none" (or "stored"),
// "mszip[:LEVEL]", "lzx[:WINDOW[:LEVEL]]" (level 1 fast, 2 best) or "quantum[:WINDOW[:LEVEL]]";
// the kind in any case, blanks around the parts ignored, window 21 when not given. False, with
// the choices and the text in error, for text that is none of these or a number out of its
// range (MSZIP level 1-9, LZX window 15-21 and level 1-2, Quantum window 10-21 and level 1-9).
bool ParseCompressionChoice(std::string_view text, CompressionSpec& spec, std::string& error);

// A compressor as described, or null with a reason in error (an out-of-range window, say).
std::unique_ptr<FolderCompressor> MakeCompressor(const CompressionSpec& spec, std::string& error);

// One per kind, each in its own folder of builder/.
std::unique_ptr<FolderCompressor> MakeStoredCompressor();
std::unique_ptr<FolderCompressor> MakeMszipCompressor(int level, std::string& error);
std::unique_ptr<FolderCompressor> MakeQuantumCompressor(int windowBits, int level, std::string& error);
// How many processors a compression as described works on at once.
int CompressionThreads(const CompressionSpec& spec);

std::unique_ptr<FolderCompressor> MakeLzxCompressor(int windowBits, int level, std::string& error,
                                                   uint32_t segmentBytes = 0, int threads = 0);

}  // namespace builder
