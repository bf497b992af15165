#include "install/actions/text_lists.h"

#include <gtest/gtest.h>

#include "install/actions/folder_path.h"

TEST(TextLists, EntriesEndAtBarsAndTextAfterTheLastIsNoEntry) {
    EXPECT_EQ(SplitListEntries("a;b|c;d|rest"), (std::vector<std::string_view>{"a;b", "c;d"}));
    EXPECT_EQ(CountListEntries("a;b|c;d|rest"), 2u);
    EXPECT_TRUE(SplitListEntries("no bar").empty());
    EXPECT_EQ(SplitListEntries("||"), (std::vector<std::string_view>{"", ""}));
}

TEST(TextLists, FileEntrySplitsAtTheFirstSemicolon) {
    const FileEntry entry = SplitFileEntry("sub\\app.exe;<InstallFolder>\\bin\\app.exe");
    EXPECT_EQ(entry.name, "sub\\app.exe");
    EXPECT_EQ(entry.destination, "<InstallFolder>\\bin\\app.exe");
    EXPECT_EQ(SplitFileEntry("lonely").destination, "");
}

TEST(TextLists, SelfRegisterNamesCompareWithoutCase) {
    EXPECT_TRUE(ListHasName("demo.dll|Server.EXE|", "server.exe"));
    EXPECT_FALSE(ListHasName("demo.dll|Server.EXE|", "demo.dl"));
    EXPECT_FALSE(ListHasName("demo.dll", "demo.dll"));  // not ended by "|": no entry
}

TEST(TextLists, AppendedEntriesReadBack) {
    std::string pending;
    AppendPairEntry(pending, "C:\\w\\a.dll", "C:\\App\\a.dll");
    AppendListEntry(pending, "x");
    EXPECT_EQ(pending, "C:\\w\\a.dll;C:\\App\\a.dll|x|");
}

TEST(FolderPath, CreatesEveryFolderBelowTheDriveOrServer) {
    struct Case {
        const char* path;
        std::vector<std::string> folders;
    } cases[] = {
        {"C:\\A\\B", {"C:\\A", "C:\\A\\B"}},
        {"C:\\A\\B\\", {"C:\\A", "C:\\A\\B"}},
        {"\\\\server\\share\\dir", {"\\\\server\\share", "\\\\server\\share\\dir"}},
        {".\\sub\\deeper", {".\\sub\\deeper"}},  // "." never created; "sub" ends the root part
        {"C:\\", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (size_t length : FolderCreationPoints(c.path)) got.emplace_back(std::string(c.path).substr(0, length));
        EXPECT_EQ(got, c.folders) << c.path;
    }
    EXPECT_EQ(FolderOfPath("C:\\A\\B\\c.dll"), "C:\\A\\B");
    EXPECT_EQ(FolderOfPath("c.dll"), "");
}
