// A UTF-8 package on a Windows whose ANSI code page is not UTF-8: every text and name is
// converted when each character has a place in the code page, and nothing is when one has not.
// A Latin-1 stand-in for the code page (every character up to U+00FF, one byte each) keeps
// the test portable; the system's own conversion is tested under Wine.
#include "install/core/package_recoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "builder/package_writer.h"
#include "common/text_recoding.h"
#include "format/package_records.h"
#include "format/text_encoding.h"
#include "format/utf8.h"

namespace {

bool Latin1(std::string_view utf8, std::string& out, std::vector<char32_t>& missing) {
    out.clear();
    bool ok = true;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t c = 0;
        if (!format::DecodeUtf8(utf8, i, c)) return false;
        if (c > 0xFF) {
            common::NoteMissing(missing, c);
            ok = false;
        } else {
            out += static_cast<char>(c);
        }
    }
    return ok;
}

// A UTF-8 package whose texts all hold `word`.
SetupPackage Utf8Package(const std::string& word) {
    builder::PackageDescription d;
    d.ApplicationName = "App " + word;
    d.InstallFileList = word + ".txt;<InstallFolder>\\" + word + ".txt|";
    d.Messages[0].caption = word + " Setup";
    std::strcpy(d.settings.DefaultInstallFolder, ("<ProgramFiles>\\" + word).c_str());
    std::strcpy(d.settings.TitleText1, word.c_str());
    const std::string registry = "HKEY_CURRENT_USER\\Software\\" + word + ";Name;" + word + ";String|";
    d.blocks[format::RegistryText].assign(registry.begin(), registry.end());
    d.CabinetNames = {"app1.cab"};
    const auto utf8 = format::TextEncodingRecord(format::CODE_PAGE_UTF8);
    d.Records.emplace_back(format::PACKAGE_RECORD_TEXT_ENCODING, std::vector<uint8_t>(utf8.begin(), utf8.end()));
    std::vector<uint8_t> bytes;
    std::string error;
    SetupPackage package;
    EXPECT_TRUE(builder::WriteSetupPackage(d, bytes, error)) << error;
    EXPECT_TRUE(ParseSetupPackage(bytes, package));
    return package;
}

TEST(PackageRecoding, EveryTextGoesIntoTheCodePageWhenEveryCharacterFits) {
    SetupPackage package = Utf8Package("Caf\xc3\xa9");
    ASSERT_TRUE(package.utf8Text);
    std::vector<char32_t> missing;
    ASSERT_TRUE(RecodePackageTexts(package, Latin1, missing));
    EXPECT_TRUE(missing.empty());
    EXPECT_FALSE(package.utf8Text);
    EXPECT_STREQ(package.strings.ApplicationName, "App Caf\xe9");
    EXPECT_STREQ(package.strings.InstallFileList, "Caf\xe9.txt;<InstallFolder>\\Caf\xe9.txt|");
    EXPECT_STREQ(package.messages[0].caption, "Caf\xe9 Setup");  // the message table follows
    EXPECT_STREQ(package.settings.DefaultInstallFolder, "<ProgramFiles>\\Caf\xe9");
    EXPECT_STREQ(package.settings.TitleText1, "Caf\xe9");
    EXPECT_STREQ(package.strings.CabinetNames, "app1.cab");
    const PackageBlock& registry = package.block(RegistryText);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(registry.data.get()), registry.length),
              "HKEY_CURRENT_USER\\Software\\Caf\xe9;Name;Caf\xe9;String|");
    // The records stay: a later reader still finds the encoding record.
    EXPECT_EQ(format::TextEncodingOf(package.records, format::PACKAGE_RECORD_TEXT_ENCODING), format::TextEncoding::Utf8);
}

TEST(PackageRecoding, ACharacterTheCodePageLacksLeavesThePackageAsItWas) {
    SetupPackage package = Utf8Package("\xe6\x97\xa5\xe6\x9c\xac \xd0\x96");
    std::vector<char32_t> missing;
    EXPECT_FALSE(RecodePackageTexts(package, Latin1, missing));
    EXPECT_EQ(missing, (std::vector<char32_t>{U'\u65e5', U'\u672c', U'\u0416'}));
    EXPECT_TRUE(package.utf8Text);
    EXPECT_STREQ(package.strings.ApplicationName, "App \xe6\x97\xa5\xe6\x9c\xac \xd0\x96");
    EXPECT_EQ(common::DescribeCharacters(missing), "\xe6\x97\xa5 (U+65E5), \xe6\x9c\xac (U+672C), \xd0\x96 (U+0416)");
    EXPECT_EQ(common::DescribeCharacters(missing, 1), "\xe6\x97\xa5 (U+65E5), and 2 more");
}

// A package of the earlier kind (no encoding record) is code-page text, read as it always was.
TEST(PackageRecoding, APackageWithoutTheRecordIsCodePageText) {
    builder::PackageDescription d;
    d.ApplicationName = "Caf\xe9";
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(builder::WriteSetupPackage(d, bytes, error)) << error;
    SetupPackage package;
    ASSERT_TRUE(ParseSetupPackage(bytes, package));
    EXPECT_FALSE(package.utf8Text);
    EXPECT_STREQ(package.strings.ApplicationName, "Caf\xe9");

    // An encoding this program does not know refuses the package.
    const auto other = format::TextEncodingRecord(932);
    d.Records.emplace_back(format::PACKAGE_RECORD_TEXT_ENCODING, std::vector<uint8_t>(other.begin(), other.end()));
    ASSERT_TRUE(builder::WriteSetupPackage(d, bytes, error)) << error;
    EXPECT_FALSE(ParseSetupPackage(bytes, package));
}

TEST(TextRecoding, StringsAreConvertedOneByOneAndTheirZerosStay) {
    std::string out;
    std::vector<char32_t> missing;
    ASSERT_TRUE(common::RecodeStrings(std::string("a\xc3\xa9\0\0b\0", 6), Latin1, out, missing));
    EXPECT_EQ(out, std::string("a\xe9\0\0b\0", 5));
    EXPECT_FALSE(common::RecodeStrings(std::string("\xe6\x97\xa5\0\xd0\x96", 6), Latin1, out, missing));
    EXPECT_EQ(missing, (std::vector<char32_t>{U'\u65e5', U'\u0416'}));
}

}  // namespace
