// The wizard of install.exe as a user meets it: pages, buttons, texts, messages, Finish and
// Cancel, and what a run leaves behind (files, launcher ini, launched program).
#include <gtest/gtest.h>

#include "setup_harness.h"

namespace e2e {
namespace {

std::string TestName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

TEST(Wizard, AllSevenPagesInstallTheFilesAndReportToTheLauncher) {
    SetupFixture fixture(TestName());
    fixture.AddFile("readme.txt", "Read me first.\r\n");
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
    EXPECT_FALSE(page->ButtonVisible(BACK) && page->ButtonEnabled(BACK));
    Screenshot("page0-welcome");
    ASSERT_TRUE(run.Press(NEXT));

    page = run.WaitForSlot(1);
    ASSERT_TRUE(page);
    EXPECT_NE(page->text.find("License agreement of Harness App."), std::string::npos) << page->text;
    EXPECT_TRUE(page->ButtonEnabled(BACK));
    Screenshot("page1-license");
    ASSERT_TRUE(run.Press(NEXT));

    page = run.WaitForSlot(2);
    ASSERT_TRUE(page);
    EXPECT_NE(page->text.find("Custom text of page 2."), std::string::npos) << page->text;
    Screenshot("page2-before");
    ASSERT_TRUE(run.Press(NEXT));

    page = run.WaitForSlot(3);
    ASSERT_TRUE(page);
    EXPECT_NE(page->text.find("Heading of page 3"), std::string::npos) << page->text;
    EXPECT_NE(page->text.find("Body of page 3 for %s."), std::string::npos) << page->text;
    std::string folderShown;
    for (const robot::Control& c : page->controls)
        if (c.id == 1008) folderShown = c.text;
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
    EXPECT_FALSE(page->Shows(1004));  // LaunchAfterSetup is 0
    EXPECT_TRUE(page->ButtonEnabled(FINISH));
    EXPECT_TRUE(page->ButtonEnabled(BACK));
    Screenshot("page6-complete");
    ASSERT_TRUE(run.Press(FINISH));

    EXPECT_EQ(run.WaitForExit(), 1u);
    EXPECT_EQ(ReadFileText(fixture.installFolder + "\\readme.txt"), "Read me first.\r\n");
    EXPECT_EQ(ReadFileText(fixture.installFolder + "\\bin\\tool.dat"), std::string(100000, 'x'));
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "ExitCode"), "1");
}

}  // namespace
}  // namespace e2e
