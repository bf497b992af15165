#pragma once
// The launcher's command line (the conventions of other installers), and the names it makes.
// Portable.
#include <optional>
#include <string>
#include <string_view>

#include "format/launcher_ini.h"

namespace launcher {

using format::launcher_ini::Outcome;
using format::launcher_ini::SilentLevel;

enum class LogRequest { None, Automatic, ToFile };

struct LauncherOptions {
    SilentLevel silent = SilentLevel::Wizard;  // /SILENT: progress only; /S or /VERYSILENT: nothing
    bool folderGiven = false;                // /DIR="PATH" or /D=PATH (last, unquoted)
    std::string folder;
    LogRequest log = LogRequest::None;  // /LOG, /LOG="FILE"
    std::string logFile;
    bool noRestart = false;  // /NORESTART
    bool suppressMessageBoxes = false;  // /SUPPRESSMSGBOXES: a silent run shows no message box
    bool noCancel = false;   // /NOCANCEL: the progress window can't be cancelled
    bool noIcons = false;    // /NOICONS: no program group and no Start Menu shortcuts
    std::string language;    // /LANG=CODE: the language the setup speaks (install.exe checks the code)
    std::optional<std::string> tasks;       // /TASKS="a,b": exactly these tasks
    std::optional<std::string> mergeTasks;  // /MERGETASKS="!a,b": the default choice changed by these
    bool help = false;       // /? or /HELP
};

// The command line after the program's own name (quoted or not).
std::string_view ArgumentsOf(std::string_view commandLine);

// Parses the arguments; switches are case-insensitive. False with error naming the switch at
// fault; options then holds what was read before it (silent levels included, so that an error
// under /VERYSILENT stays silent).
bool ParseLauncherOptions(std::string_view arguments, LauncherOptions& options, std::string& error);

// The text of the /? box: a line per switch and one per meaning, none wider than
// HELP_LINE_MAX characters, so that the box never wraps or cuts a line.
inline constexpr std::size_t HELP_LINE_MAX = 60;
const char* HelpText();

// "NAME Setup Log YYYY-MM-DD HHMMSS.txt": the automatic log file's name, with every character
// that a file name can't hold replaced by '_'.
std::string AutomaticLogName(std::string_view applicationName, int year, int month, int day, int hour, int minute,
                             int second);

// The name for the number-th try at a new file: the name itself for 1, else " (N)" before the
// extension ("log.txt" -> "log (2).txt").
std::string NumberedName(std::string_view name, int number);

// The exit code for what install wrote back: "Result" when it is one of the outcome codes (-1
// when absent), else "ExitCode" = 1 (finished, as install has always written) gives
// Installed, else Failed.
Outcome ExitCodeFromInstall(int result, int exitCode);

}  // namespace launcher
