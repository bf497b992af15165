// A small library for the tests: a version resource (from test_module.rc) and, unless
// built without it, a DllRegisterServer that notes its registration in the registry and
// answers MODULE_RESULT.
#include <windows.h>

#ifndef MODULE_NO_REGISTER
extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() {
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CURRENT_USER, "Software\\VantorilActionsTest\\Registered", &key) == ERROR_SUCCESS) {
        char path[MAX_PATH] = {};
        HMODULE self = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&DllRegisterServer), &self);
        GetModuleFileNameA(self, path, MAX_PATH);
        const DWORD one = 1;
        RegSetValueExA(key, path, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
        RegCloseKey(key);
    }
    return MODULE_RESULT;
}
#endif
