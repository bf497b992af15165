// Filling the data block of an empty uninstaller image.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "builder/uninstaller_filler.h"
#include "uninstall/uninstall_data.h"

using builder::FillUninstaller;
using builder::UninstallStrings;
using namespace uninstall;

namespace {

constexpr std::size_t kBlockAt = 1001;

// Code bytes, an empty block, more data: the shape of a built uninstaller.
std::vector<uint8_t> EmptyImage(std::size_t blockAt = kBlockAt) {
    std::vector<uint8_t> image(blockAt + kBlockSize + 300, 0x90);
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(blockAt), kBlockSize, uint8_t{0});
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(blockAt), kMarkerSize, static_cast<uint8_t>(kMarkerByte));
    return image;
}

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
    const auto before = image;
    const auto strings = SampleStrings();
    std::string error;
    ASSERT_TRUE(FillUninstaller(image, strings, error)) << error;

    // Only the block changed, and its marker and head are zero.
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (i < kBlockAt || i >= kBlockAt + kBlockSize) {
            ASSERT_EQ(image[i], before[i]) << i;
        }
    }
    for (std::size_t i = 0; i < kStringAreaOffset; ++i) EXPECT_EQ(image[kBlockAt + i], 0);

    const auto* area = reinterpret_cast<const char*>(image.data() + kBlockAt + kStringAreaOffset);
    const UninstallData data = ReadUninstallData(area, kStringAreaSize);
    for (std::size_t i = 0; i < kFieldCount; ++i) EXPECT_EQ(data.fields[i], strings[i]) << i;
    const std::size_t used = builder::UninstallStringsSize(strings);
    for (std::size_t i = used; i < kStringAreaSize; ++i) ASSERT_EQ(area[i], 0) << i;

    // A filled copy carries no marker: it can't be filled again.
    auto again = image;
    EXPECT_FALSE(FillUninstaller(again, strings, error));
    EXPECT_NE(error.find("no marker"), std::string::npos) << error;
    EXPECT_EQ(again, image);
}

TEST(FillUninstaller, TheAreaCanBeFilledToItsLastByte) {
    auto image = EmptyImage();
    UninstallStrings strings;
    strings[11] = std::string(kStringAreaSize - 12, 'e');
    std::string error;
    ASSERT_TRUE(FillUninstaller(image, strings, error)) << error;
    EXPECT_EQ(image[kBlockAt + kBlockSize - 1], 0);
    EXPECT_EQ(image[kBlockAt + kBlockSize - 2], 'e');
    EXPECT_EQ(image[kBlockAt + kBlockSize], 0x90);
}

TEST(FillUninstaller, RefusesWhatItCantDoAndLeavesTheImage) {
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        UninstallStrings strings;
        const char* reason;
    };
    UninstallStrings tooLong;
    tooLong[0] = std::string(kStringAreaSize - 11, 'f');  // one byte too many with 12 zeros
    UninstallStrings withZero;
    withZero[7] = std::string("a\0b", 3);

    auto twoMarkers = EmptyImage();
    std::fill_n(twoMarkers.begin() + 10, kMarkerSize, static_cast<uint8_t>(kMarkerByte));
    auto overlapping = EmptyImage();
    overlapping[kBlockAt + kMarkerSize] = static_cast<uint8_t>(kMarkerByte);  // "@@@@@"
    auto noMarker = EmptyImage();
    noMarker[kBlockAt] = 0;
    auto dirtyBlock = EmptyImage();
    dirtyBlock[kBlockAt + 5000] = 1;
    auto cutShort = EmptyImage();
    cutShort.resize(kBlockAt + kBlockSize - 1);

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
        EXPECT_EQ(image, c.image) << c.name;
    }
}
