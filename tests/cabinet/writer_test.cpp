// The cabinet writer: what it writes reads back through the reader, and its sets keep the
// layout every reader can follow.
#include <gtest/gtest.h>

#include "builder/cab_writer.h"
#include "cabinet/cabinet.h"
#include "tests/cabinet/test_support.h"
#include "extract/cab_extract.h"

namespace {

using cabtest::Pattern;

// Reads a little-endian 16-bit value at byte i. The caller keeps i + 1 inside the buffer. For
// example, the bytes 0x34 0x12 give 0x1234.
uint16_t At16(const std::vector<uint8_t>& b, size_t i) { return static_cast<uint16_t>(b[i] | b[i + 1] << 8); }
// Builds the 32-bit value from two 16-bit reads, low half first. So the bytes 01 00 02 00 give
// 0x00020001.
uint32_t At32(const std::vector<uint8_t>& b, size_t i) { return At16(b, i) | static_cast<uint32_t>(At16(b, i + 2)) << 16; }

// What a test needs to know of a written cabinet.
struct Parsed {
    // Flag bit 1 means a previous cabinet is named, bit 2 a next cabinet, and bit 4 that reserve
    // fields follow the fixed header.
    uint16_t setId = 0, index = 0, flags = 0;
    std::string previous, next;
    struct Block {
        uint16_t data, uncompressed;
    };
    // Holds one entry per folder entry, in header order. Each entry lists every data block with
    // its stored size and its uncompressed size.
    std::vector<std::vector<Block>> folders;
    // Holds the folder index of every file entry in table order, including the raw 0xFFFD and
    // 0xFFFF values of continued entries.
    std::vector<uint16_t> iFolders;
    uint32_t cbCabinet = 0;
};

// Walks the header at fixed offsets: cabinet size at 8, file table offset at 16, folder count at
// 26, file count at 28, flags at 30, set id at 32 and index at 34. The variable part starts at 36.
Parsed Parse(const std::vector<uint8_t>& b) {
    Parsed p;
    p.cbCabinet = At32(b, 8);
    p.flags = At16(b, 30);
    p.setId = At16(b, 32);
    p.index = At16(b, 34);
    size_t at = 36;
    uint32_t folderReserve = 0, dataReserve = 0;
    // Reads a 16-bit header reserve size, then one byte each for the folder and data reserves. The
    // header reserve area follows these four bytes. For example, a header reserve of 10 moves at
    // from 36 to 50.
    if (p.flags & 4) {
        folderReserve = b[at + 2];
        dataReserve = b[at + 3];
        at += 4 + At16(b, at);
    }
    // Reads the NUL-terminated string at at and moves at past its terminator.
    auto name = [&]() {
        std::string s(reinterpret_cast<const char*>(&b[at]));
        at += s.size() + 1;
        return s;
    };
    // Each link is a cabinet name followed by a disk name. The disk name is read only to step over
    // it.
    if (p.flags & 1) {
        p.previous = name();
        name();
    }
    if (p.flags & 2) {
        p.next = name();
        name();
    }
    // Each folder entry is 8 bytes plus the folder reserve. It holds the offset of the first data
    // block at +0 and the block count at +4.
    for (uint16_t f = 0; f < At16(b, 26); ++f, at += 8 + folderReserve) {
        std::vector<Parsed::Block> blocks;
        size_t data = At32(b, at);
        // Data blocks lie back to back from the folder's first offset. Each has a 4-byte checksum,
        // the stored size at +4, the uncompressed size at +6, then the data reserve and the data.
        // For example, a dataReserve of 7 and a 100-byte block put the next block at data + 115.
        for (uint16_t k = 0; k < At16(b, at + 4); ++k) {
            blocks.push_back({At16(b, data + 4), At16(b, data + 6)});
            data += 8 + dataReserve + At16(b, data + 4);
        }
        p.folders.push_back(blocks);
    }
    // File entries start at the offset stored at 16. Each has 16 fixed bytes, with the folder
    // index at +8, and then its name.
    at = At32(b, 16);
    for (uint16_t i = 0; i < At16(b, 28); ++i) {
        p.iFolders.push_back(At16(b, at + 8));
        at += 16;
        name();
    }
    return p;
}

// Gives every file a distinct name, content seeded by its position plus 1, and its own date, time
// and attributes. A swapped or dropped field therefore shows in the round trip. For example, file
// 3 gets date 0x4003, time 0x1003 and attributes 0x21.
std::vector<builder::CabInputFile> Files(const std::vector<size_t>& sizes) {
    std::vector<builder::CabInputFile> files;
    for (size_t i = 0; i < sizes.size(); ++i) {
        builder::CabInputFile f;
        f.name = "dir\\file" + std::to_string(i) + ".bin";
        f.bytes = Pattern(sizes[i], static_cast<uint32_t>(i + 1));
        f.date = static_cast<uint16_t>(0x4000 + i);
        f.time = static_cast<uint16_t>(0x1000 + i);
        f.attributes = static_cast<uint16_t>(i % 2 ? 0x21 : 0x20);
        files.push_back(f);
    }
    return files;
}

// Extracts the written set from memory, from its first cabinet, and compares every file.
void ExpectRoundTrip(const std::vector<builder::CabInputFile>& files, const std::vector<builder::WrittenCabinet>& cabinets) {
    // Keys each cabinet by its written name, so the extractor can find the next cabinet of the set
    // by the name in the header.
    extract::MemoryCabinets memory;
    for (const auto& c : cabinets) memory[c.name] = c.bytes;
    extract::Options options;
    options.memoryCabinets = &memory;
    const extract::Report report = extract::ExtractSet(cabinets.front().name, options);
    // The first error is streamed only when the report is not ok.
    ASSERT_TRUE(report.ok()) << report.errors.front();
    ASSERT_EQ(report.files.size(), files.size());
    // Compares by position: files are expected back in input order, with their metadata unchanged.
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(report.files[i].name, files[i].name);
        EXPECT_TRUE(report.files[i].data == files[i].bytes) << files[i].name;
        EXPECT_EQ(report.files[i].date, files[i].date);
        EXPECT_EQ(report.files[i].time, files[i].time);
        EXPECT_EQ(report.files[i].attributes, files[i].attributes);
    }
}

