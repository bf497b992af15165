// Installing the files of the file list: the existing-file rules, files in use, folders,
// and a copy that never leaves a destination half-written.
#include <windows.h>
// windows.h first
#include <aclapi.h>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/system_code_page.h"
#include "common/system_library.h"
#include "format/package_records.h"
#include "format/safe_name.h"
#include "format/text_case.h"
#include "install/actions/action_messages.h"
#include "install/actions/actions.h"
#include "install/actions/existing_file_rule.h"
#include "install/actions/folders_to_create.h"
#include "install/actions/installed_record.h"
#include "install/actions/rollback.h"
#include "install/actions/text_lists.h"
#include "install/core/setup_program.h"

namespace {

// Copies text into a path buffer; false (buffer empty) when it does not fit.
bool CopyToPath(char (&out)[PATH_BUFFER_SIZE], std::string_view text) {
    if (text.size() >= PATH_BUFFER_SIZE) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return true;
}

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (valid()) CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

bool FixedVersion(const char* path, VS_FIXEDFILEINFO& version) {
    static const auto infoSize =
        common::SystemFunction<decltype(&GetFileVersionInfoSizeA)>("version.dll", "GetFileVersionInfoSizeA");
    static const auto info = common::SystemFunction<decltype(&GetFileVersionInfoA)>("version.dll", "GetFileVersionInfoA");
    static const auto query = common::SystemFunction<decltype(&VerQueryValueA)>("version.dll", "VerQueryValueA");
    if (infoSize == nullptr || info == nullptr || query == nullptr) return false;
    DWORD ignored = 0;
    const DWORD size = infoSize(path, &ignored);
    if (size == 0) return false;
    std::string buffer(size, '\0');
    if (!info(path, 0, size, buffer.data())) return false;
    void* fixed = nullptr;
    UINT fixedSize = 0;
    if (!query(buffer.data(), "\\", &fixed, &fixedSize) || fixed == nullptr ||
        fixedSize < sizeof(VS_FIXEDFILEINFO))
        return false;
    std::memcpy(&version, fixed, sizeof version);
    return true;
}

bool LastWriteTime(const char* path, FILETIME& time) {
    FileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    return file.valid() && GetFileTime(file.get(), nullptr, nullptr, &time);
}

// Deletes a work file, also one that the cabinet made read-only.
void DeleteWorkCopy(const char* path) {
    if (DeleteFileA(path) || GetLastError() != ERROR_ACCESS_DENIED) return;
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path);
}

// Copies over an existing destination: to a temporary file in the destination's folder
// first, which then replaces the destination in one step, so a copy that fails half-way (a
// full disk) leaves the old file as it was.
int ReplaceExistingFile(const char* source, const char* destination) {
    char folder[PATH_BUFFER_SIZE];
    if (!CopyToPath(folder, common::FolderOfPath(destination))) return 0;
    if (folder[0] == '\0') std::strcpy(folder, ".");
    char temporary[MAX_PATH + 1];
    if (!GetTempFileNameA(folder, "vnc", 0, temporary)) return 0;
    if (!CopyFileA(source, temporary, FALSE)) {
        DeleteWorkCopy(temporary);
        return 0;
    }
    SetFileAttributesA(destination, FILE_ATTRIBUTE_NORMAL);
    if (!MoveFileExA(temporary, destination, MOVEFILE_REPLACE_EXISTING)) {
        DeleteWorkCopy(temporary);
        return 0;
    }
    return 1;
}

// Copies to a destination that did not exist; a copy that fails removes what it wrote, so no
// half-written file is left either. A file that appeared meanwhile is not touched.
int CopyToNewFile(const char* source, const char* destination) {
    if (CopyFileA(source, destination, TRUE)) return 1;
    if (GetLastError() != ERROR_FILE_EXISTS) DeleteWorkCopy(destination);
    return 0;
}

int CopyFileOver(const char* source, const char* destination, bool destinationExists) {
    return destinationExists ? ReplaceExistingFile(source, destination) : CopyToNewFile(source, destination);
}

