// Restart and resume: what waits for the restart, and the run after it.
//
// What a restart waits for lives in a folder that only the accounts of this setup can change,
// since the resume run installs, registers and writes whatever it finds there: a new folder
// "Vantoril Resume <64 random bits>" directly under the common application data folder
// (%ProgramData%) for a per-machine setup, created exclusively with a protected DACL for SYSTEM
// and the administrators; under the user's local application data folder (%LOCALAPPDATA%),
// for the user and SYSTEM, for a per-user setup. %ProgramData% exists on every Windows since
// Vista, is not emptied by the temporary-file clean-up, and lets users create folders but not
// change what another account created with its own DACL. The folder holds a copy of this
// program, the resume file and the deferred files, each created new in it (so each inherits
// the folder's DACL); the RunOnce command names the copy and the resume file, both quoted.
// The resume run removes the folder at its end.
//
// Failures in the resume run: that run loads no setup package, so it has no message texts
// and no window, and at the start of Windows there may be nobody to answer a question. Its
// messages are therefore suppressed: a pending file that can't be put in place stops the
// remaining steps, ResumeInstall returns 0 (which the entry turns into its exit code), and a
// line naming the file goes to the log and to the debugger output (OutputDebugString).
#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_handle.h"
#include "common/protected_folder.h"
#include "common/system_code_page.h"
#include "format/resume_file.h"
#include "format/text_case.h"
#include "install/actions/action_messages.h"
#include "install/actions/actions.h"
#include "install/actions/text_lists.h"
#include "install/core/command_line.h"
#include "install/core/product.h"
#include "install/core/registry_values.h"
#include "install/core/setup_program.h"

using format::resume::DecodeResumeFile;
using format::resume::EncodeResumeFile;
using common::FileHandle;
using format::resume::ResumeData;

namespace {

// Larger resume files are refused: no installation writes lists of this size.
constexpr DWORD MAX_RESUME_FILE_SIZE = 64u << 20;
constexpr size_t COPY_CHUNK = 1u << 20;
constexpr const char* RESUME_FOLDER_PREFIX = "Vantoril Resume ";
constexpr const char* RESUME_FILE_NAME = "resume.dat";

bool WriteAll(HANDLE file, const uint8_t* data, size_t size) {
    size_t at = 0;
    while (at < size) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - at, COPY_CHUNK));
        if (!WriteFile(file, data + at, chunk, &written, nullptr) || written == 0) return false;
        at += written;
    }
    return true;
}

// A new file (never one that exists, never through a link) that inherits its folder's DACL.
HANDLE CreateNewFile(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Copies source into a new file at target, with its dates and attributes (the resume run
// compares dates as the normal run did). False with the Windows error left in GetLastError.
bool CopyAsNewFile(const std::string& source, const std::string& target) {
    FileHandle in(CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in.valid()) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(in.get(), &info)) return false;
    FileHandle out(CreateNewFile(target));
    if (!out.valid()) return false;
    std::vector<uint8_t> buffer(COPY_CHUNK);
    bool ok = true;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
            ok = false;
            break;
        }
        if (read == 0) break;
        if (!WriteAll(out.get(), buffer.data(), read)) {
            ok = false;
            break;
        }
    }
    ok = ok && SetFileTime(out.get(), &info.ftCreationTime, &info.ftLastAccessTime, &info.ftLastWriteTime);
    const DWORD error = GetLastError();
    ok = out.Close() && ok;
    if (ok) SetFileAttributesA(target.c_str(), info.dwFileAttributes);
    if (!ok) {
        DeleteFileA(target.c_str());
        SetLastError(error);
    }
    return ok;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) {
    FileHandle file(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
    if (!file.valid()) return false;
    const DWORD size = GetFileSize(file.get(), nullptr);
    if (size == INVALID_FILE_SIZE || size > MAX_RESUME_FILE_SIZE) return false;
    bytes.resize(size);
    DWORD read = 0;
    return size == 0 || (ReadFile(file.get(), bytes.data(), size, &read, nullptr) && read == size);
}

void NoteResumeFailure(const char* what, const char* path) {
    std::string line = "install: resume run stopped: ";
    line += what;
    line += " ";
    line += path;
    line += "\n";
    OutputDebugStringA(line.c_str());
}

std::string ModulePath() {
    char path[PATH_BUFFER_SIZE] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return length == 0 || length >= sizeof path ? std::string() : std::string(path, length);
}

std::string FileNameOf(const std::string& path) { return path.substr(common::SystemCodePage().FindLast(path, '\\') + 1); }

}  // namespace

