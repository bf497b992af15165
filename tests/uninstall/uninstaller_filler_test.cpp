// Filling the data block of an empty uninstaller image.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "builder/uninstaller_filler.h"
#include "format/uninstaller_block.h"

using builder::FillUninstaller;
using builder::UninstallStrings;
using namespace format::uninstaller_block;

namespace {

// Offset of the block in the test image, with 0x90 code bytes before it and 300 more after it, so
// the tests can see whether anything outside the block changed.
constexpr std::size_t BLOCK_AT = 1001;

// Code bytes, an empty block, more data: the shape of a built uninstaller.
std::vector<uint8_t> EmptyImage(std::size_t blockAt = BLOCK_AT) {
    // The whole image starts as 0x90. The block range is then zeroed, and its first MARKER_SIZE
    // bytes are set to MARKER_BYTE, so an empty block is the marker followed by zeros.
    std::vector<uint8_t> image(blockAt + BLOCK_SIZE + 300, 0x90);
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(blockAt), BLOCK_SIZE, uint8_t{0});
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(blockAt), MARKER_SIZE, static_cast<uint8_t>(MARKER_BYTE));
    return image;
}

// Only some fields are set; the others stay empty strings, so the read-back also covers empty
// fields.
UninstallStrings SampleStrings() {
    UninstallStrings s;
    s[0] = "<InstallFolder>\\app.exe|<InstallFolder>\\sub|";
    s[1] = "HKEY_CURRENT_USER\\Software\\Demo;|";
    s[2] = "Demo";
    s[4] = "Demo;";
    s[7] = "Uninstaller";
    s[8] = "Remove Demo?";
    s[11] = "error";
    return s;
}

}  // namespace

TEST(FillUninstaller, WritesTheStringsAndZeroesTheMarker) {
    auto image = EmptyImage();
    // A copy of the unfilled image, used to check every byte outside the block byte for byte.
    const auto before = image;
    const auto strings = SampleStrings();
    std::string error;
    ASSERT_TRUE(FillUninstaller(image, strings, error)) << error;

    // Only the block changed, and its marker and head are zero.
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (i < BLOCK_AT || i >= BLOCK_AT + BLOCK_SIZE) {
            ASSERT_EQ(image[i], before[i]) << i;
        }
    }
    // Every byte from the block start up to STRING_AREA_OFFSET must be zero, so filling also
    // erases the marker.
    for (std::size_t i = 0; i < STRING_AREA_OFFSET; ++i) EXPECT_EQ(image[BLOCK_AT + i], 0);

    const auto* area = reinterpret_cast<const char*>(image.data() + BLOCK_AT + STRING_AREA_OFFSET);
    // The fields are read back with the format's own reader, and each of the FIELD_COUNT fields
    // must match what was written.
    const UninstallData data = ReadUninstallData(area, STRING_AREA_SIZE);
    for (std::size_t i = 0; i < FIELD_COUNT; ++i) EXPECT_EQ(data.fields[i], strings[i]) << i;
    const std::size_t used = builder::UninstallStringsSize(strings);
    // Past the bytes the strings take, as UninstallStringsSize counts them, the rest of the area
    // must stay zero.
    for (std::size_t i = used; i < STRING_AREA_SIZE; ++i) ASSERT_EQ(area[i], 0) << i;

    // A filled copy carries no marker: it can't be filled again.
    auto again = image;
    // The marker is gone, so a second fill is refused and the copy is left exactly as it was.
    EXPECT_FALSE(FillUninstaller(again, strings, error));
    EXPECT_NE(error.find("no marker"), std::string::npos) << error;
    EXPECT_EQ(again, image);
}

TEST(FillUninstaller, TheAreaCanBeFilledToItsLastByte) {
    auto image = EmptyImage();
    UninstallStrings strings;
    // With the 12 zero bytes the layout adds, STRING_AREA_SIZE - 12 characters fill the area
    // exactly. Its final byte is then the last zero, and the byte before it is the last 'e'.
    strings[11] = std::string(STRING_AREA_SIZE - 12, 'e');
    std::string error;
    ASSERT_TRUE(FillUninstaller(image, strings, error)) << error;
    EXPECT_EQ(image[BLOCK_AT + BLOCK_SIZE - 1], 0);
    EXPECT_EQ(image[BLOCK_AT + BLOCK_SIZE - 2], 'e');
    // The first byte after the block is still a code byte, so the area ends where the block ends.
    EXPECT_EQ(image[BLOCK_AT + BLOCK_SIZE], 0x90);
}

