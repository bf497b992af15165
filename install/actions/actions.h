#pragma once
// The installation actions that the entry and the install sequence call. Each returns 1 for
// success and 0 for failure unless said otherwise; a stopped installation has already been
// reported by message code where it failed.
#include <windows.h>

// Files (file_installer.cpp): every entry of InstallFileList from the work folder to its
// destination, after extracting the cabinets; files in use go to PendingReplacements.
int InstallFiles();
int InstallOneFile(const char* source, const char* destination, int* yesToAll, int deferAllowed);
int IsExistingNewer(const char* source, const char* destination);
int IsFileInUse(const char* path);
// What a path names: GetPathKind answers with these numbers.
inline constexpr int PATH_ABSENT = 0;
inline constexpr int PATH_IS_FILE = 1;
inline constexpr int PATH_IS_FOLDER = 2;
int GetPathKind(const char* path);
int CreateFolderPath(const char* path);
int IsSelfRegisterName(const char* name);

// Cabinets (cabinet_extraction.cpp).
int ExtractCabinets(const char* cabinetFolder);
int ExtractCabinet(const char* cabinetPath);

// Registry (registry_entries.cpp).
int WriteRegistryEntries();

// Self-registration and launch (self_register.cpp, run_program.cpp).
int SelfRegister(const char* installedPath);
void SelfRegisterCollected();  // walks SelfRegisterPaths
int RunProgram(const char* commandLine, int wait, int newConsole, int showCommand);

// Restart and resume (resume.cpp).
int SaveResumeFile(char* resumePath /* 260 bytes */);
int ResumeInstall(const char* resumePath);

// Uninstaller and clean-up (cleanup.cpp).
int WriteUninstallerFile();
int DeleteWorkFiles();
void StartSelfRemoval();

// Shortcuts and program groups (shortcuts.cpp).
int GetSpecialFolder(int csidl, char* folder /* 260 bytes */);
int CreateShortcuts(const char* firstEntry, const char* folder, int count);
void CreateProgramGroup();
