#pragma once
// The program that a finished setup launches: LaunchProgram, resolved when it holds a path
// macro ("<InstallFolder>\app.exe" gives the install folder joined with "app.exe"), and how it
// is started: by its full path, quoted, so that no blank in a folder's name lets another
// program run ("C:\My Tools\App\app.exe" never starts "C:\My.exe").
#include <functional>
#include <string>
#include <string_view>

#include "install/core/path_macros.h"

// Writes the command line into out (PATH_BUFFER_SIZE bytes). A text with "<" resolves to the
// folder of its head, joined with what follows its first backslash when it has one; any other
// text is taken unchanged. False when the result does not fit.
bool ResolveLaunchCommand(const char* launchProgram, PathMacros& macros, char* out);

struct ProgramCommand {
    std::string application;  // the program's full path, for CreateProcess; empty: searched for
    std::string commandLine;  // the program in double quotes, then its arguments
};

// Splits a command into the program it starts and the line that starts it:
//   "C:\a b\app.exe" /x   as written; the program is the quoted part
//   C:\a b\app.exe         a full path: the whole text, when it names a file
//   C:\a b\app.exe /x      the longest text before a blank that names a file; the rest are
//                          its arguments; when none does, the whole text (which then fails
//                          to start: no shorter path is ever tried)
//   notepad.exe a b.txt    a name without a folder: its first word, quoted, is the program,
//                          which Windows searches for as it does for any command
ProgramCommand SplitProgramCommand(std::string_view command, const std::function<bool(const std::string&)>& isFile);
