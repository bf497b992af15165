// The package's [Delete] entries: files and folders removed before the files are copied. Each
// removal is recorded like any other change, so a Cancel or a failure puts everything back.
#include <windows.h>

#include <string>
#include <string_view>

#include "common/system_code_page.h"
#include "format/delete_entry.h"
#include "format/extension_records.h"
#include "format/package_records.h"
#include "format/text_case.h"
#include "install/actions/action_messages.h"
#include "install/actions/actions.h"
#include "install/actions/rollback.h"
#include "install/core/setup_program.h"

namespace {

// Folders below an entry's folder that are walked at most: deeper ones stay (and the log says
// so), so that a removal ends in bounded time and stack.
constexpr int MAX_FOLDER_DEPTH = 64;

bool IsFolder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsLink(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The full path Windows makes of path ("." and ".." parts resolved); empty when it can't.
std::string FullPath(const std::string& path) {
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
    if (length == 0 || length >= sizeof buffer) return {};
    return std::string(buffer, length);
}

// True when path lies below folder (never folder itself), both as Windows resolves them.
bool IsBelow(const std::string& path, const std::string& folder) {
    std::string base = FullPath(folder);
    const std::string full = FullPath(path);
    while (!base.empty() && base.back() == '\\') base.pop_back();
    return !base.empty() && full.size() > base.size() + 1 && format::StartsWithIgnoringCase(full, base) &&
           full[base.size()] == '\\';
}

void RemoveOneFile(const std::string& path) {
    if (Rollback().RemoveFile(path)) {
        LogEvent("deleted: " + path);
    } else {
        LogEvent("left: " + path + " can't be deleted: " + WindowsErrorText(GetLastError()));
    }
}

// A folder with everything in it. A link (a junction or a symbolic link) is never followed:
// what it points to is not this setup's to delete.
void RemoveTree(const std::string& folder, int depth) {
    if (IsLink(GetFileAttributesA(folder.c_str()))) {
        LogEvent("left: " + folder + " is a link, and what it points to is not deleted");
        return;
    }
    if (depth > MAX_FOLDER_DEPTH) {
        LogEvent("left: " + folder + " lies more than " + std::to_string(MAX_FOLDER_DEPTH) + " folders deep");
        return;
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string_view name = found.cFileName;
            if (name == "." || name == "..") continue;
            const std::string child = folder + "\\" + found.cFileName;
            if (IsFolder(found.dwFileAttributes)) {
                RemoveTree(child, depth + 1);
            } else {
                RemoveOneFile(child);
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    if (!Rollback().FolderRemoving(folder)) {
        LogEvent("left: the folder " + folder + " (its removal can't be recorded)");
        return;
    }
    if (RemoveDirectoryA(folder.c_str())) {
        LogEvent("deleted folder: " + folder);
    } else {
        LogEvent("left: the folder " + folder + ": " + WindowsErrorText(GetLastError()));
    }
}

void RemovePath(const std::string& path, DWORD attributes) {
    if (IsFolder(attributes)) {
        RemoveTree(path, 0);
    } else {
        RemoveOneFile(path);
    }
}

// One entry, checked again here: a package is read from outside.
void DeleteEntry(std::string_view entry) {
    const std::string text(entry);
    if (const format::DeleteEntryProblem problem = format::CheckDeleteEntry(entry);
        problem != format::DeleteEntryProblem::None) {
        LogEvent("[Delete] " + text + " is passed over: " + format::DescribeDeleteEntryProblem(problem));
        return;
    }
    const format::DeleteEntryParts parts = format::SplitDeleteEntry(entry);
    std::string folder = Program().macros->MacroFolder(text.c_str());
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    std::string below(parts.below);
    for (char& c : below)
        if (c == '/') c = '\\';
    const std::string target = folder + "\\" + below;
    if (folder.empty() || !IsBelow(target, folder)) {
        LogEvent("[Delete] " + text + " is passed over: " + target + " does not lie inside " + folder);
        return;
    }
    if (!format::HasWildcard(below)) {
        const DWORD attributes = GetFileAttributesA(target.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            LogEvent("[Delete] " + text + ": nothing at " + target);
            return;
        }
        RemovePath(target, attributes);
        return;
    }
    // The pattern is matched here, against the long names: the system's own search would also
    // match short names ("*.dll" finds "a.dllx" by its short name "A~1.DLL").
    const std::string parent(common::FolderOfPath(target));
    const std::string pattern = target.substr(parent.size() + 1);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((parent + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        LogEvent("[Delete] " + text + ": nothing in " + parent);
        return;
    }
    int matched = 0;
    do {
        const std::string_view name = found.cFileName;
        if (name == "." || name == ".." || !format::MatchesWildcard(pattern, name)) continue;
        ++matched;
        RemovePath(parent + "\\" + found.cFileName, found.dwFileAttributes);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    if (matched == 0) LogEvent("[Delete] " + text + ": nothing matches in " + parent);
}

}  // namespace

void DeleteListedEntries() {
    const auto record = Program().package.records.Find(format::PACKAGE_RECORD_DELETE_ENTRIES);
    if (!record) return;
    for (std::string_view entry : format::SplitRecordStrings(*record))
        if (!entry.empty()) DeleteEntry(entry);
}
