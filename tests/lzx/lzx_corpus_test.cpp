// LZX through the cabinet reader: the LZX cabinets of the shared corpus extract as
// MANIFEST.tsv says, the damaged ones end with an error, and cabinets that our writer
// compresses with LZX come back byte for byte from our reader and from the peers `7z` and
// `cabextract` (run as black boxes, when installed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <random>
#include <sstream>

#include "builder/cab_writer.h"
#include "tests/cabinet/test_support.h"
#include "extract/cab_extract.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

using cabtest::ManifestEntry;
using cabtest::ReadManifest;

// Asks cabtest::UsesFolderType about compression type 3, the cabinet format's number for LZX.
bool UsesLzx(const std::string& relative) { return cabtest::UsesFolderType(relative, 3); }

TEST(LzxCorpus, ValidCabinetsExtractAsTheManifestSays) {
    const auto manifest = ReadManifest();
    std::vector<std::string> cabinets;
    // The manifest has one row per file, so a cabinet is added once only while its rows are
    // adjacent. Cabinets under "huge-" names are left out, as are cabinets with no LZX folder.
    for (const auto& e : manifest)
        if (e.cabinet.rfind("valid/", 0) == 0 && e.cabinet.find("huge-") == std::string::npos &&
            (cabinets.empty() || cabinets.back() != e.cabinet) && UsesLzx("corpus/cab/" + e.cabinet))
            cabinets.push_back(e.cabinet);
    EXPECT_GE(cabinets.size(), 3u);  // mixed, mszip_lzx_qtm, normal_2files_2folders
    for (const auto& cabinet : cabinets) {
        SCOPED_TRACE(cabinet);
        extract::Options options;
        const extract::Report report = extract::ExtractSet(cabtest::SharedPath("corpus/cab/" + cabinet), options);
        ASSERT_TRUE(report.ok()) << report.errors.front();
        std::vector<ManifestEntry> expected;
        for (const auto& e : manifest)
            if (e.cabinet == cabinet) expected.push_back(e);
        // Files are compared by position, so the reader must report them in the manifest's row
        // order.
        ASSERT_EQ(report.files.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(report.files[i].name, expected[i].name);
            EXPECT_EQ(cabtest::Sha256Hex(report.files[i].data), expected[i].sha256) << expected[i].name;
        }
    }
}

TEST(LzxCorpus, DamagedCabinetsEndWithAnError) {
    // Each of these must fail as a whole; the test does not check which error is given.
    for (const char* name : {"cve-2015-4471-lzx-under-read.cab", "lzx-main-tree-no-lengths.cab",
                             "lzx-premature-matches.cab"}) {
        extract::Options options;
        const extract::Report report = extract::ExtractSet(cabtest::SharedPath(std::string("corpus/cab/malformed/") + name), options);
        EXPECT_FALSE(report.ok()) << name;
    }
}

// Files that exercise the compressor: text, x86-like code full of CALLs, noise, a run, and
// noise repeated at the longest distance of the smallest window (its matches must stop where
// they would overwrite their own source in a window of that size).
std::vector<builder::CabInputFile> SampleFiles() {
    // The fixed seed gives the same sample files on every run, so a failure can be repeated.
    std::mt19937 rng(11);
    std::vector<builder::CabInputFile> files(5);
    files[0].name = "text.txt";
    static const char* words[] = {"install ", "cabinet ", "folder\r\n", "window ", "LZX ", "the "};
    while (files[0].bytes.size() < 120000) {
        const std::string w = words[rng() % std::size(words)];
        files[0].bytes.insert(files[0].bytes.end(), w.begin(), w.end());
    }
    files[1].name = "bin\\code.dll";
    while (files[1].bytes.size() < 150000) {
        files[1].bytes.push_back(0xE8);
        // A value from -30000 to 29999 is stored as a 32-bit little-endian displacement after
        // 0xE8, as an x86 CALL. For example, rng() % 60000 = 5 gives -29995 = 0xFFFF8AD5, which is
        // written as D5 8A FF FF.
        const uint32_t rel = static_cast<uint32_t>(static_cast<int32_t>(rng() % 60000) - 30000);
        for (int k = 0; k < 4; ++k) files[1].bytes.push_back(static_cast<uint8_t>(rel >> (8 * k)));
        // Zero to five filler bytes from 0x40 to 0x47 come between calls, so the 0xE8 bytes do not
        // fall at a regular stride.
        for (int k = static_cast<int>(rng() % 6); k > 0; --k) files[1].bytes.push_back(static_cast<uint8_t>(0x40 + rng() % 8));
    }
    files[2].name = "noise.bin";
    // Random bytes barely compress; the odd size 50001 ends the file off any even boundary.
    files[2].bytes.resize(50001);
    for (auto& b : files[2].bytes) b = static_cast<uint8_t>(rng());
    files[3].name = "zeros.bin";
    files[3].bytes.assign(70000, 0);
    files[4].name = "repeat.bin";
    // 32765 is the smallest window, 2^15, less 3. Appending the first 4000 bytes makes every
    // repeat lie exactly that far back.
    constexpr size_t LONGEST_DISTANCE_15 = (size_t{1} << 15) - 3;
    files[4].bytes.resize(LONGEST_DISTANCE_15);
    for (auto& b : files[4].bytes) b = static_cast<uint8_t>(rng());
    files[4].bytes.insert(files[4].bytes.end(), files[4].bytes.begin(), files[4].bytes.begin() + 4000);
    return files;
}