// Gives a file or folder the permissions its folder hands down, as if it had been made there:
// an empty list of its own, open to inheritance. For a folder, what it holds gets them too.
void TakeFolderPermissions(const char* path) {
    ACL empty;
    if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return;
    const DWORD error = SetNamedSecurityInfoA(const_cast<char*>(path), SE_FILE_OBJECT,
                                              DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                                              nullptr, nullptr, &empty, nullptr);
    if (error != ERROR_SUCCESS) LogEvent(std::string("permissions of ") + path + " not set: " + WindowsErrorText(error));
}

// A file moved in from the work folder keeps the permissions it was made with there (the
// user's temporary folder), not those of where it goes. The top folders that this run made
// are given their permissions once, after the files: that reaches everything in them. A file
// moved into a folder that was there before gets its own at once.
// Outside the file list's loop (the resume run), every file gets its own.
class MovedFilePermissions {
public:
    void Begin() {
        madeFolders_.clear();
        collecting_ = true;
    }
    void FolderMade(std::string_view folder) {
        if (collecting_ && !IsInMadeFolder(folder)) madeFolders_.emplace_back(folder);
    }
    void FileMoved(const char* path) {
        if (!IsInMadeFolder(common::FolderOfPath(path))) TakeFolderPermissions(path);
    }
    void Finish() {
        for (const std::string& folder : madeFolders_) TakeFolderPermissions(folder.c_str());
        madeFolders_.clear();
        collecting_ = false;
    }

    bool IsInMadeFolder(std::string_view path) const {
        for (const std::string& folder : madeFolders_) {
            if (format::StartsWithIgnoringCase(path, folder) &&
                (path.size() == folder.size() || path[folder.size()] == '\\'))
                return true;
        }
        return false;
    }

private:
    std::vector<std::string> madeFolders_;
    bool collecting_ = false;
};
MovedFilePermissions g_movedFiles;

// Puts the work copy in place; it is not needed afterwards. On the same volume it is renamed
// there (its bytes are not written a second time, and a replaced destination changes in one
// step); otherwise, or when the rename fails, it is copied and deleted.
int PlaceWorkCopy(const char* source, const char* destination, bool destinationExists) {
    if (destinationExists) SetFileAttributesA(destination, FILE_ATTRIBUTE_NORMAL);
    if (MoveFileExA(source, destination, destinationExists ? MOVEFILE_REPLACE_EXISTING : 0)) {
        g_movedFiles.FileMoved(destination);
        return 1;
    }
    if (!CopyFileOver(source, destination, destinationExists)) return 0;
    DeleteWorkCopy(source);
    return 1;
}

// Makes a folder and the missing ones above it; madeFirst gets the topmost one made (empty
// when all were there).
int MakeFolderPath(const char* path, std::string& madeFirst) {
    madeFirst.clear();
    if (path == nullptr || path[0] == '\0' || std::strlen(path) >= PATH_BUFFER_SIZE) return 0;
    // Most files go to a folder that exists already: one look instead of one try per level.
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 1;
    char folder[PATH_BUFFER_SIZE];
    for (size_t length : FolderCreationPoints(path, common::SystemCodePage())) {
        std::memcpy(folder, path, length);
        folder[length] = '\0';
        if (CreateDirectoryA(folder, nullptr)) {
            Rollback().FolderCreated(folder);
            if (Rollback().Active()) Installed().FolderCreated(folder);  // not the work folder's
            LogEvent(std::string("folder created: ") + folder);
            if (madeFirst.empty()) madeFirst = folder;
        } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
            return 0;
        }
    }
    return 1;
}

// Paces the progress bar and the status text: a control repaints on every change, and with
// thousands of small files the repainting took longer than the copying. Changes closer
// together than a screen could show are skipped; the last one is always shown.
class ProgressDisplay {
public:
    bool Due(bool last) {
        const DWORD now = GetTickCount();  // unsigned difference: the wrap is harmless
        if (!last && shown_ && now - lastShown_ < INTERVAL_MS) return false;
        shown_ = true;
        lastShown_ = now;
        return true;
    }

private:
    static constexpr DWORD INTERVAL_MS = 40;
    bool shown_ = false;
    DWORD lastShown_ = 0;
};

// A file with a version resource is a program or a library, and begins with the executable
// header "MZ": two bytes read spare the version library's work for every other file.
bool HasExecutableHeader(const char* path) {
    FileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    char header[2] = {};
    DWORD got = 0;
    return file.valid() && ReadFile(file.get(), header, sizeof header, &got, nullptr) && got == sizeof header &&
           header[0] == 'M' && header[1] == 'Z';
}

