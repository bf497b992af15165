/*
 * Runs the block's [UninstallRun] programs and looks up its named texts. RunUninstallPrograms
 * takes the run-entry records in block order and decodes each one. It tests the entry's condition
 * against a path expanded by ResolvedPath, then starts the program through RunToEnd, which may
 * wait for the exit code. That code is judged against the entry's success codes. The first damaged
 * entry, failed start or failing exit code ends the loop and fills failure; programs before it
 * have already run. Every decision and result goes to note.
 */
#include "uninstall/uninstall_programs.h"

#include <windows.h>

#include <optional>

#include "common/run_log.h"
#include "common/run_programs.h"
#include "common/system_code_page.h"
#include "format/path_macros.h"
#include "format/run_entry.h"
#include "format/uninstall_records.h"

namespace uninstall {
namespace {

// A path headed by a macro, with the uninstaller's meaning of the macro; others as written.
std::string ResolvedPath(const std::string& path, const UninstallFolders& folders) {
    // Only a path whose first character is '<' starts with a macro; an empty path and any other
    // path come back unchanged.
    if (path.empty() || path.front() != '<') return path;
    const std::string_view head = format::PathHead(path);
    // When the macro head is the whole path, its expansion is the result. Otherwise the one
    // character right after the head is skipped, so with a 3-character head the joined rest starts
    // at index 4.
    if (head.size() == path.size()) return ExpandUninstallMacro(head, folders);
    return JoinPath(ExpandUninstallMacro(head, folders), std::string_view(path).substr(head.size() + 1));
}

// Starts the program and, when asked to, waits for its exit code (0 without waiting); nothing
// when it could not be started.
std::optional<DWORD> RunToEnd(const std::string& path, const std::string& commandLine, const std::string& folder,
                              bool wait) {
    PROCESS_INFORMATION process{};
    // An empty folder is passed as null rather than as an empty string.
    if (!common::StartProgram(path.c_str(), commandLine, folder.empty() ? nullptr : folder.c_str(), SW_SHOWNORMAL,
                              false, process))
        return std::nullopt;
    // Only the process handle is used from here on, so the thread handle is closed at once.
    CloseHandle(process.hThread);
    DWORD exitCode = 0;
    if (wait) {
        WaitForSingleObject(process.hProcess, INFINITE);
        // A failed query is reported as 4294967295, which the caller then judges against the
        // success codes like any other code.
        if (!GetExitCodeProcess(process.hProcess, &exitCode)) exitCode = static_cast<DWORD>(-1);
    }
    CloseHandle(process.hProcess);
    return exitCode;
}

}  // namespace

std::string BlockText(const UninstallData& data, std::string_view name, std::initializer_list<std::string_view> arguments) {
    // With no run-texts record, or no text of that name, the result is empty.
    const auto record = data.records.Find(format::uninstaller_block::UNINSTALL_RECORD_RUN_TEXTS);
    if (!record) return {};
    const std::optional<std::string> text = format::FindNamedText(*record, name);
    return text ? format::FillPlaceholders(*text, arguments) : std::string();
}

bool RunUninstallPrograms(const UninstallData& data, const UninstallFolders& folders, bool silent,
                          const std::function<void(const std::string&)>& note, std::string& failure) {
    const auto records = data.records.FindAll(format::uninstaller_block::UNINSTALL_RECORD_RUN_ENTRY);
    const common::AnsiCodePage& codePage = common::SystemCodePage();
    // The record index is shown 1-based in messages, so the first entry is "program 1".
    for (size_t i = 0; i < records.size(); ++i) {
        const std::optional<format::RunEntry> entry = format::DecodeRunEntry(records[i]);
        if (!entry) {
            failure = "program " + std::to_string(i + 1) + ": its entry in the uninstaller is damaged";
            return false;
        }
        format::RunCondition condition;
        std::string problem;
        // Its result and problem are ignored, since decoding has already checked the condition.
        format::ParseRunCondition(entry->condition, condition, problem);  // checked by DecodeRunEntry
        // An Always condition skips the presence test and writes no note.
        if (condition.subject != format::RunSubject::Always) {
            const bool present = common::RunSubjectPresent(condition, ResolvedPath(condition.path, folders));
            const bool run = common::RunConditionHolds(condition, present);
            note("run: condition " + entry->condition + ": " + (present ? "present" : "absent") +
                 (run ? "; running " : "; not running ") + entry->program);
            if (!run) continue;
        }
        const std::string path = ResolvedPath(entry->program, folders);
        const std::string_view folder = FolderOfPath(path, codePage);
        const std::string name = folder.empty() ? path : path.substr(folder.size() + 1);
        const std::string& arguments = entry->ArgumentsFor(silent);
        const std::string commandLine = "\"" + path + "\"" + (arguments.empty() ? "" : " " + arguments);
        std::string startFolder(folder);
        // A drive alone, such as "C:", gets a backslash so that the start folder is the drive's
        // root.
        if (startFolder.size() == 2) startFolder += '\\';
        note("run: starting " + commandLine + " in " + startFolder + (entry->wait ? "" : " (not waited for)"));
        const std::optional<DWORD> exitCode = RunToEnd(path, commandLine, startFolder, entry->wait);
        if (!exitCode) {
            // GetLastError is read before any other call, so it still holds the reason the start
            // failed.
            failure = name + " could not be started: " + common::WindowsErrorText(GetLastError());
            note("run: " + failure);
            return false;
        }
        // A program that is not waited for counts as a success once it has started.
        if (!entry->wait) {
            note("run: " + name + " started");
            continue;
        }
        const std::string code = std::to_string(*exitCode);
        if (!entry->IsSuccess(*exitCode)) {
            failure = name + " ended with exit code " + code + ", not one of " +
                      format::SuccessCodesText(entry->successCodes);
            note("run: " + failure + ": a failure");
            return false;
        }
        note("run: " + name + " ended with exit code " + code + ": success" +
             (*exitCode == format::EXIT_CODE_RESTART_NEEDED ? "; Windows must restart to complete it" : ""));
    }
    return true;
}

}  // namespace uninstall
