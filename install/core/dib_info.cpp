/*
 * Checks device-independent bitmaps and gives views of the package's images. ReadDibPicture takes
 * a whole BMP file, rejects header kinds, bit counts, compressions and row orders it does not
 * draw, and uses DibColorTableSize, which builds on DibColorCount, to find where the pixel rows
 * begin. It then requires the table and the rows to lie inside the file's bytes. It copies the
 * header into the picture in its 40-byte form, with the bit masks or at most 256 palette entries
 * behind it. PackageImage cuts one of four images out of block 1 by summing the sizes held in the
 * settings.
 */
#include "install/core/dib_info.h"

#include <cstring>

#include "format/little_endian.h"

namespace {

using format::Load16;
using format::Load32;
using format::Store32;

// The later information headers keep the 40-byte header's fields at the same places.
bool IsInfoHeaderKind(uint32_t size) { return size == 40 || size == 108 || size == 124; }

// Palette entries implied by the bit count alone; 16, 24 and 32 bits give 0, so those formats have
// no table unless a used-colour count is set.
uint32_t EntriesForBits(uint16_t bitCount) {
    switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

// Run-length coding is accepted only bottom-up and only at its own bit count, so a top-down RLE8
// picture or an RLE8 picture with 4 bits is not drawn.
bool DrawnFormat(uint16_t bitCount, uint32_t compression, bool topDown) {
    switch (compression) {
    case DIB_RGB:
        return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
    case DIB_RLE8: return bitCount == 8 && !topDown;
    case DIB_RLE4: return bitCount == 4 && !topDown;
    case DIB_BITFIELDS: return bitCount == 16 || bitCount == 32;
    default: return false;
    }
}

}  // namespace

uint32_t DibColorCount(std::span<const uint8_t> header) {
    if (header.size() < 4) return 0;
    const uint32_t size = Load32(header.data());
    // A header of any other size is read at the 12-byte core layout's offset.
    const size_t bitsAt = IsInfoHeaderKind(size) ? 14 : 10;
    if (header.size() < bitsAt + 2) return 0;
    uint32_t count = EntriesForBits(Load16(header.data() + bitsAt));
    if (IsInfoHeaderKind(size)) {
        // The used-colour count sits at offset 32, so 36 bytes are needed to read it.
        if (header.size() < 36) return 0;
        const uint32_t used = Load32(header.data() + 32);
        // A non-zero used count overrides the implied count either way: 8 bits with 16 used gives
        // 16, and 1000 used gives 1000, with no cap here.
        if (used != 0) count = used;
    }
    return count;
}

uint64_t DibColorTableSize(std::span<const uint8_t> header) {
    // Only the exact 40-byte header has its masks behind it; the 108 and 124-byte headers hold
    // them inside, so they fall through to the colour count.
    if (header.size() >= 20 && Load32(header.data()) == DIB_INFO_HEADER_SIZE) {
        const uint16_t bitCount = Load16(header.data() + 14);
        if ((bitCount == 16 || bitCount == 32) && Load32(header.data() + 16) == DIB_BITFIELDS) return 12;
    }
    // Done in 64 bits so that a used count of 0xFFFFFFFF gives 0x3FFFFFFFC rather than wrapping.
    return 4ull * DibColorCount(header);
}

bool ReadDibPicture(std::span<const uint8_t> file, DibPicture& picture) {
    // Cleared first so that a false return leaves no part of an earlier picture behind.
    picture = DibPicture{};
    if (file.size() < BMP_FILE_HEADER_SIZE + DIB_INFO_HEADER_SIZE) return false;
    const std::span<const uint8_t> header = file.subspan(BMP_FILE_HEADER_SIZE);
    const uint32_t headerSize = Load32(header.data());
    if (!IsInfoHeaderKind(headerSize) || headerSize > header.size()) return false;

    const int32_t width = static_cast<int32_t>(Load32(header.data() + 4));
    const int32_t rawHeight = static_cast<int32_t>(Load32(header.data() + 8));
    const uint16_t bitCount = Load16(header.data() + 14);
    const uint32_t compression = Load32(header.data() + 16);
    const uint32_t codedSize = Load32(header.data() + 20);
    const bool topDown = rawHeight < 0;
    // INT32_MIN is rejected because negating it to get the height would overflow.
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return false;
    if (!DrawnFormat(bitCount, compression, topDown)) return false;
    const int32_t height = topDown ? -rawHeight : rawHeight;

    // The colour table (or the masks of a 40-byte header) follows the header; the rows follow
    // the table. Everything must lie inside the file.
    const uint64_t tableSize = DibColorTableSize(header);
    const uint64_t rowsAt = uint64_t{headerSize} + tableSize;
    // Every size here is 64-bit, so a huge table size from the file cannot wrap past this check.
    if (rowsAt > header.size()) return false;
    const uint64_t rowsAvailable = header.size() - rowsAt;
    uint64_t rowsSize;
    if (compression == DIB_RLE8 || compression == DIB_RLE4) {
        rowsSize = codedSize;  // the decoder stops at the coded size
        if (rowsSize == 0) return false;
    } else {
        // Rows are padded to 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes per
        // row.
        const uint64_t stride = (uint64_t{static_cast<uint32_t>(width)} * bitCount + 31) / 32 * 4;
        rowsSize = stride * static_cast<uint32_t>(height);
    }
    if (rowsSize > rowsAvailable) return false;

    // Our own copy of the header, in the 40-byte form, with at most 256 colours behind it, so
    // that drawing never looks past what the file holds, whatever its counts say.
    std::memcpy(picture.info, header.data(), DIB_INFO_HEADER_SIZE);
    Store32(picture.info, DIB_INFO_HEADER_SIZE);
    size_t behind = 0;
    const uint32_t colorCount = DibColorCount(header);
    if (compression == DIB_BITFIELDS) {
        // The masks follow a 40-byte header; the later headers hold them at offset 40.
        std::memcpy(picture.info + DIB_INFO_HEADER_SIZE, header.data() + DIB_INFO_HEADER_SIZE, 12);
        behind = 12;
        // The used count is zeroed because the bytes behind the header are masks, not palette
        // entries.
        Store32(picture.info + 32, 0);
    } else if (bitCount <= 8) {
        // The cap keeps the copy inside info's 1024 table bytes; since copied never exceeds
        // colorCount, the earlier rowsAt check has already shown these bytes are in the file.
        const uint32_t copied = colorCount < DIB_PALETTE_LIMIT ? colorCount : DIB_PALETTE_LIMIT;
        std::memcpy(picture.info + DIB_INFO_HEADER_SIZE, header.data() + headerSize, size_t{4} * copied);
        behind = size_t{4} * copied;
        Store32(picture.info + 32, copied);
        picture.paletteCount = copied;
        picture.paletteEntries = header.data() + headerSize;
    } else {
        Store32(picture.info + 32, 0);  // a table of hints only; not needed for drawing
    }
    // The important-colour count is cleared as well, so nothing in the copy refers to entries that
    // were not copied.
    Store32(picture.info + 36, 0);
    picture.infoSize = DIB_INFO_HEADER_SIZE + behind;
    picture.width = width;
    picture.height = height;
    picture.bitCount = bitCount;
    picture.bits = header.data() + rowsAt;
    picture.bitsSize = static_cast<size_t>(rowsSize);
    return true;
}

// The images lie end to end, so an image's offset is the sum of the sizes before it: with sizes
// {100, 200, 0, 50}, image 4 starts at 300 and is 50 bytes long.
std::span<const uint8_t> PackageImage(std::span<const uint8_t> block, const SetupSettings& settings, int image) {
    const uint32_t sizes[4] = {settings.BackgroundBitmapSize, settings.BackgroundBitmapSizeTrueColor,
                               settings.LogoBitmapSize, settings.LogoBitmapSizeTrueColor};
    if (image < 1 || image > 4 || sizes[image - 1] == 0) return {};
    uint64_t offset = 0;
    for (int i = 0; i < image - 1; ++i) offset += sizes[i];
    const uint64_t size = sizes[image - 1];
    // Written as size > block.size() - offset, after offset is known to fit, so the test cannot
    // overflow.
    if (offset > block.size() || size > block.size() - offset) return {};
    return block.subspan(static_cast<size_t>(offset), static_cast<size_t>(size));
}
