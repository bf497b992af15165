#pragma once
// The additional tasks a setup offers (a desktop shortcut, starting with Windows, the vendor's
// own), carried in the package's records 120-129 (format/package_records.h): the page's texts
// and the tasks, which entries of the package depend on which task, and where the user's choice
// is kept for the next run. The build tool writes these records and the setup program reads
// them; both go through here.
//
//   PACKAGE_RECORD_TASKS       title, heading, body, then for each task: name, "1" (checked
//                              by default) or "0", description (JoinRecordStrings)
//   PACKAGE_RECORD_TASK_ENTRIES  "KIND INDEX CONDITION" for each entry that depends on a task:
//                              KIND a TaskEntryKind letter, INDEX the entry's place (from 0) in its
//                              list, CONDITION a task name, or "!" and a name (not chosen)
//   PACKAGE_RECORD_TASK_CHOICE_KEY  the registry key (full root name, "\", path) that keeps the
//                              choice as TASK_CHOICE_VALUE = "name,!name,..." for an upgrade
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/package_records.h"

namespace format {

inline constexpr const char* TASK_CHOICE_VALUE = "SetupTasks";

// The built-in tasks' names: the [Shortcuts] Desktop entries depend on the one, the Startup
// entries on the other, when the project offers them.
inline constexpr std::string_view TASK_DESKTOP = "desktop";
inline constexpr std::string_view TASK_STARTUP = "startup";
// How many tasks a setup may offer: the check boxes that fit on the page.
inline constexpr std::size_t MAX_TASKS = 8;
// The longest task name.
inline constexpr std::size_t MAX_TASK_NAME = 32;

struct SetupTask {
    std::string name;
    std::string description;
    bool checked = true;  // chosen unless the user or a switch says otherwise
};

struct TaskPage {
    std::string title, heading, body;
    std::vector<SetupTask> tasks;
};

// The lists whose entries may depend on a task.
enum class TaskEntryKind : char {
    File = 'F',       // the install file list
    Registry = 'R',   // the registry text
    Group = 'G',      // the program group's items
    Desktop = 'D',
    SendTo = 'T',
    StartMenu = 'M',
    Startup = 'S',
};

struct TaskCondition {
    TaskEntryKind kind = TaskEntryKind::File;
    uint32_t index = 0;
    std::string task;
    bool negated = false;  // the entry is made when the task is NOT chosen
};

// Letters, digits, "_" and "-", 1 to MAX_TASK_NAME of them.
bool IsTaskName(std::string_view name);

std::string EncodeTaskPage(const TaskPage& page);
// False for a record that is not one (a task without its three strings, a bad name).
bool DecodeTaskPage(std::span<const uint8_t> bytes, TaskPage& page);

std::string EncodeTaskConditions(const std::vector<TaskCondition>& conditions);
// Conditions that can't be read are passed over.
std::vector<TaskCondition> DecodeTaskConditions(std::span<const uint8_t> bytes);

// The place of a task by its name (case ignored); nothing for an unknown name.
std::optional<std::size_t> FindTask(const TaskPage& page, std::string_view name);

// Which tasks are chosen, by their place in the page's list.
using TaskChoice = std::vector<bool>;

// The defaults of the page, with an earlier run's choice ("name,!name,...", as ChoiceText
// writes it) over them: a task the earlier run did not know keeps its default.
TaskChoice InitialChoice(const TaskPage& page, std::string_view earlier);

// "/TASKS=a,b": exactly these (merge false); "/MERGETASKS=!a,b": the choice changed by these
// (merge true; "!" unchooses). A name may be given with or without "!" in either. False when
// a name is not a task of the page: unknown then lists every such name, comma-separated, and
// the choice is as it was.
bool ApplyTaskList(const TaskPage& page, std::string_view list, bool merge, TaskChoice& choice, std::string& unknown);

// "desktop,!startup,extra": every task of the page, "!" before those not chosen.
std::string ChoiceText(const TaskPage& page, const TaskChoice& choice);

// Whether an entry is made: an entry with no condition always is; a condition on a task the
// page does not have is not met.
bool EntryWanted(const TaskPage& page, const TaskChoice& choice, const std::vector<TaskCondition>& conditions,
                 TaskEntryKind kind, uint32_t index);

}  // namespace format
