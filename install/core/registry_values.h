#pragma once
// Small registry helpers of the setup program.
#include <windows.h>

// Creates or opens root\subkey and writes text as REG_SZ (with its terminating zero).
// False when the key can't be created or the value can't be written; GetLastError then gives
// the registry's error.
bool SetRegistryString(HKEY root, const char* subkey, const char* valueName, const char* text);

// Deletes one value. Nothing happens for a null root or an empty subkey or value name; a key
// that can't be opened is no error.
bool DeleteRegistryValue(HKEY root, const char* subkey, const char* valueName);

inline constexpr const char* RUN_ONCE_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
inline constexpr const char* RUN_ONCE_VALUE = "Vantoril";

// Where the resume command goes: the machine's RunOnce (run at the next administrator's logon)
// for a per-machine setup, the user's own for a per-user setup.
inline HKEY RunOnceRoot(bool perUser) { return perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }
