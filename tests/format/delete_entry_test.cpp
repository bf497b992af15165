// The rule for [Delete] entries and the wildcard match the setup applies to long names.
#include "format/delete_entry.h"

#include <gtest/gtest.h>

namespace {

// Each entry gives exactly one problem. Macro names match without regard to case, "/" separates
// parts just as "\\" does, and a wildcard may stand only in the last part, so "a?/b" is
// WildcardNotLast.
TEST(DeleteEntry, OnlyPathsInsideTheirMacrosFolderPass) {
    using enum format::DeleteEntryProblem;
    const struct {
        const char* entry;
        format::DeleteEntryProblem problem;
    } cases[] = {
        {"<InstallFolder>\\old\\*.dll", None},
        {"<installfolder>\\cache", None},
        {"<CommonFiles>\\Vendor\\a?.tmp", None},
        {"<InstallFolder>\\sub/name.txt", None},
        {"", NoMacro},
        {"old\\x", NoMacro},
        {"\\\\server\\share\\x", NoMacro},
        {"<Nowhere>\\x", UnknownMacro},
        {"<Exe>\\x", UnknownMacro},  // the uninstaller's macro, not the setup's
        {"<InstallFolder>", NothingBelow},
        {"<InstallFolder>\\", NothingBelow},
        {"<InstallFolder>\\a\\\\b", EmptyPart},
        {"<InstallFolder>\\a\\", EmptyPart},
        {"<InstallFolder>\\..", DotPart},
        {"<InstallFolder>\\a\\..\\..\\b", DotPart},
        {"<InstallFolder>\\a/../../b", DotPart},
        {"<InstallFolder>\\.\\a", DotPart},
        {"<InstallFolder>\\*\\a", WildcardNotLast},
        {"<InstallFolder>\\a?/b", WildcardNotLast},
        {"<InstallFolder>\\C:\\a", BadName},
        {"<InstallFolder>\\a:b", BadName},
        {"<InstallFolder>\\con.txt", BadName},
        {"<InstallFolder>\\a.", BadName},
        {"<InstallFolder>\\a\"b", BadName},
    };
    // Streaming the entry names the failing case in the test output.
    for (const auto& c : cases) EXPECT_EQ(format::CheckDeleteEntry(c.entry), c.problem) << c.entry;
}

TEST(DeleteEntry, SplitsAtTheMacroAndFindsWildcardsInTheLastPart) {
    // The macro keeps its angle brackets, and the separator after it belongs to neither half.
    const auto parts = format::SplitDeleteEntry("<InstallFolder>\\old\\*.dll");
    EXPECT_EQ(parts.macro, "<InstallFolder>");
    EXPECT_EQ(parts.below, "old\\*.dll");
    // A '*' or a '?' makes a text hold a wildcard; plain names such as "old\\cache" hold none.
    EXPECT_TRUE(format::HasWildcard("old\\*.dll"));
    EXPECT_TRUE(format::HasWildcard("a?"));
    EXPECT_FALSE(format::HasWildcard("old\\cache"));
}

// The pattern must cover the whole name. A '?' takes exactly one character, so "a?c" fails on "ac"
// and on "abbc"; a '*' may take none, so "*.dll" matches ".dll". "*.*" needs a dot, which "noext"
// lacks.
TEST(DeleteEntry, WildcardsMatchWholeNamesWithoutRegardToCase) {
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.dll", "a.dll", true},       {"*.dll", "A.DLL", true},     {"*.dll", "a.dllx", false},
        {"*.dll", ".dll", true},        {"*", "", true},              {"*", "anything", true},
        {"a?c", "abc", true},           {"a?c", "ac", false},         {"a?c", "abbc", false},
        {"*a*b*", "xxaxxbxx", true},    {"*a*b*", "xxbxxaxx", false}, {"temp?.log", "temp1.log", true},
        {"temp?.log", "temp12.log", false}, {"x", "X", true},         {"", "", true},
        {"", "a", false},               {"**", "ab", true},           {"*.*", "noext", false},
    };
    // The final check gives 4000 'a's to a pattern that needs a closing 'b'. A matcher that
    // retried every split among the five stars would not finish, so this bounds the running time.
    for (const auto& c : cases)
        EXPECT_EQ(format::MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
    // Bounded on a long name that never matches.
    EXPECT_FALSE(format::MatchesWildcard("*a*a*a*a*a*b", std::string(4000, 'a')));
}

}  // namespace
