// Unattended installs as an administrator's script meets them: install.exe told by the
// launcher ini to show only progress or nothing, where to install and where to log, and whether
// it may restart; the outcome comes back as "Result".
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "e2e_support.h"
#include "setup_harness.h"

namespace e2e {
namespace {

constexpr const char* TEST_KEY = "Software\\VantorilUnattendedTest";
constexpr const char* RUN_ONCE_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr const char* PROGRESS_WINDOW_CLASS = "VantorilProgressClass";

void DeleteRunOnce() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RUN_ONCE_KEY, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    RegDeleteValueA(key, "Vantoril");
    RegCloseKey(key);
}

std::string TestName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// The ini as the launcher writes it for an unattended run.
void WriteIni(const SetupFixture& fixture, const std::string& extraLines) {
    ASSERT_TRUE(WriteFileText(fixture.iniPath, "[ADRTP]\r\nTempDir=" + fixture.workFolder + "\r\n" + extraLines));
}

// Every file below a folder with its content, by path relative to it.
std::map<std::string, std::string> Tree(const std::string& folder) {
    std::map<std::string, std::string> tree;
    test_support::WalkTree(folder, [&](const std::string& relative, const WIN32_FIND_DATAA& entry) {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            tree[relative + "\\"] = "";
        else
            tree[relative] = ReadFileText(folder + "\\" + relative).value_or("<unreadable>");
    });
    return tree;
}

using test_support::RemoveTree;

std::string DesktopFolder() {
    char path[MAX_PATH] = {};
    SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE);
    return path;
}

// The top-level windows a run showed, by class, polled until the process ended.
std::set<std::string> WindowsUntilExit(SetupRun& run, DWORD* exitCode, DWORD timeoutMs = 120000) {
    std::set<std::string> seen;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        robot::WindowQuery query;
        query.processId = run.processId();
        for (const robot::Window& window : robot::FindWindows(query)) seen.insert(window.className);
        if (auto code = run.WaitForExit(5)) {
            *exitCode = *code;
            return seen;
        }
    }
    ADD_FAILURE() << "the run did not end";
    return seen;
}

// A package with a bit of everything: files in a sub-folder, a registry value, a desktop
// shortcut and an uninstaller; every page enabled.
void FillRichPackage(SetupFixture& fixture) {
    fixture.AddFile("app.txt", "the application");
    fixture.AddFile("readme.txt", std::string(50000, 'r'));
    fixture.AddFile("data.bin", std::string(70000, 'd'), "<InstallFolder>\\data\\data.bin");
    const std::string registry = std::string("HKEY_CURRENT_USER\\") + TEST_KEY + ";Path;<InstallFolder>\\app.txt;String|";
    fixture.package.blocks[RegistryText].assign(registry.begin(), registry.end());
    fixture.package.DesktopShortcuts = {"x;<InstallFolder>\\app.txt;;VT Unattended Desktop;;;;;;"};
    const std::string uninstaller = "MZ an uninstaller's bytes";
    fixture.package.blocks[UninstallerImage].assign(uninstaller.begin(), uninstaller.end());
    fixture.package.settings.CreateUninstaller = 1;
    std::snprintf(fixture.package.settings.UninstallerPath, sizeof fixture.package.settings.UninstallerPath, "%s",
                  "<InstallFolder>\\uninstall.exe");
}

struct Installed {
    std::map<std::string, std::string> files;
    std::string registryValue;
    bool shortcut = false;
    bool operator==(const Installed&) const = default;
};

Installed Snapshot(const SetupFixture& fixture) {
    Installed installed;
    installed.files = Tree(fixture.installFolder);
    installed.registryValue = ReadRegistryString(HKEY_CURRENT_USER, TEST_KEY, "Path").value_or("<absent>");
    installed.shortcut = FileExists(DesktopFolder() + "\\VT Unattended Desktop.lnk");
    return installed;
}

