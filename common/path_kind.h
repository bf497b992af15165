#pragma once
// What a name on the disk is. The setup program (GetPathKind, install/actions/actions.h) and
// the uninstaller (uninstall/file_removal.h) each ask the disk in their own way and answer
// with these.
namespace common {

enum class PathKind { Absent, File, Folder };

}  // namespace common
