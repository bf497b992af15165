#pragma once
// The whole run of the uninstaller, one straight pass: confirmation, the in-use guard, the
// program group, the four shortcut lists, the registry, files and folders, the closing
// message and the self-removal. When the block names where the installation kept its installed
// list's digest (or, from an earlier build, carries the digest), the list beside the
// uninstaller says what goes instead of the block's lists (uninstall/installed_removal.h), and
// a list that is missing or does not match is refused before anything is removed.
#include "uninstall/options.h"
#include "uninstall/uninstall_block.h"

namespace uninstall {

enum class RunEnd {
    Cancelled,   // the user said no, at the confirmation or while a program was in use
    StillInUse,  // silent: a listed program stayed in use; nothing was removed
    TextsNotShown,  // a UTF-8 block on a system whose code page lacks one of its characters
    Finished,
    // Everything listed was handled, but the uninstaller's folder is still there (files that
    // were not removed, or something held it): the log and the closing message say why.
    FolderStays,
    ListRefused,  // the installed list is missing, changed or damaged; nothing was removed
    // Another setup or uninstaller of the product runs, or (silent) the application itself
    // does (one of its AppMutex names exists); nothing was removed.
    AnotherRunActive,
    ProgramFailed,  // an [UninstallRun] program could not start or failed; nothing was removed
};

ExitCode ExitCodeOf(RunEnd end);

using DataLoader = UninstallData (*)();

// Reads the data with load (after the uninstaller folder is known) and runs.
RunEnd RunUninstall(DataLoader load, const Options& options);

}  // namespace uninstall
