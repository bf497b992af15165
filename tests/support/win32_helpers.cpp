/*
 * Walks a folder tree depth-first with FindFirstFileA and FindNextFileA, reporting each entry
 * before it descends into that entry. Listing and removal are both built on that one walk. Removal
 * deletes files as they are visited and collects the folders, then removes those in reverse order
 * after the walk, so each folder is already empty when its turn comes. The registry readers wrap
 * RegGetValueA and RegOpenKeyExA, turning any failure into an empty optional or false.
 */
#include "tests/support/win32_helpers.h"

#include <cstring>
#include <vector>

namespace test_support {

namespace {

// The buffer holds one byte more than the size passed to RegGetValueA, so a zero byte always
// remains after whatever the call writes.
constexpr DWORD LARGEST_STRING_VALUE = 16384;

bool IsDots(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

void Walk(const std::string& folder, const std::string& prefix,
          const std::function<void(const std::string&, const WIN32_FIND_DATAA&)>& visit) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    // A folder that cannot be opened or listed is skipped silently, so walking a missing folder
    // visits nothing.
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // The . and .. entries are skipped because they would make the walk revisit the same
        // folder or climb out of the tree.
        if (IsDots(found.cFileName)) continue;
        const std::string relative = prefix + found.cFileName;
        visit(relative, found);
        // The recursion comes after visit, so a folder is reported before what it holds;
        // RemoveTree relies on that order.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            Walk(folder + "\\" + found.cFileName, relative + "\\", visit);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

}  // namespace

void WalkTree(const std::string& folder,
              const std::function<void(const std::string& relative, const WIN32_FIND_DATAA& entry)>& visit) {
    Walk(folder, "", visit);
}

void ListTree(const std::string& folder, const std::string& prefix, std::set<std::string>& out) {
    WalkTree(folder, [&](const std::string& relative, const WIN32_FIND_DATAA& entry) {
        out.insert(prefix + relative + ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "\\" : ""));
    });
}

std::set<std::string> ListTree(const std::string& folder) {
    std::set<std::string> out;
    ListTree(folder, "", out);
    return out;
}

void RemoveTree(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // Clearing the attributes first lets DeleteFileA remove read-only files; failures are
        // ignored, and the file stays.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
        return;
    }
    std::vector<std::string> folders;
    WalkTree(path, [&](const std::string& relative, const WIN32_FIND_DATAA& entry) {
        const std::string full = path + "\\" + relative;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            folders.push_back(full);
        } else {
            SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(full.c_str());
        }
    });
    // A folder was listed before what it holds: the deepest go first.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        SetFileAttributesA(folder->c_str(), FILE_ATTRIBUTE_NORMAL);
        RemoveDirectoryA(folder->c_str());
    }
    // The root folder goes last, after everything under it has been attempted; if something inside
    // survived, this removal fails quietly.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(path.c_str());
}

std::optional<std::string> ReadRegistryString(HKEY root, const std::string& key, const std::string& value) {
    std::vector<char> data(LARGEST_STRING_VALUE + 1, '\0');
    DWORD size = LARGEST_STRING_VALUE;
    // An empty value name becomes nullptr, which selects the key's default value. RRF_NOEXPAND
    // returns REG_EXPAND_SZ text with its variables left as written, and a value of any other type
    // fails the type check.
    if (RegGetValueA(root, key.c_str(), value.empty() ? nullptr : value.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ |
                                                                                    RRF_NOEXPAND,
                     nullptr, data.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The string is built up to the first zero byte, so a value with an embedded zero comes back
    // cut short.
    return std::string(data.data());
}

std::optional<DWORD> ReadRegistryDword(HKEY root, const std::string& key, const std::string& value) {
    DWORD data = 0, size = sizeof data;
    if (RegGetValueA(root, key.c_str(), value.c_str(), RRF_RT_REG_DWORD, nullptr, &data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return data;
}

bool KeyExists(HKEY root, const std::string& key) {
    HKEY handle = nullptr;
    // Opening the key with read access is the existence test, so a key that exists but cannot be
    // opened for reading counts as missing.
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

bool ValueExists(HKEY root, const std::string& key, const char* name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    const bool exists = RegQueryValueExA(handle, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(handle);
    return exists;
}

}  // namespace test_support
