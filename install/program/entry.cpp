// The entry of the setup program. A normal run installs through the wizard, or unattended when
// the launcher's ini asks for it; afterwards it restarts Windows for the files that were in
// use, or launches the application, and reports the outcome to the launcher. A resume run
// ("-s" and the resume file, from RunOnce) finishes the work that a restart deferred.
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "install/actions/action_messages.h"
#include "install/actions/actions.h"
#include "install/actions/install_sequence.h"
#include "install/actions/rollback.h"
#include "common/run_lock.h"
#include "common/run_log.h"
#include "common/system_code_page.h"
#include "common/system_library.h"
#include "common/text_recoding.h"
#include "format/launcher_ini.h"
#include "format/package_records.h"
#include "install/program/background_window.h"
#include "install/core/command_line.h"
#include "install/core/package_language.h"
#include "install/core/package_recoding.h"
#include "install/core/product.h"
#include "install/core/registry_values.h"
#include "install/core/setup_program.h"
#include "install/core/win32_system_folders.h"
#include "install/unattended/unattended_face.h"
#include "install/wizard/language_page.h"
#include "install/wizard/resource_page_templates.h"
#include "install/wizard/wizard.h"

namespace {

namespace ini_keys = format::launcher_ini;
constexpr int INI_TEXT_SIZE = 1024;

enum class ReleaseFrom { PageTexts, Package };

void Release(ReleaseFrom from, WizardResources& ui) {
    SetupProgram& program = Program();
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

std::string IniText(const char* iniPath, const char* key) {
    char text[INI_TEXT_SIZE] = {};
    GetPrivateProfileStringA(ini_keys::SECTION, key, "", text, sizeof text, iniPath);
    return text;
}

bool IniSwitch(const char* iniPath, const char* key) {
    return GetPrivateProfileIntA(ini_keys::SECTION, key, 0, iniPath) == ini_keys::YES;
}

LauncherRequest ReadLauncherRequest(const char* iniPath) {
    LauncherRequest request;
    request.silent = ini_keys::SilentLevelOf(
        static_cast<int>(GetPrivateProfileIntA(ini_keys::SECTION, ini_keys::SILENT, 0, iniPath)));
    request.installFolder = IniText(iniPath, ini_keys::INSTALL_FOLDER);
    request.logFile = IniText(iniPath, ini_keys::LOG_FILE);
    request.noRestart = IniSwitch(iniPath, ini_keys::NO_RESTART);
    request.recover = IniSwitch(iniPath, ini_keys::RECOVER);
    request.perUser = IniSwitch(iniPath, ini_keys::PER_USER);
    request.earlierFolder = IniText(iniPath, ini_keys::EARLIER_FOLDER);
    request.noIcons = IniSwitch(iniPath, ini_keys::NO_ICONS);
    request.language = IniText(iniPath, ini_keys::LANGUAGE);
    request.runLock = static_cast<int>(GetPrivateProfileIntA(ini_keys::SECTION, ini_keys::RUN_LOCK, 0, iniPath));
    // A key that is there, even empty, was given: an empty "Tasks" chooses none.
    constexpr const char* ABSENT = "?";  // no task list holds "?"
    for (const auto& [key, target] : {std::pair{ini_keys::TASKS, &request.tasks}, std::pair{ini_keys::MERGE_TASKS, &request.mergeTasks}}) {
        char text[INI_TEXT_SIZE] = {};
        GetPrivateProfileStringA(ini_keys::SECTION, key, ABSENT, text, sizeof text, iniPath);
        if (std::strcmp(text, ABSENT) != 0) *target = text;
    }
    return request;
}

const char* ResultName(Outcome result) {
    switch (result) {
    case Outcome::Installed: return "installed";
    case Outcome::CouldNotStart: return "could not start";
    case Outcome::CancelledBeforeInstall: return "cancelled before anything was installed";
    case Outcome::Failed: return "failed while installing";
    case Outcome::CancelledWhileInstalling: return "cancelled while installing";
    case Outcome::RestartNeeded: return "installed, restart needed";
    case Outcome::RestartStarted: return "installed, restart started";
    case Outcome::AnotherRunActive: return "another run of the product or the application runs; nothing installed";
    }
    return "?";
}

// Writes "Result" for the launcher and the outcome line of the log.
void ReportResult(const char* iniPath, Outcome result, DWORD startTicks) {
    const std::string number = std::to_string(static_cast<int>(result));
    WritePrivateProfileStringA(ini_keys::SECTION, ini_keys::RESULT, number.c_str(), iniPath);
    const DWORD elapsed = GetTickCount() - startTicks;
    char seconds[32];
    wsprintfA(seconds, "%lu.%03lu s", elapsed / 1000, elapsed % 1000);
    LogEvent("result " + number + " (" + ResultName(result) + "), took " + seconds);
    FlushLog();
}

void LogStart(const char* commandLine, const char* iniPath, const char* packagePath) {
    const LauncherRequest& request = Program().request;
    // The first line names what is installed: the application and its version.
    const SetupPackage& package = Program().package;
    std::string application = package.strings.ApplicationName ? package.strings.ApplicationName : "";
    if (!package.applicationVersion.empty()) application += " " + package.applicationVersion;
    LogEvent("setup of " + (application.empty() ? std::string("an unreadable package") : application) +
             " started: " + commandLine);
    LogEvent(std::string("setup program ") + PRODUCT_VERSION);
    LogEvent(std::string("launcher ini ") + iniPath + ": Silent=" + std::to_string(static_cast<int>(request.silent)) +
             " InstallFolder=\"" + request.installFolder + "\" LogFile=\"" + request.logFile +
             "\" NoRestart=" + (request.noRestart ? "1" : "0") + " PerUser=" + (request.perUser ? "1" : "0"));
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExA(packagePath, GetFileExInfoStandard, &data)) {
        const unsigned long long size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        LogEvent(std::string("package ") + packagePath + " (" + std::to_string(size) + " bytes)");
    } else {
        LogEvent(std::string("package ") + packagePath + " can't be found: " + WindowsErrorText(GetLastError()));
    }
}

// The closing work of a finished installation, for both faces: the restart for the files in
// use, or the launch of the application; then the work folder goes and the launcher hears of
// it. Returns the exit status.
int FinishRun(const char* iniPath, bool mayLaunch, DWORD startTicks, WizardResources& ui) {
    SetupProgram& program = Program();
    RunState& state = program.state;
    if (state.RestartNow) {
        // The resume command was stored before the installation was committed; what the
        // resume run needs waits in its own folder, and "ExitCode" is not written.
        if (program.request.noRestart) {
            ReportResult(iniPath, Outcome::RestartNeeded, startTicks);
            return 0;
        }
        ReportResult(iniPath, Outcome::RestartStarted, startTicks);
        RestartWindows();
        return 0;
    }
    if (mayLaunch && program.package.settings.LaunchAfterSetup != 0) LaunchApplication();
    RemoveDirectoryA(state.WorkFolder);
    WritePrivateProfileStringA(ini_keys::SECTION, ini_keys::EXIT_CODE, std::to_string(ini_keys::FINISHED).c_str(),
                               iniPath);
    if (state.RestartNeeded) LogEvent("a program that setup ran needs Windows to restart");
    ReportResult(iniPath, state.RestartNeeded ? Outcome::RestartNeeded : Outcome::Installed, startTicks);
    Release(ReleaseFrom::PageTexts, ui);
    return 1;
}

// Runs the one message loop: every message is first offered to the wizard; when the wizard
// has ended, both windows go.
void RunMessageLoop(HWND wizard, HWND background) {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (!IsWindow(wizard) || !SendMessageA(wizard, PSM_GETCURRENTPAGEHWND, 0, 0)) {
            EnableWindow(background, TRUE);
            if (IsWindow(wizard)) DestroyWindow(wizard);
            if (IsWindow(background)) DestroyWindow(background);
            break;
        }
        if (!SendMessageA(wizard, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(&message))) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

int WizardRun(const char* iniPath, DWORD startTicks, WizardResources& ui) {
    SetupProgram& program = Program();
    const SetupSettings& settings = program.package.settings;

    ResourcePageTemplates templates(program.instance);
    if (!ComposePageTexts(program.package, templates, ui.PageTexts)) {
        Release(ReleaseFrom::Package, ui);
        return 1;
    }
    if (!RegisterBackgroundClass(program.instance, settings)) {
        Release(ReleaseFrom::PageTexts, ui);
        return 1;
    }
    program.backgroundWindow = CreateBackgroundWindow(program.instance, settings);
    if (!program.backgroundWindow && settings.BackgroundStyle < 2) return 0;

    program.wizardWindow = CreateWizard(program.backgroundWindow, ui);
    if (!program.wizardWindow) {
        // No page to show: end rather than wait for a wizard that never comes.
        if (program.backgroundWindow) DestroyWindow(program.backgroundWindow);
        LogEvent("no wizard page is enabled");
        Release(ReleaseFrom::PageTexts, ui);
        return 1;
    }
    RunMessageLoop(program.wizardWindow, program.backgroundWindow);
    program.wizardWindow = nullptr;
    program.backgroundWindow = nullptr;
    program.face = nullptr;

    if (!program.state.SetupFinished) {
        // Files that waited for a restart the user gave up are never installed.
        DiscardResume();
        ReportResult(iniPath, ResultOfUnfinishedRun(program.state), startTicks);
        Release(ReleaseFrom::PageTexts, ui);
        return 1;
    }
    return FinishRun(iniPath, true, startTicks, ui);
}

int UnattendedRun(const char* iniPath, DWORD startTicks, WizardResources& ui) {
    SetupProgram& program = Program();
    RunState& state = program.state;
    const char* name = program.package.strings.ApplicationName;
    UnattendedFace face(program.request.silent, program.instance, name ? name : "");
    program.face = &face;
    const SequenceEnd end = RunInstallSequence();
    if (end != SequenceEnd::Completed) {
        face.CloseWindow();
        DeleteWorkFiles();
        ReportResult(iniPath, ResultOfUnfinishedRun(state), startTicks);
        program.face = nullptr;
        Release(ReleaseFrom::PageTexts, ui);
        return 1;
    }
    face.LeaveWindowToExit();
    state.SetupFinished = true;
    state.RestartNow = !state.PendingReplacements.empty();
    const int status = FinishRun(iniPath, program.request.silent != SilentLevel::Nothing, startTicks, ui);
    program.face = nullptr;
    return status;
}

// Opens the log the launcher asked for: the path as the launcher resolved it (a relative one
// against this program's current folder), its folder created when missing. Empty, or why the
// log can't be written.
std::string OpenRequestedLog(RunLog& log, std::string& path) {
    char full[PATH_BUFFER_SIZE] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) return "the name can't be used as a file name";
    path = full;
    const std::string folder(common::FolderOfPath(path));
    if (!folder.empty() && GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES &&
        !CreateFolderPath(folder.c_str()))
        return "its folder can't be created: " + WindowsErrorText(GetLastError());
    return log.Open(path.c_str()) ? std::string() : log.problem();
}

// The caption of the boxes that end a run before anything is installed.
std::string SetupCaption() {
    const char* name = Program().package.strings.ApplicationName;
    return std::string(name && name[0] ? name : PRODUCT_NAME) + " Setup";
}

// A log that was asked for and can't be written ends the run before anything is installed:
// the wizard says so in a message box, an unattended run only in its result.
int RefuseWithoutLog(const char* iniPath, const std::string& path, const std::string& problem, DWORD startTicks) {
    const SetupProgram& program = Program();
    if (program.request.silent == SilentLevel::Wizard) {
        const std::string caption = SetupCaption();
        const std::string text = "The log file " + path + " can't be written: " + problem +
                                 ".\n\nNothing has been installed.";
        MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    }
    ReportResult(iniPath, Outcome::CouldNotStart, startTicks);
    return 0;
}

// A UTF-8 package on a Windows whose ANSI code page is not UTF-8 (before Windows 10 version
// 1903): its texts and names are converted into the code page when every character has a
// place there. Otherwise nothing is installed: the wizard says which characters can't be
// shown (in a Unicode message box, which can show them), an unattended run says it in the
// log; the launcher hears "could not start" (exit code 1).
bool TextsFitTheCodePage(const char* iniPath, DWORD startTicks) {
    SetupProgram& program = Program();
    if (!program.package.utf8Text && common::AnsiCodePageIsUtf8()) {
        // A package from before the encoding record holds text in the system's own code page;
        // this program's ANSI functions take UTF-8, so it goes into UTF-8 and installs as it did.
        std::vector<char32_t> none;
        if (RecodePackageTexts(program.package, common::LegacyAnsiToUtf8, none, true))
            LogEvent("the package's code-page texts are read in code page " +
                     std::to_string(common::SystemLegacyCodePage()));
        else
            LogEvent("the package's code-page texts don't fit its fields as UTF-8; they are used as they are");
        return true;
    }
    if (!program.package.utf8Text || common::AnsiCodePageIsUtf8()) return true;
    std::vector<char32_t> missing;
    if (RecodePackageTexts(program.package, common::Utf8ToAnsiCodePage, missing)) {
        LogEvent("the package's UTF-8 texts are converted into code page " + std::to_string(GetACP()));
        return true;
    }
    const std::string characters = common::DescribeCharacters(missing);
    const std::string problem = "This setup's texts and names hold characters that Windows can't show with its "
                                "current settings (code page " + std::to_string(GetACP()) + "): " + characters + ".";
    LogEvent(problem + " Nothing is installed.");
    if (program.request.silent == SilentLevel::Wizard) {
        const std::string caption = SetupCaption();
        const std::string text = problem +
                                 "\n\nNothing has been installed. Run the setup on Windows 10 version 1903 or later, "
                                 "or choose a language for non-Unicode programs (Region settings) that has these "
                                 "characters.";
        MessageBoxW(nullptr, common::Utf8ToWide(text).c_str(), common::Utf8ToWide(caption).c_str(),
                    MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    }
    ReportResult(iniPath, Outcome::CouldNotStart, startTicks);
    return false;
}

// The language the run speaks (package/language records): the one /LANG names, else the
// user's Windows interface language, else the package's first; the language page, when the
// package asks for it and /LANG did not choose, lets the user choose from there. A package from
// before languages speaks its strings as they are. False when the run ends here: the user
// cancelled the language page, or the records are damaged.
bool SpeakTheUsersLanguage(const char* iniPath, DWORD startTicks) {
    SetupProgram& program = Program();
    std::vector<format::LanguageTexts> languages;
    if (!ReadPackageLanguages(program.package, languages)) {
        LogEvent("the package's language records are damaged");
        ReportResult(iniPath, Outcome::CouldNotStart, startTicks);
        return false;
    }
    if (languages.empty()) return true;
    LanguageRequest request{program.request.language, GetUserDefaultUILanguage()};
    bool unknownCode = false;
    std::size_t chosen = ChooseRunLanguage(languages, request, unknownCode);
    if (unknownCode) {
        std::string codes;
        for (const auto& language : languages) codes += (codes.empty() ? "" : ", ") + std::string(language.code);
        LogEvent("/LANG=" + request.code + " is not a language of this setup (" + codes + "); it speaks as without /LANG");
    }
    const bool codeChose = !request.code.empty() && !unknownCode;
    if (program.package.records.Find(format::PACKAGE_RECORD_LANGUAGE_PAGE) && !codeChose &&
        program.request.silent == SilentLevel::Wizard) {
        const std::optional<std::size_t> answer = ShowLanguagePage(program.instance, languages, chosen);
        if (!answer) {
            LogEvent("the language page was cancelled; nothing is installed");
            ReportResult(iniPath, Outcome::CancelledBeforeInstall, startTicks);
            return false;
        }
        chosen = *answer;
    }
    const std::string code(languages[chosen].code);
    const unsigned id = languages[chosen].id;
    if (!ApplyPackageLanguage(program.package, chosen)) {
        LogEvent("the package can't be read in the language " + code);
        ReportResult(iniPath, Outcome::CouldNotStart, startTicks);
        return false;
    }
    SpeakTasksInLanguage(program.package);
    char ids[64];
    wsprintfA(ids, "0x%04X; the user's interface language 0x%04X", id, request.userInterfaceLanguage);
    LogEvent("language " + code + " (" + ids + ")");
    return true;
}

// One run of the product at a time: the launcher holds the product's mutex for this run, or
// this run takes it (held until lock ends). False when another run holds it: the wizard says
// so in a message box, an unattended run only in the log, and the result is AnotherRunActive.
bool TakeRunLock(common::RunLock& lock, const char* iniPath, DWORD startTicks) {
    SetupProgram& program = Program();
    std::string name;
    if (!format::FindRecordText(program.package.records, format::PACKAGE_RECORD_RUN_LOCK, name) || name.empty())
        return true;
    int state = program.request.runLock;
    if (state == 0) {
        switch (lock.Acquire(name)) {
        case common::RunLockResult::Held: state = ini_keys::RUN_LOCK_HELD; break;
        case common::RunLockResult::Taken: state = ini_keys::RUN_LOCK_TAKEN; break;
        case common::RunLockResult::Failed:
            LogEvent("the run's mutex " + name + " can't be made: " + WindowsErrorText(GetLastError()));
            return true;
        }
    }
    if (state != ini_keys::RUN_LOCK_TAKEN) {
        LogEvent("this run holds " + name + (lock.held() ? "" : " (through the launcher)"));
        return true;
    }
    LogEvent("another setup or uninstall of this product is running (" + name + " is held); nothing is installed");
    if (program.request.silent == SilentLevel::Wizard) {
        const char* application = program.package.strings.ApplicationName;
        MessageBoxA(nullptr, PackageText("AlreadyRunningText", {application ? application : ""}).c_str(),
                    PackageText("AlreadyRunningCaption").c_str(), MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
    }
    program.state.AnotherRunActive = true;
    ReportResult(iniPath, Outcome::AnotherRunActive, startTicks);
    return false;
}

// The run after one that ended without a result (a crash, a killed process): what its journal
// lists is undone with the rollback's own code, newest first. The launcher looks at the
// journal afterwards: gone when everything was put back; otherwise it names the backups that
// stay, and so does the log.
int RecoveryRun(const char* iniPath) {
    char workFolder[PATH_BUFFER_SIZE] = {};
    GetPrivateProfileStringA(ini_keys::SECTION, ini_keys::TEMP_DIR, "", workFolder, PATH_BUFFER_SIZE, iniPath);
    LogEvent(std::string("the installation in ") + workFolder + " ended without a result: undoing its changes");
    if (workFolder[0] != '\0' && Rollback().TakeUpJournal(workFolder)) {
        LogEvent(Rollback().RollBack() ? "every change of the unfinished installation is undone"
                                       : "the unfinished installation is undone in part (see above)");
    }
    FlushLog();
    return 0;
}

int NormalRun(char* commandLine) {
    SetupProgram& program = Program();
    WizardResources ui;  // released by the runs' ends
    RunState& state = program.state;
    SetupSettings& settings = program.package.settings;
    const DWORD startTicks = GetTickCount();
    const std::string wholeLine = commandLine;

    LauncherArguments arguments;
    if (!SplitCommandLine(commandLine, arguments)) return 0;
    program.request = ReadLauncherRequest(arguments.iniPath);
    RunLog log;
    std::string logProblem;
    if (!program.request.logFile.empty()) {
        logProblem = OpenRequestedLog(log, program.request.logFile);
        if (logProblem.empty()) program.log = &log;
    }
    if (program.request.recover) {
        // Undoing what an unfinished run changed goes ahead even without the log asked for.
        const int status = RecoveryRun(arguments.iniPath);
        program.log = nullptr;
        return status;
    }
    const bool loaded = LoadSetupPackage(arguments.packagePath, program.package);
    LogStart(wholeLine.c_str(), arguments.iniPath, arguments.packagePath);
    if (!logProblem.empty())
        return RefuseWithoutLog(arguments.iniPath, program.request.logFile, logProblem, startTicks);
    if (!loaded) {
        LogEvent("the package can't be read");
        ReportResult(arguments.iniPath, Outcome::CouldNotStart, startTicks);
        program.log = nullptr;
        return 0;
    }
    if (!SpeakTheUsersLanguage(arguments.iniPath, startTicks) || !TextsFitTheCodePage(arguments.iniPath, startTicks)) {
        program.log = nullptr;
        return 0;
    }
    if (std::string unknown; !ChooseTasks(unknown)) {
        // As a bad switch: nothing is installed, the launcher hears "could not start".
        const std::string problem = "This setup has no task named " + unknown + " (given by /TASKS= or /MERGETASKS=).";
        LogEvent(problem + " Nothing is installed.");
        if (program.request.silent == SilentLevel::Wizard) {
            const std::string caption = SetupCaption();
            MessageBoxA(nullptr, (problem + "\n\nNothing has been installed.").c_str(), caption.c_str(),
                        MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
        }
        ReportResult(arguments.iniPath, Outcome::CouldNotStart, startTicks);
        program.log = nullptr;
        return 0;
    }
    GetPrivateProfileStringA(ini_keys::SECTION, ini_keys::TEMP_DIR, "", state.WorkFolder, PATH_BUFFER_SIZE,
                             arguments.iniPath);
    char defaultFolder[sizeof settings.DefaultInstallFolder + 1] = {};
    std::memcpy(defaultFolder, settings.DefaultInstallFolder, sizeof settings.DefaultInstallFolder);
    const std::string& requestedFolder = program.request.installFolder;
    program.macros->InitInstallFolder(requestedFolder.empty() ? defaultFolder : requestedFolder.c_str(),
                                      program.package.strings.ApplicationName);
    LogEvent(std::string("work folder ") + state.WorkFolder + ", install folder " + state.InstallFolder);

    common::RunLock runLock;
    if (!TakeRunLock(runLock, arguments.iniPath, startTicks)) {
        log.Close();
        program.log = nullptr;
        return 0;
    }
    // What only windows need is loaded for runs that show them: a run that shows nothing
    // never touches the window system (on some systems that alone starts a desktop process).
    if (program.request.silent == SilentLevel::Wizard) {
        ui.RichEditLibrary = common::LoadSystemLibrary("riched32.dll");
        ui.CaptionFont = CreateCaptionFont();
    }
    if (program.request.silent != SilentLevel::Nothing) common::InitCommonControlClasses(ICC_PROGRESS_CLASS);
    const int status = program.request.silent == SilentLevel::Wizard ? WizardRun(arguments.iniPath, startTicks, ui)
                                                                      : UnattendedRun(arguments.iniPath, startTicks, ui);
    log.Close();
    program.log = nullptr;
    return status;
}

int ResumeRun(const std::string& resumePath) {
    // Only a resume file in this program's own protected folder is trusted; anything else is
    // left alone, this program included.
    if (!IsResumeFileBesideProgram(resumePath)) {
        OutputDebugStringA(("install: resume file not beside the program, ignored: " + resumePath + "\n").c_str());
        return 1;
    }
    RunLog log;
    Program().log = &log;  // opened by the resume file's log path, when it has one
    ResumeInstall(resumePath.c_str());
    log.Close();
    Program().log = nullptr;
    RunState& state = Program().state;
    state.SelfRegisterPaths.clear();
    state.PendingReplacements.clear();
    // The resume file and the deferred files go; the batch then removes this program and its
    // folder.
    EmptyResumeFolder();
    StartSelfRemoval();
    return 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    common::RestrictDllSearch();
    SetupProgram& program = Program();
    program.instance = instance;
    Win32SystemFolders folders;
    PathMacros macros(folders, program.state);
    program.systemFolders = &folders;
    program.macros = &macros;

    // A leftover resume command, in either place a setup stores one.
    for (const bool perUser : {false, true}) DeleteRegistryValue(RunOnceRoot(perUser), RUN_ONCE_KEY, RUN_ONCE_VALUE);
    if (const std::optional<std::string> resumePath = ResumePathOf(commandLine)) return ResumeRun(*resumePath);
    return NormalRun(commandLine);
}
