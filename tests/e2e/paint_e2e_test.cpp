// The background window as the user sees it: install.exe paints the Xvfb screen (1024 x 768,
// true colour) and the test reads the screen back and checks chosen pixels: the plain colour,
// the gradient's rows, package pictures tiled and stretched, the logo's corner at each
// placement, the title texts' boxes and their shadows. The wizard is hidden before each look.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "screen_pixels.h"
#include "setup_harness.h"

namespace e2e {
namespace {

// W and H must match the Xvfb screen size, since every expected corner and centre below is worked
// out from them; the last column is W - 1 = 1023.
constexpr int W = 1024, H = 768;

// The "paint-" prefix keeps these fixtures' run folders and screenshot names apart from suites
// that use the bare test name.
std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("paint-") + info->name();
}

// Puts red in the low byte, green in the next and blue in the third, the layout the colour
// settings take; BROWN {128, 64, 0} becomes 0x004080.
ColorRef Ref(Rgb c) { return c.r | c.g << 8 | c.b << 16; }

// Pure colours, so BoxOf can match pixels exactly. BROWN is the background colour every PaintSetup
// starts with, and it is what the undrawable cases expect to see.
const Rgb BLACK{0, 0, 0}, WHITE{255, 255, 255}, RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255},
    CYAN{0, 255, 255}, BROWN{128, 64, 0};

// BMP header fields are stored low byte first, so both writers emit the least significant byte
// first.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A BMP file, bottom-up; pixel(x, y) with y = 0 at the top gives a colour (24 bits) or a
// palette index (8 bits).
std::vector<uint8_t> Bmp(int width, int height, int bits, const std::vector<Rgb>& palette,
                         const std::function<uint32_t(int, int)>& pixel, int32_t claimedHeight = 0) {
    // Each row is padded to a multiple of four bytes. A 50-pixel, 24-bit row is 150 bytes and
    // rounds up to 152.
    const int stride = (width * bits / 8 + 3) & ~3;
    std::vector<uint8_t> b = {'B', 'M'};
    // Pixel rows start after the 14-byte file header, the 40-byte info header and four bytes per
    // palette colour. A three-colour palette puts them at 66.
    const uint32_t rowsAt = 14 + 40 + 4 * static_cast<uint32_t>(palette.size());
    // The file-size field always uses the real height, even when claimedHeight promises more rows.
    Put32(b, rowsAt + stride * height);
    Put32(b, 0);
    Put32(b, rowsAt);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(width));
    // A nonzero claimedHeight writes a header that promises more rows than follow, which is how
    // the tall-claim case is built.
    Put32(b, static_cast<uint32_t>(claimedHeight ? claimedHeight : height));
    Put16(b, 1);
    Put16(b, static_cast<uint16_t>(bits));
    // The six remaining info-header fields are zero, except index 4, the count of palette colours
    // used.
    for (int i = 0; i < 6; ++i) Put32(b, i == 4 ? static_cast<uint32_t>(palette.size()) : 0);
    // Palette entries are written blue, green, red, then a zero byte.
    for (const Rgb& c : palette) b.insert(b.end(), {c.b, c.g, c.r, 0});
    // Rows go out bottom first, so the pixel callback's y = 0 ends up as the file's last row.
    for (int y = height - 1; y >= 0; --y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < width; ++x) {
            const uint32_t v = pixel(x, y);
            // At 24 bits the value's top byte is written first. Pack puts blue there, so the file
            // reads blue, green, red. At 8 bits only the low byte, the palette index, is kept.
            if (bits == 24) row.insert(row.end(), {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                                                   static_cast<uint8_t>(v)});
            else row.push_back(static_cast<uint8_t>(v));
        }
        row.resize(stride, 0);
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

