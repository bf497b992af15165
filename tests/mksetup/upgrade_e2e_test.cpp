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

std::string TestFolder() { return OwnRunFolder("upgrade"); }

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

// A setup of one scope over an installation of the other scope of the same id (per-user over
// all users, and the other way) is refused before it installs anything, with a message that
// says why: exit 1, one installation, one Add/Remove Programs entry, its file as it was.
TEST(Upgrade, ASetupOfTheOtherScopeIsRefused) {
    const std::string folder = TestFolder();
    const std::string id = "Vantoril.TwoScopes";
    const std::string app = "C:\\Two Scopes\\App";
    const std::string head = "[Setup]\nName = Two Scopes\nId = " + id + "\nCompression = mszip\n";
    ASSERT_TRUE(Write(folder + "\\machine\\app.txt", "machine"));
    const std::string machine = Build(folder + "\\machine", "machine", head + "Version = 1\n[Files]\nFile = app.txt\n");
    ASSERT_TRUE(Write(folder + "\\user\\app.txt", "user"));
    const std::string user = Build(folder + "\\user", "user",
                                   head + "Version = 2\nPrivileges = lowest\nFolder = <WinTemp>\\Two Scopes\n"
                                          "[Files]\nFile = app.txt\n");
    const struct Case {
        const char* what;
        std::string first, second;
        HKEY firstRoot, secondRoot;
        const char* installed;  // the first's file
        const char* said;       // the second's message
    } cases[] = {
        {"per-user over all users", machine, user, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, "machine",
         "Two Scopes is installed for all users of this computer"},
        {"all users over per-user", user, machine, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, "user",
         "Two Scopes is installed for the current user only"},
    };
    for (const Case& c : cases) {
        Forget(id, "C:\\Two Scopes");
        ASSERT_EQ(Install(c.first, folder + "\\first.log", " /DIR=\"" + app + "\""), 0u) << c.what;
        const std::string firstVersion = Entry(c.firstRoot, id, "DisplayVersion").value_or("?");

        // The user starts the other scope's setup: a message says why it does not install.
        SetupRun second;
        ASSERT_TRUE(second.StartCommand("\"" + c.second + "\" /DIR=\"" + app + "\"")) << c.what;
        const std::optional<MessageView> message = second.WaitForMessage();
        ASSERT_TRUE(message.has_value()) << c.what;
        EXPECT_NE(message->text.find(c.said), std::string::npos) << c.what << "\n" << message->text;
        ASSERT_TRUE(second.Answer(*message, "OK")) << c.what;
        EXPECT_EQ(second.WaitForExit(), 1u) << c.what;
        EXPECT_EQ(Read(app + "\\app.txt"), c.installed) << c.what;
        EXPECT_FALSE(Entry(c.secondRoot, id, "DisplayName").has_value()) << c.what << ": a second entry was made";
        EXPECT_EQ(Entry(c.firstRoot, id, "DisplayVersion"), firstVersion) << c.what;
    }
    Forget(id, "C:\\Two Scopes");
}

// A [Delete] entry whose file another program holds open (without letting it be deleted): the
// file stays, the log says it could not be deleted and why, and the rest of the upgrade goes
// on (the other entry's file goes, the new version's files come).
TEST(Upgrade, AFileInUseThatDeleteNamesStaysAndTheInstallGoesOn) {
    const std::string folder = TestFolder();
    const std::string id = "Vantoril.DeleteInUse";
    const std::string app = "C:\\Delete In Use\\App";
    Forget(id, "C:\\Delete In Use");
    const std::string v1 = folder + "\\1.0", v2 = folder + "\\1.1";
    ASSERT_TRUE(Write(v1 + "\\app.txt", "1.0") && Write(v1 + "\\held.log", "held") && Write(v1 + "\\free.log", "free"));
    ASSERT_TRUE(Write(v2 + "\\app.txt", "1.1") && Write(v2 + "\\new.txt", "new"));
    const std::string head = "[Setup]\nName = Delete In Use\nId = " + id + "\nCompression = mszip\nFolder = " + app + "\n";
    const std::string setup1 = Build(v1, "setup", head + "Version = 1.0\n[Files]\nFile = *\n");
    const std::string setup11 = Build(v2, "setup", head + "Version = 1.1\nExistingFiles = replace\n[Files]\nFile = *\n"
                                                          "[Delete]\nPath = <InstallFolder>\\held.log\n"
                                                          "Path = <InstallFolder>\\free.log\n");
    ASSERT_EQ(Install(setup1, folder + "\\1.0.log"), 0u) << Read(folder + "\\1.0.log");
    ASSERT_EQ(Read(app + "\\held.log"), "held");

    const std::string held = app + "\\held.log";
    HANDLE open = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    const std::optional<DWORD> code = Install(setup11, folder + "\\1.1.log");
    CloseHandle(open);
    const std::string log = Read(folder + "\\1.1.log");
    EXPECT_EQ(code, 0u) << log;
    EXPECT_EQ(Read(held), "held");
    EXPECT_NE(log.find("left: " + held + " can't be deleted: "), std::string::npos) << log;
    EXPECT_FALSE(FileExists(app + "\\free.log"));
    EXPECT_NE(log.find("deleted: " + app + "\\free.log"), std::string::npos) << log;
    EXPECT_EQ(Read(app + "\\app.txt"), "1.1");
    EXPECT_EQ(Read(app + "\\new.txt"), "new");
    EXPECT_EQ(Entry(HKEY_LOCAL_MACHINE, id, "DisplayVersion"), "1.1");
    Forget(id, "C:\\Delete In Use");
}

