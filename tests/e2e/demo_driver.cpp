// Presses through a setup for the demo when nobody sits at the screen: starts install.exe on
// a launcher ini and a package, takes a screenshot of every page, presses Next and Finish as
// they become available, answers questions with their first button, and prints the result.
//   install_demo_driver INI PACKAGE [SCREENSHOT_PREFIX]
#include <cstdio>
#include <string>

#include "setup_harness.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: install_demo_driver INI PACKAGE [SCREENSHOT_PREFIX]\n", stderr);
        return 2;
    }
    const std::string prefix = argc > 3 ? argv[3] : "demo";
    e2e::SetupFixture none("demo-driver");
    none.root = ".";
    e2e::SetupRun run;
    if (!run.Start(none, std::string(argv[1]) + " " + argv[2])) {
        std::fputs("demo: install.exe could not be started\n", stderr);
        return 1;
    }
    if (!run.WaitForWizard(30000)) {
        std::fputs("demo: no wizard appeared\n", stderr);
        return 1;
    }
    int lastSlot = -1;
    for (int step = 0; step < 600; ++step) {
        if (auto code = run.WaitForExit(0)) {
            std::printf("demo: install.exe ended with status %lu\n", static_cast<unsigned long>(*code));
            return *code == 1 ? 0 : 1;
        }
        if (auto message = run.WaitForMessage(0)) {
            std::printf("demo: message \"%s\": %s -> %s\n", message->window.caption.c_str(), message->text.c_str(),
                        message->buttons.empty() ? "?" : message->buttons.front().c_str());
            e2e::Screenshot(prefix + "-message");
            if (!message->buttons.empty()) run.Answer(*message, message->buttons.front());
            continue;
        }
        if (auto page = run.CurrentPage()) {
            if (page->slot != lastSlot) {
                lastSlot = page->slot;
                std::printf("demo: page %d \"%s\"\n", page->slot, page->caption.c_str());
                e2e::Screenshot(prefix + "-page" + std::to_string(page->slot));
            }
            if (page->ButtonEnabled(e2e::NEXT)) {
                run.Press(e2e::NEXT);
            } else if (page->ButtonEnabled(e2e::FINISH)) {
                run.Press(e2e::FINISH);
            }
        }
        Sleep(500);
    }
    std::fputs("demo: the setup did not end\n", stderr);
    return 1;
}
