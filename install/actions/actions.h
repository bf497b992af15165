#pragma once
// The installation actions that the entry and the install sequence call. Each returns 1 for
// success and 0 for failure unless said otherwise; a stopped installation has already been
// reported by message code where it failed.
#include <windows.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/path_kind.h"
#include "format/setup_tasks.h"

// Files (file_installer.cpp): every entry of InstallFileList from the work folder to its
// destination, after extracting the cabinets; files in use go to PendingReplacements.
int InstallFiles();
int InstallOneFile(const char* source, const char* destination, int* yesToAll, int deferAllowed);
int IsExistingNewer(const char* source, const char* destination);
int IsFileInUse(const char* path);
// What a path names.
using common::PathKind;
PathKind GetPathKind(const char* path);
int CreateFolderPath(const char* path);
int IsSelfRegisterName(const char* name);
// The package's [Delete] entries (delete_entries.cpp): what they name is removed, each removal
// recorded for a rollback; what can't be removed stays, and the log says why.
void DeleteListedEntries();

// New files that the extraction writes straight to their destinations, by their names in the
// cabinets (their source names in the work folder): InstallFiles lists the files whose
// destination no other entry shares, and the extraction marks each one it placed. A file that
// can't be created new there (it exists, its folder can't be made) goes to the work folder as
// any other, and the file list's own rules place it.
struct DirectFile {
    std::string destination;
    bool placed = false;
};
using DirectFiles = std::unordered_map<std::string, DirectFile>;
// Creates a new file at destination (its folders too, recorded for a rollback as the file is),
// for writing; INVALID_HANDLE_VALUE when it exists or can't be made.
HANDLE CreateDestinationFile(const char* destination);

// Cabinets (cabinet_extraction.cpp).
int ExtractCabinets(const char* cabinetFolder, DirectFiles* direct = nullptr);
int ExtractCabinet(const char* cabinetPath);

// Registry (registry_entries.cpp).
int WriteRegistryEntries();
// The registry text of the entries the chosen tasks let through, and the choice kept for the
// next run: what WriteRegistryEntries writes (and what a restart leaves to the resume run).
std::string WantedRegistryText();
// Records the keys and values that WriteRegistryEntries will make after the restart, for the
// installed list.
void RecordRegistryEntriesForRestart();

// Self-registration and launch (self_register.cpp, run_program.cpp).
int SelfRegister(const char* installedPath);
void SelfRegisterCollected();  // walks SelfRegisterPaths
// Starts a program: application is its full path (null: the command line's first word names
// it), currentFolder the folder it starts in (null: this program's). No handle is inherited.
int RunProgram(const char* application, const char* commandLine, int wait, int newConsole, int showCommand,
               const char* currentFolder = nullptr);
// The same for a program that the package runs ([Run]): shown normally; with wait, the face's
// windows are served until it ends and its exit code is returned (without: 0 once started).
// Nothing when it could not be started (GetLastError says why).
std::optional<DWORD> RunProgramToEnd(const char* application, const char* commandLine, const char* currentFolder,
                                     bool wait);

// Programs of the package and other runs (run_entries.cpp).
// The package's [Run] programs, in order, once the files are in place. False when one could
// not be started or ended with an exit code it does not count as success: the failure has
// been reported (and logged), and the caller rolls the installation back. An exit code of
// 3010 counted as success sets RestartNeeded. False too when the user cancelled meanwhile
// (CancelRequested, taken after the running program has ended).
bool RunPackagePrograms();
// While the application runs (one of the package's AppMutex names exists): the wizard asks to
// close it (Retry, Cancel); an unattended run logs it and gives up. False when the user or the
// run gives up.
bool WaitForApplicationToClose();
// A text of the package's named texts (PACKAGE_RECORD_RUN_TEXTS), each "%s" in turn replaced by
// the arguments; empty when the package lacks it.
std::string PackageText(std::string_view name, std::initializer_list<std::string_view> arguments = {});

// Restart and resume (resume.cpp).
// Writes the resume file, created new at resumePath, with the pending list given.
int SaveResumeFile(const char* resumePath, const std::string& pendingReplacements);
// Prepares the run after the restart before the installation is committed: a new protected
// folder with a copy of this program, the deferred files and the resume file, and the resume
// command in RunOnce (the user's for a per-user setup). PendingReplacements then names the
// copies. False when any of it fails: the reason is logged, nothing is left behind, failedPath
// names what could not be written, and GetLastError gives the Windows error.
bool StoreResume(std::string& failedPath);
// The restart was given up: the stored command (while it is still ours) and the folder go.
void DiscardResume();
int ResumeInstall(const char* resumePath);
// The resume run: true when the resume file lies in this program's own (protected) folder.
bool IsResumeFileBesideProgram(const std::string& resumePath);
// The resume run's last step before its removal batch: every file of this program's folder
// but the program itself goes.
void EmptyResumeFolder();

// Uninstaller and clean-up (cleanup.cpp).
int WriteUninstallerFile();
// The uninstaller's full path in this installation; empty without an uninstaller (or when its
// path can't be resolved).
std::string UninstallerTargetPath();
int DeleteWorkFiles();
void StartSelfRemoval();

// Tasks (task_choice.cpp).
// The choice proposed: the package's defaults, an earlier installation's choice over them, the
// command line's /TASKS= and /MERGETASKS= over both. False when the command line names tasks
// the package lacks: unknown names them, comma-separated.
bool ChooseTasks(std::string& unknown);
// Whether the chosen tasks let an entry of a list through (an entry that depends on no task is
// always made).
bool TaskEntryWanted(format::TaskEntryKind kind, size_t index);
// The registry entry that keeps the choice for the next run ("key;name;data;type|"), or
// nothing when the package has no tasks or no place to keep it.
std::string TaskChoiceRegistryEntry();

// Shortcuts and program groups (shortcuts.cpp).
int GetSpecialFolder(int csidl, char* folder /* 260 bytes */);
// kind: the list's, for the entries that depend on a task.
int CreateShortcuts(const char* firstEntry, const char* folder, int count, format::TaskEntryKind kind);
void CreateProgramGroup();
