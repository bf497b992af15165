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
