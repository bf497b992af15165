// The wizard of install.exe as a user meets it: pages, buttons, texts, messages, Finish and
// Cancel, and what a run leaves behind (files, launcher ini, launched program).
#include <gtest/gtest.h>

#include "install/resources/resource_ids.h"
#include "setup_harness.h"

namespace e2e {
namespace {

// Each fixture is named after the running test, so every test writes its setup into a folder of
// its own.
std::string TestName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// The walk waits for slots 0, 1, 2, 3, 5 and 6. It never waits for slot 4, because the progress
// page moves on by itself.
TEST(Wizard, AllSevenPagesInstallTheFilesAndReportToTheLauncher) {
    SetupFixture fixture(TestName());
    fixture.AddFile("readme.txt", "Read me first.\r\n");
    // The file has an explicit destination in a subfolder, so the install has to create bin before
    // it can write the 100000 bytes.
    fixture.AddFile("bin\\tool.dat", std::string(100000, 'x'), "<InstallFolder>\\bin\\tool.dat");
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;

    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    ASSERT_TRUE(run.WaitForWizard());

    auto page = run.WaitForSlot(0);
    ASSERT_TRUE(page);
    EXPECT_NE(page->text.find(APP_NAME), std::string::npos) << page->text;
    EXPECT_NE(page->text.find("Welcome line 6"), std::string::npos);
    EXPECT_TRUE(page->ButtonEnabled(NEXT));
    // Back passes as long as it is hidden or disabled on the first page.
    EXPECT_FALSE(page->ButtonVisible(BACK) && page->ButtonEnabled(BACK));
    Screenshot("page0-welcome");
    ASSERT_TRUE(run.Press(NEXT));

    page = run.WaitForSlot(1);
    ASSERT_TRUE(page);
    EXPECT_NE(page->text.find("License agreement of Harness App."), std::string::npos) << page->text;
    EXPECT_TRUE(page->ButtonEnabled(BACK));
    // Next waits for the agreement; declining again takes Next away again.
    EXPECT_TRUE(page->Shows(IDC_LICENSE_ACCEPT));
    EXPECT_TRUE(page->Shows(IDC_LICENSE_DECLINE));
    EXPECT_FALSE(page->ButtonEnabled(NEXT));
    // Press refuses a button that is not enabled, so false here confirms that Next cannot be used
    // before the licence is accepted.
    EXPECT_FALSE(run.Press(NEXT));
    Screenshot("page1-license");
    ASSERT_TRUE(run.Click(*page, IDC_LICENSE_ACCEPT));
    // PageView is a snapshot, so each poll reads CurrentPage again to see Next's new state. The
    // old snapshot still serves Click, because the page window stays the same.
    ASSERT_TRUE(WaitUntil([&] { auto p = run.CurrentPage(); return p && p->ButtonEnabled(NEXT); }));
    ASSERT_TRUE(run.Click(*page, IDC_LICENSE_DECLINE));
    ASSERT_TRUE(WaitUntil([&] { auto p = run.CurrentPage(); return p && !p->ButtonEnabled(NEXT); }));
    ASSERT_TRUE(run.Click(*page, IDC_LICENSE_ACCEPT));
    ASSERT_TRUE(WaitUntil([&] { auto p = run.CurrentPage(); return p && p->ButtonEnabled(NEXT); }));
    Screenshot("page1-license-accepted");
    ASSERT_TRUE(run.Press(NEXT));

    page = run.WaitForSlot(2);
    ASSERT_TRUE(page);
    EXPECT_NE(page->text.find("Custom text of page 2."), std::string::npos) << page->text;
    Screenshot("page2-before");
    ASSERT_TRUE(run.Press(NEXT));

    page = run.WaitForSlot(3);
    ASSERT_TRUE(page);
    EXPECT_NE(page->text.find("Heading of page 3"), std::string::npos) << page->text;
    // The placeholder %s is expected to stay literal in page 3's body, unlike page 6's body below,
    // where the application name appears.
    EXPECT_NE(page->text.find("Body of page 3 for %s."), std::string::npos) << page->text;
    std::string folderShown;
    for (const robot::Control& c : page->controls)
        if (c.id == IDC_FOLDER_EDIT) folderShown = c.text;
    // The folder edit starts with the fixture's install folder as its text.
    EXPECT_EQ(folderShown, fixture.installFolder);
    Screenshot("page3-folder");
    ASSERT_TRUE(run.Press(NEXT));

    // The progress page installs and moves on by itself.
    page = run.WaitForSlot(5, 30000);
    ASSERT_TRUE(page);
    EXPECT_NE(page->text.find("Custom text of page 5."), std::string::npos) << page->text;
    EXPECT_FALSE(page->ButtonVisible(BACK) && page->ButtonEnabled(BACK));
    Screenshot("page5-after");
    ASSERT_TRUE(run.Press(NEXT));

    page = run.WaitForSlot(6);
    ASSERT_TRUE(page);
    EXPECT_NE(page->text.find("Body of page 6 for Harness App."), std::string::npos) << page->text;
    EXPECT_FALSE(page->Shows(IDC_LAUNCH_CHECK));  // LaunchAfterSetup is 0
    EXPECT_TRUE(page->ButtonEnabled(FINISH));
    EXPECT_TRUE(page->ButtonEnabled(BACK));
    Screenshot("page6-complete");
    ASSERT_TRUE(run.Press(FINISH));

    // A finished run exits with 1 and also writes ExitCode 1 into the launcher ini's ADRTP
    // section.
    EXPECT_EQ(run.WaitForExit(), 1u);
    EXPECT_EQ(ReadFileText(fixture.installFolder + "\\readme.txt"), "Read me first.\r\n");
    EXPECT_EQ(ReadFileText(fixture.installFolder + "\\bin\\tool.dat"), std::string(100000, 'x'));
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "ExitCode"), "1");
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// With only the progress and completion pages, the wizard opens on progress and installs without
// any click. The file is therefore checked before Finish is pressed.
TEST(Wizard, ProgressAndCompletionOnlyStartInstallingAtOnce) {
    SetupFixture fixture(TestName());
    fixture.EnableOnly({SLOT_PROGRESS, SLOT_COMPLETE});
    fixture.AddFile("a.txt", "alpha");
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;

    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    ASSERT_TRUE(run.WaitForWizard());
    // The sequence presses Next itself; the completion page then offers Finish alone.
    auto page = run.WaitForSlot(6, 30000);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->ButtonEnabled(FINISH));
    EXPECT_FALSE(page->ButtonVisible(BACK) && page->ButtonEnabled(BACK));
    EXPECT_EQ(ReadFileText(fixture.installFolder + "\\a.txt"), "alpha");
    ASSERT_TRUE(run.Press(FINISH));
    EXPECT_EQ(run.WaitForExit(), 1u);
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "ExitCode"), "1");
}

