#pragma once
// The code page that the system's ANSI functions use, with its lead bytes (Win32).
#include <string_view>

#include "common/ansi_text.h"

namespace common {

// Read from the system once. A UTF-8 code page has no lead bytes.
const AnsiCodePage& SystemCodePage();

// The folder part of a path in the system's code page.
inline std::string_view FolderOfPath(std::string_view path) { return FolderOfPath(path, SystemCodePage()); }

}  // namespace common
