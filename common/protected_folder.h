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

// Creates a new folder "PREFIX" + 16 random hexadecimal digits in parent (which ends in "\"
// or not) with the audience's protected DACL. A name that exists is never used: another name
// is drawn. False with the Windows error when no folder could be made.
bool CreateProtectedFolder(const std::string& parent, const std::string& prefix, Audience audience,
                           std::string& folder, DWORD& error);

// Removes a folder with everything in it (files made read-only too). True when it is gone.
bool RemoveFolderTree(const std::string& folder);

// The folder for temporary files, ending in "\": GetTempPath2A where Windows has it (a
// program running as SYSTEM then gets the system's own temporary folder), else GetTempPathA.
// Empty when neither gives one; never the drive's root by default.
std::string TemporaryFolder();

}  // namespace common
