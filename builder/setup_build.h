#pragma once
// One project in, one setup.exe out: derives the setup, writes its cabinets, fills the
// uninstaller, writes the package, signs what the vendor asks to sign and appends everything to
// the launcher. Nothing is written at the output unless the whole build succeeds; an existing
// output stays as it was until then.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "builder/setup_project.h"

namespace builder {

// The programs a setup carries, of one architecture, found in one folder.
inline constexpr const char* RUNTIME_LAUNCHER = "setup_launcher.exe";            // asks for administrator rights
inline constexpr const char* RUNTIME_LAUNCHER_USER = "setup_launcher_user.exe";  // runs as the user who starts it
inline constexpr const char* RUNTIME_INSTALL = "install.exe";
inline constexpr const char* RUNTIME_UNINSTALL = "uninstall.exe";
// Names inside the setup's payload.
inline constexpr const char* PAYLOAD_PACKAGE = "setup.pkg";
inline constexpr const char* PAYLOAD_INSTALLER = "install.exe";

struct BuildOptions {
    std::string runtimeFolder;  // the folder with the four programs above; empty: by Architecture
    std::string runtimeX64, runtimeX86;  // the defaults for each Architecture
    std::string output;         // empty: the project's Output, relative to the project's folder
    // Progress and steps, one line each; null: quiet.
    std::function<void(const std::string& line)> report;
    ProjectDefines defines;  // what "{#NAME}" stands for in the project
    // Where the package manager's manifests for the finished setup go (builder/winget_manifest.h);
    // empty: none are written.
    std::string wingetFolder;
};

struct BuildResult {
    std::string output;
    uint64_t setupBytes = 0;
    uint64_t fileBytes = 0;
    std::size_t fileCount = 0;
    std::vector<std::string> cabinets;
    std::size_t uninstallerBytesUsed = 0;
    std::vector<std::string> warnings;  // "FILE:LINE: key: warning: ..."; the setup is written all the same
    std::vector<std::string> manifests;  // the manifests written (BuildOptions::wingetFolder)
};

bool BuildSetup(const SetupProject& project, const BuildOptions& options, BuildResult& result, std::string& error);

// Reads a project file and builds it. A project with errors reports them all (one a line in
// error), those of its settings and those of its files together.
bool BuildSetupFromFile(const std::string& projectPath, const BuildOptions& options, BuildResult& result,
                        std::string& error);

}  // namespace builder
