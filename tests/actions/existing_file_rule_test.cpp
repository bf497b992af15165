#include "install/actions/existing_file_rule.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    int rule;
    bool replaceReadOnly, readOnly, yesToAll, newer;
    ExistingAction action;
    int message;
};

}  // namespace

TEST(ExistingFileRule, EveryRuleWithReadOnlyNewerAndYesToAll) {
    using enum ExistingAction;
    const Case cases[] = {
        // rule 0 and below: replace silently
        {0, false, false, false, false, Replace, 0},
        {-3, false, false, false, true, Replace, 0},
        // a read-only file that may not be replaced is kept under every rule, also rule 0
        {0, false, true, false, false, Keep, 0},
        {3, false, true, true, false, Keep, 0},
        // rule 1 keeps, even after yes to all
        {1, true, false, true, false, Keep, 0},
        // rule 2: newer kept without a question, else replaced, read-only asks 2
        {2, false, false, false, true, Keep, 0},
        {2, false, false, false, false, Replace, 0},
        {2, true, true, false, false, Ask, 2},
        {2, true, true, false, true, Keep, 0},
        // rule 3 and above 4: message 1, or 2 when read-only
        {3, false, false, false, false, Ask, 1},
        {3, true, true, false, false, Ask, 2},
        {7, false, false, false, true, Ask, 1},
        // rule 4: newer asks 3, else replaced, read-only asks 2
        {4, false, false, false, true, Ask, 3},
        {4, false, false, false, false, Replace, 0},
        {4, true, true, false, false, Ask, 2},
        // yes to all answers every question, rule 2's keeping of newer files included
        {2, false, false, true, true, Replace, 0},
        {3, true, true, true, false, Replace, 0},
        {4, false, false, true, true, Replace, 0},
    };
    for (const Case& c : cases) {
        int asked = 0;
        const ExistingDecision decision = DecideExistingFile(c.rule, c.replaceReadOnly, c.readOnly, c.yesToAll, [&] {
            ++asked;
            return c.newer;
        });
        EXPECT_EQ(decision.action, c.action) << "rule " << c.rule << " ro " << c.readOnly << " all " << c.yesToAll;
        if (c.action == Ask) {
            EXPECT_EQ(decision.message, c.message) << "rule " << c.rule;
        }
        EXPECT_LE(asked, 1);
        if (c.rule != 2 && c.rule != 4) {
            EXPECT_EQ(asked, 0) << "rule " << c.rule;
        }
    }
}

// The reason goes with each decision: the log words it.
TEST(ExistingFileRule, EachDecisionSaysWhy) {
    using enum ExistingReason;
    const struct {
        int rule;
        bool replaceReadOnly, readOnly, yesToAll, newer;
        ExistingReason reason;
    } cases[] = {
        {0, false, false, false, false, Rule},     {1, true, true, false, false, Rule},
        {0, false, true, false, false, ReadOnly},  {2, false, false, false, true, Newer},
        {4, false, false, false, true, Newer},     {2, false, false, false, false, NotNewer},
        {2, true, true, false, false, ReadOnly},   {3, false, false, false, false, Rule},
        {3, true, true, false, false, ReadOnly},   {3, false, false, true, false, YesToAll},
        {2, false, false, true, true, YesToAll},
    };
    for (const auto& c : cases) {
        const ExistingDecision decision =
            DecideExistingFile(c.rule, c.replaceReadOnly, c.readOnly, c.yesToAll, [&] { return c.newer; });
        EXPECT_EQ(decision.reason, c.reason) << "rule " << c.rule << " ro " << c.readOnly << " all " << c.yesToAll;
    }
}

TEST(ExistingFileRule, VersionsCompareAsUnsignedWords) {
    EXPECT_TRUE(IsVersionNewer(0x00020000, 0, 0x00010009, 0xFFFFFFFF));
    EXPECT_TRUE(IsVersionNewer(0x00010000, 2, 0x00010000, 1));
    EXPECT_FALSE(IsVersionNewer(0x00010000, 1, 0x00010000, 1));
    EXPECT_TRUE(IsVersionNewer(0x80000000, 0, 0x7FFFFFFF, 0));  // unsigned, not signed
}