// Takes away what a run installed. Another program may still hold an installed file for a moment
// after the run (the shell reading a new link's target), so removal is retried until it is done.
void Uninstall(const SetupFixture& fixture) {
    const auto present = [&] { return GetFileAttributesA(fixture.installFolder.c_str()) != INVALID_FILE_ATTRIBUTES; };
    const DWORD start = GetTickCount();
    for (RemoveTree(fixture.installFolder); present() && GetTickCount() - start < 20000; RemoveTree(fixture.installFolder))
        Sleep(50);
    EXPECT_FALSE(present()) << "could not remove " << fixture.installFolder;
    DeleteRegistryTree(HKEY_CURRENT_USER, TEST_KEY);
    DeleteFileA((DesktopFolder() + "\\VT Unattended Desktop.lnk").c_str());
}

}  // namespace

TEST(Unattended, NothingShownInstallsWhatTheWizardInstalls) {
    SetupFixture fixture(TestName());
    FillRichPackage(fixture);
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    Uninstall(fixture);

    {
        SetupRun run;
        ASSERT_TRUE(run.Start(fixture));
        ASSERT_TRUE(run.WaitForWizard());
        for (int slot : {0, 1, 2, 3}) ASSERT_TRUE(run.NextFrom(slot)) << slot;
        ASSERT_TRUE(run.WaitForSlot(5, 60000));
        ASSERT_TRUE(run.Press(NEXT));
        ASSERT_TRUE(run.WaitForSlot(6));
        ASSERT_TRUE(run.Press(FINISH));
        EXPECT_EQ(run.WaitForExit(), 1u);
    }
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "Result"), "0");
    const Installed byWizard = Snapshot(fixture);
    ASSERT_EQ(byWizard.files.count("data\\data.bin"), 1u);
    ASSERT_EQ(byWizard.files.count("uninstall.exe"), 1u);
    ASSERT_TRUE(byWizard.shortcut);
    Uninstall(fixture);

    const std::string log = fixture.root + "\\setup.log";
    WriteIni(fixture, "Silent=2\r\nLogFile=" + log + "\r\n");
    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    DWORD exitCode = 0;
    const std::set<std::string> windows = WindowsUntilExit(run, &exitCode);
    EXPECT_TRUE(windows.empty()) << *windows.begin();
    EXPECT_EQ(exitCode, 1u);
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "Result"), "0");
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "ExitCode"), "1");
    EXPECT_TRUE(Snapshot(fixture) == byWizard);

    const std::string text = ReadFileText(log).value_or("");
    for (const char* name : {"app.txt", "readme.txt", "data\\data.bin"}) {
        const std::string line = "\\" + std::string(name) + ": copied (new)";
        EXPECT_NE(text.find(line), std::string::npos) << name << "\n" << text;
    }
    EXPECT_NE(text.find("uninstaller written"), std::string::npos) << text;
    EXPECT_NE(text.find("registry value HKEY_CURRENT_USER\\Software\\VantorilUnattendedTest [Path]"), std::string::npos)
        << text;
    EXPECT_NE(text.find("VT Unattended Desktop.lnk: created"), std::string::npos) << text;
    EXPECT_NE(text.find("result 0 (installed)"), std::string::npos) << text;
    Uninstall(fixture);
}

TEST(Unattended, ProgressOnlyShowsTheProgressWindowAndNothingElse) {
    SetupFixture fixture(TestName());
    for (int i = 0; i < 600; ++i) fixture.AddFile("f" + std::to_string(i) + ".txt", std::string(4000, char('a' + i % 26)));
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    WriteIni(fixture, "Silent=1\r\n");
    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    DWORD exitCode = 0;
    const std::set<std::string> windows = WindowsUntilExit(run, &exitCode);
    EXPECT_EQ(windows, std::set<std::string>{PROGRESS_WINDOW_CLASS});
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "Result"), "0");
    EXPECT_EQ(ReadFileText(fixture.installFolder + "\\f599.txt"), std::string(4000, char('a' + 599 % 26)));
}

