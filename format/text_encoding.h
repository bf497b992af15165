#pragma once
// How a setup package and the uninstaller's block say what encoding their texts are in: a
// tagged record (PACKAGE_RECORD_TEXT_ENCODING, UNINSTALL_RECORD_TEXT_ENCODING) of four bytes,
// the Windows code page number, little-endian. The build tool writes UTF-8 (65001); a file
// without the record is from before it and holds text in the system's ANSI code page, which
// is how it is read.
#include <array>
#include <cstdint>
#include <optional>

#include "format/extension_records.h"
#include "format/little_endian.h"

namespace format {

inline constexpr uint32_t CODE_PAGE_UTF8 = 65001;
inline constexpr std::size_t TEXT_ENCODING_RECORD_SIZE = 4;

inline std::array<uint8_t, TEXT_ENCODING_RECORD_SIZE> TextEncodingRecord(uint32_t codePage) {
    return {static_cast<uint8_t>(codePage), static_cast<uint8_t>(codePage >> 8), static_cast<uint8_t>(codePage >> 16),
            static_cast<uint8_t>(codePage >> 24)};
}

enum class TextEncoding {
    CodePage,  // no record: the system's ANSI code page, as before
    Utf8,
    Unknown,   // a record of another code page or of the wrong size: the file can't be read right
};

inline TextEncoding TextEncodingOf(const ExtensionRecords& records, uint32_t tag) {
    const auto record = records.Find(tag);
    if (!record) return TextEncoding::CodePage;
    if (record->size() != TEXT_ENCODING_RECORD_SIZE) return TextEncoding::Unknown;
    return Load32(record->data()) == CODE_PAGE_UTF8 ? TextEncoding::Utf8 : TextEncoding::Unknown;
}

}  // namespace format
