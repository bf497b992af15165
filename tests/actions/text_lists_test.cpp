/*
 * Tests the text-list helpers and folder path splitting. An entry ends at "|", and text after the
 * last "|" is no entry. A file entry splits at its first ";", and self-register names match
 * without case. Appended entries read back in the same format. FolderCreationPoints returns the
 * prefix lengths of each folder to create, and it reads separators according to the code page's
 * lead bytes.
 */
#include "install/actions/text_lists.h"

#include <gtest/gtest.h>

#include "common/ansi_text.h"
#include "install/actions/folders_to_create.h"

TEST(TextLists, EntriesEndAtBarsAndTextAfterTheLastIsNoEntry) {
    EXPECT_EQ(SplitListEntries("a;b|c;d|rest"), (std::vector<std::string_view>{"a;b", "c;d"}));
    EXPECT_EQ(CountListEntries("a;b|c;d|rest"), 2u);
    EXPECT_TRUE(SplitListEntries("no bar").empty());
    // Empty entries are kept: "||" gives two of them.
    EXPECT_EQ(SplitListEntries("||"), (std::vector<std::string_view>{"", ""}));
}

TEST(TextLists, FileEntrySplitsAtTheFirstSemicolon) {
    const FileEntry entry = SplitFileEntry("sub\\app.exe;<InstallFolder>\\bin\\app.exe");
    EXPECT_EQ(entry.name, "sub\\app.exe");
    EXPECT_EQ(entry.destination, "<InstallFolder>\\bin\\app.exe");
    // With no ";", the destination is empty.
    EXPECT_EQ(SplitFileEntry("lonely").destination, "");
}

TEST(TextLists, SelfRegisterNamesCompareWithoutCase) {
    EXPECT_TRUE(ListHasName("demo.dll|Server.EXE|", "server.exe"));
    // Names are compared whole, so a prefix does not match.
    EXPECT_FALSE(ListHasName("demo.dll|Server.EXE|", "demo.dl"));
    EXPECT_FALSE(ListHasName("demo.dll", "demo.dll"));  // not ended by "|": no entry
}

TEST(TextLists, AppendedEntriesReadBack) {
    std::string pending;
    AppendPairEntry(pending, "C:\\w\\a.dll", "C:\\App\\a.dll");
    AppendListEntry(pending, "x");
    // A pair is written as "source;destination|" and a single name as "name|".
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
        // Each point is a length; the path cut to that length names a folder. A trailing "\" adds
        // no extra point, and "C:\" and "" give none.
        for (size_t length : FolderCreationPoints(c.path, common::AnsiCodePage()))
            got.emplace_back(std::string(c.path).substr(0, length));
        EXPECT_EQ(got, c.folders) << c.path;
    }
    EXPECT_EQ(common::FolderOfPath("C:\\A\\B\\c.dll", common::AnsiCodePage()), "C:\\A\\B");
    // A path without a separator has no folder part.
    EXPECT_EQ(common::FolderOfPath("c.dll", common::AnsiCodePage()), "");
}

// In a double-byte code page the second byte of a character may be 0x5C, the byte of "\".
TEST(FolderPath, ATrailByteIsNeverASeparator) {
    common::AnsiCodePage codePage;
    // Marking 0x95 as a lead byte makes the 0x5C after it part of one character.
    codePage.SetLeadByte(0x95);
    const std::string path = "C:\\A\x95\\\\B\x95\\";  // C:\A<95 5C>\B<95 5C>
    std::vector<std::string> got;
    for (size_t length : FolderCreationPoints(path, codePage)) got.emplace_back(path.substr(0, length));
    // The first point is length 6, which keeps the trail byte, because the real "\" after it is
    // the separator. The final 0x5C is a trail byte, so the whole path is the last folder.
    EXPECT_EQ(got, (std::vector<std::string>{"C:\\A\x95\\", path}));
    EXPECT_EQ(common::FolderOfPath(path, codePage), "C:\\A\x95\\");
    // Read as a single-byte code page, the same bytes name other folders.
    EXPECT_NE(FolderCreationPoints(path, common::AnsiCodePage()), FolderCreationPoints(path, codePage));
}
