/*
 * Builds protected security descriptors and uses them to create exclusively named folders; also
 * removes folder trees and finds the temporary folder. DescriptorText turns an audience into SDDL
 * text, reading the running account's SID when the audience includes it, and ProtectedSecurity
 * converts that text into a descriptor it frees on destruction. CreateProtectedFolder holds one
 * descriptor across all its name attempts. RemoveFolderTree walks entries depth-first, deleting
 * children before their folder.
 */
#include "common/protected_folder.h"

#include <ntsecapi.h>
#include <sddl.h>

#include <cstdint>

#include "common/system_library.h"
#include "format/text_case.h"

namespace common {
namespace {

constexpr int FOLDER_NAME_ATTEMPTS = 16;
constexpr DWORD TOKEN_USER_BUFFER_SIZE = 256;
constexpr int RANDOM_BYTES = 8;

// Full access for one trustee ("SY", "BA" or a SID's text), inherited by what a folder holds.
std::string FullAccess(const std::string& trustee, ObjectKind kind) {
    // Example: ("SY", Folder) gives "(A;OICI;FA;;;SY)"; for a File the inheritance flags are
    // empty, giving "(A;;FA;;;SY)".
    return std::string("(A;") + (kind == ObjectKind::Folder ? "OICI" : "") + ";FA;;;" + trustee + ")";
}

// "D:P" protects the DACL: no entry of the parent's applies.
std::string DescriptorText(Audience audience, ObjectKind kind) {
    std::string text = "D:P";
    if (audience != Audience::Administrators) {
        const std::string user = CurrentUserSid();
        // An empty result makes the constructor build nothing, so a descriptor never silently
        // lacks the user's entry. CurrentUser with a Folder gives
        // "D:P(A;OICI;FA;;;S-1-5-21-...)(A;OICI;FA;;;SY)".
        if (user.empty()) return {};
        text += FullAccess(user, kind);
    }
    text += FullAccess("SY", kind);
    if (audience != Audience::CurrentUser) text += FullAccess("BA", kind);
    return text;
}

using GetTempPath2Function = DWORD(WINAPI*)(DWORD, LPSTR);

bool IsGone(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

ProtectedSecurity::ProtectedSecurity(Audience audience, ObjectKind kind) : text_(DescriptorText(audience, kind)) {
    if (text_.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorA(text_.c_str(), SDDL_REVISION_1,
                                                                                &descriptor_, nullptr)) {
        // Both fields are cleared on any failure, so valid() and text() agree that nothing was
        // built; attributes_ stays zeroed.
        descriptor_ = nullptr;
        text_.clear();
        return;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
}

ProtectedSecurity::~ProtectedSecurity() {
    if (descriptor_) LocalFree(descriptor_);
}

std::string CurrentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    // Aligned for the TOKEN_USER cast below; a TOKEN_USER larger than 256 bytes makes
    // GetTokenInformation fail and the result empty.
    alignas(TOKEN_USER) BYTE buffer[TOKEN_USER_BUFFER_SIZE];
    DWORD size = 0;
    const BOOL read = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    if (!read) return {};
    char* text = nullptr;
    if (!ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) return {};
    std::string sid = text;
    LocalFree(text);
    return sid;
}

std::string RandomHex64() {
    uint8_t bytes[RANDOM_BYTES];
    if (!RtlGenRandom(bytes, sizeof bytes)) return {};
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    // Each byte gives two digits, high nibble first: 0xA7 becomes "A7", so 8 bytes give 16
    // characters.
    for (uint8_t b : bytes) {
        text += DIGITS[b >> 4];
        text += DIGITS[b & 0x0F];
    }
    return text;
}

bool CreateProtectedFolder(const std::string& parent, const std::string& prefix, Audience audience,
                           std::string& folder, DWORD& error, RandomHexSource random) {
    ProtectedSecurity security(audience, ObjectKind::Folder);
    if (!security.valid()) {
        error = GetLastError();
        return false;
    }
    // A separator is added only when missing: "C:\Temp" and "C:\Temp\" both give "C:\Temp\".
    const std::string base = parent.empty() || parent.back() == '\\' ? parent : parent + "\\";
    error = ERROR_ALREADY_EXISTS;
    for (int attempt = 0; attempt < FOLDER_NAME_ATTEMPTS; ++attempt) {
        const std::string digits = random();
        if (digits.empty()) {
            error = ERROR_GEN_FAILURE;  // the generator sets no error of its own
            return false;
        }
        const std::string candidate = base + prefix + digits;
        // CreateDirectoryA fails on an existing name rather than opening it, which keeps the
        // folder exclusive; the descriptor applies from creation.
        if (CreateDirectoryA(candidate.c_str(), security.attributes())) {
            folder = candidate;
            return true;
        }
        error = GetLastError();
        // Only a name collision draws another name; any other error, such as access denied, ends
        // at once with that error.
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

bool RemoveFolderTree(const std::string& folder, const std::string& keep) {
    bool clear = true;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            // keep is matched ignoring case, and only at this level: recursive calls pass no keep.
            if (!keep.empty() && format::EqualsIgnoringCase(name, keep)) continue;
            const std::string path = folder + "\\" + name;
            // A link to a folder is removed as a link: what it leads to stays.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                // The recursion comes before "&& clear" so every child is tried even after an
                // earlier failure.
                clear = RemoveFolderTree(path) && clear;
            } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                clear = (RemoveDirectoryA(path.c_str()) || IsGone(GetLastError())) && clear;
            } else {
                // The read-only attribute is cleared first because DeleteFileA refuses read-only
                // files.
                if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                clear = (DeleteFileA(path.c_str()) || IsGone(GetLastError())) && clear;
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // With keep the folder itself stays, so the result says only whether every other entry went.
    if (!keep.empty()) return clear;
    return RemoveDirectoryA(folder.c_str()) || IsGone(GetLastError());
}

std::string TemporaryFolder() {
    char buffer[MAX_PATH + 1] = {};
    DWORD length = 0;
    // Looked up once and cached; called only when found.
    static const auto getTempPath2 = SystemFunction<GetTempPath2Function>("kernel32.dll", "GetTempPath2A");
    if (getTempPath2) length = getTempPath2(sizeof buffer, buffer);
    // A zero or too-long result falls back to GetTempPathA, whose result gets the same bound
    // check.
    if (length == 0 || length >= sizeof buffer) length = GetTempPathA(sizeof buffer, buffer);
    if (length == 0 || length >= sizeof buffer) return {};
    const DWORD attributes = GetFileAttributesA(buffer);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    std::string folder(buffer, length);
    if (folder.back() != '\\') folder += '\\';
    return folder;
}

}  // namespace common
