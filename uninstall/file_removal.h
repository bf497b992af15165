#pragma once
// Files and folders on the disk: what exists under a name, whether a file is in use, and the
// shell's silent delete. Every removal fails silently.
#include <string>

#include "common/path_kind.h"

namespace uninstall {

using common::PathKind;

// The first match of a directory search decides (so a name with wildcards is a file when its
// first match is one).
PathKind GetPathKind(const std::string& path);

// True when the file can't be opened with exclusive sharing because someone holds it.
bool IsFileInUse(const std::string& path);

// The shell's delete, without progress, question, error message or recycle bin; a folder goes
// with everything in it.
void ShellDelete(const std::string& path);

// The shell's delete, tried again with short pauses while the path is still there, for at most
// limitMs: another program (the shell reading a new shortcut, a scanner) may hold a file for a
// moment, and a file deleted while still open lingers until its last handle closes. True when
// the path is gone.
bool ShellDeleteWithin(const std::string& path, unsigned limitMs);

// Removes a folder only when it is empty.
void RemoveEmptyFolder(const std::string& path);

}  // namespace uninstall
