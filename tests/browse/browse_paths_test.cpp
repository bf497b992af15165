/*
 * Tests the install wizard's path helpers on fixed examples: DirectoryOfPath reduces a chosen file
 * to its folder, NormaliseFolder picks the folder a browse dialog opens at, BrowseResultName adds
 * a dummy file name to a folder, and FolderToCheck turns a chosen file into a folder to check or
 * refuses it. Every result goes into a char buffer of FOLDER_PATH_BUFFER bytes. The long-path
 * cases check that paths which don't fit are refused rather than cut short.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "install/wizard/browse_paths.h"

namespace {

constexpr const char* WINDOWS = "C:\\WINDOWS";

std::string Directory(const std::string& path) {
    // Sixteen bytes beyond FOLDER_PATH_BUFFER act as a guard zone. Filling everything with 'X'
    // first makes any write past the real buffer show up as a changed guard byte.
    char out[FOLDER_PATH_BUFFER + 16];
    std::memset(out, 'X', sizeof out);
    const bool ok = DirectoryOfPath(out, path.c_str(), WINDOWS);
    // Only the guard bytes are checked, so the function may use any part of the first
    // FOLDER_PATH_BUFFER bytes.
    for (size_t i = FOLDER_PATH_BUFFER; i < sizeof out; ++i) EXPECT_EQ(out[i], 'X') << "written past the buffer";
    // A refusal is wrapped as "<refused:...>" with whatever the buffer then holds, so a single
    // string comparison checks both the flag and the leftover text; "<refused:>" means the buffer
    // was left empty.
    return ok ? std::string(out) : "<refused:" + std::string(out) + ">";
}

TEST(DirectoryOfPath, DriveAndFolderWithoutTrailingBackslash) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"C:\\Program Files\\App\\abc.abc", "C:\\Program Files\\App"},
        {"C:\\Program Files\\App\\", "C:\\Program Files\\App"},
        {"C:\\abc.abc", "C:\\"},  // a drive root keeps its backslash
        {"C:\\", "C:\\"},
        {"D:abc.abc", "D:"},
        {"C:", "C:"},
        {"\\abc.abc", "\\"},
        {"\\top\\abc.abc", "\\top"},
        {"abc.abc", "C:\\WINDOWS"},  // a bare file name lives in the Windows folder
        {"", "C:\\WINDOWS"},
        {"C:\\a.b\\c", "C:\\a.b"},
        {"\\\\server\\share\\x", "\\\\server\\share"},
    };
    // Each failure message carries its input path, so the failing case can be told apart from the
    // others in the table.
    for (const auto& c : cases) EXPECT_EQ(Directory(c.path), c.folder) << c.path;
}

TEST(DirectoryOfPath, LongPathsAreRefusedNeverCut) {
    // "C:\\" plus 252 characters is 255 characters, the longest folder the test expects to fit;
    // one more 'g' makes 256, which must be refused with an empty result.
    const std::string folder = "C:\\" + std::string(252, 'f');  // 255 characters
    EXPECT_EQ(Directory(folder + "\\abc.abc"), folder);
    EXPECT_EQ(Directory(folder + "g\\abc.abc"), "<refused:>");
    // A long file name does not matter; only the folder part is kept.
    EXPECT_EQ(Directory("C:\\App\\" + std::string(400, 'n') + ".abc"), "C:\\App");
    // A bare name whose rebuilt path would not fit.
    EXPECT_EQ(Directory(std::string(250, 'n')), "<refused:>");
}

// strcpy needs path to be shorter than FOLDER_PATH_BUFFER; every call here passes at most a
// two-character path.
std::string Normalise(const std::string& path, const char* current = "C:\\cwd") {
    char buffer[FOLDER_PATH_BUFFER] = {};
    std::strcpy(buffer, path.c_str());
    NormaliseFolder(buffer, current);
    return buffer;
}

TEST(NormaliseFolder, InitialFolderForTheDialog) {
    EXPECT_EQ(Normalise(""), "C:\\cwd");
    // A single character isn't taken as a folder and falls back to the current one, while the
    // two-character "ab" below is kept as given.
    EXPECT_EQ(Normalise("x"), "C:\\cwd");
    EXPECT_EQ(Normalise("", "C:\\"), "C:\\");
    EXPECT_EQ(Normalise("D:"), "D:\\");  // a drive letter and colon opens at the drive's root
    EXPECT_EQ(Normalise("C:\\"), "C:\\");
    EXPECT_EQ(Normalise("C:\\App\\"), "C:\\App");
    EXPECT_EQ(Normalise("C:\\App"), "C:\\App");
    EXPECT_EQ(Normalise("ab"), "ab");
    // When the fallback itself would not fit, the result is an empty string rather than a
    // shortened path.
    EXPECT_EQ(Normalise("", std::string(300, 'c').c_str()), "");  // a current folder that can't fit
}

TEST(BrowseResultName, DummyNameAfterTheFolder) {
    char out[FOLDER_PATH_BUFFER];
    ASSERT_TRUE(BrowseResultName("C:\\App", out));
    EXPECT_STREQ(out, "C:\\App\\abc.abc");
    ASSERT_TRUE(BrowseResultName("C:\\", out));
    EXPECT_STREQ(out, "C:\\abc.abc");
    ASSERT_TRUE(BrowseResultName("C:", out));  // two characters: no backslash added
    EXPECT_STREQ(out, "C:abc.abc");
    // "\\abc.abc" is 8 characters, so a folder of FOLDER_PATH_BUFFER - 9 characters fills the
    // buffer exactly, up to its terminator; one character more is refused.
    const std::string longest(FOLDER_PATH_BUFFER - 1 - 8, 'p');
    EXPECT_TRUE(BrowseResultName(longest.c_str(), out));
    EXPECT_EQ(std::strlen(out), FOLDER_PATH_BUFFER - 1);
    EXPECT_FALSE(BrowseResultName((longest + "p").c_str(), out));
}

TEST(FolderToCheck, NetworkPathsRefusedAndTrailingBackslashDropped) {
    char out[FOLDER_PATH_BUFFER];
    // A UNC path and a path with a doubled backslash are both refused. So is a folder of 303
    // characters, which cannot fit the buffer.
    EXPECT_FALSE(FolderToCheck("\\\\server\\share\\abc.abc", WINDOWS, out));
    EXPECT_FALSE(FolderToCheck("C:\\a\\\\b\\abc.abc", WINDOWS, out));
    ASSERT_TRUE(FolderToCheck("C:\\App\\abc.abc", WINDOWS, out));
    EXPECT_STREQ(out, "C:\\App");
    ASSERT_TRUE(FolderToCheck("C:\\abc.abc", WINDOWS, out));
    EXPECT_STREQ(out, "C:\\");
    EXPECT_FALSE(FolderToCheck(("C:\\" + std::string(300, 'q') + "\\abc.abc").c_str(), WINDOWS, out));
}

}  // namespace
