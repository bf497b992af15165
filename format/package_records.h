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
    // The project's [Delete] entries (format/delete_entry.h), zero-terminated strings end to end
    // (JoinRecordStrings), in the project's order: removed before the files are copied.
    PACKAGE_RECORD_DELETE_ENTRIES = 110,
    // No bytes. When present, an existing file whose version resource (the fixed file version)
    // is newer than the packaged file's is kept, whatever ExistingFileRule says: a newer shared
    // library is never replaced by an older one.
    PACKAGE_RECORD_KEEP_NEWER_VERSIONS = 111,
};

}  // namespace format
