// The entry of the setup program: a normal run shows the background window and the wizard and
// afterwards restarts Windows, or launches the application and reports to the launcher; a
// resume run ("-s " on the command line) finishes the work that a restart deferred.
#include <windows.h>
#include <commctrl.h>

#include <cstring>

#include "install/actions/actions.h"
#include "install/core/background_window.h"
#include "install/core/command_line.h"
#include "install/core/launch_command.h"
#include "install/core/program_ui.h"
#include "install/core/registry_values.h"
#include "install/core/setup_program.h"
#include "install/core/win32_system_folders.h"
#include "install/wizard/resource_page_templates.h"
#include "install/wizard/wizard.h"

namespace {

// The section of the launcher's ini file that holds TempDir, read at the start, and ExitCode,
// written at the end.
constexpr const char* LAUNCHER_SECTION = "ADRTP";

enum class ReleaseFrom { PageTexts, Package };

// Frees everything the package and the interface hold. The page texts are freed only when the
// caller says they were composed, which is why the failure of ComposePageTexts passes Package.
void Release(ReleaseFrom from) {
    SetupProgram& program = Program();
    ProgramUi& ui = Ui();
    if (from == ReleaseFrom::PageTexts) ui.PageTexts.Release();
    for (PackageBlock& block : program.package.blocks) {
        block.data.reset();
        block.length = 0;
    }
    program.package.text.reset();
    program.package.textLength = 0;
    if (ui.RichEditLibrary) FreeLibrary(ui.RichEditLibrary);
    ui.RichEditLibrary = nullptr;
    if (ui.CaptionFont) DeleteObject(ui.CaptionFont);
    ui.CaptionFont = nullptr;
    program.state.SelfRegisterPaths.clear();
    program.state.PendingReplacements.clear();
}

HFONT CreateCaptionFont() {
    return CreateFontA(15, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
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

// Stores the resume command in RunOnce and restarts Windows. False when the resume file can't
// be written; the normal closing work then goes on.
bool RestartForResume() {
    // The resume file is saved first; when that fails, nothing goes into the registry and no
    // restart is asked for.
    char resumePath[PATH_BUFFER_SIZE] = {};
    if (!SaveResumeFile(resumePath)) return false;
    char programPath[PATH_BUFFER_SIZE] = {};
    GetModuleFileNameA(nullptr, programPath, PATH_BUFFER_SIZE);
    programPath[PATH_BUFFER_SIZE - 1] = '\0';
    // The program path is shortened in place in the same buffer.
    GetShortPathNameA(programPath, programPath, PATH_BUFFER_SIZE);
    char shortResume[PATH_BUFFER_SIZE] = {};
    const DWORD length = GetShortPathNameA(resumePath, shortResume, PATH_BUFFER_SIZE);
    // A length of 0 means failure, and a length at or above the buffer size is the size the short
    // path would need; in both cases the long resume path is used as it is.
    if (length == 0 || length >= PATH_BUFFER_SIZE) lstrcpynA(shortResume, resumePath, PATH_BUFFER_SIZE);
    // Room for both paths plus the few extra characters the command needs.
    char command[2 * PATH_BUFFER_SIZE + 8];
    BuildResumeCommand(programPath, shortResume, command, sizeof command);
    // WinMain deletes this same value at every start, so a stored resume command does not outlive
    // the run it starts.
    SetRegistryString(HKEY_LOCAL_MACHINE, RUN_ONCE_KEY, RUN_ONCE_VALUE, command);
    EnableShutdownPrivilege();
    // Returns true as soon as the restart is requested; NormalRun then returns 0 without removing
    // the work folder or writing ExitCode.
    ExitWindowsEx(EWX_REBOOT, 0);
    return true;
}

void LaunchApplication() {
    SetupProgram& program = Program();
    const SetupSettings& settings = program.package.settings;
    // The one byte more guarantees a terminator, even when the fixed field is full to its end.
    char launchProgram[sizeof settings.LaunchProgram + 1] = {};
    std::memcpy(launchProgram, settings.LaunchProgram, sizeof settings.LaunchProgram);
    char command[PATH_BUFFER_SIZE];
    // Nothing runs when the macro cannot be resolved or the result does not fit.
    if (ResolveLaunchCommand(launchProgram, *program.macros, command))
        RunProgram(command, 0, settings.LaunchNewConsole, settings.LaunchShowCommand);
}

// Runs the one message loop: every message is first offered to the wizard; when the wizard
// has ended, both windows go.
void RunMessageLoop(HWND wizard, HWND background) {
    MSG message;
    // The loop also ends when GetMessageA returns -1 for an error.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        // A property sheet without a current page has ended. The background is re-enabled before
        // either window is destroyed.
        if (!IsWindow(wizard) || !SendMessageA(wizard, PSM_GETCURRENTPAGEHWND, 0, 0)) {
            EnableWindow(background, TRUE);
            if (IsWindow(wizard)) DestroyWindow(wizard);
            if (IsWindow(background)) DestroyWindow(background);
            break;
        }
        // PSM_ISDIALOGMESSAGE lets the sheet handle its keyboard navigation; only messages it
        // leaves are translated and dispatched.
        if (!SendMessageA(wizard, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(&message))) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

int NormalRun(char* commandLine) {
    SetupProgram& program = Program();
    ProgramUi& ui = Ui();
    RunState& state = program.state;
    SetupSettings& settings = program.package.settings;

    ui.RichEditLibrary = LoadLibraryA("RICHED32.DLL");
    ui.CaptionFont = CreateCaptionFont();

    LauncherArguments arguments;
    if (!SplitCommandLine(commandLine, arguments)) return 0;
    if (!LoadSetupPackage(arguments.packagePath, program.package)) return 0;
    // An empty TempDir leaves WorkFolder empty.
    GetPrivateProfileStringA(LAUNCHER_SECTION, "TempDir", "", state.WorkFolder, PATH_BUFFER_SIZE,
                             arguments.iniPath);
    // The one byte more terminates the fixed-size field.
    char defaultFolder[sizeof settings.DefaultInstallFolder + 1] = {};
    std::memcpy(defaultFolder, settings.DefaultInstallFolder, sizeof settings.DefaultInstallFolder);
    program.macros->InitInstallFolder(defaultFolder, program.package.strings.ApplicationName);

    ResourcePageTemplates templates(program.instance);
    // The page texts were not composed, so only the package is released.
    if (!ComposePageTexts(program.package, templates, ui.PageTexts)) {
        Release(ReleaseFrom::Package);
        return 1;
    }
    // The progress bar class is registered before any window that might hold a progress bar is
    // created.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    if (!RegisterBackgroundClass(program.instance, settings)) {
        Release(ReleaseFrom::PageTexts);
        return 1;
    }
    program.backgroundWindow = CreateBackgroundWindow(program.instance, settings);
    // A missing background window ends the run only for styles below 2; with a higher style the
    // wizard is created with a null parent.
    if (!program.backgroundWindow && settings.BackgroundStyle < 2) return 0;

    program.wizardWindow = CreateWizard(program.backgroundWindow);
    if (!program.wizardWindow) {
        // No page to show: end rather than wait for a wizard that never comes.
        if (program.backgroundWindow) DestroyWindow(program.backgroundWindow);
        Release(ReleaseFrom::PageTexts);
        return 1;
    }
    RunMessageLoop(program.wizardWindow, program.backgroundWindow);
    // Both windows were destroyed in the loop, so the handles are cleared.
    program.wizardWindow = nullptr;
    program.backgroundWindow = nullptr;

    // A wizard that ended before setup finished launches nothing and writes no ExitCode.
    if (!state.SetupFinished) {
        Release(ReleaseFrom::PageTexts);
        return 1;
    }
    // When a restart is due, the application is never launched; if the resume file cannot be
    // saved, the run goes on to the normal closing work.
    if (state.RestartNow) {
        if (RestartForResume()) return 0;
    } else if (settings.LaunchAfterSetup != 0) {
        LaunchApplication();
    }
    // RemoveDirectoryA removes only an empty folder, so a work folder that still holds files
    // stays.
    RemoveDirectoryA(state.WorkFolder);
    WritePrivateProfileStringA(LAUNCHER_SECTION, "ExitCode", "1", arguments.iniPath);
    Release(ReleaseFrom::PageTexts);
    return 1;
}

int ResumeRun(const char* resumeArgument) {
    char resumePath[PATH_BUFFER_SIZE];
    // The argument is copied with a bound, so a long one is cut at PATH_BUFFER_SIZE - 1
    // characters.
    lstrcpynA(resumePath, resumeArgument, PATH_BUFFER_SIZE);
    ResumeInstall(resumePath);
    RunState& state = Program().state;
    state.SelfRegisterPaths.clear();
    state.PendingReplacements.clear();
    // The resume file is deleted once the deferred work is done, before self-removal starts.
    DeleteFileA(resumePath);
    StartSelfRemoval();
    return 1;
}

}  // namespace

// The folders and macros are locals of WinMain; Program() keeps pointers to them, which stay valid
// through either run because both return here.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    SetupProgram& program = Program();
    program.instance = instance;
    Win32SystemFolders folders;
    PathMacros macros(folders, program.state);
    program.systemFolders = &folders;
    program.macros = &macros;

    // The value is removed before either kind of run, so a restart that a resume run causes does
    // not repeat the resume.
    DeleteRegistryValue(HKEY_LOCAL_MACHINE, RUN_ONCE_KEY, RUN_ONCE_VALUE);
    if (const char* resumePath = ResumePathOf(commandLine)) return ResumeRun(resumePath);
    return NormalRun(commandLine);
}
