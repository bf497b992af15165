#pragma once
// Output files of the tools, written so that a failure never leaves a half-written file and
// nothing but the named file changes: the bytes go to a new file of a unique name beside the
// target (created exclusively, never through a link), which is renamed over the target only
// when complete, and only when the target is missing or a regular file.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace builder {

// The system's text for an error number.
std::string SystemErrorText(int code);

// A new file ".STEM.RANDOM.tmp" in the folder, created exclusively: its stream open for
// writing and reading and its path, or null with a reason.
std::FILE* CreateUniqueFile(const std::filesystem::path& folder, const std::string& stem, std::string& path,
                            std::string& error);

// True when the path may be replaced by a rename: nothing is there, or a regular file.
bool CheckReplaceable(const std::filesystem::path& path, std::string& error);

// Writes the bytes to the path through a temporary file beside it. False with a reason.
bool WriteFileReplacing(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace builder
