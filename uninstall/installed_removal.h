#pragma once
// Removal of exactly what the installed list names (format/installed_list.h): the list beside
// the uninstaller, checked before anything goes against the digest its installation kept in
// the Add/Remove Programs entry (the value the uninstaller's block names).
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/installed_list.h"
#include "uninstall/registry_entry.h"

namespace uninstall {

namespace installed = format::installed;

// The digest the installation kept in the value where names: nothing and a reason for the user
// when the value is missing, not a string or not a digest.
std::optional<format::Sha256Digest> ReadRecordedDigest(const RegistryEntry& where, std::string& problem);

// Reads the list at listPath and checks it against digest: nothing and a reason for the user
// when it is missing, changed or damaged.
std::optional<installed::InstalledList> ReadInstalledList(const std::string& listPath,
                                                          std::span<const uint8_t> digest, std::string& problem);

// What the removal left, for the closing message and the log.
struct Leftovers {
    std::vector<std::string> lines;  // "C:\...\Acme: kept, it holds files the setup did not install"
};

// Removes the list's files and shortcuts (but not skipPath, the running uninstaller), the
// values it wrote, the keys it created when they are empty, then the folders it created when
// they are empty, deepest first (not those on keepFolders, which the self-removal takes).
// note hears one line per thing. The created folders that lie above the uninstaller, deepest
// first, come back in foldersAfterExit for the self-removal.
Leftovers RemoveInstalled(const installed::InstalledList& list, const std::string& skipPath,
                          const std::function<void(const std::string&)>& note,
                          std::vector<std::string>& foldersAfterExit);

}  // namespace uninstall
