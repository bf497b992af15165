#pragma once
// The run state of the setup program: one program-wide instance, owned by the entry.
#include <cstdint>
#include <optional>
#include <string>

#include "format/launcher_ini.h"
#include "format/setup_package_layout.h"

inline constexpr int PATH_BUFFER_SIZE = static_cast<int>(format::PATH_FIELD_SIZE);  // at most 259 characters

struct RunState {
    char WorkFolder[PATH_BUFFER_SIZE] = {};     // the folder holding the files to install
    char InstallFolder[PATH_BUFFER_SIZE] = {};  // where the application goes

    // Wizard flags.
    bool Installing = false;
    bool CancelRequested = false;
    bool InstallFailed = false;
    bool SetupFinished = false;
    bool RestartNow = false;
    // The sequence has begun (something may have changed), and has run to its end.
    bool InstallStarted = false;
    bool InstallCompleted = false;
    // A program the package ran ended with exit code 3010: it worked, and Windows must restart
    // before its work is complete (the run ends with Outcome::RestartNeeded).
    bool RestartNeeded = false;
    // Nothing was installed because another run of the product, or (unattended) the
    // application itself, runs: Outcome::AnotherRunActive.
    bool AnotherRunActive = false;

    // Text lists: entries ended by "|"; the byte count is the string's size.
    std::string PendingReplacements;  // "source;destination|" of files deferred to a restart
    std::string SelfRegisterPaths;    // "path|" of installed files to self-register

    // What waits for the restart: the protected folder with the resume file, a copy of the
    // program and the deferred files, and the command stored in RunOnce. Empty when none.
    std::string ResumeFolder;
    std::string ResumeCommand;
};

// How much of the run the user sees ("Silent"), and how a run ended ("Result"): the launcher
// and the setup program share them.
using format::launcher_ini::Outcome;
using format::launcher_ini::SilentLevel;

// What the launcher's ini asks for beyond the wizard; an ini without these keys runs the
// wizard as always.
struct LauncherRequest {
    SilentLevel silent = SilentLevel::Wizard;
    std::string installFolder;  // "InstallFolder": used instead of DefaultInstallFolder (macros allowed)
    std::string logFile;        // "LogFile": the run's log, created or appended
    bool noRestart = false;     // "NoRestart" = 1: never restart Windows
    // "Recover" = 1: the run that the launcher started ended without a result; this run only
    // undoes the changes that its rollback journal in "TempDir" lists.
    bool recover = false;
    // "PerUser" = 1: the setup runs as the user for the user's own folders (the launcher that
    // does not ask for administrator rights says so). What waits for a restart then lives in
    // the user's own folders, and the resume command in the user's RunOnce.
    bool perUser = false;
    // "EarlierFolder": where an earlier version of the application is installed (empty: none
    // was found). An upgrade replaces what lies there.
    std::string earlierFolder;
    // "Language": the code of the language the user asked for (/LANG=); empty: none.
    std::string language;
    bool noIcons = false;  // "NoIcons" = 1: no program group and no Start Menu shortcuts
    // "RunLock": 0 (absent) this run takes the product's mutex itself, RUN_LOCK_HELD the
    // launcher holds it for this run, RUN_LOCK_TAKEN another run holds it.
    int runLock = 0;
    // "Tasks" and "MergeTasks", when given: the tasks chosen on the command line
    // (format::ApplyTaskList).
    std::optional<std::string> tasks, mergeTasks;
};

// The outcome of a run whose wizard ended without Finish (cancelled, failed or closed).
Outcome ResultOfUnfinishedRun(const RunState& state);
