/*
 * Keeps an undo record of an installation's file, folder and registry changes, both in changes_
 * and as an append-only journal file in a backup folder under the work folder. Begin creates that
 * folder and journal. Each recording method checks the current state and appends one encoded
 * record through Record; for a replaced file it also moves or copies the old file to a numbered
 * backup. RollBack walks the records newest first through Undo, and Commit writes a Committed
 * record, then deletes the journal and the backups. TakeUpJournal loads a journal left by an
 * earlier run so that RollBack or Commit can finish it, and one process-wide instance is reached
 * through Rollback().
 */
#include "install/actions/rollback.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>

#include "install/actions/action_messages.h"
#include "install/actions/installed_record.h"

namespace {

namespace journal = format::journal;

// Backups are named by a running count plus this suffix, such as 1.bak and 2.bak, so names don't
// clash within one run's folder.
constexpr const char* BACKUP_SUFFIX = ".bak";
constexpr const char* PARTIAL_SUFFIX = ".part";            // a backup being copied
constexpr const char* REWRITTEN_JOURNAL_SUFFIX = ".new";  // a journal being rewritten
// A journal is read whole; one larger than this is not taken up (it would take millions of
// changes to write).
constexpr DWORD JOURNAL_READ_LIMIT = 256u << 20;

// The journal stores a predefined key by its number (HKEY_LOCAL_MACHINE is 0x80000002).
uint32_t RootNumber(HKEY root) {
    // Predefined keys are handle values that fit in 32 bits, so truncating keeps the whole number.
    return static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(root));
}

HKEY RootKey(uint32_t number) {
    // The cast through LONG sign-extends, so on 64-bit builds 0x80000002 becomes
    // 0xFFFFFFFF80000002, the value the Windows headers give HKEY_LOCAL_MACHINE; a zero-extended
    // value would not match the predefined key.
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(number)));
}

// Both errors mean the target is already absent, which undoing counts as done.
bool IsGone(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Deletes a file, also a read-only one (one call in the common case).
void ForceDelete(const std::string& path) {
    // Only an access-denied failure, as a read-only file gives, is retried after its attributes
    // are cleared; any other failure is left as it is.
    if (DeleteFileA(path.c_str()) || GetLastError() != ERROR_ACCESS_DENIED) return;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
}

// One WriteFile call; a short write counts as a failure just like an error, so a caller never
// takes a partial record as written.
bool WriteAll(HANDLE file, const std::vector<uint8_t>& bytes) {
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

}  // namespace

// The whole file; false (with the system's error) when it can't be read or is too large.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, DWORD limit) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    bool read = GetFileSizeEx(file, &size) != 0;
    // The size is checked before anything is allocated, so a file over the limit is refused with
    // ERROR_FILE_TOO_LARGE instead of being read; a 300 MiB journal against the 256 MiB journal
    // limit fails here.
    if (read && size.QuadPart > limit) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        read = false;
    }
    if (read) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        // An empty file succeeds without a ReadFile call; otherwise the single read must return
        // every byte.
        read = bytes.empty() ||
               (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) && got == bytes.size());
    }
    // The error is saved and set again because CloseHandle may overwrite it, and callers read it
    // through GetLastError.
    const DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return read;
}