TEST(Wizard, ProgressPageAloneFinishesByItself) {
    SetupFixture fixture(TestName());
    fixture.EnableOnly({SLOT_PROGRESS});
    fixture.AddFile("a.txt", "alpha");
    // The title is set for page index 4, the progress slot in this test.
    fixture.package.PageTitle[4] = "Installing Harness App";
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;

    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    // The page may come and go before the robot looks: what counts is that the run ends by
    // itself, installed.
    EXPECT_EQ(run.WaitForExit(), 1u);
    EXPECT_EQ(ReadFileText(fixture.installFolder + "\\a.txt"), "alpha");
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "ExitCode"), "1");
}

// a.txt goes to a folder outside the install folder. b.txt names the install folder only in lower
// case, yet the test still expects b.txt to land in it.
TEST(Wizard, FolderPageHiddenWithoutInstallFolderInTheFileList) {
    SetupFixture fixture(TestName());
    fixture.EnableOnly({SLOT_FOLDER, SLOT_PROGRESS, SLOT_COMPLETE});
    const std::string elsewhere = fixture.root + "\\elsewhere";
    fixture.AddFile("a.txt", "alpha", elsewhere + "\\a.txt");
    fixture.AddFile("b.txt", "beta", "<installfolder>\\b.txt");  // other case: no folder page
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;

    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    ASSERT_TRUE(run.WaitForWizard());
    auto first = run.CurrentPage();
    ASSERT_TRUE(first);
    // The first page shown must not be the folder page, slot 3.
    EXPECT_NE(first->slot, 3);
    auto page = run.WaitForSlot(6, 30000);
    ASSERT_TRUE(page);
    ASSERT_TRUE(run.Press(FINISH));
    EXPECT_EQ(run.WaitForExit(), 1u);
    EXPECT_EQ(ReadFileText(elsewhere + "\\a.txt"), "alpha");
    EXPECT_EQ(ReadFileText(fixture.installFolder + "\\b.txt"), "beta");
}

