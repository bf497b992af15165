// A DLL that stands in for one Windows would take from System32, placed where a program might
// look for it instead. Loaded, it leaves a marker file in the folder that VT_PLANT_MARKERS names:
// "<its file name>-<process id>.txt", holding its own path and the program's.
#include <windows.h>

namespace {

constexpr DWORD PATH_SIZE = MAX_PATH + 1;

void LeaveMarker(HINSTANCE self) {
    char folder[PATH_SIZE] = {}, dll[PATH_SIZE] = {}, program[PATH_SIZE] = {}, marker[3 * PATH_SIZE] = {};
    const DWORD length = GetEnvironmentVariableA("VT_PLANT_MARKERS", folder, PATH_SIZE);
    if (length == 0 || length >= PATH_SIZE) return;
    GetModuleFileNameA(self, dll, PATH_SIZE);
    GetModuleFileNameA(nullptr, program, PATH_SIZE);
    const char* name = dll;
    for (const char* c = dll; *c; ++c)
        if (*c == '\\' || *c == '/') name = c + 1;
    wsprintfA(marker, "%s\\%s-%lu.txt", folder, name, GetCurrentProcessId());
    HANDLE file = CreateFileA(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    char text[3 * PATH_SIZE] = {};
    const int size = wsprintfA(text, "%s\r\n%s\r\n", dll, program);
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

// What the unhardened test program imports from version.dll (planted_dll.def names it so).
extern "C" DWORD WINAPI PlantedExport(const char*, DWORD* handle) {
    if (handle) *handle = 0;
    return 0;
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) LeaveMarker(self);
    return TRUE;
}
