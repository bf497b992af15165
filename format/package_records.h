#pragma once
// The tagged records a setup package may carry after its string table
// (format/extension_records.h): one tag per kind of record, each with the layout of its bytes.
// Tags are never reused; a reader passes over a tag it does not know, so that a package may
// carry what only a later setup program reads.
//
// Tags are grouped by what they serve:
//     1 -  99   texts and languages
//   100 - 199   files, upgrades and removal
//   200 - 299   the vendor's options: brand, pages, tasks, programs run, one run at a time
#include <cstdint>
#include <string>

#include "format/extension_records.h"

namespace format {

enum PackageRecordTag : uint32_t {
    // The encoding of every text and name in the package (format/text_encoding.h): the
    // settings' text fields, the string table, the registry text and the page texts. A
    // package without it holds code-page text (the system's ANSI code page).
    PACKAGE_RECORD_TEXT_ENCODING = 1,
    // 2 - 9 are kept for the texts' languages: a table of texts per language sits beside the
    // encoding record and is written in the encoding it names.
    // Where the uninstaller takes the installed list's digest: the offset (uint32) in the
    // UninstallerImage block of the INSTALLED_LIST_DIGEST record's bytes
    // (format/uninstall_records.h). A package with it has the setup program record what it
    // makes, write the installed list beside the uninstaller and put the list's SHA-256 there.
    UNINSTALLER_DIGEST_AT = 100,
    // What the uninstaller leaves, so the installed list does not name it: the destinations
    // (as the install file list writes them, "<InstallFolder>\settings.ini") of the files
    // marked keep, zero-terminated strings end to end (format::JoinRecordStrings).
    KEPT_FILES = 101,
    // The same for registry values marked keep: "key path;value name" as the registry text
    // writes them.
    KEPT_VALUES = 102,
    // The project's [Delete] entries (format/delete_entry.h), zero-terminated strings end to end
    // (JoinRecordStrings), in the project's order: removed before the files are copied.
    PACKAGE_RECORD_DELETE_ENTRIES = 110,
    // No bytes. When present, an existing file whose version resource (the fixed file version)
    // is newer than the packaged file's is kept, whatever ExistingFileRule says: a newer shared
    // library is never replaced by an older one.
    PACKAGE_RECORD_KEEP_NEWER_VERSIONS = 111,
    // 120 - 129: the additional tasks (format/setup_tasks.h has their layouts): the page and
    // its tasks, the entries that depend on a task, the key that keeps the user's choice.
    PACKAGE_RECORD_TASKS = 120,
    PACKAGE_RECORD_TASK_ENTRIES = 121,
    PACKAGE_RECORD_TASK_CHOICE_KEY = 122,
    // The line at the bottom left of every wizard page: the vendor's brand (the text, no zero).
    PACKAGE_RECORD_BRAND_TEXT = 200,
    // The application's version as the project gives it, for the log (the text, no zero).
    PACKAGE_RECORD_APPLICATION_VERSION = 201,
};

// The text a one-text record holds (up to a zero byte, if any); nothing when the package has no
// such record.
inline bool FindRecordText(const ExtensionRecords& records, uint32_t tag, std::string& text) {
    const auto bytes = records.Find(tag);
    if (!bytes) return false;
    const auto strings = SplitRecordStrings(*bytes);
    text = strings.empty() ? std::string() : std::string(strings.front());
    return true;
}

}  // namespace format
