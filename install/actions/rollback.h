#pragma once
// The record of what an installation changed, kept so that a Cancel or a failure can put the
// machine back as it was. Every change is recorded before it is made: a file created, a file
// replaced (its previous content moved aside first: renamed into the backup folder beside the
// work folder when both are on one volume, copied there otherwise; attributes and dates go
// with it), a folder created, a shortcut or the program group made, the uninstaller written,
// a registry key created, a registry value set (its previous type and data, or that it was
// absent). RollBack undoes them in reverse order; Commit, once the installation is complete,
// forgets them and deletes the backups. Files deferred to a restart are outside the record:
// once the restart is chosen the installation is complete.
#include <windows.h>

#include <string>
#include <vector>

class RollbackRecord {
public:
    // The backup folder goes into this folder (the work folder).
    void Begin(const std::string& workFolder);
    bool Active() const { return active_; }

    void FileCreated(const std::string& path);
    void FolderCreated(const std::string& path);
    // A folder made before the record began (the install folder, when the folder page is
    // left): it goes first into the record that Begin starts.
    void FolderMadeEarlier(const std::string& path);
    // A folder tree that something else filled (the program group): it goes whole.
    void FolderTreeCreated(const std::string& path);
    // Moves (or copies) the existing file aside before it is replaced. False when it can't be
    // kept: the file must not be replaced then.
    bool KeepBeforeReplacing(const std::string& path);
    // For a file kept aside by a move: the replacement failed, so the file goes back at once.
    void PutBackLast();
    // A file that may or may not exist and is about to be written whole (a shortcut, the
    // uninstaller): kept aside when it exists, recorded as created otherwise.
    bool BeforeWriting(const std::string& path);
    void KeyCreated(HKEY root, const std::string& subKey);
    void ValueSet(HKEY root, const std::string& subKey, const std::string& name);

    // Undoes everything recorded, newest first; what can't be undone is logged and passed over.
    void RollBack();
    // The installation is complete: backups go, the record is emptied.
    void Commit();
    // Forgets everything without touching the disk (a new run in the same process).
    void Reset();

private:
    enum class Kind { FileCreated, FileReplaced, FolderCreated, FolderTreeCreated, KeyCreated, ValueSet };
    struct Change {
        Change(Kind k, std::string p, std::string b = {}) : kind(k), path(std::move(p)), backup(std::move(b)) {}
        Kind kind;
        std::string path;    // file or folder; the registry key
        std::string backup;  // FileReplaced: where the previous content is
        DWORD attributes = 0;
        HKEY root = nullptr;
        std::string valueName;
        bool existed = false;  // ValueSet: the value was there
        DWORD type = 0;
        std::vector<BYTE> data;
    };

    std::string NextBackupPath();

    bool active_ = false;
    std::string backupFolder_;
    unsigned backupCount_ = 0;
    std::vector<Change> changes_;
    std::vector<std::string> earlierFolders_;
};

// The record of this run (program-wide; inactive until the sequence begins).
RollbackRecord& Rollback();
