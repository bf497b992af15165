// End-to-end runs of uninstall.exe under Wine, driven by the GUI robot: a prepared
// installation (files, nested folders, a program group, shortcuts in the four user folders,
// keys and values under HKCU and HKLM), a filled uninstaller, and what is gone and what stays.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builder/uninstaller_filler.h"
#include "format/extension_records.h"
#include "format/installed_list.h"
#include "format/uninstall_records.h"
#include "robot.h"
#include "tests/support/win32_helpers.h"

namespace {

// Each wait below is a bound rather than a delay: a wait returns as soon as its window, exit or
// removal happens.
constexpr DWORD WINDOW_TIMEOUT_MS = 20000;
constexpr DWORD EXIT_TIMEOUT_MS = 20000;
constexpr DWORD SELF_REMOVAL_TIMEOUT_MS = 30000;
constexpr char TITLE[] = "Vantoril E2E Uninstaller";
constexpr char CONFIRM[] = "Remove the test application?";
constexpr char IN_USE[] = "One of components is active.  Exit the program before starting Uninstall.";
constexpr char SUCCESS[] = "Uninstall successfully!";

// A Linux path as Wine sees it (Z: is the Linux root).
std::string WinePath(std::string linux) {
    for (char& c : linux)
        if (c == '/') c = '\\';
    return "Z:" + linux;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

void WriteText(const std::string& path, const char* text = "data") {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// CSIDL_FLAG_CREATE makes the folder if it is missing; the result is ignored, so a failed lookup
// gives an empty string.
std::string ShellFolder(int csidl) {
    char path[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, 0, path);
    return path;
}

void SetValue(HKEY root, const std::string& key, const char* name) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS)
        << key;
    // The size 2 covers "1" and its terminating NUL.
    RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
    RegCloseKey(handle);
}

using test_support::KeyExists;
using test_support::ValueExists;

using test_support::RemoveTree;

struct Process {
    HANDLE handle = nullptr;
    DWORD id = 0;
    // A program a failed test left running is ended: it would hold the test's output open.
    ~Process() {
        if (!handle) return;
        if (WaitForSingleObject(handle, 0) == WAIT_TIMEOUT) {
            TerminateProcess(handle, 1);
            WaitForSingleObject(handle, 5000);
        }
        CloseHandle(handle);
    }
};

// Only the process handle is kept, for waiting and for the destructor of Process; the thread
// handle is closed at once.
bool Start(const std::string& commandLine, const std::string& folder, Process& process) {
    // No standard handles: the programs, and the batch the uninstaller starts, must not hold
    // the test's output open.
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION info{};
    // CreateProcessA may write into the command line buffer, so it gets a modifiable copy rather
    // than the const argument.
    std::string line = commandLine;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, folder.c_str(),
                        &startup, &info))
        return false;
    CloseHandle(info.hThread);
    process.handle = info.hProcess;
    process.id = info.dwProcessId;
    return true;
}

// Waits for the process to end; its exit code, or -1 when it is still running.
long WaitForExit(const Process& process, DWORD timeoutMs = EXIT_TIMEOUT_MS) {
    if (WaitForSingleObject(process.handle, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process.handle, &code);
    return static_cast<long>(code);
}

// Opening with share mode 0 fails with a sharing violation while any other handle to the file is
// open. Any other failure, such as a missing file, counts as not in use.
bool IsInUse(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return false;
}

// Polls every 100 ms. The unsigned subtraction of tick counts stays correct across a wraparound of
// GetTickCount.
bool WaitUntil(DWORD timeoutMs, auto condition) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(100);
    }
    return true;
}

class UninstallEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep runs and tests from sharing paths or keys, e.g. pid
        // 1234 and test "X" give C:\VtE2E1234_X and Software\VtE2E1234_X.
        tag_ = "VtE2E" + std::to_string(GetCurrentProcessId()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root_ = "C:\\" + tag_;
        app_ = root_ + "\\App";
        shared_ = root_ + "\\Shared";
        regKey_ = "Software\\" + tag_;
        desktop_ = ShellFolder(CSIDL_DESKTOPDIRECTORY);
        sendTo_ = ShellFolder(CSIDL_SENDTO);
        startMenu_ = ShellFolder(CSIDL_STARTMENU);
        startup_ = ShellFolder(CSIDL_STARTUP);
        group_ = ShellFolder(CSIDL_PROGRAMS) + "\\" + tag_;
    }

    // Removes everything PrepareInstallation made, whatever the uninstaller left, so a failed test
    // does not leave state for the next one.
    void TearDown() override {
        RemoveTree(root_);
        RemoveTree(group_);
        for (const auto& link : AllLinks()) DeleteFileA(link.c_str());
        DeleteFileA((desktop_ + "\\" + tag_ + " other.lnk").c_str());
        RegDeleteTreeish(HKEY_CURRENT_USER, regKey_);
        RegDeleteTreeish(HKEY_LOCAL_MACHINE, regKey_);
    }

    static void RegDeleteTreeish(HKEY root, const std::string& key) {
        // RegDeleteKeyA deletes only a key without subkeys, so the keys go deepest first and the
        // root key ("") goes last; errors for keys already gone are ignored.
        for (const char* sub : {"\\App\\Options\\Deep", "\\App\\Options", "\\App", "\\Settings", "\\Uninstall", ""})
            RegDeleteKeyA(root, (key + sub).c_str());
    }

    // These five shortcuts are the ones named in Strings(); the desktop " other.lnk" is kept out
    // so that it must survive.
    std::vector<std::string> AllLinks() const {
        return {desktop_ + "\\" + tag_ + ".lnk", sendTo_ + "\\" + tag_ + ".lnk", startMenu_ + "\\" + tag_ + ".lnk",
                startup_ + "\\" + tag_ + ".lnk", desktop_ + "\\" + tag_ + " second.lnk"};
    }

    // The installation: files, nested folders, an unlisted file in a listed folder, a program
    // group with a subfolder, shortcuts (and one unlisted), registry keys and values.
    void PrepareInstallation() {
        // Parents come before children because CreateDirectoryA makes one level and fails when the
        // folder already exists.
        for (const auto& folder : {root_, app_, app_ + "\\data", app_ + "\\data\\nested", shared_, group_,
                                   group_ + "\\Tools"})
            ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
        // app.exe is a copy of the helper program, so tests can run it and hold it in use.
        CopyHelper(app_ + "\\app.exe");
        for (const auto& file : {app_ + "\\readme.txt", app_ + "\\notes.txt", app_ + "\\data\\one.dat",
                                 app_ + "\\data\\two.dat", app_ + "\\data\\nested\\deep.txt", app_ + "\\data\\nested\\App.HLP",
                                 shared_ + "\\listed.dll", shared_ + "\\unlisted.dll", group_ + "\\App.lnk",
                                 group_ + "\\Tools\\Tool.lnk", desktop_ + "\\" + tag_ + " other.lnk"})
            WriteText(file);
        for (const auto& link : AllLinks()) WriteText(link);
        // UserChoice under HKCU and Shared under HKLM are never listed, so they show that only the
        // named values go.
        SetValue(HKEY_CURRENT_USER, regKey_ + "\\App", "Version");
        SetValue(HKEY_CURRENT_USER, regKey_ + "\\App\\Options\\Deep", "Deep");
        SetValue(HKEY_CURRENT_USER, regKey_ + "\\Settings", "Window");
        SetValue(HKEY_CURRENT_USER, regKey_ + "\\Settings", "UserChoice");
        SetValue(HKEY_LOCAL_MACHINE, regKey_ + "\\Uninstall", "DisplayName");
        SetValue(HKEY_LOCAL_MACHINE, regKey_ + "\\Settings", "Path");
        SetValue(HKEY_LOCAL_MACHINE, regKey_ + "\\Settings", "Shared");
    }

    void CopyHelper(const std::string& to) {
        ASSERT_TRUE(CopyFileA(WinePath(VT_INUSE_HELPER).c_str(), to.c_str(), FALSE)) << to;
    }

    builder::UninstallStrings Strings() const {
        builder::UninstallStrings s;
        // Files and folders separated by '|'. The bare "notes.txt" is expected to resolve to the
        // install folder, since ExpectListedGoneRestStays checks app_\notes.txt is gone.
        // missing.txt does not exist, and the silent test expects it logged as "not there".
        s[0] = "<InstallFolder>\\app.exe|<InstallFolder>\\readme.txt|notes.txt|"
               "<InstallFolder>\\data\\nested\\deep.txt|<InstallFolder>\\data\\nested\\App.HLP|"
               "<InstallFolder>\\data\\nested|<InstallFolder>\\data\\one.dat|<InstallFolder>\\data\\two.dat|"
               "<InstallFolder>\\data|" + shared_ + "\\listed.dll|" + shared_ + "|<InstallFolder>\\missing.txt|";
        // Entries are "key;value|"; an empty value names the whole key. The lowercase root is
        // expected to be accepted, because that HKLM key must be gone afterwards.
        s[1] = "HKEY_CURRENT_USER\\" + regKey_ + "\\App;|HKEY_CURRENT_USER\\" + regKey_ + "\\Settings;Window|"
               "hkey_local_machine\\" + regKey_ + "\\Uninstall;|HKEY_LOCAL_MACHINE\\" + regKey_ + "\\Settings;Path|";
        // Index 2 names the program group under the Programs folder. Indexes 3 to 6 name ';'-ended
        // shortcut names in the user folders; index 3 lists two because AllLinks has two desktop
        // links.
        s[2] = tag_;
        s[3] = tag_ + ";" + tag_ + " second;";
        s[4] = tag_ + ";";
        s[5] = tag_ + ";";
        s[6] = tag_ + ";";
        // Indexes 7 to 10 are the texts the robot matches against the message boxes; index 11 is
        // filled but no test here waits for it.
        s[7] = TITLE;
        s[8] = CONFIRM;
        s[9] = IN_USE;
        s[10] = SUCCESS;
        s[11] = "An error occurred while trying to uninstall the program.";
        return s;
    }

    // Fills the built uninstaller's image with the strings and writes it into the folder it is to
    // remove, which is why ExpectSelfRemoval waits for that folder.
    void WriteUninstaller(const builder::UninstallStrings& strings, const std::string& folder) {
        auto image = ReadBytes(WinePath(VT_UNINSTALL_EXE));
        ASSERT_FALSE(image.empty());
        std::string error;
        ASSERT_TRUE(builder::FillUninstaller(image, strings, error)) << error;
        WriteBytes(folder + "\\uninstall.exe", image);
    }

    void StartUninstaller(const std::string& folder, const std::string& switches = "") {
        // The path is quoted because the test folders may hold spaces. Switches must start with a
        // space, and the uninstaller runs with the folder as its current directory.
        ASSERT_TRUE(Start("\"" + folder + "\\uninstall.exe\"" + switches, folder, uninstaller_));
    }

    // Waits for the uninstaller to end, watching that it never shows a window.
    long WaitForExitWithoutWindow() {
        // Any window of the uninstaller's process counts, not only message boxes.
        robot::WindowQuery anyWindow;
        anyWindow.processId = uninstaller_.id;
        bool sawWindow = false;
        const DWORD start = GetTickCount();
        while (WaitForSingleObject(uninstaller_.handle, 50) == WAIT_TIMEOUT && GetTickCount() - start < EXIT_TIMEOUT_MS)
            sawWindow = sawWindow || !robot::FindWindows(anyWindow).empty();
        EXPECT_FALSE(sawWindow);
        // With a zero timeout this gives -1 when the uninstaller was still running after
        // EXIT_TIMEOUT_MS.
        return WaitForExit(uninstaller_, 0);
    }

    robot::WindowQuery Boxes() const {
        robot::WindowQuery query;
        // "#32770" is the dialog class message boxes use; matching title and process keeps other
        // programs' dialogs out.
        query.className = "#32770";
        query.caption = TITLE;
        query.processId = uninstaller_.id;
        return query;
    }

    // Waits for the uninstaller's message box (other than previous, which must go first) and
    // checks its text and buttons.
    HWND WaitForBox(const char* text, HWND previous = nullptr) {
        // Successive in-use boxes share class, title and text, so waiting for the old one to close
        // keeps it from being taken for the next.
        if (previous) {
            EXPECT_TRUE(robot::WaitUntilGone(previous, WINDOW_TIMEOUT_MS));
        }
        const auto box = robot::WaitForWindow(Boxes(), WINDOW_TIMEOUT_MS, previous);
        if (!box) {
            ADD_FAILURE() << "no message box \"" << text << "\"";
            return nullptr;
        }
        EXPECT_EQ(robot::StaticText(box->hwnd), text);
        // The question is answered Yes or No; the other boxes say OK (and Cancel while a program runs).
        const bool question = std::string(text) == CONFIRM;
        EXPECT_EQ(robot::FindButton(box->hwnd, "Yes").has_value(), question);
        EXPECT_EQ(robot::FindButton(box->hwnd, "No").has_value(), question);
        EXPECT_EQ(robot::FindButton(box->hwnd, "OK").has_value(), !question);
        EXPECT_EQ(robot::FindButton(box->hwnd, "Cancel").has_value(), std::string(text) == IN_USE);
        return box->hwnd;
    }

    // Waits for the box and presses one of its buttons.
    HWND Answer(const char* text, const char* button, HWND previous = nullptr) {
        const HWND box = WaitForBox(text, previous);
        if (box) {
            EXPECT_TRUE(robot::ClickButton(box, button)) << button;
        }
        return box;
    }

    // Also checks that no removal batch was written, since nothing was confirmed.
    void ExpectInstallationIntact() {
        for (const auto& path : {app_ + "\\app.exe", app_ + "\\readme.txt", app_ + "\\notes.txt",
                                 app_ + "\\data\\nested\\deep.txt", app_ + "\\data\\one.dat", shared_ + "\\listed.dll",
                                 group_ + "\\Tools\\Tool.lnk", app_ + "\\uninstall.exe"})
            EXPECT_TRUE(Exists(path)) << path;
        for (const auto& link : AllLinks()) EXPECT_TRUE(Exists(link)) << link;
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, regKey_ + "\\App\\Options\\Deep"));
        EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, regKey_ + "\\Settings", "Window"));
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, regKey_ + "\\Uninstall"));
        EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, regKey_ + "\\Settings", "Path"));
        EXPECT_FALSE(Exists("C:\\btremov.bat"));
    }

    void ExpectListedGoneRestStays() {
        // app_\data and group_ must go whole with their subfolders and the group's shortcuts.
        // Shared stays, because the unlisted dll keeps it from being empty.
        for (const auto& path : {app_ + "\\app.exe", app_ + "\\readme.txt", app_ + "\\notes.txt", app_ + "\\data",
                                 shared_ + "\\listed.dll", group_})
            EXPECT_FALSE(Exists(path)) << path;
        for (const auto& link : AllLinks()) EXPECT_FALSE(Exists(link)) << link;
        EXPECT_TRUE(Exists(shared_ + "\\unlisted.dll"));
        EXPECT_TRUE(Exists(desktop_ + "\\" + tag_ + " other.lnk"));
        // The \App key goes with its Options\Deep subtree. Under Settings only the listed value
        // goes in each hive.
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, regKey_ + "\\App"));
        EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, regKey_ + "\\Settings", "Window"));
        EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, regKey_ + "\\Settings", "UserChoice"));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, regKey_ + "\\Uninstall"));
        EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, regKey_ + "\\Settings", "Path"));
        EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, regKey_ + "\\Settings", "Shared"));
    }

    // The batch deletes the uninstaller, then its folder, then itself.
    void ExpectSelfRemoval(const std::string& folder) {
        // The folder goes only after the batch deletes uninstall.exe, so both waits use the longer
        // self-removal bound.
        EXPECT_TRUE(WaitUntil(SELF_REMOVAL_TIMEOUT_MS, [&] { return !Exists(folder); })) << folder << " stays";
        EXPECT_TRUE(WaitUntil(SELF_REMOVAL_TIMEOUT_MS, [] { return !Exists("C:\\btremov.bat"); }));
    }

    std::string tag_, root_, app_, shared_, regKey_, desktop_, sendTo_, startMenu_, startup_, group_;
    Process uninstaller_;
};

