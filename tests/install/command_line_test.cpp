#include <gtest/gtest.h>

#include <string>

#include "install/core/command_line.h"

namespace {

TEST(CommandLine, SplitsAtTheFirstSpaceSoThePackagePathMayHoldSpaces) {
    char line[] = "C:\\tmp\\launch.ini C:\\My Setup\\setup package.dat";
    LauncherArguments arguments;
    ASSERT_TRUE(SplitCommandLine(line, arguments));
    EXPECT_STREQ(arguments.iniPath, "C:\\tmp\\launch.ini");
    EXPECT_STREQ(arguments.packagePath, "C:\\My Setup\\setup package.dat");
}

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
        std::string line = c.line;
        LauncherArguments arguments;
        ASSERT_TRUE(SplitCommandLine(line.data(), arguments)) << c.line;
        EXPECT_STREQ(arguments.iniPath, "a.ini");
        EXPECT_STREQ(arguments.packagePath, c.package) << c.line;
    }
}

TEST(CommandLine, ALineWithoutSpaceIsRefused) {
    char line[] = "C:\\tmp\\launch.ini";
    LauncherArguments arguments;
    EXPECT_FALSE(SplitCommandLine(line, arguments));
    char empty[] = "";
    EXPECT_FALSE(SplitCommandLine(empty, arguments));
}

TEST(CommandLine, ResumeRunIsRecognisedAnywhereInTheLine) {
    EXPECT_STREQ(ResumePathOf("C:\\PROGRA~1\\INSTALL.EXE -s C:\\TEMP\\SFX1.TMP"), "C:\\TEMP\\SFX1.TMP");
    EXPECT_STREQ(ResumePathOf("anything-s C:\\x y"), "C:\\x y");
    EXPECT_STREQ(ResumePathOf("-s "), "");
    EXPECT_EQ(ResumePathOf("a.ini b-s.dat"), nullptr);
    EXPECT_EQ(ResumePathOf("a.ini -S b"), nullptr);
    EXPECT_EQ(ResumePathOf(nullptr), nullptr);
}

TEST(CommandLine, ResumeCommandJoinsProgramAndResumeFileAndRefusesWhatDoesNotFit) {
    char out[32];
    ASSERT_TRUE(BuildResumeCommand("C:\\INSTALL.EXE", "C:\\SFX1.TMP", out, sizeof out));
    EXPECT_STREQ(out, "C:\\INSTALL.EXE -s C:\\SFX1.TMP");
    char small[20];
    EXPECT_FALSE(BuildResumeCommand("C:\\INSTALL.EXE", "C:\\SFX1.TMP", small, sizeof small));
    EXPECT_STREQ(small, "");
}

}  // namespace
