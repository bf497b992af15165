// Registry values, self-registration, the resume file and the resume run, the uninstaller
// file and the clean-up, under Wine with its registry.
#include <gtest/gtest.h>

#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstring>

#include "install/actions/actions.h"
#include "install/actions/rollback.h"
#include "install/core/registry_values.h"
#include "test_program.h"
#include "tests/support/access_check.h"
#include "test_support.h"

using namespace actions_test;

namespace {

constexpr const char* TEST_KEY = "Software\\VantorilActionsTest";

void DeleteTestKey() {
    SHDeleteKeyA(HKEY_CURRENT_USER, TEST_KEY);
}

// The type and bytes of a value, or type 0 when it is missing.
std::pair<DWORD, std::string> Value(const std::string& key, const char* name) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return {0, ""};
    char data[1024];
    DWORD type = 0, size = sizeof data;
    const LONG result = RegQueryValueExA(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(opened);
    if (result != ERROR_SUCCESS) return {0, ""};
    return {type, std::string(data, size)};
}

bool Registered(const std::string& path) {
    return Value(std::string(TEST_KEY) + "\\Registered", path.c_str()).first == REG_DWORD;
}

// A string value of the registry; empty when it is missing.
std::string ReadRegistryText(HKEY root, const char* key, const char* name) {
    return test_support::ReadRegistryString(root, key, name).value_or("");
}

class Actions : public ::testing::Test {
protected:
    void SetUp() override {
        root = ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        work = root + "\\work";
        app = root + "\\app folder";
        CreateDirectoryA(work.c_str(), nullptr);
        CreateDirectoryA(app.c_str(), nullptr);
        ResetProgram(work, app);
        DeleteTestKey();
    }
    void TearDown() override {
        RemoveTree(root);
        DeleteTestKey();
    }
    std::string root, work, app;
};

}  // namespace

TEST_F(Actions, RegistryTextIsWrittenEntryByEntry) {
    SetRegistryText(
        "|HKEY_CURRENT_USER\\Software\\VantorilActionsTest\\Demo;(Default);<InstallFolder>\\demo.exe;String|"
        "hkey_current_user\\Software\\VantorilActionsTest\\Demo;Quoted;\"<InstallFolder>\\demo.exe\";String|"
        "HKEY_CURRENT_USER\\Software\\VantorilActionsTest\\Demo;Minus;-1;dword|"
        "HKEY_CURRENT_USER\\Software\\VantorilActionsTest\\Demo;Lines;one\r\ntwo\r\n;Multiple Strings|"
        "HKEY_CURRENT_USER\\Software\\VantorilActionsTest\\Demo;Bytes;01 ab FF;Binary/Hex|"
        "HKEY_CURRENT_USER\\Software\\VantorilActionsTest\\Demo;Path;%SystemRoot%\\x;Unexpanded String|"
        "HKEY_CURRENT_USER\\Software\\VantorilActionsTest\\Demo;Odd;text;Unknown Type|"
        "HKEY_CURRENT_USER\\Software\\VantorilActionsTest\\Demo;Twice;first;String|"
        "HKEY_CURRENT_USER\\Software\\VantorilActionsTest\\Demo;Twice;second;String|"
        "HKEY_NOWHERE\\Software\\VantorilActionsTest\\Demo;Lost;x;String|"
        "HKEY_CURRENT_USER\\Software\\VantorilActionsTest\\Demo;Empty;;Binary/Hex|"
        "HKEY_CURRENT_USER\\Software\\VantorilActionsTest\\Demo;Short;x|");
    ASSERT_EQ(WriteRegistryEntries(), 1);
    const std::string key = std::string(TEST_KEY) + "\\Demo";
    EXPECT_EQ(Value(key, ""), std::make_pair(DWORD{REG_SZ}, app + "\\demo.exe" + std::string(1, '\0')));
    // A quoted command: the macro inside the quote is resolved, the quotes stay.
    EXPECT_EQ(Value(key, "Quoted").second, "\"" + app + "\\demo.exe\"" + std::string(1, '\0'));
    EXPECT_EQ(Value(key, "Minus"), std::make_pair(DWORD{REG_DWORD}, std::string("\xFF\xFF\xFF\xFF", 4)));
    EXPECT_EQ(Value(key, "Lines"), std::make_pair(DWORD{REG_MULTI_SZ}, std::string("one\0two\0", 8)));
    EXPECT_EQ(Value(key, "Bytes"), std::make_pair(DWORD{REG_BINARY}, std::string("\x01\xAB\xFF", 3)));
    EXPECT_EQ(Value(key, "Path").first, DWORD{REG_EXPAND_SZ});
    EXPECT_EQ(Value(key, "Odd"), std::make_pair(DWORD{REG_SZ}, std::string("text\0", 5)));
    EXPECT_EQ(Value(key, "Twice").second, std::string("second\0", 7));
    EXPECT_EQ(Value(key, "Empty").first, 0u);
    EXPECT_EQ(Value(key, "Short").first, 0u);
}

