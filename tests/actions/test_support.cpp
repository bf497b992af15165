/*
 * Helpers for tests run under Wine. They map build-tree Linux paths onto Wine's Z: drive, list the
 * names in a folder, and start a hold_file process that keeps a file held until the HeldFile
 * object is destroyed.
 */
#include "test_support.h"

#include <algorithm>

namespace actions_test {

std::string ModulePath(const char* linuxPath) {
    // For example, "/tmp/b/x.dll" becomes "Z:\tmp\b\x.dll".
    std::string path = std::string("Z:") + linuxPath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    // Sorting makes the result independent of the order FindNextFileA returns names in.
    std::sort(names.begin(), names.end());
    return names;
}

HeldFile::HeldFile(const std::string& path, const std::string& marker) {
    // The marker is removed first, so one left by an earlier run is not taken as a sign of
    // holding.
    DeleteFileA(marker.c_str());
    std::string line = "\"" + ModulePath(HOLD_FILE_EXE) + "\" \"" + path + "\" \"" + marker + "\" 60";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_))
        return;
    // Polls up to 200 times at 25 ms, about 5 seconds. holding_ stays false if the marker never
    // appears or the process did not start.
    for (int i = 0; i < 200 && !holding_; ++i) {
        holding_ = GetFileAttributesA(marker.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!holding_) Sleep(25);
    }
}

HeldFile::~HeldFile() {
    // hProcess stays null when CreateProcessA failed, because process_ starts zeroed.
    if (process_.hProcess) {
        TerminateProcess(process_.hProcess, 0);
        WaitForSingleObject(process_.hProcess, 5000);
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
    }
}

}  // namespace actions_test
