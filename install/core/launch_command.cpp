#include "install/core/launch_command.h"

#include <cstring>

bool ResolveLaunchCommand(const char* launchProgram, PathMacros& macros, char* out) {
    out[0] = '\0';
    const size_t length = std::strlen(launchProgram);
    if (!std::strchr(launchProgram, '<')) {
        if (length >= PATH_BUFFER_SIZE) return false;
        std::memcpy(out, launchProgram, length + 1);
        return true;
    }
    const char* folder = macros.MacroFolder(launchProgram);
    const size_t folderLength = std::strlen(folder);
    if (folderLength >= PATH_BUFFER_SIZE) return false;
    std::memcpy(out, folder, folderLength + 1);
    const char* backslash = std::strchr(launchProgram, '\\');
    if (backslash && !JoinPath(out, PATH_BUFFER_SIZE, backslash + 1)) {
        out[0] = '\0';
        return false;
    }
    return true;
}
