// pkgtool: builds setup package files from a project file, and prints what a package holds.
//   pkgtool build PROJECT -o PACKAGE
//   pkgtool dump PACKAGE
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "builder/output_file.h"
#include "builder/package_project.h"
#include "builder/package_writer.h"
#include "builder/settings_fields.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

const char kUsage[] =
    "usage: pkgtool build PROJECT -o PACKAGE   build a setup package from a project file\n"
    "       pkgtool dump PACKAGE               print the settings, strings, lists and blocks\n";

// Why the last ReadFile failed, for the message that names the project's line.
std::string gReadProblem;

// The largest file a value may name: a package block's length is a 32-bit field.
constexpr uint64_t kMaxValueFile = 0xFFFFFFFFu;

// Reads a regular file whole. A folder, a device or a FIFO is refused without reading (and
// without blocking), and so is a file larger than a package block holds.
bool ReadFile(const std::string& path, std::string& contents) {
    gReadProblem.clear();
#ifdef _WIN32
    const int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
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
    } else if (static_cast<uint64_t>(st.st_size) > kMaxValueFile) {
        gReadProblem = "larger than a package block can hold (4 GiB)";
    } else {
#ifdef _WIN32
        file = _fdopen(fd, "rb");
#else
        fcntl(fd, F_SETFL, O_RDONLY);
        file = fdopen(fd, "rb");
#endif
        if (!file) gReadProblem = std::strerror(errno);
    }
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
    const bool more = std::fgetc(file) != EOF;
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (got != size || more || failed) {
        gReadProblem = failed ? "a read error" : "its size changed while it was read";
        return false;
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

void PrintList(const char* name, const std::vector<std::string>& list) {
    std::printf("  %s: %zu\n", name, list.size());
    for (const auto& entry : list) std::printf("    %s\n", Printable(entry).c_str());
}

int Build(const std::string& projectPath, const std::string& outputPath) {
    std::string text;
    if (!ReadFile(projectPath, text)) {
        std::fprintf(stderr, "pkgtool: can't read %s: %s\n", Printable(projectPath).c_str(), gReadProblem.c_str());
        return 1;
    }
    const size_t slash = projectPath.find_last_of('/');
    const std::string base = slash == std::string::npos ? "." : projectPath.substr(0, slash);
    builder::PackageDescription description;
    std::string error;
    if (!builder::ParsePackageProject(text, base, ReadFile, description, error)) {
        if (!gReadProblem.empty()) error += ": " + gReadProblem;
        std::fprintf(stderr, "pkgtool: %s: %s\n", projectPath.c_str(), Printable(error).c_str());
        return 1;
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

int Dump(const std::string& path) {
    SetupPackage package;
    if (!LoadSetupPackage(path.c_str(), package)) {
        std::fprintf(stderr, "pkgtool: %s is not a readable setup package (truncated, or its strings don't fit its counts)\n",
                     path.c_str());
        return 1;
    }
    const builder::PackageDescription d = builder::DescribeSetupPackage(package);
    static const char* const kBlockNames[] = {"BackgroundBitmaps", "PageTexts", "RegistryText", "UninstallerImage"};
    std::printf("%s\n[blocks]\n", path.c_str());
    for (int i = 0; i < PACKAGE_BLOCK_COUNT; ++i)
        std::printf("  %-22s %s\n", kBlockNames[i],
                    package.blocks[i].present() ? (std::to_string(package.blocks[i].length) + " bytes").c_str() : "absent");
    if (package.blocks[RegistryText].present())
        std::printf("  RegistryText: %s\n", Printable(std::string(d.blocks[RegistryText].begin(), d.blocks[RegistryText].end())).c_str());
    std::printf("[settings]\n");
    for (const auto& field : builder::SettingsFields())
        std::printf("  %-30s %s\n", field.name, Printable(builder::FormatSettingsField(package.settings, field)).c_str());
    std::printf("[strings]\n");
    auto line = [](const std::string& name, const std::string& value) {
        std::printf("  %-24s %s\n", name.c_str(), Printable(value).c_str());
    };
    line("InstallFileList", d.InstallFileList);
    for (int i = 0; i < PAGE_SLOT_COUNT; ++i) {
        line("PageTitle" + std::to_string(i), d.PageTitle[i]);
        line("PageHeading" + std::to_string(i), d.PageHeading[i]);
        line("PageBody" + std::to_string(i), d.PageBody[i]);
    }
    line("ApplicationName", d.ApplicationName);
    for (int i = 0; i < 5; ++i) line("WelcomeLine" + std::to_string(i + 2), d.WelcomeLines[i]);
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
    for (int code = 0; code < MESSAGE_CODE_COUNT; ++code) {
        const MessageRow& row = package.messages[code];
        std::printf("  %2d %-10s %s | %s\n", code, row.suppressed == MESSAGE_SUPPRESSED ? "suppressed" : "shown",
                    Printable(row.caption).c_str(), Printable(row.text).c_str());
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
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "build" && args.size() == 4 && args[2] == "-o") return Build(args[1], args[3]);
    if (args[0] == "dump" && args.size() == 2) return Dump(args[1]);
    std::fputs(kUsage, stderr);
    return 2;
}
