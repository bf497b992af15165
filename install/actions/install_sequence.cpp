#include "install/actions/install_sequence.h"

#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/system_code_page.h"
#include "install/actions/action_messages.h"
#include "install/actions/actions.h"
#include "install/actions/installed_record.h"
#include "install/actions/rollback.h"
#include "install/core/launch_command.h"
#include "install/core/setup_program.h"

namespace {

// The program group, then the shortcuts of the four shell folders; with "NoIcons" neither the
// group nor the Start Menu's shortcuts.
void CreateShellEntries() {
    const SetupPackage& package = Program().package;
    const SetupSettings& settings = package.settings;
    const SetupStrings& strings = package.strings;
    const bool icons = !Program().request.noIcons;
    if (settings.GroupItemCount != 0 && icons) CreateProgramGroup();
    using format::TaskEntryKind;
    const struct {
        int count;
        int folderId;
        const char* entries;
        TaskEntryKind kind;
    } lists[] = {{settings.DesktopShortcutCount, CSIDL_DESKTOPDIRECTORY, strings.DesktopShortcuts, TaskEntryKind::Desktop},
                 {settings.SendToShortcutCount, CSIDL_SENDTO, strings.SendToShortcuts, TaskEntryKind::SendTo},
                 {icons ? settings.StartMenuShortcutCount : 0, CSIDL_STARTMENU, strings.StartMenuShortcuts,
                  TaskEntryKind::StartMenu},
                 {settings.StartupShortcutCount, CSIDL_STARTUP, strings.StartupShortcuts, TaskEntryKind::Startup}};
    // COM (and with it the window system) is started only for shortcuts to make.
    bool any = false;
    for (const auto& list : lists) any = any || (list.count != 0 && list.entries);
    if (!any) return;
    OleInitialize(nullptr);
    for (const auto& list : lists) {
        char folder[PATH_BUFFER_SIZE];
        if (list.count != 0 && list.entries && GetSpecialFolder(list.folderId, folder))
            CreateShortcuts(list.entries, folder, list.count, list.kind);
    }
    OleUninitialize();
}

// Systems that guard the restart refuse ExitWindowsEx without the shutdown privilege.
void EnableShutdownPrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid))
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    CloseHandle(token);
}

// A run that could not finish: everything it changed is undone; it ends as cancelled when the
// user asked for that, else as failed.
SequenceEnd UndoInstallation() {
    RunState& state = Program().state;
    Rollback().RollBack();
    if (state.CancelRequested) {
        LogEvent("cancelled by the user");
        return SequenceEnd::Cancelled;
    }
    state.InstallFailed = true;
    LogEvent("the installation failed");
    return SequenceEnd::Failed;
}

}  // namespace

SequenceEnd RunInstallSequence() {
    RunState& state = Program().state;
    state.CancelRequested = false;
    // Nothing is installed over the running application.
    if (!WaitForApplicationToClose()) {
        LogEvent("nothing is installed while the application runs");
        return SequenceEnd::Cancelled;
    }
    state.InstallStarted = true;
    LogEvent("installing into " + std::string(state.InstallFolder));
    Installed().Begin();
    const int installed = InstallFiles();
    state.Installing = false;
    // Undone before the work files go, so the machine is as the user found it.
    if (!installed) return UndoInstallation();
    CreateShellEntries();
    WriteUninstallerFile();
    if (state.PendingReplacements.empty()) {
        SelfRegisterCollected();
        WriteRegistryEntries();
    } else {
        RecordRegistryEntriesForRestart();
    }
    // The package's programs (a prerequisite's installer, say), once everything is in place;
    // one that fails undoes the installation like any other failure. A Cancel meanwhile is
    // taken once the running program has ended (it can't be stopped halfway).
    state.Installing = true;
    const bool programsRan = RunPackagePrograms();
    state.Installing = false;
    if (!programsRan) return UndoInstallation();
    // The installed list and its digest, before the commit: a run that can't leave an
    // uninstaller able to remove it is undone like any other that fails.
    if (!Installed().Finish(UninstallerTargetPath())) {
        Report(MessageCode::FileNotWritten, installed::InstalledListPath(UninstallerTargetPath()).c_str());
        Rollback().RollBack();
        state.InstallFailed = true;
        LogEvent("the installation failed");
        return SequenceEnd::Failed;
    }
    if (!state.PendingReplacements.empty()) {
        LogEvent("self-registration and registry values wait for the restart");
        // Before the commit: a restart that could not finish the installation is no restart,
        // and the installation is undone like any other that fails.
        std::string failedPath;
        if (!StoreResume(failedPath)) {
            Report(MessageCode::FileNotWritten, failedPath.c_str());
            Rollback().RollBack();
            state.InstallFailed = true;
            LogEvent("the installation failed");
            return SequenceEnd::Failed;
        }
    }
    state.InstallCompleted = true;
    Rollback().Commit();
    Installed().RemoveEmptiedFolders();
    return SequenceEnd::Completed;
}

