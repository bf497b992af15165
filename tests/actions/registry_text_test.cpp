/*
 * Tests how the package's registry text is parsed and how value bytes are built. ParseRegistryText
 * splits a byte block on bars into RegistryEntry records. SplitKeyPath, ValueTypeOfName and
 * EffectiveValueName resolve an entry's key, type and name. BuildValueBytes turns its data into
 * the bytes of that type, calling a MacroExpander on strings. The helpers wrap C strings as blocks
 * and compare results as byte vectors.
 */
#include "install/actions/registry_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The block length comes from strlen, so the terminating NUL is never part of it; the NUL cut-off
// is tested on explicit blocks instead.
std::vector<RegistryEntry> Parse(const char* text) {
    return ParseRegistryText({reinterpret_cast<const uint8_t*>(text), std::strlen(text)});
}

// A false result from BuildValueBytes fails the test through EXPECT_TRUE, but whatever is in the
// vector is still returned, so this is only used for inputs that should succeed.
std::vector<uint8_t> Bytes(uint32_t type, std::string_view data, const MacroExpander& expand = nullptr) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(BuildValueBytes(type, data, expand, bytes));
    return bytes;
}

// No terminating NUL is added, so expected values spell their NULs and lengths out, as in
// "plain\0" with 6.
std::vector<uint8_t> Of(std::string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace

TEST(RegistryText, EntriesFieldsAndSkippedEntries) {
    // The leading bar and the empty entry between the two bars are skipped, and a three-field
    // entry is dropped. Only the first three semicolons split, so "v;1;2;DWORD" gives data "1" and
    // type "2;DWORD".
    const auto entries = Parse("|HKEY_LOCAL_MACHINE\\Software\\Demo;(Default);<InstallFolder>\\demo.exe;String||"
                               "too;few;fields|HKEY_CURRENT_USER\\K;v;1;2;DWORD|");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].keyPath, "HKEY_LOCAL_MACHINE\\Software\\Demo");
    EXPECT_EQ(entries[0].valueName, "(Default)");
    EXPECT_EQ(entries[0].data, "<InstallFolder>\\demo.exe");
    EXPECT_EQ(entries[0].typeName, "String");
    EXPECT_EQ(entries[1].data, "1");
    EXPECT_EQ(entries[1].typeName, "2;DWORD");  // the type runs to the end of the entry
}

TEST(RegistryText, TextEndsAtTheFirstNulOrTheBlockEnd) {
    const char block[] = "HKEY_USERS\\a;v;d;String|HKEY_USERS\\b;v;d;String";
    // Fifteen bytes end at "HKEY_USERS\a;v;", only two fields, so the entry is dropped.
    EXPECT_EQ(ParseRegistryText({reinterpret_cast<const uint8_t*>(block), 15}).size(), 0u);  // cut inside
    EXPECT_EQ(ParseRegistryText({reinterpret_cast<const uint8_t*>(block), sizeof block - 1}).size(), 2u);
    const char withNul[] = "HKEY_USERS\\a;v;d;String\0HKEY_USERS\\b;v;d;String";
    // sizeof counts both NULs, but reading stops at the first, so only the entry for a is found.
    EXPECT_EQ(ParseRegistryText({reinterpret_cast<const uint8_t*>(withNul), sizeof withNul}).size(), 1u);
    EXPECT_TRUE(ParseRegistryText({}).empty());
}

TEST(RegistryText, TypeNamesRootsAndDefaultName) {
    EXPECT_EQ(ValueTypeOfName("dword"), VALUE_DWORD);
    EXPECT_EQ(ValueTypeOfName("Unexpanded String"), VALUE_EXPAND_SZ);
    EXPECT_EQ(ValueTypeOfName("multiple strings"), VALUE_MULTI_SZ);
    EXPECT_EQ(ValueTypeOfName("Binary/Hex"), VALUE_BINARY);
    EXPECT_EQ(ValueTypeOfName("Whatever"), VALUE_SZ);
    // Root names match in any letter case; an unknown root, or a root with no subkey, gives no
    // root.
    EXPECT_EQ(SplitKeyPath("hkey_current_user\\Software\\X").root, RegistryRoot::CurrentUser);
    EXPECT_EQ(SplitKeyPath("hkey_current_user\\Software\\X").subKey, "Software\\X");
    EXPECT_EQ(SplitKeyPath("HKEY_NOWHERE\\X").root, std::nullopt);
    EXPECT_EQ(SplitKeyPath("HKEY_LOCAL_MACHINE").root, std::nullopt);  // a root alone is not written
    EXPECT_EQ(EffectiveValueName("(default)"), "");
    EXPECT_EQ(EffectiveValueName("Path"), "Path");
}

