#include "launcher/work_folder.h"

#include <cstring>

#include "common/system_library.h"
#include "format/text_case.h"

namespace launcher {
namespace {

constexpr const char* WORK_FOLDER_PREFIX = "vts";
constexpr int RANDOM_HEX_DIGITS = 16;  // 64 bits
// With 64 random bits a name that exists means something other than chance: a few more tries
// are enough.
constexpr int FOLDER_NAME_ATTEMPTS = 16;
constexpr size_t CHECK_CHUNK = 1 << 20;
constexpr DWORD REMOVAL_PATIENCE_MS = 10000;
constexpr DWORD REMOVAL_RETRY_MS = 25;
constexpr DWORD INHERITED_BY_ALL = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

using RtlGenRandomCall = BOOLEAN(WINAPI*)(PVOID, ULONG);
using GetTempPath2Call = DWORD(WINAPI*)(DWORD, LPSTR);

bool IsDots(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

bool IsGone(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool WellKnownSid(WELL_KNOWN_SID_TYPE type, std::vector<BYTE>& sid) {
    DWORD size = SECURITY_MAX_SID_SIZE;
    sid.assign(size, 0);
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) return false;
    sid.resize(size);
    return true;
}

bool UserSid(std::vector<BYTE>& sid) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    bool found = size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    if (!found) return false;
    const PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    sid.assign(GetLengthSid(user), 0);
    return CopySid(static_cast<DWORD>(sid.size()), sid.data(), user) != 0;
}

// True when everything in folder is gone (and the folder itself, unless a child is excepted).
bool RemoveTree(const std::string& folder, const std::string& except) {
    bool clear = true;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (IsDots(found.cFileName)) continue;
            if (!except.empty() && format::EqualsIgnoringCase(found.cFileName, except)) continue;
            const std::string path = folder + "\\" + found.cFileName;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                clear = RemoveTree(path, {}) && clear;
            } else {
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                clear = (DeleteFileA(path.c_str()) || IsGone(GetLastError())) && clear;
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    if (!except.empty()) return clear;
    return RemoveDirectoryA(folder.c_str()) || IsGone(GetLastError());
}

}  // namespace

std::string TemporaryFolder() {
    static const auto getTempPath2 = common::SystemFunction<GetTempPath2Call>("kernel32.dll", "GetTempPath2A");
    char buffer[MAX_PATH + 1] = {};
    DWORD length = getTempPath2 ? getTempPath2(sizeof buffer, buffer) : 0;
    if (length == 0 || length >= sizeof buffer) length = GetTempPathA(sizeof buffer, buffer);
    if (length == 0 || length >= sizeof buffer) return {};
    const DWORD attributes = GetFileAttributesA(buffer);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    std::string path = ShortPath(std::string(buffer, length));
    if (path.back() != '\\') path.push_back('\\');
    return path;
}

FolderUsers UsersOfThisRun() {
    std::vector<BYTE> administrators, system, user;
    BOOL member = FALSE;
    if (WellKnownSid(WinBuiltinAdministratorsSid, administrators) &&
        CheckTokenMembership(nullptr, administrators.data(), &member) && member)
        return FolderUsers::Administrators;
    if (UserSid(user) && WellKnownSid(WinLocalSystemSid, system) && EqualSid(user.data(), system.data()))
        return FolderUsers::Administrators;
    return FolderUsers::ThisUser;
}

bool SystemRandom(uint64_t& value) {
    static const auto generate = common::SystemFunction<RtlGenRandomCall>("advapi32.dll", "SystemFunction036");
    return generate != nullptr && generate(&value, sizeof value) != FALSE;
}

std::string WorkFolderName(uint64_t random) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string name = WORK_FOLDER_PREFIX;
    for (int digit = RANDOM_HEX_DIGITS - 1; digit >= 0; --digit) name.push_back(DIGITS[(random >> (4 * digit)) & 0xF]);
    return name;
}

bool FolderSecurity::Build(FolderUsers users) {
    if (!WellKnownSid(WinLocalSystemSid, system_)) return false;
    if (!(users == FolderUsers::Administrators ? WellKnownSid(WinBuiltinAdministratorsSid, others_)
                                               : UserSid(others_)))
        return false;
    const DWORD aceSize = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD);  // SidStart is the SID's first DWORD
    const DWORD aclSize = static_cast<DWORD>(sizeof(ACL) + 2 * aceSize + system_.size() + others_.size());
    acl_.assign(aclSize, 0);
    auto* acl = reinterpret_cast<PACL>(acl_.data());
    if (!InitializeAcl(acl, aclSize, ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, INHERITED_BY_ALL, FILE_ALL_ACCESS, system_.data()) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, INHERITED_BY_ALL, FILE_ALL_ACCESS, others_.data()) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return false;
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    return true;
}

bool CreateProtectedFolder(const std::string& path, FolderUsers users) {
    FolderSecurity security;
    if (!security.Build(users)) return false;
    return CreateDirectoryA(path.c_str(), security.attributes()) != 0;
}

WorkFolder::~WorkFolder() {
    Release();
    if (!path_.empty()) RemoveTreePatiently(path_, kept_);
}

bool WorkFolder::Create(const std::string& parent, FolderUsers users, RandomSource random, std::string& problem) {
    for (int attempt = 0; attempt < FOLDER_NAME_ATTEMPTS; ++attempt) {
        uint64_t value = 0;
        if (!random(value)) {
            problem = "The system's random number generator can't be used: " + SystemReason(GetLastError()) + ".";
            return false;
        }
        const std::string path = parent + WorkFolderName(value);
        if (CreateProtectedFolder(path, users)) {
            path_ = path;
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
            problem = "The folder " + path + " can't be created: " + SystemReason(error) + ".";
            return false;
        }
    }
    problem = "No new folder can be created in " + parent + ".";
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
        if (got == 0 || (total += got) > size) break;
        sha.Update(buffer_.data(), got);
        if (!progress.Continue(total)) return false;
    }
    if (total != size || sha.Finish() != hash) {
        problem = path + " was changed after setup extracted it.";
        return false;
    }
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
        if (!(known && listed)) {
            problem = "Something other than the setup files appeared in " + path_ + ": " + found.cFileName + ".";
            only = false;
        }
    } while (only && FindNextFileA(search, &found));
    FindClose(search);
    return only;
}

void RemoveTreePatiently(const std::string& folder, const std::string& except) {
    for (DWORD start = GetTickCount(); !RemoveTree(folder, except) && GetTickCount() - start < REMOVAL_PATIENCE_MS;)
        Sleep(REMOVAL_RETRY_MS);
}

}  // namespace launcher
