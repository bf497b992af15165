// The package's [Run] programs, started once the files are in place and before the
// installation is committed, and the look at the application's mutexes before anything is
// installed. A program that fails is reported and the installation is rolled back by the
// sequence, like any other failure.
#include <windows.h>

#include <string>
#include <vector>

#include "common/ansi_text.h"
#include "common/run_lock.h"
#include "common/run_programs.h"
#include "common/system_code_page.h"
#include "format/extension_records.h"
#include "format/package_records.h"
#include "format/run_entry.h"
#include "install/actions/action_messages.h"
#include "install/actions/actions.h"
#include "install/core/launch_command.h"
#include "install/core/package_language.h"
#include "install/core/setup_program.h"

namespace {

// Any silent level other than Wizard counts as unattended, which selects the unattended arguments
// and refuses to install while the application runs.
bool IsUnattended() { return Program().request.silent != SilentLevel::Wizard; }

std::string ApplicationName() {
    // A package without the string gives an empty name.
    const char* name = Program().package.strings.ApplicationName;
    return name ? name : "";
}

// A path as the package writes it, its macro resolved; empty when it can't be.
std::string ResolvedPath(const std::string& path) {
    // ResolveLaunchCommand writes into a buffer of PATH_BUFFER_SIZE; its failure becomes an empty
    // string, which callers treat as unresolvable.
    char resolved[PATH_BUFFER_SIZE];
    if (!ResolveLaunchCommand(path.c_str(), *Program().macros, resolved)) return {};
    return resolved;
}

std::string NameOfPath(const std::string& path) {
    const std::string_view folder = common::FolderOfPath(path, common::SystemCodePage());
    // Drops the folder and the one separator after it; a path with no folder part is its own name.
    return folder.empty() ? path : path.substr(folder.size() + 1);
}

// Reported through the face (the wizard shows it; an unattended run has it in the log only).
void ReportRunFailure(const std::string& name, const std::string& why) {
    LogEvent("run: " + name + " failed: " + why);
    Face().Notice(PackageText("RunFailedCaption"), PackageText("RunFailedText", {name, why}),
                  InstallFace::NoticeButtons::Ok);
}

// True when the condition says not to run, when a program is started without waiting, or when it
// ends with a success code; every false is reported to the user first.
bool RunOne(const format::RunEntry& entry, size_t index) {
    format::RunCondition condition;
    std::string problem;
    // A condition that can't be parsed fails the entry instead of being skipped.
    if (!format::ParseRunCondition(entry.condition, condition, problem)) {
        ReportRunFailure(entry.program, "condition " + entry.condition + ": " + problem);
        return false;
    }
    if (condition.subject != format::RunSubject::Always) {
        // The condition's path is resolved like the program's; presence and the condition's rule
        // together decide whether the program runs.
        const bool present = common::RunSubjectPresent(condition, ResolvedPath(condition.path));
        const bool run = common::RunConditionHolds(condition, present);
        LogEvent("run: condition " + entry.condition + ": " + (present ? "present" : "absent") +
                 (run ? "; running " : "; not running ") + entry.program);
        if (!run) return true;
    }
    const std::string path = ResolvedPath(entry.program);
    if (path.empty()) {
        ReportRunFailure(entry.program, "the path can't be resolved");
        return false;
    }
    const std::string name = NameOfPath(path);
    // Entries carry separate arguments for unattended and wizard runs.
    const std::string& arguments = entry.ArgumentsFor(IsUnattended());
    // The path is quoted so that spaces in it don't split the command line.
    const std::string commandLine = "\"" + path + "\"" + (arguments.empty() ? "" : " " + arguments);
    std::string folder(common::FolderOfPath(path, common::SystemCodePage()));
    if (folder.size() == 2) folder += '\\';  // "C:" is the drive's current folder; "C:\" its root
    const std::string progress = entry.progress.empty() ? PackageText("RunProgress", {name}) : entry.progress;
    Face().ShowProgress(index, progress.c_str());
    LogEvent("run: starting " + commandLine + " in " + folder + (entry.wait ? "" : " (not waited for)"));
    // No value means the program could not be started; with wait false, a value only means it
    // started.
    const std::optional<DWORD> exitCode =
        RunProgramToEnd(path.c_str(), commandLine.c_str(), folder.empty() ? nullptr : folder.c_str(), entry.wait);
    if (!exitCode) {
        ReportRunFailure(name, "none: it could not be started: " + WindowsErrorText(GetLastError()));
        return false;
    }
    if (!entry.wait) {
        LogEvent("run: " + name + " started");
        return true;
    }
    const std::string code = std::to_string(*exitCode);
    // Reported through Notice directly so that the message carries the exit code.
    if (!entry.IsSuccess(*exitCode)) {
        LogEvent("run: " + name + " ended with exit code " + code + ", not one of " +
                 format::SuccessCodesText(entry.successCodes) + ": a failure");
        Face().Notice(PackageText("RunFailedCaption"), PackageText("RunFailedText", {name, code}),
                      InstallFace::NoticeButtons::Ok);
        return false;
    }
    // Checked after IsSuccess, so the restart code counts only when the entry lists it as a
    // success; it then marks the run as needing a restart.
    if (*exitCode == format::EXIT_CODE_RESTART_NEEDED) {
        Program().state.RestartNeeded = true;
        LogEvent("run: " + name + " ended with exit code " + code + ": success; Windows must restart to complete it");
    } else {
        LogEvent("run: " + name + " ended with exit code " + code + ": success");
    }
    return true;
}

}  // namespace

