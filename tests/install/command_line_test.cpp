/*
 * Tests how the launcher reads its command line. SplitCommandLine cuts a writable buffer into an
 * ini path and a package path at the first space. ResumePathOf recognises only the exact resume
 * form, "-s" followed by one path. BuildResumeCommand builds a quoted command whose arguments
 * ResumePathOf reads back.
 */
#include <gtest/gtest.h>

#include <string>

#include "install/core/command_line.h"

namespace {

// Only the first space separates the two parts; everything after it, spaces included, is the
// package path.
TEST(CommandLine, SplitsAtTheFirstSpaceSoThePackagePathMayHoldSpaces) {
    char line[] = "C:\\tmp\\launch.ini C:\\My Setup\\setup package.dat";
    LauncherArguments arguments;
    ASSERT_TRUE(SplitCommandLine(line, arguments));
    EXPECT_STREQ(arguments.iniPath, "C:\\tmp\\launch.ini");
    EXPECT_STREQ(arguments.packagePath, "C:\\My Setup\\setup package.dat");
}

// Quotes are removed only when a pair encloses the whole package path, and an empty pair gives an
// empty path. An unmatched opening quote, a lone quote and quotes inside the name are kept.
TEST(CommandLine, SurroundingQuotesOfThePackagePathAreRemoved) {
    const struct {
        const char* line;
        const char* package;
    } cases[] = {
        {"a.ini \"C:\\My Setup\\setup.pkg\"", "C:\\My Setup\\setup.pkg"},
        {"a.ini \"\"", ""},
        {"a.ini \"unbalanced.pkg", "\"unbalanced.pkg"},
        {"a.ini \"", "\""},
        {"a.ini in\"side\".pkg", "in\"side\".pkg"},
    };
    for (const auto& c : cases) {
        // SplitCommandLine takes a non-const pointer, so each row is copied into a writable
        // string.
        std::string line = c.line;
        LauncherArguments arguments;
        ASSERT_TRUE(SplitCommandLine(line.data(), arguments)) << c.line;
        EXPECT_STREQ(arguments.iniPath, "a.ini");
        EXPECT_STREQ(arguments.packagePath, c.package) << c.line;
    }
}

// Without a space there is no package path, so the line is refused, and so is the empty line.
TEST(CommandLine, ALineWithoutSpaceIsRefused) {
    char line[] = "C:\\tmp\\launch.ini";
    LauncherArguments arguments;
    EXPECT_FALSE(SplitCommandLine(line, arguments));
    char empty[] = "";
    EXPECT_FALSE(SplitCommandLine(empty, arguments));
}

// Only the exact form is a resume run: "-s" first, then one path. A normal run whose paths
// hold "-s " (a temporary folder named so, say) stays a normal run.
TEST(CommandLine, ResumeRunIsRecognisedOnlyByItsExactForm) {
    // Accepted: blanks around the whole line, several spaces or a tab after "-s", and a path
    // quoted or unquoted, even with spaces. Refused: "-s" anywhere but first, a missing or empty
    // path, text after the closing quote, an unclosed quote, a quote inside an unquoted path,
    // "-S", and no blank after "-s".
    const struct {
        const char* line;
        const char* path;  // null: not a resume run
    } cases[] = {
        {"-s \"C:\\ProgramData\\Vantoril Resume 0123\\resume.dat\"", "C:\\ProgramData\\Vantoril Resume 0123\\resume.dat"},
        {"-s C:\\TEMP\\SFX1.TMP", "C:\\TEMP\\SFX1.TMP"},
        {"  -s   C:\\My Temp\\r.dat  ", "C:\\My Temp\\r.dat"},
        {"-s\t\"C:\\x\"", "C:\\x"},
        {"C:\\PROGRA~1\\INSTALL.EXE -s C:\\TEMP\\SFX1.TMP", nullptr},
        {"C:\\Temp\\a -s b\\setup.ini C:\\Temp\\a -s b\\setup.pkg", nullptr},
        {".\\setup.ini C:\\x -s \\setup.pkg", nullptr},
        {"anything-s C:\\x y", nullptr},
        {"-s ", nullptr},
        {"-s \"\"", nullptr},
        {"-s \"C:\\x\" extra", nullptr},
        {"-s \"C:\\x", nullptr},
        {"-s C:\\x\"y", nullptr},
        {"-S C:\\x", nullptr},
        {"-sC:\\x", nullptr},
        {"a.ini b-s.dat", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> path = ResumePathOf(c.line);
        EXPECT_EQ(path.has_value(), c.path != nullptr) << c.line;
        if (path && c.path) {
            EXPECT_EQ(*path, c.path) << c.line;
        }
    }
    // A null line is not a resume run.
    EXPECT_FALSE(ResumePathOf(nullptr));
}

// Both paths are quoted around "-s". Refused: a command whose 200-character folder and
// 60-character path make it too long, a quote inside a path, and an empty program path.
TEST(CommandLine, ResumeCommandQuotesBothPathsAndRefusesWhatRunOnceCannotHold) {
    EXPECT_EQ(BuildResumeCommand("C:\\ProgramData\\V R\\install.exe", "C:\\ProgramData\\V R\\resume.dat"),
              std::optional<std::string>("\"C:\\ProgramData\\V R\\install.exe\" -s \"C:\\ProgramData\\V R\\resume.dat\""));
    // What the command stores, the resume run reads back.
    const auto command = BuildResumeCommand("C:\\A B\\install.exe", "C:\\A B\\resume.dat");
    ASSERT_TRUE(command);
    // find locates the program's closing quote and the space after it; +2 skips both to leave the
    // arguments.
    const std::string arguments = command->substr(command->find("\" ") + 2);
    EXPECT_EQ(ResumePathOf(arguments.c_str()), std::optional<std::string>("C:\\A B\\resume.dat"));
    EXPECT_FALSE(BuildResumeCommand("C:\\" + std::string(200, 'a') + "\\install.exe", "C:\\" + std::string(60, 'b')));
    EXPECT_FALSE(BuildResumeCommand("C:\\x\"y\\install.exe", "C:\\r.dat"));
    EXPECT_FALSE(BuildResumeCommand("", "C:\\r.dat"));
}

}  // namespace
