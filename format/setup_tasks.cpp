/*
 * Encodes and decodes the task page and task-condition records as record strings, and works out
 * which tasks are chosen. The choice starts from page defaults, then an earlier run's text, then
 * command-line lists. A TaskChoice is indexed by a task's place in page.tasks. FindTask matches
 * names ignoring case, and InitialChoice, ApplyTaskList and EntryWanted all look tasks up through
 * it. ChoiceText writes the same "name,!name" form that InitialChoice and ForEachListName read
 * back.
 */
#include "format/setup_tasks.h"

#include <charconv>

#include "format/extension_records.h"
#include "format/text_case.h"

namespace format {
namespace {

constexpr std::size_t PAGE_TEXT_COUNT = 3;   // title, heading, body
constexpr std::size_t TASK_STRING_COUNT = 3;  // name, checked, description
constexpr std::string_view CHECKED = "1";
constexpr std::string_view UNCHECKED = "0";
constexpr char NOT_CHOSEN = '!';
constexpr char LIST_SEPARATOR = ',';

// The seven TaskEntryKind letters; DecodeTaskConditions casts a letter to TaskEntryKind only after
// this check passes.
bool IsEntryKind(char c) {
    for (const char kind : {'F', 'R', 'G', 'D', 'T', 'M', 'S'})
        if (c == kind) return true;
    return false;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Calls each(name, negated) for every name of a comma-separated list; empty items are passed over.
template <typename Each>
void ForEachListName(std::string_view list, Each&& each) {
    // Example: " a , !b,,c" gives "a", then "b" negated, then an empty item that is skipped, then
    // "c". A lone "!" trims to empty and is skipped too.
    while (!list.empty()) {
        const std::size_t comma = list.find(LIST_SEPARATOR);
        std::string_view item = Trim(list.substr(0, comma));
        // With no comma left, the whole rest is consumed, which ends the loop.
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
        const bool negated = !item.empty() && item.front() == NOT_CHOSEN;
        if (negated) item = Trim(item.substr(1));
        if (!item.empty()) each(item, negated);
    }
}

}  // namespace

bool IsTaskName(std::string_view name) {
    if (name.empty() || name.size() > MAX_TASK_NAME) return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

std::string EncodeTaskPage(const TaskPage& page) {
    std::vector<std::string> strings{page.title, page.heading, page.body};
    for (const SetupTask& task : page.tasks) {
        strings.push_back(task.name);
        strings.emplace_back(task.checked ? CHECKED : UNCHECKED);
        strings.push_back(task.description);
    }
    return JoinRecordStrings(strings);
}

bool DecodeTaskPage(std::span<const uint8_t> bytes, TaskPage& page) {
    page = TaskPage{};
    const auto strings = SplitRecordStrings(bytes);
    // Three page texts followed by whole triples only: 9 strings are 3 texts plus 2 tasks, while 8
    // strings are refused. More than MAX_TASKS triples are refused as well.
    if (strings.size() < PAGE_TEXT_COUNT || (strings.size() - PAGE_TEXT_COUNT) % TASK_STRING_COUNT != 0) return false;
    if ((strings.size() - PAGE_TEXT_COUNT) / TASK_STRING_COUNT > MAX_TASKS) return false;
    page.title = strings[0];
    page.heading = strings[1];
    page.body = strings[2];
    for (std::size_t i = PAGE_TEXT_COUNT; i < strings.size(); i += TASK_STRING_COUNT) {
        // One bad name or a flag other than "1"/"0" refuses the whole record.
        if (!IsTaskName(strings[i]) || (strings[i + 1] != CHECKED && strings[i + 1] != UNCHECKED)) return false;
        // The braces follow SetupTask's member order (name, description, checked), so strings[i +
        // 2] is the description.
        page.tasks.push_back({std::string(strings[i]), std::string(strings[i + 2]), strings[i + 1] == CHECKED});
    }
    return true;
}

std::string EncodeTaskConditions(const std::vector<TaskCondition>& conditions) {
    std::vector<std::string> strings;
    for (const TaskCondition& c : conditions)
        strings.push_back(std::string(1, static_cast<char>(c.kind)) + " " + std::to_string(c.index) + " " +
                          (c.negated ? std::string(1, NOT_CHOSEN) : std::string()) + c.task);
    return JoinRecordStrings(strings);
}

std::vector<TaskCondition> DecodeTaskConditions(std::span<const uint8_t> bytes) {
    std::vector<TaskCondition> conditions;
    for (const std::string_view text : SplitRecordStrings(bytes)) {
        // "F 0 a" is the shortest string that can hold a letter, space, digit, space and a
        // one-letter name.
        if (text.size() < 5 || !IsEntryKind(text[0]) || text[1] != ' ') continue;
        TaskCondition c;
        c.kind = static_cast<TaskEntryKind>(text[0]);
        const char* const end = text.data() + text.size();
        const auto [after, ec] = std::from_chars(text.data() + 2, end, c.index);
        // from_chars stops at the first non-digit, and exactly one space must follow the index. An
        // index too large for uint32_t sets ec, so the condition is skipped.
        if (ec != std::errc() || after == end || *after != ' ') continue;
        std::string_view task(after + 1, static_cast<std::size_t>(end - after - 1));
        c.negated = !task.empty() && task.front() == NOT_CHOSEN;
        if (c.negated) task.remove_prefix(1);
        if (!IsTaskName(task)) continue;
        c.task = task;
        conditions.push_back(std::move(c));
    }
    return conditions;
}

std::optional<std::size_t> FindTask(const TaskPage& page, std::string_view name) {
    for (std::size_t i = 0; i < page.tasks.size(); ++i)
        if (EqualsIgnoringCase(page.tasks[i].name, name)) return i;
    return std::nullopt;
}

TaskChoice InitialChoice(const TaskPage& page, std::string_view earlier) {
    TaskChoice choice;
    // The choice always has one slot per task, filled from the page defaults.
    for (const SetupTask& task : page.tasks) choice.push_back(task.checked);
    ForEachListName(earlier, [&](std::string_view name, bool negated) {
        // Names the page lacks are ignored; a name given twice takes its last setting.
        if (const auto at = FindTask(page, name)) choice[*at] = !negated;
    });
    return choice;
}

bool ApplyTaskList(const TaskPage& page, std::string_view list, bool merge, TaskChoice& choice, std::string& unknown) {
    unknown.clear();
    // The resize pads a shorter caller choice with false and trims a longer one, so the result
    // matches the page.
    TaskChoice result = merge ? choice : TaskChoice(page.tasks.size(), false);
    result.resize(page.tasks.size(), false);
    ForEachListName(list, [&](std::string_view name, bool negated) {
        if (const auto at = FindTask(page, name)) {
            result[*at] = !negated;
        } else {
            if (!unknown.empty()) unknown += LIST_SEPARATOR;
            unknown += name;
        }
    });
    // Every unknown name is gathered before refusing, and the caller's choice stays untouched.
    if (!unknown.empty()) return false;
    choice = std::move(result);
    return true;
}

std::string ChoiceText(const TaskPage& page, const TaskChoice& choice) {
    std::string text;
    for (std::size_t i = 0; i < page.tasks.size(); ++i) {
        if (!text.empty()) text += LIST_SEPARATOR;
        // Tasks beyond the end of choice count as not chosen.
        if (i >= choice.size() || !choice[i]) text += NOT_CHOSEN;
        text += page.tasks[i].name;
    }
    return text;
}

bool EntryWanted(const TaskPage& page, const TaskChoice& choice, const std::vector<TaskCondition>& conditions,
                 TaskEntryKind kind, uint32_t index) {
    // All conditions on this entry must hold. For example, D 0 with "desktop" and "!startup" needs
    // desktop chosen and startup not.
    for (const TaskCondition& c : conditions) {
        if (c.kind != kind || c.index != index) continue;
        const auto at = FindTask(page, c.task);
        if (!at) return false;
        const bool chosen = *at < choice.size() && choice[*at];
        // The condition fails when a chosen task carries "!" or an unchosen task does not.
        if (chosen == c.negated) return false;
    }
    return true;
}

}  // namespace format
