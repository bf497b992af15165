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
    const Case cases[] = {
        {"", false, "", uninstall::kDefaultInUseWaitMs},
        {"/S", true, "", uninstall::kDefaultInUseWaitMs},
        {"  /s  ", true, "", uninstall::kDefaultInUseWaitMs},
        {"/S /LOG=C:\\logs\\un.log", true, "C:\\logs\\un.log", uninstall::kDefaultInUseWaitMs},
        {"/log=\"C:\\my logs\\un.log\" /S", true, "C:\\my logs\\un.log", uninstall::kDefaultInUseWaitMs},
        {"/SILENT /X /Sx", false, "", uninstall::kDefaultInUseWaitMs},
        {"/S /INUSEWAIT=1500", true, "", 1500},
        {"/INUSEWAIT=", false, "", uninstall::kDefaultInUseWaitMs},
        {"/INUSEWAIT=12a", false, "", uninstall::kDefaultInUseWaitMs},
        {"/INUSEWAIT=99999999999", false, "", uninstall::kDefaultInUseWaitMs},
    };
    for (const Case& c : cases) {
        const Options options = ParseOptions(c.line);
        EXPECT_EQ(options.silent, c.silent) << c.line;
        EXPECT_EQ(options.logFile, c.log) << c.line;
        EXPECT_EQ(options.inUseWaitMs, c.wait) << c.line;
    }
}
