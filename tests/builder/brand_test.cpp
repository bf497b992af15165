// The vendor's brand on a program: version information written and read back, icon files,
// and the program's resource section rebuilt in place (its relocations moved after it, its
// headers kept true), on small programs made by the test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builder/brand.h"
#include "builder/pe_resources.h"
#include "format/little_endian.h"
#include "tests/support/tiny_program.h"

using namespace builder;
using test_support::TINY_DATA_DIRECTORIES;
using test_support::TINY_OPTIONAL_HEADER;
using test_support::TINY_SECTION_TABLE;
using test_support::TinyProgram;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// An .ico file of the given images (each a 40-byte bitmap header and some pixels, or a PNG).
std::vector<uint8_t> IconFile(const std::vector<std::vector<uint8_t>>& images) {
    // The file starts with a 6-byte header followed by one 16-byte directory entry per image. The
    // type at offset 2 is 1, which marks an icon, and the image count sits at offset 4.
    std::vector<uint8_t> file(6 + 16 * images.size(), 0);
    format::Store16(file.data() + 2, 1);
    format::Store16(file.data() + 4, static_cast<uint16_t>(images.size()));
    for (std::size_t i = 0; i < images.size(); ++i) {
        uint8_t* e = file.data() + 6 + 16 * i;
        // Width and height are 16 << i, so the first image is 16 pixels wide and the second 32,
        // which IconFiles checks.
        e[0] = e[1] = static_cast<uint8_t>(16 << i);
        format::Store16(e + 4, 1);
        format::Store16(e + 6, 32);
        format::Store32(e + 8, static_cast<uint32_t>(images[i].size()));
        // Each image's offset is the file size before it is appended, so the images follow the
        // directory in order with no gaps.
        format::Store32(e + 12, static_cast<uint32_t>(file.size()));
        file.insert(file.end(), images[i].begin(), images[i].end());
    }
    return file;
}

std::vector<uint8_t> BitmapImage(uint8_t fill) {
    // The fill byte covers all 104 bytes; only the first four are then overwritten with the header
    // size 40, which marks the image as a bitmap.
    std::vector<uint8_t> image(40 + 64, fill);
    format::Store32(image.data(), 40);
    return image;
}

std::vector<uint8_t> PngImage() {
    // The 8-byte PNG signature is followed by 24 arbitrary bytes; only the signature marks the
    // image as a PNG.
    std::vector<uint8_t> image = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    image.insert(image.end(), 24, 7);
    return image;
}

Brand SampleBrand() {
    Brand brand;
    brand.version.fileVersion = {2, 4, 1, 7};
    brand.version.productVersion = {2, 4, 0, 0};
    brand.version.strings = {{"CompanyName", "Müller & Söhne"},  {"ProductName", "Demo Notes"},
                             {"FileDescription", "Demo Notes Setup"}, {"LegalCopyright", "© 2026 Müller 日本"},
                             {"FileVersion", "2.4.1.7"},           {"ProductVersion", "2.4 beta"}};
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_TRUE(ParseIconFile(IconFile({BitmapImage(1), PngImage()}), brand.icon, error)) << error;
    return brand;
}

// The resources of a program with a given type.
std::vector<pe::Resource> OfType(const std::vector<pe::Resource>& all, uint16_t type) {
    std::vector<pe::Resource> found;
    // Resources whose type is a name rather than a number are never returned.
    for (const auto& r : all)
        if (r.type.IsNumber() && r.type.number == type) found.push_back(r);
    return found;
}

pe::Resource Numbered(uint16_t type, uint16_t name, std::vector<uint8_t> data, uint16_t language = pe::LANGUAGE_ENGLISH_US) {
    pe::Resource r;
    r.type.number = type;
    r.name.number = name;
    r.language = language;
    r.data = std::move(data);
    return r;
}

// A group of one image, as the resource compiler writes it.
std::vector<uint8_t> GroupOf(uint16_t imageId) {
    // A 6-byte group header followed by one 14-byte entry. All fields are zero except the type
    // (1), the count (1), and the image id in the entry's last two bytes at offset 12.
    std::vector<uint8_t> group(6 + 14, 0);
    format::Store16(group.data() + 2, 1);
    format::Store16(group.data() + 4, 1);
    format::Store16(group.data() + 6 + 12, imageId);
    return group;
}

