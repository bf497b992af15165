#pragma once
// Turning FileList entries into full paths: the uninstaller's path macros and the four entry
// forms. The folders come from a small interface that the Win32 layer implements.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/ansi_text.h"
#include "format/text_case.h"

namespace uninstall {

using common::AnsiCodePage;
using common::FolderOfPath;

// Paths live in 260-byte buffers: at most this many characters.
inline constexpr std::size_t MAX_PATH_LENGTH = 259;

class UninstallFolders {
public:
    virtual ~UninstallFolders() = default;
    // The folder of the uninstaller's own executable, without a trailing backslash.
    virtual std::string UninstallerFolder() const = 0;
    virtual std::string WindowsFolder() const = 0;
    // The folder the system names as its system folder.
    virtual std::string SystemFolder() const = 0;
    // Nothing when the system can't say; the macros then stand for the uninstaller folder.
    virtual std::optional<std::string> TempFolder() const = 0;
    virtual std::optional<std::string> ProgramFilesFolder() const = 0;
    virtual std::optional<std::string> CommonFilesFolder() const = 0;
};

// folder, a backslash unless folder is empty or already ends in "\" or "/", then name.
std::string JoinPath(std::string_view folder, std::string_view name);

// The folder that a macro text stands for (the tokens of format/path_macros.h that the
// uninstaller reads); case does not count, and an unknown macro stands for the uninstaller
// folder.
std::string ExpandUninstallMacro(std::string_view macro, const UninstallFolders& folders);

// The full path of one FileList entry, or nothing when the entry names nothing: a macro entry
// without a backslash, an empty entry, a path longer than MAX_PATH_LENGTH, or a name whose
// folder is unknown (empty).
std::optional<std::string> ResolveEntry(std::string_view entry, const UninstallFolders& folders,
                                        const AnsiCodePage& codePage);

// True when the text from the path's last "." is ".exe", without regard to case.
bool IsProgramPath(std::string_view path);

using format::EqualsIgnoringCase;

}  // namespace uninstall
