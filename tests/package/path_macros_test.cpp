/*
 * Tests JoinPath and the PathMacros expander against FakeFolders, whose folder answers are fixed
 * strings and whose calls can be made to fail. PathMacros takes system folders from the folders
 * object and the install and work folders from RunState. The fixture changes both between calls to
 * see the effect. Three operations run on the same inputs: MacroFolder names the folder a leading
 * "<token>" stands for, ExpandMacroPath rewrites the path with it, and InitInstallFolder sets the
 * install folder from a path, using the program files folder plus the application name when the
 * path is empty.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "install/core/path_macros.h"

namespace {

// Fixed folders; any of them can be made to fail.
class FakeFolders : public SystemFolders {
public:
    // temp ends in a backslash, so the joins show that no second separator is added after it.
    std::string windows = "C:\\WINDOWS", system = "C:\\WINDOWS\\system32", temp = "C:\\TEMP\\",
                programFiles = "D:\\Apps", commonFiles = "D:\\Apps\\Shared";
    // failRegistry makes the program files and common files lookups fail together.
    bool failWindows = false, failSystem = false, failTemp = false, failRegistry = false;

    bool WindowsFolder(char* out) override { return Give(out, windows, failWindows); }
    bool SystemFolder(char* out) override { return Give(out, system, failSystem); }
    bool TempFolder(char* out) override { return Give(out, temp, failTemp); }
    bool ProgramFilesFolder(char* out) override { return Give(out, programFiles, failRegistry); }
    bool CommonFilesFolder(char* out) override { return Give(out, commonFiles, failRegistry); }

private:
    // Copies value into out. On failure it writes "STALE" instead, so any result showing "STALE"
    // proves the caller used the output of a failed call.
    static bool Give(char* out, const std::string& value, bool fail) {
        if (fail) {
            std::strcpy(out, "STALE");  // whatever a failing call leaves must not be used
            return false;
        }
        std::strcpy(out, value.c_str());
        return true;
    }
};

class PathMacrosTest : public testing::Test {
protected:
    void SetUp() override {
        std::strcpy(state.InstallFolder, "E:\\Target");
        std::strcpy(state.WorkFolder, "C:\\TEMP\\work");
    }
    // ExpandMacroPath writes into its input, so the path is copied into a writable scratch buffer.
    // Output starts as "junk", and a failure returns "<failed:...>" with whatever output then
    // holds, which shows whether a failure empties it.
    std::string Expand(const std::string& path) {
        char scratch[1024];
        std::strcpy(scratch, path.c_str());
        char output[PATH_BUFFER_SIZE];
        std::strcpy(output, "junk");
        if (!macros.ExpandMacroPath(scratch, output)) return "<failed:" + std::string(output) + ">";
        return output;
    }
    // InitInstallFolder's result is read back from state.InstallFolder, which it overwrites.
    std::string Init(const std::string& path, const char* name = "App") {
        macros.InitInstallFolder(path.c_str(), name);
        return state.InstallFolder;
    }

    FakeFolders folders;
    RunState state;
    // Declared after folders and state, so both are constructed first. The tests change them
    // afterwards and expect later calls to see the change.
    PathMacros macros{folders, state};
};

// A separator is added only when the folder is non-empty and doesn't already end in "\\" or "/".
// The result ends with two zero bytes.
TEST(JoinPath, SeparatorRulesAndTwoZeroBytes) {
    struct Case {
        const char* folder;
        const char* name;
        const char* expected;
    } cases[] = {
        {"C:\\Dir", "file.txt", "C:\\Dir\\file.txt"},
        {"C:\\", "file.txt", "C:\\file.txt"},
        {"C:/dir/", "file.txt", "C:/dir/file.txt"},
        {"", "file.txt", "file.txt"},
        {"C:\\Dir", "\\file.txt", "C:\\Dir\\\\file.txt"},  // a leading backslash is kept
        {"C:\\Dir", "", "C:\\Dir\\"},
    };
    for (const auto& c : cases) {
        char buffer[PATH_BUFFER_SIZE];
        // Filling the buffer with 'x' first means the check for the second zero byte can't pass by
        // chance.
        std::memset(buffer, 'x', sizeof buffer);
        std::strcpy(buffer, c.folder);
        ASSERT_TRUE(JoinPath(buffer, c.name));
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[std::strlen(c.expected) + 1], '\0') << "second zero byte";
    }
}

TEST(JoinPath, RefusesWhatDoesNotFitAndLeavesTheFolderAlone) {
    char buffer[16] = "C:\\abc";
    EXPECT_TRUE(JoinPath(buffer, "1234567"));  // 6 + 1 + 7 + 2 = 16
    char small[16] = "C:\\abc";
    // This needs 6 + 1 + 8 + 2 = 17 bytes, one more than the buffer holds.
    EXPECT_FALSE(JoinPath(small, "12345678"));
    EXPECT_STREQ(small, "C:\\abc");
}

// Tokens match without regard to case. <Sys32> and <SYS> are built from the Windows folder, while
// <AutoSys> is the system folder. <Temp> and <ADTemp> give the work folder and <WinTemp> the temp
// folder. InitInstallFolder leaves <InstallFolder> unexpanded, and all three operations leave an
// unknown token as written.
TEST_F(PathMacrosTest, TheThreeOperationsSideBySide) {
    struct Case {
        const char* path;
        const char* macroFolder;
        const char* expanded;
        const char* initialised;
    } cases[] = {
        {"", "E:\\Target", "", "D:\\Apps\\App"},
        {"<Win>\\sub\\f.txt", "C:\\WINDOWS", "C:\\WINDOWS\\sub\\f.txt", "C:\\WINDOWS\\sub\\f.txt"},
        {"<InstallFolder>\\f.txt", "E:\\Target", "E:\\Target\\f.txt", "<InstallFolder>\\f.txt"},
        {"<Unknown>\\f.txt", "E:\\Target", "<Unknown>\\f.txt", "<Unknown>\\f.txt"},
        {"C:\\Plain\\f.txt", "E:\\Target", "C:\\Plain\\f.txt", "C:\\Plain\\f.txt"},
        {"relative", "E:\\Target", "relative", "relative"},
        {"<sys32>\\x.dll", "C:\\WINDOWS\\System32", "C:\\WINDOWS\\System32\\x.dll", "C:\\WINDOWS\\System32\\x.dll"},
        {"<SYS>", "C:\\WINDOWS\\System", "C:\\WINDOWS\\System", "C:\\WINDOWS\\System"},
        {"<AutoSys>\\a", "C:\\WINDOWS\\system32", "C:\\WINDOWS\\system32\\a", "C:\\WINDOWS\\system32\\a"},
        {"<ProgramFiles>\\Co", "D:\\Apps", "D:\\Apps\\Co", "D:\\Apps\\Co"},
        {"<commonfiles>\\Co", "D:\\Apps\\Shared", "D:\\Apps\\Shared\\Co", "D:\\Apps\\Shared\\Co"},
        {"<WinTemp>\\t.tmp", "C:\\TEMP\\", "C:\\TEMP\\t.tmp", "C:\\TEMP\\t.tmp"},
        {"<Temp>\\f", "C:\\TEMP\\work", "C:\\TEMP\\work\\f", "C:\\TEMP\\work\\f"},
        {"<ADTemp>\\f", "C:\\TEMP\\work", "C:\\TEMP\\work\\f", "C:\\TEMP\\work\\f"},
        {"<Win>", "C:\\WINDOWS", "C:\\WINDOWS", "C:\\WINDOWS"},
        {"<Win>\\", "C:\\WINDOWS", "C:\\WINDOWS\\", "C:\\WINDOWS\\"},  // an empty rest is still joined
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Init overwrote the install folder in the previous iteration, so it is reset for each
        // case.
        std::strcpy(state.InstallFolder, "E:\\Target");
        EXPECT_STREQ(macros.MacroFolder(c.path), c.macroFolder);
        EXPECT_EQ(Expand(c.path), c.expanded);
        EXPECT_EQ(Init(c.path), c.initialised);
    }
}

TEST_F(PathMacrosTest, MacroFolderGivesInstallFolderItself) {
    // EXPECT_EQ compares pointers here: with no macro, MacroFolder returns the install folder's
    // own buffer rather than a copy.
    EXPECT_EQ(macros.MacroFolder("<Nope>\\x"), state.InstallFolder);
    EXPECT_EQ(macros.MacroFolder(""), state.InstallFolder);
    EXPECT_NE(macros.MacroFolder("<Win>"), state.InstallFolder);
}

TEST_F(PathMacrosTest, ExpandChangesItsScratchCopyAtTheFirstBackslash) {
    char scratch[] = "<Win>\\a\\b";
    char output[PATH_BUFFER_SIZE];
    ASSERT_TRUE(macros.ExpandMacroPath(scratch, output));
    // The first backslash became a zero byte, splitting "<Win>" from the rest, which starts at
    // offset 6.
    EXPECT_STREQ(scratch, "<Win>");
    EXPECT_STREQ(scratch + 6, "a\\b");
}

// With an empty name nothing is joined, so no trailing backslash appears.
TEST_F(PathMacrosTest, EmptyApplicationNameIsNotJoined) { EXPECT_EQ(Init("", ""), "D:\\Apps"); }

TEST_F(PathMacrosTest, FailingFoldersGiveDefinedValuesNeverStaleOnes) {
    EXPECT_STREQ(macros.MacroFolder("<Win>"), "C:\\WINDOWS");  // an earlier result in the buffer
    folders.failWindows = folders.failSystem = folders.failTemp = true;
    // A failed lookup gives an empty folder, neither the "STALE" text nor the earlier
    // "C:\\WINDOWS" result.
    EXPECT_STREQ(macros.MacroFolder("<Win>"), "");
    EXPECT_STREQ(macros.MacroFolder("<Sys32>"), "");
    EXPECT_STREQ(macros.MacroFolder("<AutoSys>"), "");
    EXPECT_STREQ(macros.MacroFolder("<WinTemp>"), "");
    // The empty folder gets no separator under JoinPath's rule, so only "f" is left.
    EXPECT_EQ(Expand("<Win>\\f"), "f");

    // The registry values fall back to the defaults on the Windows folder's drive.
    folders.failWindows = false;
    folders.failRegistry = true;
    // "C:" is the drive of the Windows folder "C:\\WINDOWS".
    EXPECT_STREQ(macros.MacroFolder("<ProgramFiles>"), "C:\\Program Files");
    EXPECT_STREQ(macros.MacroFolder("<CommonFiles>"), "C:\\Program Files\\Common Files");
    EXPECT_EQ(Init(""), "C:\\Program Files\\App");
    folders.failWindows = true;
    // Without the Windows folder there is no drive for the fallback, so the result is empty.
    EXPECT_STREQ(macros.MacroFolder("<ProgramFiles>"), "");
}

TEST_F(PathMacrosTest, LongHeadsAreNeverMacrosAndNeverOverrun) {
    const std::string longHead(400, 'h');
    // A 400-character head is too long to be a token, so it counts as no macro.
    EXPECT_EQ(macros.MacroFolder((longHead + "\\x").c_str()), state.InstallFolder);
    // Expanding a path that can't fit 259 characters fails cleanly with an empty result.
    EXPECT_EQ(Expand(longHead + "\\x"), "<failed:>");
    EXPECT_EQ(Expand("<Win>\\" + std::string(300, 'r')), "<failed:>");
    // Init with a path that can't fit leaves the install folder empty.
    EXPECT_EQ(Init(longHead), "");
    // A head that is a token followed by more text is no macro.
    EXPECT_EQ(Expand("<Win>x\\f"), "<Win>x\\f");
}

}  // namespace