// A program as the runtime's look: its own icon (group 102, image 1), a button's icon (group
// 134, image 2), a version resource of ours, a manifest and a named resource.
std::vector<uint8_t> RuntimeLikeProgram() {
    // The code text is searched for later to prove the code section stays where it was after
    // resources are rewritten.
    std::vector<uint8_t> image = Bytes(TinyProgram("the program's code"));
    std::vector<pe::Resource> resources = {
        Numbered(pe::RT_ICON, 1, BitmapImage(0xAA)),      Numbered(pe::RT_ICON, 2, BitmapImage(0xBB)),
        Numbered(pe::RT_GROUP_ICON, 102, GroupOf(1)),     Numbered(pe::RT_GROUP_ICON, 134, GroupOf(2)),
        Numbered(pe::RT_VERSION, 1, Bytes("Vantoril")),   Numbered(24, 1, Bytes("<assembly/>")),
    };
    // The text name set next is what distinguishes this resource; the test reads it back as
    // name.text.
    pe::Resource named = Numbered(300, 0, Bytes("gradient"));
    named.name.text = u"GBLUE";
    resources.push_back(named);
    std::string error;
    EXPECT_TRUE(pe::WriteResources(image, resources, error)) << error;
    return image;
}

// Each data directory entry is 8 bytes, with field 0 the address and field 1 the size. Index 2 is
// the resource table, 4 the certificate table and 5 the base relocations.
uint32_t Directory(const std::vector<uint8_t>& image, int which, int field) {
    return format::Load32(image.data() + TINY_DATA_DIRECTORIES + which * 8 + field * 4);
}
// Section headers are 40 bytes each: offset 8 is the virtual size, 12 the virtual address, 16 the
// raw data size and 20 the raw data's file offset.
uint32_t SectionField(const std::vector<uint8_t>& image, int section, int offset) {
    return format::Load32(image.data() + TINY_SECTION_TABLE + section * 40 + offset);
}

TEST(Brand, VersionResourceReadsBackWithItsTextsAndNumbers) {
    const Brand brand = SampleBrand();
    VersionInfo back;
    ASSERT_TRUE(ReadVersionResource(MakeVersionResource(brand.version), back));
    EXPECT_EQ(back.strings, brand.version.strings);
    EXPECT_EQ(back.fileVersion, brand.version.fileVersion);
    EXPECT_EQ(back.productVersion, brand.version.productVersion);

    // An empty text is left out, not written as an empty value.
    VersionInfo sparse = brand.version;
    sparse.strings["LegalCopyright"] = "";
    ASSERT_TRUE(ReadVersionResource(MakeVersionResource(sparse), back));
    EXPECT_FALSE(back.strings.contains("LegalCopyright"));
    EXPECT_EQ(back.strings.at("CompanyName"), "Müller & Söhne");
}

TEST(Brand, VersionResourceIsLaidOutAsWindowsReadsIt) {
    const std::vector<uint8_t> bytes = MakeVersionResource(SampleBrand().version);
    // 92 bytes = a 6-byte header + "VS_VERSION_INFO" and its terminator (32 bytes) + 2 bytes
    // padding to 40 + the 52-byte fixed part. So offset 92 starts the first child block.
    ASSERT_GE(bytes.size(), 92u);
    EXPECT_EQ(format::Load16(bytes.data()), bytes.size());  // the root's length is the whole
    EXPECT_EQ(format::Load16(bytes.data() + 2), 52);        // the fixed part
    // "VS_VERSION_INFO" in UTF-16, then padding to 4, then the fixed part's signature.
    EXPECT_EQ(std::memcmp(bytes.data() + 6, u"VS_VERSION_INFO", 30), 0);
    EXPECT_EQ(format::Load32(bytes.data() + 40), 0xFEEF04BDu);
    // At offset 40 come the signature, then the struct version, then the file version's high half
    // at 48 (major 2, minor 4) and its low half at 52 (1, 7).
    EXPECT_EQ(format::Load32(bytes.data() + 48), 0x00020004u);  // 2.4
    EXPECT_EQ(format::Load32(bytes.data() + 52), 0x00010007u);  // .1.7
}

