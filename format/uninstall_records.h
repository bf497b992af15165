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
    // 2 - 9 are kept for the texts' languages.
    // The SHA-256 of the installed list beside the uninstaller (format/installed_list.h):
    // LIST_DIGEST_SIZE bytes. The builder writes the record first in the area, its bytes zero
    // (the room that install fills once the list is written). An uninstaller whose block has
    // the record removes exactly what the list names and refuses a list that is missing or
    // does not match; one without it removes what the block's lists name.
    INSTALLED_LIST_DIGEST = 100,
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
