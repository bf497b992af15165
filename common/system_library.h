#pragma once
// Where the programs take their DLLs from. Windows looks for a DLL named without a path in the
// program's own folder first: setup.exe in a Downloads folder, install.exe in its work folder
// and uninstall.exe in the application's folder would each load a DLL that someone placed
// beside them, with the rights of an elevated run. So each program imports statically only
// DLLs that Windows always takes from System32 (the KnownDLLs; the build checks the import
// tables), narrows the search to System32 first thing in WinMain, and loads every other DLL
// through LoadSystemLibrary. (Win32)
#include <windows.h>

namespace common {

// From here on a DLL named without a path is looked for in System32 only, for this program
// and for what the system's DLLs load on its behalf; the current folder leaves the search as
// well. Both calls are looked up, since older systems lack them. Call it before anything else.
void RestrictDllSearch();

// A DLL from System32, never from the program's folder or the current one. The side-by-side
// assembly that the program's manifest asks for still applies (comctl32 6.0 comes from the
// system's assembly store). Null when it can't be loaded.
HMODULE LoadSystemLibrary(const char* name);

// A function of a DLL loaded with LoadSystemLibrary; null when either is missing. Callers keep
// the result (a static) rather than look it up on every call.
template <typename Function>
Function SystemFunction(const char* library, const char* name) {
    HMODULE module = LoadSystemLibrary(library);
    if (module == nullptr) return nullptr;
    // Through the generic function pointer type, which converts to any other without warning.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// InitCommonControlsEx of the system's comctl32 for the given ICC_ classes. False when the
// library or the call fails.
bool InitCommonControlClasses(DWORD classes);

}  // namespace common
