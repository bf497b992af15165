#pragma once
// What the end-to-end tests of setup.exe share: one run of setup.exe followed with its
// install.exe, and a look at folders. (Windows, under Wine.)
#include <windows.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "builder/payload_writer.h"
#include "setup_harness.h"

namespace e2e {

inline constexpr DWORD RUN_LIMIT_MS = 120000;
inline constexpr DWORD WINDOW_LIMIT_MS = 60000;

std::string Joined(const std::set<std::string>& names);
std::string ReadBinary(const std::string& path);
// The install.exe processes that parent started.
std::vector<DWORD> InstallerProcesses(DWORD parent);
// The windows of a process, hidden ones too, for a failure's message.
std::string WindowsOf(DWORD processId);

// A setup.exe of the sample application (or of files a test adds to the fixture), in the
// fixture's folder, with a temporary folder of its own for the runs.
struct LauncherSetup {
    explicit LauncherSetup(const std::string& name);
    void AddSampleApplication();
    // Large entries of pseudo-random bytes that install never reads: a payload that takes a while.
    void AddBulk(int count, size_t megabytes);
    bool Write(std::string& error);
    // What the payload carries, once the fixture is written.
    std::vector<builder::PayloadEntry> Entries() const;

    SetupFixture fixture;
    std::string temp, setupPath;
    builder::LauncherInfo info;
    std::vector<builder::PayloadEntry> extra;
};

// One run of setup.exe with the given arguments and temporary folder (TMP and TEMP); a run
// still going at the end is ended with its install.exe.
class LauncherRun {
public:
    ~LauncherRun() {
        if (process_) {
            if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
                for (DWORD child : InstallerProcesses(processId_)) {
                    if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, child)) {
                        TerminateProcess(h, 99);
                        CloseHandle(h);
                    }
                }
                TerminateProcess(process_, 99);
                WaitForSingleObject(process_, 5000);
            }
            CloseHandle(process_);
        }
    }

    // currentFolder: the folder setup.exe is started from (empty: this program's).
    bool Start(const std::string& program, const std::string& arguments, const std::string& temp,
               const std::string& currentFolder = "") {
        SetEnvironmentVariableA("TMP", temp.c_str());
        SetEnvironmentVariableA("TEMP", temp.c_str());
        std::string command = "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                           currentFolder.empty() ? nullptr : currentFolder.c_str(), &startup, &info);
        if (!started) return false;
        CloseHandle(info.hThread);
        process_ = info.hProcess;
        processId_ = info.dwProcessId;
        return true;
    }

    // Waits for the end; meanwhile notes whether install.exe was started and whether any window
    // of either process was visible.
    std::optional<DWORD> WaitForExit(DWORD timeoutMs = RUN_LIMIT_MS) {
        const DWORD start = GetTickCount();
        for (;;) {
            for (DWORD child : InstallerProcesses(processId_)) children_.insert(child);
            for (DWORD pid : Watched()) {
                robot::WindowQuery query;
                query.processId = pid;
                for (const robot::Window& w : robot::FindWindows(query)) {
                    windowsSeen_.push_back(w.className + " \"" + w.caption + "\"");
                    if (GetDlgItem(w.hwnd, NEXT) && GetDlgItem(w.hwnd, BACK)) wizardSeen_ = true;
                }
            }
            if (WaitForSingleObject(process_, 20) == WAIT_OBJECT_0) break;
            if (GetTickCount() - start > timeoutMs) return std::nullopt;
        }
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return code;
    }

    // install.exe, once setup.exe has started it.
    std::optional<DWORD> WaitForInstaller(DWORD timeoutMs = WINDOW_LIMIT_MS) {
        const DWORD start = GetTickCount();
        do {
            const std::vector<DWORD> children = InstallerProcesses(processId_);
            if (!children.empty()) return children.front();
            if (WaitForSingleObject(process_, 20) == WAIT_OBJECT_0) return std::nullopt;
        } while (GetTickCount() - start < timeoutMs);
        return std::nullopt;
    }

    // The launcher's own window (a message box or the progress window).
    std::optional<robot::Window> WaitForWindow(DWORD timeoutMs = WINDOW_LIMIT_MS) {
        robot::WindowQuery query;
        query.className = "#32770";
        query.processId = processId_;
        const DWORD start = GetTickCount();
        do {
            auto windows = robot::FindWindows(query);
            if (!windows.empty()) return windows.front();
            if (WaitForSingleObject(process_, 20) == WAIT_OBJECT_0) return std::nullopt;
        } while (GetTickCount() - start < timeoutMs);
        return std::nullopt;
    }

    // The launcher's window whose text holds `text`: a message box found past the progress
    // window, which a slow extraction shows first.
    std::optional<robot::Window> WaitForWindowHolding(const std::string& text, DWORD timeoutMs = WINDOW_LIMIT_MS) {
        robot::WindowQuery query;
        query.className = "#32770";
        query.processId = processId_;
        const DWORD start = GetTickCount();
        do {
            for (const robot::Window& window : robot::FindWindows(query))
                if (robot::StaticText(window.hwnd).find(text) != std::string::npos) return window;
            if (WaitForSingleObject(process_, 20) == WAIT_OBJECT_0) return std::nullopt;
        } while (GetTickCount() - start < timeoutMs);
        return std::nullopt;
    }

    bool installerStarted() const { return !children_.empty(); }
    bool wizardSeen() const { return wizardSeen_; }
    const std::vector<std::string>& windowsSeen() const { return windowsSeen_; }
    DWORD processId() const { return processId_; }

private:
    std::vector<DWORD> Watched() const {
        std::vector<DWORD> pids(children_.begin(), children_.end());
        pids.push_back(processId_);
        return pids;
    }

    HANDLE process_ = nullptr;
    DWORD processId_ = 0;
    std::set<DWORD> children_;
    std::vector<std::string> windowsSeen_;
    bool wizardSeen_ = false;
};

}  // namespace e2e
