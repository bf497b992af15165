#pragma once
// A package manager's manifest set for a built setup (winget's multi-file form, manifest
// version 1.28.0): the version manifest, the default locale's and the installer's, named
// after the package's identifier. The installer manifest carries the setup file's SHA-256, its
// switches and the exit codes the setup returns.
#include <string>
#include <vector>

#include "builder/setup_project.h"

namespace builder {

inline constexpr const char* WINGET_MANIFEST_VERSION = "1.28.0";

// The package's identifier: [Winget] Id, else "Publisher.Name" without blanks and the
// characters an identifier can't hold. Empty when neither gives a valid one.
std::string WingetPackageId(const SetupProject& project);

// What a manifest set needs of the project and is not there ([Winget] Url, a valid identifier
// and version, a publisher): each error "FILE:LINE: key: what", added to errors.
void CheckWingetProject(const SetupProject& project, ProjectErrors& errors);

// Writes the three manifests into folder (created when missing) for the finished setup file;
// written gets their paths. False with a reason.
bool WriteWingetManifests(const SetupProject& project, const std::string& setupFile, const std::string& folder,
                          std::vector<std::string>& written, std::string& error);

}  // namespace builder
