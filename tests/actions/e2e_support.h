#pragma once
// What the end-to-end tests of the actions share: the test modules' bytes and a process that
// holds a file open.
#include <windows.h>

#include <string>

#include "setup_harness.h"

namespace e2e {

// Sets a file's last write time to June 1st of a year.
inline void SetWriteYear(const std::string& path, int year) {
    SYSTEMTIME when{};
    when.wYear = static_cast<WORD>(year);
    when.wMonth = 6;
    when.wDay = 1;
    when.wHour = 12;
    FILETIME time;
    SystemTimeToFileTime(&when, &time);
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
}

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