uint32_t Pack(Rgb c) { return static_cast<uint32_t>(c.b) << 16 | c.g << 8 | c.r; }  // blue, green, red in the file
std::vector<uint8_t> Solid24(int width, int height, Rgb c) {
    return Bmp(width, height, 24, {}, [&](int, int) { return Pack(c); });
}
// Left half one colour, right half another.
std::vector<uint8_t> Halves24(int width, int height, Rgb left, Rgb right) {
    // With width 50, columns 0-24 take left and 25-49 take right.
    return Bmp(width, height, 24, {}, [&](int x, int) { return Pack(x < width / 2 ? left : right); });
}

// A setup whose only page is the welcome page, with a borderless full-screen background.
struct PaintSetup {
    // s is a reference into fixture's settings, so fixture must be declared, and therefore
    // initialised, before it.
    SetupFixture fixture{TestName()};
    SetupSettings& s = fixture.package.settings;
    // Four pictures in the order Show concatenates them: background, its true-colour version,
    // logo, its true-colour version. An empty one contributes no bytes.
    std::vector<std::vector<uint8_t>> images{4};

    PaintSetup() {
        fixture.EnableOnly({SLOT_WELCOME});
        s.BackgroundStyle = 1;
        // Kind 0 paints the plain BackgroundColor, as PlainColourFillsTheScreen checks. Tests
        // change the kind before calling Show.
        s.BackgroundKind = 0;
        s.BackgroundColor = Ref(BROWN);
    }
    void Title(int which, const char* text, const char* font, int placement, bool shadow) {
        // which == 1 picks title 1, and any other value picks title 2. The strcpy calls need texts
        // and fonts that fit the fixed fields.
        char* textField = which == 1 ? s.TitleText1 : s.TitleText2;
        char* fontField = which == 1 ? s.TitleFont1 : s.TitleFont2;
        std::strcpy(textField, text);
        std::strcpy(fontField, font);
        (which == 1 ? s.TitlePlacement1 : s.TitlePlacement2) = placement;
        (which == 1 ? s.TitleShadow1 : s.TitleShadow2) = shadow;
    }
    // Runs install.exe, hides its wizard, and reads the screen.
    std::optional<ScreenImage> Show(const std::string& look) {
        // The block is rebuilt from images on every Show, so images and sizes changed after
        // construction take effect.
        std::vector<uint8_t>& block = fixture.package.blocks[BackgroundBitmaps];
        block.clear();
        uint32_t* sizes[4] = {&s.BackgroundBitmapSize, &s.BackgroundBitmapSizeTrueColor, &s.LogoBitmapSize,
                              &s.LogoBitmapSizeTrueColor};
        for (int i = 0; i < 4; ++i) {
            // A size left at zero is filled with its image's length. A size set beforehand is
            // kept, which lets size-past-block claim more bytes than the block holds.
            if (*sizes[i] == 0) *sizes[i] = static_cast<uint32_t>(images[i].size());
            block.insert(block.end(), images[i].begin(), images[i].end());
        }
        std::string error;
        if (!fixture.Write(error)) {
            ADD_FAILURE() << error;
            return std::nullopt;
        }
        if (!run.Start(fixture)) return std::nullopt;
        auto wizard = run.WaitForWizard();
        if (!wizard) return std::nullopt;
        // Hiding the wizard leaves only the background on screen. The pause gives the background
        // time to repaint the uncovered area before capture.
        ShowWindow(wizard->hwnd, SW_HIDE);
        Sleep(300);
        // The look is added to the screenshot name, so a test with several setups keeps one
        // picture per case.
        return CaptureScreen(TestName() + (look.empty() ? "" : "-" + look));
    }
    // Declared last, run is destroyed first, so its destructor ends install.exe before the fixture
    // goes away.
    SetupRun run;
};

TEST(Paint, PlainColourFillsTheScreen) {
    PaintSetup setup;
    setup.s.BackgroundColor = Ref({10, 200, 30});
    auto screen = setup.Show("");
    ASSERT_TRUE(screen);
    for (auto [x, y] : {std::pair{0, 0}, {W - 1, H - 1}, {512, 384}, {5, 700}})
        EXPECT_EQ(screen->At(x, y), (Rgb{10, 200, 30})) << x << "," << y;
}