TEST(Brand, DamagedVersionResourcesAreRefusedWithoutReadingPastThem) {
    const std::vector<uint8_t> bytes = MakeVersionResource(SampleBrand().version);
    VersionInfo back;
    // Every prefix shorter than the whole resource must be refused, which exercises each length
    // check.
    for (std::size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(ReadVersionResource(std::span(bytes.data(), size), back)) << size;
    std::vector<uint8_t> child = bytes;
    // This is the first child's length field; 0xFFFF claims more bytes than the root holds.
    format::Store16(child.data() + 92, 0xFFFF);  // the string information's length past the root
    EXPECT_FALSE(ReadVersionResource(child, back));
}

TEST(Brand, VersionNumbers) {
    struct Case {
        const char* text;
        bool leading;
        bool ok;
        std::array<uint16_t, 4> numbers;
    };
    const Case cases[] = {
        {"1.2.3.4", false, true, {1, 2, 3, 4}},  {"2.0", false, true, {2, 0, 0, 0}},
        {"7", false, true, {7, 0, 0, 0}},        {"65535.0.0.65535", false, true, {65535, 0, 0, 65535}},
        {"65536", false, false, {}},             {"1.2.3.4.5", false, false, {}},
        {"1.0 beta", false, false, {}},          {"1.0 beta", true, true, {1, 0, 0, 0}},
        {"beta", true, false, {}},               {"", false, false, {}},
        {"1..2", false, false, {}},              {"3.1-rc2", true, true, {3, 1, 0, 0}},
        {"-1", false, false, {}},
    };
    for (const auto& c : cases) {
        // Filling with 9s shows that every slot is written: "7" must give {7, 0, 0, 0}, not leave
        // old values in the missing parts.
        std::array<uint16_t, 4> numbers{9, 9, 9, 9};
        EXPECT_EQ(ParseVersionNumbers(c.text, numbers, c.leading), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(numbers, c.numbers) << c.text;
        }
    }
}

TEST(Brand, IconFiles) {
    std::vector<IconImage> images;
    std::string error;
    ASSERT_TRUE(ParseIconFile(IconFile({BitmapImage(3), PngImage()}), images, error)) << error;
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].width, 16);
    EXPECT_EQ(images[1].width, 32);
    EXPECT_EQ(images[0].bytes, BitmapImage(3));
    EXPECT_EQ(images[1].bytes, PngImage());

    struct Case {
        std::vector<uint8_t> file;
        const char* error;
    };
    std::vector<uint8_t> cursor = IconFile({BitmapImage(1)});
    // Type 2 marks a cursor file, which must be refused as not an icon.
    cursor[2] = 2;
    std::vector<uint8_t> outside = IconFile({BitmapImage(1)});
    // Image size 1000 reaches past the file's end.
    format::Store32(outside.data() + 6 + 8, 1000);
    std::vector<uint8_t> shortDirectory = IconFile({BitmapImage(1)});
    // A count of 40 needs a 646-byte directory, longer than the whole file.
    format::Store16(shortDirectory.data() + 4, 40);
    const Case cases[] = {
        {{}, "not an icon file"},
        {cursor, "not an icon file"},
        {IconFile({}), "1 to 64 images"},
        {outside, "lies outside it"},
        {shortDirectory, "ends inside its directory"},
        {IconFile({Bytes("GIF89a not a picture of an icon")}), "neither a PNG nor a bitmap"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ParseIconFile(c.file, images, error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(PeResources, ResourcesWrittenReadBackInTheFormatsOrder) {
    const std::vector<uint8_t> image = RuntimeLikeProgram();
    std::vector<pe::Resource> back;
    std::string error;
    ASSERT_TRUE(pe::ReadResources(image, back, error)) << error;
    // Seven resources: two images, two groups, the version, the manifest (type 24) and the named
    // type 300, returned by ascending type number, so type 300 comes last.
    ASSERT_EQ(back.size(), 7u);
    // Types by number, names before numbers within a type.
    EXPECT_EQ(back[0].type.number, pe::RT_ICON);
    EXPECT_EQ(back[2].type.number, pe::RT_GROUP_ICON);
    EXPECT_EQ(back[2].name.number, 102);
    EXPECT_EQ(back[6].type.number, 300);
    EXPECT_EQ(back[6].name.text, u"GBLUE");
    EXPECT_EQ(back[6].data, Bytes("gradient"));
    // The code is where it was.
    EXPECT_NE(std::string(image.begin(), image.end()).find("the program's code"), std::string::npos);
}

TEST(PeResources, BrandReplacesVersionAndOwnIconAndKeepsTheRest) {
    std::vector<uint8_t> image = RuntimeLikeProgram();
    const Brand brand = SampleBrand();
    std::string error;
    ASSERT_TRUE(ApplyBrand(image, brand, error)) << error;
    std::vector<pe::Resource> back;
    ASSERT_TRUE(pe::ReadResources(image, back, error)) << error;

    const auto versions = OfType(back, pe::RT_VERSION);
    ASSERT_EQ(versions.size(), 1u);
    VersionInfo info;
    ASSERT_TRUE(ReadVersionResource(versions[0].data, info));
    EXPECT_EQ(info.strings, brand.version.strings);
    // The old version data must be gone from the file entirely, not just unlinked from the tree.
    EXPECT_EQ(std::string(image.begin(), image.end()).find("Vantoril"), std::string::npos);

    const auto groups = OfType(back, pe::RT_GROUP_ICON);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name.number, 102);
    EXPECT_EQ(groups[1].name.number, 134);
    EXPECT_EQ(groups[1].data, GroupOf(2));  // the button's icon is untouched
    // The count at offset 4 of the replaced group is now 2, one entry per image in the brand's
    // icon.
    ASSERT_EQ(format::Load16(groups[0].data.data() + 4), 2);
    const auto icons = OfType(back, pe::RT_ICON);
    const auto image_ = [&](uint16_t id) -> std::vector<uint8_t> {
        for (const auto& r : icons)
            if (r.name.number == id) return r.data;
        return {};
    };
    // Group entries are 14 bytes with the image id at offset 12. The first two entries must point
    // at images holding the brand's bitmap and PNG bytes.
    EXPECT_EQ(image_(format::Load16(groups[0].data.data() + 6 + 12)), brand.icon[0].bytes);
    EXPECT_EQ(image_(format::Load16(groups[0].data.data() + 6 + 14 + 12)), brand.icon[1].bytes);
    EXPECT_EQ(image_(2), BitmapImage(0xBB));
    // Image 1 belonged only to group 102, so replacing that group removes it; image 2 stays for
    // group 134.
    EXPECT_TRUE(image_(1).empty());  // the replaced icon's image is gone
    EXPECT_EQ(OfType(back, 24).size(), 1u);
    EXPECT_EQ(OfType(back, 300).size(), 1u);

    // Without an icon, the program keeps its own.
    std::vector<uint8_t> plain = RuntimeLikeProgram();
    Brand versionOnly = brand;
    versionOnly.icon.clear();
    ASSERT_TRUE(ApplyBrand(plain, versionOnly, error)) << error;
    ASSERT_TRUE(pe::ReadResources(plain, back, error)) << error;
    // With an empty icon list, group 102 still holds GroupOf(1), and both original images remain.
    EXPECT_EQ(OfType(back, pe::RT_GROUP_ICON)[0].data, GroupOf(1));
    EXPECT_EQ(OfType(back, pe::RT_ICON).size(), 2u);
}

TEST(PeResources, AGrownSectionMovesTheRelocationsAndKeepsTheHeadersTrue) {
    std::vector<uint8_t> image = RuntimeLikeProgram();
    const std::vector<uint8_t> before = image;
    // .text, .rsrc, .reloc
    const uint32_t relocationBytes = SectionField(before, 2, 8);
    const std::vector<uint8_t> relocations(before.begin() + SectionField(before, 2, 20),
                                           before.begin() + SectionField(before, 2, 20) + relocationBytes);
    std::vector<pe::Resource> resources;
    std::string error;
    ASSERT_TRUE(pe::ReadResources(image, resources, error)) << error;
    // 70000 bytes is far more than one 0x1000 page, so the resource section must grow past where
    // the relocation section began.
    resources.push_back(Numbered(10, 7, std::vector<uint8_t>(70000, 0x5A)));  // larger than a page
    ASSERT_TRUE(pe::WriteResources(image, resources, error)) << error;

    const uint32_t resourceAddress = SectionField(image, 1, 12), resourceSize = SectionField(image, 1, 8);
    EXPECT_EQ(resourceAddress, SectionField(before, 1, 12));
    EXPECT_GT(resourceSize, 70000u);
    EXPECT_EQ(Directory(image, 2, 0), resourceAddress);
    EXPECT_EQ(Directory(image, 2, 1), resourceSize);
    const uint32_t relocationAddress = SectionField(image, 2, 12);
    // After the rewrite the relocations must start on a page boundary at or after the resources'
    // end. Their raw data must follow the resources' raw data directly and come out unchanged. The
    // file must end with them.
    EXPECT_GE(relocationAddress, resourceAddress + resourceSize);
    EXPECT_EQ(relocationAddress % 0x1000, 0u);
    EXPECT_EQ(Directory(image, 5, 0), relocationAddress);
    const uint32_t pointer = SectionField(image, 2, 20);
    EXPECT_EQ(pointer, SectionField(image, 1, 20) + SectionField(image, 1, 16));
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + pointer, image.begin() + pointer + relocationBytes), relocations);
    EXPECT_EQ(image.size(), pointer + SectionField(image, 2, 16));
    // At optional header offset 56 is the image size; this expects the relocations to take exactly
    // one page after their new address.
    EXPECT_EQ(format::Load32(image.data() + TINY_OPTIONAL_HEADER + 56), relocationAddress + 0x1000);  // image size
    // The checksum at offset 64 is recomputed with that field itself skipped.
    EXPECT_EQ(format::Load32(image.data() + TINY_OPTIONAL_HEADER + 64),
              pe::ImageChecksum(image, TINY_OPTIONAL_HEADER + 64));
    std::vector<pe::Resource> back;
    ASSERT_TRUE(pe::ReadResources(image, back, error)) << error;
    EXPECT_EQ(OfType(back, 10)[0].data, std::vector<uint8_t>(70000, 0x5A));
}

