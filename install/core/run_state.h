#pragma once
// The run state of the setup program: one program-wide instance, owned by the entry.
#include <cstdint>
#include <string>

inline constexpr int PATH_BUFFER_SIZE = 260;  // a path is at most 259 characters

struct RunState {
    char WorkFolder[PATH_BUFFER_SIZE] = {};     // the folder holding the files to install
    char InstallFolder[PATH_BUFFER_SIZE] = {};  // where the application goes

    // Wizard flags.
    bool Installing = false;
    bool CancelRequested = false;
    bool InstallFailed = false;
    bool SetupFinished = false;
    bool RestartNow = false;

    // Text lists: entries ended by "|"; the byte count is the string's size.
    std::string PendingReplacements;  // "source;destination|" of files deferred to a restart
    std::string SelfRegisterPaths;    // "path|" of installed files to self-register
};
