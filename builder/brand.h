#pragma once
// The vendor's brand on the setup's programs: the version information that Explorer's file
// properties show (company, product, description, copyright, versions) and the icon, written
// into setup.exe, install.exe and uninstall.exe in place of the runtime's own.
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "builder/pe_resources.h"

namespace builder {

// Texts in UTF-8; an empty text is left out of the resource.
struct VersionInfo {
    std::array<uint16_t, 4> fileVersion{}, productVersion{};  // the numbers of the fixed part
    std::map<std::string, std::string> strings;               // "CompanyName" -> "...", in key order
};

// The version resource's bytes (VS_VERSIONINFO, one string table in US English, Unicode).
std::vector<uint8_t> MakeVersionResource(const VersionInfo& info);
// Reads one back (the strings of its first string table, the fixed part's numbers). False for
// bytes that aren't a version resource or whose nodes run past their parents.
bool ReadVersionResource(std::span<const uint8_t> bytes, VersionInfo& info);

// "1.2.3.4", "2.0", "7": up to four numbers of at most 65535, parts left out are 0. False for
// anything else. With leading set, what follows the leading numbers is ignored ("1.0 beta").
bool ParseVersionNumbers(std::string_view text, std::array<uint16_t, 4>& numbers, bool leading = false);

// The images of an .ico file.
struct IconImage {
    uint8_t width = 0, height = 0, colorCount = 0;
    uint16_t planes = 0, bitCount = 0;
    std::vector<uint8_t> bytes;  // a PNG or a DIB, as the file holds it
};
// False (with a reason) for a file that isn't an icon: a wrong header, no images, an image
// outside the file or one that is neither a PNG nor a bitmap.
bool ParseIconFile(std::span<const uint8_t> file, std::vector<IconImage>& images, std::string& error);

struct Brand {
    VersionInfo version;
    std::vector<IconImage> icon;  // empty: the program keeps its icon
};

// Replaces the program's version resource (every language of it) with the brand's, and, with
// an icon, its own icon (the first icon group, the one Explorer shows; it keeps its name, so
// the program still finds it) with the brand's. Other resources stay as they were.
bool ApplyBrand(std::vector<uint8_t>& image, const Brand& brand, std::string& error);

}  // namespace builder
