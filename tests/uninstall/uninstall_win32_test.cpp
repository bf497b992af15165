// The Win32 parts of the uninstaller under Wine: registry removal, the in-use test, the
// existence test, the shell delete and the system folders.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <thread>
#include <vector>

#include "uninstall/file_removal.h"
#include "uninstall/registry_removal.h"
#include "uninstall/win32_system.h"
#include "tests/support/win32_helpers.h"

using namespace uninstall;

namespace {

// Every registry test works under this key in HKCU.
const std::string TEST_KEY = "Software\\VantorilUninstallTest";

void SetValue(HKEY root, const std::string& key, const char* name, const char* text) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    // The size counts the terminating NUL; a null name sets the key's default value.
    RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(strlen(text) + 1));
    RegCloseKey(handle);
}

using test_support::KeyExists;
using test_support::ValueExists;

// The process id keeps parallel runs apart; a folder already there is used as it is.
std::string TempFolder(const char* name) {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    std::string folder = std::string(temp) + name + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

void WriteFileText(const std::string& path, const char* text = "x") {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    CloseHandle(file);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

TEST(DeleteRegistryEntries, RemovesKeysWithTheirTreesAndSingleValues) {
    const std::string app = TEST_KEY + "\\App";
    const std::string settings = TEST_KEY + "\\Settings";
    SetValue(HKEY_CURRENT_USER, app, "Version", "1");
    SetValue(HKEY_CURRENT_USER, app + "\\A\\Deep\\Deeper", "x", "1");
    SetValue(HKEY_CURRENT_USER, app + "\\B", "y", "1");
    SetValue(HKEY_CURRENT_USER, settings, "Remove", "1");
    SetValue(HKEY_CURRENT_USER, settings, "Keep", "1");
    SetValue(HKEY_CURRENT_USER, settings, "a;b", "1");
    SetValue(HKEY_CURRENT_USER, settings, nullptr, "default");
    SetValue(HKEY_CURRENT_USER, TEST_KEY + "\\Ignored", "v", "1");
    std::vector<std::string> notes;
    const auto note = [&](const std::string& line) { notes.push_back(line); };

    // Entries end at '|'. "a;b" shows that the key ends at the first ';', so the rest is one value
    // name. The abbreviated root, an entry without ';' and an empty key are ignored. Keys and
    // roots are matched without regard to case.
    DeleteRegistryEntries("HKEY_CURRENT_USER\\" + app + ";|"
                          "hkey_current_user\\" + settings + ";Remove|"
                          "HKEY_CURRENT_USER\\" + settings + ";a;b|"
                          "HKCU\\" + TEST_KEY + "\\Ignored;|"
                          "HKEY_CURRENT_USER\\" + TEST_KEY + "\\Ignored|"
                          "HKEY_CURRENT_USER\\;|"
                          "HKEY_CURRENT_USER\\" + TEST_KEY + "\\Missing;|"
                          "HKEY_CURRENT_USER\\" + TEST_KEY + "\\Ignored;",  // no "|": not an entry
                          AnsiCodePage(), note);

    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, app));
    EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, settings, "Remove"));
    EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, settings, "a;b"));
    EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, settings, "Keep"));
    EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, settings, nullptr));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, TEST_KEY + "\\Ignored"));
    // The empty key under HKCU must not reach Software, nor anything above the named key.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software"));
    // One line per entry: the three removed, the three ignored and the missing key.
    ASSERT_EQ(notes.size(), 7u);
    EXPECT_NE(notes[0].find(": removed"), std::string::npos) << notes[0];
    EXPECT_NE(notes[3].find("ignored"), std::string::npos) << notes[3];
    EXPECT_NE(notes[6].find("not there"), std::string::npos) << notes[6];

    // Removes the whole test key with its tree, and also cleans up.
    DeleteRegistryEntries("HKEY_CURRENT_USER\\" + TEST_KEY + ";|", AnsiCodePage(), note);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, TEST_KEY));
}

