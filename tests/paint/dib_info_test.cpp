/*
 * Checks the bitmap helpers used for painting on bytes built by hand: DibColorCount and
 * DibColorTableSize on bare information headers, ReadDibPicture on whole BMP files, and
 * PackageImage on a block of images laid back to back. InfoHeader and BmpFile write little-endian
 * fields at the BMP offsets, so each case sets only the fields under test and leaves the rest
 * zero. A successful read leaves a header copy of 40 bytes plus any masks and palette, pointers
 * into the file's rows, and sizes. Each refusal case breaks one bound, several by a single byte.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "install/core/dib_info.h"

namespace {

// Little-endian, low byte first, as every multi-byte BMP field is stored.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// An information header of the given size with the fields painting reads.
std::vector<uint8_t> InfoHeader(uint32_t size, int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0,
                                uint32_t used = 0) {
    // The buffer has at least 40 bytes so the writes up to offset 35 stay inside it; a 12-byte
    // core header is cut back after its four fields are written.
    std::vector<uint8_t> h(size < 40 ? 40 : size, 0);
    Put32(h, 0, size);
    // The core header has 16-bit width, height, planes and bit count at offsets 4 to 10, and no
    // compression or used-colour fields.
    if (size == 12) {
        Put16(h, 4, static_cast<uint16_t>(width));
        Put16(h, 6, static_cast<uint16_t>(height));
        Put16(h, 8, 1);
        Put16(h, 10, bits);
        h.resize(12);
        return h;
    }
    Put32(h, 4, static_cast<uint32_t>(width));
    Put32(h, 8, static_cast<uint32_t>(height));
    Put16(h, 12, 1);
    Put16(h, 14, bits);
    // Offset 16 is the compression, offset 32 the used-colour count; offset 20, the coded size, is
    // left zero here and set by the run-length cases.
    Put32(h, 16, compression);
    Put32(h, 32, used);
    return h;
}

// A whole BMP file: file header, information header, table bytes, row bytes.
std::vector<uint8_t> BmpFile(const std::vector<uint8_t>& header, size_t tableBytes, size_t rowBytes) {
    // Only the "BM" signature of the 14-byte file header is filled; the tests expect the reader to
    // find the header at byte 14 and the rows behind the table without the offset field.
    std::vector<uint8_t> file(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    file.insert(file.end(), header.begin(), header.end());
    // Table bytes count upwards, so a palette entry copied from the wrong place would differ from
    // the expected bytes.
    for (size_t i = 0; i < tableBytes; ++i) file.push_back(static_cast<uint8_t>(i));
    // Row bytes are 0x5A, which tells them apart from the table and from zero fill.
    file.insert(file.end(), rowBytes, 0x5A);
    return file;
}

std::vector<uint8_t> Shortened(std::vector<uint8_t> file) {
    file.pop_back();
    return file;
}

TEST(DibColorCount, BitCountsUsedCountsAndHeaderKinds) {
    struct Case {
        uint32_t size;
        uint16_t bits;
        uint32_t used;
        uint32_t count;
    } cases[] = {
        {40, 1, 0, 2},     {40, 4, 0, 16},     {40, 8, 0, 256},   {40, 24, 0, 0},     {40, 16, 0, 0},
        {40, 8, 17, 17},   {40, 24, 5, 5},     {40, 2, 0, 0},     {108, 8, 0, 256},   {124, 4, 3, 3},
        {12, 8, 0, 256},   {12, 24, 0, 0},
    };
    // Indexed depths give 1 << bits colours unless the used count is non-zero, so {40, 8, 17}
    // gives 17 and {40, 24, 5} gives 5; 2 bits gives 0, and a 12-byte header has no used count, so
    // {12, 8} gives 256.
    for (const Case& c : cases) {
        const std::vector<uint8_t> h = InfoHeader(c.size, 4, 4, c.bits, 0, c.used);
        EXPECT_EQ(DibColorCount(h), c.count) << c.size << "/" << c.bits << "/" << c.used;
    }
}

TEST(DibColorCount, ShortBytesGiveZero) {
    const std::vector<uint8_t> h = InfoHeader(40, 4, 4, 8);
    EXPECT_EQ(DibColorCount(std::span(h).first(3)), 0u);
    EXPECT_EQ(DibColorCount(std::span(h).first(20)), 0u);  // used-colour count not reachable
}

TEST(DibColorTableSize, MasksOrFourBytesPerEntry) {
    // Bit masks on a 40-byte header at 16 or 32 bits are three 4-byte masks, 12 bytes; at 24 bits
    // they take nothing.
    EXPECT_EQ(DibColorTableSize(InfoHeader(40, 4, 4, 16, DIB_BITFIELDS)), 12u);
    EXPECT_EQ(DibColorTableSize(InfoHeader(40, 4, 4, 32, DIB_BITFIELDS)), 12u);
    EXPECT_EQ(DibColorTableSize(InfoHeader(40, 4, 4, 24, DIB_BITFIELDS)), 0u);
    // 256 entries of 4 bytes each: 1024.
    EXPECT_EQ(DibColorTableSize(InfoHeader(40, 4, 4, 8)), 1024u);
    EXPECT_EQ(DibColorTableSize(InfoHeader(40, 4, 4, 8, 0, 0xFFFFFFFF)), 4ull * 0xFFFFFFFF);  // no wrap
    // Headers of 108 bytes and more carry the masks inside themselves, so nothing follows them.
    EXPECT_EQ(DibColorTableSize(InfoHeader(108, 4, 4, 16, DIB_BITFIELDS)), 0u);  // masks inside the header
}

TEST(ReadDibPicture, DrawsTheKindsItSupports) {
    DibPicture p;
    // 8 bits, 3 x 2: rows of 4 bytes after a 256-entry table.
    const std::vector<uint8_t> eightBits = BmpFile(InfoHeader(40, 3, 2, 8), 1024, 8);
    ASSERT_TRUE(ReadDibPicture(eightBits, p));
    // The rows start after the 14-byte file header, the 40-byte information header and the
    // 1024-byte table: 1078 bytes in.
    EXPECT_EQ(p.bits, eightBits.data() + 14 + 40 + 1024);
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(p.paletteCount, 256u);
    // Width 3 at 8 bits is 3 bytes per row, padded to 4, so two rows take 8 bytes.
    EXPECT_EQ(p.bitsSize, 8u);
    EXPECT_EQ(p.bits[0], 0x5A);
    // The header copy holds the 40-byte header followed by the whole 1024-byte table.
    EXPECT_EQ(p.infoSize, 40u + 1024u);

    // 24 bits top-down: drawn, height made positive, rows of 12 bytes.
    ASSERT_TRUE(ReadDibPicture(BmpFile(InfoHeader(40, 3, -2, 24), 0, 24), p));
    // Width 3 at 24 bits is 9 bytes per row, padded to 12, so two rows take 24 bytes.
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(p.paletteCount, 0u);
    int32_t storedHeight;
    std::memcpy(&storedHeight, p.info + 8, 4);
    EXPECT_EQ(storedHeight, -2);  // the copy keeps the direction of the rows

    // A 124-byte header with bit masks: our copy is a 40-byte header followed by the masks.
    std::vector<uint8_t> v5 = InfoHeader(124, 2, 2, 32, DIB_BITFIELDS);
    // The three masks sit right after the first 40 header bytes, at offsets 40, 44 and 48.
    Put32(v5, 40, 0xFF0000);
    Put32(v5, 44, 0xFF00);
    Put32(v5, 48, 0xFF);
    ASSERT_TRUE(ReadDibPicture(BmpFile(v5, 0, 16), p));
    uint32_t size, red;
    std::memcpy(&size, p.info, 4);
    std::memcpy(&red, p.info + 40, 4);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(red, 0xFF0000u);
    // 40 header bytes plus 12 mask bytes.
    EXPECT_EQ(p.infoSize, 52u);

    // Run-length coded 8 bits: the coded size bounds the rows.
    std::vector<uint8_t> rle = InfoHeader(40, 4, 4, 8, DIB_RLE8, 2);
    // A coded size of 6 at offset 20; with 2 used colours the table is 8 bytes, and the file gives
    // exactly 6 row bytes.
    Put32(rle, 20, 6);
    ASSERT_TRUE(ReadDibPicture(BmpFile(rle, 8, 6), p));
    EXPECT_EQ(p.bitsSize, 6u);
    EXPECT_EQ(p.paletteCount, 2u);
}

TEST(ReadDibPicture, CopiesAtMost256ColoursWhateverTheCountSays) {
    DibPicture p;
    // 8 bits claiming 300 colours: the file holds them, the palette takes 256.
    ASSERT_TRUE(ReadDibPicture(BmpFile(InfoHeader(40, 1, 1, 8, 0, 300), 1200, 4), p));
    // 300 colours take 1200 table bytes in the file, but only 256 are copied.
    EXPECT_EQ(p.paletteCount, 256u);
    uint32_t used;
    std::memcpy(&used, p.info + 32, 4);
    // The copy's used-colour field is rewritten to match the clamped count.
    EXPECT_EQ(used, 256u);
    // 1 bit with a short table of one colour: the copy behind our header is zero-filled.
    ASSERT_TRUE(ReadDibPicture(BmpFile(InfoHeader(40, 8, 1, 1, 0, 1), 4, 4), p));
    EXPECT_EQ(p.paletteCount, 1u);
    // Byte 44 is where a second palette entry would start after the 40-byte header and the one
    // 4-byte entry the file gives.
    EXPECT_EQ(p.info[44], 0);
}

TEST(ReadDibPicture, RefusesWhatDoesNotFitOrIsNotDrawn) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"rows one byte short", BmpFile(InfoHeader(40, 3, 2, 24), 0, 23)},
        {"table cut short", BmpFile(InfoHeader(40, 1, 1, 8), 1000, 0)},
        {"huge used count", BmpFile(InfoHeader(40, 1, 1, 8, 0, 0x40000000), 16, 4)},
        {"huge width", BmpFile(InfoHeader(40, 0x7FFFFFFF, 1, 32), 0, 64)},
        {"huge height", BmpFile(InfoHeader(40, 1, 0x7FFFFFFF, 32), 0, 64)},
        {"width 0", BmpFile(InfoHeader(40, 0, 2, 24), 0, 64)},
        {"negative width", BmpFile(InfoHeader(40, -3, 2, 24), 0, 64)},
        {"height 0", BmpFile(InfoHeader(40, 3, 0, 24), 0, 64)},
        {"core header", BmpFile(InfoHeader(12, 2, 2, 24), 0, 64)},
        {"unknown header size", BmpFile(InfoHeader(64, 2, 2, 24), 0, 64)},
        {"header larger than the file", Shortened(BmpFile(InfoHeader(124, 2, 2, 24), 0, 0))},
        {"bit count 2", BmpFile(InfoHeader(40, 2, 2, 2), 16, 64)},
        {"run-length without coded size", BmpFile(InfoHeader(40, 4, 4, 8, DIB_RLE8), 1024, 64)},
        {"run-length top-down", BmpFile(InfoHeader(40, 4, -4, 8, DIB_RLE8), 1024, 64)},
        {"run-length with 24 bits", BmpFile(InfoHeader(40, 4, 4, 24, DIB_RLE8), 0, 64)},
        {"jpeg", BmpFile(InfoHeader(40, 4, 4, 0, 4), 0, 64)},
        {"bit masks with 24 bits", BmpFile(InfoHeader(40, 4, 4, 24, DIB_BITFIELDS), 12, 64)},
        {"too short for a header", std::vector<uint8_t>(53, 0)},
    };
    // Each file breaks one rule: "rows one byte short" needs 24 row bytes and has 23, "table cut
    // short" needs 1024 table bytes and has 1000, and a used count of 0x40000000 claims a 4 GiB
    // table.
    for (Case& c : cases) {
        DibPicture p;
        EXPECT_FALSE(ReadDibPicture(c.file, p)) << c.what;
    }
    std::vector<uint8_t> rle = InfoHeader(40, 4, 4, 8, DIB_RLE8, 2);
    Put32(rle, 20, 7);  // coded size one byte past the file
    DibPicture p;
    EXPECT_FALSE(ReadDibPicture(BmpFile(rle, 8, 6), p));
}

TEST(PackageImage, ImagesEndToEndInsideTheBlock) {
    std::vector<uint8_t> block(100);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);
    SetupSettings s{};
    s.BackgroundBitmapSize = 10;
    s.BackgroundBitmapSizeTrueColor = 0;
    s.LogoBitmapSize = 30;
    s.LogoBitmapSizeTrueColor = 60;
    // Images sit back to back in order 1 to 4: image 1 is bytes 0 to 9, and image 2 has size 0, so
    // it is empty.
    EXPECT_EQ(PackageImage(block, s, 1).size(), 10u);
    EXPECT_TRUE(PackageImage(block, s, 2).empty());
    ASSERT_EQ(PackageImage(block, s, 3).size(), 30u);
    // Image 3 starts at 10 + 0 = 10, and byte i of the block holds i, so its first byte is 10.
    EXPECT_EQ(PackageImage(block, s, 3)[0], 10);
    // Image 4 starts at 10 + 0 + 30 = 40 and ends at exactly 100, the block's end.
    EXPECT_EQ(PackageImage(block, s, 4).size(), 60u);
    s.LogoBitmapSizeTrueColor = 61;  // one byte past the block
    EXPECT_TRUE(PackageImage(block, s, 4).empty());
    s.BackgroundBitmapSize = 0xFFFFFFFF;  // offsets that would wrap in 32 bits
    s.BackgroundBitmapSizeTrueColor = 2;
    // 0xFFFFFFFF + 2 would wrap to 1 in 32 bits and place image 3 inside the block.
    EXPECT_TRUE(PackageImage(block, s, 3).empty());
    EXPECT_TRUE(PackageImage(block, s, 1).empty());
    // Images are numbered 1 to 4, so 0 and 5 give nothing, as does an empty block.
    EXPECT_TRUE(PackageImage(block, s, 0).empty());
    EXPECT_TRUE(PackageImage(block, s, 5).empty());
    EXPECT_TRUE(PackageImage({}, s, 2).empty());
}

}  // namespace
