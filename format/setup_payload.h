#pragma once
// The payload that makes setup.exe self-extracting, shared by the writer (builder/) and the
// launcher that reads it. The file is:
//
//   launcher program | entry 0 | entry 1 | ... | directory | trailer | [certificate table]
//
// Entries are the files to extract (install.exe, the setup package, its cabinets), one after
// another from the end of the launcher program, each stored as it is or LZX-compressed (the
// writer compresses install.exe and the package; the cabinets are compressed already). The
// directory names them, with offset, size and SHA-256 of the bytes as stored, the storage
// method, and the size and SHA-256 once extracted. The trailer, the last bytes of the payload,
// locates the directory and carries the directory's SHA-256. An Authenticode signature appends
// its certificate table after the payload (aligned to 8 bytes, so up to 7 zero bytes may come
// between); the PE security directory says where it starts, and the payload ends there.
//
// Every number is little-endian (format/little_endian.h).
#include <cstddef>
#include <cstdint>

#include "format/cabinet_format.h"
#include "format/lzx_constants.h"

namespace format::payload {

inline constexpr size_t SHA256_SIZE = 32;
inline constexpr uint32_t FORMAT_VERSION = 2;
inline constexpr uint8_t TRAILER_MAGIC[8] = {'V', 't', 'S', 'e', 't', 'u', 'p', 0x1A};

// The trailer: fixed size, the last bytes of the payload. Every field is checked by the reader;
// no byte of it is unused.
namespace trailer {
inline constexpr size_t MAGIC = 0;              // 8 bytes, TRAILER_MAGIC
inline constexpr size_t VERSION = 8;            // u32, FORMAT_VERSION
inline constexpr size_t TRAILER_SIZE = 12;      // u32, SIZE (lets a later version grow it)
inline constexpr size_t PAYLOAD_OFFSET = 16;    // u64, file offset of entry 0 (the launcher's size)
inline constexpr size_t DIRECTORY_OFFSET = 24;  // u64, file offset of the directory
inline constexpr size_t DIRECTORY_SIZE = 32;    // u32, bytes of the directory
inline constexpr size_t ENTRY_COUNT = 36;       // u32, entries in the directory
inline constexpr size_t DIRECTORY_HASH = 40;    // SHA256_SIZE bytes: SHA-256 of the directory
inline constexpr size_t SIZE = DIRECTORY_HASH + SHA256_SIZE;
static_assert(MAGIC + sizeof TRAILER_MAGIC == VERSION);
static_assert(VERSION + 4 == TRAILER_SIZE && TRAILER_SIZE + 4 == PAYLOAD_OFFSET);
static_assert(PAYLOAD_OFFSET + 8 == DIRECTORY_OFFSET && DIRECTORY_OFFSET + 8 == DIRECTORY_SIZE);
static_assert(DIRECTORY_SIZE + 4 == ENTRY_COUNT && ENTRY_COUNT + 4 == DIRECTORY_HASH);
static_assert(SIZE == 72);
}  // namespace trailer

// The directory: the setup's description, then one record per entry, in file order.
//
//   description: four strings, each a u16 length and that many bytes (no terminating zero):
//                application name, application id, package entry name, installer entry name
//   entry:       u64 offset | u64 size | SHA-256 (32 bytes) | u8 method | u8 window bits |
//                u64 extracted size | extracted SHA-256 (32 bytes) | u16 name length | name bytes
//
// Entries lie back to back: entry 0 starts at the payload offset, each next one where the one
// before ends, and the last ends where the directory starts. Offset, size and SHA-256 are those
// of the bytes as stored, checked before anything is written; the extracted size and SHA-256
// are those of the file they give (the same as stored for a stored entry), checked as it is
// written: a stream that decodes cleanly to the wrong bytes (a last frame cut short, say) is
// found too.
inline constexpr int DESCRIPTION_STRING_COUNT = 4;
namespace entry {
inline constexpr size_t OFFSET = 0;                        // u64
inline constexpr size_t SIZE = 8;                          // u64, bytes as stored
inline constexpr size_t HASH = 16;                         // SHA256_SIZE bytes
inline constexpr size_t METHOD = HASH + SHA256_SIZE;       // u8, Method
inline constexpr size_t WINDOW_BITS = METHOD + 1;          // u8, LZX: the window; stored: 0
inline constexpr size_t EXTRACTED_SIZE = WINDOW_BITS + 1;  // u64, bytes once extracted
inline constexpr size_t EXTRACTED_HASH = EXTRACTED_SIZE + 8;         // SHA256_SIZE bytes
inline constexpr size_t NAME_LENGTH = EXTRACTED_HASH + SHA256_SIZE;  // u16, then the name
inline constexpr size_t FIXED_SIZE = NAME_LENGTH + 2;                // bytes before the name
static_assert(OFFSET + 8 == SIZE && SIZE + 8 == HASH);
static_assert(METHOD == 48 && EXTRACTED_SIZE == 50 && EXTRACTED_HASH == 58);
static_assert(FIXED_SIZE == 92);
}  // namespace entry

// How an entry's bytes are stored.
enum class Method : uint8_t {
    Stored = 0,  // as they are: the extracted size is the stored size, window bits 0
    Lzx = 1,     // LZX frames (below)
};

// An LZX entry is one LZX stream cut into frames of LZX_FRAME_SIZE extracted bytes (the last
// may be shorter), as a cabinet's data blocks cut it: each frame is a u16 count of its
// compressed bytes, then those bytes. The extracted size says how many frames there are;
// the entry's bytes end with the last frame. The window is a cabinet's LZX window
// (format::cab::LZX_MIN_WINDOW_BITS to LZX_MAX_WINDOW_BITS).
inline constexpr uint32_t LZX_FRAME_SIZE = format::cab::BLOCK_SIZE;
inline constexpr size_t LZX_FRAME_HEADER = 2;                       // u16 compressed bytes
inline constexpr uint32_t LZX_MAX_FRAME_BYTES = LZX_FRAME_SIZE + lzx::BLOCK_INPUT_ALLOWANCE;  // a frame that does not compress
inline constexpr uint64_t LZX_MAX_EXTRACTED_SIZE = uint64_t{1} << 30;  // 32768 frames
static_assert(LZX_FRAME_SIZE == 32768);
static_assert(LZX_MAX_FRAME_BYTES <= 0xFFFF, "a frame's size fits its u16");

// Limits the writer keeps and the reader enforces.
inline constexpr size_t MAX_NAME_LENGTH = 200;         // an entry name: a plain file name
inline constexpr size_t MAX_STRING_LENGTH = 1024;      // a description string
inline constexpr uint32_t MAX_ENTRY_COUNT = 65535;
inline constexpr uint32_t MAX_DIRECTORY_SIZE = 32u << 20;
static_assert(MAX_DIRECTORY_SIZE >= DESCRIPTION_STRING_COUNT * (2 + MAX_STRING_LENGTH) +
                                        MAX_ENTRY_COUNT * (entry::FIXED_SIZE + MAX_NAME_LENGTH));

// A signed file: the certificate table starts on an 8-byte boundary, so zero bytes may pad the
// payload's end up to it.
inline constexpr size_t CERTIFICATE_ALIGNMENT = 8;

}  // namespace format::payload
