#include "install/core/win32_system_folders.h"

#include <windows.h>

namespace {

constexpr const char* CURRENT_VERSION_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// A folder call fills out and returns its length; 0 or a length that didn't fit is a failure,
// and out is then left empty.
bool Accept(char* out, UINT length) {
    if (length == 0 || length >= PATH_BUFFER_SIZE) {
        out[0] = '\0';
        return false;
    }
    return true;
}

// A string value of HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion, its type not examined.
bool CurrentVersionValue(const char* name, char* out) {
    out[0] = '\0';
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE, CURRENT_VERSION_KEY, &key) != ERROR_SUCCESS) return false;
    DWORD size = PATH_BUFFER_SIZE - 1;
    const LONG result = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(out), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) {
        out[0] = '\0';
        return false;
    }
    out[size < PATH_BUFFER_SIZE ? size : PATH_BUFFER_SIZE - 1] = '\0';
    return out[0] != '\0';
}

}  // namespace

bool Win32SystemFolders::WindowsFolder(char* out) {
    return Accept(out, GetWindowsDirectoryA(out, PATH_BUFFER_SIZE));
}

bool Win32SystemFolders::SystemFolder(char* out) {
    return Accept(out, GetSystemDirectoryA(out, PATH_BUFFER_SIZE));
}

bool Win32SystemFolders::TempFolder(char* out) {
    return Accept(out, GetTempPathA(PATH_BUFFER_SIZE, out));
}

bool Win32SystemFolders::ProgramFilesFolder(char* out) {
    return CurrentVersionValue("ProgramFilesDir", out);
}

bool Win32SystemFolders::CommonFilesFolder(char* out) {
    return CurrentVersionValue("CommonFilesDir", out);
}
