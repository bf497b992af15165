#pragma once
// The two command lines of the setup program.
//   normal run: launcher ini path, one space, setup package path (which may hold spaces)
//   resume run: anything, "-s ", the resume file path to the end of the line
#include <cstddef>

// The resume file path when the line holds "-s " anywhere; null for a normal run.
const char* ResumePathOf(const char* commandLine);

struct LauncherArguments {
    const char* iniPath = nullptr;
    const char* packagePath = nullptr;
};

// Splits a normal command line in place at its first space. False when it has none.
bool SplitCommandLine(char* commandLine, LauncherArguments& arguments);

// The command that a normal run stores for the resume run: program, " -s ", resume file
// (both already in short form). False, with out empty, when it does not fit in capacity.
bool BuildResumeCommand(const char* programPath, const char* resumePath, char* out, size_t capacity);
