#pragma once
// What the end-to-end tests of the actions share: the test modules' bytes and a process that
// holds a file open.
#include <windows.h>

#include <string>

#include "file_times.h"
#include "setup_harness.h"

namespace e2e {

inline std::string ModuleBytes(const char* linuxPath) {
    return ReadFileText(WinePath(linuxPath)).value_or("");
}

// Runs hold_file on a path until ended.
class Holder {
public:
    explicit Holder(const std::string& path) {
        marker_ = path + ".held";
        DeleteFileA(marker_.c_str());
        std::string line = "\"" + WinePath(HOLD_FILE_EXE) + "\" \"" + path + "\" \"" + marker_ + "\" 120";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_))
            return;
        for (int i = 0; i < 200 && !holding_; ++i) {
            holding_ = GetFileAttributesA(marker_.c_str()) != INVALID_FILE_ATTRIBUTES;
            if (!holding_) Sleep(25);
        }
    }
    ~Holder() { Release(); }
    bool holding() const { return holding_; }
    void Release() {
        if (!process_.hProcess) return;
        TerminateProcess(process_.hProcess, 0);
        WaitForSingleObject(process_.hProcess, 5000);
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
        process_ = {};
        DeleteFileA(marker_.c_str());
    }

private:
    PROCESS_INFORMATION process_{};
    std::string marker_;
    bool holding_ = false;
};

}  // namespace e2e