bool ReadVersion(const char* path, VS_FIXEDFILEINFO& version) {
    return HasExecutableHeader(path) && FixedVersion(path, version);
}

std::string VersionString(const VS_FIXEDFILEINFO& version) {
    return std::to_string(HIWORD(version.dwFileVersionMS)) + "." + std::to_string(LOWORD(version.dwFileVersionMS)) +
           "." + std::to_string(HIWORD(version.dwFileVersionLS)) + "." + std::to_string(LOWORD(version.dwFileVersionLS));
}

std::string VersionText(const char* path) {
    VS_FIXEDFILEINFO version{};
    if (!ReadVersion(path, version)) return "no version";
    return "version " + VersionString(version);
}

std::string DateText(const char* path) {
    FILETIME time{}, local{};
    SYSTEMTIME when{};
    if (!LastWriteTime(path, time) || !FileTimeToLocalFileTime(&time, &local) || !FileTimeToSystemTime(&local, &when))
        return "no date";
    char text[32];
    wsprintfA(text, "%04u-%02u-%02u %02u:%02u:%02u", when.wYear, when.wMonth, when.wDay, when.wHour, when.wMinute,
              when.wSecond);
    return std::string("dated ") + text;
}

// The two files as a comparison of them saw them.
std::string ComparedText(const char* source, const char* destination) {
    return "installed: " + VersionText(destination) + ", " + DateText(destination) + "; this setup's: " +
           VersionText(source) + ", " + DateText(source);
}

// The version rule of a package that carries it: an installed file whose version resource is
// newer than the packaged file's stays. Fills why when it does.
bool KeepsNewerVersion(const char* source, const char* destination, std::string& why) {
    if (!Program().package.records.Find(format::PACKAGE_RECORD_KEEP_NEWER_VERSIONS)) return false;
    VS_FIXEDFILEINFO installed{}, packaged{};
    if (!ReadVersion(destination, installed) || !ReadVersion(source, packaged)) return false;
    if (!IsVersionNewer(installed.dwFileVersionMS, installed.dwFileVersionLS, packaged.dwFileVersionMS,
                        packaged.dwFileVersionLS))
        return false;
    why = "the installed file's version " + VersionString(installed) + " is newer than this setup's " +
          VersionString(packaged);
    return true;
}

// True when the destination lies in the folder of the installation this run upgrades: what is
// there was put there by an earlier version.
bool IsInEarlierInstallation(const char* destination) {
    std::string folder = Program().request.earlierFolder;
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    const std::string_view path(destination);
    return !folder.empty() && path.size() > folder.size() && format::StartsWithIgnoringCase(path, folder) &&
           path[folder.size()] == '\\';
}

// The log's words for what the package's rule decided about an existing file.
std::string DecisionText(const ExistingDecision& decision, const char* source, const char* destination) {
    const int rule = Program().package.settings.ExistingFileRule;
    switch (decision.reason) {
    case ExistingReason::Rule:
        if (decision.action == ExistingAction::Keep) return "this setup keeps files that are there already";
        if (decision.action == ExistingAction::Ask) return "this setup asks before it replaces a file";
        return IsInEarlierInstallation(destination) ? "installed by an earlier version"
                                                    : "this setup replaces files that are there already";
    case ExistingReason::ReadOnly:
        return decision.action == ExistingAction::Keep ? "the installed file is read-only"
                                                       : "the installed file is read-only, and this setup asks first";
    case ExistingReason::Newer:
        return std::string("the installed file is newer") + (rule == 4 ? ", and this setup asks first" : "") + " (" +
               ComparedText(source, destination) + ")";
    case ExistingReason::NotNewer:
        return "the installed file is not newer (" + ComparedText(source, destination) + ")";
    case ExistingReason::YesToAll: return "yes to all was answered";
    }
    return {};
}

void LogFile(const char* source, const char* destination, std::string_view what) {
    if (Program().log == nullptr) return;
    LogEvent(std::string("file ") + source + " -> " + destination + ": " + std::string(what));
}

}  // namespace

