// The two built-in gradients as the build generates them: the blue ramp row by row, and the
// palette picture's colour table and its dither from entry 192 at the top to entry 0 at the
// bottom. Both are read through the same checks that painting uses.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "install/core/dib_info.h"

namespace {

std::vector<uint8_t> ReadResource(const char* name) {
    std::ifstream in(std::string(VT_INSTALL_RESOURCE_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Gradients, BlueRampRows) {
    const std::vector<uint8_t> file = ReadResource("gblue.bmp");
    DibPicture picture;
    ASSERT_TRUE(ReadDibPicture(file, picture));
    EXPECT_EQ(picture.width, 8);
    EXPECT_EQ(picture.height, 768);
    EXPECT_EQ(picture.bitCount, 24);
    ASSERT_EQ(picture.bitsSize, 8u * 3 * 768);
    for (int y = 0; y < 768; ++y) {
        const uint8_t* row = picture.bits + (767 - y) * 24;  // bottom-up
        for (int x = 0; x < 8; ++x) {
            ASSERT_EQ(row[3 * x], 231 - y / 4) << y;  // blue
            ASSERT_EQ(row[3 * x + 1], 0);
            ASSERT_EQ(row[3 * x + 2], 0);
        }
    }
}

TEST(Gradients, PaletteDither) {
    const std::vector<uint8_t> file = ReadResource("gblue256.bmp");
    DibPicture picture;
    ASSERT_TRUE(ReadDibPicture(file, picture));
    EXPECT_EQ(picture.bitCount, 8);
    EXPECT_EQ(picture.height, 768);
    ASSERT_EQ(picture.paletteCount, 256u);
    for (uint32_t i = 0; i < 256; ++i) {
        const uint8_t* quad = picture.paletteEntries + 4 * i;
        const uint8_t red = i == 255 ? 255 : (i % 8) * 32, green = i == 255 ? 255 : (i / 8 % 8) * 32,
                      blue = i == 255 ? 255 : (i / 64) * 64;
        EXPECT_EQ(quad[2], red) << i;
        EXPECT_EQ(quad[1], green) << i;
        EXPECT_EQ(quad[0], blue) << i;
    }
    ASSERT_EQ(picture.bitsSize, 8u * 768);
    auto row = [&](int y) { return picture.bits + (767 - y) * 8; };
    int previousBand = 64 + 1;
    for (int y = 0; y < 768; ++y) {
        int blue = 0;
        for (int x = 0; x < 8; ++x) {
            ASSERT_TRUE(row(y)[x] == 192 || row(y)[x] == 0) << y;
            blue += row(y)[x] == 192;
        }
        if (y < 8) {
            EXPECT_EQ(blue, 8) << y;
        }
        if (y >= 760) {
            EXPECT_EQ(blue, 0) << y;
        }
    }
    // Over each band of eight rows the share of entry 192 never grows downwards.
    for (int top = 0; top < 768; top += 8) {
        int band = 0;
        for (int y = top; y < top + 8; ++y)
            for (int x = 0; x < 8; ++x) band += row(y)[x] == 192;
        EXPECT_LE(band, previousBand) << top;
        previousBand = band;
    }
}

}  // namespace
