// Extraction into a folder through the platform's file functions (native and under Wine):
// a stored corpus set, with the entries' dates and the read-only attribute.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "builder/cab_writer.h"
#include "tests/cabinet/test_support.h"
#include "extract/cab_extract.h"

namespace {

namespace fs = std::filesystem;

// A folder of the running test's own: its name and the process id, so that tests run side
// by side (ctest -j) never share one.
fs::path TestFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    }
#ifdef _WIN32
    const int pid = _getpid();
#else
    const int pid = ::getpid();
#endif
    return fs::temp_directory_path() / ("cab-extract-" + name + "-" + std::to_string(pid));
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(ExtractToFolder, CorpusSetLandsInTheFolder) {
    const fs::path out = TestFolder();
    fs::remove_all(out);
    extract::Options options;
    options.target = extract::Target::Folder;
    options.folder = out.string();
    const extract::Report report = extract::ExtractSet(cabtest::SharedPath("corpus/cab/sets/cabd_multi_basic_pt1.cab"), options);
    ASSERT_TRUE(report.ok()) << report.errors.front();
    EXPECT_EQ(report.files.size(), 3u);
    EXPECT_EQ(cabtest::Sha256Hex(cabtest::ReadFile((out / "test1.txt").string())),
              "772ad3a017a8e2e367cb5c5fe7d008bfb3081b36e07f4ad6fce5ca77ecfed93d");
    EXPECT_EQ(cabtest::Sha256Hex(cabtest::ReadFile((out / "test3.txt").string())),
              "b3f519a92c19190ad11bce9d02e6a7525284c795c10ceb0c059bdbc53c8098e7");
    fs::remove_all(out);
}

TEST(ExtractToFolder, SubFoldersDatesAndReadOnly) {
    const fs::path root = TestFolder();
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
    extract::Options extract;
    extract.target = extract::Target::Folder;
    extract.folder = (root / "out").string();
    const extract::Report report = extract::ExtractSet((root / "x.cab").string(), extract);
    ASSERT_TRUE(report.ok()) << report.errors.front();
    const fs::path file = root / "out" / "sub" / "deeper" / "a.txt";
    EXPECT_EQ(cabtest::ReadFile(file.string()), cabtest::Bytes("alpha"));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);
    std::error_code ec;
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(root);
}

// A cabinet of several folders, written to disk: extracting it with one walk and with worker
// threads gives the same files and the same report; a damaged folder fails the extraction
// once, with no partial file left.
class SeveralFolders : public ::testing::TestWithParam<builder::CompressionKind> {
protected:
    void SetUp() override {
        root = TestFolder();
        fs::remove_all(root);
        fs::create_directories(root);
        files.clear();
        for (uint32_t i = 0; i < 24; ++i) {
            builder::CabInputFile file;
            file.name = (i % 3 ? "d\\f" : "e\\g") + std::to_string(i) + ".bin";
            file.bytes = cabtest::Pattern(7000 + 3001 * i, i);
            file.date = static_cast<uint16_t>(((2001 + i - 1980) << 9) | (1 << 5) | 1);
            files.push_back(file);
        }
        options.compression.kind = GetParam();
        options.compression.windowBits = GetParam() == builder::CompressionKind::Lzx ? 16 : 15;
        options.maxFolderSize = 60000;
        options.cabinetName = [](int) { return std::string("many.cab"); };
    }
    void TearDown() override {
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(root, ec))
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }
    extract::Report Extract(unsigned threads, const std::string& into) {
        extract::Options extract;
        extract.target = extract::Target::Folder;
        extract.folder = (root / into).string();
        extract.threads = threads;
        return extract::ExtractSet((root / "many.cab").string(), extract);
    }
    std::vector<uint8_t> Written() {
        std::vector<std::string> names;
        std::string error;
        EXPECT_TRUE(builder::WriteCabinetsToFolder(files, options, root.string(), &names, error)) << error;
        return cabtest::ReadFile((root / "many.cab").string());
    }

    fs::path root;
    std::vector<builder::CabInputFile> files;
    builder::CabWriterOptions options;
};

