// robot COMMAND [--class NAME] [--caption TEXT] [--pid N] [--timeout MS] [...]
// A console face of the GUI robot for scripts. Exit status: 0 done, 1 not found or timed out,
// 2 usage error.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>
#include <shellapi.h>

#include "robot.h"

namespace {

void PrintUsage() {
    std::puts(
        "usage: robot COMMAND [options]\n"
        "commands:\n"
        "  windows                   list visible top-level windows\n"
        "  wait                      wait for a matching window and print it\n"
        "  list                      wait for it and list its controls (id, class, visible,\n"
        "                            enabled, text)\n"
        "  text                      wait for it and print the text of its static controls\n"
        "  (--texts utf8: the texts printed as UTF-8, whatever the code page)\n"
        "  click --button TEXT | --id N   wait for it and press a button\n"
        "  key --vk N                wait for it and press a key (virtual-key code)\n"
        "  gone                      wait until no matching window is left\n"
        "options: --class NAME (\"#32770\" for dialogs and message boxes), --caption TEXT,\n"
        "         --pid N, --timeout MS (default 10000)");
}

void PrintWindow(const robot::Window& w) {
    std::printf("%p pid=%lu class=\"%s\" caption=\"%s\"\n", static_cast<void*>(w.hwnd),
                static_cast<unsigned long>(w.processId), w.className.c_str(), w.caption.c_str());
}

// The arguments as UTF-8 from the wide command line, for --texts utf8: a caption in any script
// compares with the UTF-8 texts read.
std::vector<std::string> Utf8Arguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; wide && i < count; ++i) {
        char utf8[4096] = {};
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, utf8, sizeof utf8, nullptr, nullptr);
        arguments.emplace_back(utf8);
    }
    if (wide) LocalFree(wide);
    return arguments;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> utf8;
    std::vector<char*> utf8Pointers;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--texts" && std::string_view(argv[i + 1]) == "utf8") {
            utf8 = Utf8Arguments();
            if (static_cast<int>(utf8.size()) != argc) break;
            for (std::string& argument : utf8) utf8Pointers.push_back(argument.data());
            argv = utf8Pointers.data();
            break;
        }
    if (argc < 2 || std::string_view(argv[1]) == "--help") {
        PrintUsage();
        return argc < 2 ? 2 : 0;
    }
    const std::string_view command = argv[1];
    robot::WindowQuery query;
    DWORD timeout = 10000;
    std::string button;
    int id = -1;
    int vk = -1;
    for (int i = 2; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "robot: %s needs a value\n", argv[i]);
            return 2;
        }
        const char* value = argv[++i];
        if (option == "--class") query.className = value;
        else if (option == "--caption") query.caption = value;
        else if (option == "--pid") query.processId = std::strtoul(value, nullptr, 0);
        else if (option == "--timeout") timeout = std::strtoul(value, nullptr, 0);
        else if (option == "--button") button = value;
        else if (option == "--id") id = std::atoi(value);
        else if (option == "--vk") vk = std::atoi(value);
        else if (option == "--texts" && std::string_view(value) == "utf8") robot::ReadTextsAsUtf8();
        else {
            std::fprintf(stderr, "robot: unknown option %s\n", argv[i - 1]);
            return 2;
        }
    }

    if (command == "windows") {
        for (const auto& w : robot::FindWindows(query)) PrintWindow(w);
        return 0;
    }
    if (command == "gone") {
        const DWORD start = GetTickCount();
        while (!robot::FindWindows(query).empty()) {
            if (GetTickCount() - start >= timeout) {
                std::fprintf(stderr, "robot: the window is still there after %lu ms\n", static_cast<unsigned long>(timeout));
                return 1;
            }
            Sleep(50);
        }
        return 0;
    }
    if (command != "wait" && command != "list" && command != "text" && command != "click" && command != "key") {
        std::fprintf(stderr, "robot: unknown command %s (see --help)\n", argv[1]);
        return 2;
    }
    if ((command == "click" && button.empty() && id < 0) || (command == "key" && vk < 0)) {
        std::fprintf(stderr, "robot: %s needs %s\n", argv[1], command == "key" ? "--vk" : "--button or --id");
        return 2;
    }
    const auto window = robot::WaitForWindow(query, timeout);
    if (!window) {
        std::fprintf(stderr, "robot: no matching window within %lu ms\n", static_cast<unsigned long>(timeout));
        return 1;
    }
    if (command == "wait") {
        PrintWindow(*window);
    } else if (command == "list") {
        PrintWindow(*window);
        for (const auto& c : robot::ListControls(window->hwnd))
            std::printf("  id=%d class=\"%s\" visible=%d enabled=%d text=\"%s\"\n", c.id, c.className.c_str(),
                        c.visible, c.enabled, c.text.c_str());
    } else if (command == "text") {
        std::printf("%s\n", robot::StaticText(window->hwnd).c_str());
    } else if (command == "click") {
        const bool clicked = button.empty() ? robot::ClickControlId(window->hwnd, id)
                                            : robot::ClickButton(window->hwnd, button);
        if (!clicked) {
            std::fprintf(stderr, "robot: no such button\n");
            return 1;
        }
    } else if (!robot::PressKey(window->hwnd, static_cast<WORD>(vk))) {
        std::fprintf(stderr, "robot: the key could not be posted\n");
        return 1;
    }
    return 0;
}
