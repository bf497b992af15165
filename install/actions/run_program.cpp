// Starting another program: the only way the setup program runs one (through
// common::StartProgram, which the uninstaller uses too). No handle of the setup program goes to it.
#include <windows.h>

#include <string>

#include "common/run_programs.h"
#include "install/actions/action_messages.h"
#include "install/actions/actions.h"

namespace {

// How often the face's windows are served while a started program runs.
constexpr DWORD WAIT_SLICE_MS = 50;

}  // namespace

int RunProgram(const char* application, const char* commandLine, int wait, int newConsole, int showCommand,
               const char* currentFolder) {
    PROCESS_INFORMATION process{};
    if (!common::StartProgram(application, commandLine, currentFolder, showCommand, newConsole != 0, process)) return 0;
    if (wait) WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 1;
}

std::optional<DWORD> RunProgramToEnd(const char* application, const char* commandLine, const char* currentFolder,
                                     bool wait) {
    PROCESS_INFORMATION process{};
    if (!common::StartProgram(application, commandLine, currentFolder, SW_SHOWNORMAL, false, process)) return std::nullopt;
    CloseHandle(process.hThread);
    DWORD exitCode = 0;
    if (wait) {
        while (WaitForSingleObject(process.hProcess, WAIT_SLICE_MS) == WAIT_TIMEOUT) Face().KeepResponsive();
        if (!GetExitCodeProcess(process.hProcess, &exitCode)) exitCode = static_cast<DWORD>(-1);
    }
    CloseHandle(process.hProcess);
    return exitCode;
}
