#pragma once
// The folders behind the path macros, as the running system reports them.
#include "install/core/path_macros.h"

class Win32SystemFolders final : public SystemFolders {
public:
    bool WindowsFolder(char* out) override;
    bool SystemFolder(char* out) override;
    bool TempFolder(char* out) override;
    bool ProgramFilesFolder(char* out) override;
    bool CommonFilesFolder(char* out) override;
};
