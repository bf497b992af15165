/*
 * Recognises the resume run's command line, splits a normal run's line into the launcher ini path
 * and the package path, and builds the resume command that a normal run stores for RunOnce. Both
 * parsers take only the text after the program's own name.
 */
#include "install/core/command_line.h"

#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view RESUME_SWITCH = "-s";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::string> ResumePathOf(const char* commandLine) {
    if (!commandLine) return std::nullopt;
    std::string_view line = TrimBlanks(commandLine);
    // The switch must be followed by a blank, so "-sX" or a bare "-s" is not a resume run.
    if (line.size() <= RESUME_SWITCH.size() || line.substr(0, RESUME_SWITCH.size()) != RESUME_SWITCH ||
        !IsBlank(line[RESUME_SWITCH.size()]))
        return std::nullopt;
    std::string_view path = TrimBlanks(line.substr(RESUME_SWITCH.size()));
    // For -s "C:\a b\r.dat" the path is C:\a b\r.dat. A quote anywhere else, or text after the
    // closing quote, rejects the line.
    if (!path.empty() && path.front() == '"') {
        // One quoted path, and nothing after its closing quote.
        const size_t close = path.find('"', 1);
        // A missing closing quote gives npos, which also fails this test.
        if (close != path.size() - 1) return std::nullopt;
        path = path.substr(1, close - 1);
    } else if (path.find('"') != std::string_view::npos) {
        return std::nullopt;
    }
    if (path.empty()) return std::nullopt;
    return std::string(path);
}

bool SplitCommandLine(char* commandLine, LauncherArguments& arguments) {
    if (!commandLine) return false;
    // The ini path ends at the first space, so it cannot hold one. The line is changed in place
    // and both result pointers point into it, so it must outlive them.
    char* space = std::strchr(commandLine, ' ');
    if (!space) return false;
    *space = '\0';
    arguments.iniPath = commandLine;
    char* package = space + 1;
    // A launcher, or Windows itself, quotes a path that holds spaces.
    const size_t length = std::strlen(package);
    // Quotes are removed only when there is one at each end.
    if (length >= 2 && package[0] == '"' && package[length - 1] == '"') {
        package[length - 1] = '\0';
        ++package;
    }
    arguments.packagePath = package;
    return true;
}

std::optional<std::string> BuildResumeCommand(const std::string& programPath, const std::string& resumePath) {
    if (programPath.empty() || resumePath.empty() || programPath.find('"') != std::string::npos ||
        resumePath.find('"') != std::string::npos)
        return std::nullopt;
    std::string command = "\"" + programPath + "\" " + std::string(RESUME_SWITCH) + " \"" + resumePath + "\"";
    if (command.size() > RUN_ONCE_COMMAND_LIMIT) return std::nullopt;
    return command;
}
