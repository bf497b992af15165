#pragma once
// From a read project to what a setup is made of, so that nothing is typed twice: the install
// file list and the cabinets' inputs, the setup package's description, the uninstaller's lists
// and texts, and the Add/Remove Programs entry.
#include <cstdint>
#include <string>
#include <vector>

#include "builder/cab_writer.h"
#include "builder/package_writer.h"
#include "builder/setup_project.h"
#include "builder/uninstaller_filler.h"
#include "format/path_macros.h"

namespace builder {

// Where the uninstaller goes and how the launcher finds the setup package in its payload.
inline const std::string UNINSTALLER_PATH =
    std::string(format::MacroToken(format::PathMacro::InstallFolder)) + "\\uninstall.exe";
inline constexpr const char* UNINSTALL_KEY_PARENT = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

struct DerivedSetup {
    std::vector<CabInputFile> cabinetFiles;  // in install order; name as stored, path on disk
    uint64_t fileBytes = 0;                  // the application's files together
    // Everything of the package but the cabinet names and the uninstaller image, which the
    // build adds once they are written.
    PackageDescription package;
    UninstallStrings uninstall{};  // empty when the project asks for no uninstaller
    // The tagged records of the uninstaller's block (format/uninstall_records.h), an area from
    // format::ExtensionWriter; empty when the project asks for no uninstaller.
    std::vector<uint8_t> uninstallRecords;
    // "FILE:LINE: key: warning: ..." for what builds but is likely a mistake.
    std::vector<std::string> warnings;
};

// Reads the source files' list and sizes (and the page texts and pictures) from disk.
// uninstallerBytes goes into the estimated size. False with every error found, one a line
// ("FILE:LINE: key: reason").
bool DeriveSetup(const SetupProject& project, uint64_t uninstallerBytes, DerivedSetup& derived, std::string& error);

// The Add/Remove Programs key of the project: "HKEY_LOCAL_MACHINE\Software\...\Uninstall\<id>"
// (HKEY_CURRENT_USER for a setup that runs without administrator rights).
std::string UninstallKey(const SetupProject& project);

// A text of the project's [Texts] or its built-in default, with "{app}" replaced.
std::string ProjectText(const SetupProject& project, std::string_view name);

}  // namespace builder