TEST_F(UninstallEndToEnd, ConfirmedRunRemovesExactlyWhatIsListedThenItself) {
    PrepareInstallation();
    WriteUninstaller(Strings(), app_);
    StartUninstaller(app_);
    // The confirmation's handle is passed on, so the success box must be a new window.
    const HWND confirm = Answer(CONFIRM, "Yes");
    Answer(SUCCESS, "OK", confirm);
    EXPECT_EQ(WaitForExit(uninstaller_), 0);
    ExpectListedGoneRestStays();
    ExpectSelfRemoval(app_);
}

TEST_F(UninstallEndToEnd, SilentRunRemovesWhatTheConfirmedRunRemovesAndLogsIt) {
    PrepareInstallation();
    WriteUninstaller(Strings(), app_);
    // The log lies in root_, outside app_, so it outlives the run that removes app_.
    const std::string log = root_ + "\\uninstall.log";
    StartUninstaller(app_, " /s /LOG=\"" + log + "\"");
    EXPECT_EQ(WaitForExitWithoutWindow(), 0);
    ExpectListedGoneRestStays();
    ExpectSelfRemoval(app_);
    std::ifstream in(log);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Each listed line must appear somewhere in the log; the whole log is printed when one is
    // missing.
    for (const std::string& line : {std::string("(silent)"), app_ + "\\readme.txt: removed", app_ + "\\missing.txt: not there",
                                    "registry key HKEY_CURRENT_USER\\" + regKey_ + "\\App;: removed",
                                    std::string("result 0 (removed)")})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// An uninstaller of an earlier build carries the installed list's digest in its own block (its
// installation wrote it there): its block is still read. A list that does not match is refused
// with nothing removed (exit 4); the list that matches is removed, the folder with it.
TEST_F(UninstallEndToEnd, AnEarlierBuildsBlockWithTheListsDigestIsStillRead) {
    namespace installed = format::installed;
    ASSERT_TRUE(CreateDirectoryA(root_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(app_.c_str(), nullptr));
    WriteText(app_ + "\\listed.txt");
    installed::InstalledListBuilder list;
    // The list names uninstall.exe too, so the matching run can empty app_ and remove it.
    ASSERT_TRUE(list.FolderCreated(app_));
    ASSERT_TRUE(list.FilePlaced(app_ + "\\listed.txt", installed::FileKind::File));
    ASSERT_TRUE(list.FilePlaced(app_ + "\\uninstall.exe", installed::FileKind::File));
    const std::vector<uint8_t> listBytes = installed::EncodeInstalledList(list.list());
    const format::Sha256Digest digest = installed::ListDigest(listBytes);
    format::ExtensionWriter records;
    ASSERT_TRUE(records.Add(format::uninstaller_block::INSTALLED_LIST_DIGEST, digest));
    // Only the title is filled; the block's digest record is what ties the uninstaller to
    // uninstall.lst.
    builder::UninstallStrings strings;
    strings[7] = TITLE;
    auto image = ReadBytes(WinePath(VT_UNINSTALL_EXE));
    std::string error;
    ASSERT_TRUE(builder::FillUninstaller(image, strings, error, records.bytes())) << error;
    WriteBytes(app_ + "\\uninstall.exe", image);

    std::vector<uint8_t> changed = listBytes;
    // Flipping one bit of the last byte changes the list's digest, which gives the refusal with
    // exit 4.
    changed.back() ^= 1;
    WriteBytes(app_ + "\\uninstall.lst", changed);
    StartUninstaller(app_, " /S");
    EXPECT_EQ(WaitForExitWithoutWindow(), 4);
    EXPECT_TRUE(Exists(app_ + "\\listed.txt"));

    // The unchanged list is written again; the same uninstaller now accepts it.
    WriteBytes(app_ + "\\uninstall.lst", listBytes);
    StartUninstaller(app_, " /S");
    EXPECT_EQ(WaitForExitWithoutWindow(), 0);
    EXPECT_FALSE(Exists(app_ + "\\listed.txt"));
    ExpectSelfRemoval(app_);
}

TEST_F(UninstallEndToEnd, SilentRunWithAProgramInUseWaitsThenEndsWith2RemovingNothing) {
    PrepareInstallation();
    WriteUninstaller(Strings(), app_);
    // The helper gets the event's name; the test sets the event when it is done, expecting the
    // helper to end then.
    const std::string event = tag_ + "_stop";
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
    Process program;
    ASSERT_TRUE(Start("\"" + app_ + "\\app.exe\" " + event, app_, program));
    // Waiting until app.exe is held makes sure the helper is running before the uninstaller looks.
    ASSERT_TRUE(WaitUntil(WINDOW_TIMEOUT_MS, [&] { return IsInUse(app_ + "\\app.exe"); }));

    // The silent run is expected to wait within the INUSEWAIT value, then give up with exit 2 and
    // remove nothing.
    StartUninstaller(app_, " /S /INUSEWAIT=1500");
    EXPECT_EQ(WaitForExitWithoutWindow(), 2);
    ExpectInstallationIntact();
    SetEvent(stop);
    WaitForExit(program);
    CloseHandle(stop);
}

TEST_F(UninstallEndToEnd, CancelAtTheConfirmationLeavesEverything) {
    PrepareInstallation();
    WriteUninstaller(Strings(), app_);
    StartUninstaller(app_);
    Answer(CONFIRM, "No");
    // No at the question ends the run before anything is touched.
    EXPECT_EQ(WaitForExit(uninstaller_), 1);  // cancelled by the user
    ExpectInstallationIntact();
}

TEST_F(UninstallEndToEnd, RunningProgramBringsTheInUseMessageBackUntilItEnds) {
    PrepareInstallation();
    WriteUninstaller(Strings(), app_);
    const std::string event = tag_ + "_stop";
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
    ASSERT_TRUE(stop);
    Process program;
    ASSERT_TRUE(Start("\"" + app_ + "\\app.exe\" " + event, app_, program));
    ASSERT_TRUE(WaitUntil(WINDOW_TIMEOUT_MS, [&] { return IsInUse(app_ + "\\app.exe"); }));

    StartUninstaller(app_);
    HWND box = Answer(CONFIRM, "Yes");
    // Each OK while the program runs brings the same message back; the previous handle tells the
    // boxes apart.
    box = Answer(IN_USE, "OK", box);
    box = Answer(IN_USE, "OK", box);
    // Until the program ends, nothing is removed.
    EXPECT_TRUE(Exists(app_ + "\\readme.txt"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, regKey_ + "\\App"));
    box = Answer(IN_USE, "OK", box);
    // The program ends while the message is up; its OK then lets the run go on.
    box = WaitForBox(IN_USE, box);
    SetEvent(stop);
    EXPECT_EQ(WaitForExit(program), 0);
    CloseHandle(stop);
    EXPECT_TRUE(robot::ClickButton(box, "OK"));
    Answer(SUCCESS, "OK", box);
    EXPECT_EQ(WaitForExit(uninstaller_), 0);
    ExpectListedGoneRestStays();
    ExpectSelfRemoval(app_);
}

TEST_F(UninstallEndToEnd, CancelAtTheInUseMessageLeavesEverything) {
    PrepareInstallation();
    WriteUninstaller(Strings(), app_);
    const std::string event = tag_ + "_stop";
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
    Process program;
    ASSERT_TRUE(Start("\"" + app_ + "\\app.exe\" " + event, app_, program));
    ASSERT_TRUE(WaitUntil(WINDOW_TIMEOUT_MS, [&] { return IsInUse(app_ + "\\app.exe"); }));

    StartUninstaller(app_);
    HWND box = Answer(CONFIRM, "Yes");
    // Escape answers Cancel as well.
    box = WaitForBox(IN_USE, box);
    // The in-use box has Cancel, and Escape picks it.
    EXPECT_TRUE(robot::PressKey(box, VK_ESCAPE));
    EXPECT_EQ(WaitForExit(uninstaller_), 1);
    SetEvent(stop);
    WaitForExit(program);
    CloseHandle(stop);
    ExpectInstallationIntact();
}

TEST_F(UninstallEndToEnd, WithoutQuestionOrInUseMessageARunningProgramJustStays) {
    PrepareInstallation();
    auto strings = Strings();
    // With both texts empty there is no question and no in-use message, so the run goes on while
    // app.exe is held.
    strings[8].clear();  // ConfirmMessage
    strings[9].clear();  // InUseMessage
    WriteUninstaller(strings, app_);
    const std::string event = tag_ + "_stop";
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
    Process program;
    ASSERT_TRUE(Start("\"" + app_ + "\\app.exe\" " + event, app_, program));
    ASSERT_TRUE(WaitUntil(WINDOW_TIMEOUT_MS, [&] { return IsInUse(app_ + "\\app.exe"); }));

    StartUninstaller(app_);
    // The closing message says what stays and why.
    const auto box = robot::WaitForWindow(Boxes(), WINDOW_TIMEOUT_MS);
    ASSERT_TRUE(box);
    EXPECT_EQ(robot::StaticText(box->hwnd), std::string(SUCCESS) + "\n\nLeft on this computer:\n" + app_ +
                                                 "\\app.exe (it could not be removed: it is in use or not allowed)\n" +
                                                 app_ + " (it holds files that were not removed: app.exe)");
    EXPECT_TRUE(robot::ClickButton(box->hwnd, "OK"));
    // Exit 3 here comes with app.exe and its folder left behind.
    EXPECT_EQ(WaitForExit(uninstaller_), 3);  // the folder stays
    EXPECT_TRUE(Exists(app_ + "\\app.exe"));  // its deletion failed
    EXPECT_FALSE(Exists(app_ + "\\readme.txt"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, regKey_ + "\\App"));
    for (const auto& link : AllLinks()) EXPECT_FALSE(Exists(link)) << link;
    // The uninstaller has moved itself out; the folder stays, since the program is still in it.
    EXPECT_FALSE(Exists(app_ + "\\uninstall.exe"));
    // The batch still runs and removes itself even though it cannot remove the folder.
    EXPECT_TRUE(WaitUntil(SELF_REMOVAL_TIMEOUT_MS, [] { return !Exists("C:\\btremov.bat"); }));
    EXPECT_TRUE(Exists(app_));
    SetEvent(stop);
    WaitForExit(program);
    CloseHandle(stop);
}

TEST_F(UninstallEndToEnd, UnfilledUninstallerAsksNothingRemovesNothingAndRemovesItself) {
    PrepareInstallation();
    // A folder whose name the command interpreter would expand if written as it stands.
    const std::string folder = root_ + "\\100% sure";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    // The built uninstaller is copied unfilled: it has no strings at all.
    ASSERT_TRUE(CopyFileA(WinePath(VT_UNINSTALL_EXE).c_str(), (folder + "\\uninstall.exe").c_str(), FALSE));
    StartUninstaller(folder);
    robot::WindowQuery anyWindow;
    anyWindow.processId = uninstaller_.id;
    bool sawWindow = false;
    // This loop waits only for the exit, watching for windows meanwhile.
    while (WaitForSingleObject(uninstaller_.handle, 50) == WAIT_TIMEOUT)
        sawWindow = sawWindow || !robot::FindWindows(anyWindow).empty();
    EXPECT_FALSE(sawWindow);
    EXPECT_EQ(WaitForExit(uninstaller_), 0);
    // Only the uninstaller's own folder goes; the installation is untouched.
    ExpectSelfRemoval(folder);
    EXPECT_TRUE(Exists(app_ + "\\readme.txt"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, regKey_ + "\\App"));
    for (const auto& link : AllLinks()) EXPECT_TRUE(Exists(link)) << link;
}

}  // namespace
