// The tasks' records and the choice rules that /TASKS=, /MERGETASKS= and an upgrade follow.
#include "format/setup_tasks.h"

#include <gtest/gtest.h>

#include <span>

#include "format/extension_records.h"

namespace {

using format::TaskEntryKind;

// Three tasks, the middle one unchecked by default. TaskChoice flags and the ChoiceText strings
// below follow this order, and "Samples" keeps its capital in ChoiceText.
format::TaskPage SamplePage() {
    format::TaskPage page{"Title", "Heading", "Body", {}};
    page.tasks = {{"desktop", "Create a &desktop shortcut", true},
                  {"startup", "&Start Demo when Windows starts", false},
                  {"Samples", "Install the samples", true}};
    return page;
}

// Views the string's bytes as the span the decoders take, so the string must outlive it.
std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The page keeps its body and each task's name, checked flag and description in order. Conditions
// keep their kind, index, task name and negation.
TEST(SetupTasks, PageAndConditionsReadBackAsWritten) {
    const format::TaskPage page = SamplePage();
    const std::string bytes = format::EncodeTaskPage(page);
    format::TaskPage read;
    ASSERT_TRUE(format::DecodeTaskPage(Bytes(bytes), read));
    EXPECT_EQ(read.body, "Body");
    ASSERT_EQ(read.tasks.size(), 3u);
    EXPECT_EQ(read.tasks[1].name, "startup");
    EXPECT_FALSE(read.tasks[1].checked);
    EXPECT_EQ(read.tasks[2].description, "Install the samples");

    const std::vector<format::TaskCondition> conditions = {{TaskEntryKind::File, 7, "samples", false},
                                                           {TaskEntryKind::Desktop, 0, "desktop", true}};
    const std::string encoded = format::EncodeTaskConditions(conditions);
    const auto decoded = format::DecodeTaskConditions(Bytes(encoded));
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0].index, 7u);
    EXPECT_EQ(decoded[1].kind, TaskEntryKind::Desktop);
    EXPECT_TRUE(decoded[1].negated);
    EXPECT_EQ(decoded[1].task, "desktop");
}

// DecodeTaskPage refuses the whole page for one bad record, while DecodeTaskConditions keeps the
// good lines and skips the rest.
TEST(SetupTasks, DamagedRecordsAreRefusedOrPassedOver) {
    format::TaskPage read;
    // Each list holds the record's strings: title, heading and body, then name, flag and
    // description for each task. "1" is an accepted flag.
    const std::vector<std::vector<std::string>> bad = {
        {"T", "H", "B", "desktop"},            // a task without its flag and description
        {"T", "H", "B", "bad name", "1", "d"},  // not a task name
        {"T", "H", "B", "x", "2", "d"},         // neither checked nor unchecked
        {"T", "H"},
    };
    for (const auto& strings : bad)
        EXPECT_FALSE(format::DecodeTaskPage(Bytes(format::JoinRecordStrings(strings)), read)) << strings.size();
    // Nine tasks are more than the page holds.
    format::TaskPage many{"T", "H", "B", std::vector<format::SetupTask>(format::MAX_TASKS + 1, {"t", "d", true})};
    EXPECT_FALSE(format::DecodeTaskPage(Bytes(format::EncodeTaskPage(many)), read));
    // A condition line is a kind letter, an index and the task name, with "!" before the name for
    // negation. The skipped lines have an unknown kind, a non-numeric index, an empty name, a bare
    // "!" and an index of 2^32, one past 32 bits. "R 2 !fine" survives as a negated condition.
    const std::string conditions =
        format::JoinRecordStrings({"F 1 ok", "X 1 kind", "F x name", "F 2 ", "F 3 !", "R 4294967296 big", "R 2 !fine"});
    const auto decoded = format::DecodeTaskConditions(Bytes(conditions));
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0].task, "ok");
    EXPECT_EQ(decoded[1].task, "fine");
}