int PrepareInstallFolder(const char* folder) {
    char windowsIni[PATH_BUFFER_SIZE + 2] = {};
    char probe[PATH_BUFFER_SIZE + 2] = {};
    const UINT length = GetWindowsDirectoryA(windowsIni, PATH_BUFFER_SIZE);
    if (length == 0 || length >= PATH_BUFFER_SIZE) return 0;
    lstrcpynA(probe, folder, PATH_BUFFER_SIZE);
    if (!JoinPath(windowsIni, "WIN.INI") || !JoinPath(probe, "vnwiz.tmp")) return 0;

    // The folders that the probe's copy will make are undone with the installation.
    std::vector<std::string> missing;
    for (std::string level = folder; !level.empty() && GetFileAttributesA(level.c_str()) == INVALID_FILE_ATTRIBUTES;) {
        missing.push_back(level);
        const size_t slash = common::SystemCodePage().FindLast(level, '\\');
        if (slash == std::string::npos || slash < 3) break;
        level.resize(slash);
    }

    HWND owner = Face().Owner();
    SHFILEOPSTRUCTA copy = {};
    copy.hwnd = owner;
    copy.wFunc = FO_COPY;
    copy.pFrom = windowsIni;
    copy.pTo = probe;
    copy.fFlags = FOF_NOCONFIRMMKDIR | FOF_NOCONFIRMATION | FOF_SILENT | (owner ? 0 : FOF_NOERRORUI);
    if (SHFileOperationA(&copy) != 0 || copy.fAnyOperationsAborted) {
        LogEvent("the install folder " + std::string(folder) + " can't be written");
        return 0;
    }

    SHFILEOPSTRUCTA remove = {};
    remove.hwnd = owner;
    remove.wFunc = FO_DELETE;
    remove.pFrom = probe;
    remove.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | (owner ? 0 : FOF_NOERRORUI);
    SHFileOperationA(&remove);
    for (auto level = missing.rbegin(); level != missing.rend(); ++level) Rollback().FolderMadeEarlier(*level);
    return 1;
}

void RestartWindows() {
    LogEvent("restarting Windows");
    FlushLog();
    EnableShutdownPrivilege();
    if (!ExitWindowsEx(EWX_REBOOT, 0)) LogEvent("the restart was refused: " + WindowsErrorText(GetLastError()));
}

void LaunchApplication() {
    SetupProgram& program = Program();
    const SetupSettings& settings = program.package.settings;
    char launchProgram[sizeof settings.LaunchProgram + 1] = {};
    std::memcpy(launchProgram, settings.LaunchProgram, sizeof settings.LaunchProgram);
    char resolved[PATH_BUFFER_SIZE];
    if (!ResolveLaunchCommand(launchProgram, *program.macros, resolved)) return;
    const ProgramCommand command = SplitProgramCommand(resolved, [](const std::string& path) {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    });
    // It starts in its own folder (or the install folder): the work folder that this program
    // started in is removed.
    const size_t slash = common::SystemCodePage().FindLast(command.application, '\\');
    const std::string folder =
        slash != std::string::npos ? command.application.substr(0, slash == 2 ? 3 : slash)  // "C:\" keeps its "\"
                                   : std::string(program.state.InstallFolder);
    const int started = RunProgram(command.application.empty() ? nullptr : command.application.c_str(),
                                   command.commandLine.c_str(), 0, settings.LaunchNewConsole,
                                   settings.LaunchShowCommand, folder.empty() ? nullptr : folder.c_str());
    LogEvent("launch " + command.commandLine + (started ? ": started" : ": could not be started: " +
                                                                            WindowsErrorText(GetLastError())));
}