// The user cancels the wizard's upgrade to 1.1 while its files are copied (1.1 drops some of
// 1.0's files and changes the others): 1.0 is as it was, its files, its installed list and its
// uninstaller byte for byte, the list's digest in its one Add/Remove Programs entry.
TEST(Upgrade, CancelDuringAnUpgradeLeavesTheEarlierVersionWhole) {
    constexpr int FILES = 400;
    const std::string folder = TestFolder();
    const std::string id = "Vantoril.CancelUpgrade";
    const std::string app = "C:\\Cancel Upgrade\\App";
    Forget(id, "C:\\Cancel Upgrade");
    const std::string v1 = folder + "\\1.0", v2 = folder + "\\1.1";
    for (int i = 0; i < FILES; ++i) {
        const std::string name = "\\data\\f" + std::to_string(i) + ".dat";
        ASSERT_TRUE(Write(v1 + name, "1.0 " + std::to_string(i)));
        // 1.1's files are many and large, so that the copy is still going when Cancel comes.
        ASSERT_TRUE(Write(v2 + name, std::string(40000, static_cast<char>('a' + i % 26))));
    }
    ASSERT_TRUE(Write(v1 + "\\dropped.txt", "only in 1.0"));
    const std::string head = "[Setup]\nName = Cancel Upgrade\nId = " + id + "\nCompression = mszip\nFolder = " + app +
                             "\nExistingFiles = replace\n";
    const std::string setup1 = Build(v1, "setup", head + "Version = 1.0\n[Files]\nFile = * | | recursive\n");
    const std::string setup11 = Build(v2, "setup", head + "Version = 1.1\n[Files]\nFile = * | | recursive\n");
    ASSERT_EQ(Install(setup1, folder + "\\1.0.log"), 0u) << Read(folder + "\\1.0.log");
    const auto snapshot = [&] {
        std::string all;
        for (const std::string& name : ListTree(app)) all += name + "=" + Read(app + "\\" + name) + "\n";
        return all;
    };
    const std::string before = snapshot();
    ASSERT_NE(before.find("uninstall.lst="), std::string::npos);
    const std::optional<std::string> digest = Entry(HKEY_LOCAL_MACHINE, id, "InstalledListSha256");
    ASSERT_TRUE(digest.has_value());

    SetupRun run;
    ASSERT_TRUE(run.StartCommand("\"" + setup11 + "\""));
    ASSERT_TRUE(run.WaitForWizard());
    std::optional<PageView> page;
    for (const DWORD start = GetTickCount(); GetTickCount() - start < RUN_LIMIT_MS; Sleep(100)) {
        page = run.CurrentPage();
        if (!page || page->slot == SLOT_PROGRESS) break;
        if (page->ButtonEnabled(NEXT)) run.Press(NEXT);
    }
    ASSERT_TRUE(page.has_value() && page->slot == SLOT_PROGRESS) << "the copy did not begin";
    ASSERT_TRUE(page->ButtonVisible(IDCANCEL));
    PostMessageA(GetDlgItem(run.wizard(), IDCANCEL), BM_CLICK, 0, 0);
    const auto question = run.WaitForMessage();
    ASSERT_TRUE(question.has_value());
    ASSERT_TRUE(run.Answer(*question, "Yes"));
    ASSERT_TRUE(run.WaitForExit().has_value());

    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(Entry(HKEY_LOCAL_MACHINE, id, "InstalledListSha256"), digest);
    EXPECT_EQ(Entry(HKEY_LOCAL_MACHINE, id, "DisplayVersion"), "1.0");
    EXPECT_EQ(EntriesNamed("Cancel Upgrade"), 1);
    Forget(id, "C:\\Cancel Upgrade");
}

}  // namespace
}  // namespace e2e
