#pragma once
// The record of what an installation changed, kept so that a Cancel or a failure can put the
// machine back as it was. Every change is recorded: a file created, a file replaced (its
// previous content moved aside first: renamed into the backup folder beside the work folder
// when both are on one volume, copied there otherwise; attributes and dates go with it), a
// folder created, a shortcut or the program group made, the uninstaller written, a registry key
// created, a registry value set (its previous type and data, or that it was absent).
//
// The record is kept twice: in memory, and in the journal (format/rollback_journal.h) in the
// backup folder, one write per change. A replaced file, a key and a value are journaled before
// they change, so the journal never misses a backup; a file or folder created is journaled
// once it exists, so the journal never names what was there before. A run that ends without a
// result leaves the journal, and a recovery run (TakeUpJournal, then RollBack) undoes the
// changes with this same code.
//
// RollBack undoes them in reverse order; Commit, once the installation is complete, forgets
// them and deletes the backups. A backup that can't be put back is never deleted: it stays in
// the backup folder with a journal of what is left, and the log names it. Files deferred to a
// restart are outside the record: once the restart is chosen the installation is complete.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "format/rollback_journal.h"

class RollbackRecord {
public:
    RollbackRecord() = default;
    ~RollbackRecord();
    RollbackRecord(const RollbackRecord&) = delete;
    RollbackRecord& operator=(const RollbackRecord&) = delete;

    // Creates the backup folder and its journal in this folder (the work folder). Both must be
    // new: a folder of that name that exists already is never used. False, with the reason
    // logged, when they can't be made; nothing may be changed then.
    bool Begin(const std::string& workFolder);
    bool Active() const { return active_; }
    // The backup folder of the run (empty before Begin).
    const std::string& BackupFolder() const { return backupFolder_; }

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
    // Before a file is deleted (a [Delete] entry): it is moved aside like a file about to be
    // replaced, so it is gone afterwards and a rollback puts it back. False when it can't be
    // kept: it stays then.
    bool RemoveFile(const std::string& path);
    // Before an empty folder is removed: a rollback makes it again. False when the change
    // can't be recorded: the folder must stay then.
    bool FolderRemoving(const std::string& path);
    // A file that may or may not exist and is about to be written whole (a shortcut, the
    // uninstaller): kept aside when it exists, recorded as created otherwise.
    bool BeforeWriting(const std::string& path);
    // Before a key is created and a value set. False when the change can't be recorded: it
    // must not be made then.
    bool KeyCreated(HKEY root, const std::string& subKey);
    bool ValueSet(HKEY root, const std::string& subKey, const std::string& name);

    // Undoes everything recorded, newest first; what can't be undone is logged and passed over.
    // True when every replaced file is back; otherwise the backups not put back stay, each named
    // in the log, with a journal that lists them.
    bool RollBack();
    // The installation is complete: backups go, the record is emptied.
    void Commit();
    // Forgets everything without touching the disk (a new run in the same process).
    void Reset();

    // A recovery run: takes up the journal that a run which ended without a result left in the
    // backup folder of workFolder, so that RollBack undoes its changes. False when there is
    // nothing to undo (no journal, or one of a completed installation, whose leftover backups
    // then go); a journal that can't be read stays where it is, and the log says so.
    bool TakeUpJournal(const std::string& workFolder);

private:
    using Change = format::journal::Change;
    using Kind = format::journal::Kind;

    bool Record(Change change);
    std::string BackupPath(const std::string& name) const;
    std::string JournalPath() const;
    bool KeepCopy(const std::string& path, const std::string& backupName);
    bool WriteJournal(const std::vector<Change>& changes);
    void CloseJournal();
    bool Undo(const Change& change);

    bool active_ = false;
    std::string backupFolder_;
    unsigned backupCount_ = 0;
    std::vector<Change> changes_;
    std::vector<std::string> earlierFolders_;
    HANDLE journal_ = INVALID_HANDLE_VALUE;
};

// The record of this run (program-wide; inactive until the sequence begins).
RollbackRecord& Rollback();

// The whole file; false (with the system's error) when it can't be read or is larger than limit.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, DWORD limit);
// The deepest ancestor of subKey (or subKey itself) that does not exist yet; empty when it
// exists whole.
std::string FirstMissingKey(HKEY root, const std::string& subKey);
