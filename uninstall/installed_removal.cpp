/*
 * Reads the record of an installation and undoes what it lists. ReadRecordedDigest fetches the
 * SHA-256 text stored in the registry. ReadInstalledList then reads the list file, accepts it only
 * when its digest matches and decodes it, so the digest has to be read first. RemoveInstalled
 * deletes the listed files and registry values, then the created keys deepest first, then the
 * created folders from the end of the list, reporting each step through note and collecting what
 * stayed in Leftovers. Folders at or above the uninstaller's own folder are not tried; they are
 * handed back for removal after it exits.
 */
#include "uninstall/installed_removal.h"

#include <windows.h>

#include <algorithm>

#include "common/registry_key.h"
#include "format/text_case.h"
#include "uninstall/file_removal.h"

namespace uninstall {

namespace {

// A list larger than this is not read (a million files take some tens of megabytes).
constexpr DWORD LIST_READ_LIMIT = 256u << 20;
// How long a file still there after the delete is tried again (see uninstall_run.cpp).
constexpr unsigned BRIEFLY_HELD_MS = 2000;
constexpr size_t DIGEST_TEXT_BUFFER = 80;

// Goes through LONG so a root number with the top bit set is sign-extended on 64-bit builds, the
// same conversion the predefined HKEY constants are defined with.
HKEY RootKey(uint32_t number) {
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(number)));
}

// Fails on a list over LIST_READ_LIMIT bytes or on a short read; an empty file succeeds without
// calling ReadFile.
bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes, DWORD& error) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    LARGE_INTEGER size{};
    bool read = GetFileSizeEx(file, &size) && size.QuadPart <= LIST_READ_LIMIT;
    if (read) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        read = bytes.empty() ||
               (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) && got == bytes.size());
    }
    error = read ? ERROR_SUCCESS : GetLastError();
    CloseHandle(file);
    return read;
}

// Deletes a file (a read-only one too); one retried while briefly held.
bool DeleteListedFile(const std::string& path) {
    if (DeleteFileA(path.c_str())) return true;
    DWORD error = GetLastError();
    // A file already gone counts as deleted, so a file listed twice or removed by hand leaves no
    // leftover.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    if (error == ERROR_ACCESS_DENIED) {
        // A read-only file gives access denied, so the attribute is reset and the delete tried
        // once more before falling back to the shell's timed retries.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (DeleteFileA(path.c_str())) return true;
    }
    return ShellDeleteWithin(path, BRIEFLY_HELD_MS);
}

// True only for a key that opens and has neither subkeys nor values. exists tells a missing key
// apart from one that is full or can't be queried.
bool IsKeyEmpty(HKEY root, const std::string& subKey, bool& exists) {
    HKEY key = nullptr;
    exists = RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (!exists) return false;
    DWORD subKeys = 0, values = 0;
    const bool asked = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                                        nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return asked && subKeys == 0 && values == 0;
}

