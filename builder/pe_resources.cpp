/*
 * Reads and replaces the resources of a Windows PE program held in memory. ReadLayout checks the
 * headers and collects their offsets and sections into a Layout, and ResourceSection finds the
 * section where the resource directory begins. ReadResources walks the three-level tree (type,
 * name, language) with TreeReader into a flat list of Resource values. WriteResources regroups
 * such a list into ordered maps and has BuildSection lay out a fresh section at the old section's
 * address. It then splices that section over the old one, moves a following base-relocation
 * section, and fixes the header sizes and the checksum.
 */
#include "builder/pe_resources.h"

#include <algorithm>
#include <map>
#include <set>
#include <type_traits>

#include "format/little_endian.h"

namespace builder::pe {
namespace {

using format::Load16;
using format::Load32;
using format::Store16;
using format::Store32;

// The file's headers (the layouts of the Windows headers).
constexpr std::size_t DOS_SIGNATURE_SIZE = 2;
constexpr std::size_t PE_OFFSET_FIELD = 0x3C;
constexpr uint32_t PE_SIGNATURE = 0x00004550;  // "PE\0\0"
constexpr std::size_t FILE_HEADER_SIZE = 20;
constexpr std::size_t FILE_HEADER_SECTION_COUNT = 2;
constexpr std::size_t FILE_HEADER_SYMBOL_TABLE = 8;
constexpr std::size_t FILE_HEADER_SYMBOL_COUNT = 12;
constexpr std::size_t FILE_HEADER_OPTIONAL_SIZE = 16;
constexpr uint16_t OPTIONAL_MAGIC_PE32 = 0x10B;
constexpr uint16_t OPTIONAL_MAGIC_PE32_PLUS = 0x20B;
// These are field offsets from the start of the optional header, the same in PE32 and PE32+ up to
// the checksum. The data directories' count lies at a different offset in each of the two.
constexpr std::size_t OPTIONAL_INITIALIZED_DATA = 8;
constexpr std::size_t OPTIONAL_SECTION_ALIGNMENT = 32;
constexpr std::size_t OPTIONAL_FILE_ALIGNMENT = 36;
constexpr std::size_t OPTIONAL_IMAGE_SIZE = 56;
constexpr std::size_t OPTIONAL_CHECKSUM = 64;
constexpr std::size_t OPTIONAL_DIRECTORY_COUNT_PE32 = 92;
constexpr std::size_t OPTIONAL_DIRECTORY_COUNT_PE32_PLUS = 108;
constexpr std::size_t DATA_DIRECTORY_SIZE = 8;
constexpr uint32_t DIRECTORY_RESOURCE = 2;
constexpr uint32_t DIRECTORY_SECURITY = 4;
constexpr uint32_t DIRECTORY_BASE_RELOCATION = 5;
constexpr std::size_t SECTION_HEADER_SIZE = 40;
constexpr std::size_t SECTION_VIRTUAL_SIZE = 8;
constexpr std::size_t SECTION_VIRTUAL_ADDRESS = 12;
constexpr std::size_t SECTION_RAW_SIZE = 16;
constexpr std::size_t SECTION_RAW_POINTER = 20;

// The resource tree.
constexpr std::size_t RESOURCE_DIRECTORY_SIZE = 16;
constexpr std::size_t RESOURCE_DIRECTORY_NAMED_COUNT = 12;
constexpr std::size_t RESOURCE_DIRECTORY_ID_COUNT = 14;
constexpr std::size_t RESOURCE_ENTRY_SIZE = 8;
constexpr std::size_t RESOURCE_DATA_ENTRY_SIZE = 16;
// In an entry's name field, the high bit marks an offset to a name. In its target field, it marks
// an offset to a subdirectory rather than to a data entry.
constexpr uint32_t RESOURCE_HIGH_BIT = 0x80000000u;
constexpr int RESOURCE_TREE_LEVELS = 3;  // type, name, language
constexpr std::size_t RESOURCE_DATA_ALIGNMENT = 8;

struct Section {
    std::size_t header = 0;  // offset of its header in the file
    uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawPointer = 0;
    // The end uses the larger of the virtual and raw sizes, so the section covers all its raw
    // bytes. ReadLayout rejects sections whose end wraps past 32 bits.
    uint32_t VirtualEnd() const { return virtualAddress + std::max(virtualSize, rawSize); }
};

// Holds offsets into the image found by ReadLayout. DirectoryRva and DirectorySize read the image
// on every call, so they must be given the same image, and they return 0 for a directory beyond
// the count.
struct Layout {
    std::size_t optional = 0;     // offset of the optional header
    std::size_t directories = 0;  // offset of the data directories
    uint32_t directoryCount = 0;
    uint32_t sectionAlignment = 0, fileAlignment = 0;
    std::vector<Section> sections;