PathKind GetPathKind(const char* path) {
    SetErrorMode(SEM_FAILCRITICALERRORS);
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    const size_t length = std::strlen(path);
    // A plain name of a file or folder: one look-up, where a directory search would read the
    // whole folder, file by file, on some file systems. Patterns, names ending in a separator
    // and bare drives are searched for, as they always were.
    const bool plain = length > 2 && std::strpbrk(path, "*?") == nullptr && path[length - 1] != '\\' &&
                       path[length - 1] != '/' && path[length - 1] != ':';
    if (plain) {
        attributes = GetFileAttributesA(path);
    } else {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(path, &found);
        if (search != INVALID_HANDLE_VALUE) {
            FindClose(search);
            attributes = found.dwFileAttributes;
        }
    }
    SetErrorMode(0);
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Absent;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
}

int CreateFolderPath(const char* path) {
    std::string made;
    return MakeFolderPath(path, made);
}

int IsFileInUse(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return 0;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION ? 1 : 0;
}

int IsExistingNewer(const char* source, const char* destination) {
    VS_FIXEDFILEINFO installed{}, packaged{};
    if (FixedVersion(destination, installed) && FixedVersion(source, packaged) &&
        IsVersionNewer(installed.dwFileVersionMS, installed.dwFileVersionLS, packaged.dwFileVersionMS,
                       packaged.dwFileVersionLS))
        return 1;
    FILETIME sourceTime{}, destinationTime{};
    if (!LastWriteTime(source, sourceTime) || !LastWriteTime(destination, destinationTime)) return 0;
    return CompareFileTime(&sourceTime, &destinationTime) < 0 ? 1 : 0;
}

int IsSelfRegisterName(const char* name) {
    const char* list = Program().package.strings.SelfRegisterList;
    if (list == nullptr) return 0;
    return ListHasName(list, name) ? 1 : 0;
}

int InstallOneFile(const char* source, const char* destination, int* yesToAll, int deferAllowed) {
    // In a folder that this run made, a name is new unless this run put a file there already:
    // the rename refuses to overwrite, and a refusal takes the long way below. That saves
    // looking the name up first, which reads the whole folder on some file systems.
    if (g_movedFiles.IsInMadeFolder(common::FolderOfPath(destination)) && MoveFileExA(source, destination, 0)) {
        Rollback().FileCreated(destination);
        Installed().FilePlaced(destination);
        LogFile(source, destination, "copied (new)");
        return 1;
    }
    const PathKind kind = GetPathKind(destination);
    if (kind == PathKind::Folder) {
        LogFile(source, destination, "kept: the destination is a folder");
        return 1;
    }
    std::string why = "new";
    if (kind == PathKind::File) {
        const SetupSettings& settings = Program().package.settings;
        const DWORD attributes = GetFileAttributesA(destination);
        const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
        if (KeepsNewerVersion(source, destination, why)) {
            Installed().FileKept(destination);
            LogFile(source, destination, "kept: " + why);
            return 1;
        }
        const ExistingDecision decision =
            DecideExistingFile(settings.ExistingFileRule, settings.ReplaceReadOnly != 0, readOnly, *yesToAll != 0,
                               [&] { return IsExistingNewer(source, destination) != 0; });
        why = DecisionText(decision, source, destination);
        if (decision.action == ExistingAction::Keep) {
            Installed().FileKept(destination);
            LogFile(source, destination, "kept: " + why);
            return 1;
        }
        if (decision.action == ExistingAction::Ask) {
            const int answer = Ask(static_cast<MessageCode>(decision.message), destination);
            if (answer == ANSWER_NO) {
                Installed().FileKept(destination);
                LogFile(source, destination, "kept: " + why + "; the answer was No");
                return 1;
            }
            if (answer == ANSWER_CANCEL) return 0;
            if (answer == ANSWER_YES_TO_ALL) *yesToAll = 1;
            why += answer == ANSWER_YES_TO_ALL ? "; the answer was Yes to all" : "; the answer was Yes";
        }
        if (deferAllowed && IsFileInUse(destination)) {
            AppendPairEntry(Program().state.PendingReplacements, source, destination);
            Installed().FilePlaced(destination);
            LogFile(source, destination, "deferred to the restart: the installed file is in use (" + why + ")");
            return 1;
        }
    }
    char folder[PATH_BUFFER_SIZE];
    CopyToPath(folder, common::FolderOfPath(destination));
    std::string madeFolder;
    if (!MakeFolderPath(folder, madeFolder)) {
        Report(MessageCode::FolderNotCreated, folder);
        return 0;
    }
    if (!madeFolder.empty()) g_movedFiles.FolderMade(madeFolder);
    // The file it replaces is kept aside first, so that a Cancel can put it back.
    if (kind == PathKind::File && !Rollback().KeepBeforeReplacing(destination)) {
        Report(MessageCode::FileNotWritten, destination);
        return 0;
    }
    // A replaced file is usually renamed away by now; one kept by a copy (another volume) is
    // still there. A new one was looked for above: a file that appears meanwhile is not
    // overwritten.
    const bool stillThere = kind == PathKind::File && GetFileAttributesA(destination) != INVALID_FILE_ATTRIBUTES;
    if (PlaceWorkCopy(source, destination, stillThere)) {
        if (kind != PathKind::File) Rollback().FileCreated(destination);
        Installed().FilePlaced(destination);
        LogFile(source, destination, (kind == PathKind::File ? "replaced: " : "copied (") + why + (kind == PathKind::File ? "" : ")"));
        return 1;
    }
    const DWORD error = GetLastError();
    if (kind == PathKind::File) Rollback().PutBackLast();
    Report(MessageCode::FileNotWritten, destination, error);
    return 0;
}

