// The pkgtool command under hostile input: "@" values that name what is not a regular file,
// outputs that are folders or links, a temporary name an attacker prepared, and texts that
// the setup side's code page can or can't hold.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "builder/package_writer.h"
#include "format/package_records.h"
#include "format/text_encoding.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

using test_support::ToolRun;

ToolRun Pkgtool(const std::string& args) {
    return test_support::RunCommand(std::string(VT_BINARY_DIR) + "/tools/pkgtool/pkgtool " + args);
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PkgtoolTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() / ("pkgtool-test-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string Project(const std::string& name, const std::string& text) {
        std::ofstream(root_ / name, std::ios::binary) << text;
        return (root_ / name).string();
    }
    fs::path root_;
};

TEST_F(PkgtoolTest, FileValuesMustBeRegularFiles) {
    ASSERT_EQ(mkfifo((root_ / "fifo").c_str(), 0600), 0);
    fs::create_directories(root_ / "folder");
    struct Case {
        const char* value;
        const char* reason;
    };
    const Case cases[] = {
        {"@.", "a folder, not a file"},
        {"@folder", "a folder, not a file"},
        {"@/dev/zero", "not a regular file"},
        {"@fifo", "not a regular file"},  // must not block
        {"@missing", "No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string project = Project("p.prj", std::string("[strings]\n\nApplicationName = ") + c.value + "\n");
        const ToolRun run = Pkgtool("build " + project + " -o " + (root_ / "out.pkg").string());
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find("p.prj: line 3: can't read"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(root_ / "out.pkg"));
    }
}

TEST_F(PkgtoolTest, OutputReplacesOnlyARegularFileAndNeverWritesThroughALink) {
    const std::string project = Project("p.prj", "[strings]\nApplicationName = App\n");
    std::ofstream(root_ / "victim") << "keep";
    fs::create_directories(root_ / "folder");
    std::ofstream(root_ / "folder" / "inside") << "keep";
    fs::create_symlink(root_ / "victim", root_ / "link.pkg");
    // An attacker's guess at a fixed temporary name.
    fs::create_symlink(root_ / "victim", root_ / "out.pkg.tmp");
    fs::create_symlink(root_ / "victim", root_ / ".out.pkg.tmp");
    for (const char* refused : {"folder", "link.pkg"}) {
        SCOPED_TRACE(refused);
        const ToolRun run = Pkgtool("build " + project + " -o " + (root_ / refused).string());
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find("only a regular file is replaced"), std::string::npos) << run.output;
    }
    EXPECT_EQ(ReadText(root_ / "folder" / "inside"), "keep");
    EXPECT_TRUE(fs::is_symlink(root_ / "link.pkg"));
    std::ofstream(root_ / "out.pkg") << "an older package";
    const ToolRun run = Pkgtool("build " + project + " -o " + (root_ / "out.pkg").string());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadText(root_ / "victim"), "keep");
    format::PackageFile package;
    ASSERT_TRUE(format::LoadPackageFile((root_ / "out.pkg").c_str(), package));
    // Nothing else is left beside it.
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(root_)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 7u);  // p.prj victim folder link.pkg out.pkg.tmp .out.pkg.tmp out.pkg
}

// The dump reads the package as the setup program does: a message with an empty caption is
// switched off, except the finished and restart messages (14 and 15), which always show.
TEST_F(PkgtoolTest, DumpShowsWhichMessagesAreSwitchedOff) {
    const std::string project = Project("p.prj", "[strings]\nMessage2Caption = Read-only\nMessage2Text = Replace?\n");
    ASSERT_EQ(Pkgtool("build " + project + " -o " + (root_ / "out.pkg").string()).status, 0);
    const ToolRun run = Pkgtool("dump " + (root_ / "out.pkg").string());
    ASSERT_EQ(run.status, 0) << run.output;
    const char* const lines[] = {"   2 shown      Read-only | Replace?\n", "   3 suppressed  | \n", "  14 shown       | \n",
                                 "  15 shown       | \n", "  16 suppressed  | \n"};
    for (const char* line : lines) EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
}