// The set's headers chain up, every cabinet but the last ends with the first part of a
// split block (never at a whole-block boundary), and no part is empty.
void ExpectSetLayout(const std::vector<builder::WrittenCabinet>& cabinets, uint32_t maxSize) {
    for (size_t i = 0; i < cabinets.size(); ++i) {
        const Parsed p = Parse(cabinets[i].bytes);
        SCOPED_TRACE(cabinets[i].name);
        // The size field in the header must match the real byte count of each cabinet.
        EXPECT_EQ(p.cbCabinet, cabinets[i].bytes.size());
        // A maxSize of 0 means no limit, so the size check is skipped.
        if (maxSize) {
            EXPECT_LE(cabinets[i].bytes.size(), maxSize);
        }
        EXPECT_EQ(p.index, i);
        // Every cabinet must carry the set id of the first cabinet.
        EXPECT_EQ(p.setId, Parse(cabinets[0].bytes).setId);
        EXPECT_EQ(p.previous, i > 0 ? cabinets[i - 1].name : "");
        EXPECT_EQ(p.next, i + 1 < cabinets.size() ? cabinets[i + 1].name : "");
        for (const auto& folder : p.folders) {
            for (const auto& block : folder) EXPECT_GT(block.data, 0);
        }
        // An uncompressed size of 0 on the last block is the mark of a block whose rest is in the
        // next cabinet.
        if (i + 1 < cabinets.size()) {
            ASSERT_FALSE(p.folders.empty());
            ASSERT_FALSE(p.folders.back().empty());
            EXPECT_EQ(p.folders.back().back().uncompressed, 0);
        }
        // Continued entries head the list; entries continued to the next close it.
        bool seenOther = false;
        // Once an entry with an ordinary folder index appears, no entry continued from the
        // previous cabinet may follow it.
        for (uint16_t f : p.iFolders) {
            const bool fromPrevious = f == 0xFFFD || f == 0xFFFF;
            if (!fromPrevious) seenOther = true;
            EXPECT_FALSE(fromPrevious && seenOther);
        }
    }
}

struct RoundTripCase {
    const char* what;
    std::vector<size_t> sizes;
    uint32_t maxSize;
    uint64_t folderSize;
    uint16_t headerReserve;
    uint8_t folderReserve;
    uint8_t dataReserve;
    bool checksums;
};

