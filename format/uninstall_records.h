#pragma once
// The tagged records the uninstaller's data block may carry after its twelve strings
// (format/extension_records.h, format/uninstaller_block.h): one tag per kind of record, each with
// the layout of its bytes. Tags are never reused; a reader passes over a tag it does not know.
//
// Tags are grouped by what they serve:
//     1 -  99   texts and languages
//   100 - 199   what is removed (lists beyond the block, what the setup recorded)
//   130 - 149   programs run, one run at a time
//   200 - 299   the vendor's options
#include <cstdint>

namespace format::uninstaller_block {

enum UninstallRecordTag : uint32_t {
    // The encoding of the twelve strings and of every record's text (format/text_encoding.h).
    // A block without it holds code-page text (the system's ANSI code page).
    UNINSTALL_RECORD_TEXT_ENCODING = 1,
    // The uninstaller's texts in one language (format/language_records.h): one record per
    // language the setup speaks, by the names of the texts of the project file.
    UNINSTALL_RECORD_LANGUAGE = 2,
    // The registry key (full root name, "\\", path) whose DWORD value "Language"
    // (format::LANGUAGE_VALUE_NAME) names the language the installation used.
    UNINSTALL_RECORD_LANGUAGE_KEY = 3,
    // 4 - 9 are kept for the texts' languages.
    // The SHA-256 of the installed list beside the uninstaller (format/installed_list.h):
    // LIST_DIGEST_SIZE bytes. Earlier builds wrote it (install filled the bytes in the
    // installed uninstaller); it is read as before, this build writes INSTALLED_LIST_ENTRY.
    INSTALLED_LIST_DIGEST = 100,
    // Where the installation keeps its installed list's digest: "<key path>;<value name>" as
    // the block's registry list writes an entry
    // ("HKEY_LOCAL_MACHINE\Software\...\Uninstall\<Id>;InstalledListSha256"), in the block's
    // text encoding. An uninstaller whose block has
    // it removes exactly what the list beside it names, and refuses (removing nothing) when the
    // list or the value is missing or they do not match; one without it (nor
    // INSTALLED_LIST_DIGEST) removes what the block's lists name.
    INSTALLED_LIST_ENTRY = 101,
    // One record per program of the project's [UninstallRun] section (format/run_entry.h), run
    // in the project's order before anything is removed.
    UNINSTALL_RECORD_RUN_ENTRY = 130,
    // The uninstaller's texts about programs it runs, other runs and the application, by name
    // (format::FindNamedText; the layout of PACKAGE_RECORD_RUN_TEXTS).
    UNINSTALL_RECORD_RUN_TEXTS = 131,
    // The product's run mutex (format::RunLockName; the text), shared with its setup.
    UNINSTALL_RECORD_RUN_LOCK = 140,
    // The application's mutexes ([Setup] AppMutex), zero-terminated strings end to end.
    UNINSTALL_RECORD_APP_MUTEXES = 141,
};

inline constexpr uint32_t LIST_DIGEST_SIZE = 32;

}  // namespace format::uninstaller_block
