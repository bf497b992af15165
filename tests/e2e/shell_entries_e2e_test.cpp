// Program group and shortcuts made by the install sequence of install.exe: the group
// converter runs with the SETUP.INI of the package's items, and the desktop and Startup lists
// become links in their folders; lists with a count of 0 make nothing.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "group_converter.h"
#include "setup_harness.h"

namespace e2e {
namespace {

std::string SpecialFolder(int csidl) {
    char folder[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, csidl, nullptr, 0, folder);
    return folder;
}

// Only slot 4 is enabled, so nothing is clicked: the test only waits for the run to end and then
// checks what the install sequence left. The converter stays in the system folder for the whole
// test, and the fixture's item lists use ';'-separated fields with the display name fourth.
TEST(ShellEntries, InstallSequenceMakesTheGroupAndTheLinks) {
    shortcuts_test::KeepLinksOutOfTheHostMenus();
    const shortcuts_test::GroupConverterInSystemFolder converter;
    ASSERT_TRUE(converter.installed());
    SetupFixture fixture("shell-entries");
    fixture.AddFile("demo.exe", "not really a program");
    fixture.EnableOnly({4});
    fixture.package.ProgramGroupName = "Harness Group";
    fixture.package.GroupItems = {"x;<InstallFolder>\\demo.exe;;Harness Demo;;;;;;"};
    fixture.package.DesktopShortcuts = {"x;<InstallFolder>\\demo.exe;;VT Harness Desktop;;;;;;"};
    fixture.package.StartupShortcuts = {"x;<InstallFolder>\\demo.exe;-start;VT Harness Startup;;;;;;"};
    const std::string desktopLink = SpecialFolder(CSIDL_DESKTOPDIRECTORY) + "\\VT Harness Desktop.lnk";
    const std::string startupLink = SpecialFolder(CSIDL_STARTUP) + "\\VT Harness Startup.lnk";
    // Links left from an earlier run are removed first, so that the FileExists checks below can
    // only pass if this run made them.
    DeleteFileA(desktopLink.c_str());
    DeleteFileA(startupLink.c_str());
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;

    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    EXPECT_EQ(run.WaitForExit(), 1u);

    const auto record = shortcuts_test::ReadGroupConverterRecord();
    ASSERT_TRUE(record) << "the group converter did not run";
    // The converter is run by its full system path, quoted, with the single switch -o.
    EXPECT_EQ(record->commandLine, "\"" + shortcuts_test::SystemGroupConverter() + "\" -o");
    char shortTarget[MAX_PATH] = {};
    const std::string target = fixture.installFolder + "\\demo.exe";
    // The SETUP.INI holds the target's short (8.3) path. When GetShortPathNameA fails, the long
    // path is expected instead, cut to MAX_PATH.
    if (!GetShortPathNameA(target.c_str(), shortTarget, MAX_PATH)) lstrcpynA(shortTarget, target.c_str(), MAX_PATH);
    // Each line ends in CRLF. The item line is the quoted name, the quoted target, an empty field,
    // the quoted target again, 0 and an empty last field.
    EXPECT_EQ(record->setupIni, std::string("[progman.groups]\r\ngroupX=Harness Group\r\n[groupX]\r\n\"Harness Demo\",\"") +
                                    shortTarget + "\",,\"" + shortTarget + "\",0,\r\n");
    EXPECT_TRUE(FileExists(desktopLink));
    EXPECT_TRUE(FileExists(startupLink));
    // The links are removed again so that they do not stay on the host's desktop or in its Startup
    // folder.
    DeleteFileA(desktopLink.c_str());
    DeleteFileA(startupLink.c_str());
}

// The converter is installed here too, so a missing record can only mean that install.exe did not
// start it. GroupItems is left unset.
TEST(ShellEntries, NoGroupItemsNoConverter) {
    const shortcuts_test::GroupConverterInSystemFolder converter;
    ASSERT_TRUE(converter.installed());
    SetupFixture fixture("shell-entries-none");
    fixture.AddFile("demo.exe", "x");
    fixture.EnableOnly({4});
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    EXPECT_EQ(run.WaitForExit(), 1u);
    EXPECT_FALSE(shortcuts_test::ReadGroupConverterRecord());
}

}  // namespace
}  // namespace e2e