namespace {
// The folder of the last file CreateDestinationFile made, there already (emptied for each run).
std::string g_lastDestinationFolder;
}  // namespace

HANDLE CreateDestinationFile(const char* destination) {
    // Files of one folder come one after another: its folders were looked at for the last one.
    std::string& lastFolder = g_lastDestinationFolder;
    const std::string_view folderText = common::FolderOfPath(destination);
    if (folderText != lastFolder) {
        char folder[PATH_BUFFER_SIZE];
        if (!CopyToPath(folder, folderText)) return INVALID_HANDLE_VALUE;
        std::string madeFolder;
        if (!MakeFolderPath(folder, madeFolder)) return INVALID_HANDLE_VALUE;
        if (!madeFolder.empty()) g_movedFiles.FolderMade(madeFolder);
        lastFolder = folderText;
    }
    // Never over anything: a name that is there (a file, a folder) is left to the file list's
    // rules. The file is recorded once it exists, so a rollback never removes what was there.
    const HANDLE file = CreateFileA(destination, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file != INVALID_HANDLE_VALUE) Rollback().FileCreated(destination);
    return file;
}

namespace {

// The source and destination of a file list entry, checked: false (reported) when the entry
// can't be installed.
bool ResolveFileEntry(const FileEntry& entry, char (&source)[PATH_BUFFER_SIZE],
                      char (&destination)[PATH_BUFFER_SIZE], bool report) {
    SetupProgram& program = Program();
    char scratch[PATH_BUFFER_SIZE];
    const std::string name(entry.name);
    destination[0] = '\0';
    // The source is named relative to the work folder: one that would reach outside it is
    // reported as not found, and nothing there is copied or deleted.
    if (!format::IsSafeRelativeName(name)) {
        if (report) Report(MessageCode::FileNotFound, name.c_str(), ERROR_SUCCESS);
        return false;
    }
    std::memcpy(source, program.state.WorkFolder, sizeof source);
    if (!JoinPath(source, name.c_str()) || !CopyToPath(scratch, entry.destination) ||
        !program.macros->ExpandMacroPath(scratch, destination)) {
        if (report) Report(MessageCode::FileNotWritten, destination[0] ? destination : source);
        return false;
    }
    // A destination naming a device (or a name Windows would change) is never opened.
    if (const format::NameProblem problem = format::CheckNameParts(destination);
        problem != format::NameProblem::None) {
        if (report) {
            LogEvent(std::string(destination) + ": " + format::DescribeNameProblem(problem));
            Report(MessageCode::FileNotWritten, destination, ERROR_INVALID_NAME);
        }
        return false;
    }
    return true;
}

// The entries the extraction may write straight to their destinations: each whose source
// name and destination no other entry shares (an entry that shares one is placed by the file
// list's rules in the list's order, as the other's copy or replacement).
DirectFiles ListDirectFiles(std::string_view fileList) {
    DirectFiles direct;
    std::unordered_map<std::string, int> destinations;  // folded case: how many entries
    std::unordered_map<std::string, int> names;
    std::vector<std::pair<std::string, std::string>> candidates;
    size_t index = 0;
    for (std::string_view text : SplitListEntries(fileList)) {
        const FileEntry entry = SplitFileEntry(text);
        char source[PATH_BUFFER_SIZE];
        char destination[PATH_BUFFER_SIZE];
        const std::string name(entry.name);
        ++names[name];
        // A file whose task is not chosen is not installed at all.
        if (!TaskEntryWanted(format::TaskEntryKind::File, index++)) continue;
        if (!ResolveFileEntry(entry, source, destination, false)) continue;
        ++destinations[format::FoldedCase(destination)];
        candidates.emplace_back(name, destination);
    }
    for (auto& [name, destination] : candidates) {
        if (names[name] == 1 && destinations[format::FoldedCase(destination)] == 1)
            direct.emplace(std::move(name), DirectFile{std::move(destination)});
    }
    return direct;
}

}  // namespace