TEST(Wizard, TypedFolderOnTheFolderPageIsCreatedAndUsed) {
    SetupFixture fixture(TestName());
    fixture.EnableOnly({SLOT_FOLDER, SLOT_PROGRESS, SLOT_COMPLETE});
    fixture.AddFile("a.txt", "alpha");
    fixture.package.PageTitle[3] = "Where to?";
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;

    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    ASSERT_TRUE(run.WaitForWizard());
    auto page = run.WaitForSlot(3);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->Shows(IDC_BROWSE));
    const std::string chosen = fixture.root + "\\typed\\deeper";
    // The path is typed by setting the edit's text directly. It is two levels deep and does not
    // exist yet. The timeout makes a hung wizard fail the assert instead of blocking the test.
    HWND edit = GetDlgItem(page->page, IDC_FOLDER_EDIT);
    DWORD_PTR result;
    ASSERT_TRUE(SendMessageTimeoutA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(chosen.c_str()), SMTO_ABORTIFHUNG,
                                    2000, &result));
    ASSERT_TRUE(run.Press(NEXT));
    ASSERT_TRUE(run.WaitForSlot(6, 30000));
    ASSERT_TRUE(run.Press(FINISH));
    EXPECT_EQ(run.WaitForExit(), 1u);
    EXPECT_EQ(ReadFileText(chosen + "\\a.txt"), "alpha");
    // No vnwiz.tmp may be left in the chosen folder.
    EXPECT_FALSE(FileExists(chosen + "\\vnwiz.tmp"));
    // The default install folder must stay unused once another folder was typed.
    EXPECT_FALSE(FileExists(fixture.installFolder + "\\a.txt"));
}

TEST(Wizard, InvisibleBackgroundStillShowsTheWizard) {
    SetupFixture fixture(TestName());
    fixture.EnableOnly({SLOT_WELCOME, SLOT_PROGRESS, SLOT_COMPLETE});
    // With style 3, the test expects the background window to exist but stay hidden.
    fixture.package.settings.BackgroundStyle = 3;
    fixture.AddFile("a.txt", "alpha");
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;

    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    ASSERT_TRUE(run.WaitForWizard());
    robot::WindowQuery background;
    background.className = "BrantleBackgroundClass";
    background.processId = run.processId();
    // visibleOnly is switched off because a hidden window would not be found otherwise.
    background.visibleOnly = false;
    const auto found = robot::FindWindows(background);
    // The process must have exactly one window of the background class.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FALSE(IsWindowVisible(found[0].hwnd));
    ASSERT_TRUE(run.WaitForSlot(0));
    Screenshot("background-style3-welcome");
    ASSERT_TRUE(run.Press(NEXT));
    ASSERT_TRUE(run.WaitForSlot(6, 30000));
    ASSERT_TRUE(run.Press(FINISH));
    EXPECT_EQ(run.WaitForExit(), 1u);
}

}  // namespace
}  // namespace e2e
