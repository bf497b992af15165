#pragma once
// The tagged records a setup package may carry after its string table
// (format/extension_records.h): one tag per kind of record, each with the layout of its bytes.
// Tags are never reused; a reader passes over a tag it does not know, so that a package may
// carry what only a later setup program reads.
//
// Tags are grouped by what they serve:
//     1 -  99   texts and languages
//   100 - 119   files, upgrades and removal
//   120 - 149   tasks, programs run, one run at a time
//   200 - 299   the vendor's options: brand, pages
#include <cstdint>
#include <string>

#include "format/extension_records.h"

namespace format {

enum PackageRecordTag : uint32_t {
    // The encoding of every text and name in the package (format/text_encoding.h): the
    // settings' text fields, the string table, the registry text and the page texts. A
    // package without it holds code-page text (the system's ANSI code page).
    PACKAGE_RECORD_TEXT_ENCODING = 1,
    // The texts of one language the setup speaks (format/language_records.h), one record per
    // language in the project's order; the first is the language of the strings and settings
    // above, so that a setup program that knows no languages shows it as it always did.
    PACKAGE_RECORD_LANGUAGE = 2,
    // The registry key (as the registry text names it: "HKEY_LOCAL_MACHINE\...") whose
    // DWORD value LANGUAGE_VALUE_NAME the registry text sets to the first language's id; the
    // setup program writes the id of the language it chose there instead (the Add/Remove
    // Programs entry, which the uninstaller reads to speak the same language).
    PACKAGE_RECORD_LANGUAGE_KEY = 3,
    // No bytes. When present, the setup program lets the user choose the language on a page of
    // its own before the wizard.
    PACKAGE_RECORD_LANGUAGE_PAGE = 4,
    // 5 - 9 are kept for the texts' languages.
    // 100 is retired (earlier builds: where install wrote the list's digest into the uninstaller).
    // What the uninstaller leaves, so the installed list does not name it: the destinations
    // (as the install file list writes them, "<InstallFolder>\settings.ini") of the files
    // marked keep, zero-terminated strings end to end (format::JoinRecordStrings).
    KEPT_FILES = 101,
    // The same for registry values marked keep: "key path;value name" as the registry text
    // writes them.
    KEPT_VALUES = 102,
    // The installed list: "<key path>;<value name>" (the uninstaller's INSTALLED_LIST_ENTRY,
    // format/uninstall_records.h). A package with it has the setup program record what it
    // makes, write the installed list beside the uninstaller and the list's SHA-256 into that
    // value of the Add/Remove Programs entry; the uninstaller is installed as delivered.
    PACKAGE_RECORD_INSTALLED_LIST_ENTRY = 103,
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
    // One record per program of the project's [Run] section, in the project's order
    // (format/run_entry.h): run once the files are in place, before the installation is
    // committed.
    PACKAGE_RECORD_RUN_ENTRY = 130,
    // The texts the setup shows about the programs it runs and about other runs and the
    // application (RunProgress, RunFailedCaption, AlreadyRunningText, AppRunningText, ...), by
    // name: name, text, name, text... as zero-terminated strings (format::FindNamedText).
    PACKAGE_RECORD_RUN_TEXTS = 131,
    // The mutex that one run of this product holds from start to end (format::RunLockName;
    // the text, no zero). A package without it runs whatever else runs.
    PACKAGE_RECORD_RUN_LOCK = 140,
    // The mutexes the application holds while it runs ([Setup] AppMutex), zero-terminated
    // strings end to end: the setup does not install while one of them exists.
    PACKAGE_RECORD_APP_MUTEXES = 141,
    // The line at the bottom left of every wizard page: the vendor's brand (the text, no zero).
    PACKAGE_RECORD_BRAND_TEXT = 200,
    // The application's version as the project gives it, for the log (the text, no zero).
    PACKAGE_RECORD_APPLICATION_VERSION = 201,
};

// The name of the value that holds the language an installation used (a LANGID, REG_DWORD).
inline constexpr const char* LANGUAGE_VALUE_NAME = "Language";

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
