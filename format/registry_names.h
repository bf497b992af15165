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

struct RegistryRootName {
    std::string_view name;
    RegistryRoot root;
};
inline constexpr RegistryRootName REGISTRY_ROOT_NAMES[] = {
    {"HKEY_CLASSES_ROOT", RegistryRoot::ClassesRoot},     {"HKEY_LOCAL_MACHINE", RegistryRoot::LocalMachine},
    {"HKEY_CURRENT_USER", RegistryRoot::CurrentUser},     {"HKEY_USERS", RegistryRoot::Users},
    {"HKEY_CURRENT_CONFIG", RegistryRoot::CurrentConfig}, {"HKEY_DYN_DATA", RegistryRoot::DynData},
};

constexpr std::optional<RegistryRoot> LookUpRegistryRoot(std::string_view name) {
    for (const auto& known : REGISTRY_ROOT_NAMES)
        if (EqualsIgnoringCase(name, known.name)) return known.root;
    return std::nullopt;
}

constexpr std::string_view NameOfRegistryRoot(RegistryRoot root) {
    for (const auto& known : REGISTRY_ROOT_NAMES)
        if (known.root == root) return known.name;
    return {};
}

// The value types of the registry text's fourth field.
enum class RegistryValueType { String, ExpandString, MultiString, Dword, Binary };

struct RegistryTypeName {
    std::string_view name;
    RegistryValueType type;
};
inline constexpr RegistryTypeName REGISTRY_TYPE_NAMES[] = {
    {"String", RegistryValueType::String},          {"Unexpanded String", RegistryValueType::ExpandString},
    {"Multiple Strings", RegistryValueType::MultiString}, {"DWORD", RegistryValueType::Dword},
    {"Binary/Hex", RegistryValueType::Binary},
};

// Any name not in the list is a string.
constexpr RegistryValueType RegistryTypeOfName(std::string_view name) {
    for (const auto& known : REGISTRY_TYPE_NAMES)
        if (EqualsIgnoringCase(name, known.name)) return known.type;
    return RegistryValueType::String;
}

constexpr std::string_view NameOfRegistryType(RegistryValueType type) {
    for (const auto& known : REGISTRY_TYPE_NAMES)
        if (known.type == type) return known.name;
    return {};
}

// The name of a value without a name of its own (the key's default value).
inline constexpr std::string_view DEFAULT_VALUE_NAME = "(Default)";

static_assert(LookUpRegistryRoot("hkey_current_user") == RegistryRoot::CurrentUser);
static_assert(RegistryTypeOfName("binary/hex") == RegistryValueType::Binary);
static_assert(RegistryTypeOfName("Text") == RegistryValueType::String);

}  // namespace format