TEST(Paint, GradientRowsFromTheBuiltInRamp) {
    PaintSetup setup;
    setup.s.BackgroundKind = 1;
    auto screen = setup.Show("");
    ASSERT_TRUE(screen);
    for (int y : {0, 3, 4, 100, 383, 600, 767}) {
        // The ramp's blue drops one step every four rows: y 0 to 3 give 231, y 100 gives 206, y
        // 767 gives 40. Red and green stay zero. Three columns show each row is uniform.
        const Rgb expected{0, 0, static_cast<uint8_t>(231 - y / 4)};
        EXPECT_EQ(screen->At(0, y), expected) << y;
        EXPECT_EQ(screen->At(W - 1, y), expected) << y;
        EXPECT_EQ(screen->At(517, y), expected) << y;
    }
}

TEST(Paint, PictureTiledAndStretched) {
    {
        PaintSetup setup;
        setup.s.BackgroundKind = 2;
        setup.s.StretchBackground = 0;
        setup.images[0] = Halves24(50, 40, RED, GREEN);
        auto screen = setup.Show("tiled");
        ASSERT_TRUE(screen);
        // Tiles repeat every 50 columns: x 1000 is tile 20 at column 0, so red. x 975 is column 25
        // of tile 19, so green.
        for (int x : {0, 24, 50, 74, 1000}) EXPECT_EQ(screen->At(x, 300), RED) << x;
        for (int x : {25, 49, 75, 99, 975}) EXPECT_EQ(screen->At(x, 300), GREEN) << x;
        // The picture is 40 rows tall, yet the bottom row is red, so tiling still stretches it
        // vertically.
        EXPECT_EQ(screen->At(10, H - 1), RED);  // stretched down to the window's height
    }
    {
        PaintSetup setup;
        setup.s.BackgroundKind = 2;
        setup.s.StretchBackground = 1;
        setup.images[0] = Halves24(50, 40, RED, GREEN);
        auto screen = setup.Show("stretched");
        ASSERT_TRUE(screen);
        // Stretched across 1024 columns, columns below 512 are red and the rest green. Rows 700
        // and 10 show it also covers the full height.
        for (int x : {0, 100, 500}) EXPECT_EQ(screen->At(x, 700), RED) << x;
        for (int x : {530, 900, 1023}) EXPECT_EQ(screen->At(x, 10), GREEN) << x;
    }
}

TEST(Paint, PaletteAndTrueColourImages) {
    {
        // Image 1 only, 8 bits: used on a true-colour screen, colours from its table.
        PaintSetup setup;
        setup.s.BackgroundKind = 2;
        setup.s.StretchBackground = 1;
        // Index 2 (CYAN) fills columns 0-3 and index 1 (RED) fills 4-7. Stretched, x 100 lands in
        // the cyan half and x 900 in the red half.
        setup.images[0] = Bmp(8, 8, 8, {BLUE, RED, CYAN}, [](int x, int) { return x < 4 ? 2u : 1u; });
        auto screen = setup.Show("eight-bits");
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->At(100, 100), CYAN);
        EXPECT_EQ(screen->At(900, 600), RED);
    }
    {
        // Image 2 present: it is the picture for a display without a palette.
        PaintSetup setup;
        setup.s.BackgroundKind = 2;
        setup.s.StretchBackground = 1;
        setup.images[0] = Solid24(4, 4, RED);
        // Both pictures are given. Green at the centre shows the second one is chosen on this
        // true-colour screen.
        setup.images[1] = Solid24(4, 4, GREEN);
        auto screen = setup.Show("true-colour");
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->At(300, 300), GREEN);
    }
}

