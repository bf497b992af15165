#include "common/self_removal.h"

#include <windows.h>

#include "common/file_handle.h"
#include "common/protected_folder.h"
#include "common/removal_batch.h"

namespace common {

namespace {

// A new file at path, never one that was there, never through a link.
HANDLE CreateNewBatch(const std::string& path, ProtectedSecurity& security) {
    return CreateFileA(path.c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

std::string FileNameOf(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }

// The batch file, created new: at the preferred path, or else in a new protected folder of its
// own under the temporary folder (batchFolder). INVALID_HANDLE_VALUE when neither can be made.
HANDLE CreateBatchFile(const std::string& preferredPath, ProtectedSecurity& security, std::string& batchPath,
                       std::string& batchFolder) {
    // Deleted first: a file planted there keeps its owner and its permissions, so it is never
    // written to; one that can't be deleted sends the batch elsewhere.
    const DWORD deleted = DeleteFileA(preferredPath.c_str()) ? ERROR_SUCCESS : GetLastError();
    if (deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND) {
        const HANDLE file = CreateNewBatch(preferredPath, security);
        if (file != INVALID_HANDLE_VALUE) {
            batchPath = preferredPath;
            return file;
        }
    }
    const std::string temp = TemporaryFolder();
    DWORD error = ERROR_SUCCESS;
    if (temp.empty() ||
        !CreateProtectedFolder(temp, REMOVAL_BATCH_FOLDER_PREFIX, Audience::UserAndAdministrators, batchFolder, error))
        return INVALID_HANDLE_VALUE;
    batchPath = batchFolder + "\\" + FileNameOf(preferredPath);
    const HANDLE file = CreateNewBatch(batchPath, security);
    if (file == INVALID_HANDLE_VALUE) {
        RemoveDirectoryA(batchFolder.c_str());
        batchFolder.clear();
    }
    return file;
}

bool WriteBatch(FileHandle& file, const std::string& path, const std::string& text) {
    DWORD written = 0;
    const BOOL ok = WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    const bool closed = file.Close();
    if (ok && closed && written == text.size()) return true;
    DeleteFileA(path.c_str());  // a batch cut short could delete the wrong thing
    return false;
}

// The command interpreter by its full path; /D: no AutoRun commands, /S /C "..": the batch's
// path exactly as quoted.
bool CommandInterpreter(std::string& application) {
    char folder[MAX_PATH + 1] = {};
    const UINT length = GetSystemDirectoryA(folder, sizeof folder);
    if (length == 0 || length >= sizeof folder) return false;
    application = std::string(folder, length) + "\\cmd.exe";
    return true;
}

}  // namespace

void ExportRemovalBatchVariables(std::string_view programPath, std::string_view programFolder,
                                 std::string_view batchPath, std::string_view batchFolder,
                                 std::span<const std::string> foldersAfter) {
    for (const auto& [name, value] :
         RemovalBatchVariables(programPath, programFolder, batchPath, batchFolder, foldersAfter))
        SetEnvironmentVariableA(name.c_str(), value.c_str());
}

bool StartRemovalBatch(const std::string& preferredPath, const RemovalBatchComposer& compose) {
    ProtectedSecurity security(Audience::UserAndAdministrators, ObjectKind::File);
    std::string interpreter;
    if (!security.valid() || !CommandInterpreter(interpreter)) return false;
    std::string batchPath, batchFolder;
    FileHandle file(CreateBatchFile(preferredPath, security, batchPath, batchFolder));
    if (!file.valid()) return false;
    // Whatever fails from here on takes the batch (and its folder) away again.
    const auto giveUp = [&] {
        file.Close();
        DeleteFileA(batchPath.c_str());
        if (!batchFolder.empty()) RemoveDirectoryA(batchFolder.c_str());
        return false;
    };
    const std::optional<std::string> text = compose(batchPath, batchFolder);
    if (!text || !WriteBatch(file, batchPath, *text)) return giveUp();

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    std::string commandLine = "cmd.exe /D /S /C \"\"" + batchPath + "\"\"";  // CreateProcessA may write into it
    if (!CreateProcessA(interpreter.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_SUSPENDED | IDLE_PRIORITY_CLASS | CREATE_NO_WINDOW, nullptr, "\\", &startup, &process))
        return giveUp();
    SetThreadPriority(process.hThread, THREAD_PRIORITY_IDLE);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
    CloseHandle(process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    return true;
}

}  // namespace common