    uint32_t DirectoryRva(std::span<const uint8_t> image, uint32_t which) const {
        return which < directoryCount ? Load32(image.data() + directories + which * DATA_DIRECTORY_SIZE) : 0;
    }
    uint32_t DirectorySize(std::span<const uint8_t> image, uint32_t which) const {
        return which < directoryCount ? Load32(image.data() + directories + which * DATA_DIRECTORY_SIZE + 4) : 0;
    }
    // The section an address lies in, or -1.
    int SectionOf(uint32_t rva) const {
        for (std::size_t i = 0; i < sections.size(); ++i)
            if (rva >= sections[i].virtualAddress && rva < sections[i].VirtualEnd()) return static_cast<int>(i);
        return -1;
    }
};

// The check is written as size <= size - offset so that offset + size cannot overflow. An empty
// range at the very end fits.
bool Fits(std::span<const uint8_t> image, std::size_t offset, std::size_t size) {
    return offset <= image.size() && size <= image.size() - offset;
}

// A generic error is set up front so every early false reports it; it is cleared only on success.
// The checks run in order: the MZ mark, then the PE signature at the offset stored at
// PE_OFFSET_FIELD, then the section count and optional header size, then the magic that picks
// where the directory count lies, then the alignments and the section table.
bool ReadLayout(std::span<const uint8_t> image, Layout& layout, std::string& error) {
    error = "not a Windows program (PE file)";
    if (!Fits(image, 0, PE_OFFSET_FIELD + 4) || image[0] != 'M' || image[1] != 'Z') return false;
    static_assert(DOS_SIGNATURE_SIZE == 2);
    const std::size_t pe = Load32(image.data() + PE_OFFSET_FIELD);
    if (!Fits(image, pe, 4 + FILE_HEADER_SIZE) || Load32(image.data() + pe) != PE_SIGNATURE) return false;
    const std::size_t fileHeader = pe + 4;
    const std::size_t sectionCount = Load16(image.data() + fileHeader + FILE_HEADER_SECTION_COUNT);
    const std::size_t optionalSize = Load16(image.data() + fileHeader + FILE_HEADER_OPTIONAL_SIZE);
    layout.optional = fileHeader + FILE_HEADER_SIZE;
    if (!Fits(image, layout.optional, optionalSize) || optionalSize < OPTIONAL_DIRECTORY_COUNT_PE32 + 4) return false;
    const uint16_t magic = Load16(image.data() + layout.optional);
    std::size_t countField = 0;
    if (magic == OPTIONAL_MAGIC_PE32) countField = OPTIONAL_DIRECTORY_COUNT_PE32;
    else if (magic == OPTIONAL_MAGIC_PE32_PLUS) countField = OPTIONAL_DIRECTORY_COUNT_PE32_PLUS;
    else return false;
    if (optionalSize < countField + 4) return false;
    layout.directoryCount = Load32(image.data() + layout.optional + countField);
    layout.directories = layout.optional + countField + 4;
    // The directories must fit inside the optional header. With an optionalSize of 224 and the
    // PE32 count field at 92, at most (224 - 96) / 8 = 16 directories are allowed.
    if (layout.directoryCount > (optionalSize - countField - 4) / DATA_DIRECTORY_SIZE) return false;
    layout.sectionAlignment = Load32(image.data() + layout.optional + OPTIONAL_SECTION_ALIGNMENT);
    layout.fileAlignment = Load32(image.data() + layout.optional + OPTIONAL_FILE_ALIGNMENT);
    const auto isPowerOfTwo = [](uint32_t n) { return n != 0 && (n & (n - 1)) == 0; };
    // Zero alignments are refused here, which keeps later AlignUp calls from dividing by zero.
    if (!isPowerOfTwo(layout.sectionAlignment) || !isPowerOfTwo(layout.fileAlignment)) return false;
    const std::size_t table = layout.optional + optionalSize;
    if (!Fits(image, table, sectionCount * SECTION_HEADER_SIZE)) return false;
    layout.sections.clear();
    for (std::size_t i = 0; i < sectionCount; ++i) {
        Section s;
        s.header = table + i * SECTION_HEADER_SIZE;
        const uint8_t* h = image.data() + s.header;
        s.virtualSize = Load32(h + SECTION_VIRTUAL_SIZE);
        s.virtualAddress = Load32(h + SECTION_VIRTUAL_ADDRESS);
        s.rawSize = Load32(h + SECTION_RAW_SIZE);
        s.rawPointer = Load32(h + SECTION_RAW_POINTER);
        if (!Fits(image, s.rawPointer, s.rawSize) || s.VirtualEnd() < s.virtualAddress) return false;
        layout.sections.push_back(s);
    }
    error.clear();
    return true;
}

// The resource section's bytes.
struct ResourceArea {
    std::span<const uint8_t> bytes;
};

class TreeReader {
public:
    TreeReader(std::span<const uint8_t> image, const Layout& layout, ResourceArea area, std::vector<Resource>& out)
        : image_(image), layout_(layout), area_(area), out_(out) {}