// Each row starts from InitialChoice with the earlier run's text, then applies /TASKS=
// (merge=false), then /MERGETASKS= (merge=true). Defaults fill tasks the earlier text omits, and
// names the page lacks are forgotten. A /TASKS list unchecks every task it does not name, and
// names match without case. Any unknown name refuses the choice, and the unknown names are
// reported comma-joined without their "!".
TEST(SetupTasks, SwitchesAndTheEarlierChoice) {
    const format::TaskPage page = SamplePage();
    struct Case {
        const char* earlier;
        const char* tasks;       // nullptr: not given
        const char* mergeTasks;  // nullptr: not given
        const char* chosen;      // ChoiceText; nullptr: refused
        const char* unknown;
    } cases[] = {
        {"", nullptr, nullptr, "desktop,!startup,Samples", ""},
        {"!desktop,startup", nullptr, nullptr, "!desktop,startup,Samples", ""},
        {"!desktop,gone", nullptr, nullptr, "!desktop,!startup,Samples", ""},  // an old task is forgotten
        {"", "startup", nullptr, "!desktop,startup,!Samples", ""},
        {"", "", nullptr, "!desktop,!startup,!Samples", ""},
        {"", " DESKTOP , samples ", nullptr, "desktop,!startup,Samples", ""},
        {"", nullptr, "!desktop,startup", "!desktop,startup,Samples", ""},
        {"startup", nullptr, "!samples", "desktop,startup,!Samples", ""},
        {"", "desktop", "startup", "desktop,startup,!Samples", ""},
        {"", "desktop,extra", nullptr, nullptr, "extra"},
        {"", nullptr, "!nope,desktop,other", nullptr, "nope,other"},
    };
    for (const Case& c : cases) {
        format::TaskChoice choice = format::InitialChoice(page, c.earlier);
        std::string unknown;
        bool ok = true;
        // ApplyTaskList for /TASKS always runs; /MERGETASKS is applied only if it succeeded, so a
        // refusal stops there.
        if (c.tasks) ok = format::ApplyTaskList(page, c.tasks, false, choice, unknown) && ok;
        if (ok && c.mergeTasks) ok = format::ApplyTaskList(page, c.mergeTasks, true, choice, unknown) && ok;
        SCOPED_TRACE(std::string(c.earlier) + " | " + (c.tasks ? c.tasks : "-") + " | " + (c.mergeTasks ? c.mergeTasks : "-"));
        EXPECT_EQ(ok, c.chosen != nullptr);
        EXPECT_EQ(unknown, c.unknown);
        if (c.chosen) {
            // ChoiceText lists every page task in page order, in the page's spelling, with "!"
            // before those not chosen.
            EXPECT_EQ(format::ChoiceText(page, choice), c.chosen);
        }
    }
}

// An entry whose kind and index match no condition is always wanted. A matching entry is wanted
// only when the named task's choice, inverted by negated, is true. Task names match without case,
// and a task the page lacks makes the entry unwanted.
TEST(SetupTasks, EntriesFollowTheirConditions) {
    const format::TaskPage page = SamplePage();
    // The flags follow the page's order: desktop, startup, Samples.
    const format::TaskChoice choice = {false, true, true};  // desktop not chosen
    const std::vector<format::TaskCondition> conditions = {{TaskEntryKind::Desktop, 0, "desktop", false},
                                                           {TaskEntryKind::Desktop, 1, "desktop", true},
                                                           {TaskEntryKind::Registry, 3, "SAMPLES", false},
                                                           {TaskEntryKind::File, 0, "missing", false}};
    EXPECT_FALSE(format::EntryWanted(page, choice, conditions, TaskEntryKind::Desktop, 0));
    EXPECT_TRUE(format::EntryWanted(page, choice, conditions, TaskEntryKind::Desktop, 1));
    EXPECT_TRUE(format::EntryWanted(page, choice, conditions, TaskEntryKind::Desktop, 2));   // no condition
    EXPECT_TRUE(format::EntryWanted(page, choice, conditions, TaskEntryKind::Registry, 3));
    EXPECT_TRUE(format::EntryWanted(page, choice, conditions, TaskEntryKind::Startup, 0));   // another list
    EXPECT_FALSE(format::EntryWanted(page, choice, conditions, TaskEntryKind::File, 0));    // an unknown task
}

}  // namespace