TEST(IsFileInUse, OnlyASharingViolationMeansInUse) {
    const std::string folder = TempFolder("vt-inuse");
    const std::string path = folder + "\\held.exe";
    WriteFileText(path);
    EXPECT_FALSE(IsFileInUse(path));
    EXPECT_FALSE(IsFileInUse(folder + "\\missing.exe"));
    // Any open handle makes the file in use, even one that shares read, write and delete.
    for (DWORD share : {DWORD{0}, DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
        HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(IsFileInUse(path)) << "share " << share;
        CloseHandle(held);
    }
    EXPECT_FALSE(IsFileInUse(path));
    DeleteFileA(path.c_str());
    RemoveDirectoryA(folder.c_str());
}

TEST(GetPathKind, FileFolderAbsentAndWildcards) {
    const std::string folder = TempFolder("vt-kind");
    WriteFileText(folder + "\\a.txt");
    EXPECT_EQ(GetPathKind(folder), PathKind::Folder);
    EXPECT_EQ(GetPathKind(folder + "\\a.txt"), PathKind::File);
    // A wildcard that matches a file counts as a file.
    EXPECT_EQ(GetPathKind(folder + "\\*.txt"), PathKind::File);
    EXPECT_EQ(GetPathKind(folder + "\\b.txt"), PathKind::Absent);
    EXPECT_EQ(GetPathKind(""), PathKind::Absent);
    DeleteFileA((folder + "\\a.txt").c_str());
    RemoveDirectoryA(folder.c_str());
}

TEST(ShellDelete, RemovesFilesTreesAndWildcardMatchesSilently) {
    const std::string folder = TempFolder("vt-shell");
    CreateDirectoryA((folder + "\\tree").c_str(), nullptr);
    CreateDirectoryA((folder + "\\tree\\sub").c_str(), nullptr);
    WriteFileText(folder + "\\tree\\sub\\x.txt");
    WriteFileText(folder + "\\one.log");
    WriteFileText(folder + "\\two.log");
    WriteFileText(folder + "\\keep.txt");

    // A folder goes with its tree and a wildcard removes all its matches. A missing path is no
    // error and, as the test name says, shows no dialog.
    ShellDelete(folder + "\\tree");
    ShellDelete(folder + "\\*.log");
    ShellDelete(folder + "\\missing.txt");
    EXPECT_FALSE(Exists(folder + "\\tree"));
    EXPECT_FALSE(Exists(folder + "\\one.log"));
    EXPECT_FALSE(Exists(folder + "\\two.log"));
    EXPECT_TRUE(Exists(folder + "\\keep.txt"));

    // RemoveEmptyFolder leaves a folder that still holds a file.
    RemoveEmptyFolder(folder);  // not empty: stays
    EXPECT_TRUE(Exists(folder));
    DeleteFileA((folder + "\\keep.txt").c_str());
    RemoveEmptyFolder(folder);
    EXPECT_FALSE(Exists(folder));
}

// A file another program holds for a moment: without leave to delete it (the delete fails), or
// with it (the deleted file stays until the handle closes). The delete is tried again until it
// is gone; a file held for longer than the limit is left and reported.
TEST(ShellDeleteWithin, WaitsForAFileHeldForAMomentAndGivesUpOnOneHeldForGood) {
    struct Case {
        const char* what;
        DWORD share;
    };
    const Case cases[] = {
        {"held without delete sharing", FILE_SHARE_READ},
        {"held with delete sharing", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
    };
    const std::string folder = TempFolder("vt-held");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "\\Demo Notes.lnk";
        WriteFileText(path);

        HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        // A limit of 0 allows a single try.
        EXPECT_FALSE(ShellDeleteWithin(path, 0)) << "one try while it is held";
        EXPECT_TRUE(Exists(path));

        // Released by the holder a moment after the delete began; the limit is far beyond that.
        constexpr unsigned GENEROUS_LIMIT_MS = 60000;
        // The holder closes its handle 200 ms into the delete, so ShellDeleteWithin must try
        // again, not give up.
        std::thread holder([held] {
            Sleep(200);
            CloseHandle(held);
        });
        const bool gone = ShellDeleteWithin(path, GENEROUS_LIMIT_MS);
        holder.join();
        EXPECT_TRUE(gone);
        EXPECT_FALSE(Exists(path));
        // Cleanup only, for a case where the delete failed.
        DeleteFileA(path.c_str());
    }
    // A path that is not there counts as already gone.
    EXPECT_TRUE(ShellDeleteWithin(folder + "\\missing.txt", 0));
    RemoveDirectoryA(folder.c_str());
}

TEST(GetSpecialFolder, NamesTheUsersOwnShellFolders) {
    for (int csidl : {CSIDL_PROGRAMS, CSIDL_DESKTOPDIRECTORY, CSIDL_SENDTO, CSIDL_STARTMENU, CSIDL_STARTUP}) {
        char expected[MAX_PATH] = {};
        // The expected value uses the same CSIDL_FLAG_CREATE call, so the folder exists and the
        // two paths can be compared exactly.
        ASSERT_EQ(SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, 0, expected), S_OK);
        const auto folder = GetSpecialFolder(csidl);
        ASSERT_TRUE(folder) << csidl;
        EXPECT_STREQ(folder->c_str(), expected) << csidl;
    }
}

TEST(Win32Folders, SystemFoldersAndTheCurrentVersionKey) {
    // The install path given here does not need to exist.
    const Win32Folders folders("C:\\Apps\\Demo");
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, sizeof windows);
    EXPECT_EQ(folders.WindowsFolder(), windows);
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, sizeof system);
    EXPECT_EQ(folders.SystemFolder(), system);
    ASSERT_TRUE(folders.TempFolder());
    EXPECT_TRUE(Exists(*folders.TempFolder()));
    const auto programFiles = folders.ProgramFilesFolder();
    ASSERT_TRUE(programFiles);
    EXPECT_TRUE(Exists(*programFiles)) << *programFiles;
    // The common files folder must be found, but its existence on disk is not checked.
    EXPECT_TRUE(folders.CommonFilesFolder());
}

TEST(ModulePath, IsTheRunningExecutable) {
    const std::string path = ModulePath();
    EXPECT_TRUE(Exists(path)) << path;
    // The test runs as an executable, so its module path ends in ".exe".
    EXPECT_EQ(path.substr(path.size() - 4), ".exe");
}
