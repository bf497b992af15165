// Upgrades, [Delete] and the uninstaller's tidy end, under Wine, as a vendor and a user meet
// them: mksetup.exe makes each version's setup.exe, setup.exe installs it silently with a log,
// and the uninstaller runs from the Add/Remove Programs entry's QuietUninstallString.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "setup_harness.h"

namespace e2e {
namespace {

// What a run is given before it counts as hung.
constexpr DWORD RUN_LIMIT_MS = 180000;

using test_support::RemoveTree;

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// The test's own folder in the build tree (as Wine sees it), emptied, with its own temporary
// folder for the setups' work files.
std::string TestFolder() {
    const std::string folder = WinePath(std::string(VT_BINARY_DIR) + "/e2e-runs/upgrade/" + TestName());
    RemoveTree(folder);
    SHCreateDirectoryExA(nullptr, (folder + "\\temp").c_str(), nullptr);
    SetEnvironmentVariableA("TMP", (folder + "\\temp").c_str());
    SetEnvironmentVariableA("TEMP", (folder + "\\temp").c_str());
    return folder;
}

std::string Read(const std::string& path) { return ReadFileText(path).value_or("<absent>"); }

bool Write(const std::string& path, const std::string& text) {
    SHCreateDirectoryExA(nullptr, path.substr(0, path.find_last_of('\\')).c_str(), nullptr);
    return WriteFileText(path, text);
}

bool CopyTo(const std::string& from, const std::string& to) {
    SHCreateDirectoryExA(nullptr, to.substr(0, to.find_last_of('\\')).c_str(), nullptr);
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

// Gives a file the last-write time of 1 January of year (an old checkout, say).
bool SetYear(const std::string& path, WORD year) {
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    SYSTEMTIME when{};
    when.wYear = year;
    when.wMonth = 1;
    when.wDay = 1;
    FILETIME time{};
    const bool set = SystemTimeToFileTime(&when, &time) && SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    return set;
}

// mksetup.exe on a project text written to folder\name.setup; the setup's path.
std::string Build(const std::string& folder, const std::string& name, const std::string& text) {
    const std::string project = folder + "\\" + name + ".setup";
    EXPECT_TRUE(WriteFileText(project, text));
    const std::string setup = folder + "\\" + name + ".exe";
    std::string said;
    EXPECT_EQ(MakeSetup(WinePath(VT_MKSETUP_EXE), project, setup, &said), 0u) << said;
    return setup;
}

// setup.exe, silent, with a log: its exit code.
std::optional<DWORD> Install(const std::string& setup, const std::string& log, const std::string& more = "") {
    return RunToEnd("\"" + setup + "\" /VERYSILENT /LOG=\"" + log + "\"" + more, RUN_LIMIT_MS);
}

std::optional<std::string> Entry(HKEY root, const std::string& id, const char* name) {
    return ReadRegistryString(root, std::string(UNINSTALL_PARENT) + id, name);
}

void Forget(const std::string& id, const std::string& folder) {
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, std::string(UNINSTALL_PARENT) + id);
    DeleteRegistryTree(HKEY_CURRENT_USER, std::string(UNINSTALL_PARENT) + id);
    RemoveTree(folder);
}

// Runs a command as a console program's child would: its output and errors go to one pipe,
// read to the end (every holder of the pipe's write end has ended or closed it).
struct ConsoleRun {
    std::optional<DWORD> exitCode;
    std::string output;
};
ConsoleRun RunCapturing(const std::string& commandLine) {
    ConsoleRun run;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    std::string command = commandLine;
    const bool started =
        CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return run;
    }
    CloseHandle(process.hThread);
    if (WaitForSingleObject(process.hProcess, RUN_LIMIT_MS) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        run.exitCode = code;
    } else {
        TerminateProcess(process.hProcess, 99);
    }
    CloseHandle(process.hProcess);
    // What the process wrote is in the pipe; a leftover holder must not keep the test waiting.
    for (DWORD available = 0; PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0;) {
        char buffer[512];
        DWORD got = 0;
        if (!ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
        run.output.append(buffer, got);
    }
    CloseHandle(readEnd);
    return run;
}

// 1.0 -> 1.1 of one application: a changed file with an older date is replaced, a library
// whose installed version is newer stays (and the log says why in words), the [Delete]
// entries take a wildcard's matches and a whole folder; a 1.1 that fails puts back all it
// deleted and changed.
TEST(Upgrade, ReplacesChangedFilesKeepsNewerVersionsAndDeletesWhatTheProjectLists) {
    const std::string folder = TestFolder();
    const std::string id = "Vantoril.UpgradeEdges";
    const std::string app = "C:\\Upgrade Edges\\App";
    Forget(id, "C:\\Upgrade Edges");
    const std::string v1 = folder + "\\1.0", v2 = folder + "\\1.1";
    // 1.0: the text, the library at version 2, old libraries and a cache folder.
    ASSERT_TRUE(Write(v1 + "\\app.txt", "1.0") && CopyTo(WinePath(VT_MODULE_V2_DLL), v1 + "\\lib.dll"));
    ASSERT_TRUE(Write(v1 + "\\old\\a.dll", "a") && Write(v1 + "\\old\\b.DLL", "b"));
    ASSERT_TRUE(Write(v1 + "\\cache\\deep\\c.dat", "c") && Write(v1 + "\\cache\\d.dat", "d"));
    ASSERT_TRUE(SetYear(v1 + "\\app.txt", 2020));
    const std::string head = "[Setup]\nName = Upgrade Edges\nId = " + id + "\nCompression = mszip\n";
    const std::string setup1 = Build(v1, "setup", head + "Version = 1.0\n[Files]\nFile = app.txt\nFile = lib.dll\n"
                                                         "File = old\\* | old\nFile = cache\\* | cache | recursive\n");
    // 1.1: new text dated before 1.0's, the library at version 1, and what goes.
    ASSERT_TRUE(Write(v2 + "\\app.txt", "1.1") && CopyTo(WinePath(VT_MODULE_V1_DLL), v2 + "\\lib.dll"));
    ASSERT_TRUE(SetYear(v2 + "\\app.txt", 2010));
    const std::string deletions = "[Delete]\nPath = <InstallFolder>\\old\\*.dll\nPath = <InstallFolder>\\cache\n";
    const std::string files11 = "[Files]\nFile = app.txt\nFile = lib.dll\n";
    const std::string setup11 = Build(v2, "setup", head + "Version = 1.1\n" + files11 + deletions);
    // The same 1.1 with a file that can't be written: a file stands where its folder must go.
    ASSERT_TRUE(Write(v2 + "\\blocked.txt", "x"));
    const std::string failing =
        Build(v2, "failing", head + "Version = 1.1\n" + files11 + "File = blocked.txt | blocker\n" + deletions);

    ASSERT_EQ(Install(setup1, folder + "\\1.0.log", " /DIR=\"" + app + "\""), 0u) << Read(folder + "\\1.0.log");
    const std::string v2Library = Read(WinePath(VT_MODULE_V2_DLL));
    ASSERT_EQ(Read(app + "\\lib.dll"), v2Library);
    ASSERT_TRUE(FileExists(app + "\\cache\\deep\\c.dat"));
    // The user's own file beside the old libraries: no [Delete] entry names it.
    ASSERT_TRUE(Write(app + "\\old\\keep.txt", "k"));

    // The failing 1.1: 1.0 as it was, the deleted files and folders back.
    ASSERT_TRUE(Write(app + "\\blocker", "a file, not a folder"));
    EXPECT_EQ(Install(failing, folder + "\\failing.log"), 3u);
    const std::string failedLog = Read(folder + "\\failing.log");
    EXPECT_NE(failedLog.find("deleted: " + app + "\\old\\a.dll"), std::string::npos) << failedLog;
    EXPECT_EQ(Read(app + "\\app.txt"), "1.0");
    EXPECT_EQ(Read(app + "\\old\\a.dll"), "a");
    EXPECT_EQ(Read(app + "\\old\\b.DLL"), "b");
    EXPECT_EQ(Read(app + "\\cache\\deep\\c.dat"), "c");
    EXPECT_EQ(Read(app + "\\cache\\d.dat"), "d");
    EXPECT_EQ(Entry(HKEY_LOCAL_MACHINE, id, "DisplayVersion"), "1.0");
    ASSERT_TRUE(DeleteFileA((app + "\\blocker").c_str()));

    // The real 1.1.
    ASSERT_EQ(Install(setup11, folder + "\\1.1.log"), 0u) << Read(folder + "\\1.1.log");
    const std::string log = Read(folder + "\\1.1.log");
    EXPECT_EQ(Read(app + "\\app.txt"), "1.1") << log;
    EXPECT_EQ(Read(app + "\\lib.dll"), v2Library) << "a library was replaced by an older version";
    EXPECT_NE(log.find("lib.dll: kept: the installed file's version 2.0.0.0 is newer than this setup's 1.0.0.0"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("app.txt: replaced: installed by an earlier version"), std::string::npos) << log;
    EXPECT_EQ(log.find("rule "), std::string::npos) << "the log speaks of rules by number:\n" << log;
    EXPECT_FALSE(FileExists(app + "\\old\\a.dll"));
    EXPECT_FALSE(FileExists(app + "\\old\\b.DLL"));
    EXPECT_EQ(Read(app + "\\old\\keep.txt"), "k");
    EXPECT_FALSE(FileExists(app + "\\cache"));
    EXPECT_EQ(Entry(HKEY_LOCAL_MACHINE, id, "DisplayVersion"), "1.1");
    Forget(id, "C:\\Upgrade Edges");
}

// The quiet uninstall as a script runs it from a console: nothing reaches the console, and
// when it ends its folder is gone; a file of the user's keeps the folder, and the exit code
// and the log say so.
TEST(Upgrade, QuietUninstallSaysNothingAndEndsOnceItsFolderIsGone) {
    const std::string folder = TestFolder();
    const std::string id = "Vantoril.QuietEnd";
    const std::string app = "C:\\Quiet End\\App";
    Forget(id, "C:\\Quiet End");
    ASSERT_TRUE(Write(folder + "\\files\\app.txt", "app"));
    const std::string setup = Build(folder + "\\files", "setup",
                                    "[Setup]\nName = Quiet End\nVersion = 1\nId = " + id +
                                        "\nCompression = mszip\n[Files]\nFile = app.txt\n");

    // With a file of the user's: the folder stays, and the run says why.
    ASSERT_EQ(Install(setup, folder + "\\first.log", " /DIR=\"" + app + "\""), 0u) << Read(folder + "\\first.log");
    ASSERT_TRUE(Write(app + "\\my notes.txt", "mine"));
    const auto quiet = Entry(HKEY_LOCAL_MACHINE, id, "QuietUninstallString");
    ASSERT_TRUE(quiet.has_value());
    const ConsoleRun kept = RunCapturing(*quiet + " /LOG=\"" + folder + "\\kept.log\"");
    EXPECT_EQ(kept.exitCode, 3u);
    EXPECT_EQ(kept.output, "");
    EXPECT_EQ(Read(app + "\\my notes.txt"), "mine");
    EXPECT_FALSE(FileExists(app + "\\app.txt"));
    EXPECT_FALSE(FileExists(app + "\\uninstall.exe"));
    const std::string keptLog = Read(folder + "\\kept.log");
    EXPECT_NE(keptLog.find("still there: it holds files that were not removed: my notes.txt"), std::string::npos)
        << keptLog;
    RemoveTree(app);

    // Nothing of the user's: the folder is gone the moment the run ends.
    ASSERT_EQ(Install(setup, folder + "\\second.log", " /DIR=\"" + app + "\""), 0u) << Read(folder + "\\second.log");
    const ConsoleRun removed = RunCapturing(*quiet);
    EXPECT_EQ(removed.exitCode, 0u);
    EXPECT_FALSE(FileExists(app)) << "the folder was there when the uninstaller ended";
    EXPECT_EQ(removed.output, "");
    EXPECT_FALSE(Entry(HKEY_LOCAL_MACHINE, id, "DisplayName").has_value());
    // The moved uninstaller goes too, a moment after its end.
    const DWORD start = GetTickCount();
    auto leftovers = [&] {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + "\\temp\\vnu*.tmp").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return false;
        FindClose(search);
        return true;
    };
    while (leftovers() && GetTickCount() - start < RUN_LIMIT_MS) Sleep(100);
    EXPECT_FALSE(leftovers()) << "the moved uninstaller stayed in the temporary folder";
    Forget(id, "C:\\Quiet End");
}

// A per-user setup over an installation for all users of the same id is refused before it
// installs anything: one installation, one Add/Remove Programs entry.
TEST(Upgrade, APerUserSetupOverAPerMachineInstallationIsRefused) {
    const std::string folder = TestFolder();
    const std::string id = "Vantoril.TwoScopes";
    const std::string app = "C:\\Two Scopes\\App";
    Forget(id, "C:\\Two Scopes");
    ASSERT_TRUE(Write(folder + "\\files\\app.txt", "machine"));
    const std::string head = "[Setup]\nName = Two Scopes\nId = " + id + "\nCompression = mszip\n";
    const std::string machine =
        Build(folder + "\\files", "machine", head + "Version = 1\n[Files]\nFile = app.txt\n");
    ASSERT_TRUE(Write(folder + "\\user\\app.txt", "user"));
    const std::string user = Build(folder + "\\user", "user",
                                   head + "Version = 2\nPrivileges = lowest\nFolder = <WinTemp>\\Two Scopes\n"
                                          "[Files]\nFile = app.txt\n");
    ASSERT_EQ(Install(machine, folder + "\\machine.log", " /DIR=\"" + app + "\""), 0u);

    EXPECT_EQ(Install(user, folder + "\\user.log"), 1u);
    EXPECT_EQ(Read(app + "\\app.txt"), "machine");
    EXPECT_FALSE(Entry(HKEY_CURRENT_USER, id, "DisplayName").has_value()) << "a second entry was made";
    EXPECT_EQ(Entry(HKEY_LOCAL_MACHINE, id, "DisplayVersion"), "1");
    Forget(id, "C:\\Two Scopes");
}

}  // namespace
}  // namespace e2e