// Opens each prefix of subKey in turn, split at backslashes, and returns the first that fails to
// open: for Software\A\B where only Software exists, it returns Software\A. Any open failure
// counts as missing, including one caused by lacking access.
std::string FirstMissingKey(HKEY root, const std::string& subKey) {
    size_t at = 0;
    while (at <= subKey.size()) {
        size_t end = subKey.find('\\', at);
        if (end == std::string::npos) end = subKey.size();
        const std::string prefix = subKey.substr(0, end);
        HKEY key = nullptr;
        if (RegOpenKeyExA(root, prefix.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return prefix;
        RegCloseKey(key);
        // After the last segment end equals the size, so at passes it and the loop ends.
        at = end + 1;
    }
    return {};
}

RollbackRecord& Rollback() {
    // Created on the first call and kept until the process ends; its destructor then closes the
    // journal handle.
    static RollbackRecord record;
    return record;
}

RollbackRecord::~RollbackRecord() {
    CloseJournal();
}

std::string RollbackRecord::BackupPath(const std::string& name) const {
    return backupFolder_ + "\\" + name;
}

std::string RollbackRecord::JournalPath() const {
    return BackupPath(journal::JOURNAL_FILE_NAME);
}

void RollbackRecord::CloseJournal() {
    // Resetting the handle lets every later path check it and see that the journal takes no more
    // writes.
    if (journal_ != INVALID_HANDLE_VALUE) CloseHandle(journal_);
    journal_ = INVALID_HANDLE_VALUE;
}

bool RollbackRecord::Begin(const std::string& workFolder) {
    // Taken out before Reset, which clears earlierFolders_, so the folders made before this run
    // are still known here.
    std::vector<std::string> earlier;  // top-most first
    earlier.swap(earlierFolders_);
    Reset();
    backupFolder_ = workFolder;
    if (!backupFolder_.empty() && backupFolder_.back() != '\\') backupFolder_ += '\\';
    backupFolder_ += journal::BACKUP_FOLDER_NAME;
    // CreateDirectoryA fails on a folder that already exists, which is how an existing one is
    // refused.
    bool begun = CreateDirectoryA(backupFolder_.c_str(), nullptr) != 0;
    if (!begun) {
        const DWORD error = GetLastError();
        LogEvent("the backup folder " + backupFolder_ + " can't be created: " +
                 (error == ERROR_ALREADY_EXISTS ? std::string("it exists already, and a folder this run did not make "
                                                              "is not used")
                                                : WindowsErrorText(error)));
    } else {
        // CREATE_NEW fails if a journal is already there; read sharing lets others read the
        // journal while this run appends to it.
        journal_ = CreateFileA(JournalPath().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        // The header goes in before any record; when it can't be written, the journal and the
        // folder are removed so nothing half-made stays.
        begun = journal_ != INVALID_HANDLE_VALUE && WriteAll(journal_, journal::EncodeHeader());
        if (!begun) {
            LogEvent("the rollback journal " + JournalPath() + " can't be written: " +
                     WindowsErrorText(GetLastError()));
            CloseJournal();
            DeleteFileA(JournalPath().c_str());
            RemoveDirectoryA(backupFolder_.c_str());
        }
    }
    if (!begun) {
        // Nothing will be installed: the folders made for it go now.
        for (auto folder = earlier.rbegin(); folder != earlier.rend(); ++folder) RemoveDirectoryA(folder->c_str());
        return false;
    }
    // active_ is set before the earlier folders are recorded, because Record ignores everything
    // while inactive; they go into both this record and the installed record.
    active_ = true;
    for (const std::string& folder : earlier) {
        FolderCreated(folder);
        Installed().FolderCreated(folder);
    }
    return true;
}

// The change is kept in memory even when the journal write fails, so a rollback in this run still
// undoes it; callers that must not go on pop it again. While inactive nothing is recorded and the
// result is true.
bool RollbackRecord::Record(Change change) {
    if (!active_) return true;
    const std::vector<uint8_t> bytes = journal::EncodeRecord(change);
    changes_.push_back(std::move(change));
    if (journal_ == INVALID_HANDLE_VALUE) return false;  // a write failed before: nothing more goes in
    if (WriteAll(journal_, bytes)) return true;
    // A torn record would hide every record after it: the journal takes no more.
    LogEvent("the rollback journal " + JournalPath() + " can't be written: " + WindowsErrorText(GetLastError()));
    CloseJournal();
    return false;
}

void RollbackRecord::FileCreated(const std::string& path) {
    // The journal result is ignored: the file already exists, so the change is kept in memory
    // either way.
    Record({.kind = Kind::FileCreated, .path = path});
}

void RollbackRecord::FolderCreated(const std::string& path) {
    Record({.kind = Kind::FolderCreated, .path = path});
}

bool RollbackRecord::RemoveFile(const std::string& path) {
    // Moves or copies the file to a backup first; when it was moved, the path is already empty and
    // the removal is done.
    if (!KeepBeforeReplacing(path)) return false;
    // Kept by a copy (another volume): the file itself goes now.
    if (!Exists(path)) return true;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileA(path.c_str())) return true;
    const DWORD error = GetLastError();
    // PutBackLast drops the backup copy and its record, so a failed removal leaves no trace; the
    // delete error is kept across it for the caller.
    PutBackLast();
    SetLastError(error);
    return false;
}

bool RollbackRecord::FolderRemoving(const std::string& path) {
    if (!active_) return true;
    if (Record({.kind = Kind::FolderRemoved, .path = path})) return true;
    // Record kept the change in memory; it is dropped because the folder will not be removed.
    changes_.pop_back();
    return false;
}

void RollbackRecord::FolderMadeEarlier(const std::string& path) {
    // Only listed here; Begin records these folders once the journal exists.
    earlierFolders_.push_back(path);
}

void RollbackRecord::FolderTreeCreated(const std::string& path) {
    Record({.kind = Kind::FolderTreeCreated, .path = path});
}

// A copy goes to a partial name first: a backup that exists is always complete.
bool RollbackRecord::KeepCopy(const std::string& path, const std::string& backupName) {
    // For backup 3.bak the copy goes to 3.bak.part and is renamed to 3.bak only when complete.
    // CopyFileA refuses to overwrite, so a leftover partial file makes this fail.
    const std::string partial = BackupPath(backupName + PARTIAL_SUFFIX);
    if (CopyFileA(path.c_str(), partial.c_str(), TRUE) && MoveFileA(partial.c_str(), BackupPath(backupName).c_str()))
        return true;
    const DWORD error = GetLastError();
    // The partial copy is removed, and the copy's error is kept for the caller's log.
    DeleteFileA(partial.c_str());
    SetLastError(error);
    return false;
}

bool RollbackRecord::KeepBeforeReplacing(const std::string& path) {
    // There is nothing to keep while inactive, or when the file does not exist yet.
    if (!active_) return true;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    // The count rises even when keeping fails, so backup numbers may skip but are not reused.
    const std::string name = std::to_string(++backupCount_) + BACKUP_SUFFIX;
    // Journaled first: a run that ends right after the move still finds the backup.
    if (!Record({.kind = Kind::FileReplaced, .path = path, .backup = name, .attributes = attributes})) {
        changes_.pop_back();
        return false;
    }
    // A rename keeps content, dates and attributes in one step; across volumes, a copy. When
    // neither works the journal's record names a backup that does not exist, and undoing it
    // leaves the file as it is.
    if (!MoveFileA(path.c_str(), BackupPath(name).c_str()) && !KeepCopy(path, name)) {
        LogEvent("can't keep " + path + " before replacing it: " + WindowsErrorText(GetLastError()));
        changes_.pop_back();
        return false;
    }
    return true;
}

void RollbackRecord::PutBackLast() {
    // Acts only when the newest change is a file replacement; any other change, or none, leaves
    // the record alone.
    if (!active_ || changes_.empty() || changes_.back().kind != Kind::FileReplaced) return;
    const Change& change = changes_.back();
    const std::string backup = BackupPath(change.backup);
    // When the file is still at its path, KeepBeforeReplacing copied it, so only the backup goes;
    // otherwise it was moved and is moved back.
    if (Exists(change.path)) {
        DeleteFileA(backup.c_str());  // it was copied: the original is still in place
    } else if (!MoveFileA(backup.c_str(), change.path.c_str())) {
        return;  // still recorded: the rollback tries again, or the backup stays
    }
    changes_.pop_back();
}

// Used for files written whole, so the original stays in place and is copied, not moved, before
// the writer overwrites it.
bool RollbackRecord::BeforeWriting(const std::string& path) {
    if (!active_) return true;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Written whole over whatever is there, so journaled before it exists.
        FileCreated(path);
        return true;
    }
    const std::string name = std::to_string(++backupCount_) + BACKUP_SUFFIX;
    // Both failure paths pop the change, since in each case Record put it in memory first.
    if (!Record({.kind = Kind::FileReplaced, .path = path, .backup = name, .attributes = attributes}) ||
        !KeepCopy(path, name)) {
        changes_.pop_back();
        return false;
    }
    return true;
}

// Only the top-most missing key is recorded, because removing it with SHDeleteKeyA on rollback
// also removes every key created beneath it. When the whole path exists nothing is recorded.
bool RollbackRecord::KeyCreated(HKEY root, const std::string& subKey) {
    if (!active_) return true;
    const std::string missing = FirstMissingKey(root, subKey);
    if (missing.empty()) return true;
    return Record({.kind = Kind::KeyCreated, .path = missing, .root = RootNumber(root)});
}

bool RollbackRecord::ValueSet(HKEY root, const std::string& subKey, const std::string& name) {
    if (!active_) return true;
    Change change{.kind = Kind::ValueSet, .path = subKey, .root = RootNumber(root), .valueName = name};
    HKEY key = nullptr;
    // When the key or value can't be read, existed stays false and the rollback deletes the value.
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD size = 0;
        DWORD type = 0;
        // The first query gets only the size; the second reads the data into a buffer of that
        // size, and the vector is trimmed to the size the second call returns.
        if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            change.data.resize(size);
            change.existed = RegQueryValueExA(key, name.c_str(), nullptr, &type,
                                              change.data.empty() ? nullptr : change.data.data(), &size) == ERROR_SUCCESS;
            change.data.resize(size);
            change.type = type;
        }
        RegCloseKey(key);
    }
    return Record(std::move(change));
}

