/*
 * Maps each registry root to the Win32 predefined key handle that registry calls open keys under.
 */
#pragma once
// The predefined key of a registry root (Win32).
#include <windows.h>

#include "format/registry_names.h"

namespace common {

using format::RegistryRoot;

inline HKEY PredefinedKey(RegistryRoot root) {
    switch (root) {
    case RegistryRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
    case RegistryRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
    case RegistryRoot::CurrentUser: return HKEY_CURRENT_USER;
    case RegistryRoot::Users: return HKEY_USERS;
    case RegistryRoot::CurrentConfig: return HKEY_CURRENT_CONFIG;
    case RegistryRoot::DynData: return HKEY_DYN_DATA;
    }
    // Reached only for a value outside the six named roots, which then falls back to the current
    // user's key.
    return HKEY_CURRENT_USER;
}

}  // namespace common