TEST(PeResources, TheSameInputGivesTheSameBytes) {
    // Two separate builds must give identical bytes, and branding an already branded program must
    // change nothing.
    std::vector<uint8_t> a = RuntimeLikeProgram(), b = RuntimeLikeProgram();
    std::string error;
    ASSERT_TRUE(ApplyBrand(a, SampleBrand(), error)) << error;
    ASSERT_TRUE(ApplyBrand(b, SampleBrand(), error)) << error;
    EXPECT_EQ(a, b);
    // Branding twice gives what branding once gave.
    std::vector<uint8_t> twice = a;
    ASSERT_TRUE(ApplyBrand(twice, SampleBrand(), error)) << error;
    EXPECT_EQ(twice, a);
}

TEST(PeResources, ProgramsThatCantTakeANewSectionAreRefusedUnchanged) {
    struct Case {
        std::vector<uint8_t> image;
        const char* error;
    };
    std::vector<uint8_t> signedProgram = RuntimeLikeProgram();
    // A non-zero certificate table entry, pointing at the file's end with 8 bytes, marks the
    // program as signed.
    format::Store32(signedProgram.data() + TINY_DATA_DIRECTORIES + 4 * 8, static_cast<uint32_t>(signedProgram.size()));
    format::Store32(signedProgram.data() + TINY_DATA_DIRECTORIES + 4 * 8 + 4, 8);
    std::vector<uint8_t> overlay = RuntimeLikeProgram();
    // One extra byte past the last section counts as overlay data.
    overlay.push_back(1);
    std::vector<uint8_t> noResources = RuntimeLikeProgram();
    // Clearing the resource directory address makes the program look as if it had no resources.
    format::Store32(noResources.data() + TINY_DATA_DIRECTORIES + 2 * 8, 0);
    std::vector<uint8_t> notLast = RuntimeLikeProgram();
    format::Store32(notLast.data() + TINY_DATA_DIRECTORIES + 5 * 8, 0);  // .reloc no longer the relocations
    std::vector<uint8_t> symbols = RuntimeLikeProgram();
    // The file header begins 4 bytes after the PE offset; its +8 is the symbol table pointer and
    // +12 the symbol count. Three 18-byte symbols plus a 4-byte string table size are appended to
    // match.
    format::Store32(symbols.data() + test_support::TINY_PE_OFFSET + 4 + 8, static_cast<uint32_t>(symbols.size()));
    format::Store32(symbols.data() + test_support::TINY_PE_OFFSET + 4 + 12, 3);
    symbols.insert(symbols.end(), 3 * 18 + 4, 0);
    const Case cases[] = {
        {Bytes("MZ but nothing more of a program"), "not a Windows program"},
        {signedProgram, "is signed"},
        {overlay, "bytes after its last section"},
        {noResources, "has no resources"},
        {notLast, "not its last section"},
        {symbols, "symbol table"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> image = c.image;
        std::string error;
        EXPECT_FALSE(ApplyBrand(image, SampleBrand(), error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // A refused program must be left byte for byte as it was.
        EXPECT_EQ(image, c.image);
    }
}

// A stripped program of the 32-bit tools keeps an empty symbol table after its sections: it
// is dropped, and the header points at nothing.
TEST(PeResources, AnEmptySymbolTableAfterTheSectionsIsDropped) {
    std::vector<uint8_t> image = RuntimeLikeProgram();
    const std::size_t sectionsEnd = image.size();
    format::Store32(image.data() + test_support::TINY_PE_OFFSET + 4 + 8, static_cast<uint32_t>(sectionsEnd));
    // Only the string table's 4-byte size follows the sections. Branding must drop it, clear the
    // pointer and end the file at the relocations' raw end.
    image.insert(image.end(), {4, 0, 0, 0});  // the string table's size: 4, nothing in it
    std::string error;
    ASSERT_TRUE(ApplyBrand(image, SampleBrand(), error)) << error;
    EXPECT_EQ(format::Load32(image.data() + test_support::TINY_PE_OFFSET + 4 + 8), 0u);
    EXPECT_EQ(image.size(), SectionField(image, 2, 20) + SectionField(image, 2, 16));
}

TEST(PeResources, DamagedTreesAreRefused) {
    // A root whose one entry leads back to the root, and one whose data lies past the section.
    std::string loop(24, '\0');
    format::Store16(reinterpret_cast<uint8_t*>(loop.data()) + 14, 1);
    format::Store32(reinterpret_cast<uint8_t*>(loop.data()) + 16, 3);
    format::Store32(reinterpret_cast<uint8_t*>(loop.data()) + 20, 0x80000000u);
    std::string outside = loop;
    // The subdirectory offset 0x7000 lies past the section that holds the tree.
    format::Store32(reinterpret_cast<uint8_t*>(outside.data()) + 20, 0x80000000u | 0x7000);
    std::string shallow = loop;
    // Without the high bit, the type-level entry points at data instead of a subdirectory.
    format::Store32(reinterpret_cast<uint8_t*>(shallow.data()) + 20, 0);  // data at the type level
    for (const auto& [tree, reason] : {std::pair{loop, "reached twice"}, std::pair{outside, "outside the section"},
                                       std::pair{shallow, "three levels"}}) {
        test_support::TinyProgramOptions options;
        // The raw tree bytes become the tiny program's resource section as given.
        options.resources = tree;
        const std::vector<uint8_t> image = Bytes(test_support::TinyProgram(options));
        std::vector<pe::Resource> back;
        std::string error;
        EXPECT_FALSE(pe::ReadResources(image, back, error)) << reason;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

}  // namespace