TEST(FillUninstaller, RecordsFollowTheStringsAndCountTowardsTheArea) {
    format::ExtensionWriter records;
    ASSERT_TRUE(records.Add(120, "list digest"));
    auto image = EmptyImage();
    std::string error;
    // The records are given as the fourth argument and are stored after the strings in the same
    // area.
    ASSERT_TRUE(FillUninstaller(image, SampleStrings(), error, records.bytes())) << error;
    const auto* area = reinterpret_cast<const char*>(image.data() + BLOCK_AT + STRING_AREA_OFFSET);
    const UninstallData data = ReadUninstallData(area, STRING_AREA_SIZE);
    EXPECT_EQ(data.fields[0], SampleStrings()[0]);
    EXPECT_FALSE(data.recordsDamaged);
    ASSERT_TRUE(data.records.Find(120).has_value());
    EXPECT_EQ(std::string(data.records.Find(120)->begin(), data.records.Find(120)->end()), "list digest");

    // The strings alone fill the area: the records no longer fit.
    UninstallStrings full;
    // The string bytes plus records.bytes().size() would equal the area size, yet the fill fails
    // with 10001 bytes. The records therefore take one byte more in the area than their own size.
    full[0] = std::string(STRING_AREA_SIZE - 12 - records.bytes().size(), 'f');
    auto tight = EmptyImage();
    EXPECT_FALSE(FillUninstaller(tight, full, error, records.bytes()));
    EXPECT_NE(error.find("takes 10001 bytes"), std::string::npos) << error;

    // Without records the block reads as before: none, and nothing damaged.
    auto plain = EmptyImage();
    ASSERT_TRUE(FillUninstaller(plain, SampleStrings(), error));
    // A fill without records must read back as no records and nothing damaged.
    const UninstallData old = ReadUninstallData(
        reinterpret_cast<const char*>(plain.data() + BLOCK_AT + STRING_AREA_OFFSET), STRING_AREA_SIZE);
    EXPECT_TRUE(old.records.empty());
    EXPECT_FALSE(old.recordsDamaged);
}

TEST(FillUninstaller, RefusesWhatItCantDoAndLeavesTheImage) {
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        UninstallStrings strings;
        const char* reason;
    };
    UninstallStrings tooLong;
    tooLong[0] = std::string(STRING_AREA_SIZE - 11, 'f');  // one byte too many with 12 zeros
    UninstallStrings withZero;
    // The value is three bytes with a zero in the middle, which the filler refuses.
    withZero[7] = std::string("a\0b", 3);

    auto twoMarkers = EmptyImage();
    // A second marker at offset 10, among the code bytes before the block.
    std::fill_n(twoMarkers.begin() + 10, MARKER_SIZE, static_cast<uint8_t>(MARKER_BYTE));
    auto overlapping = EmptyImage();
    // One extra marker byte right after the marker forms a longer run. The marker then matches at
    // two start offsets and is counted twice.
    overlapping[BLOCK_AT + MARKER_SIZE] = static_cast<uint8_t>(MARKER_BYTE);  // "@@@@@"
    auto noMarker = EmptyImage();
    noMarker[BLOCK_AT] = 0;
    auto dirtyBlock = EmptyImage();
    // One non-zero byte inside the block, after the marker.
    dirtyBlock[BLOCK_AT + 5000] = 1;
    auto cutShort = EmptyImage();
    // The file ends one byte before the block does, and this is reported as "not an empty block".
    cutShort.resize(BLOCK_AT + BLOCK_SIZE - 1);

    const Case cases[] = {
        {"too long", EmptyImage(), tooLong, "takes 10001 bytes"},
        {"zero byte", EmptyImage(), withZero, "zero byte"},
        {"two markers", twoMarkers, SampleStrings(), "2 times"},
        {"overlapping markers", overlapping, SampleStrings(), "2 times"},
        {"no marker", noMarker, SampleStrings(), "no marker"},
        {"block not empty", dirtyBlock, SampleStrings(), "not an empty block"},
        {"file ends in the block", cutShort, SampleStrings(), "not an empty block"},
        {"empty file", {}, SampleStrings(), "no marker"},
    };
    for (const auto& c : cases) {
        auto image = c.image;
        std::string error;
        EXPECT_FALSE(FillUninstaller(image, c.strings, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        // Each refused case must leave the image unchanged.
        EXPECT_EQ(image, c.image) << c.name;
    }
}
