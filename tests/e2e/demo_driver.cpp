// Presses through a setup for the demo when nobody sits at the screen: takes a screenshot of
// every page, presses Next and Finish as they become available, answers questions with their
// first button, and prints the result.
//   install_demo_driver INI PACKAGE [SCREENSHOT_PREFIX]     install.exe on a launcher ini and a package
//   install_demo_driver --setup SETUP.exe [SCREENSHOT_PREFIX] a whole setup.exe
//   install_demo_driver --uninstall APPLICATION_ID          the UninstallString of the application's
//                                                           Add/Remove Programs entry, confirmed with OK
#include <cstdio>
#include <string>

#include "setup_harness.h"

namespace {

// The 600 steps, most of them at least 500 ms apart, bound each run to roughly five minutes before
// the driver gives up.
constexpr int STEP_LIMIT = 600;
constexpr DWORD STEP_MS = 500;
// How long PressThrough waits for the wizard window before it reports that none appeared.
constexpr DWORD WINDOW_LIMIT_MS = 60000;

// Each step checks three things in order: whether the process has ended, then whether a message is
// open, then which wizard page is showing. It returns the process's exit status, or 1 when no
// wizard appears or the steps run out.
int PressThrough(e2e::SetupRun& run, const std::string& prefix, const char* what) {
    if (!run.WaitForWizard(WINDOW_LIMIT_MS)) {
        std::fputs("demo: no wizard appeared\n", stderr);
        return 1;
    }
    // Starting at -1 matches no slot, so the first page is always logged and captured; after that
    // a page is captured only when the slot changes, so waiting on one page gives one screenshot.
    int lastSlot = -1;
    for (int step = 0; step < STEP_LIMIT; ++step) {
        // A zero timeout only checks and does not wait; the Sleep at the end of the step sets the
        // pace.
        if (auto code = run.WaitForExit(0)) {
            std::printf("demo: %s ended with status %lu\n", what, static_cast<unsigned long>(*code));
            return *code;
        }
        if (auto message = run.WaitForMessage(0)) {
            std::printf("demo: message \"%s\": %s -> %s\n", message->window.caption.c_str(), message->text.c_str(),
                        message->buttons.empty() ? "?" : message->buttons.front().c_str());
            e2e::Screenshot(prefix + "-message");
            // A message without buttons is logged and captured but left unanswered; continue skips
            // the page step and the Sleep, so the next message is checked at once.
            if (!message->buttons.empty()) run.Answer(*message, message->buttons.front());
            continue;
        }
        if (auto page = run.CurrentPage()) {
            if (page->slot != lastSlot) {
                lastSlot = page->slot;
                std::printf("demo: page %d \"%s\"\n", page->slot, page->caption.c_str());
                e2e::Screenshot(prefix + "-page" + std::to_string(page->slot));
            }
            // When the license is accepted, no button is pressed in this step; Next is pressed in
            // a later step.
            if (run.AcceptLicense(*page)) {
                std::printf("demo: I accept the agreement\n");
            } else if (page->ButtonEnabled(e2e::NEXT)) {
                run.Press(e2e::NEXT);
            } else if (page->ButtonEnabled(e2e::FINISH)) {
                run.Press(e2e::FINISH);
            }
        }
        Sleep(STEP_MS);
    }
    std::fputs("demo: the setup did not end\n", stderr);
    return 1;
}

// Runs the UninstallString from the machine-wide uninstall key named by id. It returns 0 for any
// status the uninstaller ends with, and 1 only when the command is missing, cannot start or does
// not end.
int Uninstall(const std::string& id) {
    const auto command = e2e::ReadRegistryString(
        HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + id, "UninstallString");
    if (!command) {
        std::fprintf(stderr, "demo: no UninstallString for %s in Add/Remove Programs\n", id.c_str());
        return 1;
    }
    std::printf("demo: running the UninstallString: %s\n", command->c_str());
    e2e::SetupRun run;
    if (!run.StartCommand(*command)) {
        std::fputs("demo: the uninstaller could not be started\n", stderr);
        return 1;
    }
    for (int step = 0; step < STEP_LIMIT; ++step) {
        if (auto code = run.WaitForExit(0)) {
            std::printf("demo: the uninstaller ended with status %lu\n", static_cast<unsigned long>(*code));
            return 0;
        }
        // Waiting up to STEP_MS for a message paces this loop in place of a Sleep; no screenshots
        // are taken here.
        if (auto message = run.WaitForMessage(STEP_MS)) {
            std::printf("demo: message \"%s\": %s -> %s\n", message->window.caption.c_str(), message->text.c_str(),
                        message->buttons.empty() ? "?" : message->buttons.front().c_str());
            if (!message->buttons.empty()) run.Answer(*message, message->buttons.front());
        }
    }
    std::fputs("demo: the uninstaller did not end\n", stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Every mode needs at least two arguments, so --uninstall without an ID also gets the usage
    // text and status 2.
    if (argc < 3) {
        std::fputs("usage: install_demo_driver INI PACKAGE [PREFIX] | --setup SETUP.exe [PREFIX] | --uninstall ID\n",
                   stderr);
        return 2;
    }
    const std::string first = argv[1];
    const std::string prefix = argc > 3 ? argv[3] : "demo";
    if (first == "--uninstall") return Uninstall(argv[2]);
    e2e::SetupRun run;
    if (first == "--setup") {
        // The path is quoted so that a path with spaces is read as one program.
        if (!run.StartCommand("\"" + std::string(argv[2]) + "\"")) {
            std::fputs("demo: setup.exe could not be started\n", stderr);
            return 1;
        }
        // In setup.exe mode only status 0 counts as success.
        return PressThrough(run, prefix, "setup.exe") == 0 ? 0 : 1;
    }
    // This fixture is never written; it only gives Start a root in the working folder, and the
    // command line is the ini and the package joined by one space.
    e2e::SetupFixture none("demo-driver");
    none.root = ".";
    if (!run.Start(none, first + " " + argv[2])) {
        std::fputs("demo: install.exe could not be started\n", stderr);
        return 1;
    }
    // In install.exe mode status 1 counts as success, the status the finish tests expect after
    // Finish.
    return PressThrough(run, prefix, "install.exe") == 1 ? 0 : 1;
}
