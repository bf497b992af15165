// Starting another program: the only way the setup program runs one.
#include <windows.h>

#include <string>

#include "install/actions/actions.h"

int RunProgram(const char* commandLine, int wait, int newConsole, int showCommand) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showCommand);
    PROCESS_INFORMATION process{};
    std::string line(commandLine);  // CreateProcessA may write into the command line
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, newConsole ? CREATE_NEW_CONSOLE : 0, nullptr,
                        nullptr, &startup, &process))
        return 0;
    if (wait) WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 1;
}
