// The system's own folders behind the path macros, read under Windows (Wine in the tests).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "install/core/path_macros.h"
#include "install/core/win32_system_folders.h"

namespace {

// Both ProgramFilesDir and CommonFilesDir are read and written under this key of
// HKEY_LOCAL_MACHINE.
constexpr const char* CURRENT_VERSION = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// Folds each byte to lower case through unsigned char, since std::tolower on a negative char is
// undefined; used where the system may spell a folder with capitals other than the ones the test
// builds.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Sets (or, with null, deletes) a value of the CurrentVersion key for the life of the object.
class ScopedCurrentVersionValue {
public:
    ScopedCurrentVersionValue(const char* name, const char* value) : name_(name) {
        RegCreateKeyA(HKEY_LOCAL_MACHINE, CURRENT_VERSION, &key_);
        DWORD size = sizeof old_;
        // The old value is read first, up to MAX_PATH bytes, so the destructor can put it back;
        // had_ stays false when the value is missing or does not fit, and the destructor then
        // deletes the value instead of restoring it.
        had_ = RegQueryValueExA(key_, name, nullptr, nullptr, reinterpret_cast<BYTE*>(old_), &size) == ERROR_SUCCESS;
        // The length written counts the terminating zero, as REG_SZ data carries it.
        if (value)
            RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), DWORD(std::strlen(value) + 1));
        else
            RegDeleteValueA(key_, name);
    }
    ~ScopedCurrentVersionValue() {
        // Restoring before the key is closed keeps a later test from seeing the value this one set
        // or deleted.
        if (had_)
            RegSetValueExA(key_, name_, 0, REG_SZ, reinterpret_cast<const BYTE*>(old_), DWORD(std::strlen(old_) + 1));
        else
            RegDeleteValueA(key_, name_);
        RegCloseKey(key_);
    }

private:
    const char* name_;
    HKEY key_ = nullptr;
    bool had_ = false;
    char old_[MAX_PATH] = {};
};

TEST(Win32SystemFolders, AnswersAsTheSystemReports) {
    Win32SystemFolders folders;
    char windows[PATH_BUFFER_SIZE], system[PATH_BUFFER_SIZE], temp[PATH_BUFFER_SIZE], expected[MAX_PATH];
    ASSERT_TRUE(folders.WindowsFolder(windows));
    GetWindowsDirectoryA(expected, MAX_PATH);
    EXPECT_STREQ(windows, expected);
    ASSERT_TRUE(folders.SystemFolder(system));
    // Compared in lower case because the system may report system32 with other capitals than the
    // name built here.
    EXPECT_EQ(Lower(system), Lower(std::string(windows) + "\\system32"));
    ASSERT_TRUE(folders.TempFolder(temp));
    // TempFolder keeps the trailing backslash the system reports, which the <WinTemp> expansion
    // below relies on.
    EXPECT_EQ(temp[std::strlen(temp) - 1], '\\');
}

TEST(Win32SystemFolders, ReadsTheTwoRegistryValues) {
    ScopedCurrentVersionValue programFiles("ProgramFilesDir", "C:\\Test Programs");
    ScopedCurrentVersionValue commonFiles("CommonFilesDir", "C:\\Test Programs\\Shared");
    Win32SystemFolders folders;
    char out[PATH_BUFFER_SIZE];
    ASSERT_TRUE(folders.ProgramFilesFolder(out));
    EXPECT_STREQ(out, "C:\\Test Programs");
    ASSERT_TRUE(folders.CommonFilesFolder(out));
    EXPECT_STREQ(out, "C:\\Test Programs\\Shared");
}

TEST(Win32SystemFolders, MacrosResolveThroughTheSystem) {
    Win32SystemFolders folders;
    RunState state;
    std::strcpy(state.InstallFolder, "C:\\Target");
    PathMacros macros(folders, state);
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);

    char path[] = "<sys32>\\drivers\\x.sys";
    char out[PATH_BUFFER_SIZE];
    ASSERT_TRUE(macros.ExpandMacroPath(path, out));
    EXPECT_EQ(std::string(out), std::string(windows) + "\\System32\\drivers\\x.sys");

    char tempPath[] = "<WinTemp>\\a.tmp";
    ASSERT_TRUE(macros.ExpandMacroPath(tempPath, out));
    // The macro's own backslash follows a folder that already ends in one, and the expansion must
    // not double it.
    EXPECT_EQ(std::string(out).find("\\\\"), std::string::npos) << out;

    {
        ScopedCurrentVersionValue programFiles("ProgramFilesDir", "D:\\Progs");
        // Called while the override is in force: an empty first argument makes the install folder
        // ProgramFilesDir joined with the product name, as the expected "D:\\Progs\\Demo" shows.
        macros.InitInstallFolder("", "Demo");
        EXPECT_STREQ(state.InstallFolder, "D:\\Progs\\Demo");
    }
    {
        // A value that can't be read falls back to the default folder on the Windows drive.
        ScopedCurrentVersionValue commonFiles("CommonFilesDir", nullptr);
        // std::string(windows, 2) keeps the drive letter and colon, so for "C:\\windows" the
        // expected fallback is "C:\\Program Files\\Common Files".
        EXPECT_EQ(std::string(macros.MacroFolder("<CommonFiles>")),
                  std::string(windows, 2) + "\\Program Files\\Common Files");
    }
}

}  // namespace
