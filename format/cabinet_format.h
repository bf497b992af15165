#pragma once
// The cabinet container ("MSCF", version 1.3), shared by the reader (cabinet/) and the writer
// (builder/cab_writer.cpp). Every number is little-endian (format/little_endian.h). A cabinet is:
//
//   header | [reserve sizes | header reserve] | [previous cabinet, disk] | [next cabinet, disk] |
//   folder entries | file entries | data blocks
//
// The names are zero-terminated strings of at most 255 characters. Each folder entry is
// followed by the folder reserve bytes, each data block header by the data reserve bytes (the
// sizes given after the header when FLAG_RESERVE is set, else none).
#include <cstddef>
#include <cstdint>

namespace format::cab {

inline constexpr uint8_t SIGNATURE[4] = {'M', 'S', 'C', 'F'};
inline constexpr uint8_t VERSION_MINOR = 3;
inline constexpr uint8_t VERSION_MAJOR = 1;
inline constexpr uint16_t VERSION = VERSION_MAJOR << 8 | VERSION_MINOR;  // as the u16 at header::VERSION reads
static_assert(VERSION == 0x0103);

// The header's fixed part.
namespace header {
inline constexpr size_t SIGNATURE = 0;        // 4 bytes, format::cab::SIGNATURE
inline constexpr size_t RESERVED1 = 4;        // u32, 0
inline constexpr size_t CABINET_SIZE = 8;     // u32 cbCabinet: bytes of the whole cabinet
inline constexpr size_t RESERVED2 = 12;       // u32, 0
inline constexpr size_t FILES_OFFSET = 16;    // u32 coffFiles: where file entry 0 begins
inline constexpr size_t RESERVED3 = 20;       // u32, 0
inline constexpr size_t VERSION = 24;         // u8 minor, u8 major
inline constexpr size_t FOLDER_COUNT = 26;    // u16 cFolders
inline constexpr size_t FILE_COUNT = 28;      // u16 cFiles
inline constexpr size_t FLAGS = 30;           // u16, FLAG_* bits
inline constexpr size_t SET_ID = 32;          // u16 setID, the same in every cabinet of a set
inline constexpr size_t CABINET_INDEX = 34;   // u16 iCabinet, 0 for the first of a set
inline constexpr size_t SIZE = 36;
static_assert(SIGNATURE + sizeof format::cab::SIGNATURE == RESERVED1 && RESERVED1 + 4 == CABINET_SIZE);
static_assert(CABINET_SIZE + 4 == RESERVED2 && RESERVED2 + 4 == FILES_OFFSET && FILES_OFFSET + 4 == RESERVED3);
static_assert(RESERVED3 + 4 == VERSION && VERSION + 2 == FOLDER_COUNT && FOLDER_COUNT + 2 == FILE_COUNT);
static_assert(FILE_COUNT + 2 == FLAGS && FLAGS + 2 == SET_ID && SET_ID + 2 == CABINET_INDEX);
static_assert(CABINET_INDEX + 2 == SIZE && SIZE == 36);
}  // namespace header

// Header flag bits.
inline constexpr uint16_t FLAG_PREVIOUS = 0x0001;  // previous cabinet and disk names present
inline constexpr uint16_t FLAG_NEXT = 0x0002;      // next cabinet and disk names present
inline constexpr uint16_t FLAG_RESERVE = 0x0004;   // reserve sizes and header reserve present

// The reserve sizes right after the header (only with FLAG_RESERVE).
namespace reserve_sizes {
inline constexpr size_t HEADER = 0;  // u16 cbCFHeader: bytes of the header reserve that follows
inline constexpr size_t FOLDER = 2;  // u8 cbCFFolder: reserve bytes after each folder entry
inline constexpr size_t DATA = 3;    // u8 cbCFData: reserve bytes after each data block header
inline constexpr size_t SIZE = 4;
static_assert(HEADER + 2 == FOLDER && FOLDER + 1 == DATA && DATA + 1 == SIZE);
}  // namespace reserve_sizes

// A folder entry's fixed part.
namespace folder {
inline constexpr size_t DATA_OFFSET = 0;   // u32 coffCabStart: where the folder's first block lies
inline constexpr size_t BLOCK_COUNT = 4;   // u16 cCFData: the folder's blocks in this cabinet
inline constexpr size_t TYPE_COMPRESS = 6; // u16 typeCompress (below)
inline constexpr size_t SIZE = 8;
static_assert(DATA_OFFSET + 4 == BLOCK_COUNT && BLOCK_COUNT + 2 == TYPE_COMPRESS && TYPE_COMPRESS + 2 == SIZE);
}  // namespace folder

// A file entry's fixed part; the zero-terminated name follows.
namespace file {
inline constexpr size_t SIZE_OF_FILE = 0;   // u32 cbFile
inline constexpr size_t FOLDER_OFFSET = 4;  // u32 uoffFolderStart: where its bytes begin in the folder
inline constexpr size_t FOLDER_INDEX = 8;   // u16 iFolder, or one of the FOLDER_CONTINUED_* values
inline constexpr size_t DATE = 10;          // u16, DOS date
inline constexpr size_t TIME = 12;          // u16, DOS time
inline constexpr size_t ATTRIBUTES = 14;    // u16
inline constexpr size_t SIZE = 16;
static_assert(SIZE_OF_FILE + 4 == FOLDER_OFFSET && FOLDER_OFFSET + 4 == FOLDER_INDEX);
static_assert(FOLDER_INDEX + 2 == DATE && DATE + 2 == TIME && TIME + 2 == ATTRIBUTES && ATTRIBUTES + 2 == SIZE);
}  // namespace file

// A data block header's fixed part; the reserve bytes and then the compressed data follow.
namespace data {
inline constexpr size_t CHECKSUM = 0;           // u32 csum, 0 for none
inline constexpr size_t COMPRESSED_SIZE = 4;    // u16 cbData
inline constexpr size_t UNCOMPRESSED_SIZE = 6;  // u16 cbUncomp; 0 in a block's part that goes on in the next cabinet
inline constexpr size_t SIZE = 8;
static_assert(CHECKSUM + 4 == COMPRESSED_SIZE && COMPRESSED_SIZE + 2 == UNCOMPRESSED_SIZE && UNCOMPRESSED_SIZE + 2 == SIZE);
}  // namespace data

// Names (cabinet, disk, file) hold at most this many characters before their zero.
inline constexpr size_t MAX_NAME_LENGTH = 255;

// iFolder values of file entries that belong to a folder spanning cabinets.
inline constexpr uint16_t FOLDER_CONTINUED_FROM_PREV = 0xFFFD;
inline constexpr uint16_t FOLDER_CONTINUED_TO_NEXT = 0xFFFE;
inline constexpr uint16_t FOLDER_CONTINUED_BOTH = 0xFFFF;

// File attribute bit meaning "run after extraction".
inline constexpr uint16_t ATTRIBUTE_RUN_AFTER = 0x40;
// File attribute bit meaning "the name is UTF-8"; without it the name is in a code page.
inline constexpr uint16_t ATTRIBUTE_NAME_IS_UTF8 = 0x80;

// Uncompressed bytes of every data block but a folder's last.
inline constexpr uint32_t BLOCK_SIZE = 0x8000;
// Counts are 16-bit: at most this many folders, files and blocks of a folder in one cabinet.
inline constexpr uint32_t MAX_COUNT = 0xFFFF;
// Offsets are read with signed 32-bit seeks: no cabinet grows beyond this.
inline constexpr uint32_t MAX_CABINET_SIZE = 0x7FFFFFFF;

// typeCompress: the kind in the low four bits, Quantum's level in the next four, the window
// (log2 of its bytes) of LZX and Quantum in bits 8 to 12.
enum CompressionType : uint16_t {
    TYPE_NONE = 0,
    TYPE_MSZIP = 1,
    TYPE_QUANTUM = 2,
    TYPE_LZX = 3,
};
inline constexpr uint16_t TYPE_MASK = 0x000F;
inline constexpr unsigned WINDOW_BITS_SHIFT = 8;
inline constexpr uint16_t WINDOW_BITS_MASK = 0x1F;  // after the shift
inline constexpr int LZX_MIN_WINDOW_BITS = 15;
inline constexpr int LZX_MAX_WINDOW_BITS = 21;
inline constexpr int QUANTUM_MIN_WINDOW_BITS = 10;
inline constexpr int QUANTUM_MAX_WINDOW_BITS = 21;
static_assert(LZX_MAX_WINDOW_BITS <= WINDOW_BITS_MASK && QUANTUM_MAX_WINDOW_BITS <= WINDOW_BITS_MASK);

inline constexpr uint16_t CompressionKind(uint16_t typeCompress) { return typeCompress & TYPE_MASK; }
inline constexpr uint32_t WindowBits(uint16_t typeCompress) {
    return (typeCompress >> WINDOW_BITS_SHIFT) & WINDOW_BITS_MASK;
}
inline constexpr uint16_t MakeTypeCompress(CompressionType kind, int windowBits = 0) {
    return static_cast<uint16_t>(kind | windowBits << WINDOW_BITS_SHIFT);
}
static_assert(MakeTypeCompress(TYPE_LZX, 21) == 0x1503 && MakeTypeCompress(TYPE_QUANTUM, 10) == 0x0A02);
static_assert(CompressionKind(0x1503) == TYPE_LZX && WindowBits(0x1503) == 21);

}  // namespace format::cab
