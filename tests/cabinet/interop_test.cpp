// What the writer makes opens in the widely used extractors, run as black boxes: Debian's
// `7z` and `cabextract`. Skipped when a tool is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "builder/cab_writer.h"
#include "builder/setup_derive.h"
#include "builder/setup_project.h"
#include "tests/cabinet/test_support.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

using test_support::HaveTool;

// Pairs a tool name, checked with HaveTool before each use, with the function that builds its
// shell line; only the line's exit status is looked at, since all output goes to /dev/null.
struct Peer {
    const char* tool;
    // Extracts CAB into DIR; the command's exit status is checked.
    std::string (*command)(const fs::path& cab, const fs::path& dir);
};

// x keeps the stored folder paths, -y answers every prompt with yes, and -o takes the target
// folder with no space before it.
std::string SevenZip(const fs::path& cab, const fs::path& dir) {
    return "7z x -y -o'" + dir.string() + "' '" + cab.string() + "' >/dev/null 2>&1";
}
// -q silences the listing and -d names the folder the files land in.
std::string CabExtract(const fs::path& cab, const fs::path& dir) {
    return "cabextract -q -d '" + dir.string() + "' '" + cab.string() + "' >/dev/null 2>&1";
}

// One writer setup: sizes gives one file per entry, in that order, and maxSize goes to
// maxCabinetSize, where 0 keeps the case in one cabinet.
struct InteropCase {
    const char* what;
    std::vector<size_t> sizes;
    uint32_t maxSize;
    uint8_t dataReserve;
    bool checksums;
    bool cabextract;  // cabextract checks block reserves against another rule (see the notes)
};

// SetUp first removes whatever an earlier run of the same process id left, so each test starts
// from an empty root_.
class Interop : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("cab-interop-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(Interop, PeersExtractWhatTheWriterWrites) {
    // 32768 is exactly one data block's worth of uncompressed bytes, and 0 and 5 bytes try the
    // smallest files; a 100000-byte file with a 40000 limit must span cabinets, so the set holds
    // several.
    const InteropCase cases[] = {
        {"one cabinet", {0, 5, 70000, 32768}, 0, 0, true, true},
        {"set with split blocks", {100000, 5, 70000, 0, 3, 40000}, 40000, 0, true, true},
        {"set of many files", std::vector<size_t>(60, 3000), 50000, 0, true, true},
        {"block reserves with checksums", {50000, 10}, 0, 6, true, false},
        {"block reserves without checksums", {50000, 10}, 45000, 6, false, true},
    };
    const Peer peers[] = {{"7z", SevenZip}, {"cabextract", CabExtract}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own numbered folder, so no case's cabinets or output can satisfy
        // another's checks.
        const fs::path dir = root_ / std::to_string(n++);
        fs::create_directories(dir);
        std::vector<builder::CabInputFile> files;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            builder::CabInputFile f;
            f.name = "sub\\f" + std::to_string(i);
            f.bytes = cabtest::Pattern(c.sizes[i], static_cast<uint32_t>(i + 7));
            files.push_back(f);
        }
        builder::CabWriterOptions options;
        options.maxCabinetSize = c.maxSize;
        options.dataReserve = c.dataReserve;
        options.checksums = c.checksums;
        // The set is part1.cab, part2.cab and so on; the peers are given names[0] and follow the
        // set from there.
        options.cabinetName = [](int i) { return "part" + std::to_string(i + 1) + ".cab"; };
        std::vector<std::string> names;
        std::string error;
        ASSERT_TRUE(builder::WriteCabinetsToFolder(files, options, dir.string(), &names, error)) << error;
        for (const auto& peer : peers) {
            // A missing tool is passed over silently, so with neither installed only the writer's
            // success is checked.
            if (!HaveTool(peer.tool)) continue;
            if (std::string(peer.tool) == "cabextract" && !c.cabextract) continue;
            SCOPED_TRACE(peer.tool);
            const fs::path out = dir / (std::string("out-") + peer.tool);
            ASSERT_EQ(std::system(peer.command(dir / names[0], out).c_str()), 0);
            for (const auto& f : files) {
                // The peers turn "\" into a folder on Linux.
                const fs::path path = out / "sub" / f.name.substr(4);
                EXPECT_EQ(cabtest::ReadFile(path.string()), f.bytes) << path;
            }
        }
    }
}

