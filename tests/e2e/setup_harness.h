#pragma once
// The harness of the end-to-end tests of install.exe: builds a setup in a folder of its own
// (application files in MSZIP cabinets, a setup package, the launcher ini), starts install.exe
// on it under the same Wine server, and gives the robot's view of its wizard and messages.
#include <windows.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "builder/cab_writer.h"
#include "builder/package_writer.h"
#include "robot.h"
#include "tests/support/win32_helpers.h"

namespace e2e {

// The package layout's names as the end-to-end tests write them.
using format::ColorRef;
using format::MESSAGE_CODE_COUNT;
using format::PAGE_SLOT_COUNT;
using format::SETUP_SETTINGS_SIZE;
using format::SetupSettings;
using enum format::PackageBlockId;
using enum format::PageSlot;

// A Linux path of the build or source tree as Wine sees it (Z:\...).
std::string WinePath(const std::string& linuxPath);

// The running test's own folder in the build tree (as Wine sees it: e2e-runs\KIND\TEST),
// emptied, with a temporary folder of its own ("temp") that the setups it starts work in.
std::string OwnRunFolder(const std::string& kind);

// Reading what a run left behind.
bool FileExists(const std::string& path);
std::optional<std::string> ReadFileText(const std::string& path);
bool WriteFileText(const std::string& path, const std::string& text);
using test_support::ReadRegistryString;
void DeleteRegistryTree(HKEY root, const std::string& key);
std::string ReadIni(const std::string& iniPath, const char* section, const char* key);
// The per-machine Add/Remove Programs entries: one value of the entry id, and how many entries
// show displayName.
inline constexpr const char* UNINSTALL_PARENT = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
std::optional<std::string> UninstallValue(const std::string& id, const char* name);
int EntriesNamed(const std::string& displayName);

// Every file and folder under a folder (test_support): the e2e tests' view of what a run left.
using test_support::ListTree;

// Runs a command line to its end: its exit code, or nothing when it did not end in time (it is
// ended then).
std::optional<DWORD> RunToEnd(const std::string& commandLine, DWORD limitMs = 180000);
// mksetup.exe (the Windows build, by its Wine path) on a project: its exit code and what it
// said.
std::optional<DWORD> MakeSetup(const std::string& mksetupExe, const std::string& project, const std::string& output,
                               std::string* said = nullptr);

// The screen as a PNG file in the build tree (screenshots/<name>.png), taken from the X
// display with ImageMagick's import. Returns the file's Wine path, empty when it failed.
std::string Screenshot(const std::string& name);

// One setup, laid out as the launcher leaves it:
//   <root>\work\            TempDir: the cabinets ("TempDir" of the ini)
//   <root>\launch.ini       section ADRTP
//   <root>\setup data.pkg   the setup package (a space in its name on purpose)
//   <root>\app\             DefaultInstallFolder
struct SetupFixture {
    explicit SetupFixture(const std::string& testName);  // a clean folder per test

    std::string root, workFolder, iniPath, packagePath, installFolder;
    builder::PackageDescription package;  // readable texts, every page on, every message shown
    std::vector<builder::CabInputFile> files;
    builder::CabWriterOptions cabinetOptions;  // MSZIP; set maxCabinetSize for a spanned set

    // A file in the cabinets, installed to destination ("<InstallFolder>\name" by default).
    void AddFile(const std::string& name, const std::string& content, const std::string& destination = "");
    void EnableOnly(std::initializer_list<int> slots);

    // Writes cabinets, package and ini. Names of the cabinets written go into the package.
    bool Write(std::string& error);
    // Writes only the package and the ini, as package and settings say now.
    bool WritePackage(std::string& error);
};

struct PageView {
    HWND page = nullptr;
    int slot = -1;        // from the page's controls and caption
    std::string caption;  // the sheet's title
    std::string text;     // the text control's plain text
    std::vector<robot::Control> controls;
    bool Shows(int id) const;            // a visible control of the page
    bool ButtonVisible(int id) const;    // sheet buttons: 12323 Back, 12324 Next, 12325 Finish, 2
    bool ButtonEnabled(int id) const;
    std::vector<robot::Control> sheetButtons;
};

struct MessageView {
    robot::Window window;
    bool isDialog = false;  // dialog 106 (has the static 1254 or the buttons 1014..)
    std::string text;
    std::string path;                  // dialog 106's path field
    std::vector<std::string> buttons;  // visible button captions, left to right
};

inline constexpr int BACK = 12323, NEXT = 12324, FINISH = 12325;
// PageView::slot of the tasks page, which has no slot of the package's page settings.
inline constexpr int TASKS_PAGE = 7;

class SetupRun {
public:
    ~SetupRun();  // ends a process left running
    // programPath: a copy of install.exe to run instead of the build's (empty: the build's).
    bool Start(const SetupFixture& fixture, const std::string& commandLine = "", const std::string& programPath = "");
    // Starts any command (setup.exe, say) in folder. Its wizard and messages may belong to a
    // child process, so they are looked for in every process.
    bool StartCommand(const std::string& commandLine, const std::string& folder = "");
    // Follows a process that another one started (install.exe started by setup.exe).
    bool Adopt(DWORD processId);

    // The wizard, once shown.
    std::optional<robot::Window> WaitForWizard(DWORD timeoutMs = 60000);
    // The page now shown (after the wizard was found).
    std::optional<PageView> CurrentPage();
    // Waits until the current page is slot.
    std::optional<PageView> WaitForSlot(int slot, DWORD timeoutMs = 60000);
    // Clicks a sheet button (which must be visible and enabled, as for a user).
    bool Press(int buttonId);
    // Clicks a control of a page (visible and enabled): a check box, a radio button.
    bool Click(const PageView& page, int controlId);
    // On the licence page with Next disabled: chooses "I accept" as a user would. False on
    // any other page.
    bool AcceptLicense(const PageView& page);
    // Waits for page slot and goes on with Next as a user would (accepting the licence there).
    bool NextFrom(int slot);

    // A message box or dialog 106 of the process, once shown.
    std::optional<MessageView> WaitForMessage(DWORD timeoutMs = 60000);
    bool Answer(const MessageView& message, const std::string& buttonCaption);

    // Exit code once the process has ended; nothing after timeoutMs.
    std::optional<DWORD> WaitForExit(DWORD timeoutMs = 120000);
    DWORD processId() const { return processId_; }
    HWND wizard() const { return wizard_; }

private:
    HANDLE process_ = nullptr;
    DWORD processId_ = 0;
    HWND wizard_ = nullptr;
    bool anyProcess_ = false;
};

// Polls condition until it holds; false when it still does not after timeoutMs.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 20000);

// The package texts the fixture uses.
inline constexpr const char* APP_NAME = "Harness App";
inline constexpr const char* YES_TO_ALL = "Yes to All";

}  // namespace e2e
