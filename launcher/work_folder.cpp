/*
 * Builds and guards the launcher's work folder. Create makes a protected, randomly named folder.
 * Hold opens each extracted file sharing it for reading only, and checks its size and SHA-256
 * through that same handle. HoldsOnly confirms nothing else is inside. The destructor releases the
 * handles and then deletes the tree, retrying while files stay busy.
 */
#include "launcher/work_folder.h"

#include <cstring>

#include "format/text_case.h"

namespace launcher {
namespace {

// Hold reads files in 1 MiB pieces through buffer_, which persists between calls so it is
// allocated only once.
constexpr size_t CHECK_CHUNK = 1 << 20;
// Removal is retried every 25 ms for at most 10 seconds, roughly 400 attempts.
constexpr DWORD REMOVAL_PATIENCE_MS = 10000;
constexpr DWORD REMOVAL_RETRY_MS = 25;

bool IsDots(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

}  // namespace

std::string TemporaryFolder() {
    const std::string folder = common::TemporaryFolder();
    // The empty case returns first because back() below needs at least one character.
    if (folder.empty()) return {};
    std::string path = ShortPath(folder);
    if (path.back() != '\\') path.push_back('\\');
    return path;
}

common::Audience AudienceOfThisRun() {
    BYTE administrators[SECURITY_MAX_SID_SIZE], system[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    BOOL member = FALSE;
    if (CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
        CheckTokenMembership(nullptr, administrators, &member) && member)
        return common::Audience::Administrators;
    // CreateWellKnownSid writes the size it used back into size, so it is reset before the second
    // call.
    size = sizeof system;
    if (CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size) &&
        CheckTokenMembership(nullptr, system, &member) && member)
        return common::Audience::Administrators;
    return common::Audience::CurrentUser;
}

// Handles go first: held files are opened without delete sharing, so removing the tree while they
// are open would fail until the patience runs out.
WorkFolder::~WorkFolder() {
    Release();
    if (!path_.empty()) RemoveTreePatiently(path_, kept_);
}

bool WorkFolder::Create(const std::string& parent, common::Audience audience, std::string& problem,
                        common::RandomHexSource random) {
    DWORD error = 0;
    if (common::CreateProtectedFolder(parent, WORK_FOLDER_PREFIX, audience, path_, error, random)) return true;
    path_.clear();
    // ERROR_ALREADY_EXISTS gets its own wording; any other code is described by SystemReason.
    problem = error == ERROR_ALREADY_EXISTS ? "No new folder can be created in " + parent + "."
                                            : "No folder can be created in " + parent + ": " + SystemReason(error) + ".";
    return false;
}

bool WorkFolder::Hold(const std::string& name, uint64_t size, const format::Sha256Digest& hash,
                      VerifyProgress& progress, std::string& problem) {
    const std::string path = Child(name);
    Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) {
        problem = path + " can't be opened: " + SystemReason(GetLastError()) + ".";
        return false;
    }
    buffer_.resize(CHECK_CHUNK);
    format::Sha256 sha;
    uint64_t total = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer_.data(), static_cast<DWORD>(buffer_.size()), &got, nullptr)) {
            problem = path + " can't be read: " + SystemReason(GetLastError()) + ".";
            return false;
        }
        // Stops at end of file, or once more than size bytes have been read. For size 100 and a
        // 150-byte file, the first read gives 150, total exceeds 100, the chunk is not hashed, and
        // the check below fails.
        if (got == 0 || (total += got) > size) break;
        sha.Update(buffer_.data(), got);
        // A stop by progress returns false with problem left empty.
        if (!progress.Continue(total)) return false;
    }
    if (total != size || sha.Finish() != hash) {
        problem = path + " was changed after setup extracted it.";
        return false;
    }
    // Only a file that passed stays open; a failed one closes as file leaves scope.
    held_.push_back(std::move(file));
    return true;
}

void WorkFolder::Release() { held_.clear(); }

bool WorkFolder::HoldsOnly(const std::vector<std::string>& names, std::string& problem) const {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path_ + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        problem = "The folder " + path_ + " can't be read: " + SystemReason(GetLastError()) + ".";
        return false;
    }
    bool only = true;
    do {
        if (IsDots(found.cFileName)) continue;
        bool known = !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        bool listed = false;
        for (const std::string& name : names) listed = listed || format::EqualsIgnoringCase(found.cFileName, name);
        // A directory counts as unexpected even under a listed name; the loop stops at the first
        // unexpected entry, so problem names only that one.
        if (!(known && listed)) {
            problem = "Something other than the setup files appeared in " + path_ + ": " + found.cFileName + ".";
            only = false;
        }
    } while (only && FindNextFileA(search, &found));
    FindClose(search);
    return only;
}

void RemoveTreePatiently(const std::string& folder, const std::string& except) {
    // Unsigned DWORD subtraction keeps the elapsed time right across GetTickCount wrapping; the
    // loop ends as soon as removal succeeds.
    for (DWORD start = GetTickCount();
         !common::RemoveFolderTree(folder, except) && GetTickCount() - start < REMOVAL_PATIENCE_MS;)
        Sleep(REMOVAL_RETRY_MS);
}

}  // namespace launcher
