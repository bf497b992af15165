// The removal batch as text (every path quoted, "%" doubled, a path outside ASCII named by a
// variable, nothing else touched), and under
// Wine as the command interpreter runs it: it removes the program, its folder and itself even
// when the paths hold characters the interpreter would otherwise take for its own. (The batch's
// own folder is left to the tests of the setup program: Wine's interpreter holds the batch open
// until it ends, so that folder stays there.)
#include "common/removal_batch.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

struct TextCase {
    const char* what;
    std::string folder;  // the program's folder; the program is folder\app.exe
    std::string folderInBatch;
};

const std::string LONG_NAME = "L" + std::string(200, 'o') + "ng";

const TextCase TEXT_CASES[] = {
    {"plain", "C:\\App", "C:\\App"},
    {"spaces", "C:\\Program Files\\My App", "C:\\Program Files\\My App"},
    {"percent signs doubled", "C:\\100%\\%PATH%", "C:\\100%%\\%%PATH%%"},
    {"caret kept (quoted)", "C:\\a^b", "C:\\a^b"},
    {"ampersand kept (quoted)", "C:\\R&D", "C:\\R&D"},
    {"parentheses kept", "C:\\Program Files (x86)\\App", "C:\\Program Files (x86)\\App"},
    {"very long", "C:\\" + LONG_NAME + "\\" + LONG_NAME, "C:\\" + LONG_NAME + "\\" + LONG_NAME},
};

TEST(RemovalBatchText, QuotesEveryPathAndDoublesOnlyPercentSigns) {
    for (const TextCase& c : TEXT_CASES) {
        SCOPED_TRACE(c.what);
        const std::string program = "\"" + c.folderInBatch + "\\app.exe\"";
        EXPECT_EQ(common::RemovalBatchText(c.folder + "\\app.exe", c.folder, c.folder + "\\rm.bat"),
                  "@echo off\r\n"
                  ":Repeat\r\n"
                  "del " + program + " >nul 2>&1\r\n"
                  "if exist " + program + " goto Repeat\r\n"
                  "rmdir \"" + c.folderInBatch + "\" >nul 2>&1\r\n"
                  "del \"" + c.folderInBatch + "\\rm.bat\" >nul 2>&1\r\n");
        EXPECT_EQ(common::RemovalBatchText(c.folder + "\\app.exe", c.folder, c.folder + "\\b\\rm.bat", c.folder + "\\b"),
                  "@echo off\r\n"
                  ":Repeat\r\n"
                  "del " + program + " >nul 2>&1\r\n"
                  "if exist " + program + " goto Repeat\r\n"
                  "rmdir \"" + c.folderInBatch + "\" >nul 2>&1\r\n"
                  "del \"" + c.folderInBatch + "\\b\\rm.bat\" >nul 2>&1 & rmdir \"" + c.folderInBatch + "\\b\" >nul 2>&1\r\n");
    }
}

// A path outside ASCII is never written into the batch (the interpreter would read its bytes in
// the console's code page): the batch names it by a variable, and the variables carry the
// paths as they are. ASCII paths beside them stay literal.
TEST(RemovalBatchText, PathsOutsideAsciiAreNamedByVariables) {
    const std::string folder = "C:\\Caf\xC3\xA9 \xD0\x9F\xD1\x80\xD0\xB8 \xE6\x97\xA5";  // UTF-8
    const std::string dbcs = "C:\\\x95\x5C" "dir";  // a double-byte character whose trail byte is "\"
    const std::string text = common::RemovalBatchText(folder + "\\app.exe", folder, "\\rm.bat", dbcs);
    EXPECT_EQ(text,
              "@echo off\r\n"
              ":Repeat\r\n"
              "del \"%VT_REMOVAL_PROGRAM%\" >nul 2>&1\r\n"
              "if exist \"%VT_REMOVAL_PROGRAM%\" goto Repeat\r\n"
              "rmdir \"%VT_REMOVAL_FOLDER%\" >nul 2>&1\r\n"
              "del \"\\rm.bat\" >nul 2>&1 & rmdir \"%VT_REMOVAL_BATCH_FOLDER%\" >nul 2>&1\r\n");
    for (const char c : text) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    using Variables = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(common::RemovalBatchVariables(folder + "\\app.exe", folder, "\\rm.bat", dbcs),
              (Variables{{"VT_REMOVAL_PROGRAM", folder + "\\app.exe"},
                         {"VT_REMOVAL_FOLDER", folder},
                         {"VT_REMOVAL_BATCH_FOLDER", dbcs}}));
    EXPECT_TRUE(common::RemovalBatchVariables("C:\\A\\app.exe", "C:\\A", "\\rm.bat").empty());
    // Folders after the program's: each outside ASCII by a variable of its own.
    const std::vector<std::string> after = {"C:\\Caf\xC3\xA9", "C:\\Plain"};
    const std::string withAfter = common::RemovalBatchText("C:\\A\\app.exe", "C:\\A", "\\rm.bat", {}, after);
    EXPECT_NE(withAfter.find("rmdir \"%VT_REMOVAL_AFTER_1%\" >nul 2>&1\r\nrmdir \"C:\\Plain\" >nul 2>&1\r\n"),
              std::string::npos)
        << withAfter;
    EXPECT_EQ(common::RemovalBatchVariables("C:\\A\\app.exe", "C:\\A", "\\rm.bat", {}, after),
              (Variables{{"VT_REMOVAL_AFTER_1", after[0]}}));
}

#ifdef _WIN32

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool WriteBytes(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

// Runs a batch with the command interpreter to its end (it ends by itself: nothing holds the
// program). False when it could not be started.
bool RunBatch(const std::string& batch) {
    std::string line = "cmd /c \"\"" + batch + "\"\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &process))
        return false;
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// The test's own folder under the temporary folder, made anew.
std::string TestFolder() {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    const std::string folder = std::string(temp) + "vt-removal-batch-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

struct RunCase {
    const char* what;
    std::string name;  // of the program's folder and of the batch's own folder
};

TEST(RemovalBatchText, TheInterpreterRemovesProgramFolderAndBatch) {
    const RunCase cases[] = {
        {"spaces", "My App"},
        {"percent signs", "100% %PATH% done"},
        {"caret", "a^b"},
        {"ampersand", "R&D"},
        {"parentheses", "App (x86)"},
        {"long", std::string(120, 'n')},
        {"outside ASCII", "Caf\xC3\xA9 \xD0\x9F\xD1\x80 \xCE\xB1 \xE6\x97\xA5"},
    };
    const std::string root = TestFolder();
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = root + "\\" + c.name;
        const std::string program = folder + "\\app.exe";
        const std::string batch = root + "\\remove " + c.name + ".bat";
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        ASSERT_TRUE(WriteBytes(program, "MZ"));
        ASSERT_TRUE(WriteBytes(batch, common::RemovalBatchText(program, folder, batch)));
        for (const auto& [name, value] : common::RemovalBatchVariables(program, folder, batch))
            ASSERT_TRUE(SetEnvironmentVariableA(name.c_str(), value.c_str()));

        ASSERT_TRUE(RunBatch(batch));
        EXPECT_FALSE(Exists(program));
        EXPECT_FALSE(Exists(folder));
        EXPECT_FALSE(Exists(batch));
        // Whatever a failed case left, so that the next starts clean.
        DeleteFileA(program.c_str());
        RemoveDirectoryA(folder.c_str());
        DeleteFileA(batch.c_str());
    }
    RemoveDirectoryA(root.c_str());
}

#endif

}  // namespace
