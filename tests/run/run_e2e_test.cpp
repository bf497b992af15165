// Programs a setup runs ([Run], [UninstallRun]) and one run of a product at a time, under Wine,
// as a vendor and a user meet them: mksetup.exe makes setup.exe, which runs silently (or as the
// wizard) while a small recorder program stands for a prerequisite's installer and for the
// application itself.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "setup_harness.h"

namespace e2e {
namespace {

constexpr DWORD RUN_LIMIT_MS = 180000;
// How long a refused run may take: it must end at once, not after the first one.
constexpr DWORD REFUSAL_LIMIT_MS = 60000;
constexpr DWORD REFUSAL_POLL_MS = 500;

using test_support::RemoveTree;

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

std::string Read(const std::string& path) { return ReadFileText(path).value_or("<absent>"); }

// The test's own folder (as Wine sees it), emptied, with its own temporary folder, the
// recorder among the project's files, and the record file that the recorder writes to.
struct RunFolder {
    std::string root, files, record;
    RunFolder() {
        root = WinePath(std::string(VT_BINARY_DIR) + "/e2e-runs/run/" + TestName());
        RemoveTree(root);
        files = root + "\\files";
        SHCreateDirectoryExA(nullptr, (root + "\\temp").c_str(), nullptr);
        SHCreateDirectoryExA(nullptr, files.c_str(), nullptr);
        SetEnvironmentVariableA("TMP", (root + "\\temp").c_str());
        SetEnvironmentVariableA("TEMP", (root + "\\temp").c_str());
        EXPECT_TRUE(CopyFileA(WinePath(VT_RUN_RECORDER_EXE).c_str(), (files + "\\recorder.exe").c_str(), FALSE));
        EXPECT_TRUE(WriteFileText(files + "\\app.txt", "app"));
        record = root + "\\record.txt";
        SetEnvironmentVariableA("VT_RUN_RECORD", record.c_str());
    }
    // mksetup.exe on the project text; the setup's path.
    std::string Build(const std::string& name, const std::string& project) const {
        const std::string path = files + "\\" + name + ".setup";
        EXPECT_TRUE(WriteFileText(path, project));
        const std::string setup = root + "\\" + name + ".exe";
        std::string said;
        EXPECT_EQ(MakeSetup(WinePath(VT_MKSETUP_EXE), path, setup, &said), 0u) << said;
        return setup;
    }
    // A recorder still waiting (a test that stopped early) ends with the test.
    ~RunFolder() { WriteFileText(record + ".stop", "stop"); }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    void Stop() const { EXPECT_TRUE(WriteFileText(record + ".stop", "stop")); }
    bool Waits(const char* suffix) const {
        return WaitUntil([&] { return FileExists(record + suffix); }, RUN_LIMIT_MS);
    }
};

std::string Project(const std::string& id, const std::string& folder, const std::string& more) {
    return "[Setup]\nName = " + id + "\nVersion = 1\nId = Vendor." + id + "\nFolder = " + folder +
           "\nCompression = mszip\n" + more + "[Files]\nFile = recorder.exe\nFile = app.txt\n";
}

std::optional<DWORD> Install(const std::string& setup, const std::string& log, DWORD limit = RUN_LIMIT_MS) {
    return RunToEnd("\"" + setup + "\" /VERYSILENT /LOG=\"" + log + "\"", limit);
}

void Forget(const std::string& id, const std::string& folder) {
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, std::string(UNINSTALL_PARENT) + "Vendor." + id);
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, "Software\\Vendor\\" + id);
    RemoveTree(folder);
}

