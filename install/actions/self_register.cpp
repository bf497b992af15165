// Self-registration of installed components: libraries through DllRegisterServer, programs
// through their /REGSERVER switch.
#include <windows.h>

#include <cstring>
#include <string>

#include "install/actions/action_messages.h"
#include "install/actions/actions.h"
#include "install/actions/text_lists.h"
#include "install/core/setup_program.h"

// A path ending in ".exe" (any ASCII case) is run hidden as "path" /REGSERVER and waited for, and
// 0 is returned whatever its exit code. Any other file is loaded as a library and gives 1 only
// when DllRegisterServer exists and returns exactly S_OK; S_FALSE, a missing export or a failed
// load give 0.
int SelfRegister(const char* installedPath) {
    const size_t length = std::strlen(installedPath);
    if (length >= 4 && EqualsIgnoringAsciiCase(std::string_view(installedPath + length - 4), ".exe")) {
        const std::string command = "\"" + std::string(installedPath) + "\" /REGSERVER";
        RunProgram(installedPath, command.c_str(), 1, 0, SW_HIDE);
        return 0;
    }
    HMODULE library = LoadLibraryA(installedPath);
    if (library == nullptr) return 0;
    using RegisterFn = HRESULT(WINAPI*)();
    auto registerServer = reinterpret_cast<RegisterFn>(
        reinterpret_cast<void*>(GetProcAddress(library, "DllRegisterServer")));
    const int result = registerServer != nullptr && registerServer() == S_OK ? 1 : 0;
    FreeLibrary(library);
    return result;
}

void SelfRegisterCollected() {
    const std::string paths = Program().state.SelfRegisterPaths;  // a copy: registering may take a while
    for (std::string_view entry : SplitListEntries(paths)) {
        const std::string path(entry);
        const int registered = SelfRegister(path.c_str());
        // Every ".exe" entry gets 0 from SelfRegister, so it is always logged as not confirmed.
        LogEvent("self-registration of " + path + (registered ? ": done" : ": not confirmed"));
    }
}