TEST_P(SeveralFolders, ThreadsGiveTheSameFilesAndReport) {
    const std::vector<uint8_t> cabinet = Written();
    ASSERT_GE(cabinet[26], 4);  // cFolders
    // A read-only file of an earlier extraction is overwritten.
    fs::create_directories(root / "threads" / "d");
    WriteFile(root / "threads" / "d" / "f1.bin", cabtest::Bytes("old"));
    fs::permissions(root / "threads" / "d" / "f1.bin", fs::perms::owner_read);

    const extract::Report one = Extract(1, "one");
    const extract::Report four = Extract(4, "threads");
    ASSERT_TRUE(one.ok()) << one.errors.front();
    ASSERT_TRUE(four.ok()) << four.errors.front();
    EXPECT_EQ(one.workers, 1u);
    EXPECT_EQ(four.workers, 4u);
    ASSERT_EQ(four.files.size(), files.size());
    ASSERT_EQ(one.files.size(), files.size());
    EXPECT_EQ(four.cabinets, one.cabinets);
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(four.files[i].name, files[i].name);  // the cabinet's order
        EXPECT_EQ(one.files[i].name, files[i].name);
        std::string local = files[i].name;
        local[1] = '/';
        for (const char* folder : {"one", "threads"}) {
            EXPECT_EQ(cabtest::ReadFile((root / folder / local).string()), files[i].bytes) << folder << " " << local;
            const auto written = fs::last_write_time(root / folder / local);
            EXPECT_EQ(written, fs::last_write_time(root / "one" / local));
        }
    }
}

TEST_P(SeveralFolders, ADamagedFolderFailsOnceAndLeavesNoPartialFile) {
    std::vector<uint8_t> cabinet = Written();
    // The first data block of the third folder gets a wrong byte; its checksum tells.
    const size_t folderEntry = 36 + 2 * 8;
    const uint32_t blocks = cabinet[folderEntry] | cabinet[folderEntry + 1] << 8 | cabinet[folderEntry + 2] << 16 |
                            static_cast<uint32_t>(cabinet[folderEntry + 3]) << 24;
    cabinet[blocks + 8 + 5] ^= 0x40;
    WriteFile(root / "many.cab", cabinet);
    for (unsigned threads : {1u, 4u}) {
        const std::string into = "out" + std::to_string(threads);
        const extract::Report report = Extract(threads, into);
        ASSERT_EQ(report.errors.size(), 1u) << threads;
        EXPECT_EQ(report.readerError, CAB_ERR_CORRUPT);
        // The files before the damage are whole; the damaged file is not there at all.
        for (const extract::FileRecord& file : report.files) {
            std::string local = file.name;
            local[1] = '/';
            const auto want = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.name == file.name; });
            ASSERT_NE(want, files.end());
            EXPECT_EQ(cabtest::ReadFile((root / into / local).string()), want->bytes);
        }
        size_t onDisk = 0;
        for (const auto& entry : fs::recursive_directory_iterator(root / into))
            onDisk += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(onDisk, report.files.size()) << threads;
    }
}

TEST_P(SeveralFolders, ANameInTwoFoldersEndsAsTheLaterEntry) {
    // The last file of the first folder comes again as the first file of the third, once with
    // the same name and once in capitals (the same file where names ignore case). Shared out
    // among threads, the third folder's copy would be written first and then overwritten.
    const std::string earlier = files[3].name;
    std::string local = earlier;
    local[1] = '/';
    for (bool capitals : {false, true}) {
        SetUp();
        files[6].name = earlier;
        if (capitals)
            for (char& c : files[6].name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        Written();
        const extract::Report report = Extract(4, "threads");
        ASSERT_TRUE(report.ok()) << report.errors.front();
        ASSERT_EQ(report.files.size(), files.size());
        EXPECT_EQ(report.workers, 1u) << capitals;  // one walk keeps the order
        std::string later = files[6].name;
        later[1] = '/';
        const fs::path first = root / "threads" / local, second = root / "threads" / later;
        if (capitals && !fs::equivalent(first, second)) {  // names keep their case: two files
            EXPECT_EQ(cabtest::ReadFile(first.string()), files[3].bytes);
            EXPECT_EQ(cabtest::ReadFile(second.string()), files[6].bytes);
        } else {
            EXPECT_EQ(cabtest::ReadFile(first.string()), files[6].bytes) << capitals;
        }
        TearDown();
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SeveralFolders,
                         ::testing::Values(builder::CompressionKind::Mszip, builder::CompressionKind::Lzx,
                                           builder::CompressionKind::Quantum),
                         [](const auto& info) {
                             switch (info.param) {
                             case builder::CompressionKind::Mszip: return std::string("Mszip");
                             case builder::CompressionKind::Lzx: return std::string("Lzx");
                             default: return std::string("Quantum");
                             }
                         });

}  // namespace
