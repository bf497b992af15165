/*
 * Builds the bytes of a minimal x86-64 PE executable for tests. TinyProgram collects the sections
 * in a fixed order: code, data only when given, resources, and relocations on request. It fills
 * the DOS header, PE header and optional header, then writes one section header per part while
 * appending that part's bytes to the file. Running totals of file offset, virtual address and
 * initialized size are kept so the image size and entry point can be written last. The layout
 * offsets TINY_PE_OFFSET, TINY_OPTIONAL_HEADER, TINY_SECTION_TABLE and TINY_DATA_DIRECTORIES come
 * from the header.
 */
#include "tests/support/tiny_program.h"

#include <cstring>
#include <vector>

#include "format/little_endian.h"

namespace test_support {
namespace {

constexpr uint32_t SECTION_ALIGNMENT = 0x1000;
constexpr uint32_t FILE_ALIGNMENT = 0x200;
constexpr uint32_t HEADERS_SIZE = 0x400;
constexpr uint32_t DIRECTORY_COUNT = 16;
constexpr uint32_t DIRECTORY_RESOURCE = 2;
constexpr uint32_t DIRECTORY_BASE_RELOCATION = 5;
constexpr uint32_t SCN_CODE = 0x60000020;
constexpr uint32_t SCN_DATA = 0xC0000040;
constexpr uint32_t SCN_READ_ONLY_DATA = 0x40000040;
constexpr uint32_t SCN_RELOCATIONS = 0x42000040;
constexpr std::size_t RESOURCE_ROOT_SIZE = 16;

// Rounds n up to a multiple of alignment; for example Align(5, 0x200) is 0x200, Align(0x200,
// 0x200) stays 0x200, and Align(0, 0x200) is 0.
uint32_t Align(std::size_t n, uint32_t alignment) {
    return static_cast<uint32_t>((n + alignment - 1) / alignment * alignment);
}

}  // namespace

std::string TinyProgram(const TinyProgramOptions& options) {
    struct Part {
        const char* name;
        std::string bytes;
        uint32_t flags;
    };
    // The code section is always first, so its virtual address is SECTION_ALIGNMENT, which is what
    // the entry point points to at the end.
    std::vector<Part> parts{{".text", options.code, SCN_CODE}};
    if (!options.data.empty()) parts.push_back({".data", options.data, SCN_DATA});
    // Without given resources, the .rsrc section gets RESOURCE_ROOT_SIZE zero bytes, which is
    // still a resource root with no entries.
    parts.push_back({".rsrc", options.resources.empty() ? std::string(RESOURCE_ROOT_SIZE, '\0') : options.resources,
                     SCN_READ_ONLY_DATA});
    // One block of relocations: page 0x1000, two entries.
    if (options.relocations) parts.push_back({".reloc", std::string("\x00\x10\x00\x00\x0c\x00\x00\x00\x08\xa0\x10\xa0", 12), SCN_RELOCATIONS});

    // The headers take HEADERS_SIZE bytes, a multiple of FILE_ALIGNMENT, so every section appended
    // after them starts on a file-aligned offset.
    std::string file(HEADERS_SIZE, '\0');
    auto* b = reinterpret_cast<uint8_t*>(file.data());
    b[0] = 'M', b[1] = 'Z';
    format::Store32(b + 0x3C, TINY_PE_OFFSET);
    std::memcpy(b + TINY_PE_OFFSET, "PE\0\0", 4);
    format::Store16(b + TINY_PE_OFFSET + 4, 0x8664);  // x86-64
    format::Store16(b + TINY_PE_OFFSET + 6, static_cast<uint16_t>(parts.size()));
    format::Store16(b + TINY_PE_OFFSET + 20, 240);  // optional header's size
    format::Store16(b + TINY_PE_OFFSET + 22, 0x22);  // executable, large addresses
    uint8_t* o = b + TINY_OPTIONAL_HEADER;
    format::Store16(o, 0x20B);  // PE32+
    format::Store32(o + 32, SECTION_ALIGNMENT);
    format::Store32(o + 36, FILE_ALIGNMENT);
    format::Store16(o + 40, 6);  // operating system 6.0
    format::Store16(o + 48, 6);  // subsystem 6.0
    format::Store32(o + 60, HEADERS_SIZE);
    format::Store16(o + 68, 2);  // GUI
    format::Store32(o + 108, DIRECTORY_COUNT);

    uint32_t address = SECTION_ALIGNMENT, initialized = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        // Section headers are 40 bytes each, laid out one after another from TINY_SECTION_TABLE in
        // the order of parts.
        uint8_t* h = b + TINY_SECTION_TABLE + i * 40;
        std::memcpy(h, part.name, std::strlen(part.name));
        // The raw size is padded to FILE_ALIGNMENT: a 10-byte code part takes 0x200 bytes of the
        // file and is placed at file offset 0x400.
        const uint32_t rawSize = Align(part.bytes.size(), FILE_ALIGNMENT);
        format::Store32(h + 8, static_cast<uint32_t>(part.bytes.size()));
        format::Store32(h + 12, address);
        format::Store32(h + 16, rawSize);
        // The section's file offset is the current end of the file, because the part's bytes are
        // appended right after this header is written.
        format::Store32(h + 20, static_cast<uint32_t>(file.size()));
        format::Store32(h + 36, part.flags);
        // Every section except code counts towards the size of initialized data, using its
        // file-aligned size.
        if (part.flags != SCN_CODE) initialized += rawSize;
        const std::string_view name = part.name;
        // Only .rsrc and .reloc get a data directory entry, each 8 bytes (address, size) at its
        // directory index.
        const uint32_t directory = name == ".rsrc" ? DIRECTORY_RESOURCE : name == ".reloc" ? DIRECTORY_BASE_RELOCATION : 0;
        if (directory != 0) {
            format::Store32(b + TINY_DATA_DIRECTORIES + directory * 8, address);
            format::Store32(b + TINY_DATA_DIRECTORIES + directory * 8 + 4, static_cast<uint32_t>(part.bytes.size()));
        }
        const std::size_t at = file.size();
        file.resize(at + rawSize, '\0');
        // resize may move the string's buffer, so b has to be taken again before anything is
        // copied through it.
        b = reinterpret_cast<uint8_t*>(file.data());
        std::memcpy(b + at, part.bytes.data(), part.bytes.size());
        // The next section starts at the next SECTION_ALIGNMENT boundary: a 10-byte .text at
        // 0x1000 puts the following section at 0x2000.
        address += Align(part.bytes.size(), SECTION_ALIGNMENT);
    }
    // o still points into the buffer from before the resizes, so it is taken again from the fresh
    // b.
    o = b + TINY_OPTIONAL_HEADER;
    format::Store32(o + 8, initialized);
    // After the loop, address is the end of the last section, rounded to SECTION_ALIGNMENT, which
    // is the size of the loaded image.
    format::Store32(o + 56, address);  // the image's size
    format::Store32(o + 16, SECTION_ALIGNMENT);  // entry point
    return file;
}

}  // namespace test_support
