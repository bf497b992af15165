#pragma once
// Helpers of the Wine tests: the test modules built beside them, a process that holds a file.
#include <windows.h>

#include <string>
#include <vector>

namespace actions_test {

// A Linux path of the build tree as Wine sees it.
std::string ModulePath(const char* linuxPath);

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> FilesIn(const std::string& folder);

// Runs hold_file on path until destroyed.
class HeldFile {
public:
    HeldFile(const std::string& path, const std::string& marker);
    ~HeldFile();
    bool holding() const { return holding_; }

private:
    PROCESS_INFORMATION process_{};
    bool holding_ = false;
};

}  // namespace actions_test