    // Descends recursively: level 0 entries give the type, level 1 the name and level 2 the
    // language, and path is overwritten for each sibling as the walk goes. Offsets are relative to
    // the section. seen_ refuses a directory reached twice, which stops loops. Only level 2
    // entries may point at data entries.
    bool Directory(std::size_t offset, int level, Resource& path) {
        if (!seen_.insert(offset).second) return Fail("a resource directory is reached twice");
        if (!Fits(area_.bytes, offset, RESOURCE_DIRECTORY_SIZE)) return Fail("a resource directory lies outside the section");
        const uint8_t* d = area_.bytes.data() + offset;
        const std::size_t count = std::size_t{Load16(d + RESOURCE_DIRECTORY_NAMED_COUNT)} + Load16(d + RESOURCE_DIRECTORY_ID_COUNT);
        if (!Fits(area_.bytes, offset + RESOURCE_DIRECTORY_SIZE, count * RESOURCE_ENTRY_SIZE))
            return Fail("a resource directory's entries run past the section");
        for (std::size_t i = 0; i < count; ++i) {
            const uint8_t* e = d + RESOURCE_DIRECTORY_SIZE + i * RESOURCE_ENTRY_SIZE;
            const uint32_t name = Load32(e);
            const uint32_t target = Load32(e + 4);
            ResourceId id;
            if (name & RESOURCE_HIGH_BIT) {
                if (!ReadName(name & ~RESOURCE_HIGH_BIT, id.text)) return false;
                if (id.text.empty()) return Fail("a resource has an empty name");
            } else {
                if (name > UINT16_MAX) return Fail("a resource number is out of range");
                id.number = static_cast<uint16_t>(name);
            }
            if (level == 0) path.type = id;
            else if (level == 1) path.name = id;
            else path.language = id.number;
            const bool isDirectory = (target & RESOURCE_HIGH_BIT) != 0;
            if (isDirectory != (level + 1 < RESOURCE_TREE_LEVELS))
                return Fail("the resource tree does not have three levels (type, name, language)");
            if (isDirectory) {
                if (!Directory(target & ~RESOURCE_HIGH_BIT, level + 1, path)) return false;
            } else if (!Data(target, path)) {
                return false;
            }
        }
        return true;
    }

    const std::string& error() const { return error_; }

private:
    bool Fail(const std::string& message) {
        error_ = message;
        return false;
    }
    // A name is a 16-bit count of UTF-16 units followed by the units, at an offset relative to the
    // section.
    bool ReadName(std::size_t offset, std::u16string& text) {
        if (!Fits(area_.bytes, offset, 2)) return Fail("a resource name lies outside the section");
        const std::size_t length = Load16(area_.bytes.data() + offset);
        if (!Fits(area_.bytes, offset + 2, length * 2)) return Fail("a resource name runs past the section");
        text.clear();
        for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(Load16(area_.bytes.data() + offset + 2 + 2 * i)));
        return true;
    }
    // A data entry holds the data's RVA, its size and a code page. The RVA is mapped through the
    // section table, and the data must lie within that section's raw bytes, not in the part that
    // exists only in memory.
    bool Data(std::size_t offset, Resource& path) {
        if (!Fits(area_.bytes, offset, RESOURCE_DATA_ENTRY_SIZE)) return Fail("a resource's data entry lies outside the section");
        const uint8_t* e = area_.bytes.data() + offset;
        const uint32_t rva = Load32(e), size = Load32(e + 4);
        const int at = layout_.SectionOf(rva);
        if (at < 0) return Fail("a resource's data lies outside the program");
        const Section& s = layout_.sections[static_cast<std::size_t>(at)];
        const std::size_t inSection = rva - s.virtualAddress;
        if (inSection > s.rawSize || size > s.rawSize - inSection) return Fail("a resource's data runs past its section");
        Resource resource = path;
        resource.codePage = Load32(e + 8);
        const auto data = image_.subspan(s.rawPointer + inSection, size);
        resource.data.assign(data.begin(), data.end());
        out_.push_back(std::move(resource));
        return true;
    }

