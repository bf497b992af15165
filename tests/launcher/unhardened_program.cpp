// A program without the setup programs' hardening: it imports version.dll statically, so
// Windows looks for that DLL in the program's folder first. The planting tests run it to show
// that they see a planted DLL. Run, it also leaves a marker "ran-<process id>.txt" in the folder
// that VT_PLANT_MARKERS names, for the tests that swap it in for install.exe.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char folder[MAX_PATH + 1] = {}, marker[2 * MAX_PATH + 32] = {};
    const DWORD length = GetEnvironmentVariableA("VT_PLANT_MARKERS", folder, sizeof folder);
    if (length != 0 && length < sizeof folder) {
        wsprintfA(marker, "%s\\ran-%lu.txt", folder, GetCurrentProcessId());
        HANDLE file = CreateFileA(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    char self[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    DWORD handle = 0;
    return static_cast<int>(GetFileVersionInfoSizeA(self, &handle) != 0);
}
