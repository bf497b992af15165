#pragma once
// The recording group converter of the tests: where it is, and what it recorded.
#include <windows.h>

#include <optional>
#include <string>

namespace shortcuts_test {

// The folder holding grpconv.exe (the recorder); put first on PATH, so that "grpconv -o" finds
// it. Any old record is removed.
inline std::string PutGroupConverterOnPath() {
    const std::string folder = GROUP_CONVERTER_FOLDER;
    DeleteFileA((folder + "\\grpconv-record.txt").c_str());
    char path[32768] = {};
    GetEnvironmentVariableA("PATH", path, sizeof path);
    SetEnvironmentVariableA("PATH", (folder + ";" + path).c_str());
    return folder;
}

struct GroupConverterRecord {
    std::string commandLine;
    std::string setupIni;
};

inline std::optional<GroupConverterRecord> ReadGroupConverterRecord() {
    HANDLE file = CreateFileA((std::string(GROUP_CONVERTER_FOLDER) + "\\grpconv-record.txt").c_str(), GENERIC_READ,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string text(1 << 20, '\0');
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(file);
    text.resize(read);
    const std::string mark = "\n--- SETUP.INI\n";
    const size_t at = text.find(mark);
    if (at == std::string::npos) return std::nullopt;
    return GroupConverterRecord{text.substr(0, at), text.substr(at + mark.size())};
}

// Shell links made by tests should not become menu entries of the desktop around Wine.
inline void KeepLinksOutOfTheHostMenus() {
    char overrides[1024] = {};
    GetEnvironmentVariableA("WINEDLLOVERRIDES", overrides, sizeof overrides);
    std::string value = overrides;
    if (value.find("winemenubuilder") == std::string::npos)
        value += std::string(value.empty() ? "" : ";") + "winemenubuilder.exe=d";
    SetEnvironmentVariableA("WINEDLLOVERRIDES", value.c_str());
}

}  // namespace shortcuts_test