TEST(RegistryText, ValueBytesByType) {
    EXPECT_EQ(Bytes(VALUE_MULTI_SZ, "one\r\ntwo\r\n"), Of(std::string_view("one\0two\0", 8)));
    // "-1" wraps to 0xFFFFFFFF, little-endian. Parsing reads the leading decimal, so "12abc" gives
    // 12, and "  +258" skips blanks and the sign: 258 is 0x0102, giving bytes 2 and 1. Text with
    // no digits gives 0, and out-of-range numbers clamp to the int32 limits.
    EXPECT_EQ(Bytes(VALUE_DWORD, "-1"), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(VALUE_DWORD, "12abc"), (std::vector<uint8_t>{12, 0, 0, 0}));
    EXPECT_EQ(Bytes(VALUE_DWORD, "  +258"), (std::vector<uint8_t>{2, 1, 0, 0}));
    EXPECT_EQ(Bytes(VALUE_DWORD, "x"), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(ParseDecimal("99999999999"), INT32_MAX);
    EXPECT_EQ(ParseDecimal("-99999999999"), INT32_MIN);
    EXPECT_EQ(Bytes(VALUE_SZ, "plain"), Of(std::string_view("plain\0", 6)));
}

TEST(RegistryText, StringsExpandOnlyWithBothAngleBrackets) {
    int calls = 0;
    const MacroExpander expand = [&](std::string_view text, std::string& out) {
        ++calls;
        if (text.substr(0, 15) != "<InstallFolder>") return false;
        out = "C:\\Demo" + std::string(text.substr(15));
        return true;
    };
    EXPECT_EQ(Bytes(VALUE_SZ, "<InstallFolder>\\demo.exe", expand), Of(std::string_view("C:\\Demo\\demo.exe\0", 17)));
    EXPECT_EQ(Bytes(VALUE_EXPAND_SZ, "a<b", expand), Of(std::string_view("a<b\0", 4)));
    // Only one call, because "a<b" has no closing bracket and is never passed to the expander.
    EXPECT_EQ(calls, 1);
    // A command whose program is quoted (an UninstallString): the macro heads the quoted part.
    EXPECT_EQ(Bytes(VALUE_SZ, "\"<InstallFolder>\\uninstall.exe\" /S", expand),
              Of(std::string_view("\"C:\\Demo\\uninstall.exe\" /S\0", 27)));
    // The expander keeps a text without a macro at its head as written.
    EXPECT_EQ(Bytes(VALUE_SZ, "\"C:\\x\" <y>", expand), Of(std::string_view("\"C:\\x\" <y>\0", 11)));
}

TEST(RegistryText, BinaryTokensOfTwoHexDigits) {
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"01 ff 7A", {0x01, 0xFF, 0x7A}},
        {"01 02 ", {0x01, 0x02}},
        {"10 2x 30", {0x10, 0x02, 0x30}},  // leading digits only
        {"x1", {0x00}},
        {"01 234", {0x01}},  // a token followed by anything but a blank ends the walk
        {"012", {}},
        {"1", {}},
        {"", {}},
    };
    // A token is exactly two characters. "012" and "1" give nothing, and "x1" gives 0x00 because
    // it has no leading hex digit.
    for (const Case& c : cases) EXPECT_EQ(ParseBinaryTokens(c.text), c.bytes) << c.text;
    std::vector<uint8_t> bytes;
    // An empty binary result makes BuildValueBytes fail, so such an entry writes no value.
    EXPECT_FALSE(BuildValueBytes(VALUE_BINARY, "", nullptr, bytes));
    EXPECT_FALSE(BuildValueBytes(VALUE_BINARY, "123", nullptr, bytes));
}
