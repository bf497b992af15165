#pragma once
// One RegistryList entry: root name, backslash, subkey path, ";", value name.
#include <optional>
#include <string_view>

#include "common/ansi_text.h"
#include "format/registry_names.h"

namespace uninstall {

using common::AnsiCodePage;

using format::RegistryRoot;
using format::LookUpRegistryRoot;

struct RegistryEntry {
    RegistryRoot root = RegistryRoot::CurrentUser;
    std::string_view subkey;  // never empty
    std::string_view value;   // empty: the whole key goes; otherwise only this value
};


// The entry's parts, or nothing for an entry the uninstaller ignores: no ";", no backslash
// before the first ";", an empty subkey path, or an unknown root name.
std::optional<RegistryEntry> ParseRegistryEntry(std::string_view entry, const AnsiCodePage& codePage);

}  // namespace uninstall
