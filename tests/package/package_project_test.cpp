/*
 * Checks the project-file parser and the settings field table. A project text is parsed into a
 * PackageDescription, and each "@" value is read through FakeRead from an in-memory map. Errors
 * must name the line they come from. Every non-reserved settings field is formatted to text and
 * parsed back to the same bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "builder/package_project.h"
#include "builder/settings_fields.h"

namespace {

using format::BackgroundBitmaps;
using format::PageTexts;
using format::SetupSettings;

// These are the only files FakeRead can see, and each test that reads "@" values assigns the whole
// map first.
std::map<std::string, std::string> gFiles;

// Stands in for the parser's file reader. A path missing from gFiles gives false and leaves
// contents untouched, which the parser reports as "can't read <path>".
bool FakeRead(const std::string& path, std::string& contents) {
    const auto it = gFiles.find(path);
    if (it == gFiles.end()) return false;
    contents = it->second;
    return true;
}

TEST(PackageProject, ReadsEverySection) {
    // The keys carry the "base" folder passed to the parser, so "@licence.txt" is looked up as
    // "base/licence.txt".
    gFiles = {{"base/licence.txt", "Licence\r\ntext"}, {"base/logo.bmp", "LOGO"}};
    // Lines starting with "#" are skipped, and "@@" keeps a value that starts with a literal "@".
    // A repeated list name such as Cabinet appends to the list rather than replacing it.
    const char* text =
        "# comment\n"
        "[settings]\n"
        "BackgroundColor = 0x123456\n"
        "PageEnabled = 1,1,0,0,1,0,1\n"
        "PageStandardText = 1,0,0,0,1,0,1\n"
        "DefaultInstallFolder = <ProgramFiles>\\Demo\n"
        "ExistingFileRule = -1\n"
        "[strings]\n"
        "ApplicationName = Demo\n"
        "Message5Caption = Five\n"
        "WelcomeLine6 = six\n"
        "PageTitle1 = @@literal\n"
        "[lists]\n"
        "Cabinet = a.cab\n"
        "Cabinet = b.cab\n"
        "[blocks]\n"
        "PageText1 = @licence.txt\n"
        "LogoBitmap = @logo.bmp\n"
        "RegistryText = k;v;d;REG_SZ|\n";
    builder::PackageDescription d;
    std::string error;
    ASSERT_TRUE(builder::ParsePackageProject(text, "base", FakeRead, d, error)) << error;
    EXPECT_EQ(d.settings.BackgroundColor, 0x123456u);
    EXPECT_EQ(d.settings.PageEnabled[1], 1);
    EXPECT_EQ(d.settings.ExistingFileRule, -1);
    EXPECT_STREQ(d.settings.DefaultInstallFolder, "<ProgramFiles>\\Demo");
    EXPECT_EQ(d.ApplicationName, "Demo");
    EXPECT_EQ(d.Messages[5].caption, "Five");
    // WelcomeLine6 lands at index 4, so welcome lines sit two above their index, while
    // Message5Caption and PageTitle1 use their number as the index.
    EXPECT_EQ(d.WelcomeLines[4], "six");
    EXPECT_EQ(d.PageTitle[1], "@literal");
    EXPECT_EQ(d.CabinetNames, (std::vector<std::string>{"a.cab", "b.cab"}));
    // Block 2 holds slot 1's record only (slots 0, 4 and 6 use the built-in text).
    const std::string expected = std::string("\x0d\0\0\0", 4) + "Licence\r\ntext";
    // The record is a 4-byte length, 13 for the 7 + 2 + 4 bytes of "Licence\r\ntext", followed by
    // the text with its CR LF kept.
    EXPECT_EQ(std::string(d.blocks[PageTexts].begin(), d.blocks[PageTexts].end()), expected);
    EXPECT_EQ(std::string(d.blocks[BackgroundBitmaps].begin(), d.blocks[BackgroundBitmaps].end()), "LOGO");
    // LogoBitmap is stored in the background bitmaps block and sized by LogoBitmapSize; no
    // background bitmap was given, so BackgroundBitmapSize stays 0.
    EXPECT_EQ(d.settings.LogoBitmapSize, 4u);
    EXPECT_EQ(d.settings.BackgroundBitmapSize, 0u);
}

TEST(PackageProject, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"[settings]\nNoSuchField = 1\n", "line 2: unknown setting NoSuchField"},
        {"[settings]\nBackgroundKind = two\n", "line 2: BackgroundKind: not a number: two"},
        {"[settings]\nPageEnabled = 1,1\n", "line 2: PageEnabled: seven comma-separated numbers expected"},
        {"[settings]\nPageEnabled = 1,1,1,1,1,1,1,1\n", "line 2: PageEnabled: seven comma-separated numbers expected"},
        {"[settings]\nReserved1 = 1\n", "line 2: Reserved1 is reserved"},
        {"[strings]\nMessage17Text = x\n", "line 2: unknown string Message17Text"},
        {"[blocks]\nRegistryText = @missing.txt\n", "line 2: can't read base/missing.txt"},
        {"Name = 1\n", "line 1: a value before the first section"},
        {"[other]\n", "line 1: unknown section [other]"},
        {"[strings]\njust text\n", "line 2: expected name = value"},
    };
    for (const auto& c : cases) {
        builder::PackageDescription d;
        std::string error;
        EXPECT_FALSE(builder::ParsePackageProject(c.text, "base", FakeRead, d, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    builder::PackageDescription d;
    std::string error;
    // 260 bytes is one more than the 259 the error allows.
    const std::string tooLong = "[settings]\nBackgroundCaption = " + std::string(260, 'x') + "\n";
    EXPECT_FALSE(builder::ParsePackageProject(tooLong, "base", FakeRead, d, error));
    EXPECT_EQ(error, "line 2: BackgroundCaption: the text is longer than 259 bytes");
}

TEST(SettingsFields, EveryFieldFormatsAndParsesBack) {
    SetupSettings settings{};
    settings.BackgroundColor = 0xABCDEF;
    settings.PageTextIsRtf[3] = 1;
    settings.LaunchShowCommand = -5;
    std::strcpy(settings.UninstallerPath, "<InstallFolder>\\u.exe");
    SetupSettings copy{};
    // Reserved fields are skipped because parsing refuses them. Both structs start zeroed, so
    // those fields still compare equal.
    for (const auto& field : builder::SettingsFields()) {
        if (field.type == builder::FieldType::Reserved) continue;
        std::string error;
        ASSERT_TRUE(builder::ParseSettingsField(copy, field, builder::FormatSettingsField(settings, field), error))
            << field.name << ": " << error;
    }
    // A byte compare of the whole struct catches any field whose text form loses information, such
    // as the negative LaunchShowCommand or the one flag set in PageTextIsRtf.
    EXPECT_EQ(std::memcmp(&copy, &settings, sizeof settings), 0);
}

}  // namespace
