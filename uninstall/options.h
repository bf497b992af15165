#pragma once
// The uninstaller's command line. Without switches it asks, waits and reports as always.
//   /S            remove without asking and without the closing message; a listed program in
//                 use is waited for (polled), and the run ends with nothing removed when it
//                 stays in use
//   /LOG=FILE     a log of the run, created or appended
// Switches are case-insensitive; unknown words are ignored.
#include <cstdint>
#include <string>
#include <string_view>

namespace uninstall {

inline constexpr uint32_t DEFAULT_IN_USE_WAIT_MS = 60000;

struct Options {
    bool silent = false;
    std::string logFile;
    uint32_t inUseWaitMs = DEFAULT_IN_USE_WAIT_MS;  // /INUSEWAIT=MS, for tests
};

Options ParseOptions(std::string_view commandLine);

// The uninstaller's exit codes.
// FolderStays: removed, but the uninstaller's folder could not go (the log says why).
// ListRefused: the block names an installed list that is missing, changed or damaged; nothing
// was removed.
// TextsNotShown: the block is UTF-8, the system's ANSI code page is not, and a name or text has
// a character that code page lacks; nothing was removed.
// ProgramFailed: a program of [UninstallRun] could not be started or ended with an exit code it
// does not count as success; nothing was removed.
// AnotherRunActive: another setup or uninstaller of the same product runs, or (with /S) the
// application does; nothing was removed.
enum class ExitCode : int {
    Removed = 0, Cancelled = 1, StillInUse = 2, FolderStays = 3, ListRefused = 4, TextsNotShown = 5,
    ProgramFailed = 6, AnotherRunActive = 1618
};

}  // namespace uninstall
