/*
 * Tests ParseOptions over a table of command lines, checking the silent switch, the log path and
 * the in-use wait that each line yields.
 */
#include "uninstall/options.h"

#include <gtest/gtest.h>

using uninstall::Options;
using uninstall::ParseOptions;

TEST(UninstallOptions, SwitchesAreCaseInsensitiveAndUnknownWordsIgnored) {
    struct Case {
        const char* line;
        bool silent;
        const char* log;
        uint32_t wait;
    };
    // Only exact whole words count as switches, so /SILENT and /Sx leave silent off, and quotes
    // around a log path are removed. A wait that is empty, contains anything but digits, or is too
    // large for 32 bits keeps the default.
    const Case cases[] = {
        {"", false, "", uninstall::DEFAULT_IN_USE_WAIT_MS},
        {"/S", true, "", uninstall::DEFAULT_IN_USE_WAIT_MS},
        {"  /s  ", true, "", uninstall::DEFAULT_IN_USE_WAIT_MS},
        {"/S /LOG=C:\\logs\\un.log", true, "C:\\logs\\un.log", uninstall::DEFAULT_IN_USE_WAIT_MS},
        {"/log=\"C:\\my logs\\un.log\" /S", true, "C:\\my logs\\un.log", uninstall::DEFAULT_IN_USE_WAIT_MS},
        {"/SILENT /X /Sx", false, "", uninstall::DEFAULT_IN_USE_WAIT_MS},
        {"/S /INUSEWAIT=1500", true, "", 1500},
        {"/INUSEWAIT=", false, "", uninstall::DEFAULT_IN_USE_WAIT_MS},
        {"/INUSEWAIT=12a", false, "", uninstall::DEFAULT_IN_USE_WAIT_MS},
        {"/INUSEWAIT=99999999999", false, "", uninstall::DEFAULT_IN_USE_WAIT_MS},
    };
    for (const Case& c : cases) {
        const Options options = ParseOptions(c.line);
        EXPECT_EQ(options.silent, c.silent) << c.line;
        EXPECT_EQ(options.logFile, c.log) << c.line;
        EXPECT_EQ(options.inUseWaitMs, c.wait) << c.line;
    }
}
