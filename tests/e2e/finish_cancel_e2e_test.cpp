// How a run of install.exe ends: Cancel at each stage, closing the background window, the
// launch after setup, the restart question, and what the launcher ini says afterwards.
#include <gtest/gtest.h>

#include <cstring>

#include "install/resources/resource_ids.h"
#include "setup_harness.h"

namespace e2e {
namespace {

// Each fixture is named after the running test, with a suffix inside loops, so every run gets a
// fixture of its own.
std::string TestName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Cancel on a page before the installation: message 0 with the name; No stays, Yes ends.
TEST(Cancel, BeforeInstallingAsksAndEndsWithoutExitCode) {
    // Slots 0 to 3 are pages shown before anything is installed.
    for (int slot : {0, 1, 2, 3}) {
        SCOPED_TRACE(slot);
        SetupFixture fixture(TestName() + std::to_string(slot));
        fixture.AddFile("a.txt", "alpha");
        std::string error;
        ASSERT_TRUE(fixture.Write(error)) << error;

        SetupRun run;
        ASSERT_TRUE(run.Start(fixture));
        ASSERT_TRUE(run.WaitForWizard());
        // NextFrom leaves each earlier page in turn; for example, slot 2 is reached by leaving
        // slots 0 and 1.
        for (int s = 0; s < slot; ++s) ASSERT_TRUE(run.NextFrom(s));
        ASSERT_TRUE(run.WaitForSlot(slot));
        ASSERT_TRUE(run.Press(IDCANCEL));
        auto question = run.WaitForMessage();
        ASSERT_TRUE(question);
        // An ordinary message box, unlike the dialog used for questions with a path.
        EXPECT_FALSE(question->isDialog);
        EXPECT_EQ(question->window.caption, "Message 0");
        EXPECT_NE(question->text.find("Abandon the setup of Harness App?"), std::string::npos) << question->text;
        EXPECT_EQ(question->buttons, (std::vector<std::string>{"Yes", "No"}));
        if (slot == 0) Screenshot("message0-abandon");
        // No must leave the wizard on the same slot; the second Cancel then checks that Yes ends
        // the run.
        ASSERT_TRUE(run.Answer(*question, "No"));
        ASSERT_TRUE(run.WaitForSlot(slot));

        ASSERT_TRUE(run.Press(IDCANCEL));
        question = run.WaitForMessage();
        ASSERT_TRUE(question);
        ASSERT_TRUE(run.Answer(*question, "Yes"));
        // Status 1, no ExitCode in the ini and no a.txt: cancelling before installing leaves
        // nothing installed.
        EXPECT_EQ(run.WaitForExit(), 1u);
        EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "ExitCode"), "");
        EXPECT_FALSE(FileExists(fixture.installFolder + "\\a.txt"));
    }
}

// After the installation: Cancel on the startup-instructions page still asks; on the
// completion page it ends at once. Either way the installed files stay and no "ExitCode".
// After installing, Cancel on the instructions page asks and ends without an exit code; on
// the finish page it is disabled (the application is installed), and enabled again on the
// way back.
TEST(Cancel, AfterInstallingKeepsTheFilesWithoutExitCode) {
    SetupFixture fixture(TestName());
    fixture.EnableOnly({SLOT_PROGRESS, SLOT_AFTER, SLOT_COMPLETE});
    fixture.AddFile("a.txt", "alpha");
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;

    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    ASSERT_TRUE(run.WaitForWizard());
    // With only these pages enabled, the installation runs by itself and stops on slot 5; the 30 s
    // allow time for installing.
    ASSERT_TRUE(run.WaitForSlot(5, 30000));
    ASSERT_TRUE(run.Press(NEXT));
    auto finish = run.WaitForSlot(6);
    ASSERT_TRUE(finish);
    EXPECT_FALSE(finish->ButtonEnabled(IDCANCEL));
    // Press reports false for a disabled button.
    EXPECT_FALSE(run.Press(IDCANCEL));
    ASSERT_TRUE(run.Press(BACK));
    // Polled, because Cancel may become enabled only after slot 5 is already showing.
    ASSERT_TRUE(WaitUntil([&] {
        auto page = run.CurrentPage();
        return page && page->slot == 5 && page->ButtonEnabled(IDCANCEL);
    }));
    ASSERT_TRUE(run.Press(IDCANCEL));
    auto question = run.WaitForMessage();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->window.caption, "Message 0");
    ASSERT_TRUE(run.Answer(*question, "Yes"));
    EXPECT_EQ(run.WaitForExit(), 1u);
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "ExitCode"), "");
    // The file installed before the cancel is kept with its content.
    EXPECT_EQ(ReadFileText(fixture.installFolder + "\\a.txt"), "alpha");
}

