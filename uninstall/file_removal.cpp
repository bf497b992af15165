/*
 * Wraps the Win32 calls the uninstaller makes on paths. A directory search tells a file, a folder
 * or nothing apart. An exclusive open shows whether another process holds a file. The shell's
 * delete is used alone or through ShellDeleteWithin, which repeats it until GetPathKind reports
 * the path gone or the time limit passes.
 */
#include "uninstall/file_removal.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

namespace uninstall {

PathKind GetPathKind(const std::string& path) {
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return PathKind::Absent;
    FindClose(search);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
}

bool IsFileInUse(const std::string& path) {
    const HFILE file = _lopen(path.c_str(), OF_READ | OF_SHARE_EXCLUSIVE);
    if (file != HFILE_ERROR) {
        _lclose(file);
        return false;
    }
    // Any other failure, such as a missing file or one whose access is denied, counts as not in
    // use.
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

void ShellDelete(const std::string& path) {
    // The source is a list of names ended by an empty one: two zero bytes after the path.
    std::vector<char> source(path.begin(), path.end());
    source.push_back(0);
    source.push_back(0);
    SHFILEOPSTRUCTA operation{};
    operation.hwnd = GetDesktopWindow();
    operation.wFunc = FO_DELETE;
    operation.pFrom = source.data();
    operation.pTo = nullptr;
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    SHFileOperationA(&operation);
}

bool ShellDeleteWithin(const std::string& path, unsigned limitMs) {
    constexpr DWORD RETRY_PAUSE_MS = 50;
    const DWORD start = GetTickCount();
    for (;;) {
        ShellDelete(path);
        if (GetPathKind(path) == PathKind::Absent) return true;
        // DWORD subtraction stays right when the tick count wraps around, and a limit of 0 still
        // gives one attempt.
        if (GetTickCount() - start >= limitMs) return false;
        Sleep(RETRY_PAUSE_MS);
    }
}

void RemoveEmptyFolder(const std::string& path) { RemoveDirectoryA(path.c_str()); }

}  // namespace uninstall
