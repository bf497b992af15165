#include "uninstall/uninstall_run.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "common/run_log.h"
#include "common/system_code_page.h"
#include "common/system_library.h"
#include "common/text_recoding.h"
#include "format/text_encoding.h"
#include "format/uninstall_records.h"
#include "uninstall/file_removal.h"
#include "uninstall/list_entry.h"
#include "uninstall/paths.h"
#include "uninstall/registry_removal.h"
#include "uninstall/self_removal.h"
#include "uninstall/win32_system.h"

namespace uninstall {

namespace {

constexpr char LINK_EXTENSION[] = ".lnk";

constexpr DWORD IN_USE_POLL_MS = 250;
// How long a file or folder that is still there after the delete is tried again: long enough
// for a program that holds it for a moment, short enough that a file held for good only delays.
constexpr unsigned BRIEFLY_HELD_MS = 2000;

struct Run {
    Options options;
    common::RunLog log;
    AnsiCodePage codePage;
    UninstallData data;
    std::array<std::string, format::uninstaller_block::FIELD_COUNT> recodedFields;  // what data views, when converted
    std::string title;
    std::deque<std::string> removalList;
};

// A message box without owner and without icon.
int Ask(const Run& run, std::string_view text, UINT buttons) {
    const std::string message(text);
    return MessageBoxA(nullptr, message.c_str(), run.title.c_str(), buttons);
}

void CollectRemovalList(Run& run, const UninstallFolders& folders) {
    ForEachListEntry(run.data.FileList(), FILE_LIST_SEPARATOR, run.codePage, [&](std::string_view entry) {
        if (auto path = ResolveEntry(entry, folders, run.codePage)) run.removalList.push_back(std::move(*path));
    });
}

void Note(Run& run, const std::string& line) {
    run.log.Line(line);
}

// A UTF-8 block on a system whose ANSI code page is not UTF-8 (before Windows 10 version
// 1903): the strings are converted into the code page when every character has a place
// there. Otherwise nothing is removed (names the code page can't hold can't be found, and
// half an application would be left without its uninstaller): the message names the
// characters (in a Unicode message box, unless silent) and the run ends with TextsNotShown.
bool TextsFitTheCodePage(Run& run) {
    if (format::TextEncodingOf(run.data.records, format::uninstaller_block::UNINSTALL_RECORD_TEXT_ENCODING) !=
            format::TextEncoding::Utf8 ||
        common::AnsiCodePageIsUtf8())
        return true;
    std::vector<char32_t> missing;
    bool ok = true;
    for (std::size_t i = 0; i < run.data.fields.size(); ++i)
        ok = common::Utf8ToAnsiCodePage(run.data.fields[i], run.recodedFields[i], missing) && ok;
    if (ok) {
        for (std::size_t i = 0; i < run.data.fields.size(); ++i) run.data.fields[i] = run.recodedFields[i];
        Note(run, "the block's UTF-8 texts are converted into code page " + std::to_string(GetACP()));
        return true;
    }
    const std::string text = "This uninstaller's names and texts hold characters that Windows can't show with its "
                             "current settings (code page " + std::to_string(GetACP()) + "): " +
                             common::DescribeCharacters(missing) + ".";
    Note(run, text + " Nothing is removed.");
    if (!run.options.silent) {
        const std::string message = text + "\n\nNothing has been removed. Run the uninstaller on Windows 10 version "
                                           "1903 or later, or choose a language for non-Unicode programs (Region "
                                           "settings) that has these characters.";
        MessageBoxW(nullptr, common::Utf8ToWide(message).c_str(), common::Utf8ToWide(run.data.Title()).c_str(),
                    MB_OK | MB_ICONERROR);
    }
    return false;
}

bool Confirm(const Run& run) {
    if (run.options.silent || run.data.ConfirmMessage().empty()) return true;
    return Ask(run, run.data.ConfirmMessage(), MB_OKCANCEL) == IDOK;
}

const std::string* ProgramInUse(const Run& run) {
    for (const auto& path : run.removalList) {
        if (GetPathKind(path) == PathKind::File && IsProgramPath(path) && IsFileInUse(path)) return &path;
    }
    return nullptr;
}

// Cancelled when the user gives up while a listed program file is in use; silently, the
// programs are polled until they are free or the wait is over.
RunEnd WaitWhileInUse(Run& run) {
    if (run.options.silent) {
        const DWORD start = GetTickCount();
        while (const std::string* path = ProgramInUse(run)) {
            if (GetTickCount() - start >= run.options.inUseWaitMs) {
                Note(run, "still in use after " + std::to_string(run.options.inUseWaitMs) + " ms: " + *path);
                return RunEnd::StillInUse;
            }
            Sleep(IN_USE_POLL_MS);
        }
        return RunEnd::Finished;
    }
    for (const auto& path : run.removalList) {
        if (GetPathKind(path) != PathKind::File) continue;
        while (IsFileInUse(path) && IsProgramPath(path) && !run.data.InUseMessage().empty()) {
            Note(run, "in use: " + path);
            if (Ask(run, run.data.InUseMessage(), MB_OKCANCEL) != IDOK) return RunEnd::Cancelled;
        }
    }
    return RunEnd::Finished;
}

// Removes a file or folder and says how it went.
void RemoveAndNote(Run& run, const std::string& what, const std::string& path) {
    const PathKind kind = GetPathKind(path);
    if (kind == PathKind::Absent) {
        Note(run, what + " " + path + ": not there");
        return;
    }
    if (kind == PathKind::Folder && what == "folder") {
        RemoveEmptyFolder(path);
    } else {
        ShellDeleteWithin(path, BRIEFLY_HELD_MS);
    }
    Note(run, what + " " + path + (GetPathKind(path) == PathKind::Absent ? ": removed" : ": still there"));
}

void RemoveProgramGroup(Run& run) {
    if (run.data.GroupName().empty()) return;
    const auto programs = GetSpecialFolder(CSIDL_PROGRAMS);
    if (!programs) return;
    RemoveAndNote(run, "program group", JoinPath(*programs, run.data.GroupName()));
}

void RemoveShortcuts(Run& run, std::string_view links, int csidl) {
    if (links.empty()) return;
    const auto folder = GetSpecialFolder(csidl);
    if (!folder) return;
    ForEachListEntry(links, LINK_LIST_SEPARATOR, run.codePage, [&](std::string_view name) {
        RemoveAndNote(run, "shortcut", JoinPath(*folder, name) + LINK_EXTENSION);
    });
}

void RemoveFilesAndFolders(Run& run) {
    while (!run.removalList.empty()) {
        const std::string path = std::move(run.removalList.front());
        run.removalList.pop_front();
        RemoveAndNote(run, GetPathKind(path) == PathKind::Folder ? "folder" : "file", path);
    }
}

const char* EndName(RunEnd end) {
    switch (end) {
        case RunEnd::Cancelled: return "cancelled by the user";
        case RunEnd::StillInUse: return "a program stayed in use; nothing removed";
        case RunEnd::TextsNotShown: return "texts the system's code page can't show; nothing removed";
        case RunEnd::Finished: return "removed";
    }
    return "?";
}

RunEnd End(Run& run, RunEnd end) {
    Note(run, "result " + std::to_string(static_cast<int>(ExitCodeOf(end))) + " (" + EndName(end) + ")");
    return end;
}

}  // namespace

ExitCode ExitCodeOf(RunEnd end) {
    switch (end) {
        case RunEnd::Cancelled: return ExitCode::Cancelled;
        case RunEnd::StillInUse: return ExitCode::StillInUse;
        case RunEnd::TextsNotShown: return ExitCode::TextsNotShown;
        case RunEnd::Finished: return ExitCode::Removed;
    }
    return ExitCode::Cancelled;
}

RunEnd RunUninstall(DataLoader load, const Options& options) {
    common::InitCommonControlClasses(ICC_WIN95_CLASSES);  // the system's visual style for the message boxes

    Run run;
    run.options = options;
    if (!options.logFile.empty()) run.log.Open(options.logFile.c_str());
    run.codePage = common::SystemCodePage();
    const std::string modulePath = ModulePath();
    const Win32Folders folders{std::string(FolderOfPath(modulePath, run.codePage))};
    run.data = load();
    Note(run, "uninstall started: " + modulePath + (options.silent ? " (silent)" : ""));
    if (!TextsFitTheCodePage(run)) return End(run, RunEnd::TextsNotShown);
    run.title = std::string(run.data.Title());
    CollectRemovalList(run, folders);

    if (!Confirm(run)) return End(run, RunEnd::Cancelled);
    const RunEnd waited = WaitWhileInUse(run);
    if (waited != RunEnd::Finished) return End(run, waited);

    RemoveProgramGroup(run);
    RemoveShortcuts(run, run.data.DesktopLinks(), CSIDL_DESKTOPDIRECTORY);
    RemoveShortcuts(run, run.data.SendToLinks(), CSIDL_SENDTO);
    RemoveShortcuts(run, run.data.StartMenuLinks(), CSIDL_STARTMENU);
    RemoveShortcuts(run, run.data.StartupLinks(), CSIDL_STARTUP);
    DeleteRegistryEntries(run.data.RegistryList(), run.codePage, [&](const std::string& line) { Note(run, line); });
    RemoveFilesAndFolders(run);

    if (!options.silent && !run.data.SuccessMessage().empty()) Ask(run, run.data.SuccessMessage(), MB_OK);
    End(run, RunEnd::Finished);
    run.log.Close();
    StartSelfRemoval(run.codePage);
    return RunEnd::Finished;
}

}  // namespace uninstall
