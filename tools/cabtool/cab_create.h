#pragma once
// `cabtool create`: the command-line face of the cabinet writer.
#include <string>
#include <vector>

namespace cabtool {

// Runs `cabtool create` with the arguments after the command word; returns the exit status.
int CreateCommand(const std::vector<std::string>& args);

}  // namespace cabtool
