#pragma once
// The ini through which setup.exe hands a run to install.exe and hears how it ended: one
// section, its keys, what their values mean, and the outcome codes that install writes back
// and setup.exe passes on as its exit code. Both programs read these names from here only.
#include <array>

namespace format::launcher_ini {

inline constexpr const char* SECTION = "ADRTP";

// Written by setup.exe before install.exe starts. A key that is absent keeps the default.
inline constexpr const char* TEMP_DIR = "TempDir";              // the work folder: package and cabinets
inline constexpr const char* SILENT = "Silent";                 // a SilentLevel; 0 (the wizard) when absent
inline constexpr const char* INSTALL_FOLDER = "InstallFolder";  // used instead of the package's default
inline constexpr const char* LOG_FILE = "LogFile";              // the run's log, created or appended
inline constexpr const char* NO_RESTART = "NoRestart";          // 1: never restart Windows
inline constexpr const char* PER_USER = "PerUser";              // 1: the run is the user's own, not elevated
inline constexpr const char* NO_ICONS = "NoIcons";              // 1: no program group, no Start Menu shortcuts
inline constexpr const char* RECOVER = "Recover";               // 1: undo what a broken run's journal lists
inline constexpr const char* LANGUAGE = "Language";             // the code of the language to speak (/LANG=)
// The folder of an earlier installation of the same application (its Add/Remove Programs
// entry's InstallLocation): what lies there was installed by an earlier version.
inline constexpr const char* EARLIER_FOLDER = "EarlierFolder";
// The product's run mutex (format::RunLockName): RUN_LOCK_HELD when setup.exe holds it for this
// run (install then holds nothing of its own), RUN_LOCK_TAKEN when another run of the product
// holds it (install refuses, as Outcome::AnotherRunActive). Absent: install takes it itself.
inline constexpr const char* RUN_LOCK = "RunLock";
inline constexpr int RUN_LOCK_HELD = 1;
inline constexpr int RUN_LOCK_TAKEN = 2;
// The tasks asked for on the command line (format/setup_tasks.h): "Tasks" exactly these,
// "MergeTasks" the choice changed by these; written only when the switch was given (an empty
// "Tasks" chooses none).
inline constexpr const char* TASKS = "Tasks";
inline constexpr const char* MERGE_TASKS = "MergeTasks";

// Written by install.exe for setup.exe.
inline constexpr const char* RESULT = "Result";       // an Outcome
inline constexpr const char* EXIT_CODE = "ExitCode";  // 1 when the installation finished
inline constexpr int FINISHED = 1;                    // the "ExitCode" of a finished installation
inline constexpr int YES = 1;                         // the value that switches NoRestart, PerUser, Recover, NoIcons on

// How much of the run the user sees ("Silent").
enum class SilentLevel : int {
    Wizard = 0,        // the background and the wizard
    ProgressOnly = 1,  // a small progress window while files are installed, nothing else
    Nothing = 2,       // no window at all
};

// The "Silent" value as a level: 1 and 2 as they are, anything above 2 as 2, the rest as 0.
constexpr SilentLevel SilentLevelOf(int value) {
    if (value >= static_cast<int>(SilentLevel::Nothing)) return SilentLevel::Nothing;
    if (value == static_cast<int>(SilentLevel::ProgressOnly)) return SilentLevel::ProgressOnly;
    return SilentLevel::Wizard;
}

// How a run ended: install.exe's "Result", and setup.exe's exit code (the codes other
// installers' callers already know).
enum class Outcome : int {
    Installed = 0,
    CouldNotStart = 1,           // package unreadable, bad command line, setup.exe's own failures
    CancelledBeforeInstall = 2,  // nothing was installed
    Failed = 3,                  // stopped by a failure while installing
    CancelledWhileInstalling = 5,
    RestartNeeded = 3010,   // installed; files wait for a restart that was not started
    RestartStarted = 1641,  // installed; Windows is restarting for the resume run
    // Nothing installed: another run of the same product's setup or uninstaller is active, or
    // (unattended) the application itself runs (it holds one of its AppMutex names).
    AnotherRunActive = 1618,
};

inline constexpr std::array<Outcome, 8> OUTCOMES = {
    Outcome::Installed,     Outcome::CouldNotStart, Outcome::CancelledBeforeInstall, Outcome::Failed,
    Outcome::CancelledWhileInstalling, Outcome::RestartNeeded, Outcome::RestartStarted, Outcome::AnotherRunActive,
};

// True when value is one of the outcome codes.
constexpr bool IsOutcome(int value) {
    for (const Outcome outcome : OUTCOMES)
        if (static_cast<int>(outcome) == value) return true;
    return false;
}

}  // namespace format::launcher_ini
