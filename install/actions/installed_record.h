#pragma once
// What this installation makes, kept for the installed list (format/installed_list.h) that is
// written beside the uninstaller at the end of a successful run: the folders it created, the
// files, shortcuts and the uninstaller it placed, the keys it created and the values it wrote.
// Recording is on only for a package that asks for the list (its INSTALLED_LIST_ENTRY record,
// which names the value of the Add/Remove Programs entry that keeps the list's digest).
//
// An upgrade (an earlier installation of the same application: its Add/Remove Programs entry
// holds the digest of the list beside the uninstaller it names) takes up the earlier list when
// it matches that digest: the files it names that this run neither placed nor kept are removed
// (moved into the rollback's backups, so a Cancel or a failure puts them back), and the new
// list holds what either run made that is still there.
#include <windows.h>

#include <string>
#include <string_view>
#include <unordered_set>

#include "format/installed_list.h"

namespace installed = format::installed;

class InstalledRecord {
public:
    // Decides whether this run records (the package asks for a list) and reads the earlier
    // installation's list, before anything is changed.
    void Begin();
    bool Active() const { return active_; }

    // Files and values the package marks keep: the uninstaller leaves them, so the list does
    // not name them. destination and keyPath as the package writes them (macro, key root name).
    bool IsKeptFile(std::string_view destination) const;
    bool IsKeptValue(std::string_view keyPath, std::string_view name) const;
    // The installed path of a kept file: never recorded as placed.
    void KeepOut(const std::string& path);

    void FolderCreated(const std::string& path);
    void FilePlaced(const std::string& path, installed::FileKind kind = installed::FileKind::File);
    void FileKept(const std::string& path);
    // A key the run is about to write a value in: the parts of it that are missing now are
    // recorded as created (call before creating it).
    void BeforeWritingValue(HKEY root, const std::string& subKey, const std::string& name);

    // Removes the earlier installation's files that this run does not install, then writes the
    // list whole (a new file renamed over the old one) beside the uninstaller and its SHA-256
    // into the Add/Remove Programs entry; the uninstaller stays as delivered. Both are recorded
    // for the rollback. False, with the reason
    // logged, when the list or the digest can't be written.
    bool Finish(const std::string& uninstallerPath);
    // Once the installation is committed: after an upgrade, the folders either version created
    // that the removed files left empty go (the list keeps them; the uninstaller passes over
    // what is gone).
    void RemoveEmptiedFolders();

private:
    bool active_ = false;
    // Where the list's digest is kept: the Add/Remove Programs entry's key and value.
    HKEY digestRoot_ = nullptr;
    std::string digestKeyPath_, digestKey_, digestValue_;
    installed::InstalledListBuilder builder_;
    installed::InstalledList earlier_;
    std::unordered_set<std::string> keptFiles_, keptValues_, keptOut_;  // folded
};

// The record of this run (program-wide).
InstalledRecord& Installed();
