#pragma once
// Small Win32 helpers of the launcher: a handle that closes itself, the system's words for an
// error, the short form of a path.
#include <windows.h>

#include <string>

#include "common/file_handle.h"

namespace launcher {

using Handle = common::FileHandle;

// The system's text for an error code, without the final full stop ("Access is denied").
std::string SystemReason(DWORD code);

// The short form of a path, or the path itself when it has none.
std::string ShortPath(const std::string& path);

}  // namespace launcher
