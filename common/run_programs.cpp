/*
 * Starts a child process with a chosen window state, and checks whether the file, registry key or
 * registry value named by a run condition exists. All checks run with the caller's rights and in
 * this process's own registry view.
 */
#include "common/run_programs.h"

#include "common/registry_key.h"

namespace common {

bool StartProgram(const char* application, const std::string& commandLine, const char* currentFolder,
                  int showCommand, bool newConsole, PROCESS_INFORMATION& process) {
    process = PROCESS_INFORMATION{};
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // wShowWindow takes effect only because this flag is set.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showCommand);
    std::string line(commandLine);  // CreateProcessA may write into the command line
    return CreateProcessA(application, line.data(), nullptr, nullptr, FALSE, newConsole ? CREATE_NEW_CONSOLE : 0,
                          nullptr, currentFolder, &startup, &process) != FALSE;
}

bool RunSubjectPresent(const format::RunCondition& condition, const std::string& resolvedPath) {
    switch (condition.subject) {
    case format::RunSubject::Always: return true;
    case format::RunSubject::File:
        // Any attributes count, so a folder at the path counts as present too.
        return !resolvedPath.empty() && GetFileAttributesA(resolvedPath.c_str()) != INVALID_FILE_ATTRIBUTES;
    case format::RunSubject::RegistryKey:
    case format::RunSubject::RegistryValue: break;
    }
    HKEY key = nullptr;
    // Opening the key with query rights is the test for a key: any failure, including access
    // denied, counts as absent.
    if (RegOpenKeyExA(PredefinedKey(condition.root), condition.key.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    bool present = true;
    if (condition.subject == format::RunSubject::RegistryValue)
        present = RegQueryValueExA(key, condition.valueName.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return present;
}

}  // namespace common
