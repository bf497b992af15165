#pragma once
// Running the tools and the peers from the native tests: a command through the shell, and
// whether a program is installed.
#include <string>

namespace test_support {

struct ToolRun {
    int status = -1;     // the exit code; -1 when the command could not run or did not exit
    std::string output;  // standard output and standard error, as they came
};

// Runs a command line through the shell, its standard error joined to its output.
ToolRun RunCommand(const std::string& command);

// True when the shell finds a program of that name.
bool HaveTool(const std::string& name);

}  // namespace test_support
