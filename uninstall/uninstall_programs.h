#pragma once
// The programs of the project's [UninstallRun] section (format/run_entry.h), run in order
// before anything is removed, and the texts the block carries by name for them and for other
// runs (UNINSTALL_RECORD_RUN_TEXTS).
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "format/uninstaller_block.h"
#include "uninstall/paths.h"

namespace uninstall {

using format::uninstaller_block::UninstallData;

// A named text of the block, each "%s" in turn replaced by the arguments; empty when missing.
std::string BlockText(const UninstallData& data, std::string_view name,
                      std::initializer_list<std::string_view> arguments = {});

// Runs the block's programs in order (the silent arguments when silent); each start, exit code
// and decision goes to note. False when one could not be started or ended with an exit code it
// does not count as success (3010 among them is success); failure then says which and why.
bool RunUninstallPrograms(const UninstallData& data, const UninstallFolders& folders, bool silent,
                          const std::function<void(const std::string&)>& note, std::string& failure);

}  // namespace uninstall