// An empty text is returned as it is; otherwise its placeholders are filled from arguments.
std::string PackageText(std::string_view name, std::initializer_list<std::string_view> arguments) {
    // The run's language first (its records carry these texts by name), else the package's own.
    const SetupPackage& package = Program().package;
    const auto record = package.records.Find(format::PACKAGE_RECORD_RUN_TEXTS);
    const std::optional<std::string> own = record ? format::FindNamedText(*record, name) : std::nullopt;
    const std::string text = NamedText(package, name, own ? std::string_view(*own) : std::string_view());
    return text.empty() ? std::string() : format::FillPlaceholders(text, arguments);
}

// One progress step per entry, indexed from zero; entries run in package order, and the first
// damaged entry, failure or cancel stops the rest. Cancel is checked only after a program's run
// returns.
bool RunPackagePrograms() {
    const auto records = Program().package.records.FindAll(format::PACKAGE_RECORD_RUN_ENTRY);
    if (records.empty()) return true;
    Face().BeginProgress(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const std::optional<format::RunEntry> entry = format::DecodeRunEntry(records[i]);
        if (!entry) {
            // Entries are numbered from 1 in the message.
            ReportRunFailure("program " + std::to_string(i + 1), "its entry in the package is damaged");
            return false;
        }
        if (!RunOne(*entry, i)) return false;
        if (Program().state.CancelRequested) {
            LogEvent("run: cancelled by the user after " + entry->program);
            return false;
        }
    }
    // The final step marks every entry done and clears the progress text.
    Face().ShowProgress(records.size(), "");
    return true;
}

// Keeps checking until none of the package's mutexes exists, and returns true at once when the
// package lists none. An unattended run fails at the first check that finds one and marks
// AnotherRunActive; in the wizard, Retry checks again and any other answer sets CancelRequested.
bool WaitForApplicationToClose() {
    const auto record = Program().package.records.Find(format::PACKAGE_RECORD_APP_MUTEXES);
    if (!record) return true;
    const std::vector<std::string_view> names = format::SplitRecordStrings(*record);
    while (true) {
        std::string running;
        for (const std::string_view name : names)
            if (common::MutexExists(std::string(name))) running = name;
        if (running.empty()) return true;
        LogEvent("the application is running (its mutex " + running + " exists)");
        if (IsUnattended()) {
            LogEvent("an unattended run does not install while the application runs");
            Program().state.AnotherRunActive = true;
            return false;
        }
        const int answer = Face().Notice(PackageText("AppRunningCaption"), PackageText("AppRunningText", {ApplicationName()}),
                                         InstallFace::NoticeButtons::RetryCancel);
        LogEvent(answer == IDRETRY ? "answered Retry" : "answered Cancel");
        if (answer != IDRETRY) {
            Program().state.CancelRequested = true;
            return false;
        }
    }
}