TEST(Paint, WhatCantBeDrawnLeavesTheClassColour) {
    // Each case makes the picture undrawable in its own way and expects the BROWN fill at two
    // far-apart points.
    struct Case {
        const char* look;
        int kind;
        std::vector<uint8_t> image;
        uint32_t claimedSize;  // 0: the image's own size
    } cases[] = {
        {"no-block", 2, {}, 0},
        {"kind-3", 3, Solid24(4, 4, RED), 0},
        // Rows claimed far beyond the picture's bytes.
        {"tall-claim", 2, Bmp(4, 4, 24, {}, [](int, int) { return Pack(RED); }, 100000), 0},
        // A size field beyond block 1.
        {"size-past-block", 2, Solid24(4, 4, RED), 1000000},
    };
    for (const Case& c : cases) {
        PaintSetup setup;
        setup.s.BackgroundKind = c.kind;
        setup.s.StretchBackground = 1;
        setup.images[0] = c.image;
        // claimedSize 0 lets Show fill in the image's own length; a nonzero value overrides it.
        setup.s.BackgroundBitmapSize = c.claimedSize;
        auto screen = setup.Show(c.look);
        ASSERT_TRUE(screen) << c.look;
        EXPECT_EQ(screen->At(5, 5), BROWN) << c.look;
        EXPECT_EQ(screen->At(1000, 700), BROWN) << c.look;
    }
}

TEST(Paint, LogoCornerAtEachPlacement) {
    constexpr int w = 20, h = 12;
    // Expected top-left of a 20 x 12 logo for codes 0 to 13. 1004 = 1024 - 20, 756 = 768 - 12, 502
    // = 1004 / 2, 378 = 756 / 2, and 10 is an inset from the edge. Code 13 is expected at 0, 0,
    // the same as code 0.
    const std::pair<int, int> corners[] = {{0, 0},       {1004, 0},  {0, 756},   {1004, 756}, {502, 0},
                                           {502, 756},   {10, 10},   {994, 10},  {10, 746},   {994, 746},
                                           {502, 10},    {502, 746}, {502, 378}, {0, 0}};
    for (int code = 0; code <= 13; ++code) {
        PaintSetup setup;
        setup.s.BackgroundColor = Ref(BLACK);
        setup.s.LogoPlacement = code;
        setup.images[2] = Solid24(w, h, CYAN);
        auto screen = setup.Show("logo" + std::to_string(code));
        ASSERT_TRUE(screen) << code;
        // On a black background the only cyan is the logo, so the box around all cyan pixels is
        // the logo's rectangle.
        const Box box = screen->BoxOf(CYAN);
        EXPECT_EQ(box.left, corners[code].first) << code;
        EXPECT_EQ(box.top, corners[code].second) << code;
        EXPECT_EQ(box.right, corners[code].first + w - 1) << code;
        EXPECT_EQ(box.bottom, corners[code].second + h - 1) << code;
    }
}

TEST(Paint, NoLogoWhenItsFirstSizeIsZero) {
    PaintSetup setup;
    setup.s.BackgroundColor = Ref(BLACK);
    setup.images[3] = Solid24(20, 12, CYAN);  // image 4 only
    // The first logo size is forced to zero and image 3 left empty, so Show keeps it at zero even
    // though image 4 holds a logo.
    setup.s.LogoBitmapSize = 0;
    setup.images[2] = {};
    auto screen = setup.Show("");
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->BoxOf(CYAN).empty());
}

constexpr const char* FONT = "-40,0,700,0,0,0,Tahoma";

