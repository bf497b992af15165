#pragma once
// Writes "\btremov.bat" in the root of the current drive (or, when it can't be made new there,
// in a protected folder of its own under the temporary folder) and starts it hidden at idle
// priority; it deletes the uninstaller's executable once the uninstaller has ended, then the
// uninstaller's folder if it is empty, then itself. Fails silently.
#include <string>
#include <vector>

#include "common/ansi_text.h"

namespace uninstall {

using common::AnsiCodePage;

// foldersAfter: created folders above the uninstaller's folder, deepest first, removed after it
// when they are empty.
void StartSelfRemoval(const AnsiCodePage& codePage, const std::vector<std::string>& foldersAfter = {});

}  // namespace uninstall