    std::span<const uint8_t> image_;
    const Layout& layout_;
    ResourceArea area_;
    std::vector<Resource>& out_;
    std::set<std::size_t> seen_;
    std::string error_;
};

// The resource section: the section the resource directory begins, which it must begin.
int ResourceSection(std::span<const uint8_t> image, const Layout& layout, std::string& error) {
    // The whole section is rebuilt on write, so the directory must begin exactly at a section's
    // first address. An RVA of 0 means there is no resource directory.
    const uint32_t rva = layout.DirectoryRva(image, DIRECTORY_RESOURCE);
    if (rva == 0) {
        error = "the program has no resources";
        return -1;
    }
    const int at = layout.SectionOf(rva);
    if (at < 0 || layout.sections[static_cast<std::size_t>(at)].virtualAddress != rva) {
        error = "the program's resources don't begin a section of their own";
        return -1;
    }
    return at;
}

// Orders ids as the format asks: names first (by their text, ignoring ASCII case), numbers after.
struct IdOrder {
    static std::u16string Upper(const std::u16string& s) {
        std::u16string u = s;
        for (char16_t& c : u)
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        return u;
    }
    bool operator()(const ResourceId& a, const ResourceId& b) const {
        if (a.IsNumber() != b.IsNumber()) return !a.IsNumber();
        if (a.IsNumber()) return a.number < b.number;
        const auto ua = Upper(a.text), ub = Upper(b.text);
        return ua != ub ? ua < ub : a.text < b.text;
    }
};

using LanguageMap = std::map<uint16_t, const Resource*>;
using NameMap = std::map<ResourceId, LanguageMap, IdOrder>;
using TypeMap = std::map<ResourceId, NameMap, IdOrder>;

std::size_t AlignUp(std::size_t n, std::size_t alignment) { return (n + alignment - 1) / alignment * alignment; }

// The section's bytes for the tree, placed at the address rva.
bool BuildSection(const TypeMap& tree, uint32_t rva, std::vector<uint8_t>& out, std::string& error) {
    // Sizes first: directories, then names, then data entries, then data.
    std::size_t directories = RESOURCE_DIRECTORY_SIZE + tree.size() * RESOURCE_ENTRY_SIZE;
    // Lays the section out in four regions: the directories with their entries, then the names,
    // then the 16-byte data entries from a 4-aligned start, then the data, each piece 8-aligned.
    // For one numbered type, name and language with 10 data bytes: the directories take 3 × 24 =
    // 72 bytes, the entries start at 72, the data starts at 88, and the total is AlignUp(98, 8) =
    // 104.
    std::size_t names = 0, leaves = 0;
    const auto nameSize = [](const ResourceId& id) { return id.IsNumber() ? 0 : 2 + 2 * id.text.size(); };
    for (const auto& [type, byName] : tree) {
        names += nameSize(type);
        directories += RESOURCE_DIRECTORY_SIZE + byName.size() * RESOURCE_ENTRY_SIZE;
        for (const auto& [name, byLanguage] : byName) {
            names += nameSize(name);
            directories += RESOURCE_DIRECTORY_SIZE + byLanguage.size() * RESOURCE_ENTRY_SIZE;
            leaves += byLanguage.size();
        }
    }
    const std::size_t namesAt = directories;
    const std::size_t entriesAt = AlignUp(namesAt + names, 4);
    std::size_t dataAt = AlignUp(entriesAt + leaves * RESOURCE_DATA_ENTRY_SIZE, RESOURCE_DATA_ALIGNMENT);
    std::size_t total = dataAt;
    for (const auto& [type, byName] : tree)
        for (const auto& [name, byLanguage] : byName)
            for (const auto& [language, resource] : byLanguage) total = AlignUp(total + resource->data.size(), RESOURCE_DATA_ALIGNMENT);
    // Directory offsets carry the high bit as a flag, so the section must stay below 2^31 bytes.
    // rva + total must also fit 32 bits, since each data entry stores rva plus an offset.
    if (total > UINT32_MAX / 2 || rva > UINT32_MAX - total) {
        error = "the resources are too large";
        return false;
    }
    out.assign(total, 0);

    std::size_t nextDirectory = 0, nextName = namesAt, nextEntry = entriesAt, nextData = dataAt;
    // A number goes straight into the entry with the high bit clear. A name is written at the next
    // free name slot, and its offset is returned with the high bit set.
    const auto putName = [&](const ResourceId& id) -> uint32_t {
        if (id.IsNumber()) return id.number;
        const std::size_t at = nextName;
        Store16(out.data() + at, static_cast<uint16_t>(id.text.size()));
        for (std::size_t i = 0; i < id.text.size(); ++i) Store16(out.data() + at + 2 + 2 * i, id.text[i]);
        nextName += nameSize(id);
        return static_cast<uint32_t>(at) | RESOURCE_HIGH_BIT;
    };
    // A directory of count entries; returns where its entries begin.
    const auto putDirectory = [&](auto const& children) {
        const std::size_t at = nextDirectory;
        std::size_t named = 0;
        for (const auto& child : children) {
            if constexpr (std::is_same_v<std::decay_t<decltype(child.first)>, ResourceId>) named += child.first.IsNumber() ? 0 : 1;
        }
        Store16(out.data() + at + RESOURCE_DIRECTORY_NAMED_COUNT, static_cast<uint16_t>(named));
        Store16(out.data() + at + RESOURCE_DIRECTORY_ID_COUNT, static_cast<uint16_t>(children.size() - named));
        nextDirectory += RESOURCE_DIRECTORY_SIZE + children.size() * RESOURCE_ENTRY_SIZE;
        return at + RESOURCE_DIRECTORY_SIZE;
    };
    // Breadth first: the root, then every type's directory, then every name's.
    std::size_t rootEntry = putDirectory(tree);
    std::vector<std::pair<std::size_t, const NameMap*>> typeDirectories;
    for (const auto& [type, byName] : tree) {
        Store32(out.data() + rootEntry, putName(type));
        Store32(out.data() + rootEntry + 4, static_cast<uint32_t>(nextDirectory) | RESOURCE_HIGH_BIT);
        rootEntry += RESOURCE_ENTRY_SIZE;
        typeDirectories.emplace_back(putDirectory(byName), &byName);
    }
    std::vector<std::pair<std::size_t, const LanguageMap*>> nameDirectories;
    for (auto [entry, byName] : typeDirectories) {
        for (const auto& [name, byLanguage] : *byName) {
            Store32(out.data() + entry, putName(name));
            Store32(out.data() + entry + 4, static_cast<uint32_t>(nextDirectory) | RESOURCE_HIGH_BIT);
            entry += RESOURCE_ENTRY_SIZE;
            nameDirectories.emplace_back(putDirectory(byLanguage), &byLanguage);
        }
    }
    // Leaf entries point at data entries with the high bit clear. Each data entry holds rva plus
    // the data's offset, the data's size and the code page. The data advances in the same
    // 8-aligned steps used to compute total.
    for (auto [entry, byLanguage] : nameDirectories) {
        for (const auto& [language, resource] : *byLanguage) {
            Store32(out.data() + entry, language);
            Store32(out.data() + entry + 4, static_cast<uint32_t>(nextEntry));
            entry += RESOURCE_ENTRY_SIZE;
            Store32(out.data() + nextEntry, static_cast<uint32_t>(rva + nextData));
            Store32(out.data() + nextEntry + 4, static_cast<uint32_t>(resource->data.size()));
            Store32(out.data() + nextEntry + 8, resource->codePage);
            nextEntry += RESOURCE_DATA_ENTRY_SIZE;
            std::copy(resource->data.begin(), resource->data.end(), out.begin() + static_cast<std::ptrdiff_t>(nextData));
            nextData = AlignUp(nextData + resource->data.size(), RESOURCE_DATA_ALIGNMENT);
        }
    }
    return true;
}

}  // namespace

