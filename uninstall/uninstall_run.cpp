#include "uninstall/uninstall_run.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <deque>
#include <string>

#include "uninstall/file_removal.h"
#include "uninstall/list_entry.h"
#include "uninstall/paths.h"
#include "uninstall/registry_removal.h"
#include "uninstall/self_removal.h"
#include "uninstall/win32_system.h"

namespace uninstall {

namespace {

constexpr char kLinkExtension[] = ".lnk";

struct Run {
    AnsiCodePage codePage;
    UninstallData data;
    std::string title;
    std::deque<std::string> removalList;
};

// A message box without owner and without icon.
int Ask(const Run& run, std::string_view text, UINT buttons) {
    const std::string message(text);
    return MessageBoxA(nullptr, message.c_str(), run.title.c_str(), buttons);
}

void CollectRemovalList(Run& run, const UninstallFolders& folders) {
    ForEachListEntry(run.data.FileList(), kFileListSeparator, run.codePage, [&](std::string_view entry) {
        if (auto path = ResolveEntry(entry, folders, run.codePage)) run.removalList.push_back(std::move(*path));
    });
}

bool Confirm(const Run& run) {
    if (run.data.ConfirmMessage().empty()) return true;
    return Ask(run, run.data.ConfirmMessage(), MB_OKCANCEL) == IDOK;
}

// False when the user gives up while a listed program file is in use.
bool WaitWhileInUse(const Run& run) {
    for (const auto& path : run.removalList) {
        if (GetPathKind(path) != PathKind::File) continue;
        while (IsFileInUse(path) && IsProgramPath(path) && !run.data.InUseMessage().empty()) {
            if (Ask(run, run.data.InUseMessage(), MB_OKCANCEL) != IDOK) return false;
        }
    }
    return true;
}

void RemoveProgramGroup(const Run& run) {
    if (run.data.GroupName().empty()) return;
    const auto programs = GetSpecialFolder(CSIDL_PROGRAMS);
    if (!programs) return;
    const std::string group = JoinPath(*programs, run.data.GroupName());
    if (GetPathKind(group) != PathKind::Absent) ShellDelete(group);
}

void RemoveShortcuts(const Run& run, std::string_view links, int csidl) {
    if (links.empty()) return;
    const auto folder = GetSpecialFolder(csidl);
    if (!folder) return;
    ForEachListEntry(links, kLinkListSeparator, run.codePage, [&](std::string_view name) {
        const std::string link = JoinPath(*folder, name) + kLinkExtension;
        if (GetPathKind(link) != PathKind::Absent) ShellDelete(link);
    });
}

void RemoveFilesAndFolders(Run& run) {
    while (!run.removalList.empty()) {
        const std::string path = std::move(run.removalList.front());
        run.removalList.pop_front();
        switch (GetPathKind(path)) {
            case PathKind::File: ShellDelete(path); break;
            case PathKind::Folder: RemoveEmptyFolder(path); break;
            case PathKind::Absent: break;
        }
    }
}

}  // namespace

RunEnd RunUninstall(DataLoader load) {
    InitCommonControls();  // the system's visual style for the message boxes

    Run run;
    run.codePage = SystemCodePage();
    const Win32Folders folders{std::string(FolderOfPath(ModulePath(), run.codePage))};
    run.data = load();
    run.title = std::string(run.data.Title());
    CollectRemovalList(run, folders);

    if (!Confirm(run)) return RunEnd::Cancelled;
    if (!WaitWhileInUse(run)) return RunEnd::Cancelled;

    RemoveProgramGroup(run);
    RemoveShortcuts(run, run.data.DesktopLinks(), CSIDL_DESKTOPDIRECTORY);
    RemoveShortcuts(run, run.data.SendToLinks(), CSIDL_SENDTO);
    RemoveShortcuts(run, run.data.StartMenuLinks(), CSIDL_STARTMENU);
    RemoveShortcuts(run, run.data.StartupLinks(), CSIDL_STARTUP);
    DeleteRegistryEntries(run.data.RegistryList(), run.codePage);
    RemoveFilesAndFolders(run);

    if (!run.data.SuccessMessage().empty()) Ask(run, run.data.SuccessMessage(), MB_OK);
    StartSelfRemoval(run.codePage);
    return RunEnd::Finished;
}

}  // namespace uninstall