// Texts go into the package as UTF-8 (and the package says so); a package of the earlier kind
// in code page 1252, or byte for byte, only when asked for.
TEST_F(PkgtoolTest, TextsGoIntoThePackageInTheEncodingItNames) {
    std::ofstream(root_ / "name.txt", std::ios::binary) << "Caf\xc3\xa9";
    std::ofstream(root_ / "bom.txt", std::ios::binary) << "\xef\xbb\xbf\xd0\x9f";
    std::ofstream(root_ / "latin1.txt", std::ios::binary) << "Caf\xe9";
    struct Case {
        std::string value;
        std::string options;
        std::string stored;  // "" : refused with `refusal`
        bool utf8;           // the package says its texts are UTF-8
        std::string refusal;
    };
    const Case cases[] = {
        {"Caf\xc3\xa9 \xe2\x82\xac \xe6\x97\xa5", "", "Caf\xc3\xa9 \xe2\x82\xac \xe6\x97\xa5", true, ""},
        {"@name.txt", "", "Caf\xc3\xa9", true, ""},
        {"@bom.txt", "", "\xd0\x9f", true, ""},  // the text file's byte order mark goes
        {"Caf\xe9", "", "", true, "line 2: not UTF-8 text"},
        {"@latin1.txt", "", "", true, "line 1: not UTF-8 text (byte 0xE9 at column 4)"},
        {"Caf\xc3\xa9 \xe2\x82\xac", " --code-page-1252", "Caf\xe9 \x80", false, ""},
        {"Caf\xe9", " --code-page-1252", "Caf\xe9", false, ""},  // already in the code page
        {"@name.txt", " --code-page-1252", "Caf\xe9", false, ""},
        {"\xe6\x97\xa5", " --code-page-1252", "", false, "line 2: the character U+65E5 has no place in code page 1252"},
        {"\xe6\x97\xa5", " --keep-bytes", "\xe6\x97\xa5", false, ""},  // byte for byte, by choice
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value + c.options);
        const std::string project = Project("p.prj", "[strings]\nApplicationName = " + c.value + "\n");
        fs::remove(root_ / "out.pkg");
        const ToolRun run = Pkgtool("build " + project + " -o " + (root_ / "out.pkg").string() + c.options);
        if (c.stored.empty()) {
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.output.find(c.refusal), std::string::npos) << run.output;
            EXPECT_FALSE(fs::exists(root_ / "out.pkg"));
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.output;
        format::PackageFile package;
        ASSERT_TRUE(format::LoadPackageFile((root_ / "out.pkg").c_str(), package));
        EXPECT_EQ(std::string(package.strings.ApplicationName), c.stored);
        EXPECT_EQ(format::TextEncodingOf(package.records, format::PACKAGE_RECORD_TEXT_ENCODING),
                  c.utf8 ? format::TextEncoding::Utf8 : format::TextEncoding::CodePage);
    }
}

// A project file in UTF-16 (either byte order, with its mark) or UTF-8 with a mark reads as
// the same UTF-8 project.
TEST_F(PkgtoolTest, ProjectFilesInUtf16AndWithAByteOrderMarkRead) {
    const std::u16string text = u"[strings]\nApplicationName = \u041f\u0440\u0438\u0432\u0435\u0442 \U0001F600\n";
    std::string little = "\xff\xfe", big = "\xfe\xff";
    for (const char16_t unit : text) {
        little += static_cast<char>(unit & 0xFF);
        little += static_cast<char>(unit >> 8);
        big += static_cast<char>(unit >> 8);
        big += static_cast<char>(unit & 0xFF);
    }
    const std::string utf8Name = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xf0\x9f\x98\x80";
    const std::string withMark = "\xef\xbb\xbf[strings]\nApplicationName = " + utf8Name + "\n";
    for (const std::string& bytes : {little, big, withMark}) {
        std::ofstream(root_ / "p.prj", std::ios::binary | std::ios::trunc) << bytes;
        fs::remove(root_ / "out.pkg");
        const ToolRun run = Pkgtool("build " + (root_ / "p.prj").string() + " -o " + (root_ / "out.pkg").string());
        ASSERT_EQ(run.status, 0) << run.output;
        format::PackageFile package;
        ASSERT_TRUE(format::LoadPackageFile((root_ / "out.pkg").c_str(), package));
        EXPECT_EQ(std::string(package.strings.ApplicationName), utf8Name);
    }
}

}  // namespace
