#pragma once
// The resources of a Windows program (PE32 or PE32+), read and rewritten on any system: the
// build tool puts the vendor's version information and icon into the setup's programs.
//
// Rewriting builds a new resource section from a list of resources and puts it where the old
// one was. Only the base relocations may follow the resource section (as the linker lays the
// programs out); they move with it, since nothing refers to them but their directory entry.
// A signed program (its signature would no longer hold) or one with bytes after its last
// section is refused. The result depends only on the input and the list: no time stamps.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace builder::pe {

// Resource types of the Windows headers.
inline constexpr uint16_t RT_ICON = 3;
inline constexpr uint16_t RT_GROUP_ICON = 14;
inline constexpr uint16_t RT_VERSION = 16;
inline constexpr uint16_t LANGUAGE_ENGLISH_US = 0x0409;
inline constexpr uint32_t CODE_PAGE_UNICODE = 1200;

// A resource's type or name: a number, or a text (held in UTF-16 as the file holds it).
struct ResourceId {
    uint16_t number = 0;
    std::u16string text;  // not empty: a named id, and number is not used
    bool IsNumber() const { return text.empty(); }
    bool operator==(const ResourceId&) const = default;
};

struct Resource {
    ResourceId type, name;
    uint16_t language = 0;
    uint32_t codePage = 0;
    std::vector<uint8_t> data;
};

// Every resource of a program, in the order of its resource tree. False (with a reason) for a
// file that isn't a PE program or whose resource tree is damaged (entries outside the section,
// a tree deeper than three levels or with a loop).
bool ReadResources(std::span<const uint8_t> image, std::vector<Resource>& resources, std::string& error);

// Replaces the program's resources with the list given (sorted as the format asks; the list's
// order does not matter). False (with a reason, image unchanged) when the program can't take
// a new resource section (see above).
bool WriteResources(std::vector<uint8_t>& image, const std::vector<Resource>& resources, std::string& error);

// The checksum of the optional header, over the file as it is (its own field counted as 0).
uint32_t ImageChecksum(std::span<const uint8_t> image, std::size_t checksumOffset);

}  // namespace builder::pe
