#include "launcher_run.h"

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstring>

namespace e2e {
namespace {

// When a process was started; nothing when it can't be asked.
std::optional<ULONGLONG> StartTime(DWORD processId) {
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId);
    if (!process) return std::nullopt;
    FILETIME created, exited, kernel, user;
    const BOOL known = GetProcessTimes(process, &created, &exited, &kernel, &user);
    CloseHandle(process);
    if (!known) return std::nullopt;
    return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

LauncherSetup::LauncherSetup(const std::string& name) : fixture(name) {
    temp = fixture.root + "\\temp";
    setupPath = fixture.root + "\\setup.exe";
    CreateDirectoryA(temp.c_str(), nullptr);
    info.applicationName = APP_NAME;
    info.packageName = "setup.pkg";
}

void LauncherSetup::AddSampleApplication() {
    fixture.AddFile("notes.exe", ReadBinary(WinePath(VT_NOTES_EXE)));
    fixture.AddFile("readme.txt", ReadBinary(WinePath(std::string(VT_SOURCE_DIR) + "/examples/notes-app/readme.txt")));
    fixture.AddFile("guide.txt", ReadBinary(WinePath(std::string(VT_SOURCE_DIR) + "/examples/notes-app/docs/guide.txt")),
                    "<InstallFolder>\\docs\\guide.txt");
}

void LauncherSetup::AddBulk(int count, size_t megabytes) {
    std::string bytes(megabytes << 20, '\0');
    uint32_t x = 2463534242u;
    for (int i = 0; i < count; ++i) {
        for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            std::memcpy(&bytes[at], &x, 4);
        }
        const std::string path = fixture.root + "\\bulk" + std::to_string(i) + ".dat";
        ASSERT_TRUE(WriteFileText(path, bytes));
        extra.push_back({"bulk" + std::to_string(i) + ".dat", path});
    }
}

bool LauncherSetup::Write(std::string& error) {
    if (!fixture.Write(error)) return false;
    return builder::WriteSetupFile(WinePath(VT_LAUNCHER_EXE), info, Entries(), setupPath, error);
}

std::vector<builder::PayloadEntry> LauncherSetup::Entries() const {
    std::vector<builder::PayloadEntry> entries = {{"install.exe", WinePath(VT_INSTALL_EXE)},
                                                  {"setup.pkg", fixture.packagePath}};
    for (const std::string& cabinet : fixture.package.CabinetNames)
        entries.push_back({cabinet, fixture.workFolder + "\\" + cabinet});
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

std::string Joined(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += n + "  ";
    return text;
}

std::string ReadBinary(const std::string& path) { return ReadFileText(path).value_or(""); }

// The install.exe processes that parent started. Process ids are used again: a program left running by an
// earlier test (an application launched after its setup, say) may name as its parent a process
// that ended long ago and whose id the parent now has; such a process started before the parent.
std::vector<DWORD> InstallerProcesses(DWORD parent) {
    std::vector<DWORD> children;
    const std::optional<ULONGLONG> parentStart = StartTime(parent);
    if (!parentStart) return children;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return children;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ParentProcessID != parent || entry.th32ProcessID == parent) continue;
        // Wine starts its desktop process (explorer.exe) as a child of the first program that
        // needs a window after the last one ended: that may be setup.exe.
        if (lstrcmpiA(entry.szExeFile, "install.exe") != 0) continue;
        const std::optional<ULONGLONG> start = StartTime(entry.th32ProcessID);
        if (start && *start >= *parentStart) children.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return children;
}

// The windows of a process, hidden ones too, for a failure's message.
std::string WindowsOf(DWORD processId) {
    robot::WindowQuery query;
    query.processId = processId;
    query.visibleOnly = false;
    std::string text;
    for (const robot::Window& w : robot::FindWindows(query))
        text += "\n  " + w.className + " \"" + w.caption + "\" " + (IsWindowVisible(w.hwnd) ? "shown" : "hidden") +
                ": " + robot::StaticText(w.hwnd);
    return text.empty() ? " none" : text;
}

}  // namespace e2e
