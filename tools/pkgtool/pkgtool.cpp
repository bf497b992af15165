// pkgtool: builds setup package files from a project file, and prints what a package holds.
//   pkgtool build PROJECT -o PACKAGE
//   pkgtool dump PACKAGE
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "builder/code_page.h"
#include "builder/output_file.h"
#include "builder/package_project.h"
#include "builder/package_writer.h"
#include "builder/settings_fields.h"
#include "format/package_records.h"
#include "format/text_encoding.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Printed for --help or -h on standard output, and on standard error with exit status 2 when the
// arguments match no form main accepts.
const char USAGE[] =
    "usage: pkgtool build PROJECT -o PACKAGE [--code-page-1252 | --keep-bytes]\n"
    "                                          build a setup package from a project file\n"
    "       pkgtool dump PACKAGE               print the settings, strings, lists and blocks\n"
    "\n"
    "The project file is UTF-8 (with or without a byte order mark) or UTF-16 with its byte\n"
    "order mark. Its texts and names (all but [blocks]) go into the package as UTF-8, which\n"
    "the package says; a line or an \"@\" text file that is not UTF-8 is refused.\n"
    "--code-page-1252 writes a package of the earlier kind instead: texts in code page 1252,\n"
    "a character that code page lacks refused, lines that are not UTF-8 taken to be in it\n"
    "already. --keep-bytes stores every value byte for byte (a code-page package).\n";

// Files named by "@" values outside [blocks]: texts, read like the project's own lines.
std::set<std::string> gTextFiles;
// KeepBytes skips both ConvertProjectTexts and the text handling in ReadFile. Utf8 only checks
// lines, while CodePage1252 rewrites them in place.
enum class TextMode { Utf8, CodePage1252, KeepBytes };
// Set by main before Build runs and read by ReadFile and ConvertProjectTexts, so the mode must be
// chosen before any file is opened.
TextMode gTextMode = TextMode::Utf8;

// Why the last ReadFile failed, for the message that names the project's line.
std::string gReadProblem;

// The largest file a value may name: a package block's length is a 32-bit field.
constexpr uint64_t MAX_VALUE_FILE = 0xFFFFFFFFu;

// Reads a regular file whole. A folder, a device or a FIFO is refused without reading (and
// without blocking), and so is a file larger than a package block holds.
bool ReadFile(const std::string& path, std::string& contents) {
    // Cleared on every call, so what Build appends to a parse error comes from the most recent
    // read only.
    gReadProblem.clear();
#ifdef _WIN32
    const int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer, so the type check below can
    // refuse it. O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
#endif
    if (fd == -1) {
        gReadProblem = std::strerror(errno);
        return false;
    }
    std::FILE* file = nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        gReadProblem = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        gReadProblem = S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file";
    } else if (static_cast<uint64_t>(st.st_size) > MAX_VALUE_FILE) {
        gReadProblem = "larger than a package block can hold (4 GiB)";
    } else {
#ifdef _WIN32
        file = _fdopen(fd, "rb");
#else
        // Once the file is known to be regular, the non-blocking flag set by open is cleared so
        // the stdio reads below block normally.
        fcntl(fd, F_SETFL, O_RDONLY);
        file = fdopen(fd, "rb");
#endif
        if (!file) gReadProblem = std::strerror(errno);
    }
    // Every refusal above leaves file null, and the bare descriptor is closed here because no FILE
    // owns it yet; after fdopen succeeds, fclose closes both.
    if (!file) {
#ifdef _WIN32
        _close(fd);
#else
        close(fd);
#endif
        return false;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    contents.resize(size);
    const size_t got = size == 0 ? 0 : std::fread(contents.data(), 1, size, file);
    // The size from fstat is trusted once. A short fread means the file shrank, and a byte from
    // fgetc means it grew: a 10-byte file growing to 12 gives got 10 and more true, reported as a
    // size change unless ferror is set.
    const bool more = std::fgetc(file) != EOF;
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (got != size || more || failed) {
        gReadProblem = failed ? "a read error" : "its size changed while it was read";
        return false;
    }
    // Only paths collected by ConvertProjectTexts get text handling, matched as exact strings, so
    // the parser's path must equal the one built there byte for byte; any other path comes back
    // unchanged.
    if (gTextMode == TextMode::Utf8 && gTextFiles.count(path)) {
        std::string text, reason;
        std::size_t badLine = 0;
        if (!builder::DecodeTextFile(contents, text, badLine, reason)) {
            // The line number is inside the text file; Build adds this after the parser's own
            // message about the project line.
            gReadProblem = "line " + std::to_string(badLine) + ": " + reason;
            return false;
        }
        contents = std::move(text);
    }
    if (gTextMode == TextMode::CodePage1252 && gTextFiles.count(path)) {
        uint32_t missing = 0;
        // Converts in place, and missing receives the code point that code page 1252 lacks.
        if (builder::Utf8ToWindows1252(contents, contents, missing) == builder::CodePageResult::Missing) {
            char text[64];
            std::snprintf(text, sizeof text, "the character U+%04X has no place in code page 1252", missing);
            gReadProblem = text;
            return false;
        }
    }
    return true;
}

