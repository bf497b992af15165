// The additional tasks of a run: the choice proposed (the package's defaults, an earlier
// installation's choice over them, the command line's over both), which entries it lets through,
// and the choice kept for the next run.
#include <windows.h>

#include <string>

#include "common/registry_key.h"
#include "install/actions/action_messages.h"
#include "install/actions/actions.h"
#include "install/actions/registry_text.h"
#include "install/core/setup_program.h"

namespace {

constexpr DWORD CHOICE_TEXT_MAX = 4096;

// The choice an earlier installation kept; empty when there is none.
std::string EarlierChoice(const std::string& keyPath) {
    const KeyPathParts key = SplitKeyPath(keyPath);
    if (!key.root || keyPath.empty()) return {};
    HKEY opened = nullptr;
    const std::string subKey(key.subKey);
    if (RegOpenKeyExA(common::PredefinedKey(*key.root), subKey.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return {};
    char text[CHOICE_TEXT_MAX] = {};
    DWORD size = sizeof text - 1;
    DWORD type = 0;
    const LONG read = RegQueryValueExA(opened, format::TASK_CHOICE_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(opened);
    if (read != ERROR_SUCCESS || type != REG_SZ) return {};
    return text;
}

}  // namespace

bool ChooseTasks(std::string& unknown) {
    SetupProgram& program = Program();
    const format::TaskPage& page = program.package.tasks;
    unknown.clear();
    if (page.tasks.empty()) {
        program.tasks.clear();
        // A switch that names a task of a setup without tasks names an unknown one.
        for (const auto* list : {&program.request.tasks, &program.request.mergeTasks}) {
            format::TaskChoice none;
            std::string names;
            if (*list && !format::ApplyTaskList(page, **list, false, none, names))
                unknown += (unknown.empty() ? "" : ",") + names;
        }
        return unknown.empty();
    }
    const std::string earlier = EarlierChoice(program.package.taskChoiceKey);
    program.tasks = format::InitialChoice(page, earlier);
    if (!earlier.empty()) LogEvent("tasks chosen by the earlier installation: " + earlier);
    std::string names;
    if (program.request.tasks && !format::ApplyTaskList(page, *program.request.tasks, false, program.tasks, names))
        unknown = names;
    if (program.request.mergeTasks && !format::ApplyTaskList(page, *program.request.mergeTasks, true, program.tasks, names))
        unknown += (unknown.empty() ? "" : ",") + names;
    LogEvent("tasks proposed: " + format::ChoiceText(page, program.tasks));
    return unknown.empty();
}

bool TaskEntryWanted(format::TaskEntryKind kind, size_t index) {
    const SetupPackage& package = Program().package;
    return format::EntryWanted(package.tasks, Program().tasks, package.taskConditions, kind, static_cast<uint32_t>(index));
}

std::string TaskChoiceRegistryEntry() {
    const SetupPackage& package = Program().package;
    if (package.tasks.tasks.empty() || package.taskChoiceKey.empty()) return {};
    return package.taskChoiceKey + ";" + format::TASK_CHOICE_VALUE + ";" +
           format::ChoiceText(package.tasks, Program().tasks) + ";" +
           std::string(format::NameOfRegistryType(format::RegistryValueType::String)) + "|";
}