// A prerequisite's installer that wants a restart (3010) counts as success and the setup says
// so by its exit code; under /VERYSILENT it gets its silent arguments, in its own folder; an
// entry whose condition says "already there" does not run; the uninstaller runs its program
// with its arguments before it removes anything.
TEST(RunPrograms, APrerequisiteRunsSilentlyInItsFolderAndItsRestartCodeCounts) {
    const RunFolder run;
    const std::string id = "RunPrereq", app = "C:\\Run Prereq";
    Forget(id, app);
    const std::string setup = run.Build(
        "setup", Project(id, app, "") +
                     "[Registry]\nValue = HKLM\\Software\\Vendor\\RunPrereq | Marker | 1\n"
                     "[Run]\n"
                     "Program = <InstallFolder>\\recorder.exe | arguments=shown exit=3010 | "
                     "silentargs=quiet exit=3010 | success=0,3010 | progress=Installing the runtime...\n"
                     "Program = <InstallFolder>\\recorder.exe | arguments=file-there | condition=!<InstallFolder>\\app.txt\n"
                     "Program = <InstallFolder>\\recorder.exe | arguments=value-missing | "
                     "condition=!HKLM\\Software\\Vendor\\RunPrereq;Other\n"
                     "Program = <InstallFolder>\\recorder.exe | arguments=value-there | "
                     "condition=!HKLM\\Software\\Vendor\\RunPrereq;Marker\n"
                     "[UninstallRun]\nProgram = <InstallFolder>\\recorder.exe | arguments=--unregister | "
                     "silentargs=--unregister --quiet\n");
    const std::string log = run.root + "\\install.log";
    EXPECT_EQ(Install(setup, log), 3010u) << Read(log);
    EXPECT_EQ(Read(run.record), "quiet exit=3010|" + app + "\r\nvalue-missing|" + app + "\r\n");
    EXPECT_EQ(Read(app + "\\app.txt"), "app");
    const std::string said = Read(log);
    EXPECT_NE(said.find("exit code 3010: success; Windows must restart"), std::string::npos) << said;
    EXPECT_NE(said.find("result 3010"), std::string::npos) << said;

    DeleteFileA(run.record.c_str());
    const auto quiet = UninstallValue("Vendor." + id, "QuietUninstallString");
    ASSERT_TRUE(quiet.has_value());
    EXPECT_EQ(RunToEnd(*quiet, RUN_LIMIT_MS), 0u);
    EXPECT_EQ(Read(run.record), "--unregister --quiet|" + app + "\r\n");
    EXPECT_FALSE(FileExists(app + "\\app.txt"));
    Forget(id, app);
}

// A program that fails (an exit code not among the successes) undoes the whole installation,
// and the setup ends as any failed one does; nothing stays of it.
TEST(RunPrograms, AFailingProgramUndoesTheInstallation) {
    const RunFolder run;
    const std::string id = "RunFails", app = "C:\\Run Fails";
    Forget(id, app);
    const std::string setup =
        run.Build("setup", Project(id, app, "") + "[Run]\nProgram = <InstallFolder>\\recorder.exe | arguments=exit=5\n");
    const std::string log = run.root + "\\install.log";
    EXPECT_EQ(Install(setup, log), 3u) << Read(log);
    EXPECT_EQ(Read(run.record), "exit=5|" + app + "\r\n");
    EXPECT_FALSE(FileExists(app)) << "the installation was not undone";
    EXPECT_FALSE(UninstallValue("Vendor." + id, "DisplayName").has_value());
    const std::string said = Read(log);
    EXPECT_NE(said.find("ended with exit code 5, not one of 0: a failure"), std::string::npos) << said;
}

// In the wizard a failing program is shown with its exit code before the installation is undone.
TEST(RunPrograms, TheWizardShowsAFailureAndUndoesTheInstallation) {
    const RunFolder run;
    const std::string id = "RunFailsShown", app = "C:\\Run Fails Shown";
    Forget(id, app);
    const std::string setup = run.Build(
        "setup", Project(id, app, "") + "[Run]\nProgram = <InstallFolder>\\recorder.exe | arguments=exit=5\n");
    SetupRun wizard;
    ASSERT_TRUE(wizard.StartCommand("\"" + setup + "\""));
    ASSERT_TRUE(wizard.WaitForWizard());
    ASSERT_TRUE(wizard.NextFrom(SLOT_WELCOME));
    ASSERT_TRUE(wizard.NextFrom(SLOT_FOLDER));
    const auto error = wizard.WaitForMessage();
    ASSERT_TRUE(error);
    EXPECT_NE(error->text.find("recorder.exe could not be completed (exit code 5). Setup will undo the changes it made."),
              std::string::npos)
        << error->text;
    ASSERT_TRUE(wizard.Answer(*error, "OK"));
    EXPECT_EQ(wizard.WaitForExit(), 3u);
    EXPECT_FALSE(FileExists(app)) << "the installation was not undone";
}

