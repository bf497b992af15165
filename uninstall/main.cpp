// uninstall.exe: removes an installed application as its data block describes, then itself.
#include <windows.h>

#include "common/system_library.h"
#include "uninstall/options.h"
#include "uninstall/uninstall_run.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    common::RestrictDllSearch();
    const uninstall::Options options = uninstall::ParseOptions(commandLine ? commandLine : "");
    const uninstall::RunEnd end = uninstall::RunUninstall(uninstall::LoadUninstallData, options);
    return static_cast<int>(uninstall::ExitCodeOf(end));
}
