/*
 * Turns a root key's full name into its RegistryRoot by a linear search of a fixed table. Only
 * ASCII letters are folded to upper case, so the match does not depend on the locale.
 */
#include "common/registry_root.h"

namespace common {

namespace {

struct RootName {
    std::string_view name;
    RegistryRoot root;
};

constexpr RootName ROOTS[] = {
    {"HKEY_CLASSES_ROOT", RegistryRoot::ClassesRoot},     {"HKEY_LOCAL_MACHINE", RegistryRoot::LocalMachine},
    {"HKEY_CURRENT_USER", RegistryRoot::CurrentUser},     {"HKEY_USERS", RegistryRoot::Users},
    {"HKEY_CURRENT_CONFIG", RegistryRoot::CurrentConfig}, {"HKEY_DYN_DATA", RegistryRoot::DynData},
};

// Bytes outside 'a'..'z', including every byte of a multi-byte character, pass unchanged, so only
// ASCII letters match across case.
char FoldAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

}  // namespace

std::optional<RegistryRoot> LookUpRegistryRoot(std::string_view name) {
    for (const RootName& known : ROOTS)
        if (EqualsIgnoringAsciiCase(name, known.name)) return known.root;
    // Abbreviations such as "HKLM", and names with extra spaces, find no entry.
    return std::nullopt;
}

}  // namespace common
