#include "install/actions/rollback.h"

#include <shellapi.h>
#include <shlwapi.h>

#include "install/actions/action_messages.h"

namespace {

constexpr const char* BACKUP_FOLDER_NAME = "~vnbak";

// Deletes a file, also a read-only one (one call in the common case).
void ForceDelete(const std::string& path) {
    if (DeleteFileA(path.c_str()) || GetLastError() != ERROR_ACCESS_DENIED) return;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
}

// The deepest ancestor of subKey (or subKey itself) that does not exist yet; empty when it
// exists whole.
std::string FirstMissingKey(HKEY root, const std::string& subKey) {
    size_t at = 0;
    while (at <= subKey.size()) {
        size_t end = subKey.find('\\', at);
        if (end == std::string::npos) end = subKey.size();
        const std::string prefix = subKey.substr(0, end);
        HKEY key = nullptr;
        if (RegOpenKeyExA(root, prefix.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return prefix;
        RegCloseKey(key);
        at = end + 1;
    }
    return {};
}

}  // namespace

RollbackRecord& Rollback() {
    static RollbackRecord record;
    return record;
}

void RollbackRecord::Begin(const std::string& workFolder) {
    changes_.clear();
    for (const std::string& folder : earlierFolders_) changes_.emplace_back(Kind::FolderCreated, folder);
    earlierFolders_.clear();
    backupCount_ = 0;
    backupFolder_ = workFolder;
    if (!backupFolder_.empty() && backupFolder_.back() != '\\') backupFolder_ += '\\';
    backupFolder_ += BACKUP_FOLDER_NAME;
    active_ = true;
}

std::string RollbackRecord::NextBackupPath() {
    CreateDirectoryA(backupFolder_.c_str(), nullptr);
    return backupFolder_ + "\\" + std::to_string(++backupCount_) + ".bak";
}

void RollbackRecord::FileCreated(const std::string& path) {
    if (active_) changes_.emplace_back(Kind::FileCreated, path);
}

void RollbackRecord::FolderCreated(const std::string& path) {
    if (active_) changes_.emplace_back(Kind::FolderCreated, path);
}

void RollbackRecord::FolderMadeEarlier(const std::string& path) {
    earlierFolders_.push_back(path);
}

void RollbackRecord::FolderTreeCreated(const std::string& path) {
    if (active_) changes_.emplace_back(Kind::FolderTreeCreated, path);
}

bool RollbackRecord::KeepBeforeReplacing(const std::string& path) {
    if (!active_) return true;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    const std::string backup = NextBackupPath();
    // A rename keeps content, dates and attributes in one step; across volumes, a copy.
    if (!MoveFileA(path.c_str(), backup.c_str()) && !CopyFileA(path.c_str(), backup.c_str(), TRUE)) {
        LogEvent("can't keep " + path + " before replacing it: " + WindowsErrorText(GetLastError()));
        return false;
    }
    Change change{Kind::FileReplaced, path, backup};
    change.attributes = attributes;
    changes_.push_back(std::move(change));
    return true;
}

void RollbackRecord::PutBackLast() {
    if (!active_ || changes_.empty() || changes_.back().kind != Kind::FileReplaced) return;
    const Change change = changes_.back();
    changes_.pop_back();
    if (GetFileAttributesA(change.path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        DeleteFileA(change.backup.c_str());  // it was copied: the original is still in place
        return;
    }
    MoveFileA(change.backup.c_str(), change.path.c_str());
}

bool RollbackRecord::BeforeWriting(const std::string& path) {
    if (!active_) return true;
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        FileCreated(path);
        return true;
    }
    const DWORD attributes = GetFileAttributesA(path.c_str());
    const std::string backup = NextBackupPath();
    if (!CopyFileA(path.c_str(), backup.c_str(), TRUE)) return false;
    Change change{Kind::FileReplaced, path, backup};
    change.attributes = attributes;
    changes_.push_back(std::move(change));
    return true;
}

void RollbackRecord::KeyCreated(HKEY root, const std::string& subKey) {
    if (!active_) return;
    const std::string missing = FirstMissingKey(root, subKey);
    if (missing.empty()) return;
    Change change{Kind::KeyCreated, missing};
    change.root = root;
    changes_.push_back(std::move(change));
}

void RollbackRecord::ValueSet(HKEY root, const std::string& subKey, const std::string& name) {
    if (!active_) return;
    Change change{Kind::ValueSet, subKey};
    change.root = root;
    change.valueName = name;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD size = 0;
        if (RegQueryValueExA(key, name.c_str(), nullptr, &change.type, nullptr, &size) == ERROR_SUCCESS) {
            change.data.resize(size);
            change.existed = RegQueryValueExA(key, name.c_str(), nullptr, &change.type,
                                              change.data.empty() ? nullptr : change.data.data(), &size) == ERROR_SUCCESS;
            change.data.resize(size);
        }
        RegCloseKey(key);
    }
    changes_.push_back(std::move(change));
}

void RollbackRecord::RollBack() {
    if (!active_) return;
    if (!changes_.empty()) LogEvent("rolling back " + std::to_string(changes_.size()) + " changes");
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
        const Change& change = *it;
        bool undone = true;
        std::string what;
        switch (change.kind) {
        case Kind::FileCreated:
            what = "remove created file " + change.path;
            SetFileAttributesA(change.path.c_str(), FILE_ATTRIBUTE_NORMAL);
            undone = DeleteFileA(change.path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
            break;
        case Kind::FileReplaced:
            what = "restore " + change.path;
            SetFileAttributesA(change.path.c_str(), FILE_ATTRIBUTE_NORMAL);
            undone = MoveFileExA(change.backup.c_str(), change.path.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
            if (undone) SetFileAttributesA(change.path.c_str(), change.attributes);
            break;
        case Kind::FolderCreated:
            what = "remove created folder " + change.path;
            undone = RemoveDirectoryA(change.path.c_str()) != 0;
            break;
        case Kind::FolderTreeCreated: {
            what = "remove created folder " + change.path;
            std::string from = change.path;
            from.push_back('\0');  // the shell's lists end with two zero bytes
            SHFILEOPSTRUCTA remove = {};
            remove.wFunc = FO_DELETE;
            remove.pFrom = from.c_str();
            remove.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
            undone = SHFileOperationA(&remove) == 0;
            break;
        }
        case Kind::KeyCreated:
            what = "remove created key " + change.path;
            undone = SHDeleteKeyA(change.root, change.path.c_str()) == ERROR_SUCCESS;
            break;
        case Kind::ValueSet: {
            what = "restore value " + change.path + " [" + change.valueName + "]";
            HKEY key = nullptr;
            if (RegOpenKeyExA(change.root, change.path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
                undone = !change.existed;  // the key went with the value
                break;
            }
            undone = change.existed ? RegSetValueExA(key, change.valueName.c_str(), 0, change.type,
                                                     change.data.empty() ? nullptr : change.data.data(),
                                                     static_cast<DWORD>(change.data.size())) == ERROR_SUCCESS
                                    : RegDeleteValueA(key, change.valueName.c_str()) == ERROR_SUCCESS;
            RegCloseKey(key);
            break;
        }
        }
        if (undone) {
            LogEvent("rollback: " + what);
        } else {
            LogEvent("rollback: can't " + what + ": " + WindowsErrorText(GetLastError()));
        }
    }
    changes_.clear();
    RemoveDirectoryA(backupFolder_.c_str());
    active_ = false;
}

void RollbackRecord::Reset() {
    changes_.clear();
    earlierFolders_.clear();
    active_ = false;
}

void RollbackRecord::Commit() {
    if (!active_) return;
    for (const Change& change : changes_)
        if (change.kind == Kind::FileReplaced) ForceDelete(change.backup);
    changes_.clear();
    RemoveDirectoryA(backupFolder_.c_str());
    active_ = false;
}
