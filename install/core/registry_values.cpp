/*
 * Writes and deletes single registry values with the ANSI Win32 calls, closing each key it opens
 * before returning.
 */
#include "install/core/registry_values.h"

#include <cstring>

bool SetRegistryString(HKEY root, const char* subkey, const char* valueName, const char* text) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyA(root, subkey, &key);
    if (result == ERROR_SUCCESS) {
        const DWORD size = static_cast<DWORD>(std::strlen(text) + 1);
        result = RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), size);
        RegCloseKey(key);
    }
    // The registry calls return their error rather than setting it, so it is stored for
    // GetLastError; on success that is ERROR_SUCCESS.
    SetLastError(static_cast<DWORD>(result));
    return result == ERROR_SUCCESS;
}

bool DeleteRegistryValue(HKEY root, const char* subkey, const char* valueName) {
    if (!root || !subkey || !*subkey || !valueName || !*valueName) return true;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subkey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return true;
    const LONG result = RegDeleteValueA(key, valueName);
    RegCloseKey(key);
    // A value that is already gone counts as deleted.
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}
