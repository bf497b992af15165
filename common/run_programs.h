// Starting the programs that a setup or an uninstaller runs, for both programs: one way to
// start a program (by its full path, no handle inherited), and the look at what a run entry's
// condition names (format/run_entry.h).
#pragma once
#include <windows.h>

#include <string>

#include "format/run_entry.h"

namespace common {

// Starts a program: application is its full path (null: the command line's first word names
// it), currentFolder the folder it starts in (null: the caller's). No handle of the caller is
// inherited. False when it could not be started (GetLastError says why); process then holds
// nothing, otherwise both its handles, for the caller to close.
bool StartProgram(const char* application, const std::string& commandLine, const char* currentFolder,
                  int showCommand, bool newConsole, PROCESS_INFORMATION& process);

// Whether what a condition names is there now: for a file, resolvedPath (the condition's path
// with its macro resolved by the caller; empty: not there); for a registry key or value, the
// registry in this program's own view.
bool RunSubjectPresent(const format::RunCondition& condition, const std::string& resolvedPath);

// True when the entry runs under this condition: "!" wants the subject absent.
inline bool RunConditionHolds(const format::RunCondition& condition, bool subjectPresent) {
    if (condition.subject == format::RunSubject::Always) return true;
    return condition.whenAbsent ? !subjectPresent : subjectPresent;
}

}  // namespace common