// Two setups of one product at once: the second, silent or the wizard, ends at once with 1618
// and the first completes; the wizard's second says so in a box.
TEST(OneRunAtATime, ASecondSetupOfTheSameProductEndsWith1618) {
    const RunFolder run;
    const std::string id = "RunTwice", app = "C:\\Run Twice";
    Forget(id, app);
    const std::string setup =
        run.Build("setup", Project(id, app, "") + "[Run]\nProgram = <InstallFolder>\\recorder.exe | arguments=block\n");

    // Silent and silent: the first waits in its [Run] program while the second is refused.
    SetupRun first;
    ASSERT_TRUE(first.StartCommand("\"" + setup + "\" /VERYSILENT /LOG=\"" + run.root + "\\first.log\""));
    ASSERT_TRUE(run.Waits(".started"));
    const std::string secondLog = run.root + "\\second.log";
    EXPECT_EQ(Install(setup, secondLog, REFUSAL_LIMIT_MS), 1618u) << Read(secondLog);
    EXPECT_NE(Read(secondLog).find("another setup or uninstall of this product is running"), std::string::npos);

    // The wizard as the second: a box that names the application, then 1618.
    SetupRun wizard;
    ASSERT_TRUE(wizard.StartCommand("\"" + setup + "\""));
    // The launcher's progress window comes first; the box then says why nothing is installed.
    std::optional<MessageView> box;
    EXPECT_TRUE(WaitUntil(
        [&] {
            box = wizard.WaitForMessage(REFUSAL_POLL_MS);
            return box && box->text.find("Another setup or uninstall of RunTwice is running.") != std::string::npos;
        },
        REFUSAL_LIMIT_MS));
    ASSERT_TRUE(box);
    ASSERT_TRUE(wizard.Answer(*box, "OK"));
    EXPECT_EQ(wizard.WaitForExit(), 1618u);

    run.Stop();
    EXPECT_EQ(first.WaitForExit(RUN_LIMIT_MS), 0u) << Read(run.root + "\\first.log");
    EXPECT_TRUE(FileExists(app + "\\app.txt"));

    // The wizard as the first: a silent setup started meanwhile is refused, and so is the
    // uninstaller of the installed product, which removes nothing.
    SetupRun shown;
    ASSERT_TRUE(shown.StartCommand("\"" + setup + "\""));
    ASSERT_TRUE(shown.WaitForWizard());
    EXPECT_EQ(Install(setup, run.root + "\\third.log", REFUSAL_LIMIT_MS), 1618u);
    const auto quiet = UninstallValue("Vendor." + id, "QuietUninstallString");
    ASSERT_TRUE(quiet.has_value());
    EXPECT_EQ(RunToEnd(*quiet, REFUSAL_LIMIT_MS), 1618u);
    EXPECT_TRUE(FileExists(app + "\\app.txt"));
    ASSERT_TRUE(shown.Press(IDCANCEL));
    const auto question = shown.WaitForMessage();
    ASSERT_TRUE(question);
    ASSERT_TRUE(shown.Answer(*question, "Yes"));
    EXPECT_EQ(shown.WaitForExit(), 2u);
    Forget(id, app);
}

