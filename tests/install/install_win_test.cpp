// The Win32 helpers of the setup program, under Wine: registry values, the system folders
// behind the path macros, and ShowMessage for rows that show nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "install/core/registry_values.h"
#include "install/core/setup_program.h"
#include "install/core/win32_system_folders.h"
#include "install/wizard/message_dialog.h"

namespace {

// Scratch key under HKEY_CURRENT_USER, removed again at the end of the registry test.
constexpr const char* TEST_KEY = "Software\\VantorilTests\\RegistryValues";

// Returns the value as text, or "<no key>" or "<no value>"; type and size are filled only on
// success. The zeroed 512-byte buffer supplies a terminator when the stored data lacks one.
std::string ReadValue(HKEY root, const char* key, const char* name, DWORD* type = nullptr, DWORD* size = nullptr) {
    HKEY opened;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return "<no key>";
    char buffer[512] = {};
    DWORD bytes = sizeof buffer;
    DWORD kind = 0;
    const LONG result = RegQueryValueExA(opened, name, nullptr, &kind, reinterpret_cast<BYTE*>(buffer), &bytes);
    RegCloseKey(opened);
    if (result != ERROR_SUCCESS) return "<no value>";
    if (type) *type = kind;
    if (size) *size = bytes;
    return buffer;
}

// The stored size must count the terminating zero, and the type must be REG_SZ.
TEST(RegistryValues, SetWritesTheTextWithItsZeroAndDeleteRemovesIt) {
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, TEST_KEY, "Vantoril", "C:\\INSTALL.EXE -s C:\\SFX1.TMP"));
    DWORD type = 0, size = 0;
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, TEST_KEY, "Vantoril", &type, &size), "C:\\INSTALL.EXE -s C:\\SFX1.TMP");
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, std::strlen("C:\\INSTALL.EXE -s C:\\SFX1.TMP") + 1);

    EXPECT_TRUE(DeleteRegistryValue(HKEY_CURRENT_USER, TEST_KEY, "Vantoril"));
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, TEST_KEY, "Vantoril"), "<no value>");
    // Deleting again, from a key that isn't there, or with nothing named is no error.
    EXPECT_TRUE(DeleteRegistryValue(HKEY_CURRENT_USER, TEST_KEY, "Vantoril"));
    EXPECT_TRUE(DeleteRegistryValue(HKEY_CURRENT_USER, "Software\\VantorilTests\\Absent", "Vantoril"));
    EXPECT_TRUE(DeleteRegistryValue(nullptr, TEST_KEY, "Vantoril"));
    EXPECT_TRUE(DeleteRegistryValue(HKEY_CURRENT_USER, "", "Vantoril"));
    EXPECT_TRUE(DeleteRegistryValue(HKEY_CURRENT_USER, TEST_KEY, ""));
    // Removes the scratch key so that a later run finds no leftover value.
    RegDeleteKeyA(HKEY_CURRENT_USER, TEST_KEY);
}

// The Windows and system folders must match the API's exactly. The temp folder ends in a
// backslash, Program Files holds a drive path and the common files folder contains "Common Files".
TEST(Win32SystemFolders, ReportTheSystemsFolders) {
    Win32SystemFolders folders;
    char out[PATH_BUFFER_SIZE];
    char expected[PATH_BUFFER_SIZE];

    ASSERT_TRUE(folders.WindowsFolder(out));
    GetWindowsDirectoryA(expected, sizeof expected);
    EXPECT_STREQ(out, expected);
    ASSERT_TRUE(folders.SystemFolder(out));
    GetSystemDirectoryA(expected, sizeof expected);
    EXPECT_STREQ(out, expected);
    ASSERT_TRUE(folders.TempFolder(out));
    EXPECT_EQ(out[std::strlen(out) - 1], '\\');
    ASSERT_TRUE(folders.ProgramFilesFolder(out));
    EXPECT_NE(std::string(out).find(":\\"), std::string::npos) << out;
    ASSERT_TRUE(folders.CommonFilesFolder(out));
    EXPECT_NE(std::string(out).find("Common Files"), std::string::npos) << out;
}

// A row marked MESSAGE_SUPPRESSED and the unknown codes -1 and 17 all return 1 without opening a
// window, which is why a null parent does here.
TEST(ShowMessage, SuppressedRowsAndUnknownCodesAnswerOneWithoutAWindow) {
    SetupProgram& program = Program();
    program.package.messages[3].suppressed = MESSAGE_SUPPRESSED;
    program.package.messages[3].caption = "";
    EXPECT_EQ(ShowMessage(3, nullptr), 1);
    EXPECT_EQ(ShowMessage(-1, nullptr), 1);
    EXPECT_EQ(ShowMessage(17, nullptr), 1);
}

// What AnswerNo found in the box: its text, and whether it has Yes and No buttons.
struct Seen {
    std::string text;
    bool hasYes = false, hasNo = false;
};

// Finds the message box "Leaving setup" of this process, notes what it shows and answers No.
DWORD WINAPI AnswerNo(LPVOID parameter) {
    // Polls up to 200 times at 50 ms, about ten seconds, for a dialog-class window with that
    // caption, and returns 1 if none appears. It reads the text of control 0xFFFF, the message
    // box's static text, before posting BM_CLICK to No.
    auto* seen = static_cast<Seen*>(parameter);
    for (int i = 0; i < 200; ++i) {
        if (HWND box = FindWindowA("#32770", "Leaving setup")) {
            char text[256] = {};
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
            seen->text = text;
            seen->hasYes = GetDlgItem(box, IDYES) != nullptr;
            seen->hasNo = GetDlgItem(box, IDNO) != nullptr;
            PostMessageA(GetDlgItem(box, IDNO), BM_CLICK, 0, 0);
            return 0;
        }
        Sleep(50);
    }
    return 1;
}

// The message box of message 0 carries ApplicationName in place of the first "%s"; any other
// "%" sequence of the package's text is shown as it stands.
TEST(ShowMessage, MessageZeroIsAYesNoBoxWithTheNameFilledIn) {
    // ShowMessage blocks in the modal box, so a second thread answers it. Only the first "%s"
    // takes the argument; "%d", "%%", the second "%s" and "%n" must appear literally.
    SetupProgram& program = Program();
    MessageRow& row = program.package.messages[0];
    row.caption = "Leaving setup";
    row.text = "Stop installing %s? %d%% %s %n";
    row.argument = "Demo";
    Seen seen;
    HANDLE answerer = CreateThread(nullptr, 0, AnswerNo, &seen, 0, nullptr);
    EXPECT_EQ(ShowMessage(0, nullptr), IDNO);
    // Waits for the answerer so that seen is not read while that thread may still be writing it.
    WaitForSingleObject(answerer, 5000);
    CloseHandle(answerer);
    EXPECT_EQ(seen.text, "Stop installing Demo? %d%% %s %n");
    EXPECT_TRUE(seen.hasYes);
    EXPECT_TRUE(seen.hasNo);
}

}  // namespace
