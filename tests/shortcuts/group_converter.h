#pragma once
// The recording group converter of the tests: setup starts the system's converter by its full
// path, so the tests put the recorder where Windows keeps its own (the system folder; Wine has
// none), and read what it recorded beside itself.
#include <windows.h>

#include <optional>
#include <string>

namespace shortcuts_test {

// The converter's place in the system folder.
inline std::string SystemGroupConverter() {
    char folder[MAX_PATH] = {};
    GetSystemDirectoryA(folder, MAX_PATH);
    return std::string(folder) + "\\grpconv.exe";
}

inline std::string GroupConverterRecordPath() {
    const std::string converter = SystemGroupConverter();
    return converter.substr(0, converter.find_last_of('\\') + 1) + "grpconv-record.txt";
}

// While it lives, the recorder (built into GROUP_CONVERTER_FOLDER) is the system's converter;
// any old record is removed. Afterwards the system folder has no converter again.
class GroupConverterInSystemFolder {
public:
    GroupConverterInSystemFolder() {
        DeleteFileA(GroupConverterRecordPath().c_str());
        installed_ = CopyFileA((std::string(GROUP_CONVERTER_FOLDER) + "\\grpconv.exe").c_str(),
                               SystemGroupConverter().c_str(), FALSE) != 0;
    }
    ~GroupConverterInSystemFolder() {
        DeleteFileA(SystemGroupConverter().c_str());
        DeleteFileA(GroupConverterRecordPath().c_str());
    }
    GroupConverterInSystemFolder(const GroupConverterInSystemFolder&) = delete;
    GroupConverterInSystemFolder& operator=(const GroupConverterInSystemFolder&) = delete;
    bool installed() const { return installed_; }
    // A new run is to be recorded: the old record goes.
    void ForgetRecord() const { DeleteFileA(GroupConverterRecordPath().c_str()); }

private:
    bool installed_ = false;
};

struct GroupConverterRecord {
    std::string commandLine;
    std::string setupIni;
};

inline std::optional<GroupConverterRecord> ReadGroupConverterRecord() {
    HANDLE file = CreateFileA(GroupConverterRecordPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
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
