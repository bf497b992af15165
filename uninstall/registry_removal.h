#pragma once
// Removes the keys and values that RegistryList names. Every removal fails silently.
#include <functional>
#include <string>
#include <string_view>

#include "common/ansi_text.h"

namespace uninstall {

using common::AnsiCodePage;

// note hears one line per entry: what was removed, or why not.
void DeleteRegistryEntries(std::string_view registryList, const AnsiCodePage& codePage,
                           const std::function<void(const std::string&)>& note);

}  // namespace uninstall
