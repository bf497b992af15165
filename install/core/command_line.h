#pragma once
// The two command lines of the setup program (the text after the program's own name).
//   normal run: launcher ini path, one space, setup package path (which may hold spaces)
//   resume run: "-s", blanks, the resume file path (in double quotes or not), nothing after it
#include <cstddef>
#include <optional>
#include <string>

// The resume file path when the line has the exact form of a resume run; nothing for any
// other line (a normal run, whatever its paths hold).
std::optional<std::string> ResumePathOf(const char* commandLine);

struct LauncherArguments {
    const char* iniPath = nullptr;
    const char* packagePath = nullptr;
};

// Splits a normal command line in place at its first space. False when it has none.
bool SplitCommandLine(char* commandLine, LauncherArguments& arguments);

// The longest command that RunOnce runs.
inline constexpr size_t RUN_ONCE_COMMAND_LIMIT = 259;

// The command that a normal run stores for the resume run: the program and the resume file,
// each in double quotes: "PROGRAM" -s "RESUME". Nothing when it would be longer than
// RUN_ONCE_COMMAND_LIMIT or a path holds a double quote.
std::optional<std::string> BuildResumeCommand(const std::string& programPath, const std::string& resumePath);
