#pragma once
// Device-independent bitmaps as they lie in block 1 of the setup package and in the built-in
// gradient resources: the header facts that painting needs, and a checked view of a whole BMP
// file that never points outside the bytes it was given.
//
// What is drawn: a BMP file whose information header is the 40-byte kind or one of the later
// kinds that begin with it (108 and 124 bytes); bit counts 1, 4, 8, 16, 24 and 32; no
// compression, bit masks (16 and 32 bits), or run-length coding (8 and 4 bits, bottom-up, with
// the coded size given in the header); bottom-up rows or, uncompressed, top-down rows (a
// negative height). Anything else, the 12-byte core header included, is left undrawn, as is a
// picture whose header, colour table or pixel rows do not fit its bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "install/core/setup_package.h"

inline constexpr size_t BMP_FILE_HEADER_SIZE = 14;
inline constexpr size_t DIB_INFO_HEADER_SIZE = 40;
inline constexpr uint32_t DIB_PALETTE_LIMIT = 256;  // a logical palette holds at most this many

enum DibCompression : uint32_t { DIB_RGB = 0, DIB_RLE8 = 1, DIB_RLE4 = 2, DIB_BITFIELDS = 3 };

// Colour-table entries of an information header: 2, 16 or 256 for 1, 4 and 8 bits (0 for
// other bit counts), replaced by a non-zero used-colour count. The bit count sits at offset 14
// of the 40-byte header and of the later headers built on it, at offset 10 of any other kind.
// 0 when the header's bytes do not reach the fields read.
uint32_t DibColorCount(std::span<const uint8_t> header);

// Bytes between the information header and the pixel rows: 12 (three bit masks) for a 40-byte
// header with 16 or 32 bits and bit-mask compression, otherwise 4 per DibColorCount entry.
// Wider than 32 bits, since the count comes from the file.
uint64_t DibColorTableSize(std::span<const uint8_t> header);

// A checked picture, ready for drawing: a 40-byte information header of our own followed by
// its colour table or bit masks (header.size() bytes in `info`), and the pixel rows, which
// point into the bytes the picture was read from.
struct DibPicture {
    alignas(4) uint8_t info[DIB_INFO_HEADER_SIZE + 4 * DIB_PALETTE_LIMIT] = {};
    size_t infoSize = 0;          // header plus the colour table or masks copied behind it
    int32_t width = 0;            // > 0
    int32_t height = 0;           // > 0, whichever way the rows run
    uint16_t bitCount = 0;
    uint32_t paletteCount = 0;    // entries for a logical palette: DibColorCount, at most 256
    const uint8_t* paletteEntries = nullptr;  // the file's colour table (4 bytes per entry)
    const uint8_t* bits = nullptr;
    size_t bitsSize = 0;
};

// Reads a whole BMP file (with its 14-byte file header, whose fields are not used: the rows
// begin right after the colour table). False, with nothing to draw, for any picture that is not
// of a drawn kind or does not fit its bytes.
bool ReadDibPicture(std::span<const uint8_t> file, DibPicture& picture);

// Image 1 to 4 of block 1: its bytes, laid end to end in that order with the sizes of the
// settings. Empty when the image's size is 0 or it does not lie wholly inside the block.
std::span<const uint8_t> PackageImage(std::span<const uint8_t> block, const SetupSettings& settings, int image);
