#pragma once
// Folders and files that only the accounts they belong to can change (Win32): a security
// descriptor with an explicit, protected DACL (nothing inherited from the parent), folders
// with names from the system's random generator created exclusively (a folder that exists is
// never used), and the folder for temporary files.
#include <windows.h>

#include <string>

namespace common {

// Who gets full access; everyone else gets none.
enum class Audience {
    Administrators,         // SYSTEM and the Administrators group: what a per-machine setup keeps
    CurrentUser,            // the running account and SYSTEM: what a per-user setup keeps
    UserAndAdministrators,  // the running account, SYSTEM and the Administrators group
};

// What a new object inherits from it: a folder passes its entries on to what is created in it.
enum class ObjectKind { Folder, File };

// A security descriptor for CreateDirectory and CreateFile. invalid() when it can't be built
// (the running account can't be read): the caller then creates nothing.
class ProtectedSecurity {
public:
    ProtectedSecurity(Audience audience, ObjectKind kind);
    ~ProtectedSecurity();
    ProtectedSecurity(const ProtectedSecurity&) = delete;
    ProtectedSecurity& operator=(const ProtectedSecurity&) = delete;

    bool valid() const { return descriptor_ != nullptr; }
    SECURITY_ATTRIBUTES* attributes() { return valid() ? &attributes_ : nullptr; }
    // The descriptor as SDDL text ("D:P(A;OICI;FA;;;SY)..."), what it grants.
    const std::string& text() const { return text_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
    std::string text_;
};

// The running account's SID as text ("S-1-5-21-..."); empty when it can't be read.
std::string CurrentUserSid();

// 16 hexadecimal digits (64 bits) from the system's random generator; empty when it fails.
std::string RandomHex64();

// Where the random part of a folder's name comes from: RandomHex64, or a test's numbers.
using RandomHexSource = std::string (*)();

// Creates a new folder "PREFIX" + 16 random hexadecimal digits in parent (which ends in "\"
// or not) with the audience's protected DACL. A name that exists is never used: another name
// is drawn. False with the Windows error when no folder could be made (ERROR_ALREADY_EXISTS:
// every name drawn was taken).
bool CreateProtectedFolder(const std::string& parent, const std::string& prefix, Audience audience,
                           std::string& folder, DWORD& error, RandomHexSource random = RandomHex64);

// Removes a folder with everything in it (files made read-only too; a link to a folder as a
// link, never what it leads to). True when it is gone. keep: the name of a child that stays,
// and with it the folder (true then when everything else is gone).
bool RemoveFolderTree(const std::string& folder, const std::string& keep = {});

// The folder for temporary files, ending in "\": GetTempPath2A where Windows has it (a
// program running as SYSTEM then gets the system's own temporary folder), else GetTempPathA.
// Empty when neither names a folder that exists; never the drive's root by default.
std::string TemporaryFolder();

}  // namespace common
