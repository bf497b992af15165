#include "common/system_library.h"

#include <commctrl.h>

#include <cstring>

namespace common {
namespace {

// LOAD_LIBRARY_SEARCH_SYSTEM32, which the headers of older systems (the ones this program is
// built for) do not declare.
constexpr DWORD SEARCH_SYSTEM32_ONLY = 0x00000800;

using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);
using SetDllDirectoryCall = BOOL(WINAPI*)(LPCSTR);
using InitCommonControlsExCall = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);

template <typename Function>
Function KernelFunction(const char* name) {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, name)));
}

}  // namespace

void RestrictDllSearch() {
    if (const auto setDefault = KernelFunction<SetDefaultDllDirectoriesCall>("SetDefaultDllDirectories"))
        setDefault(SEARCH_SYSTEM32_ONLY);
    if (const auto setDirectory = KernelFunction<SetDllDirectoryCall>("SetDllDirectoryA")) setDirectory("");
}

HMODULE LoadSystemLibrary(const char* name) {
    if (HMODULE module = LoadLibraryExA(name, nullptr, SEARCH_SYSTEM32_ONLY)) return module;
    // A system that does not know the flag refuses it as a parameter: the DLL is then named by
    // its full path in System32, and what it loads is looked for beside it.
    if (GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
    char path[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    const size_t nameLength = std::strlen(name);
    if (length == 0 || length + 1 + nameLength >= MAX_PATH) return nullptr;
    path[length] = '\\';
    std::memcpy(path + length + 1, name, nameLength + 1);
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

bool InitCommonControlClasses(DWORD classes) {
    static const auto initialise = SystemFunction<InitCommonControlsExCall>("comctl32.dll", "InitCommonControlsEx");
    if (initialise == nullptr) return false;
    const INITCOMMONCONTROLSEX controls{sizeof controls, classes};
    return initialise(&controls) != FALSE;
}

}  // namespace common
