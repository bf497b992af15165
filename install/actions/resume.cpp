// Restart and resume: the resume file written before a restart, and the run after it.
//
// Failures in the resume run: that run loads no setup package, so it has no message texts
// and no window, and at the start of Windows there may be nobody to answer a question. Its
// messages are therefore suppressed: a pending file that can't be put in place stops the
// remaining steps, ResumeInstall returns 0 (which the entry turns into its exit code), and a
// line naming the file goes to the debugger output (OutputDebugString).
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/system_code_page.h"
#include "format/resume_file.h"
#include "install/actions/action_messages.h"
#include "install/actions/actions.h"
#include "install/actions/text_lists.h"
#include "install/core/setup_program.h"

using format::resume::DecodeResumeFile;
using format::resume::EncodeResumeFile;
using format::resume::ResumeData;

namespace {

// Larger resume files are refused: no installation writes lists of this size.
constexpr DWORD MAX_RESUME_FILE_SIZE = 64u << 20;

bool WriteAll(HANDLE file, const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, 1u << 20));
        if (!WriteFile(file, bytes.data() + at, chunk, &written, nullptr) || written == 0) return false;
        at += written;
    }
    return true;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) {
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const DWORD size = GetFileSize(file, nullptr);
    bool ok = size != INVALID_FILE_SIZE && size <= MAX_RESUME_FILE_SIZE;
    if (ok) {
        bytes.resize(size);
        DWORD read = 0;
        ok = size == 0 || (ReadFile(file, bytes.data(), size, &read, nullptr) && read == size);
    }
    CloseHandle(file);
    return ok;
}

void NoteResumeFailure(const char* what, const char* path) {
    std::string line = "install: resume run stopped: ";
    line += what;
    line += " ";
    line += path;
    line += "\n";
    OutputDebugStringA(line.c_str());
}

// The work copy's folders, once empty, go too, up to the cabinets' folder "~vn30": the
// launcher's own folder can then be removed after this run.
void RemoveEmptiedWorkFolders(const std::string& source) {
    std::string folder(common::FolderOfPath(source));
    while (!folder.empty() && RemoveDirectoryA(folder.c_str())) {
        const std::string_view name = std::string_view(folder).substr(folder.find_last_of('\\') + 1);
        if (name == "~vn30") break;
        folder.resize(common::FolderOfPath(folder).size());
    }
}

}  // namespace

int SaveResumeFile(char* resumePath) {
    SetupProgram& program = Program();
    char folder[PATH_BUFFER_SIZE];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder) return 0;
    if (!GetTempFileNameA(folder, "sfx", 0, resumePath)) return 0;

    ResumeData data;
    data.pendingReplacements = program.state.PendingReplacements;
    data.selfRegisterPaths = program.state.SelfRegisterPaths;
    const PackageBlock& registry = program.package.block(RegistryText);
    if (registry.present()) data.registryText.assign(registry.bytes().begin(), registry.bytes().end());
    data.settings = program.package.settings;
    data.logFile = program.request.logFile;
    static_assert(sizeof data.settings.DefaultInstallFolder == sizeof program.state.InstallFolder);
    std::memcpy(data.settings.DefaultInstallFolder, program.state.InstallFolder, sizeof program.state.InstallFolder);
    data.settings.DefaultInstallFolder[PATH_BUFFER_SIZE - 1] = '\0';

    HANDLE file = CreateFileA(resumePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    const bool written = WriteAll(file, EncodeResumeFile(data));
    const bool closed = CloseHandle(file) != 0;
    if (!written || !closed) {
        DeleteFileA(resumePath);
        return 0;
    }
    return 1;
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
        RemoveEmptiedWorkFolders(source);
    }
    SelfRegisterCollected();
    WriteRegistryEntries();
    LogEvent("resume run finished");
    return 1;
}
