/*
 * Keeps a list of the folders, files, shortcuts, registry keys and values that this run creates,
 * for the uninstaller. On an upgrade, it also removes what the earlier version's list names but
 * this run no longer installs. Begin resets the single record returned by Installed and reads
 * where the package keeps the list's digest. It loads the earlier list only when that list matches
 * the digest held in the registry. While installing, the recording methods feed the builder, but
 * only after Begin has made the record active. Finish drops the earlier files, writes the list
 * beside the uninstaller and its digest into the registry, and RemoveEmptiedFolders runs last to
 * clear folders the upgrade emptied.
 */
#include "install/actions/installed_record.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "common/registry_key.h"
#include "common/system_code_page.h"
#include "format/extension_records.h"
#include "format/package_records.h"
#include "format/rollback_journal.h"
#include "format/text_case.h"
#include "format/text_encoding.h"
#include "install/actions/action_messages.h"
#include "install/actions/registry_text.h"
#include "install/actions/rollback.h"
#include "install/core/setup_program.h"

namespace {

// Matched against each registry entry's value name without regard to case, and also the name of
// the value read back from the registry.
constexpr std::string_view UNINSTALL_STRING_VALUE = "UninstallString";
constexpr const char* NEW_LIST_SUFFIX = ".new";  // a list being written
// An earlier uninstaller or list larger than this is not read (the list of a million files
// takes some tens of megabytes).
constexpr DWORD EARLIER_FILE_LIMIT = 256u << 20;
// Room for a digest's text (64 digits) and more, so that a longer value is seen as damaged.
constexpr size_t DIGEST_TEXT_BUFFER = 80;

// The system ANSI code page's lead-byte test, in the form the list builder takes.
bool IsLeadByte(unsigned char c) {
    return IsDBCSLeadByte(c) != 0;
}

// A predefined root key as the 32-bit number kept in the list.
uint32_t RootNumber(HKEY root) {
    return static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(root));
}

// Goes through LONG because predefined key handles are sign-extended 32-bit values, so a 64-bit
// build gets back the same handle that RootNumber truncated.
HKEY RootKey(uint32_t number) {
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(number)));
}

