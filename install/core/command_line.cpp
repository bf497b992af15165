#include "install/core/command_line.h"

#include <cstring>

const char* ResumePathOf(const char* commandLine) {
    if (!commandLine) return nullptr;
    const char* marker = std::strstr(commandLine, "-s ");
    return marker ? marker + 3 : nullptr;
}

bool SplitCommandLine(char* commandLine, LauncherArguments& arguments) {
    if (!commandLine) return false;
    char* space = std::strchr(commandLine, ' ');
    if (!space) return false;
    *space = '\0';
    arguments.iniPath = commandLine;
    char* package = space + 1;
    // A launcher, or Windows itself, quotes a path that holds spaces.
    const size_t length = std::strlen(package);
    if (length >= 2 && package[0] == '"' && package[length - 1] == '"') {
        package[length - 1] = '\0';
        ++package;
    }
    arguments.packagePath = package;
    return true;
}

bool BuildResumeCommand(const char* programPath, const char* resumePath, char* out, size_t capacity) {
    static constexpr char separator[] = " -s ";
    const size_t a = std::strlen(programPath), b = sizeof separator - 1, c = std::strlen(resumePath);
    if (capacity == 0) return false;
    if (a + b + c + 1 > capacity) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, programPath, a);
    std::memcpy(out + a, separator, b);
    std::memcpy(out + a + b, resumePath, c + 1);
    return true;
}