TEST(CabWriter, WritesCabinetsAndSetsThatReadBack) {
    const RoundTripCase cases[] = {
        {"one small file", {5}, 0, 0, 0, 0, 0, true},
        {"empty and odd files", {0, 1, 0x8000, 0x8001, 0, 3}, 0, 0, 0, 0, 0, true},
        {"folders by size", {70000, 10, 50000, 20000}, 0, 60000, 0, 0, 0, true},
        {"all reserve areas", {100, 40000}, 0, 0, 10, 3, 7, true},
        {"no checksums", {40000, 7}, 0, 0, 0, 0, 0, false},
        {"set of two", {50000, 30000}, 60000, 0, 0, 0, 0, true},
        {"set with a file over three cabinets", {100000, 5, 70000, 0, 3}, 40000, 0, 0, 0, 0, true},
        {"set of many small files", std::vector<size_t>(200, 1000), 45000, 0, 0, 0, 0, true},
        {"set with reserves", {90000, 90000}, 50000, 0, 20, 4, 4, true},
        {"set with small folders", {30000, 30000, 30000, 30000, 30000}, 50000, 40000, 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        builder::CabWriterOptions options;
        options.maxCabinetSize = c.maxSize;
        options.maxFolderSize = c.folderSize;
        options.headerReserve = c.headerReserve;
        options.folderReserve = c.folderReserve;
        options.dataReserve = c.dataReserve;
        options.checksums = c.checksums;
        // The index passed in starts at 0, so the first cabinet is "set1.cab".
        options.cabinetName = [](int i) { return "set" + std::to_string(i + 1) + ".cab"; };
        std::vector<std::pair<uint64_t, uint64_t>> told;  // (done, total) as the writer reports them
        options.progress = [&](uint64_t done, uint64_t total) { told.emplace_back(done, total); };
        const auto files = Files(c.sizes);
        std::vector<builder::WrittenCabinet> cabinets;
        std::string error;
        ASSERT_TRUE(builder::WriteCabinetsToMemory(files, options, cabinets, error)) << error;
        // Exactly the unlimited cases give a single cabinet, so every case with a size limit must
        // produce a real set.
        EXPECT_EQ(cabinets.size() == 1, c.maxSize == 0);
        ExpectSetLayout(cabinets, c.maxSize);
        ExpectRoundTrip(files, cabinets);
        // Progress only grows, even where a folder is cut for the next cabinet, and ends at all.
        uint64_t all = 0;
        for (size_t size : c.sizes) all += size;
        ASSERT_FALSE(told.empty());
        // The done count never falls from one report to the next.
        for (size_t i = 1; i < told.size(); ++i) EXPECT_LE(told[i - 1].first, told[i].first);
        // The last report is the sum of all sizes, twice. For example, "one small file" ends at
        // (5, 5).
        EXPECT_EQ(told.back(), std::make_pair(all, all));
    }
}

TEST(CabWriter, CompressedFoldersReadBack) {
    // The int is used only to label the trace of each kind.
    const std::pair<builder::CompressionSpec, int> kinds[] = {
        {{builder::CompressionKind::Mszip, 0, 0}, 1},
        {{builder::CompressionKind::Quantum, 15, 0}, 2},
        {{builder::CompressionKind::Lzx, 16, 0}, 3},
    };
    for (const auto& [spec, type] : kinds) {
        std::string error;
        SCOPED_TRACE(type);
        // Building the compressor first makes an unavailable kind fail here with its own message.
        ASSERT_TRUE(builder::MakeCompressor(spec, error)) << error;
        // Each kind is written once as a single cabinet and once as a set cut at 30000 bytes.
        for (uint32_t maxSize : {0u, 30000u}) {
            builder::CabWriterOptions options;
            options.compression = spec;
            options.maxCabinetSize = maxSize;
            std::vector<builder::CabInputFile> files = Files({70000, 3, 0, 40000});
            // Compressible content as well as random bytes.
            files[0].bytes.assign(70000, 'a');
            // Every seventh byte cycles through 13 letters, for example 'a' + 7 = 'h' at i = 7.
            // The rest stays 'a', so the content repeats.
            for (size_t i = 0; i < files[0].bytes.size(); i += 7) files[0].bytes[i] = static_cast<uint8_t>('a' + i % 13);
            std::vector<builder::WrittenCabinet> cabinets;
            ASSERT_TRUE(builder::WriteCabinetsToMemory(files, options, cabinets, error)) << error;
            ExpectSetLayout(cabinets, maxSize);
            ExpectRoundTrip(files, cabinets);
        }
    }
}

TEST(CabWriter, RefusesWhatTheFormatCannotHold) {
    struct Case {
        const char* what;
        std::vector<builder::CabInputFile> files;
        uint32_t maxSize;
    };
    // The name is one character over the 255-character limit.
    builder::CabInputFile longName;
    longName.name = std::string(256, 'x');
    // A default-constructed input, so its name is empty.
    builder::CabInputFile noName;
    builder::CabInputFile missing;
    missing.name = "missing";
    missing.path = "/nonexistent/path/to/file";
    const Case cases[] = {
        {"name longer than 255 characters", {longName}, 0},
        {"empty name", {noName}, 0},
        {"unreadable file", {missing}, 0},
        {"cabinet smaller than one data block", Files({100000}), 2000},
    };
    for (const auto& c : cases) {
        builder::CabWriterOptions options;
        options.maxCabinetSize = c.maxSize;
        std::vector<builder::WrittenCabinet> cabinets;
        std::string error;
        // A refusal needs both a false return and a message.
        EXPECT_FALSE(builder::WriteCabinetsToMemory(c.files, options, cabinets, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(CabWriter, SetIdIsGivenOrDerivedFromTheInput) {
    builder::CabWriterOptions options;
    std::vector<builder::WrittenCabinet> a, b;
    std::string error;
    // Two writes of the same input must give identical bytes when no set id is given.
    ASSERT_TRUE(builder::WriteCabinetsToMemory(Files({10, 20}), options, a, error));
    ASSERT_TRUE(builder::WriteCabinetsToMemory(Files({10, 20}), options, b, error));
    EXPECT_EQ(a[0].bytes, b[0].bytes);
    // A given set id must come back from offset 32 of the header.
    options.setId = 0xBEEF;
    ASSERT_TRUE(builder::WriteCabinetsToMemory(Files({10, 20}), options, a, error));
    EXPECT_EQ(Parse(a[0].bytes).setId, 0xBEEF);
}

}  // namespace
