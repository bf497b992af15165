#pragma once
// The uninstaller's view of its data block (layout: format/uninstall_data.h).
#include "format/uninstall_data.h"

namespace uninstall {

using format::uninstall_data::Field;
using format::uninstall_data::UninstallData;

// The uninstaller's own block, read in place (defined only in uninstall.exe).
UninstallData LoadUninstallData();

}  // namespace uninstall