bool PathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Existence probe for a key, opened for reading only; Finish hands these probes to TakeUpEarlier.
bool KeyExists(uint32_t root, const std::string& subKey) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(RootKey(root), subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

bool ValueExists(uint32_t root, const std::string& subKey, const std::string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(RootKey(root), subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    const bool there = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return there;
}

// The uninstaller that the Add/Remove Programs entry of this package names now: the
// UninstallString the package writes, as an earlier installation left it (quotes taken off).
std::string EarlierUninstaller() {
    // Only the first entry that names UninstallString under a known root is used: if its key can't
    // be opened or its value isn't a string, the result is empty and later entries are not tried.
    const PackageBlock& block = Program().package.block(RegistryText);
    if (!block.present()) return {};
    for (const RegistryEntry& entry : ParseRegistryText(block.bytes())) {
        if (!format::EqualsIgnoringCase(entry.valueName, UNINSTALL_STRING_VALUE)) continue;
        const KeyPathParts key = SplitKeyPath(entry.keyPath);
        if (!key.root) continue;
        HKEY opened = nullptr;
        if (RegOpenKeyExA(common::PredefinedKey(*key.root), std::string(key.subKey).c_str(), 0, KEY_READ, &opened) !=
            ERROR_SUCCESS)
            return {};
        // The two zeroed bytes beyond the size given to the query keep the text terminated even
        // when the stored value has no terminating zero.
        char text[PATH_BUFFER_SIZE + 2] = {};
        DWORD size = PATH_BUFFER_SIZE;
        DWORD type = 0;
        const bool read = RegQueryValueExA(opened, std::string(UNINSTALL_STRING_VALUE).c_str(), nullptr, &type,
                                           reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS &&
                          type == REG_SZ;
        RegCloseKey(opened);
        if (!read) return {};
        std::string path(text);
        if (path.size() >= 2 && path.front() == '"') {
            const size_t close = path.find('"', 1);
            path = path.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        }
        return path;
    }
    return {};
}

// The text of a string value; nothing when the key or the value is missing or not a string.
std::optional<std::string> ReadStringValue(HKEY root, const std::string& subKey, const std::string& name) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return std::nullopt;
    // One byte less than the buffer is offered, so the text always ends in zero. A value of that
    // size or longer makes the query fail with ERROR_MORE_DATA and counts as missing.
    char text[DIGEST_TEXT_BUFFER] = {};
    DWORD size = sizeof text - 1;
    DWORD type = 0;
    const bool read = RegQueryValueExA(opened, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text), &size) ==
                          ERROR_SUCCESS &&
                      type == REG_SZ;
    RegCloseKey(opened);
    if (!read) return std::nullopt;
    return std::string(text);
}

// The earlier installation's list, when its Add/Remove Programs entry holds the list's digest
// and the list matches it; empty otherwise (nothing is dropped then), with the reason logged.
installed::InstalledList ReadEarlierList(HKEY root, const std::string& subKey, const std::string& valueName) {
    const std::string uninstaller = EarlierUninstaller();
    // With no earlier uninstaller on disk there is nothing to upgrade: the result is empty,
    // without a log line.
    if (uninstaller.empty() || !PathExists(uninstaller)) return {};
    std::vector<uint8_t> bytes;
    const std::string listPath = installed::InstalledListPath(uninstaller);
    // Every later failure logs its reason and returns an empty list, so Finish drops no file.
    const auto nothing = [&](const std::string& why) {
        LogEvent("earlier installation " + uninstaller + ": " + why + "; no earlier file is removed");
        return installed::InstalledList{};
    };
    const std::optional<std::string> text = ReadStringValue(root, subKey, valueName);
    if (!text) return nothing("its Add/Remove Programs entry has no digest of an installed list");
    const std::optional<format::Sha256Digest> expected = installed::DigestOfText(*text);
    if (!expected) return nothing("its Add/Remove Programs entry's digest of the installed list is damaged");
    // The digest text is checked before the file is read, and the whole file's digest before
    // decoding, so a list that differs from the recorded one is never decoded.
    if (!ReadWholeFile(listPath, bytes, EARLIER_FILE_LIMIT))
        return nothing("its list " + listPath + " can't be read: " + WindowsErrorText(GetLastError()));
    if (installed::ListDigest(bytes) != *expected)
        return nothing("its list " + listPath + " is not the one its installation recorded");
    installed::InstalledList list;
    if (const installed::ListProblem problem = installed::DecodeInstalledList(bytes, list);
        problem != installed::ListProblem::None)
        return nothing("its list " + listPath + ": " + installed::DescribeListProblem(problem));
    LogEvent("earlier installation " + uninstaller + ": its list names " + std::to_string(list.files.size()) +
             " files and shortcuts");
    return list;
}

// Writes in chunks of at most 1 MiB, advancing by what each call wrote: 2.5 MiB goes as 1, 1 and
// 0.5 MiB. A call that writes nothing counts as a failure, so the loop can't spin.
bool WriteAll(HANDLE file, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(bytes.size() < (1u << 20) ? bytes.size() : (1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes = bytes.subspan(written);
    }
    return true;
}

// The list whole at path: a new file beside it (a link of that name is deleted, never
// followed), then renamed over it.
bool WriteListFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string partial = path + NEW_LIST_SUFFIX;
    // Both names are registered with the rollback before either file changes.
    if (!Rollback().BeforeWriting(partial) || !Rollback().BeforeWriting(path)) return false;
    // A leftover partial file is deleted first; CREATE_NEW then fails rather than write into
    // anything that could not be deleted.
    DeleteFileA(partial.c_str());
    HANDLE file = CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // The file is flushed and closed before the rename, so the renamed list holds every byte; the
    // close runs even after a failed write.
    bool written = WriteAll(file, bytes) && FlushFileBuffers(file);
    written = CloseHandle(file) && written;
    if (written && MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // The error survives the cleanup delete, because Finish logs it.
    const DWORD error = GetLastError();
    DeleteFileA(partial.c_str());
    SetLastError(error);
    return false;
}

// The list's digest into the Add/Remove Programs entry, recorded for the rollback (an upgrade's
// Cancel puts the earlier digest back).
bool WriteDigest(HKEY root, const std::string& subKey, const std::string& name, const format::Sha256Digest& digest) {
    // Both changes are registered with the rollback before the key is created or opened.
    if (!Rollback().KeyCreated(root, subKey) || !Rollback().ValueSet(root, subKey, name)) return false;
    HKEY opened = nullptr;
    LONG result = RegCreateKeyA(root, subKey.c_str(), &opened);
    if (result == ERROR_SUCCESS) {
        const std::string text = installed::DigestText(digest);
        // The length counts the terminating zero, as REG_SZ data needs.
        result = RegSetValueExA(opened, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>(text.size() + 1));
        RegCloseKey(opened);
    }
    // The registry result becomes the last error, so Finish can report it through GetLastError.
    SetLastError(static_cast<DWORD>(result));
    return result == ERROR_SUCCESS;
}

// Case-folded strings of one package record, empty when the package lacks that record; IsKeptFile
// and IsKeptValue look folded names up here.
std::unordered_set<std::string> FoldedStrings(const format::PackageFile& package, uint32_t tag) {
    std::unordered_set<std::string> set;
    if (const auto record = package.records.Find(tag))
        for (std::string_view text : format::SplitRecordStrings(*record)) set.insert(format::FoldedCase(text));
    return set;
}

}  // namespace

// The one record of the process, made on first use.
InstalledRecord& Installed() {
    static InstalledRecord record;
    return record;
}

void InstalledRecord::Begin() {
    const SetupProgram& program = Program();
    // Every field is reset first, so the record stays inactive and records nothing when Begin
    // returns early.
    builder_ = installed::InstalledListBuilder(IsLeadByte);
    earlier_ = {};
    active_ = false;
    keptFiles_ = FoldedStrings(program.package, format::KEPT_FILES);
    keptValues_ = FoldedStrings(program.package, format::KEPT_VALUES);
    keptOut_.clear();
    std::string entry;
    // Nothing is kept when no record names the digest's place or when the package makes no
    // uninstaller.
    if (!format::FindRecordText(program.package.records, format::PACKAGE_RECORD_INSTALLED_LIST_ENTRY, entry) ||
        program.package.settings.CreateUninstaller == 0)
        return;
    // A UTF-8 package whose texts were converted into the system's code page: the entry's
    // key names the key the registry text (converted) writes.
    if (!program.package.utf8Text &&
        format::TextEncodingOf(program.package.records, format::PACKAGE_RECORD_TEXT_ENCODING) ==
            format::TextEncoding::Utf8) {
        std::string converted;
        std::vector<char32_t> missing;
        // If a character can't be held in the code page, the key can't be named as the registry
        // text writes it, so the record stays inactive.
        if (!common::Utf8ToAnsiCodePage(entry, converted, missing)) {
            LogEvent("the package's place for the installed list's digest can't be named in this code page: no list is kept");
            return;
        }
        entry = std::move(converted);
    }
    // The entry is a key path, ";", then a value name. For "…\Software\App;ListDigest",
    // digestKeyPath_ keeps the whole key path for the log, digestKey_ the part after the root, and
    // digestValue_ "ListDigest".
    const size_t semicolon = entry.find(';');
    const KeyPathParts key = SplitKeyPath(std::string_view(entry).substr(0, semicolon));
    // Rejected are: no ";", an unknown root, a bare root with no subkey, or nothing after the ";".
    if (semicolon == std::string::npos || !key.root || key.subKey.empty() || semicolon + 1 == entry.size()) {
        LogEvent("the package's place for the installed list's digest (" + entry + ") is no registry value: no list is kept");
        return;
    }
    digestRoot_ = common::PredefinedKey(*key.root);
    digestKeyPath_ = entry.substr(0, semicolon);
    digestKey_ = std::string(key.subKey);
    digestValue_ = entry.substr(semicolon + 1);
    active_ = true;
    // Read only once the place is known, because the earlier digest is looked up there.
    earlier_ = ReadEarlierList(digestRoot_, digestKey_, digestValue_);
}

bool InstalledRecord::IsKeptFile(std::string_view destination) const {
    // Destinations match without regard to case; the empty check skips the folding when the
    // package keeps no file.
    return !keptFiles_.empty() && keptFiles_.contains(format::FoldedCase(destination));
}

bool InstalledRecord::IsKeptValue(std::string_view keyPath, std::string_view name) const {
    // A kept value is named as key path, ";", value name, folded like the package's strings.
    return !keptValues_.empty() && keptValues_.contains(format::FoldedCase(std::string(keyPath) + ";" + std::string(name)));
}

void InstalledRecord::KeepOut(const std::string& path) {
    // A path kept out here is skipped by FilePlaced in any letter case.
    keptOut_.insert(format::FoldedCase(path));
}

void InstalledRecord::FolderCreated(const std::string& path) {
    // Each recording method does nothing while the record is inactive.
    if (active_) builder_.FolderCreated(path);
}

void InstalledRecord::FilePlaced(const std::string& path, installed::FileKind kind) {
    if (active_ && (keptOut_.empty() || !keptOut_.contains(format::FoldedCase(path)))) builder_.FilePlaced(path, kind);
}

void InstalledRecord::FileKept(const std::string& path) {
    if (active_) builder_.FileKept(path);
}

void InstalledRecord::BeforeWritingValue(HKEY root, const std::string& subKey, const std::string& name) {
    if (!active_) return;
    // The loop takes the length of missing as the end of the first level to record. With subKey
    // "A\B\C" and missing "A\B", it records "A\B", then "A\B\C"; an empty missing records no key.
    const std::string missing = FirstMissingKey(root, subKey);
    // Every level from the first missing one down is made by this run.
    for (size_t end = missing.size(); !missing.empty();) {
        builder_.KeyCreated(RootNumber(root), subKey.substr(0, end));
        if (end >= subKey.size()) break;
        end = subKey.find('\\', end + 1);
        if (end == std::string::npos) end = subKey.size();
    }
    // The value is recorded whether or not any key was made.
    builder_.ValueWritten(RootNumber(root), subKey, name);
}

void InstalledRecord::RemoveEmptiedFolders() {
    // Only an upgrade, whose earlier list named files, gets here. It runs after the commit and
    // makes no rollback call.
    if (!active_ || earlier_.files.empty()) return;
    const installed::InstalledList& list = builder_.list();
    // Goes from the last recorded folder to the first, so a folder recorded after its parent is
    // tried before it. RemoveDirectoryA fails on a folder that isn't empty, so only emptied ones
    // go.
    for (uint32_t i = static_cast<uint32_t>(list.folders.size()); i-- != 0;) {
        if (!list.folders[i].created) continue;
        const std::string path = list.FolderPath(i);
        if (RemoveDirectoryA(path.c_str())) LogEvent("folder " + path + ": removed, the upgrade left it empty");
    }
}

bool InstalledRecord::Finish(const std::string& uninstallerPath) {
    // An inactive record writes nothing and does not fail the installation.
    if (!active_) return true;
    // What the earlier version placed and this one does not: moved into the backups.
    unsigned dropped = 0;
    for (const std::string& path : builder_.FilesToDrop(earlier_)) {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        // A path that is gone, or is now a folder, is passed over silently.
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        // Counted as removed only when the path is gone after being kept for the rollback.
        if (Rollback().KeepBeforeReplacing(path) && !PathExists(path)) {
            LogEvent("file " + path + ": removed (the earlier version installed it, this one does not)");
            ++dropped;
        } else {
            LogEvent("file " + path + ": the earlier version installed it, this one does not, but it can't be removed: " +
                     WindowsErrorText(GetLastError()));
        }
    }
    if (dropped != 0) LogEvent("earlier files removed: " + std::to_string(dropped));
    // The digest's value is the installation's too: it goes with the entry.
    BeforeWritingValue(digestRoot_, digestKey_, digestValue_);
    // The probes let TakeUpEarlier test whether each folder, file, key and value of the earlier
    // list exists now.
    builder_.TakeUpEarlier(earlier_, {.folder = PathExists,
                                      .file = PathExists,
                                      .key = KeyExists,
                                      .value = ValueExists});
    // The digest is taken of these very bytes, so the next run's check matches only the list
    // exactly as written.
    const std::vector<uint8_t> bytes = installed::EncodeInstalledList(builder_.list());
    const std::string listPath = installed::InstalledListPath(uninstallerPath);
    // The list goes to disk before its digest, so a failed list write leaves the registry's digest
    // untouched.
    if (!WriteListFile(listPath, bytes)) {
        LogEvent("the installed list " + listPath + " can't be written: " + WindowsErrorText(GetLastError()));
        return false;
    }
    const std::string where = digestKeyPath_ + " [" + digestValue_ + "]";
    if (!WriteDigest(digestRoot_, digestKey_, digestValue_, installed::ListDigest(bytes))) {
        LogEvent("the installed list's digest can't be written into " + where + ": " + WindowsErrorText(GetLastError()));
        return false;
    }
    LogEvent("installed list's digest: " + where);
    const installed::InstalledList& list = builder_.list();
    LogEvent("installed list " + listPath + ": " + std::to_string(list.files.size()) + " files and shortcuts, " +
             std::to_string(list.folders.size()) + " folders, " + std::to_string(list.keys.size()) + " keys, " +
             std::to_string(list.values.size()) + " values");
    return true;
}
