#include "uninstall/uninstall_run.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "common/run_lock.h"
#include "common/run_log.h"
#include "common/system_code_page.h"
#include "common/system_library.h"
#include "common/text_recoding.h"
#include "common/registry_key.h"
#include "format/language_records.h"
#include "format/package_records.h"
#include "format/text_encoding.h"
#include "format/uninstall_records.h"
#include "uninstall/file_removal.h"
#include "uninstall/installed_removal.h"
#include "uninstall/list_entry.h"
#include "uninstall/paths.h"
#include "uninstall/registry_entry.h"
#include "uninstall/registry_removal.h"
#include "uninstall/self_removal.h"
#include "uninstall/uninstall_programs.h"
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
    // The installed list, when the block names one; its files are looked at for programs in use.
    std::optional<installed::InstalledList> installed;
    std::string listPath;
    std::vector<std::string> listedPrograms;
    std::vector<std::string> left;  // what was to go and is still there
    common::RunLock lock;  // the product's run mutex, held to the end of the run
};

// More lines than this of what was left are not put into the closing message (the log has all).
constexpr size_t LEFTOVER_LINES_SHOWN = 8;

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

bool IsUtf8Block(const Run& run) {
    return format::TextEncodingOf(run.data.records, format::uninstaller_block::UNINSTALL_RECORD_TEXT_ENCODING) ==
           format::TextEncoding::Utf8;
}

