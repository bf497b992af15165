/*
 * Tests FormatWithArgument. It copies a text into a caller's buffer and puts the argument in place
 * of the first lowercase %s only, with a null argument counting as empty. It leaves every other
 * percent sequence as written and returns the length written.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "install/wizard/message_text.h"

namespace {

struct Case {
    const char* text;
    const char* argument;
    const char* expected;
};

TEST(FormatWithArgument, ReplacesOnlyTheFirstPercentSAndKeepsEveryOtherSequence) {
    const Case cases[] = {
        {"Abandon the setup of %s?", "Demo", "Abandon the setup of Demo?"},
        {"No placeholder", "Demo", "No placeholder"},
        {"%s and %s", "A", "A and %s"},
        {"%d %x %n %p 100%% %", "A", "%d %x %n %p 100%% %"},
        {"%S %s", "A", "%S A"},
        {"%s", "", ""},
        {"%s", nullptr, ""},
        {"", "A", ""},
    };
    for (const Case& c : cases) {
        char out[64];
        const size_t length = FormatWithArgument(c.text, c.argument, out, sizeof out);
        EXPECT_STREQ(out, c.expected) << c.text;
        EXPECT_EQ(length, std::string(c.expected).size());
    }
}

TEST(FormatWithArgument, CutsAtTheBufferAndAlwaysTerminates) {
    char out[8];
    std::memset(out, 'x', sizeof out);
    // Eight bytes leave room for seven characters and the zero: "ab" and five characters of the
    // argument, so "cd" never fits.
    EXPECT_EQ(FormatWithArgument("ab%scd", "0123456789", out, sizeof out), 7u);
    EXPECT_STREQ(out, "ab01234");
    char one[1] = {'x'};
    EXPECT_EQ(FormatWithArgument("abc", nullptr, one, 1), 0u);
    EXPECT_EQ(one[0], '\0');
}

}  // namespace
