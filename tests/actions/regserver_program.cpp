// A program that registers itself when started with /REGSERVER: it notes its command line
// in the registry.
#include <windows.h>

int main() {
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CURRENT_USER, "Software\\VantorilActionsTest\\Registered", &key) != ERROR_SUCCESS) return 1;
    const char* line = GetCommandLineA();
    RegSetValueExA(key, "program", 0, REG_SZ, reinterpret_cast<const BYTE*>(line), lstrlenA(line) + 1);
    RegCloseKey(key);
    return 0;
}
