// Additional tasks end to end under Wine: mksetup.exe makes a setup whose desktop shortcut, a
// file and registry values depend on tasks; setup.exe installs it with the tasks chosen on the
// wizard's page (by the robot) or by /TASKS= and /MERGETASKS=; the uninstaller, run from the
// Add/Remove Programs entry, removes what was made.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "group_converter.h"
#include "install/resources/resource_ids.h"
#include "setup_harness.h"

namespace e2e {
namespace {

constexpr DWORD RUN_LIMIT_MS = 180000;
constexpr const char* ID = "Vantoril.TaskDemo";
constexpr const char* APP_FOLDER = "C:\\Task Demo";
constexpr const char* VALUES_KEY = "Software\\Vantoril Tasks";
constexpr const char* CHOICE_VALUE = "SetupTasks";

using test_support::RemoveTree;

std::string TestFolder() { return OwnRunFolder("tasks"); }

std::string Read(const std::string& path) { return ReadFileText(path).value_or("<absent>"); }

std::string DesktopLink() {
    char path[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path);
    return std::string(path) + "\\Task Demo.lnk";
}

void Forget() {
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, std::string(UNINSTALL_PARENT) + ID);
    DeleteRegistryTree(HKEY_CURRENT_USER, VALUES_KEY);
    RemoveTree(APP_FOLDER);
    DeleteFileA(DesktopLink().c_str());
}

// The setup: the built-in desktop task (ticked by default) and one of the vendor's (not).
std::string BuildSetup(const std::string& folder) {
    EXPECT_TRUE(WriteFileText(folder + "\\app.txt", "app"));
    EXPECT_TRUE(WriteFileText(folder + "\\extra.txt", "extra"));
    const std::string project = folder + "\\tasks.setup";
    EXPECT_TRUE(WriteFileText(project, std::string("[Setup]\nName = Task Demo\nVersion = 1\nId = ") + ID +
                                           "\nFolder = " + APP_FOLDER + "\nCompression = mszip\n"
                                           "[Tasks]\nTask = desktop\nTask = mytask | Write the &extra setting | unchecked\n"
                                           "[Files]\nFile = app.txt\nFile = extra.txt | | task=mytask\n"
                                           "[Registry]\nValue = HKCU\\Software\\Vantoril Tasks | Always | 1\n"
                                           "Value = HKCU\\Software\\Vantoril Tasks | Extra | 1 | task=mytask\n"
                                           "Value = HKCU\\Software\\Vantoril Tasks | NoExtra | 1 | | task=!mytask\n"
                                           "[Shortcuts]\nDesktop = Task Demo | <InstallFolder>\\app.txt\n"));
    const std::string setup = folder + "\\setup.exe";
    std::string said;
    EXPECT_EQ(MakeSetup(WinePath(VT_MKSETUP_EXE), project, setup, &said), 0u) << said;
    return setup;
}

std::optional<DWORD> Install(const std::string& setup, const std::string& log, const std::string& more) {
    return RunToEnd("\"" + setup + "\" /VERYSILENT /LOG=\"" + log + "\" " + more, RUN_LIMIT_MS);
}

std::optional<std::string> Value(const char* name) { return ReadRegistryString(HKEY_CURRENT_USER, VALUES_KEY, name); }

// What one installation made, as the tests compare it.
struct Made {
    bool desktopLink, extraFile, extraValue, noExtraValue;
    bool operator==(const Made&) const = default;
};
Made WhatWasMade() {
    return {FileExists(DesktopLink()), FileExists(std::string(APP_FOLDER) + "\\extra.txt"), Value("Extra").has_value(),
            Value("NoExtra").has_value()};
}
std::ostream& operator<<(std::ostream& out, const Made& m) {
    return out << "link " << m.desktopLink << " file " << m.extraFile << " Extra " << m.extraValue << " NoExtra "
               << m.noExtraValue;
}

// The uninstaller from the entry's quiet command: everything the installation made goes.
void UninstallAndCheck() {
    const auto quiet = UninstallValue(ID, "QuietUninstallString");
    ASSERT_TRUE(quiet.has_value());
    EXPECT_EQ(RunToEnd(*quiet, RUN_LIMIT_MS), 0u);
    EXPECT_FALSE(FileExists(DesktopLink()));
    EXPECT_FALSE(FileExists(APP_FOLDER));
    EXPECT_FALSE(Value("Extra").has_value());
    EXPECT_FALSE(Value("NoExtra").has_value());
    EXPECT_FALSE(UninstallValue(ID, "DisplayName").has_value());
}

TEST(Tasks, ChosenBySwitchesKeptForTheNextRunAndRemovedByTheUninstaller) {
    shortcuts_test::KeepLinksOutOfTheHostMenus();
    const std::string folder = TestFolder();
    Forget();
    const std::string setup = BuildSetup(folder);

    // Exactly mytask: no desktop shortcut, the extra file and value, not the value for its absence.
    ASSERT_EQ(Install(setup, folder + "\\first.log", "/TASKS=\"mytask\""), 0u) << Read(folder + "\\first.log");
    EXPECT_EQ(WhatWasMade(), (Made{false, true, true, false})) << Read(folder + "\\first.log");
    EXPECT_EQ(Value("Always"), "1");
    EXPECT_EQ(UninstallValue(ID, CHOICE_VALUE), "!desktop,mytask");
    // The log shows values as written: the install folder, not its macro; and what a task left out.
    const std::string log = Read(folder + "\\first.log");
    EXPECT_NE(log.find("[InstallLocation] String = C:\\Task Demo: written"), std::string::npos) << log;
    EXPECT_EQ(log.find("<InstallFolder>"), std::string::npos) << log;
    EXPECT_NE(log.find("[NoExtra]: not written, its task is not chosen"), std::string::npos) << log;

    // The next run proposes that choice; /MERGETASKS= adds the desktop shortcut to it.
    ASSERT_EQ(Install(setup, folder + "\\second.log", "/MERGETASKS=\"desktop\""), 0u) << Read(folder + "\\second.log");
    EXPECT_EQ(WhatWasMade(), (Made{true, true, true, false})) << Read(folder + "\\second.log");
    EXPECT_EQ(UninstallValue(ID, CHOICE_VALUE), "desktop,mytask");
    UninstallAndCheck();

    // A name the setup does not know: refused as a bad switch, nothing installed, the log names it.
    EXPECT_EQ(Install(setup, folder + "\\unknown.log", "/TASKS=\"desktop,nosuchtask\""), 1u);
    EXPECT_FALSE(FileExists(APP_FOLDER));
    EXPECT_NE(Read(folder + "\\unknown.log").find("no task named nosuchtask"), std::string::npos)
        << Read(folder + "\\unknown.log");

    // None at all: the value for mytask's absence only.
    ASSERT_EQ(Install(setup, folder + "\\none.log", "/TASKS=\"\""), 0u) << Read(folder + "\\none.log");
    EXPECT_EQ(WhatWasMade(), (Made{false, false, false, true}));
    UninstallAndCheck();
    Forget();
}

TEST(Tasks, ChosenOnTheWizardsTasksPage) {
    shortcuts_test::KeepLinksOutOfTheHostMenus();
    const std::string folder = TestFolder();
    Forget();
    const std::string setup = BuildSetup(folder);

    SetupRun run;
    ASSERT_TRUE(run.StartCommand("\"" + setup + "\""));
    ASSERT_TRUE(run.WaitForWizard());
    ASSERT_TRUE(run.NextFrom(0));
    ASSERT_TRUE(run.NextFrom(3));
    auto page = run.WaitForSlot(TASKS_PAGE);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->caption, "Select Additional Tasks");
    HWND desktop = GetDlgItem(page->page, IDC_TASK_FIRST);
    HWND mytask = GetDlgItem(page->page, IDC_TASK_FIRST + 1);
    EXPECT_EQ(robot::WindowText(desktop), "Create a &desktop shortcut");
    EXPECT_EQ(robot::WindowText(mytask), "Write the &extra setting");
    EXPECT_EQ(SendMessageA(desktop, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(mytask, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_FALSE(page->Shows(IDC_TASK_FIRST + 2));
    // The user ticks the extra setting and leaves the desktop shortcut out.
    ASSERT_TRUE(run.Click(*page, IDC_TASK_FIRST + 1));
    ASSERT_TRUE(WaitUntil([&] { return SendMessageA(mytask, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
    Screenshot("tasks-page");
    ASSERT_TRUE(run.Click(*page, IDC_TASK_FIRST));
    ASSERT_TRUE(WaitUntil([&] { return SendMessageA(desktop, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }));
    ASSERT_TRUE(run.Press(NEXT));
    auto finish = run.WaitForSlot(6, RUN_LIMIT_MS);
    ASSERT_TRUE(finish.has_value());
    ASSERT_TRUE(run.Press(FINISH));
    EXPECT_EQ(run.WaitForExit(RUN_LIMIT_MS), 0u);

    EXPECT_EQ(WhatWasMade(), (Made{false, true, true, false}));
    EXPECT_EQ(UninstallValue(ID, CHOICE_VALUE), "!desktop,mytask");
    UninstallAndCheck();
    Forget();
}

}  // namespace
}  // namespace e2e