// While the application runs (it holds its AppMutex), an unattended setup installs nothing and
// ends with 1618; once it has ended, the same setup installs. The quiet uninstaller likewise.
TEST(OneRunAtATime, TheRunningApplicationStopsAnUnattendedSetup) {
    const RunFolder run;
    const std::string id = "RunAppOpen", app = "C:\\Run App Open";
    Forget(id, app);
    const std::string setup = run.Build("setup", Project(id, app, "AppMutex = VtRunAppOpenMutex\n"));
    SetupRun application;
    ASSERT_TRUE(application.StartCommand("\"" + WinePath(VT_RUN_RECORDER_EXE) + "\" hold=VtRunAppOpenMutex"));
    ASSERT_TRUE(run.Waits(".held"));
    const std::string log = run.root + "\\refused.log";
    EXPECT_EQ(Install(setup, log, REFUSAL_LIMIT_MS), 1618u) << Read(log);
    EXPECT_FALSE(FileExists(app + "\\app.txt"));
    EXPECT_NE(Read(log).find("the application is running (its mutex VtRunAppOpenMutex exists)"), std::string::npos);

    run.Stop();
    EXPECT_EQ(application.WaitForExit(RUN_LIMIT_MS), 0u);
    EXPECT_EQ(Install(setup, run.root + "\\installed.log"), 0u) << Read(run.root + "\\installed.log");
    EXPECT_TRUE(FileExists(app + "\\app.txt"));

    // The uninstaller, quiet, removes nothing while the application runs, and all once it ended.
    DeleteFileA((run.record + ".stop").c_str());
    DeleteFileA((run.record + ".held").c_str());
    SetupRun again;
    ASSERT_TRUE(again.StartCommand("\"" + WinePath(VT_RUN_RECORDER_EXE) + "\" hold=VtRunAppOpenMutex"));
    ASSERT_TRUE(run.Waits(".held"));
    const auto quiet = UninstallValue("Vendor." + id, "QuietUninstallString");
    ASSERT_TRUE(quiet.has_value());
    EXPECT_EQ(RunToEnd(*quiet, REFUSAL_LIMIT_MS), 1618u);
    EXPECT_TRUE(FileExists(app + "\\app.txt"));
    run.Stop();
    EXPECT_EQ(again.WaitForExit(RUN_LIMIT_MS), 0u);
    EXPECT_EQ(RunToEnd(*quiet, RUN_LIMIT_MS), 0u);
    EXPECT_FALSE(FileExists(app + "\\app.txt"));
    Forget(id, app);
}

// The wizard asks to close the running application before it installs anything; Retry once
// the application has ended goes on and installs.
TEST(OneRunAtATime, TheWizardAsksToCloseTheApplicationAndRetryGoesOn) {
    const RunFolder run;
    const std::string id = "RunAppAsk", app = "C:\\Run App Ask";
    Forget(id, app);
    const std::string setup = run.Build("setup", Project(id, app, "AppMutex = VtRunAppAskMutex\n"));
    SetupRun application;
    ASSERT_TRUE(application.StartCommand("\"" + WinePath(VT_RUN_RECORDER_EXE) + "\" hold=VtRunAppAskMutex"));
    ASSERT_TRUE(run.Waits(".held"));

    SetupRun wizard;
    ASSERT_TRUE(wizard.StartCommand("\"" + setup + "\""));
    ASSERT_TRUE(wizard.WaitForWizard());
    ASSERT_TRUE(wizard.NextFrom(SLOT_WELCOME));
    ASSERT_TRUE(wizard.NextFrom(SLOT_FOLDER));
    const auto question = wizard.WaitForMessage();
    ASSERT_TRUE(question);
    EXPECT_NE(question->text.find("RunAppAsk is running. Close it, then click Retry"), std::string::npos)
        << question->text;
    EXPECT_EQ(question->buttons, (std::vector<std::string>{"Retry", "Cancel"}));
    EXPECT_FALSE(FileExists(app + "\\app.txt"));

    run.Stop();
    EXPECT_EQ(application.WaitForExit(RUN_LIMIT_MS), 0u);
    ASSERT_TRUE(wizard.Answer(*question, "Retry"));
    ASSERT_TRUE(wizard.WaitForSlot(SLOT_COMPLETE));
    ASSERT_TRUE(wizard.Press(FINISH));
    EXPECT_EQ(wizard.WaitForExit(), 0u);
    EXPECT_TRUE(FileExists(app + "\\app.txt"));
    Forget(id, app);
}

}  // namespace
}  // namespace e2e
