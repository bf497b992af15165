#include "uninstall/self_removal.h"

#include <windows.h>

#include <string>

#include "common/self_removal.h"
#include "format/text_case.h"
#include "uninstall/paths.h"
#include "uninstall/removal_batch.h"
#include "uninstall/win32_system.h"

namespace uninstall {

namespace {

// How long the folder is tried again while something holds it for a moment (a virus scanner,
// a window that shows it), and how often.
constexpr DWORD FOLDER_WAIT_MS = 3000;
constexpr DWORD FOLDER_RETRY_MS = 50;
// Names of what is left in the folder that the closing message and the log give.
constexpr size_t NAMES_SHOWN = 5;

// Moves the executable to a new temporary name in folder (on the same volume: a rename, never
// a copy). Empty when it can't.
std::string MoveInto(const std::string& programPath, const std::string& folder) {
    char target[MAX_PATH + 1] = {};
    if (folder.empty() || !GetTempFileNameA(folder.c_str(), "vnu", 0, target)) return {};
    if (MoveFileExA(programPath.c_str(), target, MOVEFILE_REPLACE_EXISTING)) return target;
    DeleteFileA(target);
    return {};
}

std::string TemporaryFolder() {
    char folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(sizeof folder, folder);
    return length && length < sizeof folder ? std::string(folder, length) : std::string();
}

// The names in a folder (at most limit + 1 of them, so a caller knows there are more).
std::vector<std::string> NamesIn(const std::string& folder, size_t limit) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (names.size() <= limit && FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

bool IsGone(const std::string& path) {
    return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace

std::string FolderStaysReason(const std::vector<std::string>& names, bool holdsUninstaller) {
    if (holdsUninstaller) return "the uninstaller could not move itself out of it; it goes once the uninstaller has ended";
    if (names.empty()) return "it could not be removed (something holds it open)";
    std::string text = "it holds files that were not removed: ";
    for (size_t i = 0; i < names.size() && i < NAMES_SHOWN; ++i) text += (i ? ", " : "") + names[i];
    if (names.size() > NAMES_SHOWN) text += ", ...";
    return text;
}

SelfRemovalResult RemoveSelf(const AnsiCodePage& codePage, const std::vector<std::string>& foldersAfter) {
    SelfRemovalResult result;
    const std::string programPath = ModulePath();
    if (programPath.empty()) return result;
    result.folder = std::string(FolderOfPath(programPath, codePage));
    // A process's current folder can't be removed: this one's goes to the system folder (the
    // Add/Remove Programs entry and scripts often start the uninstaller in its own folder).
    char system[MAX_PATH + 1] = {};
    const UINT systemLength = GetSystemDirectoryA(system, sizeof system);
    if (systemLength > 0 && systemLength < sizeof system) SetCurrentDirectoryA(system);
    std::string moved = MoveInto(programPath, TemporaryFolder());
    if (moved.empty()) moved = MoveInto(programPath, std::string(FolderOfPath(result.folder, codePage)));
    if (!moved.empty()) {
        const DWORD start = GetTickCount();
        while (!RemoveDirectoryA(result.folder.c_str()) && !IsGone(result.folder) &&
               GetTickCount() - start < FOLDER_WAIT_MS)
            Sleep(FOLDER_RETRY_MS);
    }
    result.folderGone = IsGone(result.folder);
    if (!result.folderGone) result.reason = FolderStaysReason(NamesIn(result.folder, NAMES_SHOWN), moved.empty());
    // The created folders above it, deepest first, each when empty; what can't go now (the
    // moved executable may lie in the folder above) is left to the batch.
    std::vector<std::string> laterFolders;
    for (const std::string& folder : foldersAfter) {
        if (format::EqualsIgnoringCase(folder, result.folder)) continue;
        if (result.folderGone && (RemoveDirectoryA(folder.c_str()) || IsGone(folder))) {
            result.parentsRemoved.push_back(folder);
            continue;
        }
        laterFolders.push_back(folder);
        if (result.folderGone && moved.rfind(folder + "\\", 0) != 0) {
            const std::vector<std::string> names = NamesIn(folder, NAMES_SHOWN);
            result.parentsKept.push_back(folder + " (" + FolderStaysReason(names, false) + ")");
        }
    }
    const std::string batchPath(REMOVAL_BATCH_PATH);
    const std::string removed = moved.empty() ? programPath : moved;
    // A text that does not fit is not written at all: a batch cut short could delete the wrong thing.
    common::StartRemovalBatch(batchPath, [&](const std::string& path, const std::string& folder) {
        common::ExportRemovalBatchVariables(removed, result.folder, path, folder, laterFolders);
        return ComposeRemovalBatch(removed, result.folder, path, folder, laterFolders);
    });
    return result;
}

}  // namespace uninstall
