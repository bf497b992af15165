#pragma once
// Everything one run of the setup program shares (Win32 side): one instance, owned by the
// entry, reached through Program(). The portable parts (package, run state, path macros) are
// plain members; the window handles belong to the wizard and the background window.
#include <windows.h>

#include "install/core/path_macros.h"
#include "install/core/run_state.h"
#include "install/core/setup_package.h"

class InstallFace;
namespace common {
class RunLog;
}

struct SetupProgram {
    HINSTANCE instance = nullptr;
    SetupPackage package;
    RunState state;
    SystemFolders* systemFolders = nullptr;  // the Win32 source of the macro folders
    PathMacros* macros = nullptr;

    LauncherRequest request;      // what the launcher ini asks beyond the wizard
    format::TaskChoice tasks;     // which of the package's tasks are chosen (by the page, a switch)
    InstallFace* face = nullptr;  // how the install sequence meets the user (owned by the entry)
    common::RunLog* log = nullptr;        // the run's log, when one was asked for (owned by the entry)

    HWND backgroundWindow = nullptr;
    HWND wizardWindow = nullptr;  // owner of the message dialogs; null in the resume run
    const char* MessagePath = nullptr;  // the path that the next path message shows
};

SetupProgram& Program();
