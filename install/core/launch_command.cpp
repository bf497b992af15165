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

ProgramCommand SplitProgramCommand(std::string_view command, const std::function<bool(const std::string&)>& isFile) {
    if (!command.empty() && command.front() == '"') {
        const size_t close = command.find('"', 1);
        if (close != std::string_view::npos)
            return {std::string(command.substr(1, close - 1)), std::string(command)};
        const std::string program(command.substr(1));
        return {program, "\"" + program + "\""};
    }
    const auto quoted = [&](size_t programEnd) {
        const std::string program(command.substr(0, programEnd));
        return ProgramCommand{program, "\"" + program + "\"" + std::string(command.substr(programEnd))};
    };
    if (isFile(std::string(command))) return quoted(command.size());
    for (size_t blank = command.rfind(' '); blank != std::string_view::npos && blank > 0;
         blank = command.rfind(' ', blank - 1)) {
        if (isFile(std::string(command.substr(0, blank)))) return quoted(blank);
    }
    return quoted(command.size());
}
