// The cabtool command: exit status, messages, refusal of names that would leave the target
// folder, and a create/extract round trip of a set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/cabinet/test_support.h"
#include "tools/cabtool/cab_extract.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status;
    std::string output;
};

ToolRun Cabtool(const std::string& args) {
    const std::string command = std::string(VT_BINARY_DIR) + "/tools/cabtool/cabtool " + args + " 2>&1";
    ToolRun run{0, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, {}};
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class CabtoolTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("cabtool-test-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(root_, ec)) {
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(root_);
    }
    fs::path root_;
};

TEST(CabtoolNames, UnsafeNamesAreRefused) {
    struct Case {
        const char* name;
        bool safe;
    };
    const Case cases[] = {
        {"plain.txt", true},        {"a\\b\\c.txt", true},      {"a/b/c.txt", true},
        {"dots..in.name", true},    {"./here", true},           {"\xc0\xaf" "abs", true},
        {"/absolute", false},       {"\\absolute", false},      {"C:\\windows\\x", false},
        {"c:relative", false},      {"../up", false},           {"a\\..\\..\\up", false},
        {"a/..", false},            {"", false},                {"///", false},
        {"stream:name", false},     {".", false},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_EQ(cabx::IsSafeName(c.name, reason), c.safe) << c.name;
        EXPECT_EQ(reason.empty(), c.safe) << c.name;
    }
}

TEST_F(CabtoolTest, HelpAndBadUsage) {
    EXPECT_EQ(Cabtool("--help").status, 0);
    EXPECT_NE(Cabtool("--help").output.find("cabtool extract CAB [-d DIR]"), std::string::npos);
    EXPECT_NE(Cabtool("frobnicate").status, 0);
    const ToolRun missing = Cabtool("extract " + (root_ / "nothere.cab").string() + " -d " + root_.string());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("nothere.cab"), std::string::npos) << missing.output;
    const ToolRun bad = Cabtool("test " + cabtest::SharedPath("corpus/cab/malformed/partial_shortfile1.cab"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("partial_shortfile1.cab"), std::string::npos) << bad.output;
}

TEST_F(CabtoolTest, NeverWritesOutsideTheTargetFolder) {
    const fs::path target = root_ / "deep" / "target";
    const ToolRun run = Cabtool("extract " + cabtest::SharedPath("corpus/cab/valid/dirwalk-vulns.cab") + " -d " + target.string());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("refused"), std::string::npos);
    EXPECT_NE(run.output.find("dirwalk-vulns.cab"), std::string::npos);
    // Nothing beside the target folder, and nothing at the file system's root.
    for (const auto& e : fs::recursive_directory_iterator(root_)) {
        const fs::path rel = fs::relative(e.path(), root_);
        EXPECT_TRUE(rel == "deep" || rel == fs::path("deep") / "target" || rel.string().rfind("deep/target/", 0) == 0) << rel;
    }
    EXPECT_FALSE(fs::exists("/absolute/path"));
    EXPECT_FALSE(fs::exists(target / ".." / "relative"));
    // The harmless names are extracted.
    EXPECT_TRUE(fs::exists(target / "\xc0\xaf" "absolute\xc0\xaf" "path2b"));
}

TEST_F(CabtoolTest, CreatesAndExtractsASetWithDatesAndReadOnly) {
    const fs::path in = root_ / "in";
    fs::create_directories(in / "sub");
    const auto big = cabtest::Pattern(150000, 3);
    std::ofstream(in / "big.bin", std::ios::binary).write(reinterpret_cast<const char*>(big.data()), static_cast<std::streamsize>(big.size()));
    std::ofstream(in / "sub" / "note.txt") << "a note";
    fs::permissions(in / "sub" / "note.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const ToolRun create = Cabtool("create -m 50000 " + (root_ / "out.cab").string() + " " + in.string());
    ASSERT_EQ(create.status, 0) << create.output;
    EXPECT_TRUE(fs::exists(root_ / "out2.cab"));
    const ToolRun list = Cabtool("list " + (root_ / "out.cab").string());
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.output.find("continued"), std::string::npos);
    EXPECT_EQ(Cabtool("test " + (root_ / "out.cab").string()).status, 0);
    const fs::path out = root_ / "out";
    const ToolRun extract = Cabtool("extract " + (root_ / "out.cab").string() + " -d " + out.string());
    ASSERT_EQ(extract.status, 0) << extract.output;
    EXPECT_EQ(cabtest::ReadFile((out / "big.bin").string()), big);
    EXPECT_EQ(cabtest::ReadFile((out / "sub" / "note.txt").string()), cabtest::Bytes("a note"));
    EXPECT_EQ(fs::status(out / "sub" / "note.txt").permissions() & fs::perms::owner_write, fs::perms::none);
    const auto a = fs::last_write_time(in / "big.bin");
    const auto b = fs::last_write_time(out / "big.bin");
    EXPECT_LE(std::chrono::abs(a - b), std::chrono::seconds(2));
}

TEST_F(CabtoolTest, ExtractsBothCorpusSets) {
    for (const char* set : {"sets/cabd_multi_basic_pt1.cab", "sets/Split-1.CAB"}) {
        const fs::path out = root_ / fs::path(set).stem();
        const ToolRun run = Cabtool("extract " + cabtest::SharedPath(std::string("corpus/cab/") + set) + " -d " + out.string());
        if (std::string(set).find("Split") != std::string::npos && !cabtest::DecoderAvailable(1)) continue;
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), std::string(set).find("Split") != std::string::npos ? 6 : 3);
    }
}

}  // namespace