TEST(Paint, TitlesAtCornersWithShadows) {
    PaintSetup setup;
    setup.s.BackgroundColor = Ref(BLACK);
    setup.s.TextColor = Ref(WHITE);
    setup.s.ShadowColor = Ref(RED);
    setup.Title(1, "Top Left", FONT, 0, true);
    setup.Title(2, "Inset Bottom Right", FONT, 9, true);
    auto screen = setup.Show("");
    ASSERT_TRUE(screen);
    // Each title is searched for only in its own quarter, so the two texts' boxes never merge.
    const Box topLeft{0, 0, W / 2, H / 2}, bottomRight{W / 2, H / 2, W - 1, H - 1};
    const Box text1 = screen->BoxOf(WHITE, topLeft), shadow1 = screen->BoxOf(RED, topLeft);
    ASSERT_FALSE(text1.empty());
    EXPECT_LT(text1.left, 8);
    EXPECT_LT(text1.top, 15);
    EXPECT_LT(text1.bottom, 60);
    // The shadow sits one pixel right and one down, so its box ends one column and one row past
    // the text's.
    EXPECT_EQ(shadow1.right, text1.right + 1);
    EXPECT_EQ(shadow1.bottom, text1.bottom + 1);

    const Box text2 = screen->BoxOf(WHITE, bottomRight), shadow2 = screen->BoxOf(RED, bottomRight);
    ASSERT_FALSE(text2.empty());
    // Placement 9 keeps the text's right and bottom edges between 10 and 25 pixels from the
    // screen's edge.
    EXPECT_LE(text2.right, W - 1 - 10);
    EXPECT_GT(text2.right, W - 1 - 25);
    EXPECT_LE(text2.bottom, H - 1 - 10);
    EXPECT_GT(text2.bottom, H - 1 - 25);
    EXPECT_EQ(shadow2.right, text2.right + 1);
    EXPECT_EQ(shadow2.bottom, text2.bottom + 1);
}

TEST(Paint, CentredTitleShadowMovesOnlyRightAndOtherCodes) {
    {
        PaintSetup setup;
        setup.s.BackgroundColor = Ref(BLACK);
        setup.s.TextColor = Ref(WHITE);
        setup.s.ShadowColor = Ref(RED);
        setup.Title(1, "Centre", FONT, 12, true);
        setup.Title(2, "Bottom Right", FONT, 3, false);
        auto screen = setup.Show("centre");
        ASSERT_TRUE(screen);
        // middle reaches 100 rows below the centre and corner lies under it on the right, so the
        // centred and corner titles are measured separately.
        const Box middle{0, 0, W - 1, H / 2 + 100}, corner{W / 2, H / 2 + 101, W - 1, H - 1};
        const Box text = screen->BoxOf(WHITE, middle), shadow = screen->BoxOf(RED, middle);
        ASSERT_FALSE(text.empty());
        // The text box's centre must be within 4 pixels horizontally and 12 vertically of the
        // screen's centre.
        EXPECT_NEAR((text.left + text.right) / 2, W / 2, 4);
        EXPECT_NEAR((text.top + text.bottom) / 2, H / 2, 12);
        EXPECT_EQ(shadow.right, text.right + 1);
        // Not moved down. Where the face smooths its edges, the lowest rows of the shadow are
        // blended with the text, so the shadow may end higher, never lower.
        EXPECT_LE(shadow.bottom, text.bottom);
        EXPECT_GE(shadow.bottom, text.top);
        const Box text2 = screen->BoxOf(WHITE, corner);
        ASSERT_FALSE(text2.empty());
        // Placement 3 has no inset: the text reaches within 8 pixels of the right edge and 15 of
        // the bottom.
        EXPECT_GT(text2.right, W - 1 - 8);
        EXPECT_GT(text2.bottom, H - 1 - 15);
        EXPECT_TRUE(screen->BoxOf(RED, corner).empty());  // no shadow asked for
    }
    {
        PaintSetup setup;
        setup.s.BackgroundColor = Ref(BLACK);
        setup.s.TextColor = Ref(WHITE);
        setup.s.ShadowColor = Ref(RED);
        setup.Title(1, "Not drawn", FONT, 13, true);
        // Codes 13 and -1 draw no title: neither the text colour nor the shadow colour appears
        // anywhere.
        setup.Title(2, "Not drawn either", FONT, -1, true);
        auto screen = setup.Show("code13");
        ASSERT_TRUE(screen);
        EXPECT_TRUE(screen->BoxOf(WHITE).empty());
        EXPECT_TRUE(screen->BoxOf(RED).empty());
    }
}

}  // namespace
}  // namespace e2e
