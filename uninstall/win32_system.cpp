/*
 * Looks up the paths the uninstaller needs: its own module path, shell special folders, and the
 * Windows, system, temp, Program Files and Common Files folders. Each is read into a MAX_PATH
 * buffer as ANSI text. An API failure, or a result that does not fit, gives nothing (an empty
 * string for ModulePath). The Windows and system folders of Win32Folders fall back to the
 * uninstaller's folder instead.
 */
#include "uninstall/win32_system.h"

#include <windows.h>
#include <shlobj.h>

namespace uninstall {

namespace {

constexpr DWORD PATH_BUFFER_SIZE = MAX_PATH;  // 260 bytes

std::optional<std::string> FromBuffer(const char* buffer, UINT length) {
    // A length of 0 means the call failed. A length at least the buffer size is the size the call
    // needed, so the text is missing or cut.
    if (length == 0 || length >= PATH_BUFFER_SIZE) return std::nullopt;
    return std::string(buffer, length);
}

std::optional<std::string> CurrentVersionFolder(const char* valueName) {
    HKEY key = nullptr;
    // Opens the key, creating it when it is missing.
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", &key) != ERROR_SUCCESS)
        return std::nullopt;
    char buffer[PATH_BUFFER_SIZE] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    const LONG result = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    // Only string values are accepted; a REG_EXPAND_SZ value comes back unexpanded.
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    buffer[PATH_BUFFER_SIZE - 1] = 0;  // a value stored without its zero
    std::string folder(buffer);
    if (folder.empty()) return std::nullopt;
    return folder;
}

// The shell's answer in whichever of its three forms it comes.
std::optional<std::string> StrRetToPath(STRRET& name, LPCITEMIDLIST item, IMalloc* allocator) {
    char path[PATH_BUFFER_SIZE] = {};
    switch (name.uType) {
        case STRRET_WSTR: {
            // The count includes the terminator, so 0 means the conversion failed or did not fit.
            // The shell's wide string is freed either way.
            const int written = WideCharToMultiByte(CP_ACP, 0, name.pOleStr, -1, path, sizeof path, nullptr, nullptr);
            allocator->Free(name.pOleStr);
            if (written <= 0) return std::nullopt;
            break;
        }
        case STRRET_OFFSET:
            // The name lies inside the item list itself, at uOffset bytes from its start.
            lstrcpynA(path, reinterpret_cast<const char*>(item) + name.uOffset, sizeof path);
            break;
        case STRRET_CSTR:
            lstrcpynA(path, name.cStr, sizeof path);
            break;
        default:
            return std::nullopt;
    }
    // An empty name counts as no folder.
    if (path[0] == 0) return std::nullopt;
    return std::string(path);
}

}  // namespace

std::string ModulePath() {
    char buffer[PATH_BUFFER_SIZE] = {};
    const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    // A length equal to the buffer size means the path was cut.
    if (length == 0 || length >= sizeof buffer) return {};
    return std::string(buffer, length);
}

std::optional<std::string> GetSpecialFolder(int csidl) {
    IMalloc* allocator = nullptr;
    if (FAILED(SHGetMalloc(&allocator)) || !allocator) return std::nullopt;
    std::optional<std::string> folder;
    LPITEMIDLIST item = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(GetDesktopWindow(), csidl, &item)) && item) {
        IShellFolder* desktop = nullptr;
        if (SUCCEEDED(SHGetDesktopFolder(&desktop)) && desktop) {
            STRRET name{};
            if (SUCCEEDED(desktop->GetDisplayNameOf(item, SHGDN_FORPARSING, &name)))
                folder = StrRetToPath(name, item, allocator);
            desktop->Release();
        }
        allocator->Free(item);
    }
    allocator->Release();
    return folder;
}

std::string Win32Folders::WindowsFolder() const {
    char buffer[PATH_BUFFER_SIZE] = {};
    // When the Windows folder can't be read, the uninstaller's own folder is used.
    return FromBuffer(buffer, GetWindowsDirectoryA(buffer, sizeof buffer)).value_or(uninstallerFolder_);
}

std::string Win32Folders::SystemFolder() const {
    char buffer[PATH_BUFFER_SIZE] = {};
    return FromBuffer(buffer, GetSystemDirectoryA(buffer, sizeof buffer)).value_or(uninstallerFolder_);
}

std::optional<std::string> Win32Folders::TempFolder() const {
    char buffer[PATH_BUFFER_SIZE] = {};
    // GetTempPathA takes the size first; its path ends with a backslash.
    return FromBuffer(buffer, GetTempPathA(sizeof buffer, buffer));
}

std::optional<std::string> Win32Folders::ProgramFilesFolder() const { return CurrentVersionFolder("ProgramFilesDir"); }

std::optional<std::string> Win32Folders::CommonFilesFolder() const { return CurrentVersionFolder("CommonFilesDir"); }

}  // namespace uninstall
