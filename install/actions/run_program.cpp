// Starting another program: the only way the setup program runs one. No handle of the setup
// program goes to it.
#include <windows.h>

#include <string>

#include "install/actions/actions.h"

int RunProgram(const char* application, const char* commandLine, int wait, int newConsole, int showCommand,
               const char* currentFolder) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showCommand);
    PROCESS_INFORMATION process{};
    std::string line(commandLine);  // CreateProcessA may write into the command line
    if (!CreateProcessA(application, line.data(), nullptr, nullptr, FALSE, newConsole ? CREATE_NEW_CONSOLE : 0,
                        nullptr, currentFolder, &startup, &process))
        return 0;
    if (wait) WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 1;
}
