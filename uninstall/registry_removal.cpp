/*
 * Walks the RegistryList, parses each entry and deletes either a whole key tree or one value under
 * its predefined root, reporting every entry through note. Failures are only noted, never raised.
 */
#include "uninstall/registry_removal.h"

#include <windows.h>

#include <string>

#include "common/registry_key.h"
#include "uninstall/list_entry.h"
#include "uninstall/registry_entry.h"

namespace uninstall {

namespace {

// Deletes every subkey of parent\name, depth first; a subkey that can't be deleted ends the
// walk of its parent. The key itself is left for the caller.
void DeleteSubkeys(HKEY parent, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, name, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    for (;;) {
        // The buffer holds the longest key name the registry allows, 255 characters plus the zero.
        char child[256] = {};
        DWORD length = sizeof child;
        // Always index 0: deleting a child moves the next one down to index 0.
        if (RegEnumKeyExA(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        DeleteSubkeys(key, child);
        // Stopping on a failed delete keeps the loop from enumerating the same undeletable child
        // forever.
        if (RegDeleteKeyA(key, child) != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
}

bool DeleteKeyTree(HKEY root, const std::string& subkey) {
    // Children go first because RegDeleteKeyA does not delete a key that still has subkeys.
    DeleteSubkeys(root, subkey.c_str());
    return RegDeleteKeyA(root, subkey.c_str()) == ERROR_SUCCESS;
}

bool DeleteValue(HKEY root, const std::string& subkey, const std::string& value) {
    HKEY key = nullptr;
    // A key that can't be opened, including a missing one, counts as not removed.
    if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
    const bool deleted = RegDeleteValueA(key, value.c_str()) == ERROR_SUCCESS;
    RegCloseKey(key);
    return deleted;
}

}  // namespace

void DeleteRegistryEntries(std::string_view registryList, const AnsiCodePage& codePage,
                           const std::function<void(const std::string&)>& note) {
    ForEachListEntry(registryList, REGISTRY_LIST_SEPARATOR, codePage, [&](std::string_view text) {
        const auto entry = ParseRegistryEntry(text, codePage);
        if (!entry) {
            note("registry entry ignored: " + std::string(text));
            return;
        }
        const HKEY root = common::PredefinedKey(entry->root);
        // The subkey is copied into a string so that it ends in a zero for the A-suffixed calls.
        const std::string subkey(entry->subkey);
        if (entry->value.empty()) {
            const bool removed = DeleteKeyTree(root, subkey);
            note("registry key " + std::string(text) + (removed ? ": removed" : ": not there or not removed"));
        } else {
            const bool removed = DeleteValue(root, subkey, std::string(entry->value));
            note("registry value " + std::string(text) + (removed ? ": removed" : ": not there or not removed"));
        }
    });
}

}  // namespace uninstall
