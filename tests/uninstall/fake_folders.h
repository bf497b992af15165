#pragma once
// System folders for the tests: fixed paths, and switches for the ones the system may lack.
#include <optional>
#include <string>

#include "uninstall/paths.h"

struct FakeFolders final : uninstall::UninstallFolders {
    std::string uninstaller = "C:\\Apps\\Demo";
    std::string windows = "C:\\WINDOWS";
    std::string system = "C:\\WINDOWS\\SYSTEM32";
    std::optional<std::string> temp = "C:\\TEMP\\";
    std::optional<std::string> programFiles = "C:\\Program Files";
    std::optional<std::string> commonFiles = "C:\\Program Files\\Common Files";

    std::string UninstallerFolder() const override { return uninstaller; }
    std::string WindowsFolder() const override { return windows; }
    std::string SystemFolder() const override { return system; }
    std::optional<std::string> TempFolder() const override { return temp; }
    std::optional<std::string> ProgramFilesFolder() const override { return programFiles; }
    std::optional<std::string> CommonFilesFolder() const override { return commonFiles; }
};

// A double-byte code page with the lead bytes of Shift JIS (0x81-0x9F, 0xE0-0xFC).
inline uninstall::AnsiCodePage ShiftJisLikeCodePage() {
    uninstall::AnsiCodePage codePage;
    for (int b = 0x81; b <= 0x9F; ++b) codePage.SetLeadByte(static_cast<unsigned char>(b));
    for (int b = 0xE0; b <= 0xFC; ++b) codePage.SetLeadByte(static_cast<unsigned char>(b));
    return codePage;
}
