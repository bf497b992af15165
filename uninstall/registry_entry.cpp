#include "uninstall/registry_entry.h"

#include <array>

#include "uninstall/paths.h"

namespace uninstall {

namespace {

struct RootName {
    std::string_view name;
    RegistryRoot root;
};

constexpr std::array<RootName, 6> kRoots{{
    {"HKEY_CLASSES_ROOT", RegistryRoot::ClassesRoot},
    {"HKEY_LOCAL_MACHINE", RegistryRoot::LocalMachine},
    {"HKEY_CURRENT_USER", RegistryRoot::CurrentUser},
    {"HKEY_USERS", RegistryRoot::Users},
    {"HKEY_CURRENT_CONFIG", RegistryRoot::CurrentConfig},
    {"HKEY_DYN_DATA", RegistryRoot::DynData},
}};

}  // namespace

std::optional<RegistryRoot> LookUpRegistryRoot(std::string_view name) {
    for (const auto& known : kRoots)
        if (EqualsIgnoringCase(name, known.name)) return known.root;
    return std::nullopt;
}

std::optional<RegistryEntry> ParseRegistryEntry(std::string_view entry, const AnsiCodePage& codePage) {
    const std::size_t semicolon = codePage.Find(entry, ';');
    if (semicolon == std::string_view::npos) return std::nullopt;
    const std::string_view keyText = entry.substr(0, semicolon);
    const std::size_t backslash = codePage.Find(keyText, '\\');
    if (backslash == std::string_view::npos) return std::nullopt;
    const std::string_view subkey = keyText.substr(backslash + 1);
    if (subkey.empty()) return std::nullopt;
    const auto root = LookUpRegistryRoot(keyText.substr(0, backslash));
    if (!root) return std::nullopt;
    return RegistryEntry{*root, subkey, entry.substr(semicolon + 1)};
}

}  // namespace uninstall
