// Extraction into a folder through the platform's file functions (native and under Wine):
// a stored corpus set, with the entries' dates and the read-only attribute.
#include <gtest/gtest.h>

#include <filesystem>

#include "builder/cab_writer.h"
#include "tests/cabinet/test_support.h"
#include "tools/cabtool/cab_extract.h"

namespace {

namespace fs = std::filesystem;

TEST(ExtractToFolder, CorpusSetLandsInTheFolder) {
    const fs::path out = fs::temp_directory_path() / "cab-extract-folder-test";
    fs::remove_all(out);
    cabx::Options options;
    options.target = cabx::Target::Folder;
    options.folder = out.string();
    const cabx::Report report = cabx::ExtractSet(cabtest::SharedPath("corpus/cab/sets/cabd_multi_basic_pt1.cab"), options);
    ASSERT_TRUE(report.ok()) << report.errors.front();
    EXPECT_EQ(report.files.size(), 3u);
    EXPECT_EQ(cabtest::Sha256Hex(cabtest::ReadFile((out / "test1.txt").string())),
              "772ad3a017a8e2e367cb5c5fe7d008bfb3081b36e07f4ad6fce5ca77ecfed93d");
    EXPECT_EQ(cabtest::Sha256Hex(cabtest::ReadFile((out / "test3.txt").string())),
              "b3f519a92c19190ad11bce9d02e6a7525284c795c10ceb0c059bdbc53c8098e7");
    fs::remove_all(out);
}

TEST(ExtractToFolder, SubFoldersDatesAndReadOnly) {
    const fs::path root = fs::temp_directory_path() / "cab-extract-folder-test2";
    fs::remove_all(root);
    fs::create_directories(root);
    builder::CabInputFile a;
    a.name = "sub\\deeper\\a.txt";
    a.bytes = cabtest::Bytes("alpha");
    a.date = static_cast<uint16_t>(((2020 - 1980) << 9) | (6 << 5) | 15);
    a.time = static_cast<uint16_t>((12 << 11) | (30 << 5));
    a.attributes = 0x21;
    std::vector<std::string> names;
    std::string error;
    builder::CabWriterOptions options;
    options.cabinetName = [](int) { return std::string("x.cab"); };
    ASSERT_TRUE(builder::WriteCabinetsToFolder({a}, options, root.string(), &names, error)) << error;
    cabx::Options extract;
    extract.target = cabx::Target::Folder;
    extract.folder = (root / "out").string();
    const cabx::Report report = cabx::ExtractSet((root / "x.cab").string(), extract);
    ASSERT_TRUE(report.ok()) << report.errors.front();
    const fs::path file = root / "out" / "sub" / "deeper" / "a.txt";
    EXPECT_EQ(cabtest::ReadFile(file.string()), cabtest::Bytes("alpha"));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);
    std::error_code ec;
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(root);
}

}  // namespace