TEST(Unattended, InstallFolderFromTheIniWithAMacroOrAPlainPath) {
    char programFiles[MAX_PATH] = {};
    SHGetSpecialFolderPathA(nullptr, programFiles, CSIDL_PROGRAM_FILES, FALSE);
    const struct {
        std::string key;
        std::string expected;
    } cases[] = {
        {"<ProgramFiles>\\VT Unattended Macro", std::string(programFiles) + "\\VT Unattended Macro"},
        {"", ""},  // filled below: a plain path in the fixture
    };
    for (int i = 0; i < 2; ++i) {
        SetupFixture fixture(TestName() + std::to_string(i));
        const std::string key = i == 0 ? cases[0].key : fixture.root + "\\plain folder";
        const std::string expected = i == 0 ? cases[0].expected : key;
        SCOPED_TRACE(key);
        fixture.AddFile("where.txt", "here");
        std::string error;
        ASSERT_TRUE(fixture.Write(error)) << error;
        WriteIni(fixture, "Silent=2\r\nInstallFolder=" + key + "\r\n");
        SetupRun run;
        ASSERT_TRUE(run.Start(fixture));
        EXPECT_EQ(run.WaitForExit(60000), 1u);
        EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "Result"), "0");
        EXPECT_EQ(ReadFileText(expected + "\\where.txt"), std::optional<std::string>("here"));
        EXPECT_FALSE(FileExists(fixture.installFolder + "\\where.txt"));
        RemoveTree(expected);
    }

    // The wizard's folder page starts with the folder the ini names; leaving before anything
    // was installed is "cancelled before installing".
    SetupFixture fixture(TestName() + "Wizard");
    fixture.AddFile("where.txt", "here");
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    const std::string chosen = fixture.root + "\\chosen by the ini";
    WriteIni(fixture, "InstallFolder=" + chosen + "\r\n");
    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    ASSERT_TRUE(run.WaitForWizard());
    for (int slot : {0, 1, 2}) ASSERT_TRUE(run.NextFrom(slot)) << slot;
    auto page = run.WaitForSlot(3);
    ASSERT_TRUE(page);
    std::string shown;
    for (const robot::Control& c : page->controls)
        if (c.className == "Edit" && c.visible) shown = c.text;
    EXPECT_EQ(shown, chosen);
    ASSERT_TRUE(robot::ClickControlId(run.wizard(), IDCANCEL));
    auto confirm = run.WaitForMessage();
    ASSERT_TRUE(confirm);
    ASSERT_TRUE(run.Answer(*confirm, "Yes"));
    EXPECT_EQ(run.WaitForExit(), 1u);
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "Result"), "2");
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "ExitCode"), "");
}

TEST(Unattended, ACorruptCabinetFailsWithoutAWindowAndTheLogSaysWhy) {
    SetupFixture fixture(TestName());
    for (int i = 0; i < 4; ++i) fixture.AddFile("f" + std::to_string(i) + ".txt", std::string(70000, char('k' + i)));
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    const std::string cabinet = fixture.workFolder + "\\" + fixture.package.CabinetNames[0];
    std::string bytes = *ReadFileText(cabinet);
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] = char(bytes[i] ^ 0x5A);
    ASSERT_TRUE(WriteFileText(cabinet, bytes));
    const std::string log = fixture.root + "\\corrupt.log";
    WriteIni(fixture, "Silent=2\r\nLogFile=" + log + "\r\n");

    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    DWORD exitCode = 0;
    const std::set<std::string> windows = WindowsUntilExit(run, &exitCode);
    EXPECT_TRUE(windows.empty()) << *windows.begin();
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "Result"), "3");
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "ExitCode"), "");
    const std::string text = ReadFileText(log).value_or("");
    EXPECT_NE(text.find("cabinet " + cabinet + ": reader error"), std::string::npos) << text;
    EXPECT_NE(text.find("error: message 16"), std::string::npos) << text;
    EXPECT_NE(text.find("result 3 (failed while installing)"), std::string::npos) << text;
    EXPECT_FALSE(FileExists(fixture.workFolder + "\\~vn30\\f0.txt"));
    EXPECT_EQ(GetFileAttributesA((fixture.workFolder + "\\~vn30").c_str()), INVALID_FILE_ATTRIBUTES);
}

