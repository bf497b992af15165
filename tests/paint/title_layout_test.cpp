/*
 * Checks the layout helpers for title text and logos with fixed numbers: ParseFontSpec reading a
 * comma-separated font field of fixed width, LogoPosition choosing one of thirteen spots in a
 * client rectangle, and TextMeasureStart with PlaceText. BoxesAndAlignmentForEveryCode calls the
 * last two in order: it measures a 120 by 30 box from the corner TextMeasureStart gives, then
 * passes that box to PlaceText. Codes 0 to 12 are the valid positions, and codes 6 to 11 keep a
 * 10-pixel inset from the edges they sit against.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "install/core/title_layout.h"

namespace {

// Gives the parser a zero-filled 96-byte field, the way it is stored; text of 96 bytes or more is
// cut and fills the field with no terminating zero.
FontSpec Parse(const std::string& text) {
    char field[96] = {};
    std::memcpy(field, text.data(), text.size() < sizeof field ? text.size() : sizeof field);
    return ParseFontSpec(field, sizeof field);
}

struct FontCase {
    const char* text;
    int32_t height, width, weight;
    int italic, underline, strikeOut;
    const char* face;
};

TEST(ParseFontSpec, FieldsSeparatorRunsAndFaceNames) {
    const FontCase cases[] = {
        {"-24,0,700,1,0,0,Arial", -24, 0, 700, 1, 0, 0, "Arial"},
        // A run of commas is one separator: the later fields move forward; Arial is read as
        // the strike-out number and no face name is left.
        {"-24,,700,1,0,0,Arial", -24, 700, 1, 0, 0, 0, ""},
        {"12,5,400,0,1,1,Times New Roman, Bold", 12, 5, 400, 0, 1, 1, "Times New Roman, Bold"},
        {"12,5,400,0,1,1,,Arial", 12, 5, 400, 0, 1, 1, ",Arial"},  // the whole rest after the sixth ","
        {"  +30 , x9,  -7pt,2,3,4,Face", 30, 0, -7, 2, 3, 4, "Face"},
        {"16", 16, 0, 0, 0, 0, 0, ""},
        {",,,16,,,", 16, 0, 0, 0, 0, 0, ""},
        {"", 0, 0, 0, 0, 0, 0, ""},
        {"1,2,3,257,-1,0,F", 1, 2, 3, 1, 255, 0, "F"},  // the flags are kept as bytes
        {"99999999999,-99999999999,0,0,0,0,", INT32_MAX, INT32_MIN, 0, 0, 0, 0, ""},
    };
    // The number fields skip leading spaces and a sign, stop at the first non-digit ("-7pt" gives
    // -7, "x9" gives 0), and clamp to the int32 range.
    for (const FontCase& c : cases) {
        const FontSpec f = Parse(c.text);
        EXPECT_EQ(f.height, c.height) << c.text;
        EXPECT_EQ(f.width, c.width) << c.text;
        EXPECT_EQ(f.weight, c.weight) << c.text;
        EXPECT_EQ(f.italic, c.italic) << c.text;
        EXPECT_EQ(f.underline, c.underline) << c.text;
        EXPECT_EQ(f.strikeOut, c.strikeOut) << c.text;
        EXPECT_STREQ(f.faceName, c.face) << c.text;
    }
}

TEST(ParseFontSpec, LongFaceNamesAreCutAndFullFieldsAreSafe) {
    // Sixty characters of face name are cut to 31, leaving room for the terminating zero.
    const FontSpec f = Parse("1,1,1,1,1,1," + std::string(60, 'a'));
    EXPECT_EQ(std::strlen(f.faceName), 31u);
    // A field of 96 bytes without a zero byte inside it.
    char field[96];
    // A field with no zero byte anywhere: the parser has to stop at the field's size, not at a
    // terminator.
    std::memset(field, 'b', sizeof field);
    std::memcpy(field, "1,2,3,4,5,6,", 12);
    const FontSpec g = ParseFontSpec(field, sizeof field);
    EXPECT_EQ(g.strikeOut, 6);
    // The 84 'b' bytes after the sixth comma are cut to 31.
    EXPECT_EQ(std::string(g.faceName), std::string(31, 'b'));
}

TEST(LogoPosition, TheThirteenSpotsAndOthers) {
    const PlacementRect client{0, 0, 1024, 768};
    const int w = 100, h = 51;
    // For a 1024 by 768 client and a 100 by 51 logo, the right edge is 1024 - 100 = 924, the
    // bottom 768 - 51 = 717, and the centre (924 / 2, 717 / 2) = (462, 358); codes 6 to 11 move 10
    // pixels inwards, giving 914 and 707.
    const PlacementPoint expected[] = {{0, 0},       {924, 0},   {0, 717},   {924, 717}, {462, 0},
                                       {462, 717},   {10, 10},   {914, 10},  {10, 707},  {914, 707},
                                       {462, 10},    {462, 707}, {462, 358}};
    for (int code = 0; code < 13; ++code) EXPECT_EQ(LogoPosition(code, client, w, h), expected[code]) << code;
    // Codes outside 0 to 12 put the logo at the client's origin.
    EXPECT_EQ(LogoPosition(13, client, w, h), (PlacementPoint{0, 0}));
    EXPECT_EQ(LogoPosition(-1, client, w, h), (PlacementPoint{0, 0}));
    // Halving rounds toward zero, also for a logo wider than the window.
    EXPECT_EQ(LogoPosition(12, {0, 0, 10, 10}, 13, 13), (PlacementPoint{-1, -1}));
}

TEST(PlaceText, MeasureStartsAtTheInsetSides) {
    const PlacementRect client{0, 0, 800, 600};
    // Codes 6 to 11 start measuring 10 pixels in from the edges the text sits against, for example
    // left and top for 6 and top and right for 7; every other code measures from the full client.
    EXPECT_EQ(TextMeasureStart(0, client), client);
    EXPECT_EQ(TextMeasureStart(6, client), (PlacementRect{10, 10, 800, 600}));
    EXPECT_EQ(TextMeasureStart(7, client), (PlacementRect{0, 10, 790, 600}));
    EXPECT_EQ(TextMeasureStart(8, client), (PlacementRect{10, 0, 800, 590}));
    EXPECT_EQ(TextMeasureStart(9, client), (PlacementRect{0, 0, 790, 590}));
    EXPECT_EQ(TextMeasureStart(10, client), (PlacementRect{0, 10, 800, 600}));
    EXPECT_EQ(TextMeasureStart(11, client), (PlacementRect{0, 0, 800, 590}));
    EXPECT_EQ(TextMeasureStart(12, client), client);
}

TEST(PlaceText, BoxesAndAlignmentForEveryCode) {
    const PlacementRect client{0, 0, 800, 600};
    const int w = 120, h = 30;
    struct Expect {
        PlacementRect box;
        TextAlign align;
    } expected[] = {
        {{0, 0, 120, 30}, TextAlign::Left},       {{0, 0, 800, 30}, TextAlign::Right},
        {{0, 570, 120, 600}, TextAlign::Left},    {{0, 570, 800, 600}, TextAlign::Right},
        {{0, 0, 800, 30}, TextAlign::Centre},     {{0, 570, 800, 600}, TextAlign::Centre},
        {{10, 10, 130, 40}, TextAlign::Left},     {{0, 10, 790, 40}, TextAlign::Right},
        {{10, 560, 130, 590}, TextAlign::Left},   {{0, 560, 790, 590}, TextAlign::Right},
        {{0, 10, 800, 40}, TextAlign::Centre},    {{0, 560, 800, 590}, TextAlign::Centre},
        {{0, 285, 800, 315}, TextAlign::Centre},
    };
    for (int code = 0; code < 13; ++code) {
        const PlacementRect start = TextMeasureStart(code, client);
        // The measured box starts at the corner TextMeasureStart gave and has the text's 120 by 30
        // size.
        const PlacementRect measured{start.left, start.top, start.left + w, start.top + h};
        TextPlacement placed;
        ASSERT_TRUE(PlaceText(code, client, measured, placed)) << code;
        // Right-aligned and centred codes take the whole width between their insets, and code 12
        // is centred vertically at (600 - 30) / 2 = 285.
        EXPECT_EQ(placed.box, expected[code].box) << code;
        EXPECT_EQ(placed.align, expected[code].align) << code;
    }
    TextPlacement placed;
    // Codes outside 0 to 12 are refused.
    EXPECT_FALSE(PlaceText(13, client, client, placed));
    EXPECT_FALSE(PlaceText(-1, client, client, placed));
}

TEST(PlaceText, ShadowOfACentredTextMovesOnlyRight) {
    const PlacementRect client{0, 0, 800, 600}, shifted{1, 1, 801, 601};
    TextPlacement text, shadow;
    // The shadow is placed with the client and the measured box both moved one pixel right and
    // down.
    ASSERT_TRUE(PlaceText(12, client, {0, 0, 120, 30}, text));
    ASSERT_TRUE(PlaceText(12, shifted, {1, 1, 121, 31}, shadow));
    EXPECT_EQ(shadow.box.top, text.box.top);
    EXPECT_EQ(shadow.box.left, text.box.left + 1);
    // Any other code moves the shadow right and down.
    ASSERT_TRUE(PlaceText(3, client, {0, 0, 120, 30}, text));
    ASSERT_TRUE(PlaceText(3, shifted, {1, 1, 121, 31}, shadow));
    EXPECT_EQ(shadow.box.top, text.box.top + 1);
    EXPECT_EQ(shadow.box.right, text.box.right + 1);
}

}  // namespace
