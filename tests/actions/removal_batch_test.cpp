/*
 * Tests the batch text that removes a program and its folder. The batch repeats del until the file
 * is gone, then removes the folder, then deletes the batch itself. Percent signs are doubled so
 * the batch does not expand them. LastSeparator finds the last backslash and steps over
 * double-byte characters when given a lead-byte test.
 */
#include "install/actions/removal_batch.h"

#include <gtest/gtest.h>

TEST(RemovalBatch, LinesForAnExecutable) {
    const std::string exe = "C:\\TEMP\\X\\install.exe";
    EXPECT_EQ(SelfRemovalBatchText(exe, LastSeparator(exe, nullptr)),
              "@echo off\r\n"
              ":Repeat\r\n"
              "del \"C:\\TEMP\\X\\install.exe\" >nul 2>&1\r\n"
              "if exist \"C:\\TEMP\\X\\install.exe\" goto Repeat\r\n"
              "rmdir \"C:\\TEMP\\X\" >nul 2>&1\r\n"
              "del \"\\vnremov.bat\" >nul 2>&1\r\n");
}

TEST(RemovalBatch, PercentSignsAreDoubled) {
    const std::string exe = "C:\\100%\\install.exe";
    const std::string text = SelfRemovalBatchText(exe, LastSeparator(exe, nullptr));
    EXPECT_NE(text.find("del \"C:\\100%%\\install.exe\" >nul 2>&1\r\n"), std::string::npos);
    EXPECT_NE(text.find("rmdir \"C:\\100%%\" >nul 2>&1\r\n"), std::string::npos);
}

TEST(RemovalBatch, LastSeparatorStepsOverDoubleByteCharacters) {
    // 0x95 0x5C is one double-byte character whose trail byte is "\".
    const std::string path = "C:\\dir\x95\x5C" "name.exe";
    const auto lead = [](unsigned char c) { return c >= 0x81 && c <= 0x9F; };
    // Index 6 holds the lead byte 0x95, which takes the 0x5C at index 7 with it, so the last
    // separator is at 2. Without the test, byte 7 counts.
    EXPECT_EQ(LastSeparator(path, lead), 2u);
    EXPECT_EQ(LastSeparator(path, nullptr), 7u);
    EXPECT_EQ(LastSeparator("name.exe", nullptr), std::string::npos);
}