// The first name in a folder, for saying why it stays.
std::string FirstNameIn(const std::string& folder) {
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return {};
    std::string name;
    do {
        const std::string_view n = found.cFileName;
        if (n != "." && n != "..") {
            name = found.cFileName;
            break;
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return name;
}

// Ignores case, and the folder must end at a separator: with folder "C:\App", "C:\App\bin" matches
// but "C:\Apple" does not, since the character after the prefix is 'l'.
bool IsAtOrAbove(const std::string& folder, const std::string& path) {
    return format::EqualsIgnoringCase(folder, path) ||
           (path.size() > folder.size() && path[folder.size()] == '\\' &&
            format::StartsWithIgnoringCase(path, folder));
}

}  // namespace

std::optional<format::Sha256Digest> ReadRecordedDigest(const RegistryEntry& where, std::string& problem) {
    const std::string subKey(where.subkey), name(where.value);
    const std::string what = "the record of the installed files (" + std::string(format::NameOfRegistryRoot(where.root)) +
                             "\\" + subKey + " [" + name + "])";
    HKEY key = nullptr;
    // Room for a digest's text and more, so that a longer value is seen as damaged.
    char text[DIGEST_TEXT_BUFFER] = {};
    // One byte of the zeroed buffer is held back, so the text stays terminated even when a REG_SZ
    // value is stored without its zero. A longer value fails with ERROR_MORE_DATA and is called
    // damaged.
    DWORD size = sizeof text - 1;
    DWORD type = 0;
    LONG result = RegOpenKeyExA(common::PredefinedKey(where.root), subKey.c_str(), 0, KEY_READ, &key);
    if (result == ERROR_SUCCESS) {
        result = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(key);
    }
    // Not found covers both a missing key and a missing value. Any other failure, a wrong type, or
    // text DigestOfText rejects counts as damaged.
    if (result == ERROR_FILE_NOT_FOUND) {
        problem = what + " is missing";
        return std::nullopt;
    }
    std::optional<format::Sha256Digest> digest;
    if (result == ERROR_SUCCESS && type == REG_SZ) digest = installed::DigestOfText(text);
    if (!digest) problem = what + " is damaged";
    return digest;
}

// Returns the list only when it can be read, its SHA-256 matches digest and it decodes; problem
// says which of the three failed.
std::optional<installed::InstalledList> ReadInstalledList(const std::string& listPath,
                                                          std::span<const uint8_t> digest, std::string& problem) {
    std::vector<uint8_t> bytes;
    DWORD error = ERROR_SUCCESS;
    if (!ReadWhole(listPath, bytes, error)) {
        problem = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                      ? "the list of installed files " + listPath + " is missing"
                      : "the list of installed files " + listPath + " can't be read";
        return std::nullopt;
    }
    const format::Sha256Digest actual = installed::ListDigest(bytes);
    // The size check comes first, so std::equal never reads past the end of digest.
    if (digest.size() != actual.size() || !std::equal(actual.begin(), actual.end(), digest.begin())) {
        problem = "the list of installed files " + listPath + " has been changed or damaged";
        return std::nullopt;
    }
    installed::InstalledList list;
    if (const installed::ListProblem read = installed::DecodeInstalledList(bytes, list);
        read != installed::ListProblem::None) {
        problem = "the list of installed files " + listPath + " can't be used: " + installed::DescribeListProblem(read);
        return std::nullopt;
    }
    return list;
}

Leftovers RemoveInstalled(const installed::InstalledList& list, const std::string& skipPath,
                          const std::function<void(const std::string&)>& note,
                          std::vector<std::string>& foldersAfterExit) {
    // lines collects only what is left for the user: files not deleted, kept keys and kept
    // folders. note receives every step.
    Leftovers left;
    for (const installed::File& file : list.files) {
        const std::string path = list.FilePath(file);
        // The uninstaller's own path is skipped, compared ignoring case.
        if (format::EqualsIgnoringCase(path, skipPath)) continue;
        const char* what = file.kind == installed::FileKind::Shortcut ? "shortcut " : "file ";
        if (DeleteListedFile(path)) {
            note(what + path + ": removed");
        } else {
            note(what + path + ": still there");
            left.lines.push_back(path + ": could not be removed (in use or protected)");
        }
    }
    // Value deletions never add to Leftovers, and a value already gone counts as removed.
    for (const installed::Value& value : list.values) {
        const installed::Key& key = list.keys[value.key];
        HKEY opened = nullptr;
        bool removed = false;
        if (RegOpenKeyExA(RootKey(key.root), key.subKey.c_str(), 0, KEY_SET_VALUE, &opened) == ERROR_SUCCESS) {
            const LONG result = RegDeleteValueA(opened, value.name.c_str());
            removed = result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
            RegCloseKey(opened);
        } else {
            removed = true;  // the key is gone, its values with it
        }
        note("registry value " + key.subKey + " [" + value.name + "]" + (removed ? ": removed" : ": not removed"));
    }
    // Keys the installation created, deepest first, each only when nothing else is in it.
    std::vector<const installed::Key*> created;
    for (const installed::Key& key : list.keys)
        if (key.created) created.push_back(&key);
    // Depth is the number of backslashes, so "Software\A\B" comes before "Software\A". stable_sort
    // keeps list order among keys of equal depth, and a key that no longer exists is passed over
    // without a note.
    std::stable_sort(created.begin(), created.end(), [](const installed::Key* a, const installed::Key* b) {
        return std::count(a->subKey.begin(), a->subKey.end(), '\\') > std::count(b->subKey.begin(), b->subKey.end(), '\\');
    });
    for (const installed::Key* key : created) {
        bool exists = false;
        if (IsKeyEmpty(RootKey(key->root), key->subKey, exists)) {
            const bool removed = RegDeleteKeyA(RootKey(key->root), key->subKey.c_str()) == ERROR_SUCCESS;
            note("registry key " + key->subKey + (removed ? ": removed" : ": not removed"));
        } else if (exists) {
            note("registry key " + key->subKey + ": kept, it holds what the setup did not write");
            left.lines.push_back("registry key " + key->subKey + ": kept, it holds what the setup did not write");
        }
    }
    // Folders the installation created: children come after their parents in the list, so
    // from the end each is empty when its turn comes. The uninstaller's own folder and those
    // above it go once it has ended.
    const std::string uninstallerFolder = skipPath.substr(0, skipPath.rfind('\\'));
    // The uninstaller's folder is skipPath up to its last backslash, or all of it when there is
    // none. i-- != 0 visits indexes size-1 down to 0 and nothing for an empty list.
    for (uint32_t i = static_cast<uint32_t>(list.folders.size()); i-- != 0;) {
        if (!list.folders[i].created) continue;
        const std::string path = list.FolderPath(i);
        // The uninstaller's folder and those above it are deferred to foldersAfterExit rather than
        // tried now.
        if (IsAtOrAbove(path, uninstallerFolder)) {
            foldersAfterExit.push_back(path);
            continue;
        }
        // A folder already absent counts as removed; otherwise the first entry found in it is
        // named in the note and the leftover line.
        if (RemoveDirectoryA(path.c_str()) || GetPathKind(path) == PathKind::Absent) {
            note("folder " + path + ": removed");
            continue;
        }
        const std::string first = FirstNameIn(path);
        note("folder " + path + ": kept" + (first.empty() ? "" : ", it holds " + first));
        left.lines.push_back(path + (first.empty() ? ": could not be removed"
                                                   : ": kept, it holds files the setup did not install (" + first + ")"));
    }
    // Those above the uninstaller, deepest first.
    std::stable_sort(foldersAfterExit.begin(), foldersAfterExit.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    // foldersAfterExit comes back sorted over all its entries, including any the caller put there,
    // longest path first; of two nested folders the longer path is the deeper one.
    return left;
}

}  // namespace uninstall
