// What the writer makes opens in the widely used extractors, run as black boxes: Debian's
// `7z` and `cabextract`. Skipped when a tool is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "builder/cab_writer.h"
#include "tests/cabinet/test_support.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

using test_support::HaveTool;

struct Peer {
    const char* tool;
    // Extracts CAB into DIR; the command's exit status is checked.
    std::string (*command)(const fs::path& cab, const fs::path& dir);
};

std::string SevenZip(const fs::path& cab, const fs::path& dir) {
    return "7z x -y -o'" + dir.string() + "' '" + cab.string() + "' >/dev/null 2>&1";
}
std::string CabExtract(const fs::path& cab, const fs::path& dir) {
    return "cabextract -q -d '" + dir.string() + "' '" + cab.string() + "' >/dev/null 2>&1";
}

struct InteropCase {
    const char* what;
    std::vector<size_t> sizes;
    uint32_t maxSize;
    uint8_t dataReserve;
    bool checksums;
    bool cabextract;  // cabextract checks block reserves against another rule (see the notes)
};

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
        options.cabinetName = [](int i) { return "part" + std::to_string(i + 1) + ".cab"; };
        std::vector<std::string> names;
        std::string error;
        ASSERT_TRUE(builder::WriteCabinetsToFolder(files, options, dir.string(), &names, error)) << error;
        for (const auto& peer : peers) {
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

}  // namespace
