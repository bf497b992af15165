/*
 * Checks the package format end to end. WritePackage turns a PackageDescription into bytes,
 * ParseSetupPackage or LoadSetupPackage reads them into a SetupPackage, and DescribeSetupPackage
 * turns that back into a description. The bytes are PACKAGE_BLOCK_COUNT blocks of a 4-byte length
 * plus data, then SETUP_SETTINGS_SIZE bytes of settings, then zero-terminated strings whose list
 * lengths come from counts in the settings, then optional records. DistinctPackage gives each
 * string its own value, so a field read from the wrong position shows. Cut, damaged or
 * out-of-range input must make parsing return false.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "builder/package_writer.h"
#include "install/core/setup_package.h"
#include "package_fixture.h"

namespace {

using builder::DescribeSetupPackage;
using builder::PackageDescription;

bool Parse(const std::vector<uint8_t>& bytes, SetupPackage& package) { return ParseSetupPackage(bytes, package); }

// Offset of the string text in a written package.
size_t TextOffset(const std::vector<uint8_t>& bytes) {
    // Steps over each block by its 4-byte length prefix, read in host byte order. It checks no
    // bounds, so it is only given complete written packages.
    size_t at = 0;
    for (int i = 0; i < PACKAGE_BLOCK_COUNT; ++i) {
        uint32_t length;
        std::memcpy(&length, bytes.data() + at, 4);
        at += 4 + length;
    }
    // The settings follow the last block, and the strings follow the settings.
    return at + SETUP_SETTINGS_SIZE;
}

TEST(SetupPackage, WriteThenLoadGivesBackTheDescription) {
    const PackageDescription original = DistinctPackage();
    SetupPackage package;
    ASSERT_TRUE(Parse(WritePackage(original), package));
    const PackageDescription loaded = DescribeSetupPackage(package);

    EXPECT_EQ(loaded.InstallFileList, original.InstallFileList);
    EXPECT_EQ(loaded.PageTitle, original.PageTitle);
    EXPECT_EQ(loaded.PageHeading, original.PageHeading);
    EXPECT_EQ(loaded.PageBody, original.PageBody);
    EXPECT_EQ(loaded.WelcomeLines, original.WelcomeLines);
    EXPECT_EQ(loaded.Unused, original.Unused);
    EXPECT_EQ(loaded.Messages, original.Messages);
    EXPECT_EQ(loaded.ProgramGroupName, "group");
    EXPECT_EQ(loaded.GroupItems, original.GroupItems);
    EXPECT_EQ(loaded.DesktopShortcuts, original.DesktopShortcuts);
    EXPECT_EQ(loaded.SendToShortcuts, original.SendToShortcuts);
    EXPECT_EQ(loaded.StartMenuShortcuts, original.StartMenuShortcuts);
    EXPECT_EQ(loaded.StartupShortcuts, original.StartupShortcuts);
    EXPECT_EQ(loaded.SelfRegisterList, original.SelfRegisterList);
    EXPECT_EQ(loaded.CabinetNames, original.CabinetNames);
    EXPECT_EQ(loaded.blocks, original.blocks);
    // The counts in the settings come from the list sizes: DistinctPackage has two group items,
    // three Start menu shortcuts and two cabinets.
    EXPECT_EQ(package.settings.GroupItemCount, 2);
    EXPECT_EQ(package.settings.StartMenuShortcutCount, 3);
    EXPECT_EQ(package.settings.CabinetCount, 2);
    // The settings survive byte for byte, counts included.
    EXPECT_EQ(std::memcmp(&loaded.settings, &package.settings, SETUP_SETTINGS_SIZE), 0);
    // Writing the loaded description again gives the same bytes.
    EXPECT_EQ(WritePackage(loaded), WritePackage(original));
}

TEST(SetupPackage, NamesPointAtTheirPositions) {
    SetupPackage package;
    ASSERT_TRUE(Parse(WritePackage(DistinctPackage()), package));
    // Each name points at its own position in the parsed text, so these checks prove the table is
    // walked in the right order.
    const SetupStrings& s = package.strings;
    EXPECT_STREQ(s.PageTitle[6], "title6");
    EXPECT_STREQ(s.ApplicationName, "App");
    EXPECT_STREQ(s.WelcomeLine6, "welcome6");
    EXPECT_STREQ(s.YesToAllCaption, "yestoall");
    EXPECT_STREQ(s.BrowseTitle, "browsetitle");
    EXPECT_STREQ(s.BrowseDrivesLabel, "drives");
    EXPECT_STREQ(s.RestartLaterCaption, "later");
    EXPECT_STREQ(s.ProgramGroupName, "group");
    EXPECT_STREQ(s.GroupItems, "g1");
    EXPECT_STREQ(s.DesktopShortcuts, "d1");
    EXPECT_STREQ(s.SendToShortcuts, "s1");  // empty list: the next list's first entry
    EXPECT_STREQ(s.StartMenuShortcuts, "s1");
    EXPECT_STREQ(s.StartupShortcuts, "u1");
    EXPECT_STREQ(s.SelfRegisterList, "a.dll|");
    EXPECT_STREQ(s.CabinetNames, "one.cab");
    // NextString steps past a string's zero byte to the string after it.
    EXPECT_STREQ(NextString(s.CabinetNames), "two.cab");
    // Every caption in DistinctPackage is non-empty, so no message is suppressed.
    for (int code = 0; code < MESSAGE_CODE_COUNT; ++code) {
        EXPECT_EQ(package.messages[code].caption, "caption" + std::to_string(code));
        EXPECT_EQ(package.messages[code].suppressed, MESSAGE_SHOWN);
    }
    // Message 0 takes the application name as its argument; message 1 has none.
    EXPECT_STREQ(package.messages[0].argument, "App");
    EXPECT_EQ(package.messages[1].argument, nullptr);
}

// The group name is written only when there are group items. Without them, the walk goes straight
// from the messages to the desktop shortcuts.
TEST(SetupPackage, WithoutGroupItemsTheGroupNameIsNotInTheFile) {
    PackageDescription d = DistinctPackage();
    d.GroupItems.clear();
    SetupPackage package;
    ASSERT_TRUE(Parse(WritePackage(d), package));
    // The string after row 16's text is the first desktop shortcut, not a group name.
    EXPECT_STREQ(NextString(package.messages[16].text), "d1");
    // The empty group list points at the next list's first entry, as SendToShortcuts does.
    EXPECT_STREQ(package.strings.GroupItems, "d1");
    EXPECT_STREQ(package.strings.DesktopShortcuts, "d1");
}

TEST(SetupPackage, EmptyCaptionsSuppressAllRowsButFourteenAndFifteen) {
    PackageDescription d = DistinctPackage();
    for (auto& message : d.Messages) message.caption.clear();
    SetupPackage package;
    ASSERT_TRUE(Parse(WritePackage(d), package));
    for (int code = 0; code < MESSAGE_CODE_COUNT; ++code) {
        // Rows 14 and 15 are shown even with an empty caption; an empty caption switches every
        // other row off.
        const bool neverSuppressed = code == 14 || code == 15;
        EXPECT_EQ(package.messages[code].suppressed, neverSuppressed ? MESSAGE_SHOWN : MESSAGE_SUPPRESSED) << code;
    }
}

TEST(SetupPackage, FixedFlagsOfTheMessageTable) {
    // The buttons and path flags are fixed per code rather than read from a package.
    const MessageTable table = DefaultMessageTable();
    for (int code : {1, 2, 3}) {
        EXPECT_TRUE(table[code].yes && table[code].yesToAll && table[code].no && table[code].cancel);
        EXPECT_TRUE(table[code].path && table[code].pathReadOnly);
    }
    for (int code : {4, 5, 6, 8, 11}) EXPECT_TRUE(table[code].ok && table[code].path && !table[code].cancel) << code;
    for (int code : {7, 9, 10, 12, 13, 14, 16}) EXPECT_TRUE(table[code].ok && !table[code].path) << code;
    // The two questions (abandon the setup? restart now?) are answered Yes or No.
    for (int code : {0, 15}) EXPECT_TRUE(table[code].yes && table[code].no && !table[code].ok && !table[code].cancel) << code;
    // No row offers Ignore or Browse.
    for (const auto& row : table) EXPECT_FALSE(row.ignore || row.browse);
}

TEST(SetupPackage, FourAbsentBlocksLoad) {
    PackageDescription d = DistinctPackage();
    // A cleared block is written with length 0 and loads as absent, with a null data pointer.
    for (auto& block : d.blocks) block.clear();
    SetupPackage package;
    ASSERT_TRUE(Parse(WritePackage(d), package));
    for (const auto& block : package.blocks) {
        EXPECT_FALSE(block.present());
        EXPECT_EQ(block.data, nullptr);
    }
}

TEST(SetupPackage, DamagedFilesAreRefused) {
    const std::vector<uint8_t> good = WritePackage(DistinctPackage());
    // Marks where the settings end and the string table starts in the intact package; the cases
    // are built by cutting it.
    const size_t text = TextOffset(good);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty file", {}},
        {"ends inside a length", {good.begin(), good.begin() + 2}},
        {"ends right after the settings", {good.begin(), good.begin() + text}},
        {"ends inside the settings", {good.begin(), good.begin() + text - 1}},
    };
    std::vector<uint8_t> huge = good;
    huge[0] = huge[1] = huge[2] = huge[3] = 0xFF;  // block 1 claims 4 GiB
    cases.push_back({"block longer than the file", huge});
    // Strings cut off in the middle of the walk: every length short of the whole table fails,
    // without reading past the text.
    for (size_t cut : {size_t{1}, size_t{40}, size_t{300}}) cases.push_back({"strings cut", {good.begin(), good.begin() + text + cut}});
    // The last cabinet name missing.
    cases.push_back({"a cabinet name missing", {good.begin(), good.end() - std::strlen("two.cab") - 1}});

    for (const auto& c : cases) {
        SetupPackage package;
        EXPECT_FALSE(ParseSetupPackage(c.bytes, package)) << c.what;
    }
}

TEST(SetupPackage, NegativeOrOversizedCountsAreRefused) {
    // Each count is patched straight into the written settings, so only the parser's own checks
    // can refuse the value.
    for (int32_t SetupSettings::*count : {&SetupSettings::GroupItemCount, &SetupSettings::DesktopShortcutCount,
                                          &SetupSettings::SendToShortcutCount, &SetupSettings::StartMenuShortcutCount,
                                          &SetupSettings::StartupShortcutCount, &SetupSettings::CabinetCount}) {
        // -1 and INT32_MIN are negative, and 1000000 is far more entries than the table holds.
        for (int32_t value : {-1, INT32_MIN, 1000000}) {
            const PackageDescription d = DistinctPackage();
            std::vector<uint8_t> bytes = WritePackage(d);
            SetupSettings settings;
            // The settings sit right before the string text.
            const size_t at = TextOffset(bytes) - SETUP_SETTINGS_SIZE;
            std::memcpy(&settings, bytes.data() + at, SETUP_SETTINGS_SIZE);
            settings.*count = value;
            std::memcpy(bytes.data() + at, &settings, SETUP_SETTINGS_SIZE);
            SetupPackage package;
            EXPECT_FALSE(ParseSetupPackage(bytes, package)) << value;
        }
    }
}

TEST(SetupPackage, AnUnterminatedLastStringEndsInsideTheBuffer) {
    std::vector<uint8_t> bytes = WritePackage(DistinctPackage());
    // Only the terminator is lost, unlike the damaged case that drops the whole name.
    bytes.pop_back();  // "two.cab" loses its zero byte
    SetupPackage package;
    ASSERT_TRUE(ParseSetupPackage(bytes, package));
    // The last string is still read as "two.cab" and ends inside the data, so nothing past the
    // buffer is read.
    EXPECT_STREQ(NextString(package.strings.CabinetNames), "two.cab");
}

TEST(SetupPackage, RecordsAfterTheStringsRoundTripAndDamagedOnesRefuseThePackage) {
    PackageDescription d = DistinctPackage();
    // Each record is a type and its bytes. Type 101 appears twice and 250 has no bytes, so both
    // duplicates and empty records must survive.
    d.Records = {{101, {'a', 0, 'b'}}, {250, {}}, {101, {'c'}}};
    const std::vector<uint8_t> bytes = WritePackage(d);
    SetupPackage package;
    ASSERT_TRUE(ParseSetupPackage(bytes, package));
    // FindAll returns every record of a type, here both 101 records.
    EXPECT_EQ(package.records.FindAll(101).size(), 2u);
    EXPECT_STREQ(NextString(package.strings.CabinetNames), "two.cab");  // the table is as it was
    EXPECT_EQ(DescribeSetupPackage(package).Records, d.Records);
    // Records come back in order, and writing them again gives identical bytes.
    EXPECT_EQ(WritePackage(DescribeSetupPackage(package)), bytes);

    // A package without records has none (and trailing bytes without the marker are no records).
    SetupPackage plain;
    std::vector<uint8_t> trailing = WritePackage(DistinctPackage());
    // Trailing bytes without the record marker are not read as records, and the package still
    // loads.
    trailing.insert(trailing.end(), {'x', 'y', 0});
    ASSERT_TRUE(ParseSetupPackage(trailing, plain));
    EXPECT_TRUE(plain.records.empty());

    // A record cut short refuses the whole package.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
    SetupPackage damaged;
    EXPECT_FALSE(ParseSetupPackage(cut, damaged));
}

TEST(SetupPackage, LoadsFromAFileAndRefusesAMissingOne) {
    const std::vector<uint8_t> bytes = WritePackage(DistinctPackage());
    // testing::TempDir() ends with a path separator, so the file name is appended directly.
    const std::string path = testing::TempDir() + "package_test.pkg";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    SetupPackage package;
    EXPECT_TRUE(LoadSetupPackage(path.c_str(), package));
    EXPECT_STREQ(package.strings.ApplicationName, "App");
    std::remove(path.c_str());
    SetupPackage missing;
    // The file was removed above, so loading the same path must fail.
    EXPECT_FALSE(LoadSetupPackage(path.c_str(), missing));
}

TEST(PackageWriter, RefusesAStringWithAZeroByte) {
    PackageDescription d = DistinctPackage();
    // Giving the length 3 keeps the zero byte inside the string.
    d.ApplicationName = std::string("A\0B", 3);
    std::vector<uint8_t> bytes;
    std::string error;
    // A zero byte would end the string early in the zero-terminated table, so the writer refuses
    // the string and names the cause.
    EXPECT_FALSE(builder::WriteSetupPackage(d, bytes, error));
    EXPECT_NE(error.find("zero byte"), std::string::npos);
}

TEST(PackageWriter, PageTextsGoInSlotOrderForEnabledCustomSlots) {
    SetupSettings settings{};
    // Slots 1, 3, 4, 5 and 6 each get a record in slot order. Slot 4's empty text still gets a
    // zero-length record.
    for (int slot = 0; slot < PAGE_SLOT_COUNT; ++slot) settings.PageEnabled[slot] = 1;
    settings.PageEnabled[2] = 0;       // disabled: no record
    settings.PageStandardText[0] = 1;  // built-in text: no record
    std::array<std::string, PAGE_SLOT_COUNT> texts = {"zero", "one", "two", "three", "", "five", "six"};
    const auto block = builder::MakePageTextsBlock(settings, texts);
    std::string expected;
    for (const char* text : {"one", "three", "", "five", "six"}) {
        const uint32_t length = static_cast<uint32_t>(std::strlen(text));
        // Each expected record is a 4-byte length in host byte order followed by the text.
        expected.append(reinterpret_cast<const char*>(&length), 4);
        expected += text;
    }
    EXPECT_EQ(std::string(block.begin(), block.end()), expected);
}

}  // namespace