using test_support::HaveTool;

// A file a peer did not write opens as nothing and yields an empty vector, so the comparison below
// fails instead of throwing.
std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LzxInterop : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(LzxInterop, WrittenCabinetsDecodeEverywhere) {
    const auto [windowBits, level] = GetParam();
    const auto files = SampleFiles();
    builder::CabWriterOptions options;
    options.compression = {builder::CompressionKind::Lzx, windowBits, level};
    std::vector<builder::WrittenCabinet> cabinets;
    std::string error;
    ASSERT_TRUE(builder::WriteCabinetsToMemory(files, options, cabinets, error)) << error;
    // Every sample file must fit in a single cabinet, because only cabinets[0] is written out and
    // checked.
    ASSERT_EQ(cabinets.size(), 1u);

    // The process id keeps parallel runs apart, and the folder is cleared first so that leftovers
    // from an earlier run can't satisfy the checks.
    const fs::path dir = fs::temp_directory_path() /
                         ("lzx-interop-" + std::to_string(windowBits) + "-" + std::to_string(level) + "-" +
                          std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path cab = dir / "test.cab";
    // The temporary stream is flushed and closed at the end of this statement, before any reader
    // opens the cabinet.
    std::ofstream(cab, std::ios::binary).write(reinterpret_cast<const char*>(cabinets[0].bytes.data()),
                                               static_cast<std::streamsize>(cabinets[0].bytes.size()));

    extract::Options ours;
    const extract::Report report = extract::ExtractSet(cab.string(), ours);
    ASSERT_TRUE(report.ok()) << report.errors.front();
    ASSERT_EQ(report.files.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(report.files[i].data == files[i].bytes) << files[i].name;

    // Paths are quoted for the shell because they may contain spaces. 7z's listing output is
    // discarded; only its exit code and the files it writes count.
    const std::pair<const char*, std::string> peers[] = {
        {"cabextract", "cabextract -q -d '" + (dir / "cabextract").string() + "' '" + cab.string() + "'"},
        {"7z", "7z x -y -o'" + (dir / "7z").string() + "' '" + cab.string() + "' >/dev/null"},
    };
    for (const auto& [tool, command] : peers) {
        // A peer that is not installed is skipped, so the test still passes on our reader alone.
        if (!HaveTool(tool)) continue;
        ASSERT_EQ(std::system(command.c_str()), 0) << tool;
        for (const auto& f : files) {
            std::string local = f.name;
            // Cabinet names use backslashes, while the peers write nested folders with '/'.
            std::replace(local.begin(), local.end(), '\\', '/');
            EXPECT_TRUE(ReadAll(dir / tool / local) == f.bytes) << tool << ": " << f.name;
        }
    }
    fs::remove_all(dir);
}

// The window sizes run from 15 to 21 bits across levels 1 and 2, and 21 bits is tested at both
// levels.
INSTANTIATE_TEST_SUITE_P(WindowsAndLevels, LzxInterop,
                         ::testing::Values(std::tuple{15, 1}, std::tuple{15, 2}, std::tuple{16, 2}, std::tuple{17, 1},
                                           std::tuple{18, 2}, std::tuple{19, 1}, std::tuple{20, 2}, std::tuple{21, 1},
                                           std::tuple{21, 2}));

}  // namespace
