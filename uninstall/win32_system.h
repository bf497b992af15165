#pragma once
// What the uninstaller asks of Windows about its own place: its path, the system folders,
// the current user's shell folders.
#include <optional>
#include <string>

#include "common/ansi_text.h"
#include "uninstall/paths.h"

namespace uninstall {

using common::AnsiCodePage;

// The full path of the running executable.
std::string ModulePath();

// The file-system path of one of the current user's shell folders (a CSIDL_ value).
std::optional<std::string> GetSpecialFolder(int csidl);

class Win32Folders final : public UninstallFolders {
public:
    explicit Win32Folders(std::string uninstallerFolder) : uninstallerFolder_(std::move(uninstallerFolder)) {}

    std::string UninstallerFolder() const override { return uninstallerFolder_; }
    std::string WindowsFolder() const override;
    std::string SystemFolder() const override;
    std::optional<std::string> TempFolder() const override;
    std::optional<std::string> ProgramFilesFolder() const override;
    std::optional<std::string> CommonFilesFolder() const override;

private:
    std::string uninstallerFolder_;
};

}  // namespace uninstall
