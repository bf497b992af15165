#pragma once
// The program that a finished setup launches: LaunchProgram, resolved when it holds a path
// macro ("<InstallFolder>\app.exe" gives the install folder joined with "app.exe").
#include "install/core/path_macros.h"

// Writes the command line into out (PATH_BUFFER_SIZE bytes). A text with "<" resolves to the
// folder of its head, joined with what follows its first backslash when it has one; any other
// text is taken unchanged. False when the result does not fit.
bool ResolveLaunchCommand(const char* launchProgram, PathMacros& macros, char* out);
