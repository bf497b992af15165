// MSZIP cabinets written by our writer extract byte for byte with our reader and with the
// two widely used extractors, 7z and cabextract (run as black boxes when installed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <unistd.h>

#include "builder/cab_writer.h"
#include "extract/cab_extract.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty vector, because the stream yields no characters.
std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The generator is seeded with a fixed value, so every run builds the same six files: repeated
// words that compress well, 70000 random bytes that barely compress, a mix of the two, 100000
// zeros, and an empty and a one-byte file at the ends of the list.
std::vector<builder::CabInputFile> Files() {
    std::mt19937 random(11);
    std::vector<uint8_t> text, noise(70000);
    static const char* words[] = {"folder ", "block ", "cabinet ", "setup\n", "if (x) return y;\n"};
    // Only whole words are appended, so the text can run a few bytes past 150000.
    while (text.size() < 150000) {
        for (const char* c = words[random() % 5]; *c; ++c) text.push_back(static_cast<uint8_t>(*c));
    }
    for (auto& b : noise) b = static_cast<uint8_t>(random());
    // The mix is 40000 text bytes, then 70000 noise bytes, then 30000 zeros, 140000 in all, so
    // single blocks hold more than one kind of data.
    std::vector<uint8_t> mixed(text.begin(), text.begin() + 40000);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    mixed.insert(mixed.end(), 30000, 0);
    const auto file = [](const char* name, std::vector<uint8_t> bytes) {
        builder::CabInputFile f;
        f.name = name;
        f.bytes = std::move(bytes);
        return f;
    };
    // The order here is the order the test expects in the reader's report, which it compares index
    // by index.
    return {file("empty.txt", {}),   file("text.txt", text), file("noise.bin", noise),
            file("mixed.bin", mixed), file("zeros.bin", std::vector<uint8_t>(100000, 0)), file("last.txt", {'x'})};
}

// Extracts with the tool into a fresh folder and compares every file.
void ExpectExtractsWhole(const char* tool, const fs::path& folder, const std::string& first,
                         const std::vector<builder::CabInputFile>& files) {
    // Each tool gets its own output folder, emptied first, so files left by the previous case
    // can't stand in for files this run failed to extract.
    const fs::path out = folder / (std::string("out-") + tool);
    fs::remove_all(out);
    fs::create_directories(out);
    const std::string cab = (folder / first).string();
    // 7z extracts into the current directory, hence the cd; cabextract takes the target with -d.
    // All output is discarded, so only the exit status and the extracted bytes count.
    const std::string command = std::string(tool) == "7z"
                                    ? "cd '" + out.string() + "' && 7z x -y '" + cab + "' >/dev/null 2>&1"
                                    : "cabextract -q -d '" + out.string() + "' '" + cab + "' >/dev/null 2>&1";
    // An ASSERT in a void helper returns only from the helper: if the tool fails, its files go
    // unchecked and the test moves on to the next step.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const auto& f : files) EXPECT_EQ(ReadAll(out / f.name), f.bytes) << tool << ": " << f.name;
}

TEST(MszipInterop, PeersExtractOurCabinetsAndSets) {
    if (!test_support::HaveTool("7z") || !test_support::HaveTool("cabextract")) {
        GTEST_SKIP() << "7z or cabextract missing";
    }
    // The process id in the folder name keeps concurrent runs from sharing a folder.
    const fs::path folder = fs::temp_directory_path() / ("mszip-interop-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto files = Files();
    struct Case {
        const char* name;
        int level;
        uint32_t maxCabinetSize;
    } cases[] = {{"default level", 0, 0}, {"level 1", 1, 0}, {"level 9", 9, 0}, {"set of split blocks", 6, 60000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        builder::CabWriterOptions options;
        options.compression = {builder::CompressionKind::Mszip, 0, c.level};
        options.maxCabinetSize = c.maxCabinetSize;
        // The folder is emptied before each case, so cabinets left by an earlier case don't mix
        // into this set.
        for (const auto& f : fs::directory_iterator(folder)) fs::remove_all(f.path());
        std::vector<std::string> names;
        std::string error;
        ASSERT_TRUE(builder::WriteCabinetsToFolder(files, options, folder.string(), &names, error)) << error;
        ASSERT_FALSE(names.empty());
        // The split case must produce more than two cabinets, so the set has at least one cabinet
        // between the first and the last.
        if (c.maxCabinetSize != 0) {
            EXPECT_GT(names.size(), 2u);
        }
        extract::Options ours;
        ours.target = extract::Target::Memory;
        // Only the first cabinet is named, so the reader has to follow the rest of the set itself,
        // and at 164–165 so do 7z and cabextract.
        const extract::Report report = extract::ExtractSet((folder / names.front()).string(), ours);
        ASSERT_TRUE(report.ok()) << report.errors.front();
        ASSERT_EQ(report.files.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(report.files[i].data, files[i].bytes) << files[i].name;
        ExpectExtractsWhole("7z", folder, names.front(), files);
        ExpectExtractsWhole("cabextract", folder, names.front(), files);
    }
    fs::remove_all(folder);
}

}  // namespace