// The log's folder is made when it is missing (as for a new user who names C:\silent\setup.log,
// a folder that only the setup creates); a log that can't be written is an error before
// anything is installed (Result 1), never silence; one that is there is appended to.
TEST(Unattended, TheLogIsWrittenWhereItWasAskedForOrNothingIsInstalled) {
    SetupFixture fixture(TestName());
    fixture.AddFile("app.txt", "the application");
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    const std::string silent = fixture.root + "\\silent\\deeper";
    const std::string log = silent + "\\setup.log";
    WriteIni(fixture, "Silent=2\r\nLogFile=" + log + "\r\n");
    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    EXPECT_EQ(run.WaitForExit(), 1u);
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "Result"), "0");
    EXPECT_NE(ReadFileText(log).value_or("").find("app.txt"), std::string::npos);
    // Run again: the same log grows.
    const size_t first = ReadFileText(log).value_or("").size();
    SetupRun again;
    ASSERT_TRUE(again.Start(fixture));
    EXPECT_EQ(again.WaitForExit(), 1u);
    EXPECT_GT(ReadFileText(log).value_or("").size(), first);
    Uninstall(fixture);

    const std::string precious = fixture.root + "\\precious.txt";
    ASSERT_TRUE(WriteFileText(precious, "keep me"));
    const std::string linked = fixture.root + "\\linked.log";
    ASSERT_TRUE(CreateHardLinkA(linked.c_str(), precious.c_str(), nullptr));
    ASSERT_TRUE(WriteFileText(fixture.root + "\\a file", "not a folder"));
    for (const std::string& unusable : {linked, fixture.root + "\\a file\\setup.log", fixture.root}) {
        SCOPED_TRACE(unusable);
        WriteIni(fixture, "Silent=2\r\nLogFile=" + unusable + "\r\n");
        SetupRun refused;
        ASSERT_TRUE(refused.Start(fixture));
        DWORD exitCode = 0;
        const std::set<std::string> windows = WindowsUntilExit(refused, &exitCode);
        EXPECT_TRUE(windows.empty()) << *windows.begin();
        EXPECT_EQ(exitCode, 0u);
        EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "Result"), "1");
        EXPECT_EQ(GetFileAttributesA(fixture.installFolder.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    EXPECT_EQ(ReadFileText(precious), std::optional<std::string>("keep me"));
}

// A normal run whose paths hold "-s " (a temporary folder named so) is a normal run: it installs,
// and deletes nothing that the rest of its line names.
TEST(Unattended, AnInstallWhosePathsHoldDashSIsAnOrdinaryRun) {
    SetupFixture fixture(TestName());
    fixture.AddFile("app.txt", "the application");
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    WriteIni(fixture, "Silent=2\r\n");
    const std::string odd = fixture.root + "\\temp -s folder";
    CreateDirectoryA(odd.c_str(), nullptr);
    const std::string package = odd + "\\setup.pkg";
    ASSERT_TRUE(CopyFileA(fixture.packagePath.c_str(), package.c_str(), FALSE));
    SetupRun run;
    ASSERT_TRUE(run.Start(fixture, fixture.iniPath + " " + package));
    EXPECT_EQ(run.WaitForExit(), 1u);
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "Result"), "0");
    EXPECT_EQ(ReadFileText(fixture.installFolder + "\\app.txt"), std::optional<std::string>("the application"));
    EXPECT_TRUE(FileExists(package));
    Uninstall(fixture);
}

// Names of Windows devices open the device instead of a file: a cabinet member named "COM1"
// and a package that names a device as a destination fail the installation, and nothing of it
// stays.
TEST(Unattended, DeviceNamesInACabinetOrAPackageFailTheInstallation) {
    const struct {
        const char* name;
        const char* destination;
    } cases[] = {
        {"COM1", "<InstallFolder>\\serial.txt"},
        {"data\\nul.txt", "<InstallFolder>\\data.txt"},
        {"lpt1.cab", "<InstallFolder>\\printer.txt"},
        {"good.txt", "<InstallFolder>\\con\\good.txt"},
        {"good.txt", "<InstallFolder>\\AUX.txt"},
        {"good.txt", "<InstallFolder>\\trailing.\\good.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " -> " + c.destination);
        SetupFixture fixture(TestName());
        fixture.AddFile("first.txt", "installed first");
        fixture.AddFile(c.name, "bytes for a device", c.destination);
        std::string error;
        ASSERT_TRUE(fixture.Write(error)) << error;
        const std::string log = fixture.root + "\\device.log";
        WriteIni(fixture, "Silent=2\r\nLogFile=" + log + "\r\n");
        SetupRun run;
        ASSERT_TRUE(run.Start(fixture));
        EXPECT_EQ(run.WaitForExit(), 1u);
        EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "Result"), "3");
        EXPECT_FALSE(FileExists(fixture.installFolder + "\\first.txt")) << ReadFileText(log).value_or("");
    }
}

