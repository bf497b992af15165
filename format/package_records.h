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
    // The encoding of every text and name in the package (format/text_encoding.h): the
    // settings' text fields, the string table, the registry text and the page texts. A
    // package without it holds code-page text (the system's ANSI code page).
    PACKAGE_RECORD_TEXT_ENCODING = 1,
    // 2 - 9 are kept for the texts' languages: a table of texts per language sits beside the
    // encoding record and is written in the encoding it names.
};

}  // namespace format
