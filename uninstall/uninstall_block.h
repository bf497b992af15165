#pragma once
// The uninstaller's view of its data block (layout: format/uninstaller_block.h).
#include "format/uninstaller_block.h"

namespace uninstall {

using format::uninstaller_block::Field;
using format::uninstaller_block::UninstallData;

// The uninstaller's own block, read in place (defined only in uninstall.exe).
UninstallData LoadUninstallData();

}  // namespace uninstall