// The language id the installation recorded in its Add/Remove Programs entry; 0 when there is
// none.
format::LanguageId RecordedLanguage(const Run& run) {
    std::string key;
    if (!format::FindRecordText(run.data.records, format::uninstaller_block::UNINSTALL_RECORD_LANGUAGE_KEY, key))
        return 0;
    const std::string entryText = key + ";" + format::LANGUAGE_VALUE_NAME;
    const auto entry = ParseRegistryEntry(entryText, run.codePage);
    if (!entry) return 0;
    DWORD value = 0, size = sizeof value, type = 0;
    HKEY opened = nullptr;
    if (RegOpenKeyExA(common::PredefinedKey(entry->root), std::string(entry->subkey).c_str(), 0, KEY_QUERY_VALUE,
                      &opened) != ERROR_SUCCESS)
        return 0;
    const LONG status = RegQueryValueExA(opened, format::LANGUAGE_VALUE_NAME, nullptr, &type,
                                         reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(opened);
    return status == ERROR_SUCCESS && type == REG_DWORD ? static_cast<format::LanguageId>(value) : 0;
}

// The uninstaller speaks the language the installation used (its Add/Remove Programs entry's
// "Language"), else the user's interface language, else the setup's first: the block's texts
// in that language replace the five texts of its strings. A block from before languages, or
// with one language, keeps its strings.
void SpeakTheInstallationsLanguage(Run& run) {
    std::vector<format::LanguageTexts> languages;
    if (!format::ReadLanguageRecords(run.data.records, format::uninstaller_block::UNINSTALL_RECORD_LANGUAGE, languages) ||
        languages.empty())
        return;
    const format::LanguageId recorded = RecordedLanguage(run);
    const format::LanguageId wanted[] = {recorded, GetUserDefaultUILanguage()};
    const format::LanguageTexts& language =
        languages[format::ChooseLanguage(languages, std::span(wanted).subspan(recorded == 0 ? 1 : 0))];
    const struct {
        Field field;
        std::string_view name;
    } texts[] = {{Field::Title, "UninstallTitle"},         {Field::ConfirmMessage, "UninstallConfirm"},
                 {Field::InUseMessage, "UninstallInUse"},  {Field::SuccessMessage, "UninstallDone"},
                 {Field::ErrorMessage, "UninstallError"}};
    for (const auto& text : texts)
        if (const auto value = language.Find(text.name)) run.data.fields[static_cast<std::size_t>(text.field)] = *value;
    Note(run, "language " + std::string(language.code) + " (the installation's " + std::to_string(recorded) + ")");
}

// A UTF-8 block on a system whose ANSI code page is not UTF-8 (before Windows 10 version
// 1903): the strings are converted into the code page when every character has a place
// there. Otherwise nothing is removed (names the code page can't hold can't be found, and
// half an application would be left without its uninstaller): the message names the
// characters (in a Unicode message box, unless silent) and the run ends with TextsNotShown.
bool TextsFitTheCodePage(Run& run) {
    if (!IsUtf8Block(run) || common::AnsiCodePageIsUtf8()) return true;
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

// One run of the product at a time: false when another setup or uninstaller of it holds the
// product's mutex (the user is told unless silent).
bool TakeRunLock(Run& run) {
    std::string name;
    if (!format::FindRecordText(run.data.records, format::uninstaller_block::UNINSTALL_RECORD_RUN_LOCK, name) ||
        name.empty())
        return true;
    switch (run.lock.Acquire(name)) {
    case common::RunLockResult::Held: Note(run, "this run holds " + name); return true;
    case common::RunLockResult::Failed:
        Note(run, "the run's mutex " + name + " can't be made: " + common::WindowsErrorText(GetLastError()));
        return true;
    case common::RunLockResult::Taken: break;
    }
    Note(run, "another setup or uninstall of this product is running (" + name + " is held); nothing is removed");
    if (!run.options.silent)
        Ask(run, BlockText(run.data, "UninstallAlreadyRunning", {BlockText(run.data, "ApplicationName")}),
            MB_OK | MB_ICONWARNING);
    return false;
}

// While the application runs (one of its AppMutex names exists): asks to close it (Retry,
// Cancel); silent, the run gives up at once.
RunEnd WaitForApplicationToClose(Run& run) {
    const auto record = run.data.records.Find(format::uninstaller_block::UNINSTALL_RECORD_APP_MUTEXES);
    if (!record) return RunEnd::Finished;
    const std::vector<std::string_view> names = format::SplitRecordStrings(*record);
    while (true) {
        std::string running;
        for (const std::string_view name : names)
            if (common::MutexExists(std::string(name))) running = name;
        if (running.empty()) return RunEnd::Finished;
        Note(run, "the application is running (its mutex " + running + " exists)");
        if (run.options.silent) return RunEnd::AnotherRunActive;
        const std::string text = BlockText(run.data, "AppRunningText", {BlockText(run.data, "ApplicationName")});
        if (MessageBoxA(nullptr, text.c_str(), BlockText(run.data, "AppRunningCaption").c_str(),
                        MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY)
            return RunEnd::Cancelled;
    }
}

bool Confirm(const Run& run) {
    if (run.options.silent || run.data.ConfirmMessage().empty()) return true;
    // A question: answered Yes or No.
    return Ask(run, run.data.ConfirmMessage(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

const std::string* ProgramInUse(const Run& run) {
    for (const auto& path : run.removalList) {
        if (GetPathKind(path) == PathKind::File && IsProgramPath(path) && IsFileInUse(path)) return &path;
    }
    for (const auto& path : run.listedPrograms) {
        if (IsFileInUse(path)) return &path;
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
    for (const auto& path : run.listedPrograms) {
        while (IsFileInUse(path) && !run.data.InUseMessage().empty()) {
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
    const bool removed = GetPathKind(path) == PathKind::Absent;
    Note(run, what + " " + path + (removed ? ": removed" : ": still there"));
    if (!removed && what != "folder") run.left.push_back(path);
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

// The closing message, with what stays and why.
// left: paths that were to go and are still there; kept: what the installed list's removal
// left, with why (at most LEFTOVER_LINES_SHOWN of them; the log has all).
std::string ClosingMessage(std::string_view success, const std::vector<std::string>& left,
                           const std::vector<std::string>& kept, const SelfRemovalResult& self) {
    std::string text(success);
    if (left.empty() && kept.empty() && self.folderGone) return text;
    text += "\n\nLeft on this computer:";
    for (const std::string& path : left) text += "\n" + path + " (it could not be removed: it is in use or not allowed)";
    for (size_t i = 0; i < kept.size() && i < LEFTOVER_LINES_SHOWN; ++i) text += "\n" + kept[i];
    if (kept.size() > LEFTOVER_LINES_SHOWN)
        text += "\n(and " + std::to_string(kept.size() - LEFTOVER_LINES_SHOWN) + " more; see the log)";
    if (!self.folderGone) text += "\n" + self.folder + " (" + self.reason + ")";
    return text;
}

const char* EndName(RunEnd end) {
    switch (end) {
        case RunEnd::Cancelled: return "cancelled by the user";
        case RunEnd::StillInUse: return "a program stayed in use; nothing removed";
        case RunEnd::TextsNotShown: return "texts the system's code page can't show; nothing removed";
        case RunEnd::Finished: return "removed";
        case RunEnd::ListRefused: return "the installed list was refused; nothing removed";
        case RunEnd::FolderStays: return "removed, but the folder stays";
        case RunEnd::AnotherRunActive: return "another run of the product or the application runs; nothing removed";
        case RunEnd::ProgramFailed: return "a program run before the removal failed; nothing removed";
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
        case RunEnd::ListRefused: return ExitCode::ListRefused;
        case RunEnd::FolderStays: return ExitCode::FolderStays;
        case RunEnd::AnotherRunActive: return ExitCode::AnotherRunActive;
        case RunEnd::ProgramFailed: return ExitCode::ProgramFailed;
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
    SpeakTheInstallationsLanguage(run);
    if (!TextsFitTheCodePage(run)) return End(run, RunEnd::TextsNotShown);
    run.title = std::string(run.data.Title());
    if (run.data.recordsDamaged) {
        Note(run, "the uninstaller's data block is damaged; nothing is removed");
        return End(run, RunEnd::ListRefused);
    }
    if (!TakeRunLock(run)) return End(run, RunEnd::AnotherRunActive);
    const auto listEntry = run.data.records.Find(format::uninstaller_block::INSTALLED_LIST_ENTRY);
    const auto blockDigest = run.data.records.Find(format::uninstaller_block::INSTALLED_LIST_DIGEST);
    if (listEntry || blockDigest) {
        run.listPath = installed::InstalledListPath(modulePath);
        std::string problem;
        if (listEntry) {
            // The installation kept the list's digest in its Add/Remove Programs entry.
            std::optional<format::Sha256Digest> digest;
            std::string entryText(listEntry->begin(), listEntry->end()), recoded;
            std::vector<char32_t> missing;
            if (IsUtf8Block(run) && !common::AnsiCodePageIsUtf8() &&
                common::Utf8ToAnsiCodePage(entryText, recoded, missing))
                entryText = recoded;
            if (const auto where = ParseRegistryEntry(entryText, run.codePage); where && !where->value.empty())
                digest = ReadRecordedDigest(*where, problem);
            else
                problem = "the uninstaller's record of where its installed files are listed is damaged";
            if (digest) run.installed = ReadInstalledList(run.listPath, *digest, problem);
        } else {
            // An earlier build's block, which carries the digest itself.
            run.installed = ReadInstalledList(run.listPath, *blockDigest, problem);
        }
        if (!run.installed) {
            Note(run, "refused: " + problem + "; nothing is removed");
            if (!options.silent)
                Ask(run, problem + ".\n\nNothing has been removed. Install the application again to repair it.",
                    MB_OK | MB_ICONERROR);
            return End(run, RunEnd::ListRefused);
        }
        Note(run, "installed list " + run.listPath + ": " + std::to_string(run.installed->files.size()) +
                      " files and shortcuts, " + std::to_string(run.installed->folders.size()) + " folders");
        for (const installed::File& file : run.installed->files) {
            std::string path = run.installed->FilePath(file);
            if (file.kind == installed::FileKind::File && IsProgramPath(path) && !EqualsIgnoringCase(path, modulePath))
                run.listedPrograms.push_back(std::move(path));
        }
    }
    CollectRemovalList(run, folders);

    if (!Confirm(run)) return End(run, RunEnd::Cancelled);
    if (const RunEnd closed = WaitForApplicationToClose(run); closed != RunEnd::Finished) return End(run, closed);
    const RunEnd waited = WaitWhileInUse(run);
    if (waited != RunEnd::Finished) return End(run, waited);
    // The [UninstallRun] programs, before anything goes: one that fails stops the run.
    std::string failure;
    if (!RunUninstallPrograms(run.data, folders, options.silent, [&](const std::string& line) { Note(run, line); },
                              failure)) {
        if (!options.silent) {
            const std::string text = std::string(run.data.ErrorMessage()) + "\n\n" + failure;
            Ask(run, text, MB_OK | MB_ICONERROR);
        }
        return End(run, RunEnd::ProgramFailed);
    }

    std::vector<std::string> foldersAfterExit;
    Leftovers left;
    if (run.installed) {
        // What the application made itself ([Uninstall]) first, then exactly what the list names.
        RemoveFilesAndFolders(run);
        left = RemoveInstalled(*run.installed, modulePath, [&](const std::string& line) { Note(run, line); },
                               foldersAfterExit);
        if (DeleteFileA(run.listPath.c_str())) Note(run, "installed list " + run.listPath + ": removed");
    } else {
        RemoveProgramGroup(run);
        RemoveShortcuts(run, run.data.DesktopLinks(), CSIDL_DESKTOPDIRECTORY);
        RemoveShortcuts(run, run.data.SendToLinks(), CSIDL_SENDTO);
        RemoveShortcuts(run, run.data.StartMenuLinks(), CSIDL_STARTMENU);
        RemoveShortcuts(run, run.data.StartupLinks(), CSIDL_STARTUP);
        DeleteRegistryEntries(run.data.RegistryList(), run.codePage, [&](const std::string& line) { Note(run, line); });
        RemoveFilesAndFolders(run);
    }
    for (const std::string& line : left.lines) Note(run, "left: " + line);

    // The uninstaller and its folder go before the closing message, so that it can say what
    // stays; the run ends once the folder is gone or it is known that it can't go.
    const SelfRemovalResult self = RemoveSelf(run.codePage, foldersAfterExit);
    if (self.folderGone) {
        Note(run, "folder " + self.folder + ": removed");
    } else {
        Note(run, "folder " + self.folder + ": still there: " + self.reason);
    }
    for (const std::string& folder : self.parentsRemoved) Note(run, "folder " + folder + ": removed");
    for (const std::string& folder : self.parentsKept) {
        Note(run, "folder " + folder + ": still there");
        left.lines.push_back(folder);
    }
    const RunEnd end = self.folderGone ? RunEnd::Finished : RunEnd::FolderStays;
    if (!options.silent && !run.data.SuccessMessage().empty())
        Ask(run, ClosingMessage(run.data.SuccessMessage(), run.left, left.lines, self), MB_OK);
    End(run, end);
    run.log.Close();
    return end;
}

}  // namespace uninstall
