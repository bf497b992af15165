/*
 * Path-string helpers for the folder browser, working on buffers of FOLDER_PATH_BUFFER bytes.
 * SplitPath measures an optional drive prefix and the folder part up to the last backslash;
 * DirectoryOfPath cuts a path down to its folder with it, and FolderToCheck wraps that. A result
 * that would not fit leaves an empty string.
 */
#include "install/wizard/browse_paths.h"

#include <cstring>

namespace {

bool CopyIfFits(char* output, const char* text, size_t length) {
    // The >= keeps a byte for the terminator, so at most FOLDER_PATH_BUFFER - 1 characters are
    // copied.
    if (length >= FOLDER_PATH_BUFFER) {
        output[0] = '\0';
        return false;
    }
    std::memcpy(output, text, length);
    output[length] = '\0';
    return true;
}

struct PathParts {
    size_t driveLength = 0;   // 0 or 2
    size_t folderLength = 0;  // up to and with the last backslash
};

PathParts SplitPath(const char* path) {
    PathParts parts;
    if (path[0] != '\0' && path[1] == ':') parts.driveLength = 2;
    const char* rest = path + parts.driveLength;
    const char* lastSlash = std::strrchr(rest, '\\');
    // For C:\Prog\a.exe the rest is \Prog\a.exe, whose last backslash is at 5, so folderLength is
    // 6.
    if (lastSlash) parts.folderLength = static_cast<size_t>(lastSlash - rest) + 1;
    return parts;
}

}  // namespace

bool DirectoryOfPath(char* output, const char* path, const char* windowsFolder) {
    output[0] = '\0';
    char rebuilt[FOLDER_PATH_BUFFER];
    PathParts parts = SplitPath(path);
    if (parts.driveLength == 0 && parts.folderLength == 0) {
        // A bare file name lives in the Windows folder.
        const size_t folderLength = std::strlen(windowsFolder), nameLength = std::strlen(path);
        if (folderLength + 1 + nameLength >= sizeof rebuilt) return false;
        std::memcpy(rebuilt, windowsFolder, folderLength);
        rebuilt[folderLength] = '\\';
        std::memcpy(rebuilt + folderLength + 1, path, nameLength + 1);
        path = rebuilt;
        parts = SplitPath(path);
    }
    size_t length = parts.driveLength + parts.folderLength;
    // A root keeps its backslash: C:\Prog\a.exe gives 2 + 6 - 1 = 7 characters, C:\Prog, while
    // C:\a.exe gives 2 + 1 = 3, C:\.
    if (parts.folderLength > 1) --length;  // the folder's trailing backslash
    return CopyIfFits(output, path, length);
}

void NormaliseFolder(char* path, const char* currentFolder) {
    // A path under two characters is replaced by the current folder; if that does not fit, the
    // path is left empty.
    if (std::strlen(path) < 2 && !CopyIfFits(path, currentFolder, std::strlen(currentFolder))) return;
    size_t length = std::strlen(path);
    if (length == 0) return;
    // A bare drive such as C: becomes C:\.
    if (path[length - 1] != '\\' && length <= 2) {
        if (char* colon = std::strrchr(path, ':')) {
            colon[1] = '\\';
            colon[2] = '\0';
        }
        length = std::strlen(path);
    }
    if (path[length - 1] == '\\' && length > 3) *std::strrchr(path, '\\') = '\0';
}

bool BrowseResultName(const char* pathField, char* output) {
    const size_t length = std::strlen(pathField);
    // No backslash goes after a bare drive such as C:, which is followed by the name directly.
    const bool addSlash = length > 2 && pathField[length - 1] != '\\';
    const size_t nameLength = std::strlen(BROWSE_DUMMY_NAME);
    if (length + (addSlash ? 1 : 0) + nameLength >= FOLDER_PATH_BUFFER) {
        output[0] = '\0';
        return false;
    }
    std::memcpy(output, pathField, length);
    size_t at = length;
    if (addSlash) output[at++] = '\\';
    std::memcpy(output + at, BROWSE_DUMMY_NAME, nameLength + 1);
    return true;
}

bool FolderToCheck(const char* path, const char* windowsFolder, char* output) {
    output[0] = '\0';
    // Any doubled backslash, such as the start of a \\server path, is refused.
    if (std::strstr(path, "\\\\")) return false;
    if (!DirectoryOfPath(output, path, windowsFolder)) return false;
    const size_t length = std::strlen(output);
    if (length > 3 && output[length - 1] == '\\') output[length - 1] = '\0';
    return true;
}