// Adds the image as little-endian 16-bit words, folding the carry back after each word, and skips
// the checksum field's two words. An odd final byte gets a zero high byte, and the file length is
// added at the end. For example, 0xFFFF + 0x0002 = 0x10001, which folds to 0x0002.
uint32_t ImageChecksum(std::span<const uint8_t> image, std::size_t checksumOffset) {
    uint64_t sum = 0;
    for (std::size_t i = 0; i < image.size(); i += 2) {
        if (i == checksumOffset || i == checksumOffset + 2) continue;
        const uint32_t word = image[i] | (i + 1 < image.size() ? image[i + 1] << 8 : 0);
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum + image.size());
}

bool ReadResources(std::span<const uint8_t> image, std::vector<Resource>& resources, std::string& error) {
    Layout layout;
    if (!ReadLayout(image, layout, error)) return false;
    const int at = ResourceSection(image, layout, error);
    if (at < 0) return false;
    const Section& s = layout.sections[static_cast<std::size_t>(at)];
    // Tree offsets are relative to the resource section's raw bytes. The walk starts at the root
    // directory, at offset 0, with an empty path.
    ResourceArea area{image.subspan(s.rawPointer, s.rawSize)};
    resources.clear();
    TreeReader reader(image, layout, area, resources);
    Resource path;
    if (!reader.Directory(0, 0, path)) {
        error = reader.error();
        return false;
    }
    return true;
}