int SaveResumeFile(const char* resumePath, const std::string& pendingReplacements) {
    SetupProgram& program = Program();
    ResumeData data;
    data.pendingReplacements = pendingReplacements;
    data.selfRegisterPaths = program.state.SelfRegisterPaths;
    // The entries the chosen tasks let through: the resume run knows no tasks.
    const std::string registryText = WantedRegistryText();
    data.registryText.assign(registryText.begin(), registryText.end());
    data.settings = program.package.settings;
    data.logFile = program.request.logFile;
    static_assert(sizeof data.settings.DefaultInstallFolder == sizeof program.state.InstallFolder);
    std::memcpy(data.settings.DefaultInstallFolder, program.state.InstallFolder, sizeof program.state.InstallFolder);
    data.settings.DefaultInstallFolder[PATH_BUFFER_SIZE - 1] = '\0';

    FileHandle file(CreateNewFile(resumePath));
    if (!file.valid()) return 0;
    const std::vector<uint8_t> bytes = EncodeResumeFile(data);
    const bool written = WriteAll(file.get(), bytes.data(), bytes.size());
    const DWORD error = GetLastError();
    if (!file.Close() || !written) {
        DeleteFileA(resumePath);
        SetLastError(error);
        return 0;
    }
    return 1;
}

bool StoreResume(std::string& failedPath) {
    SetupProgram& program = Program();
    RunState& state = program.state;
    const bool perUser = program.request.perUser;
    std::string folder;
    // Logs why, removes what was made, and names what could not be written.
    const auto fail = [&](const std::string& what, const std::string& why, DWORD error) {
        LogEvent("the restart can't be prepared: " + what + ": " + why + ": " + WindowsErrorText(error));
        if (!folder.empty()) common::RemoveFolderTree(folder);
        state.ResumeFolder.clear();
        failedPath = what;
        SetLastError(error);
        return false;
    };

    char parent[PATH_BUFFER_SIZE] = {};
    if (!GetSpecialFolder(perUser ? CSIDL_LOCAL_APPDATA : CSIDL_COMMON_APPDATA, parent))
        return fail(perUser ? "%LOCALAPPDATA%" : "%ProgramData%", "the folder is unknown", ERROR_PATH_NOT_FOUND);
    DWORD error = ERROR_SUCCESS;
    if (!common::CreateProtectedFolder(parent, RESUME_FOLDER_PREFIX,
                                       perUser ? common::Audience::CurrentUser : common::Audience::Administrators,
                                       folder, error))
        return fail(parent, "no folder can be created in it", error);
    state.ResumeFolder = folder;

    const std::string self = ModulePath();
    const std::string programCopy = folder + "\\" + (self.empty() ? std::string("install.exe") : FileNameOf(self));
    if (self.empty() || !CopyAsNewFile(self, programCopy))
        return fail(programCopy, "the setup program can't be copied there", GetLastError());
    std::string pending;
    int number = 0;
    for (std::string_view text : SplitListEntries(state.PendingReplacements)) {
        const size_t semicolon = text.find(';');
        if (semicolon == std::string_view::npos) continue;
        const std::string source(text.substr(0, semicolon));
        const std::string copy = folder + "\\" + std::to_string(++number) + "-" + FileNameOf(source);
        if (!CopyAsNewFile(source, copy))
            return fail(copy, "the deferred file " + source + " can't be copied there", GetLastError());
        pending += copy;
        pending += text.substr(semicolon);
        pending += format::resume::LIST_ENTRY_END;
    }
    const std::string resumeFile = folder + "\\" + RESUME_FILE_NAME;
    if (!SaveResumeFile(resumeFile.c_str(), pending))
        return fail(resumeFile, "the resume file can't be written", GetLastError());

    const std::string runOnce = std::string(perUser ? "HKEY_CURRENT_USER\\" : "HKEY_LOCAL_MACHINE\\") + RUN_ONCE_KEY;
    const std::optional<std::string> command = BuildResumeCommand(programCopy, resumeFile);
    if (!command) return fail(runOnce, "the resume command would be too long", ERROR_FILENAME_EXCED_RANGE);
    if (!SetRegistryString(RunOnceRoot(perUser), RUN_ONCE_KEY, RUN_ONCE_VALUE, command->c_str()))
        return fail(runOnce, std::string("the resume command can't be stored as ") + RUN_ONCE_VALUE, GetLastError());
    state.PendingReplacements = pending;
    state.ResumeCommand = *command;
    LogEvent("what the restart waits for is in " + folder);
    LogEvent("resume command stored in " + runOnce + ": " + *command);
    return true;
}

