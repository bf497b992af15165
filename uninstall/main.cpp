// uninstall.exe: removes an installed application as its data block describes, then itself.
#include <windows.h>

#include "uninstall/uninstall_run.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    uninstall::RunUninstall(uninstall::LoadUninstallData);
    return 0;
}
