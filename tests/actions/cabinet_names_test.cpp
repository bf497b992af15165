#include "install/actions/cabinet_names.h"

#include <gtest/gtest.h>

TEST(CabinetNames, NamesThatWouldLeaveTheWorkFolderAreRefused) {
    for (const char* name : {"a.txt", "sub\\a.txt", "sub/deeper/a.txt", "..a", "a..", ".\\a", "a\\...\\b"})
        EXPECT_TRUE(IsSafeCabinetName(name)) << name;
    for (const char* name : {"", "\\a.txt", "/etc/passwd", "C:\\a.txt", "c:a.txt", "..", "..\\a", "a\\..\\..\\b",
                             "a/../b", "sub\\..", "a.txt:stream"})
        EXPECT_FALSE(IsSafeCabinetName(name)) << name;
}

TEST(CabinetNames, ReaderErrorsMapToMessages) {
    const int expected[] = {99, 16, 16, 16, 16, 9, 16, 16, 16, 16, 16, 10, 99};
    for (int code = 0; code <= 12; ++code) EXPECT_EQ(MapCabinetError(code), expected[code]) << code;
    EXPECT_EQ(MapCabinetError(-1), 99);
}