TEST(Cancel, DuringInstallFilesStopsAfterTheCurrentFile) {
    SetupFixture fixture(TestName());
    fixture.EnableOnly({SLOT_WELCOME, SLOT_PROGRESS, SLOT_COMPLETE});
    // 400 files of 40000 bytes each, about 16 MB, make the installation last long enough for the
    // cancel to land partway through.
    const int fileCount = 400;
    for (int i = 0; i < fileCount; ++i)
        fixture.AddFile("f" + std::to_string(i) + ".dat", std::string(40000, char('a' + i % 26)));
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;

    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    ASSERT_TRUE(run.WaitForWizard());
    ASSERT_TRUE(run.WaitForSlot(0));
    ASSERT_TRUE(run.Press(NEXT));
    auto page = run.WaitForSlot(4);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->ButtonVisible(IDCANCEL));
    // Posted, so the test goes on without waiting for the busy wizard to handle the click.
    PostMessageA(GetDlgItem(run.wizard(), IDCANCEL), BM_CLICK, 0, 0);
    auto question = run.WaitForMessage();
    ASSERT_TRUE(question);
    Screenshot("page4-progress-cancel-question");
    EXPECT_EQ(question->window.caption, "Message 0");
    ASSERT_TRUE(run.Answer(*question, "Yes"));
    EXPECT_EQ(run.WaitForExit(60000), 1u);
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "ExitCode"), "");
    int installed = 0;
    for (int i = 0; i < fileCount; ++i) installed += FileExists(fixture.installFolder + "\\f" + std::to_string(i) + ".dat");
    // Only "fewer than all" is checked, because how many files get copied depends on timing.
    EXPECT_LT(installed, fileCount);
}

TEST(Cancel, ClosingTheBackgroundAsksAndNoKeepsTheWizard) {
    SetupFixture fixture(TestName());
    fixture.AddFile("a.txt", "alpha");
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;

    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    ASSERT_TRUE(run.WaitForWizard());
    ASSERT_TRUE(run.WaitForSlot(0));
    // Matching by class and by this run's process id keeps other windows out; exactly one must be
    // found.
    robot::WindowQuery query;
    query.className = "BrantleBackgroundClass";
    query.processId = run.processId();
    auto background = robot::FindWindows(query);
    ASSERT_EQ(background.size(), 1u);
    EXPECT_EQ(background[0].caption, "Harness App Setup");
    PostMessageA(background[0].hwnd, WM_CLOSE, 0, 0);
    auto question = run.WaitForMessage();
    ASSERT_TRUE(question);
    ASSERT_TRUE(run.Answer(*question, "No"));
    ASSERT_TRUE(run.WaitForSlot(0));

    // A second close, answered Yes this time, ends the run the same way as Cancel.
    PostMessageA(background[0].hwnd, WM_CLOSE, 0, 0);
    question = run.WaitForMessage();
    ASSERT_TRUE(question);
    ASSERT_TRUE(run.Answer(*question, "Yes"));
    EXPECT_EQ(run.WaitForExit(), 1u);
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "ExitCode"), "");
}

// The launched program writes a marker file through the command interpreter.
struct LaunchCase {
    // Shown through SCOPED_TRACE.
    const char* name;
    bool clear;  // the user unticks the box, which is ticked at first
    // Whether the marker file must appear.
    bool launched;
};

TEST(Finish, LaunchesTheApplicationWhenTheBoxIsTicked) {
    for (const LaunchCase c : {LaunchCase{"ticked", false, true}, LaunchCase{"cleared", true, false}}) {
        SCOPED_TRACE(c.name);
        SetupFixture fixture(TestName() + c.name);
        fixture.EnableOnly({SLOT_PROGRESS, SLOT_COMPLETE});
        // The batch file writes marker.txt into the install folder; the file's presence is the
        // only sign that the program ran.
        fixture.AddFile("launch.bat", "@echo launched> \"" + fixture.installFolder + "\\marker.txt\"\r\n");
        SetupSettings& s = fixture.package.settings;
        s.LaunchAfterSetup = 1;
        std::strcpy(s.LaunchCheckboxCaption, "Start Harness App now");
        const std::string command = "cmd.exe /c \"" + fixture.installFolder + "\\launch.bat\"";
        std::strcpy(s.LaunchProgram, command.c_str());
        // The command window is hidden while the program runs.
        s.LaunchShowCommand = SW_HIDE;
        std::string error;
        ASSERT_TRUE(fixture.Write(error)) << error;

        SetupRun run;
        ASSERT_TRUE(run.Start(fixture));
        ASSERT_TRUE(run.WaitForWizard());
        auto page = run.WaitForSlot(6, 30000);
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->Shows(IDC_LAUNCH_CHECK));
        std::string caption;
        for (const robot::Control& control : page->controls)
            if (control.id == IDC_LAUNCH_CHECK) caption = control.text;
        EXPECT_EQ(caption, "Start Harness App now");
        DWORD_PTR state = 0;
        // The wait is bounded to 2 s; if it times out, state stays 0 and the check below fails.
        SendMessageTimeoutA(GetDlgItem(page->page, IDC_LAUNCH_CHECK), BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &state);
        EXPECT_EQ(state, static_cast<DWORD_PTR>(BST_CHECKED));  // ticked by default
        // Nothing is left to cancel once the application is installed.
        EXPECT_FALSE(page->ButtonEnabled(IDCANCEL));
        if (!c.clear) Screenshot("page6-complete-launch");
        if (c.clear) {
            DWORD_PTR result;
            // The box starts ticked, so one click clears it.
            SendMessageTimeoutA(GetDlgItem(page->page, IDC_LAUNCH_CHECK), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 2000, &result);
        }
        ASSERT_TRUE(run.Press(FINISH));
        EXPECT_EQ(run.WaitForExit(), 1u);
        // ExitCode is "1" whether or not the program is launched.
        EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "ExitCode"), "1");
        const std::string marker = fixture.installFolder + "\\marker.txt";
        bool seen = false;
        // Polls for up to 100 × 100 ms = 10 s. When no launch is expected, it stops after 22
        // checks (about 2 s), since only the marker's absence must be shown.
        for (int i = 0; i < 100 && !seen; ++i) {
            seen = FileExists(marker);
            if (!seen && !c.launched && i > 20) break;
            if (!seen) Sleep(100);
        }
        EXPECT_EQ(seen, c.launched);
    }
}