TEST(Unattended, ExistingFilesThatAQuestionWouldGuardAreKept) {
    const struct {
        const char* name;
        int rule;
        bool readOnly;
        bool existingNewer;
        const char* why;
    } cases[] = {
        {"asked", 3, false, false, "this setup asks before it replaces a file; the answer was No"},
        {"read-only", 3, true, false, "the installed file is read-only, and this setup asks first; the answer was No"},
        {"newer", 4, false, true, "the installed file is newer, and this setup asks first (installed: no version, dated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetupFixture fixture(TestName() + c.name);
        fixture.package.settings.ExistingFileRule = c.rule;
        fixture.package.settings.ReplaceReadOnly = 1;
        fixture.AddFile("kept.txt", "packaged");
        fixture.files.back().date = 0x2A21;  // 2001-01-01: older than the file already there
        std::string error;
        ASSERT_TRUE(fixture.Write(error)) << error;
        CreateDirectoryA(fixture.installFolder.c_str(), nullptr);
        const std::string existing = fixture.installFolder + "\\kept.txt";
        ASSERT_TRUE(WriteFileText(existing, "already there"));
        if (c.readOnly) SetFileAttributesA(existing.c_str(), FILE_ATTRIBUTE_READONLY);
        const std::string log = fixture.root + "\\kept.log";
        WriteIni(fixture, "Silent=2\r\nLogFile=" + log + "\r\n");

        SetupRun run;
        ASSERT_TRUE(run.Start(fixture));
        EXPECT_EQ(run.WaitForExit(60000), 1u);
        EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "Result"), "0");
        EXPECT_EQ(ReadFileText(existing), std::optional<std::string>("already there"));
        const std::string text = ReadFileText(log).value_or("");
        EXPECT_NE(text.find("kept.txt: kept: " + std::string(c.why)), std::string::npos) << text;
        EXPECT_EQ(text.find("rule "), std::string::npos) << "the log speaks of rules by number:\n" << text;
        SetFileAttributesA(existing.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST(Unattended, AFileInUseWithNoRestartEndsWithRestartNeeded) {
    DeleteRunOnce();
    SetupFixture fixture(TestName());
    fixture.AddFile("busy.dll", "new busy");
    fixture.AddFile("free.txt", "free");
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    CreateDirectoryA(fixture.installFolder.c_str(), nullptr);
    const std::string busy = fixture.installFolder + "\\busy.dll";
    ASSERT_TRUE(WriteFileText(busy, "old busy"));
    WriteIni(fixture, "Silent=2\r\nNoRestart=1\r\n");

    Holder holder(busy);
    ASSERT_TRUE(holder.holding());
    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    EXPECT_EQ(run.WaitForExit(60000), 0u);
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "Result"), "3010");
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "ExitCode"), "");
    const auto command = ReadRegistryString(HKEY_LOCAL_MACHINE, RUN_ONCE_KEY, "Vantoril");
    ASSERT_TRUE(command);
    EXPECT_NE(command->find(" -s "), std::string::npos) << *command;
    holder.Release();
    EXPECT_EQ(ReadFileText(busy), std::optional<std::string>("old busy"));  // waits for the restart
    EXPECT_EQ(ReadFileText(fixture.installFolder + "\\free.txt"), std::optional<std::string>("free"));
    DeleteRunOnce();
}

}  // namespace e2e

