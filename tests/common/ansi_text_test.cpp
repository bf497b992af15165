// The folder of a path in the ANSI code page: a trail byte 0x5C of a double-byte character is
// no separator; under UTF-8 (no lead bytes) every 0x5C is one.
#include <gtest/gtest.h>

#include <string_view>

#include "common/ansi_text.h"

namespace {

using common::AnsiCodePage;
using common::FolderOfPath;

// The lead bytes of Shift-JIS (code page 932): 0x81-0x9F and 0xE0-0xFC.
AnsiCodePage ShiftJis() {
    AnsiCodePage codePage;
    for (int byte = 0x81; byte <= 0x9F; ++byte) codePage.SetLeadByte(static_cast<unsigned char>(byte));
    for (int byte = 0xE0; byte <= 0xFC; ++byte) codePage.SetLeadByte(static_cast<unsigned char>(byte));
    return codePage;
}

// "表" (0x95 0x5C) and "ソ" (0x83 0x5C): Shift-JIS characters whose trail byte is a backslash.
constexpr std::string_view SJIS_HYOU = "\x95\x5C";
constexpr std::string_view SJIS_SO = "\x83\x5C";

TEST(FolderOfPath, OneRuleForEveryCodePage) {
    const AnsiCodePage shiftJis = ShiftJis();
    const AnsiCodePage utf8;  // no byte is a lead byte
    struct Case {
        const char* what;
        std::string path;
        const AnsiCodePage& codePage;
        std::string_view folder;
    };
    const Case cases[] = {
        {"plain path", "C:\\Apps\\Demo\\setup.exe", utf8, "C:\\Apps\\Demo"},
        {"Shift-JIS file name ending in 0x5C trail byte", "C:\\Apps\\" + std::string(SJIS_HYOU), shiftJis, "C:\\Apps"},
        {"Shift-JIS folder name ending in 0x5C trail byte", "C:\\" + std::string(SJIS_SO) + "\\a.txt", shiftJis,
         "C:\\\x83\x5C"},
        {"the same bytes without double-byte characters", "C:\\Apps\\" + std::string(SJIS_HYOU), utf8,
         "C:\\Apps\\\x95"},
        {"UTF-8 names", "C:\\Programme\\\xC3\x9C" "ber\\\xE5\x90\x8D\xE5\x89\x8D.txt", utf8,
         "C:\\Programme\\\xC3\x9C" "ber"},
        {"file at the root", "C:\\setup.exe", utf8, "C:"},
        {"the root itself", "C:\\", utf8, "C:"},
        {"Shift-JIS name at the root", "C:\\" + std::string(SJIS_HYOU), shiftJis, "C:"},
        {"no separator", "setup.exe", utf8, ""},
        {"no separator but a 0x5C trail byte", std::string(SJIS_HYOU) + ".txt", shiftJis, ""},
        {"lead byte at the very end", "C:\\a\\b\x95", shiftJis, "C:\\a"},
        {"empty path", "", shiftJis, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FolderOfPath(c.path, c.codePage), c.folder) << c.what;
}

TEST(AnsiCodePage, FindSkipsTrailBytesAndFindsEveryByteUnderUtf8) {
    const std::string path = "C:\\" + std::string(SJIS_SO) + "\\" + std::string(SJIS_HYOU) + "x";
    EXPECT_EQ(ShiftJis().Find(path, '\\', 3), 5u);
    EXPECT_EQ(ShiftJis().FindLast(path, '\\'), 5u);
    EXPECT_EQ(AnsiCodePage().Find(path, '\\', 3), 4u);
    EXPECT_EQ(AnsiCodePage().FindLast(path, '\\'), 7u);
}

}  // namespace
