#include "uninstall/registry_removal.h"

#include <windows.h>

#include <string>

#include "uninstall/list_entry.h"
#include "uninstall/registry_entry.h"

namespace uninstall {

namespace {

HKEY PredefinedKey(RegistryRoot root) {
    switch (root) {
        case RegistryRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
        case RegistryRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
        case RegistryRoot::CurrentUser: return HKEY_CURRENT_USER;
        case RegistryRoot::Users: return HKEY_USERS;
        case RegistryRoot::CurrentConfig: return HKEY_CURRENT_CONFIG;
        case RegistryRoot::DynData: return HKEY_DYN_DATA;
    }
    return HKEY_CURRENT_USER;
}

// Deletes every subkey of parent\name, depth first; a subkey that can't be deleted ends the
// walk of its parent. The key itself is left for the caller.
void DeleteSubkeys(HKEY parent, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, name, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    for (;;) {
        char child[256] = {};
        DWORD length = sizeof child;
        if (RegEnumKeyExA(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        DeleteSubkeys(key, child);
        if (RegDeleteKeyA(key, child) != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
}

void DeleteKeyTree(HKEY root, const std::string& subkey) {
    DeleteSubkeys(root, subkey.c_str());
    RegDeleteKeyA(root, subkey.c_str());
}

void DeleteValue(HKEY root, const std::string& subkey, const std::string& value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    RegDeleteValueA(key, value.c_str());
    RegCloseKey(key);
}

}  // namespace

void DeleteRegistryEntries(std::string_view registryList, const AnsiCodePage& codePage) {
    ForEachListEntry(registryList, kRegistryListSeparator, codePage, [&](std::string_view text) {
        const auto entry = ParseRegistryEntry(text, codePage);
        if (!entry) return;
        const HKEY root = PredefinedKey(entry->root);
        const std::string subkey(entry->subkey);
        if (entry->value.empty())
            DeleteKeyTree(root, subkey);
        else
            DeleteValue(root, subkey, std::string(entry->value));
    });
}

}  // namespace uninstall
