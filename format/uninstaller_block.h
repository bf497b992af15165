#pragma once
// The uninstaller's data block: a fixed-size block inside uninstall.exe that carries everything
// the uninstaller removes and every text it shows. The filler on the vendor's side writes it,
// the uninstaller reads it in place.
//
//   offset 0     4 bytes      the marker in an empty uninstaller, zero in a filled copy
//   offset 4     4 bytes      zero
//   offset 8     10000 bytes  twelve zero-terminated strings end to end, then zero
//
// After that zero the area may carry tagged records (format/extension_records.h; their kinds in
// format/uninstall_records.h), ended by the zeros that fill the rest of the area. A block
// without them is read as it always was.
#include <array>
#include <cstddef>
#include <string_view>

#include "format/extension_records.h"

namespace format::uninstaller_block {

inline constexpr std::size_t MARKER_SIZE = 4;
inline constexpr char MARKER_BYTE = '@';  // the marker is four of these
inline constexpr std::size_t STRING_AREA_OFFSET = 8;
inline constexpr std::size_t STRING_AREA_SIZE = 10000;
inline constexpr std::size_t BLOCK_SIZE = STRING_AREA_OFFSET + STRING_AREA_SIZE;
static_assert(MARKER_SIZE <= STRING_AREA_OFFSET);
static_assert(BLOCK_SIZE == 10008);

// The twelve strings, in block order.
enum class Field : std::size_t {
    FileList,
    RegistryList,
    GroupName,
    DesktopLinks,
    SendToLinks,
    StartMenuLinks,
    StartupLinks,
    Title,
    ConfirmMessage,
    InUseMessage,
    SuccessMessage,
    ErrorMessage,
};
inline constexpr std::size_t FIELD_COUNT = 12;
static_assert(static_cast<std::size_t>(Field::ErrorMessage) == FIELD_COUNT - 1);

// Each field is a view into the string area it was read from (without its terminating zero).
struct UninstallData {
    std::array<std::string_view, FIELD_COUNT> fields{};

    std::string_view operator[](Field f) const { return fields[static_cast<std::size_t>(f)]; }
    std::string_view FileList() const { return (*this)[Field::FileList]; }
    std::string_view RegistryList() const { return (*this)[Field::RegistryList]; }
    std::string_view GroupName() const { return (*this)[Field::GroupName]; }
    std::string_view DesktopLinks() const { return (*this)[Field::DesktopLinks]; }
    std::string_view SendToLinks() const { return (*this)[Field::SendToLinks]; }
    std::string_view StartMenuLinks() const { return (*this)[Field::StartMenuLinks]; }
    std::string_view StartupLinks() const { return (*this)[Field::StartupLinks]; }
    std::string_view Title() const { return (*this)[Field::Title]; }
    std::string_view ConfirmMessage() const { return (*this)[Field::ConfirmMessage]; }
    std::string_view InUseMessage() const { return (*this)[Field::InUseMessage]; }
    std::string_view SuccessMessage() const { return (*this)[Field::SuccessMessage]; }
    std::string_view ErrorMessage() const { return (*this)[Field::ErrorMessage]; }

    // The tagged records after the strings (views into the area); recordsDamaged when they run
    // past the area's end: the block must then be refused.
    ExtensionRecords records;
    bool recordsDamaged = false;
};

// Splits a string area (normally the STRING_AREA_SIZE bytes at block offset 8) into the twelve
// fields. Never reads past area + size: a string that reaches the end without a zero ends
// there, and a field that would begin beyond the end is empty. The records, when the area
// holds any, begin after the twelfth string's zero and the zero that follows it.
UninstallData ReadUninstallData(const char* area, std::size_t size);

}  // namespace format::uninstaller_block
