/*
 * Splits a RegistryList entry at its first ";" and at the first backslash before it, searching
 * through the code page; the parts are views into entry, which must outlive the result.
 */
#include "uninstall/registry_entry.h"

#include "uninstall/paths.h"

namespace uninstall {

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
    // "ROOT\Software\App;Ver" gives subkey "Software\App" and value "Ver"; further ";" stay in the
    // value.
    return RegistryEntry{*root, subkey, entry.substr(semicolon + 1)};
}

}  // namespace uninstall