// The project's texts and names (everything but [blocks]): checked to be UTF-8, or (for a
// code-page package) converted from UTF-8 into code page 1252, a line that is not UTF-8
// taken to be in it already. False with "line N: reason".
bool ConvertProjectTexts(const std::string& text, const std::string& base, std::string& converted,
                         std::string& error) {
    converted.clear();
    // False at the start, so lines before any section header are handled as text lines.
    bool inBlocks = false;
    size_t start = 0;
    int lineNumber = 0;
    // Lines are split on '\n' only, so a '\r' from a CRLF file stays in the line and is checked or
    // converted with it; a file value has it trimmed off its path below.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        const size_t first = line.find_first_not_of(" \t");
        // Any line whose first non-blank character is '[' starts a section, and only a header
        // beginning with "[blocks]" sets inBlocks: "  [blocks]" sets it, and a later "[settings]"
        // clears it.
        if (first != std::string::npos && line[first] == '[') inBlocks = line.compare(first, 8, "[blocks]") == 0;
        const size_t equals = line.find('=');
        // value is the first non-blank position after the first '='; a line without '=', or with
        // only blanks after it, has none.
        const size_t value = equals == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", equals + 1);
        // "@name" names a file but "@@..." does not, so an "@@" value goes through the line checks
        // like other text. A lone "@" counts as a file value with an empty path.
        const bool fileValue = value != std::string::npos && line[value] == '@' &&
                               (value + 1 >= line.size() || line[value + 1] != '@');
        // The file-value line itself is copied without the UTF-8 or code-page pass; the named
        // file's contents are handled when ReadFile opens it.
        if (!inBlocks && fileValue) {
            std::string path = line.substr(value + 1);
            while (!path.empty() && (path.back() == ' ' || path.back() == '\t' || path.back() == '\r')) path.pop_back();
            // Relative paths are joined to the project's folder with '/': with base "proj",
            // "@texts/a.txt" is recorded as "proj/texts/a.txt". A path starting with '/' is kept
            // as it is.
            if (!path.empty() && path[0] != '/' && !base.empty()) path = base + "/" + path;
            gTextFiles.insert(path);
        } else if (!inBlocks && gTextMode == TextMode::Utf8) {
            if (!builder::IsUtf8(line)) {
                error = "line " + std::to_string(lineNumber) + ": not UTF-8 text: save the project file as UTF-8";
                return false;
            }
        } else if (!inBlocks) {
            uint32_t missing = 0;
            if (builder::Utf8ToWindows1252(line, line, missing) == builder::CodePageResult::Missing) {
                char reason[96];
                std::snprintf(reason, sizeof reason, "line %d: the character U+%04X has no place in code page 1252",
                              lineNumber, missing);
                error = reason;
                return false;
            }
        }
        converted += line;
        // The '\n' goes back only where the input had one, so "a\nb" and "a\nb\n" keep their own
        // endings.
        if (end < text.size()) converted += '\n';
    }
    return true;
}

// Text for one line of the dump: control characters escaped, so a dump is always readable.
std::string Printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else out += static_cast<char>(c);
    }
    return out;
}

// Prints the entry count first, then each entry escaped on its own indented line.
void PrintList(const char* name, const std::vector<std::string>& list) {
    std::printf("  %s: %zu\n", name, list.size());
    for (const auto& entry : list) std::printf("    %s\n", Printable(entry).c_str());
}

