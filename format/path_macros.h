#pragma once
// Path macros: a path may begin with a token in angle brackets ("<ProgramFiles>\App\app.exe")
// that stands for a folder known only on the user's machine. The build tool checks a
// project's paths against these tokens, the setup program resolves them, and the uninstaller
// resolves those that its lists may hold. A path's head is its text up to the first backslash;
// it names a macro when it equals a token, letters compared without regard to case.
#include <optional>
#include <string_view>

#include "format/text_case.h"

namespace format {

enum class PathMacro {
    Win,            // the Windows folder
    Sys,            // the Windows folder's "System"
    Sys32,          // the Windows folder's "System32"
    AutoSys,        // the system folder as the system reports it
    ProgramFiles,   // the "ProgramFilesDir" registry value
    CommonFiles,    // the "CommonFilesDir" registry value
    WinTemp,        // the user's temporary folder
    Temp,           // the setup's work folder
    InstallFolder,  // the folder the application is installed to
};

// Which program resolves a token.
enum class MacroReader { SetupAndUninstaller, SetupOnly, UninstallerOnly };

struct PathMacroToken {
    std::string_view token;
    PathMacro macro;
    MacroReader reader;
};

inline constexpr PathMacroToken PATH_MACRO_TOKENS[] = {
    {"<Win>", PathMacro::Win, MacroReader::SetupAndUninstaller},
    {"<Sys>", PathMacro::Sys, MacroReader::SetupAndUninstaller},
    {"<Sys32>", PathMacro::Sys32, MacroReader::SetupAndUninstaller},
    {"<AutoSys>", PathMacro::AutoSys, MacroReader::SetupAndUninstaller},
    {"<ProgramFiles>", PathMacro::ProgramFiles, MacroReader::SetupAndUninstaller},
    {"<CommonFiles>", PathMacro::CommonFiles, MacroReader::SetupAndUninstaller},
    {"<WinTemp>", PathMacro::WinTemp, MacroReader::SetupAndUninstaller},
    // The work folder is gone by the time the uninstaller runs.
    {"<Temp>", PathMacro::Temp, MacroReader::SetupOnly},
    {"<ADTemp>", PathMacro::Temp, MacroReader::SetupOnly},
    {"<InstallFolder>", PathMacro::InstallFolder, MacroReader::SetupAndUninstaller},
    // The uninstaller's own folder, which is the install folder.
    {"<Exe>", PathMacro::InstallFolder, MacroReader::UninstallerOnly},
};

// The head of a path: its text up to the first backslash (the whole path when it has none).
constexpr std::string_view PathHead(std::string_view path) { return path.substr(0, path.find('\\')); }

// The macro a head names for the reader given; nothing for any other head.
constexpr std::optional<PathMacro> PathMacroOf(std::string_view head, MacroReader reader) {
    for (const auto& known : PATH_MACRO_TOKENS) {
        const bool read = known.reader == MacroReader::SetupAndUninstaller || known.reader == reader;
        if (read && EqualsIgnoringCase(head, known.token)) return known.macro;
    }
    return std::nullopt;
}
constexpr std::optional<PathMacro> SetupMacroOf(std::string_view head) {
    return PathMacroOf(head, MacroReader::SetupOnly);
}
constexpr std::optional<PathMacro> UninstallerMacroOf(std::string_view head) {
    return PathMacroOf(head, MacroReader::UninstallerOnly);
}

// The token the build tool writes for a macro (the first of its spellings).
constexpr std::string_view MacroToken(PathMacro macro) {
    for (const auto& known : PATH_MACRO_TOKENS)
        if (known.macro == macro) return known.token;
    return {};
}

static_assert(SetupMacroOf("<adtemp>") == PathMacro::Temp);
static_assert(!UninstallerMacroOf("<Temp>") && UninstallerMacroOf("<EXE>") == PathMacro::InstallFolder);
static_assert(MacroToken(PathMacro::InstallFolder) == "<InstallFolder>");

}  // namespace format
