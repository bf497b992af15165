/*
 * Builds full paths for FileList entries: ResolveEntry picks the entry's form, expands a leading
 * macro through ExpandUninstallMacro or joins a bare name to the uninstaller folder, and
 * WithinLimit drops any result past MAX_PATH_LENGTH. The folders all come from the
 * UninstallFolders interface.
 */
#include "uninstall/paths.h"

#include "format/path_macros.h"

namespace uninstall {

namespace {

std::string OrUninstallerFolder(std::optional<std::string> folder, const UninstallFolders& folders) {
    // A missing temporary, program or common folder falls back to the uninstaller folder.
    return folder ? std::move(*folder) : folders.UninstallerFolder();
}

std::optional<std::string> WithinLimit(std::string path) {
    if (path.size() > MAX_PATH_LENGTH) return std::nullopt;
    return path;
}

// A name inside a folder; nothing when the folder is unknown, since the bare name would be
// taken relative to whatever the current folder is.
std::optional<std::string> InFolder(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::nullopt;
    return WithinLimit(JoinPath(folder, name));
}

}  // namespace

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // ("C:\App", "a.dll") gives "C:\App\a.dll"; ("C:\", "a.dll") gives "C:\a.dll" without a
    // doubled backslash.
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += name;
    return path;
}

std::string ExpandUninstallMacro(std::string_view macro, const UninstallFolders& folders) {
    using format::PathMacro;
    const auto known = format::UninstallerMacroOf(macro);
    // An unrecognised macro resolves to the uninstaller folder, as does Temp after leaving the
    // switch.
    if (!known) return folders.UninstallerFolder();
    switch (*known) {
        case PathMacro::InstallFolder: return folders.UninstallerFolder();
        case PathMacro::Win: return folders.WindowsFolder();
        case PathMacro::Sys: return JoinPath(folders.WindowsFolder(), "System");
        case PathMacro::Sys32: return JoinPath(folders.WindowsFolder(), "System32");
        case PathMacro::AutoSys: return folders.SystemFolder();
        case PathMacro::WinTemp: return OrUninstallerFolder(folders.TempFolder(), folders);
        case PathMacro::ProgramFiles: return OrUninstallerFolder(folders.ProgramFilesFolder(), folders);
        case PathMacro::CommonFiles: return OrUninstallerFolder(folders.CommonFilesFolder(), folders);
        case PathMacro::Temp: break;  // the setup's work folder: not the uninstaller's to know
    }
    return folders.UninstallerFolder();
}

std::optional<std::string> ResolveEntry(std::string_view entry, const UninstallFolders& folders,
                                        const AnsiCodePage& codePage) {
    if (entry.empty()) return std::nullopt;
    // Any "<" marks a macro entry: the text up to the first backslash is the macro, and the rest
    // is the name inside its folder.
    if (codePage.Find(entry, '<') != std::string_view::npos) {
        // The macro ends at the first backslash, looked for byte by byte.
        const std::size_t backslash = entry.find('\\');
        if (backslash == std::string_view::npos) return std::nullopt;
        return InFolder(ExpandUninstallMacro(entry.substr(0, backslash), folders), entry.substr(backslash + 1));
    }
    // A drive letter needs a first byte that is not a lead byte, so a double-byte character whose
    // trail byte is ":" is not read as "X:".
    const bool drivePath = entry.size() >= 2 && !codePage.IsLeadByte(static_cast<unsigned char>(entry[0])) &&
                           entry[1] == ':';
    const bool networkPath = entry.starts_with("\\\\");
    if (drivePath || networkPath) return WithinLimit(std::string(entry));
    // Anything else, such as "bin\a.dll", is taken relative to the uninstaller folder.
    return InFolder(folders.UninstallerFolder(), entry);
}

bool IsProgramPath(std::string_view path) {
    // Only the text from the last dot counts: "C:\a.exe\readme" gives ".exe\readme", so false.
    const std::size_t dot = path.rfind('.');
    return dot != std::string_view::npos && EqualsIgnoringCase(path.substr(dot), ".exe");
}

}  // namespace uninstall