// Returns 0 on success and 1 on any failure, with the reason on standard error. Read, decode,
// convert, parse, encoding record, serialise and write run in that order, each needing the result
// of the one before.
int Build(const std::string& projectPath, const std::string& outputPath) {
    std::string text;
    if (!ReadFile(projectPath, text)) {
        std::fprintf(stderr, "pkgtool: can't read %s: %s\n", Printable(projectPath).c_str(), gReadProblem.c_str());
        return 1;
    }
    const size_t slash = projectPath.find_last_of('/');
    // The project's folder is the base for relative "@" paths: "proj/setup.ini" gives "proj" and
    // "setup.ini" gives ".". "/setup.ini" gives an empty base, which ConvertProjectTexts does not
    // prefix.
    const std::string base = slash == std::string::npos ? "." : projectPath.substr(0, slash);
    builder::PackageDescription description;
    std::string error;
    // Only UTF-8 mode decodes first; DecodeTextFile's output replaces the raw bytes, and a failure
    // reports its own line number.
    if (gTextMode == TextMode::Utf8) {
        std::string decoded, reason;
        std::size_t badLine = 0;
        if (!builder::DecodeTextFile(text, decoded, badLine, reason)) {
            std::fprintf(stderr, "pkgtool: %s: line %zu: %s\n", Printable(projectPath).c_str(), badLine, reason.c_str());
            return 1;
        }
        text = std::move(decoded);
    }
    // In KeepBytes mode the text reaches the parser as read, and gTextFiles stays empty, so
    // ReadFile returns every named file unchanged.
    if (gTextMode != TextMode::KeepBytes) {
        std::string converted;
        if (!ConvertProjectTexts(text, base, converted, error)) {
            std::fprintf(stderr, "pkgtool: %s: %s\n", Printable(projectPath).c_str(), error.c_str());
            return 1;
        }
        text = std::move(converted);
    }
    // ReadFile is the parser's file reader; this is how gTextFiles and gTextMode reach the files
    // the project names.
    if (!builder::ParsePackageProject(text, base, ReadFile, description, error)) {
        if (!gReadProblem.empty()) error += ": " + gReadProblem;
        std::fprintf(stderr, "pkgtool: %s: %s\n", projectPath.c_str(), Printable(error).c_str());
        return 1;
    }
    if (gTextMode == TextMode::Utf8) {
        const auto utf8 = format::TextEncodingRecord(format::CODE_PAGE_UTF8);
        // All text-encoding records the project set are dropped and one UTF-8 record is put first,
        // so the package holds exactly one, whatever the project says.
        std::erase_if(description.Records, [](const auto& record) { return record.first == format::PACKAGE_RECORD_TEXT_ENCODING; });
        description.Records.insert(description.Records.begin(),
                                   {format::PACKAGE_RECORD_TEXT_ENCODING, std::vector<uint8_t>(utf8.begin(), utf8.end())});
    }
    std::vector<uint8_t> bytes;
    if (!builder::WriteSetupPackage(description, bytes, error)) {
        std::fprintf(stderr, "pkgtool: %s: %s\n", projectPath.c_str(), error.c_str());
        return 1;
    }
    if (!builder::WriteFileReplacing(outputPath, bytes, error)) {
        std::fprintf(stderr, "pkgtool: can't write %s: %s\n", Printable(outputPath).c_str(), Printable(error).c_str());
        return 1;
    }
    std::printf("%s: %zu bytes\n", outputPath.c_str(), bytes.size());
    return 0;
}