namespace e2e {

// Without NoRestart the run restarts Windows; Wine runs the RunOnce command at once, as a new
// start would, and the resume run replaces the file and appends to the same log.
TEST(Unattended, AFileInUseRestartsWindowsAndTheResumeRunAppendsToTheLog) {
    DeleteRunOnce();
    // A folder per run: the batch of an earlier run may still be removing its install.exe.
    static int runs = 0;
    SetupFixture fixture(TestName() + std::to_string(runs++));
    fixture.AddFile("busy.dll", "new busy");
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    CreateDirectoryA(fixture.installFolder.c_str(), nullptr);
    const std::string busy = fixture.installFolder + "\\busy.dll";
    ASSERT_TRUE(WriteFileText(busy, "old busy"));
    const std::string log = fixture.root + "\\restart.log";
    WriteIni(fixture, "Silent=2\r\nLogFile=" + log + "\r\n");

    Holder holder(busy);
    ASSERT_TRUE(holder.holding());
    // The program that holds the file ends as the restart comes: once the resume command is
    // stored, just before install restarts Windows.
    std::string command;
    std::thread ender([&] {
        for (int i = 0; i < 6000 && command.empty(); ++i) {
            command = ReadRegistryString(HKEY_LOCAL_MACHINE, RUN_ONCE_KEY, "Vantoril").value_or("");
            if (command.empty()) Sleep(2);
        }
        holder.Release();
    });
    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    EXPECT_EQ(run.WaitForExit(60000), 0u);
    ender.join();
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "Result"), "1641");
    bool finished = false;
    for (int i = 0; i < 600 && !finished; ++i) {
        finished = ReadFileText(log).value_or("").find("resume run finished") != std::string::npos;
        if (!finished) Sleep(100);
    }
    const std::string text = ReadFileText(log).value_or("");
    EXPECT_TRUE(finished) << text;
    EXPECT_EQ(ReadFileText(busy), std::optional<std::string>("new busy"));
    EXPECT_NE(text.find("deferred to the restart"), std::string::npos) << text;
    EXPECT_NE(text.find("result 1641"), std::string::npos) << text;
    EXPECT_LT(text.find("result 1641"), text.find("resume run:")) << text;
    // The resume run's protected folder goes with it.
    ASSERT_NE(command.find("\\install.exe\""), std::string::npos) << command;
    const std::string resumeFolder = command.substr(1, command.find("\\install.exe\"") - 1);
    bool removed = false;
    for (int i = 0; i < 600 && !removed; ++i) {
        removed = GetFileAttributesA(resumeFolder.c_str()) == INVALID_FILE_ATTRIBUTES;
        if (!removed) Sleep(100);
    }
    EXPECT_TRUE(removed) << resumeFolder;
    DeleteRunOnce();
}

}  // namespace e2e

namespace e2e {
namespace {

// A package from before the text encoding record holds code-page text (here Windows-1252, the
// system's code page under Wine), its cabinet names unmarked. install.exe, whose ANSI code page
// is UTF-8, reads it in the system's code page and installs it as it always did: the name
// and the registry value are the same characters, seen through the Unicode functions.
TEST(Unattended, ACodePagePackageFromBeforeUtf8InstallsAsItDid) {
    SetupFixture fixture(TestName());
    fixture.AddFile("Caf\xe9 cr\xe8me.txt", "latin");
    const std::string registry = std::string("HKEY_CURRENT_USER\\") + TEST_KEY + ";Na\xefve;Cr\xe8me br\xfbl\xe9" "e;String|";
    fixture.package.blocks[RegistryText].assign(registry.begin(), registry.end());
    ASSERT_TRUE(fixture.package.Records.empty());  // a package of the earlier kind
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    Uninstall(fixture);
    WriteIni(fixture, "Silent=2\r\n");
    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    DWORD exitCode = 0;
    WindowsUntilExit(run, &exitCode);
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "Result"), "0");

    const auto wide = [](const std::string& ansi) {
        std::wstring text(ansi.size(), L'\0');
        text.resize(static_cast<std::size_t>(
            MultiByteToWideChar(1252, 0, ansi.data(), static_cast<int>(ansi.size()), text.data(), static_cast<int>(text.size()))));
        return text;
    };
    const std::wstring file = wide(fixture.installFolder) + L"\\Caf\u00e9 cr\u00e8me.txt";
    EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
    wchar_t value[64] = {};
    DWORD size = sizeof value;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, wide(TEST_KEY).c_str(), L"Na\u00efve", RRF_RT_REG_SZ, nullptr, value, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(value), L"Cr\u00e8me br\u00fbl\u00e9e");
    Uninstall(fixture);
}

}  // namespace
}  // namespace e2e
