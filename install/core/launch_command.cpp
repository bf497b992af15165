/*
 * Turns the LaunchProgram text into a command line and splits a command into the program it starts
 * and its quoted command line. ResolveLaunchCommand expands a leading path macro through
 * PathMacros::MacroFolder and JoinPath. SplitProgramCommand asks the caller's isFile probe which
 * leading part of an unquoted full path names a file.
 */
#include "install/core/launch_command.h"

#include <algorithm>
#include <cstring>

namespace {

// "C:\..." or "\\server\...": a path that names its drive or server.
bool IsFullPath(std::string_view path) {
    // The drive form needs three characters, such as "C:\" or "C:/".
    const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    return drive || path.starts_with("\\\\");
}

}  // namespace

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
    // The first backslash anywhere: "<InstallFolder>\bin\app.exe" joins "bin\app.exe" to the
    // folder.
    const char* backslash = std::strchr(launchProgram, '\\');
    if (backslash && !JoinPath(out, PATH_BUFFER_SIZE, backslash + 1)) {
        out[0] = '\0';
        return false;
    }
    return true;
}

ProgramCommand SplitProgramCommand(std::string_view command, const std::function<bool(const std::string&)>& isFile) {
    const auto quoted = [&](size_t programEnd, bool fullPath) {
        const std::string program(command.substr(0, programEnd));
        return ProgramCommand{fullPath ? program : std::string(),
                              "\"" + program + "\"" + std::string(command.substr(programEnd))};
    };
    if (!command.empty() && command.front() == '"') {
        const size_t close = command.find('"', 1);
        // Without a closing quote, the rest of the text is the program, and the result gives it
        // its missing quote and no arguments.
        const size_t length = close == std::string_view::npos ? std::string_view::npos : close - 1;
        const std::string program(command.substr(1, length));
        const bool fullPath = IsFullPath(program);
        if (close != std::string_view::npos) return {fullPath ? program : std::string(), std::string(command)};
        return {fullPath ? program : std::string(), "\"" + program + "\""};
    }
    if (!IsFullPath(command)) return quoted(std::min(command.find(' '), command.size()), false);
    if (isFile(std::string(command))) return quoted(command.size(), true);
    // Tries each blank from the last one back: for "C:\a b\app.exe /x" it tests "C:\a b\app.exe"
    // before "C:\a", so the longest path that names a file wins.
    for (size_t blank = command.rfind(' '); blank != std::string_view::npos && blank > 0;
         blank = command.rfind(' ', blank - 1)) {
        if (isFile(std::string(command.substr(0, blank)))) return quoted(blank, true);
    }
    return quoted(command.size(), true);
}