void DiscardResume() {
    SetupProgram& program = Program();
    RunState& state = program.state;
    if (state.ResumeFolder.empty()) return;
    // The stored command goes only while it is still ours.
    const HKEY root = RunOnceRoot(program.request.perUser);
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, RUN_ONCE_KEY, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        char value[2 * PATH_BUFFER_SIZE] = {};
        DWORD size = sizeof value - 1, type = 0;
        if (RegQueryValueExA(key, RUN_ONCE_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ && state.ResumeCommand == value)
            RegDeleteValueA(key, RUN_ONCE_VALUE);
        RegCloseKey(key);
    }
    common::RemoveFolderTree(state.ResumeFolder);
    LogEvent("the restart was given up: " + state.ResumeFolder + " and the resume command are removed");
    state.ResumeFolder.clear();
    state.ResumeCommand.clear();
}

void EmptyResumeFolder() {
    const std::string self = ModulePath();
    const size_t slash = common::SystemCodePage().FindLast(self, '\\');
    if (slash == std::string::npos) return;
    const std::string folder = self.substr(0, slash);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::string path = folder + "\\" + found.cFileName;
        if (format::EqualsIgnoringCase(path, self)) continue;
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

bool IsResumeFileBesideProgram(const std::string& resumePath) {
    const std::string self = ModulePath();
    const size_t programSlash = common::SystemCodePage().FindLast(self, '\\'), resumeSlash = resumePath.find_last_of("\\/");
    if (programSlash == std::string::npos || resumeSlash == std::string::npos) return false;
    return programSlash == resumeSlash && format::EqualsIgnoringCase(std::string_view(self).substr(0, programSlash),
                                                                   std::string_view(resumePath).substr(0, resumeSlash));
}

int ResumeInstall(const char* resumePath) {
    SetupProgram& program = Program();
    for (MessageRow& row : program.package.messages) row.suppressed = MESSAGE_SUPPRESSED;

    std::vector<uint8_t> bytes;
    ResumeData data;
    if (!ReadWholeFile(resumePath, bytes) || !DecodeResumeFile(bytes, data)) {
        NoteResumeFailure("can't read", resumePath);
        return 0;
    }
    program.state.PendingReplacements = data.pendingReplacements;
    program.state.SelfRegisterPaths = data.selfRegisterPaths;
    PackageBlock& registry = program.package.blocks[RegistryText];
    registry.length = static_cast<uint32_t>(data.registryText.size());
    registry.data = registry.length ? std::make_unique<uint8_t[]>(registry.length) : nullptr;
    if (registry.length) std::memcpy(registry.data.get(), data.registryText.data(), registry.length);
    program.package.settings = data.settings;
    program.request.logFile = data.logFile;
    if (program.log && !data.logFile.empty() && program.log->Open(data.logFile.c_str()))
        LogEvent("resume run: " + std::string(resumePath));
    std::memcpy(program.state.InstallFolder, data.settings.DefaultInstallFolder, PATH_BUFFER_SIZE);

    const std::string pending = program.state.PendingReplacements;
    for (std::string_view text : SplitListEntries(pending)) {
        const size_t semicolon = text.find(';');
        if (semicolon == std::string_view::npos) {
            NoteResumeFailure("bad entry", std::string(text).c_str());
            return 0;
        }
        const std::string source(text.substr(0, semicolon));
        const std::string destination(text.substr(semicolon + 1));
        int yesToAll = 1;
        if (!InstallOneFile(source.c_str(), destination.c_str(), &yesToAll, 0)) {
            NoteResumeFailure("can't replace", destination.c_str());
            LogEvent("resume run stopped: " + destination + " can't be replaced");
            return 0;
        }
        SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(source.c_str());
    }
    SelfRegisterCollected();
    WriteRegistryEntries();
    LogEvent("resume run finished");
    return 1;
}