TEST_F(Actions, SelfRegistrationOfLibrariesAndPrograms) {
    const std::string good = app + "\\good.dll", falseResult = app + "\\false.ocx", noExport = app + "\\plain.dll";
    ASSERT_TRUE(CopyFileA(ModulePath(MODULE_V1).c_str(), good.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(ModulePath(MODULE_FALSE).c_str(), falseResult.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(ModulePath(MODULE_NOREG).c_str(), noExport.c_str(), FALSE));
    EXPECT_EQ(SelfRegister(good.c_str()), 1);
    EXPECT_TRUE(Registered(good));
    EXPECT_EQ(SelfRegister(falseResult.c_str()), 0);  // S_FALSE counts as failed
    EXPECT_TRUE(Registered(falseResult));
    EXPECT_EQ(SelfRegister(noExport.c_str()), 0);
    EXPECT_EQ(SelfRegister((app + "\\missing.dll").c_str()), 0);
    EXPECT_EQ(SelfRegister("a.b"), 0);

    const std::string program = app + "\\srv.EXE";  // a folder with a blank, an upper-case ending
    ASSERT_TRUE(CopyFileA(ModulePath(REGSERVER_EXE).c_str(), program.c_str(), FALSE));
    EXPECT_EQ(SelfRegister(program.c_str()), 0);  // waited for: the value is there right after
    EXPECT_EQ(Value(std::string(TEST_KEY) + "\\Registered", "program").second,
              "\"" + program + "\" /REGSERVER" + std::string(1, '\0'));
}

TEST_F(Actions, CollectedPathsAreRegisteredInOrder) {
    const std::string a = app + "\\a.dll", b = app + "\\b.dll";
    ASSERT_TRUE(CopyFileA(ModulePath(MODULE_V1).c_str(), a.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(ModulePath(MODULE_V2).c_str(), b.c_str(), FALSE));
    Program().state.SelfRegisterPaths = a + "|" + b + "|" + app + "\\after-the-last-bar.dll";
    SelfRegisterCollected();
    EXPECT_TRUE(Registered(a));
    EXPECT_TRUE(Registered(b));
}

TEST_F(Actions, RunProgramStartsAndWaits) {
    const std::string marker = root + "\\ran.txt";
    const std::string line = "cmd /c echo ran> \"" + marker + "\"";
    EXPECT_EQ(RunProgram(nullptr, line.c_str(), 1, 0, SW_HIDE), 1);
    EXPECT_EQ(GetPathKind(marker.c_str()), PathKind::File);
    EXPECT_EQ(RunProgram(nullptr, (root + "\\no-such-program.exe").c_str(), 1, 0, SW_HIDE), 0);
    // By its application name: that program runs, in the folder given, whatever the line says.
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    const std::string cmd = std::string(system) + "\\cmd.exe";
    EXPECT_EQ(RunProgram(cmd.c_str(), "\"anything at all\" /c echo here> here.txt", 1, 0, SW_HIDE, app.c_str()), 1);
    EXPECT_EQ(GetPathKind((app + "\\here.txt").c_str()), PathKind::File);
}

// What a restart waits for, for a per-machine setup: a new folder directly under the common
// application data folder, protected, holding a copy of the program, the deferred files and
// the resume file; the machine's RunOnce names the copy and the resume file, both quoted.
// The run after the restart knows nothing but the resume file.
TEST_F(Actions, ResumeRunReplacesRegistersAndWritesTheRegistry) {
    const std::string source = work + "\\lib.dll", destination = app + "\\lib.dll";
    ASSERT_TRUE(CopyFileA(ModulePath(MODULE_V2).c_str(), source.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(ModulePath(MODULE_V1).c_str(), destination.c_str(), FALSE));
    const std::string loose = work + "\\kept.txt";
    ASSERT_TRUE(WriteFile(loose, "packaged"));
    ASSERT_TRUE(WriteFile(app + "\\kept.txt", "installed"));
    SetFileAttributesA((app + "\\kept.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    Program().package.settings.ExistingFileRule = 3;  // would ask; the resume run never does
    Program().package.settings.ReplaceReadOnly = 0;
    Program().state.PendingReplacements = source + ";" + destination + "|" + loose + ";" + app + "\\kept.txt|";
    Program().state.SelfRegisterPaths = destination + "|";
    SetRegistryText("HKEY_CURRENT_USER\\Software\\VantorilActionsTest\\Demo;(Default);<InstallFolder>\\lib.dll;String|");
    std::string failed;
    ASSERT_TRUE(StoreResume(failed)) << failed;
    const std::string folder = Program().state.ResumeFolder;
    char programData[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, programData), S_OK);
    const std::string prefix = std::string(programData) + "\\Vantoril Resume ";
    ASSERT_EQ(folder.rfind(prefix, 0), 0u) << folder;
    EXPECT_EQ(folder.size(), prefix.size() + 16) << "64 random bits as 16 hexadecimal digits";
    EXPECT_TRUE(access_check::GrantsNothingToOthers(folder));
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string selfName = std::string(self).substr(std::string(self).find_last_of('\\') + 1);
    std::vector<std::string> expected{"1-lib.dll", "2-kept.txt", "resume.dat", selfName};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(folder), expected);
    EXPECT_EQ(ReadFile(folder + "\\" + selfName), ReadFile(self));
    EXPECT_EQ(Program().state.PendingReplacements,
              folder + "\\1-lib.dll;" + destination + "|" + folder + "\\2-kept.txt;" + app + "\\kept.txt|");
    const std::string command = "\"" + folder + "\\" + selfName + "\" -s \"" + folder + "\\resume.dat\"";
    EXPECT_EQ(ReadRegistryText(HKEY_LOCAL_MACHINE, RUN_ONCE_KEY, RUN_ONCE_VALUE), command);
    const std::string resume = folder + "\\resume.dat";
    const std::string bytes = ReadFile(resume);
    uint32_t pendingBytes = 0;
    std::memcpy(&pendingBytes, bytes.data(), 4);
    EXPECT_EQ(pendingBytes, Program().state.PendingReplacements.size() + 2);
    DeleteRegistryValue(HKEY_LOCAL_MACHINE, RUN_ONCE_KEY, RUN_ONCE_VALUE);

    ResetProgram("", "");
    ASSERT_EQ(ResumeInstall(resume.c_str()), 1);
    EXPECT_STREQ(Program().state.InstallFolder, app.c_str());
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(ReadFile(destination), ReadFile(ModulePath(MODULE_V2)));
    EXPECT_EQ(GetPathKind((folder + "\\1-lib.dll").c_str()), PathKind::Absent);
    EXPECT_EQ(ReadFile(app + "\\kept.txt"), "installed");  // read-only and may not be replaced
    EXPECT_EQ(GetPathKind((folder + "\\2-kept.txt").c_str()), PathKind::Absent);  // kept counts as done: its source goes
    EXPECT_TRUE(Registered(destination));
    EXPECT_EQ(Value(std::string(TEST_KEY) + "\\Demo", "").second, destination + std::string(1, '\0'));
    RemoveTree(folder);
}

// A per-user setup keeps it all in the user's own folders: under the local application data
// folder, and the user's RunOnce. Given up, the folder and the command go again.
TEST_F(Actions, APerUserRestartWaitsInTheUsersOwnFoldersAndGoesWhenGivenUp) {
    const std::string source = work + "\\a.dll";
    ASSERT_TRUE(WriteFile(source, "new"));
    Program().request.perUser = true;
    Program().state.PendingReplacements = source + ";" + app + "\\a.dll|";
    std::string failed;
    ASSERT_TRUE(StoreResume(failed)) << failed;
    const std::string folder = Program().state.ResumeFolder;
    char localAppData[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, localAppData), S_OK);
    EXPECT_EQ(folder.rfind(std::string(localAppData) + "\\Vantoril Resume ", 0), 0u) << folder;
    EXPECT_TRUE(access_check::GrantsNothingToOthers(folder));
    const auto command = ReadRegistryText(HKEY_CURRENT_USER, RUN_ONCE_KEY, RUN_ONCE_VALUE);
    EXPECT_EQ(command, Program().state.ResumeCommand);
    EXPECT_NE(command.find(folder + "\\resume.dat\""), std::string::npos) << command;

    DiscardResume();
    EXPECT_EQ(GetPathKind(folder.c_str()), PathKind::Absent);
    EXPECT_EQ(ReadRegistryText(HKEY_CURRENT_USER, RUN_ONCE_KEY, RUN_ONCE_VALUE), "");
    EXPECT_TRUE(Program().state.ResumeFolder.empty());
    Program().request.perUser = false;
}

TEST_F(Actions, ResumeRunStopsOnAFileStillInUseOrAShortFile) {
    const std::string source = work + "\\a.dll", destination = app + "\\a.dll";
    ASSERT_TRUE(WriteFile(source, "new"));
    ASSERT_TRUE(WriteFile(destination, "old"));
    SetRegistryText("HKEY_CURRENT_USER\\Software\\VantorilActionsTest\\Demo;v;x;String|");
    const std::string resumePath = root + "\\resume.dat";
    ASSERT_EQ(SaveResumeFile(resumePath.c_str(), source + ";" + destination + "|"), 1);
    // Created new: a file that is there already is never written.
    EXPECT_EQ(SaveResumeFile(resumePath.c_str(), ""), 0);
    {
        HeldFile held(destination, root + "\\ready");
        ASSERT_TRUE(held.holding());
        ResetProgram("", "");
        EXPECT_EQ(ResumeInstall(resumePath.c_str()), 0);
    }
    EXPECT_EQ(ReadFile(destination), "old");
    EXPECT_EQ(Value(std::string(TEST_KEY) + "\\Demo", "v").first, 0u);  // the registry waits too
    EXPECT_EQ(Shown().size(), 1u);  // raised but not shown: the resume run suppresses messages

    std::string bytes = ReadFile(resumePath);
    bytes.resize(bytes.size() - 1);
    ASSERT_TRUE(WriteFile(resumePath, bytes));
    ResetProgram("", "");
    EXPECT_EQ(ResumeInstall(resumePath.c_str()), 0);
    EXPECT_EQ(ResumeInstall((root + "\\no-such-file").c_str()), 0);
    EXPECT_EQ(ReadFile(destination), "old");
}

TEST_F(Actions, UninstallerFileIsWrittenWhereThePackageSays) {
    PackageBlock& image = Program().package.blocks[UninstallerImage];
    const std::string content = "MZ uninstaller image";
    image.length = static_cast<uint32_t>(content.size());
    image.data = std::make_unique<uint8_t[]>(content.size());
    std::memcpy(image.data.get(), content.data(), content.size());
    SetupSettings& settings = Program().package.settings;

    std::strcpy(settings.UninstallerPath, "<InstallFolder>\\uninst.exe");
    EXPECT_EQ(WriteUninstallerFile(), 1);
    EXPECT_EQ(GetPathKind((app + "\\uninst.exe").c_str()), PathKind::Absent);  // CreateUninstaller is 0
    settings.CreateUninstaller = 1;
    EXPECT_EQ(WriteUninstallerFile(), 1);
    EXPECT_EQ(ReadFile(app + "\\uninst.exe"), content);

    std::strcpy(settings.UninstallerPath, (root + "\\missing folder\\uninst.exe").c_str());
    EXPECT_EQ(WriteUninstallerFile(), 0);

    image.length = 0;
    image.data.reset();
    std::strcpy(settings.UninstallerPath, (root + "\\none.exe").c_str());
    EXPECT_EQ(WriteUninstallerFile(), 1);
    EXPECT_EQ(GetPathKind((root + "\\none.exe").c_str()), PathKind::Absent);
}

TEST_F(Actions, DeleteWorkFilesRemovesWhatIsLeftAndTheFolder) {
    CreateDirectoryA((work + "\\sub").c_str(), nullptr);
    ASSERT_TRUE(WriteFile(work + "\\d.txt", "d"));
    ASSERT_TRUE(WriteFile(work + "\\sub\\e.txt", "e"));
    SetFileAttributesA((work + "\\d.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    SetPackageStrings("a.txt;x|b.txt;x|c.txt;x|d.txt;x|sub\\e.txt;x|");
    EXPECT_EQ(DeleteWorkFiles(), 1);
    EXPECT_TRUE(Program().state.Installing);
    EXPECT_EQ(GetPathKind(work.c_str()), PathKind::Absent);
    EXPECT_EQ(DeleteWorkFiles(), 1);  // again: harmless

    CreateDirectoryA(work.c_str(), nullptr);
    ASSERT_TRUE(WriteFile(work + "\\other.txt", "not ours"));
    EXPECT_EQ(DeleteWorkFiles(), 1);
    EXPECT_EQ(ReadFile(work + "\\other.txt"), "not ours");  // only listed files go
}

// Values written by the installation go back to what they were (another type and data, or
// absent) and keys it created go, when the installation is rolled back; keys that were there
// stay.
TEST_F(Actions, RolledBackRegistryValuesAndKeysAreAsBefore) {
    const std::string existing = std::string(TEST_KEY) + "\\Existing";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, existing.c_str(), &key), ERROR_SUCCESS);
    const DWORD seven = 7;
    RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), sizeof seven);
    RegCloseKey(key);
    SetRegistryText("HKEY_CURRENT_USER\\" + existing + ";Count;eleven;String|"
                    "HKEY_CURRENT_USER\\" + existing + ";Fresh;new;String|"
                    "HKEY_CURRENT_USER\\" + std::string(TEST_KEY) + "\\Created\\Deeper;Name;made;String|");
    Rollback().Begin(work);
    WriteRegistryEntries();
    EXPECT_EQ(Value(existing, "Count"), std::make_pair(DWORD{REG_SZ}, std::string("eleven", 7)));
    EXPECT_EQ(Value(std::string(TEST_KEY) + "\\Created\\Deeper", "Name").first, DWORD{REG_SZ});

    Rollback().RollBack();
    EXPECT_EQ(Value(existing, "Count"), std::make_pair(DWORD{REG_DWORD}, std::string("\x07\0\0\0", 4)));
    EXPECT_EQ(Value(existing, "Fresh").first, 0u);
    HKEY created = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(TEST_KEY) + "\\Created").c_str(), 0, KEY_READ, &created),
              ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, existing.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