// The road a vendor takes: `cabtool create` with every codec and every window it offers
// (MSZIP, LZX 15-21, Quantum 10-21), each cabinet extracted by both peers byte for byte. The
// input is small but reaches past the smallest windows: a random run repeated 40 KB and
// 340 KB later (a match only the larger windows can see), text, a file that spans data
// blocks, one byte and nothing.
TEST_F(Interop, PeersExtractWhatCabtoolWritesWithEveryCodecAndWindow) {
    const bool have7z = HaveTool("7z"), haveCabextract = HaveTool("cabextract");
    if (!have7z && !haveCabextract) GTEST_SKIP() << "neither 7z nor cabextract is installed";
    const fs::path input = root_ / "input";
    fs::create_directories(input / "sub");
    std::map<std::string, std::vector<uint8_t>> files;
    // Only the size of the pattern counts: the loop below overwrites every byte with the top byte
    // of a linear congruential state.
    std::vector<uint8_t> run = cabtest::Pattern(3000, 99);
    uint32_t state = 12345;
    for (uint8_t& byte : run) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    // far holds run at 0, 'x' up to 40000, run again at 40000, 300 KiB of computed bytes from
    // 43000, and run a third time at 350200, for 353200 bytes in all.
    std::vector<uint8_t> far(run);
    far.resize(40000, 'x');
    far.insert(far.end(), run.begin(), run.end());
    far.resize(far.size() + (300u << 10), 0);
    // The resize filled zeros; this replaces them from 43000 on so the stretch is not one long
    // repeat that any window could match.
    for (size_t i = 40000 + run.size(); i < far.size(); ++i) far[i] = static_cast<uint8_t>((i * 7) ^ (i >> 9));
    far.insert(far.end(), run.begin(), run.end());
    files["far.bin"] = far;
    std::string text;
    // Lines are added until the text reaches at least 70000 bytes, more than two data blocks.
    for (int i = 0; text.size() < 70000; ++i) text += "line " + std::to_string(i * 37 % 1000) + " of the sample text\n";
    files["sub/text.txt"] = std::vector<uint8_t>(text.begin(), text.end());
    files["sub/blocks.bin"] = cabtest::Pattern(100000, 5);
    files["one"] = {'1'};
    files["empty"] = {};
    // Names with "/" rely on the sub folder made above.
    for (const auto& [name, bytes] : files)
        std::ofstream(input / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    // One MSZIP entry, seven LZX windows and twelve Quantum windows: 20 runs of cabtool.
    std::vector<std::string> codecs = {"mszip"};
    for (int bits = 15; bits <= 21; ++bits) codecs.push_back("lzx:" + std::to_string(bits));
    for (int bits = 10; bits <= 21; ++bits) codecs.push_back("quantum:" + std::to_string(bits));
    const std::string cabtool = std::string(VT_BINARY_DIR) + "/tools/cabtool/cabtool";
    for (const std::string& codec : codecs) {
        SCOPED_TRACE(codec);
        // Only the part before ':' names the cabinet, so "lzx:15" and "lzx:21" both write
        // c-lzx.cab; it is removed at the end of each pass.
        const fs::path cab = root_ / ("c-" + codec.substr(0, codec.find(':')) + ".cab");
        const test_support::ToolRun made = test_support::RunCommand(cabtool + " create -c " + codec + " '" +
                                                                    cab.string() + "' '" + input.string() + "'");
        ASSERT_EQ(made.status, 0) << made.output;
        const Peer peers[] = {{"7z", SevenZip}, {"cabextract", CabExtract}};
        for (const auto& peer : peers) {
            if (!HaveTool(peer.tool)) continue;
            SCOPED_TRACE(peer.tool);
            const fs::path out = root_ / (std::string("out-") + peer.tool);
            // The output folder is cleared for each codec, so files of an earlier codec can't pass
            // this one's checks.
            fs::remove_all(out);
            ASSERT_EQ(std::system(peer.command(cab, out).c_str()), 0);
            // Every input, the empty file included, must come back with the same bytes under the
            // same relative name.
            for (const auto& [name, bytes] : files) EXPECT_EQ(cabtest::ReadFile((out / name).string()), bytes) << name;
        }
        fs::remove(cab);
    }
}

// Names in every script, as mksetup stores them (UTF-8, the UTF-8 attribute on those outside
// ASCII), come out of both peers as the same UTF-8 bytes, folders included.
TEST_F(Interop, PeersExtractNamesInEveryScriptExactly) {
    const fs::path project = root_ / "project";
    const std::vector<std::string> names = {
        "plain.txt",
        "caf\xc3\xa9.txt",
        "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82.txt",
        "\xe6\x97\xa5\xe6\x9c\xac.txt",
        "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1/\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80.txt",
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The last name holds a "/", so its parent folder has to exist before the file is written.
        fs::create_directories((project / "src" / names[i]).parent_path());
        std::ofstream(project / "src" / names[i], std::ios::binary) << "file " << i;
    }
    builder::SetupProject setup;
    std::string error;
    // One recursive File entry over src takes in every name, folders included, for DeriveSetup to
    // turn into cabinet entries.
    ASSERT_TRUE(builder::ParseSetupProject("[Setup]\nName = A\nVersion = 1\n[Files]\nFile = src\\* | | recursive\n",
                                           (project / "a.setup").string(), setup, error))
        << error;
    builder::DerivedSetup derived;
    ASSERT_TRUE(builder::DeriveSetup(setup, 0, derived, error)) << error;
    builder::CabWriterOptions options;
    options.cabinetName = [](int) { return std::string("names.cab"); };
    // nullptr is passed for the names because the one cabinet's name is fixed as names.cab.
    ASSERT_TRUE(builder::WriteCabinetsToFolder(derived.cabinetFiles, options, root_.string(), nullptr, error)) << error;
    const Peer peers[] = {{"7z", SevenZip}, {"cabextract", CabExtract}};
    for (const auto& peer : peers) {
        if (!HaveTool(peer.tool)) continue;
        SCOPED_TRACE(peer.tool);
        const fs::path out = root_ / (std::string("out-") + peer.tool);
        // 7z writes names in the locale's character set.
        ASSERT_EQ(std::system(("LC_ALL=C.UTF-8 " + peer.command(root_ / "names.cab", out)).c_str()), 0);
        std::size_t found = 0;
        // Counting regular files catches an entry written twice under different names, which the
        // per-name reads below would not.
        for (const auto& entry : fs::recursive_directory_iterator(out))
            if (entry.is_regular_file()) ++found;
        EXPECT_EQ(found, names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::vector<uint8_t> bytes = cabtest::ReadFile((out / names[i]).string());
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "file " + std::to_string(i)) << names[i];
        }
    }
}

}  // namespace