// A file held open by the test is deferred; at Finish the restart question comes. Declining
// it and then confirming message 0 ends the run like a cancel.
TEST(Finish, DecliningTheRestartEndsWithoutExitCode) {
    SetupFixture fixture(TestName());
    fixture.EnableOnly({SLOT_PROGRESS, SLOT_COMPLETE});
    fixture.AddFile("busy.dll", "new content");
    fixture.package.settings.LaunchAfterSetup = 1;
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    CreateDirectoryA(fixture.installFolder.c_str(), nullptr);
    ASSERT_TRUE(WriteFileText(fixture.installFolder + "\\busy.dll", "old content"));
    // The old file is opened with share mode 0 and held, so the installer cannot replace it and
    // the replacement waits for a restart.
    HANDLE held = CreateFileA((fixture.installFolder + "\\busy.dll").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    ASSERT_TRUE(run.WaitForWizard());
    auto page = run.WaitForSlot(6, 30000);
    ASSERT_TRUE(page);
    // The page offers no launch while a restart is pending.
    EXPECT_FALSE(page->Shows(IDC_LAUNCH_CHECK));  // a restart is pending: no launch
    ASSERT_TRUE(run.Press(FINISH));
    auto restart = run.WaitForMessage();
    ASSERT_TRUE(restart);
    EXPECT_EQ(restart->window.caption, "Message 15");
    EXPECT_EQ(restart->buttons, (std::vector<std::string>{"Yes", "No"}));
    Screenshot("message15-restart");
    // What the restart would need was made with the installation.
    const auto command = ReadRegistryString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                            "Vantoril");
    ASSERT_TRUE(command);
    // The command begins with a quoted path to install.exe; taking the text from after the opening
    // quote up to the backslash before install.exe gives its folder.
    const std::string resumeFolder = command->substr(1, command->find("\\install.exe\"") - 1);
    EXPECT_NE(GetFileAttributesA(resumeFolder.c_str()), INVALID_FILE_ATTRIBUTES) << resumeFolder;
    // Declining the restart asks message 0; answering No there brings the restart question back,
    // so the test goes through two rounds.
    ASSERT_TRUE(run.Answer(*restart, "No"));
    auto abandon = run.WaitForMessage();
    ASSERT_TRUE(abandon);
    EXPECT_EQ(abandon->window.caption, "Message 0");
    ASSERT_TRUE(run.Answer(*abandon, "No"));
    restart = run.WaitForMessage();  // asked again
    ASSERT_TRUE(restart);
    EXPECT_EQ(restart->window.caption, "Message 15");
    ASSERT_TRUE(run.Answer(*restart, "No"));
    abandon = run.WaitForMessage();
    ASSERT_TRUE(abandon);
    ASSERT_TRUE(run.Answer(*abandon, "Yes"));
    EXPECT_EQ(run.WaitForExit(), 1u);
    // The handle is closed only after the run ends, so busy.dll stays locked throughout; its old
    // content shows it was never replaced.
    CloseHandle(held);
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "ExitCode"), "");
    EXPECT_EQ(ReadFileText(fixture.installFolder + "\\busy.dll"), "old content");
    // Given up, the restart takes away its command and its folder.
    EXPECT_FALSE(ReadRegistryString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                    "Vantoril"));
    EXPECT_EQ(GetFileAttributesA(resumeFolder.c_str()), INVALID_FILE_ATTRIBUTES) << resumeFolder;
}

}  // namespace
}  // namespace e2e