// Returns 1 when the package can't be loaded, with nothing printed to standard output; otherwise
// prints everything and returns 0.
int Dump(const std::string& path) {
    format::PackageFile package;
    if (!format::LoadPackageFile(path.c_str(), package)) {
        std::fprintf(stderr, "pkgtool: %s is not a readable setup package (truncated, or its strings don't fit its counts)\n",
                     path.c_str());
        return 1;
    }
    const builder::PackageDescription d = builder::DescribeSetupPackage(package);
    // Indexed by block number, so these names must follow the format's block numbering and number
    // PACKAGE_BLOCK_COUNT.
    static const char* const BLOCK_NAMES[] = {"BackgroundBitmaps", "PageTexts", "RegistryText", "UninstallerImage"};
    // The encoding record only chooses the label printed here; the strings below come from
    // DescribeSetupPackage.
    const format::TextEncoding encoding = format::TextEncodingOf(package.records, format::PACKAGE_RECORD_TEXT_ENCODING);
    std::printf("%s\ntexts: %s\n[blocks]\n", path.c_str(),
                encoding == format::TextEncoding::Utf8       ? "UTF-8"
                : encoding == format::TextEncoding::CodePage ? "the system's code page"
                                                             : "an encoding this tool does not know");
    for (int i = 0; i < format::PACKAGE_BLOCK_COUNT; ++i)
        std::printf("  %-22s %s\n", BLOCK_NAMES[i],
                    package.blocks[i].present() ? (std::to_string(package.blocks[i].length) + " bytes").c_str() : "absent");
    // RegistryText is the only block whose contents are printed, escaped like the strings.
    if (package.blocks[format::RegistryText].present())
        std::printf("  RegistryText: %s\n", Printable(std::string(d.blocks[format::RegistryText].begin(), d.blocks[format::RegistryText].end())).c_str());
    std::printf("[settings]\n");
    for (const auto& field : builder::SettingsFields())
        std::printf("  %-30s %s\n", field.name, Printable(builder::FormatSettingsField(package.settings, field)).c_str());
    std::printf("[strings]\n");
    auto line = [](const std::string& name, const std::string& value) {
        std::printf("  %-24s %s\n", name.c_str(), Printable(value).c_str());
    };
    line("InstallFileList", d.InstallFileList);
    for (int i = 0; i < format::PAGE_SLOT_COUNT; ++i) {
        line("PageTitle" + std::to_string(i), d.PageTitle[i]);
        line("PageHeading" + std::to_string(i), d.PageHeading[i]);
        line("PageBody" + std::to_string(i), d.PageBody[i]);
    }
    line("ApplicationName", d.ApplicationName);
    // WelcomeLines[0] is printed as WelcomeLine2, so the names run from 2 to WELCOME_LINE_COUNT +
    // 1.
    for (int i = 0; i < format::WELCOME_LINE_COUNT; ++i) line("WelcomeLine" + std::to_string(i + 2), d.WelcomeLines[i]);
    line("OkCaption", d.OkCaption);
    line("CancelCaption", d.CancelCaption);
    line("IgnoreCaption", d.IgnoreCaption);
    line("YesCaption", d.YesCaption);
    line("NoCaption", d.NoCaption);
    line("BrowseCaption", d.BrowseCaption);
    line("YesToAllCaption", d.YesToAllCaption);
    line("BrowseTitle", d.BrowseTitle);
    line("BrowseDirectoriesLabel", d.BrowseDirectoriesLabel);
    line("BrowseDrivesLabel", d.BrowseDrivesLabel);
    line("RestartNowCaption", d.RestartNowCaption);
    line("RestartLaterCaption", d.RestartLaterCaption);
    line("ProgramGroupName", d.ProgramGroupName);
    line("SelfRegisterList", d.SelfRegisterList);
    std::printf("[messages]\n");
    for (int code = 0; code < format::MESSAGE_CODE_COUNT; ++code) {
        const builder::MessageText& message = d.Messages[code];
        // Marked suppressed only when its code can be switched off and its caption is empty; an
        // empty caption on any other code still reads "shown".
        const bool off = format::MessageCanBeSwitchedOff(code) && message.caption.empty();
        std::printf("  %2d %-10s %s | %s\n", code, off ? "suppressed" : "shown", Printable(message.caption).c_str(),
                    Printable(message.text).c_str());
    }
    std::printf("[lists]\n");
    PrintList("GroupItems", d.GroupItems);
    PrintList("DesktopShortcuts", d.DesktopShortcuts);
    PrintList("SendToShortcuts", d.SendToShortcuts);
    PrintList("StartMenuShortcuts", d.StartMenuShortcuts);
    PrintList("StartupShortcuts", d.StartupShortcuts);
    PrintList("CabinetNames", d.CabinetNames);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Only the first argument is checked for --help or -h.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(USAGE, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    // The mode flag is accepted only as the fifth argument, after -o PACKAGE, so at most one of
    // the two can be given; any other placement gets the usage error.
    if (args[0] == "build" && args.size() == 5 && args[2] == "-o" &&
        (args[4] == "--keep-bytes" || args[4] == "--code-page-1252")) {
        // Must be set before Build, since ReadFile and ConvertProjectTexts read it.
        gTextMode = args[4] == "--keep-bytes" ? TextMode::KeepBytes : TextMode::CodePage1252;
        return Build(args[1], args[3]);
    }
    if (args[0] == "build" && args.size() == 4 && args[2] == "-o") return Build(args[1], args[3]);
    if (args[0] == "dump" && args.size() == 2) return Dump(args[1]);
    std::fputs(USAGE, stderr);
    return 2;
}
