#pragma once
// The registry's root keys by the names that registry texts and the uninstaller's lists use
// ("HKEY_LOCAL_MACHINE", ...), compared without regard to ASCII case.
#include <optional>
#include <string_view>

namespace common {

enum class RegistryRoot { ClassesRoot, LocalMachine, CurrentUser, Users, CurrentConfig, DynData };

std::optional<RegistryRoot> LookUpRegistryRoot(std::string_view name);

}  // namespace common
