/*
 * Parses setup's command line into LauncherOptions, supplies the /? text, builds the names of log
 * files and turns what install wrote back into an exit code. ArgumentsOf cuts the program's own
 * name off the raw command line, and ParseLauncherOptions then reads the rest left to right. Each
 * recognised switch is written straight into the caller's options, so a later switch overrides an
 * earlier one of the same kind. AutomaticLogName and NumberedName only build strings; the caller
 * tries the numbered names until one can be created.
 */
#include "launcher/launcher_options.h"

#include <string>

#include "format/text_case.h"

namespace launcher {
namespace {

using format::EqualsIgnoringCase;
using format::StartsWithIgnoringCase;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Only trailing whitespace goes; used on the rest of a /D= line, where leading spaces belong to
// the folder.
std::string_view TrimEnd(std::string_view text) {
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

// The program name ends at the first space outside quotes, so for "\"C:\Program Files\setup.exe\"
// /S" the result is "/S". The result views into line, which must outlive it.
std::string_view ArgumentsOf(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && IsSpace(line[i])) ++i;
    bool quoted = false;
    for (; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        else if (!quoted && IsSpace(line[i])) break;
    }
    while (i < line.size() && IsSpace(line[i])) ++i;
    return line.substr(i);
}

bool ParseLauncherOptions(std::string_view arguments, LauncherOptions& options, std::string& error) {
    // Reading goes on after an error, so that /VERYSILENT anywhere on the line keeps the error
    // silent; the first error is the one reported.
    std::string errorFound;
    // Once set, failed stays true, and errorFound is written only while it is still false, so the
    // first fault's text survives later ones.
    bool failed = false;
    size_t i = 0;
    while (i < arguments.size()) {
        while (i < arguments.size() && IsSpace(arguments[i])) ++i;
        if (i == arguments.size()) break;
        // "/D=" takes the rest of the line: unquoted, it may hold spaces. Wine and shells may
        // have put the whole argument in quotes.
        const bool openQuote = arguments[i] == '"';
        // Skipping an opening quote lets "\"/D=C:\X Y\"" be recognised as /D= too.
        const std::string_view rest = arguments.substr(i + (openQuote ? 1 : 0));
        if (StartsWithIgnoringCase(rest, "/D=")) {
            // Drops the three characters "/D="; the trim removes a line's trailing spaces or
            // newline.
            std::string_view path = TrimEnd(rest.substr(3));
            // The closing quote goes only when an opening quote was skipped, so an unquoted folder
            // keeps a trailing '"'.
            if (openQuote && !path.empty() && path.back() == '"') path.remove_suffix(1);
            // /D="C:\Program Files\X": the folder's own quotes go too.
            if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
            if (path.empty()) {
                if (!failed) errorFound = "The switch /D= needs a folder.";
                failed = true;
            } else {
                options.folderGiven = true;
                options.folder = std::string(path);
            }
            // /D= ends the reading whether or not it failed: anything after it is taken as part of
            // the folder, never as a switch.
            break;
        }
        // One argument: up to a space outside quotes; the quotes themselves are dropped.
        std::string token;
        bool quoted = false;
        for (; i < arguments.size(); ++i) {
            const char c = arguments[i];
            if (c == '"') quoted = !quoted;
            else if (!quoted && IsSpace(c)) break;
            else token.push_back(c);
        }
        // Splits at the first '=': "/LOG=a=b.txt" gives name "/LOG" and value "a=b.txt"; without
        // '=' the whole token is the name.
        const size_t equals = token.find('=');
        const std::string_view name = std::string_view(token).substr(0, equals);
        const bool hasValue = equals != std::string::npos;
        const std::string value = hasValue ? token.substr(equals + 1) : std::string();
        if (!hasValue && EqualsIgnoringCase(name, "/SILENT")) {
            // /SILENT only lowers Wizard, so "/VERYSILENT /SILENT" and "/SILENT /VERYSILENT" both
            // end as Nothing.
            if (options.silent == SilentLevel::Wizard) options.silent = SilentLevel::ProgressOnly;
        } else if (!hasValue && (EqualsIgnoringCase(name, "/S") || EqualsIgnoringCase(name, "/VERYSILENT"))) {
            // /S as package managers pass it: silence, as the other common installer gives.
            options.silent = SilentLevel::Nothing;
        } else if (!hasValue && EqualsIgnoringCase(name, "/SUPPRESSMSGBOXES")) {
            options.suppressMessageBoxes = true;
        } else if (!hasValue && EqualsIgnoringCase(name, "/NOCANCEL")) {
            options.noCancel = true;
        } else if (!hasValue && EqualsIgnoringCase(name, "/NOICONS")) {
            options.noIcons = true;
        } else if (hasValue && EqualsIgnoringCase(name, "/LANG")) {
            if (value.empty()) {
                if (!failed) errorFound = "The switch /LANG= needs a language code, such as de.";
                failed = true;
            }
            options.language = value;
        } else if (hasValue && EqualsIgnoringCase(name, "/DIR")) {
            if (value.empty()) {
                if (!failed) errorFound = "The switch /DIR= needs a folder.";
                failed = true;
            }
            // An empty /DIR= clears folderGiven, so an earlier /DIR or /D folder is no longer
            // used.
            options.folderGiven = !value.empty();
            options.folder = value;
        } else if (EqualsIgnoringCase(name, "/LOG")) {
            if (hasValue && value.empty()) {
                if (!failed) errorFound = "The switch /LOG= needs a file name.";
                failed = true;
            }
            // "/LOG" asks for an automatic log; "/LOG=FILE" names one; "/LOG=" also fails the
            // parse.
            options.log = hasValue ? LogRequest::ToFile : LogRequest::Automatic;
            options.logFile = value;
        } else if (hasValue && EqualsIgnoringCase(name, "/TASKS")) {
            // Whether each name is a task of this setup, the setup program checks.
            options.tasks = value;
        } else if (hasValue && EqualsIgnoringCase(name, "/MERGETASKS")) {
            options.mergeTasks = value;
        } else if (!hasValue && EqualsIgnoringCase(name, "/NORESTART")) {
            options.noRestart = true;
        } else if (!hasValue && (EqualsIgnoringCase(name, "/?") || EqualsIgnoringCase(name, "/HELP"))) {
            options.help = true;
        } else {
            if (!failed) {
                // A token not starting with '/' is an argument, not a switch: "foo" gives "Unknown
                // argument: foo"; an empty token from "\"\"" gives the argument message with
                // nothing after it.
                errorFound = token.empty() || token[0] != '/' ? "Unknown argument: " + token
                                                               : "Unknown switch: " + token;
            }
            failed = true;
        }
    }
    // On success error is left as the caller passed it.
    if (failed) error = errorFound + "\n\nRun setup /? for the list of switches.";
    return !failed;
}

// Each switch on a line of its own and its meaning indented below it: no columns for the
// message box to wrap, no line longer than HELP_LINE_MAX.
const char* HelpText() {
    return "Switches (upper or lower case):\n"
           "\n"
           "/SILENT\n"
           "      Install without questions, showing only progress.\n"
           "/S or /VERYSILENT\n"
           "      Install showing nothing at all.\n"
           "/SUPPRESSMSGBOXES\n"
           "      With /SILENT: show no message box either.\n"
           "/NOCANCEL\n"
           "      The progress window can't be cancelled.\n"
           "/NOICONS\n"
           "      Make no program group and no Start Menu shortcuts.\n"
           "/LANG=CODE\n"
           "      Speak this language (de, ja, pt-BR) when the setup\n"
           "      has it; otherwise the user's Windows language.\n"
           "/DIR=\"FOLDER\"\n"
           "      Install into FOLDER.\n"
           "/D=FOLDER\n"
           "      The same; last on the line, quotes not needed.\n"
           "/LOG\n"
           "      Write a log file into the temporary folder.\n"
           "/LOG=\"FILE\"\n"
           "      Write a log to FILE.\n"
           "/TASKS=\"A,B\"\n"
           "      Choose exactly the tasks A and B (none: /TASKS=\"\").\n"
           "/MERGETASKS=\"!A,B\"\n"
           "      Choose B and not A, the other tasks as proposed.\n"
           "/NORESTART\n"
           "      Never restart Windows; say that a restart is needed.\n"
           "/? or /HELP\n"
           "      This list.\n"
           "\n"
           "Exit codes:\n"
           "0 installed\n"
           "1 setup could not start (a damaged setup file,\n"
           "   no space, a bad command line)\n"
           "2 cancelled before anything was installed\n"
           "3 failed while installing\n"
           "5 cancelled while installing\n"
           "3010 installed; Windows must be restarted to finish\n"
           "1641 installed; Windows is being restarted to finish\n"
           "1618 another setup of this application, or\n"
           "   (unattended) the application itself, is running";
}

namespace {

// A number with leading zeros up to width digits. Not through the printf family: in the static
// setup.exe that pulls in its whole formatting engine (about 20 KB, floating point included).
void AppendPadded(std::string& out, int value, int width) {
    // Pads to width but never cuts: 7 at width 2 gives "07", 12345 at width 4 stays "12345".
    const std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) out.append(static_cast<size_t>(width) - digits.size(), '0');
    out += digits;
}

}  // namespace

std::string AutomaticLogName(std::string_view applicationName, int year, int month, int day, int hour, int minute,
                             int second) {
    std::string name;
    // Each control byte below 32 and each character Windows forbids in file names becomes '_':
    // "A/B: C" gives "A_B_ C". Bytes of 128 and above pass, so UTF-8 names stay whole.
    for (char c : applicationName) {
        const auto u = static_cast<unsigned char>(c);
        const bool forbidden = u < 32 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' ||
                               c == '<' || c == '>' || c == '|';
        name.push_back(forbidden ? '_' : c);
    }
    // Only an empty application name leaves name empty, since every input character yields one
    // output character.
    if (name.empty()) name = "Setup";
    name += " Setup Log ";
    AppendPadded(name, year, 4);
    name += '-';
    AppendPadded(name, month, 2);
    name += '-';
    AppendPadded(name, day, 2);
    name += ' ';
    // The time parts go without separators: 9, 5 and 3 give "090503".
    for (int part : {hour, minute, second}) AppendPadded(name, part, 2);
    return name + ".txt";
}

std::string NumberedName(std::string_view name, int number) {
    // Number 1 (or less) is the first try, the plain name.
    if (number <= 1) return std::string(name);
    const size_t dot = name.find_last_of('.');
    const size_t separator = name.find_last_of("\\/");
    // A dot counts as the extension only after the last separator: "C:\a.b\log" with 2 gives
    // "C:\a.b\log (2)", while "log.txt" with 3 gives "log (3).txt".
    const size_t at = dot != std::string_view::npos && (separator == std::string_view::npos || dot > separator)
                          ? dot
                          : name.size();
    return std::string(name.substr(0, at)) + " (" + std::to_string(number) + ")" + std::string(name.substr(at));
}

Outcome ExitCodeFromInstall(int result, int exitCode) {
    // A result that IsOutcome accepts is passed through as the outcome; any other value, including
    // the -1 read when Result is absent, falls back to ExitCode, where only FINISHED counts as
    // Installed.
    if (format::launcher_ini::IsOutcome(result)) return static_cast<Outcome>(result);
    return exitCode == format::launcher_ini::FINISHED ? Outcome::Installed : Outcome::Failed;
}

}  // namespace launcher