// A run that ends without a result (killed, crashed) loses what it kept in memory; its journal
// alone undoes it in a later run: the replaced file is back, the created file and folders are
// gone, the values are as they were and the created key is gone. A journal of a run that was
// undone, or of a complete one, leaves nothing to do.
TEST_F(Actions, TheJournalAloneUndoesARunThatEndedWithoutAResult) {
    const std::string existing = std::string(TEST_KEY) + "\\Existing";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, existing.c_str(), &key), ERROR_SUCCESS);
    RegSetValueExA(key, "Kept", 0, REG_SZ, reinterpret_cast<const BYTE*>("before"), 7);
    RegCloseKey(key);
    ASSERT_TRUE(WriteFile(app + "\\replaced.txt", "the earlier content"));
    ASSERT_TRUE(WriteFile(work + "\\replaced.txt", "the new content"));
    ASSERT_TRUE(WriteFile(work + "\\created.txt", "new"));
    Program().package.settings.ExistingFileRule = 0;
    SetRegistryText("HKEY_CURRENT_USER\\" + existing + ";Kept;after;String|"
                    "HKEY_CURRENT_USER\\" + existing + ";Fresh;new;String|"
                    "HKEY_CURRENT_USER\\" + std::string(TEST_KEY) + "\\Created\\Deeper;Name;made;String|");

    ASSERT_TRUE(Rollback().Begin(work));
    int yesToAll = 0;
    ASSERT_EQ(InstallOneFile((work + "\\replaced.txt").c_str(), (app + "\\replaced.txt").c_str(), &yesToAll, 0), 1);
    ASSERT_EQ(InstallOneFile((work + "\\created.txt").c_str(), (app + "\\made\\deeper\\created.txt").c_str(),
                             &yesToAll, 0),
              1);
    WriteRegistryEntries();
    ASSERT_EQ(ReadFile(app + "\\replaced.txt"), "the new content");
    Rollback().Reset();  // the run ends here: nothing of it is left in memory

    ASSERT_TRUE(Rollback().TakeUpJournal(work));
    EXPECT_TRUE(Rollback().RollBack());
    EXPECT_EQ(ReadFile(app + "\\replaced.txt"), "the earlier content");
    EXPECT_EQ(GetPathKind((app + "\\made").c_str()), PathKind::Absent);
    EXPECT_EQ(Value(existing, "Kept"), std::make_pair(DWORD{REG_SZ}, std::string("before", 7)));
    EXPECT_EQ(Value(existing, "Fresh").first, 0u);
    HKEY created = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(TEST_KEY) + "\\Created").c_str(), 0, KEY_READ, &created),
              ERROR_SUCCESS);
    EXPECT_EQ(GetPathKind((work + "\\~vnbak").c_str()), PathKind::Absent);
    EXPECT_FALSE(Rollback().TakeUpJournal(work));

    // A complete run: its journal goes with its backups, and there is nothing to undo.
    ASSERT_TRUE(WriteFile(work + "\\replaced.txt", "newer still"));
    ASSERT_TRUE(Rollback().Begin(work));
    ASSERT_EQ(InstallOneFile((work + "\\replaced.txt").c_str(), (app + "\\replaced.txt").c_str(), &yesToAll, 0), 1);
    Rollback().Commit();
    EXPECT_EQ(GetPathKind((work + "\\~vnbak").c_str()), PathKind::Absent);
    EXPECT_FALSE(Rollback().TakeUpJournal(work));
    EXPECT_EQ(ReadFile(app + "\\replaced.txt"), "newer still");
}

// The backup folder is made by the run itself: one that is there already (planted, or left by
// another run) is not used, and nothing is changed.
TEST_F(Actions, ABackupFolderThatExistsIsNotUsed) {
    ASSERT_TRUE(CreateDirectoryA((work + "\\~vnbak").c_str(), nullptr));
    ASSERT_TRUE(WriteFile(work + "\\~vnbak\\1.bak", "planted"));
    EXPECT_FALSE(Rollback().Begin(work));
    EXPECT_FALSE(Rollback().Active());
    EXPECT_EQ(ReadFile(work + "\\~vnbak\\1.bak"), "planted");
    EXPECT_EQ(GetPathKind((work + "\\~vnbak\\changes.jnl").c_str()), PathKind::Absent);
}
