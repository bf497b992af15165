#pragma once
// The names by which a setup package's registry text and the uninstaller's registry list
// ("HKEY_LOCAL_MACHINE\Software\...;name;data;type") give root keys and value types. The
// build tool writes them, the setup program and the uninstaller read them; names are compared
// without regard to ASCII case.
#include <optional>
#include <string_view>

#include "format/text_case.h"

namespace format {

enum class RegistryRoot { ClassesRoot, LocalMachine, CurrentUser, Users, CurrentConfig, DynData };

inline constexpr NamedValue<RegistryRoot> REGISTRY_ROOT_NAMES[] = {
    {"HKEY_CLASSES_ROOT", RegistryRoot::ClassesRoot},     {"HKEY_LOCAL_MACHINE", RegistryRoot::LocalMachine},
    {"HKEY_CURRENT_USER", RegistryRoot::CurrentUser},     {"HKEY_USERS", RegistryRoot::Users},
    {"HKEY_CURRENT_CONFIG", RegistryRoot::CurrentConfig}, {"HKEY_DYN_DATA", RegistryRoot::DynData},
};

constexpr std::optional<RegistryRoot> LookUpRegistryRoot(std::string_view name) {
    return ValueOfName(REGISTRY_ROOT_NAMES, name);
}
constexpr std::string_view NameOfRegistryRoot(RegistryRoot root) { return NameOfValue(REGISTRY_ROOT_NAMES, root); }

// The short names a project may write for the roots it may name.
inline constexpr NamedValue<RegistryRoot> REGISTRY_ROOT_SHORT_NAMES[] = {
    {"HKCR", RegistryRoot::ClassesRoot}, {"HKLM", RegistryRoot::LocalMachine}, {"HKCU", RegistryRoot::CurrentUser},
    {"HKU", RegistryRoot::Users},        {"HKCC", RegistryRoot::CurrentConfig},
};
// A root by its short name or its full one.
constexpr std::optional<RegistryRoot> LookUpRegistryRootOrShortName(std::string_view name) {
    if (const auto root = ValueOfName(REGISTRY_ROOT_SHORT_NAMES, name)) return root;
    return LookUpRegistryRoot(name);
}

// The value types of the registry text's fourth field.
enum class RegistryValueType { String, ExpandString, MultiString, Dword, Binary };

inline constexpr NamedValue<RegistryValueType> REGISTRY_TYPE_NAMES[] = {
    {"String", RegistryValueType::String},          {"Unexpanded String", RegistryValueType::ExpandString},
    {"Multiple Strings", RegistryValueType::MultiString}, {"DWORD", RegistryValueType::Dword},
    {"Binary/Hex", RegistryValueType::Binary},
};

// Any name not in the list is a string.
constexpr RegistryValueType RegistryTypeOfName(std::string_view name) {
    return ValueOfName(REGISTRY_TYPE_NAMES, name).value_or(RegistryValueType::String);
}
constexpr std::string_view NameOfRegistryType(RegistryValueType type) { return NameOfValue(REGISTRY_TYPE_NAMES, type); }

// The name of a value without a name of its own (the key's default value).
inline constexpr std::string_view DEFAULT_VALUE_NAME = "(Default)";

static_assert(LookUpRegistryRoot("hkey_current_user") == RegistryRoot::CurrentUser);
static_assert(RegistryTypeOfName("binary/hex") == RegistryValueType::Binary);
static_assert(RegistryTypeOfName("Text") == RegistryValueType::String);

}  // namespace format
