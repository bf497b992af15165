#pragma once
// Removes the keys and values that RegistryList names. Every removal fails silently.
#include <string_view>

#include "uninstall/ansi_text.h"

namespace uninstall {

void DeleteRegistryEntries(std::string_view registryList, const AnsiCodePage& codePage);

}  // namespace uninstall
