// The uninstaller file, the clean-up of work files, and the self-removal batch.
#include <windows.h>

#include <cstring>
#include <optional>
#include <string>

#include "common/self_removal.h"
#include "common/system_code_page.h"
#include "format/safe_name.h"
#include "install/actions/action_messages.h"
#include "install/actions/actions.h"
#include "install/actions/installed_record.h"
#include "install/actions/removal_batch.h"
#include "install/actions/rollback.h"
#include "install/actions/text_lists.h"
#include "install/core/setup_program.h"

namespace {

// Tells whether a byte starts a double-byte character in the ANSI code page. StartSelfRemoval
// passes it to LastSeparator to find where the program's folder ends in its path.
bool IsLeadByte(unsigned char c) {
    return IsDBCSLeadByte(c) != 0;
}

// A path whose head may be a path macro: the macro's folder joined with the rest after the
// first backslash.
bool ResolveMacroHead(const char* path, PathMacros& macros, char (&out)[PATH_BUFFER_SIZE]) {
    char head[PATH_BUFFER_SIZE];
    std::memcpy(head, path, PATH_BUFFER_SIZE);
    char* slash = std::strchr(head, '\\');
    if (slash) *slash = '\0';
    const char* folder = macros.MacroFolder(head);
    // A macro folder too long for the buffer fails the path rather than being cut short.
    if (std::strlen(folder) >= PATH_BUFFER_SIZE) return false;
    std::strcpy(out, folder);
    // With no backslash the whole path is the macro, and its folder alone is the result.
    return slash == nullptr || JoinPath(out, slash + 1);
}

bool WriteBlock(HANDLE file, const uint8_t* data, size_t length) {
    while (length != 0) {
        // Each write is at most 1 MiB, so the count fits a DWORD whatever the block's length.
        const DWORD chunk = static_cast<DWORD>(length < (1u << 20) ? length : (1u << 20));
        DWORD written = 0;
        // A write that reports 0 bytes fails the block instead of looping forever.
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        length -= written;
    }
    return true;
}

}  // namespace

// Empty when no uninstaller is wanted or its macro head can't be resolved; WriteUninstallerFile
// treats empty as failure.
std::string UninstallerTargetPath() {
    SetupProgram& program = Program();
    const SetupSettings& settings = program.package.settings;
    if (settings.CreateUninstaller == 0) return {};
    char target[PATH_BUFFER_SIZE] = {};
    char path[PATH_BUFFER_SIZE];
    std::memcpy(path, settings.UninstallerPath, sizeof path);
    // Terminating the copy keeps a settings field that fills the buffer readable as a string.
    path[PATH_BUFFER_SIZE - 1] = '\0';
    if (std::strchr(path, '<') != nullptr) {
        if (program.macros == nullptr || !ResolveMacroHead(path, *program.macros, target)) return {};
    } else {
        std::memcpy(target, path, sizeof target);
    }
    return target;
}

int WriteUninstallerFile() {
    SetupProgram& program = Program();
    const SetupSettings& settings = program.package.settings;
    if (settings.CreateUninstaller == 0) return 1;
    const std::string targetPath = UninstallerTargetPath();
    if (targetPath.empty()) return 0;
    const char* target = targetPath.c_str();
    const PackageBlock& image = program.package.block(UninstallerImage);
    // A package without the uninstaller image succeeds with nothing written.
    if (!image.present()) return 1;
    // The rollback records the target before CreateFileA overwrites or creates it; a refusal fails
    // the step before the disk is touched.
    if (!Rollback().BeforeWriting(target)) return 0;
    HANDLE file = CreateFileA(target, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        LogEvent(std::string("uninstaller ") + target + " could not be created: " + WindowsErrorText(GetLastError()));
        return 0;
    }
    const bool written = WriteBlock(file, image.data.get(), image.length);
    // The handle is closed even after a failed write, so the partial file can be deleted.
    const bool closed = CloseHandle(file) != 0;
    if (!written || !closed) {  // a truncated uninstaller would only crash when started
        LogEvent(std::string("uninstaller ") + target + " could not be written: " + WindowsErrorText(GetLastError()));
        DeleteFileA(target);
        return 0;
    }
    // Only a fully written and closed uninstaller is recorded as installed.
    Installed().FilePlaced(targetPath);
    LogEvent(std::string("uninstaller written: ") + target);
    return 1;
}

int DeleteWorkFiles() {
    SetupProgram& program = Program();
    program.state.Installing = true;
    const char* fileList = program.package.strings.InstallFileList ? program.package.strings.InstallFileList : "";
    const std::string_view workFolder = program.state.WorkFolder;
    for (std::string_view entry : SplitListEntries(fileList)) {
        const std::string name(SplitFileEntry(entry).name);
        // Only work copies go: a name that would reach outside the work folder is passed over.
        if (!format::IsSafeRelativeName(name)) continue;
        char path[PATH_BUFFER_SIZE];
        std::memcpy(path, program.state.WorkFolder, sizeof path);
        if (!JoinPath(path, name.c_str())) continue;
        SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path);
        // A name with sub-folders leaves them behind; remove those that are now empty.
        std::string folder(common::FolderOfPath(path));
        // For work folder C:\W and file C:\W\a\b\f.txt this tries C:\W\a\b, then C:\W\a, and stops
        // at C:\W or at the first folder that is not empty.
        while (folder.size() > workFolder.size() && folder.compare(0, workFolder.size(), workFolder) == 0) {
            if (!RemoveDirectoryA(folder.c_str())) break;
            folder.resize(common::FolderOfPath(folder).size());
        }
    }
    // This succeeds only when the work folder is now empty; failures are ignored and the step
    // always returns 1.
    RemoveDirectoryA(program.state.WorkFolder);
    return 1;
}

void StartSelfRemoval() {
    char exePath[PATH_BUFFER_SIZE] = {};
    const DWORD length = GetModuleFileNameA(nullptr, exePath, sizeof exePath);
    // A length equal to the buffer size means the path was cut off, so self-removal is not
    // started.
    if (length == 0 || length >= sizeof exePath) return;
    const size_t folderEnd = LastSeparator(exePath, IsLeadByte);
    // The callback gets the batch file's path and folder, exports the variables with the program's
    // folder (its path up to folderEnd), and returns the batch text.
    common::StartRemovalBatch(REMOVAL_BATCH_PATH, [&](const std::string& batchPath, const std::string& batchFolder) {
        const std::string_view program(exePath);
        common::ExportRemovalBatchVariables(program, program.substr(0, folderEnd), batchPath, batchFolder);
        return std::optional<std::string>(SelfRemovalBatchText(exePath, folderEnd, batchPath, batchFolder));
    });
}
