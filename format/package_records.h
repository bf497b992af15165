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

namespace format {

enum PackageRecordTag : uint32_t {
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
};

}  // namespace format
