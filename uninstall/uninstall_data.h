#pragma once
// UninstallData: the fixed-size block inside uninstall.exe that carries everything the
// uninstaller removes and every text it shows. This header is the one home of the block's
// layout; the filler on the vendor's side includes it to write the same bytes.
//
//   offset 0     4 bytes      the marker in an empty uninstaller, zero in a filled copy
//   offset 4     4 bytes      zero
//   offset 8     10000 bytes  twelve zero-terminated strings end to end, then zero
#include <array>
#include <cstddef>
#include <string_view>

namespace uninstall {

inline constexpr std::size_t kMarkerSize = 4;
inline constexpr char kMarkerByte = '@';  // the marker is four of these
inline constexpr std::size_t kStringAreaOffset = 8;
inline constexpr std::size_t kStringAreaSize = 10000;
inline constexpr std::size_t kBlockSize = kStringAreaOffset + kStringAreaSize;  // 10008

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
inline constexpr std::size_t kFieldCount = 12;

// Each field is a view into the string area it was read from (without its terminating zero).
struct UninstallData {
    std::array<std::string_view, kFieldCount> fields{};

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
};

// Splits a string area (normally the kStringAreaSize bytes at block offset 8) into the twelve
// fields. Never reads past area + size: a string that reaches the end without a zero ends
// there, and a field that would begin beyond the end is empty.
UninstallData ReadUninstallData(const char* area, std::size_t size);

// The uninstaller's own block, read in place (defined only in uninstall.exe).
UninstallData LoadUninstallData();

}  // namespace uninstall
