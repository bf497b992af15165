#pragma once
// The folder that setup.exe extracts into and runs install.exe from. An elevated setup must
// not read or run anything from it that another user, or the same user's unelevated programs,
// could have put there or changed:
//  - it is created new, under a name with 64 bits from the system's random generator, never
//    one that exists already;
//  - its permissions are its own and protected from inheritance: SYSTEM and the Administrators
//    for an elevated run, SYSTEM and the user otherwise; what is created inside inherits them;
//  - each extracted file is held open from its check to the end of the run: others may read
//    it but neither write, rename nor delete it, and the check itself reads it through that
//    handle, so a file changed before it was held is found;
//  - before install.exe starts, the folder holds what the payload holds and nothing else.
// (Win32)
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "format/sha256.h"
#include "launcher/payload_reader.h"
#include "launcher/win32_support.h"

namespace launcher {

// The folder for temporary files, ending in a backslash: GetTempPath2A where the system has it
// (a program running as SYSTEM then gets C:\Windows\SystemTemp, which only SYSTEM and the
// Administrators may enter), else GetTempPathA. Empty when neither names an existing folder.
std::string TemporaryFolder();

// Who may use the work folder besides SYSTEM.
enum class FolderUsers { Administrators, ThisUser };
// Administrators for an elevated run (the token is a member of Administrators, or is SYSTEM),
// else the user the program runs as.
FolderUsers UsersOfThisRun();

// 64 bits from the system's random generator; false when it gives none.
using RandomSource = bool (*)(uint64_t& value);
bool SystemRandom(uint64_t& value);

// The name of a work folder for 64 random bits: "vts" and 16 hexadecimal digits.
std::string WorkFolderName(uint64_t random);

// The security descriptor a work folder is created with: an access list that admits SYSTEM and
// the users with full control, handed down to every file and folder below, and protected from
// the entries of the folder above.
class FolderSecurity {
public:
    FolderSecurity() = default;
    FolderSecurity(const FolderSecurity&) = delete;
    FolderSecurity& operator=(const FolderSecurity&) = delete;
    // False, with the system's error, when it can't be made.
    bool Build(FolderUsers users);
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }
    PSECURITY_DESCRIPTOR descriptor() { return &descriptor_; }

private:
    std::vector<BYTE> system_, others_, acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

// Creates path with the descriptor of FolderSecurity. False, with the system's error, when it
// exists or can't be made.
bool CreateProtectedFolder(const std::string& path, FolderUsers users);

class WorkFolder {
public:
    WorkFolder() = default;
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // A new folder under parent (which ends in a backslash). A name that exists is passed over
    // for another one. False with problem when no folder can be made.
    bool Create(const std::string& parent, FolderUsers users, RandomSource random, std::string& problem);
    const std::string& path() const { return path_; }
    std::string Child(const std::string& name) const { return path_ + "\\" + name; }

    // Opens the file name of the folder for reading, sharing it for reading only, and reads it
    // through that handle: it must hold size bytes with that SHA-256. The handle is kept until
    // Release or the folder's removal. progress hears of the bytes read and may stop the
    // check (false, problem empty). False with problem otherwise.
    bool Hold(const std::string& name, uint64_t size, const format::Sha256Digest& hash, VerifyProgress& progress,
              std::string& problem);
    // Lets go of the held files.
    void Release();
    // True when the folder holds files of these names (without regard to case) and nothing
    // else; otherwise problem names what else is there.
    bool HoldsOnly(const std::vector<std::string>& names, std::string& problem) const;

    // On destruction everything goes but the child of this name (the backups that a rollback
    // could not put back). The folder stays with it.
    void KeepOnly(const std::string& name) { kept_ = name; }

private:
    std::string path_;
    std::vector<Handle> held_;
    std::vector<uint8_t> buffer_;
    std::string kept_;
};

// Deletes a folder and everything in it, retrying for a while: a program that has just ended
// may hold its file a moment longer. except: a child that stays (with the folder); empty: none.
void RemoveTreePatiently(const std::string& folder, const std::string& except = {});

}  // namespace launcher