// Returns true when the change is undone or its effect is already gone, logging the outcome; the
// FileReplaced and Committed cases return directly.
bool RollbackRecord::Undo(const Change& change) {
    bool undone = true;
    std::string what;
    switch (change.kind) {
    case Kind::FileCreated:
        what = "remove created file " + change.path;
        SetFileAttributesA(change.path.c_str(), FILE_ATTRIBUTE_NORMAL);
        // Attributes are cleared first so that a read-only created file can be deleted.
        undone = DeleteFileA(change.path.c_str()) || IsGone(GetLastError());
        break;
    case Kind::FileReplaced: {
        const std::string backup = BackupPath(change.backup);
        // For a change recorded with backup 2.bak, finding no 2.bak while the file is present
        // means nothing was moved, so there is nothing to do.
        if (!Exists(backup)) {
            // Never moved aside (the run ended first), or put back already.
            if (Exists(change.path)) return true;
            LogEvent("rollback: can't restore " + change.path + ": its backup " + backup + " is gone");
            return false;
        }
        SetFileAttributesA(change.path.c_str(), FILE_ATTRIBUTE_NORMAL);
        // Replaces whatever the install wrote at the path; copying is allowed because the backup
        // folder may be on another volume than the file.
        if (!MoveFileExA(backup.c_str(), change.path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
            LogEvent("rollback: can't restore " + change.path + ": " + WindowsErrorText(GetLastError()) +
                     "; its earlier content stays in " + backup);
            return false;
        }
        // The attributes saved when the change was recorded are set back after the move, since the
        // path's attributes were cleared to allow the replacement.
        SetFileAttributesA(change.path.c_str(), change.attributes);
        what = "restore " + change.path;
        break;
    }
    case Kind::FolderCreated:
        what = "remove created folder " + change.path;
        // RemoveDirectoryA fails on a folder that still holds anything, so such a folder counts as
        // not undone.
        undone = RemoveDirectoryA(change.path.c_str()) || IsGone(GetLastError());
        break;
    case Kind::FolderTreeCreated: {
        what = "remove created folder " + change.path;
        if (!Exists(change.path)) break;
        std::string from = change.path;
        from.push_back('\0');  // the shell's lists end with two zero bytes
        SHFILEOPSTRUCTA remove = {};
        remove.wFunc = FO_DELETE;
        remove.pFrom = from.c_str();
        remove.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
        // The shell deletes the whole tree with no dialogs; any non-zero result counts as a
        // failure.
        undone = SHFileOperationA(&remove) == 0;
        break;
    }
    case Kind::FolderRemoved:
        what = "make removed folder " + change.path + " again";
        undone = CreateDirectoryA(change.path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
        break;
    case Kind::KeyCreated: {
        what = "remove created key " + change.path;
        // RootKey turns the stored number back into the predefined handle; SHDeleteKeyA removes
        // the key with all its subkeys.
        const LONG removed = SHDeleteKeyA(RootKey(change.root), change.path.c_str());
        undone = removed == ERROR_SUCCESS || IsGone(static_cast<DWORD>(removed));
        // Registry calls return their error instead of setting it, so it is set here for the
        // failure log below.
        SetLastError(static_cast<DWORD>(removed));
        break;
    }
    case Kind::ValueSet: {
        what = "restore value " + change.path + " [" + change.valueName + "]";
        HKEY key = nullptr;
        if (RegOpenKeyExA(RootKey(change.root), change.path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
            undone = !change.existed;  // the key went with the value
            break;
        }
        // A value that existed gets its old type and data back; one that didn't exist is deleted.
        const LONG result =
            change.existed ? RegSetValueExA(key, change.valueName.c_str(), 0, change.type,
                                            change.data.empty() ? nullptr : change.data.data(),
                                            static_cast<DWORD>(change.data.size()))
                           : RegDeleteValueA(key, change.valueName.c_str());
        // A missing value counts as undone only when it was absent before.
        undone = result == ERROR_SUCCESS || (!change.existed && IsGone(static_cast<DWORD>(result)));
        SetLastError(static_cast<DWORD>(result));
        RegCloseKey(key);
        break;
    }
    case Kind::Committed: return true;
    }
    if (undone) {
        LogEvent("rollback: " + what);
    } else {
        LogEvent("rollback: can't " + what + ": " + WindowsErrorText(GetLastError()));
    }
    return undone;
}

// Writes the header and every change to a .new file, then moves it over the journal, so the old
// journal stays until a whole new one replaces it.
bool RollbackRecord::WriteJournal(const std::vector<Change>& changes) {
    const std::string rewritten = JournalPath() + REWRITTEN_JOURNAL_SUFFIX;
    HANDLE file = CreateFileA(rewritten.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool written = WriteAll(file, journal::EncodeHeader());
    for (const Change& change : changes) written = written && WriteAll(file, journal::EncodeRecord(change));
    // CloseHandle's result counts too, so a failure to flush is not taken as written.
    written = CloseHandle(file) && written;
    if (written && MoveFileExA(rewritten.c_str(), JournalPath().c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    DeleteFileA(rewritten.c_str());
    return false;
}

bool RollbackRecord::RollBack() {
    if (!active_) return true;
    if (!changes_.empty()) LogEvent("rolling back " + std::to_string(changes_.size()) + " changes");
    // Closed first so the journal file can be deleted or replaced below.
    CloseJournal();
    std::vector<Change> kept;  // replaced files whose earlier contents stay in the backup folder
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
        // Only replaced files whose backup still exists are kept; other failures are logged by
        // Undo and passed over.
        if (!Undo(*it) && it->kind == Kind::FileReplaced && Exists(BackupPath(it->backup))) kept.push_back(*it);
    }
    changes_.clear();
    active_ = false;
    // The result is true even when some other undo failed; only a kept backup makes it false. The
    // folder goes only if it is empty.
    if (kept.empty()) {
        DeleteFileA(JournalPath().c_str());
        RemoveDirectoryA(backupFolder_.c_str());
        return true;
    }
    // What is left, for a later attempt and for whoever looks: the journal lists the backups.
    std::reverse(kept.begin(), kept.end());
    if (!WriteJournal(kept)) LogEvent("the rollback journal can't be rewritten: " + WindowsErrorText(GetLastError()));
    LogEvent("replaced files that could not be put back: " + std::to_string(kept.size()) +
             "; their earlier contents stay in " + backupFolder_ + ":");
    for (const Change& change : kept) LogEvent("  " + BackupPath(change.backup) + " is " + change.path);
    return false;
}

void RollbackRecord::Reset() {
    // Only the handle is closed; the journal, backups and folder stay on disk.
    CloseJournal();
    changes_.clear();
    earlierFolders_.clear();
    backupCount_ = 0;
    active_ = false;
}

void RollbackRecord::Commit() {
    if (!active_) return;
    // The journal says so first: from here on nothing is undone, even if the run ends now.
    if (journal_ != INVALID_HANDLE_VALUE) WriteAll(journal_, journal::EncodeRecord({.kind = Kind::Committed}));
    CloseJournal();
    // The journal goes before the backups, so a run that ends midway never finds a journal naming
    // backups already deleted.
    DeleteFileA(JournalPath().c_str());
    for (const Change& change : changes_)
        if (change.kind == Kind::FileReplaced) ForceDelete(BackupPath(change.backup));
    changes_.clear();
    RemoveDirectoryA(backupFolder_.c_str());
    active_ = false;
}

bool RollbackRecord::TakeUpJournal(const std::string& workFolder) {
    // Builds the backup folder path the same way Begin does, so it finds a journal that Begin made
    // for the same work folder.
    Reset();
    backupFolder_ = workFolder;
    if (!backupFolder_.empty() && backupFolder_.back() != '\\') backupFolder_ += '\\';
    backupFolder_ += journal::BACKUP_FOLDER_NAME;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(JournalPath(), bytes, JOURNAL_READ_LIMIT)) {
        const DWORD error = GetLastError();
        LogEvent(IsGone(error) ? "no rollback journal in " + backupFolder_ + ": nothing to undo"
                               : "the rollback journal " + JournalPath() + " can't be read: " + WindowsErrorText(error));
        return false;
    }
    std::optional<journal::Contents> contents = journal::DecodeJournal(bytes);
    if (!contents) {
        LogEvent("the rollback journal " + JournalPath() + " is damaged: nothing can be undone from it, and it stays");
        return false;
    }
    if (contents->cutShort) LogEvent("the journal's last record is incomplete (the run ended while writing it)");
    changes_ = std::move(contents->changes);
    // Set so that Commit and RollBack act on the loaded changes.
    active_ = true;
    if (contents->committed) {
        LogEvent("the journal is of a complete installation: nothing to undo");
        // Commit deletes the journal and the backups its changes name; the result is false since
        // nothing is left to undo.
        Commit();
        return false;
    }
    LogEvent("rollback journal " + JournalPath() + ": " + std::to_string(changes_.size()) +
             " changes of a run that did not finish");
    return true;
}
