#pragma once
// The folder that setup.exe extracts into and runs install.exe from. An elevated setup must
// not read or run anything from it that another user, or the same user's unelevated programs,
// could have put there or changed:
//  - it is created new, under a name with 64 bits from the system's random generator, never
//    one that exists already, with permissions of its own, protected from inheritance: SYSTEM
//    and the Administrators for an elevated run, SYSTEM and the user otherwise; what is created
//    inside inherits them (common/protected_folder.h);
//  - each extracted file is held open from its check to the end of the run: others may read
//    it but neither write, rename nor delete it, and the check itself reads it through that
//    handle, so a file changed before it was held is found;
//  - before install.exe starts, the folder holds what the payload holds and nothing else.
// (Win32)
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/protected_folder.h"
#include "format/sha256.h"
#include "launcher/payload_reader.h"
#include "launcher/win32_support.h"

namespace launcher {

// The folder for temporary files (common::TemporaryFolder), by its short name where it has one,
// ending in a backslash; empty when there is none.
std::string TemporaryFolder();

// Who may use the work folder besides SYSTEM: the Administrators for an elevated run (the token
// is a member of Administrators, or is SYSTEM), else the user the program runs as.
common::Audience AudienceOfThisRun();

// The prefix of a work folder's name, before 16 random hexadecimal digits.
inline constexpr const char* WORK_FOLDER_PREFIX = "vts";

class WorkFolder {
public:
    WorkFolder() = default;
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // A new folder under parent (which ends in a backslash). A name that exists is passed over
    // for another one. False with problem when no folder can be made.
    bool Create(const std::string& parent, common::Audience audience, std::string& problem,
                common::RandomHexSource random = common::RandomHex64);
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