// Refuses any program that cannot be rewritten by replacing the file's tail. The resource section
// must be last in memory and in the file, except for one base-relocation section after it, and
// only an empty symbol table may follow the sections. image is replaced only on success.
bool WriteResources(std::vector<uint8_t>& image, const std::vector<Resource>& resources, std::string& error) {
    Layout layout;
    if (!ReadLayout(image, layout, error)) return false;
    const int at = ResourceSection(image, layout, error);
    if (at < 0) return false;
    // A signature covers the file's bytes, so a program with a certificate table is refused.
    if (layout.DirectorySize(image, DIRECTORY_SECURITY) != 0) {
        error = "the program is signed; its resources must be set before it is signed";
        return false;
    }
    const std::size_t fileHeader = layout.optional - FILE_HEADER_SIZE;
    const uint32_t symbolTable = Load32(image.data() + fileHeader + FILE_HEADER_SYMBOL_TABLE);
    if (Load32(image.data() + fileHeader + FILE_HEADER_SYMBOL_COUNT) != 0) {
        error = "the program carries a symbol table (strip it first)";
        return false;
    }
    const Section resourceSection = layout.sections[static_cast<std::size_t>(at)];
    // What follows the resources in memory: at most the base relocations.
    std::vector<std::size_t> after;
    // These are the sections at higher addresses than the resources. At most one is allowed; it
    // must hold the base-relocation directory, and its raw bytes must come after the resources in
    // the file.
    for (std::size_t i = 0; i < layout.sections.size(); ++i)
        if (layout.sections[i].virtualAddress > resourceSection.virtualAddress) after.push_back(i);
    const uint32_t relocationRva = layout.DirectoryRva(image, DIRECTORY_BASE_RELOCATION);
    if (after.size() > 1 ||
        (after.size() == 1 && (layout.SectionOf(relocationRva) != static_cast<int>(after[0]) ||
                               layout.sections[after[0]].rawPointer < resourceSection.rawPointer))) {
        error = "the program's resources are not its last section (but for the base relocations)";
        return false;
    }
    for (std::size_t i = 0; i < layout.sections.size(); ++i) {
        const Section& s = layout.sections[i];
        const bool moves = static_cast<int>(i) == at || (after.size() == 1 && i == after[0]);
        // Everything from the resources' raw start onward is cut off and rewritten, so no other
        // section with raw bytes may reach that point.
        if (!moves && s.rawSize != 0 && std::size_t{s.rawPointer} + s.rawSize > resourceSection.rawPointer) {
            error = "the program's resources are not its last section in the file";
            return false;
        }
    }
    std::size_t fileEnd = 0;
    for (const Section& s : layout.sections) fileEnd = std::max<std::size_t>(fileEnd, std::size_t{s.rawPointer} + s.rawSize);
    // A stripped program may keep an empty symbol table (its string table's size) after its
    // sections: it goes, and the header no longer points at it.
    const bool emptySymbolsAtEnd = symbolTable != 0 && symbolTable == fileEnd;
    if (fileEnd != image.size() && !emptySymbolsAtEnd) {
        error = "the program carries bytes after its last section";
        return false;
    }

    TypeMap tree;
    for (const Resource& r : resources) {
        if ((!r.type.IsNumber() && r.type.text.size() > UINT16_MAX) || (!r.name.IsNumber() && r.name.text.size() > UINT16_MAX)) {
            error = "a resource name is too long";
            return false;
        }
        // Groups the resources by type, then name, then language, in IdOrder and language order,
        // which also finds duplicates. The maps hold pointers into resources, which must outlive
        // BuildSection.
        if (!tree[r.type][r.name].emplace(r.language, &r).second) {
            error = "two resources of the same type, name and language";
            return false;
        }
    }
    std::vector<uint8_t> section;
    // The new section is placed at the old section's address, so the resource directory's RVA
    // stays the same and only its size changes.
    if (!BuildSection(tree, resourceSection.virtualAddress, section, error)) return false;

    // The raw size is padded to the file alignment: a 0x1234-byte section with an alignment of
    // 0x200 gets 0x1400 raw bytes, with zero padding.
    const std::size_t rawSize = AlignUp(section.size(), layout.fileAlignment);
    // out keeps the image only up to the old resources. The old resources, any empty symbol table
    // and the relocation bytes are dropped; the relocation bytes are appended again below.
    std::vector<uint8_t> out(image.begin(), image.begin() + resourceSection.rawPointer);
    out.insert(out.end(), section.begin(), section.end());
    out.resize(out.size() + rawSize - section.size(), 0);
    Store32(out.data() + resourceSection.header + SECTION_VIRTUAL_SIZE, static_cast<uint32_t>(section.size()));
    Store32(out.data() + resourceSection.header + SECTION_RAW_SIZE, static_cast<uint32_t>(rawSize));
    const std::size_t resourceDirectory = layout.directories + DIRECTORY_RESOURCE * DATA_DIRECTORY_SIZE;
    Store32(out.data() + resourceDirectory + 4, static_cast<uint32_t>(section.size()));
    uint32_t imageEnd = static_cast<uint32_t>(resourceSection.virtualAddress + section.size());
    // The relocation section moves to the next section-aligned address after the new resources,
    // keeping its bytes and sizes, and the relocation directory shifts by the same amount.
    // Resources at 0x3000, now 0x1234 bytes long, with an alignment of 0x1000, put the relocations
    // at 0x5000.
    if (after.size() == 1) {
        const Section& relocations = layout.sections[after[0]];
        const uint32_t newAddress = static_cast<uint32_t>(AlignUp(imageEnd, layout.sectionAlignment));
        const uint32_t newPointer = static_cast<uint32_t>(out.size());
        out.insert(out.end(), image.begin() + relocations.rawPointer,
                   image.begin() + relocations.rawPointer + relocations.rawSize);
        Store32(out.data() + relocations.header + SECTION_VIRTUAL_ADDRESS, newAddress);
        Store32(out.data() + relocations.header + SECTION_RAW_POINTER, newPointer);
        const std::size_t relocationDirectory = layout.directories + DIRECTORY_BASE_RELOCATION * DATA_DIRECTORY_SIZE;
        Store32(out.data() + relocationDirectory, relocationRva - relocations.virtualAddress + newAddress);
        imageEnd = newAddress + std::max(relocations.virtualSize, relocations.rawSize);
    }
    // The symbol-table pointer is cleared because an empty symbol table is not copied.
    Store32(out.data() + fileHeader + FILE_HEADER_SYMBOL_TABLE, 0);
    Store32(out.data() + layout.optional + OPTIONAL_IMAGE_SIZE, static_cast<uint32_t>(AlignUp(imageEnd, layout.sectionAlignment)));
    const uint32_t initialized = Load32(out.data() + layout.optional + OPTIONAL_INITIALIZED_DATA);
    // Initialized data changes by the difference in raw size, and unsigned wraparound handles a
    // shrink as well. 0x5000, with an old raw size of 0x1000 and a new one of 0x1800, becomes
    // 0x5800.
    Store32(out.data() + layout.optional + OPTIONAL_INITIALIZED_DATA,
            static_cast<uint32_t>(initialized - resourceSection.rawSize + rawSize));
    // The checksum is computed last, over the final bytes, skipping its own field.
    Store32(out.data() + layout.optional + OPTIONAL_CHECKSUM, ImageChecksum(out, layout.optional + OPTIONAL_CHECKSUM));
    image = std::move(out);
    return true;
}

}  // namespace builder::pe
