// A program that a setup's [Run] or [UninstallRun] entry starts in the tests: it appends its
// arguments and its current folder ("ARGUMENTS|FOLDER") to the file that VT_RUN_RECORD names,
// and ends with the code of its "exit=N" argument (0 without one). With "block" it then
// writes RECORD.started and waits for RECORD.stop; with "hold=NAME" it makes the mutex NAME,
// writes RECORD.held and waits for RECORD.stop (an application that runs). It waits at most
// WAIT_LIMIT_MS, so that a test that fails leaves nothing running.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr DWORD WAIT_LIMIT_MS = 120000;
constexpr DWORD POLL_MS = 20;

std::string_view ArgumentsOf(std::string_view line) {
    // The program's own name: quoted or up to the first blank.
    size_t end = 0;
    if (!line.empty() && line.front() == '"') {
        end = line.find('"', 1);
        end = end == std::string_view::npos ? line.size() : end + 1;
    } else {
        end = std::min(line.find(' '), line.size());
    }
    line.remove_prefix(end);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    return line;
}

bool Append(const std::string& path, const std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != FALSE;
    CloseHandle(file);
    return ok;
}

void WaitForStop(const std::string& record) {
    const std::string stop = record + ".stop";
    const DWORD start = GetTickCount();
    while (GetFileAttributesA(stop.c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount() - start < WAIT_LIMIT_MS)
        Sleep(POLL_MS);
}

// The word that begins with key among the blank-separated words (what follows key), or nothing.
std::optional<std::string> Word(std::string_view arguments, std::string_view key) {
    for (size_t at = 0; at < arguments.size();) {
        const size_t end = std::min(arguments.find(' ', at), arguments.size());
        const std::string_view word = arguments.substr(at, end - at);
        if (word.starts_with(key)) return std::string(word.substr(key.size()));
        at = end + 1;
    }
    return std::nullopt;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::string_view arguments = ArgumentsOf(GetCommandLineA());
    char record[MAX_PATH] = {};
    if (GetEnvironmentVariableA("VT_RUN_RECORD", record, sizeof record) == 0) return 99;
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof folder, folder);
    Append(record, std::string(arguments) + "|" + folder + "\r\n");
    if (const auto hold = Word(arguments, "hold=")) {
        HANDLE mutex = CreateMutexA(nullptr, TRUE, hold->c_str());
        Append(std::string(record) + ".held", "held");
        WaitForStop(record);
        if (mutex) CloseHandle(mutex);
    }
    if (Word(arguments, "block")) {
        Append(std::string(record) + ".started", "started");
        WaitForStop(record);
    }
    return std::atoi(Word(arguments, "exit=").value_or("0").c_str());
}