int InstallFiles() {
    SetupProgram& program = Program();
    RunState& state = program.state;
    const SetupSettings& settings = program.package.settings;
    const char* fileList = program.package.strings.InstallFileList ? program.package.strings.InstallFileList : "";
    const size_t count = CountListEntries(fileList);

    state.Installing = true;
    const std::string launcherFolder = state.WorkFolder;  // before the cabinets' sub-folder is added
    int yesToAll = 0;
    Face().BeginProgress(count);

    char cabinetFolder[PATH_BUFFER_SIZE];
    if (settings.FilesNotInCabinets == 0) {
        std::memcpy(cabinetFolder, state.WorkFolder, sizeof cabinetFolder);
        if (!JoinPath(cabinetFolder, "") || !JoinPath(state.WorkFolder, "~vn30")) {
            Report(MessageCode::ExtractionFailed, state.WorkFolder);
            return 0;
        }
        CreateFolderPath(state.WorkFolder);
    }
    // From here on the machine changes: every change is recorded, and nothing changes unless
    // it can be.
    if (!Rollback().Begin(launcherFolder)) {
        Report(MessageCode::FolderNotCreated, Rollback().BackupFolder().c_str());
        return 0;
    }
    g_movedFiles.Begin();
    // What the project lists to delete goes before anything is copied.
    DeleteListedEntries();
    // A new file is written where it belongs as it comes out of its cabinet: no work copy to
    // move, one file made instead of two names.
    DirectFiles direct;
    g_lastDestinationFolder.clear();
    if (settings.FilesNotInCabinets == 0) {
        direct = ListDirectFiles(fileList);
        if (!ExtractCabinets(cabinetFolder, &direct)) return 0;
        if (state.CancelRequested) return 0;
    }

    size_t done = 0;
    size_t index = 0;
    ProgressDisplay display;
    for (std::string_view text : SplitListEntries(fileList)) {
        const FileEntry entry = SplitFileEntry(text);
        const bool wanted = TaskEntryWanted(format::TaskEntryKind::File, index++);
        char source[PATH_BUFFER_SIZE];
        char destination[PATH_BUFFER_SIZE] = {};
        const std::string name(entry.name);
        if (!ResolveFileEntry(entry, source, destination, true)) return 0;
        if (!wanted) {
            LogEvent(std::string(destination) + ": not installed, its task is not chosen");
            ++done;
            continue;
        }
        if (IsSelfRegisterName(name.c_str())) AppendListEntry(state.SelfRegisterPaths, destination);
        if (Installed().IsKeptFile(entry.destination)) Installed().KeepOut(destination);
        if (const auto placed = direct.find(name); placed != direct.end() && placed->second.placed) {
            // Written there by the extraction, new, and recorded for a rollback then.
            Installed().FilePlaced(destination);
            LogFile(source, destination, "copied (new)");
        } else if (!InstallOneFile(source, destination, &yesToAll, 1)) {
            return 0;
        }
        ++done;
        if (display.Due(done == count)) Face().ShowProgress(done, destination);
        Face().KeepResponsive();
        if (state.CancelRequested) return 0;
    }
    g_movedFiles.Finish();
    return 1;
}
