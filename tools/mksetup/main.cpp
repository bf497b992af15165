// mksetup PROJECT [-o OUT] [--runtime DIR] [--define NAME=VALUE] [--winget DIR] [--quiet]: one
// project file in, one setup.exe out (and its package manager's manifests).
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "builder/setup_build.h"
#include "format/product.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Printed to stdout by --help, and to stderr when no project is given.
constexpr const char* USAGE =
    "usage: mksetup PROJECT [-o OUT.exe] [--runtime DIR] [-D NAME=VALUE]... [--winget DIR] [--quiet]\n"
    "Builds one self-extracting setup program from a project file (see the README's\n"
    "\"Make your first setup\"). Progress goes to stderr; every error of the project is\n"
    "reported (FILE:LINE: key: what); exit status 0 on success, 1 on any error (nothing is\n"
    "written then, and an existing OUT.exe stays as it was).\n"
    "\n"
    "  -o, --output OUT.exe  where the setup goes (default: the project's Output, or\n"
    "                        setup.exe beside the project file)\n"
    "  --runtime DIR         the folder with setup_launcher.exe, setup_launcher_user.exe,\n"
    "                        install.exe and uninstall.exe to carry (default: the build's\n"
    "                        own, for the project's Architecture; see below)\n"
    "  -D, --define NAME=VALUE\n"
    "                        {#NAME} in the project stands for VALUE (a name used but not\n"
    "                        defined is an error)\n"
    "  --winget DIR          also write a winget manifest set (version, default locale,\n"
    "                        installer with the setup's SHA-256) into DIR; the project\n"
    "                        needs [Winget] Url\n"
    "  -q, --quiet           no progress: errors and warnings only\n"
    "  --version             the build tool's version\n"
    "  -h, --help            this text\n";

// Each line of a report, headed by the tool's name.
void PrintLines(const std::string& text) {
    std::size_t start = 0;
    // The text is split at each '\n'. A missing newline is clamped to the text size, so the last
    // piece runs to the end of the text.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::fprintf(stderr, "mksetup: %.*s\n", static_cast<int>(end - start), text.c_str() + start);
        start = end + 1;
    }
}

// The setup programs this build of mksetup carries unless --runtime says otherwise.
std::string DefaultRuntime(bool x64) {
#ifdef _WIN32
    // Beside the build tree's own programs: BUILD\tools\mksetup\mksetup.exe -> BUILD\runtime.
    char path[MAX_PATH];
    // GetModuleFileNameA returns the length written. A length of MAX_PATH means the path was cut
    // short, and the folder is then taken as empty.
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length < MAX_PATH ? length : 0);
    // Keeps everything before the last '\', the program's own folder; with no '\' the folder is
    // empty.
    folder = folder.substr(0, folder.find_last_of('\\') == std::string::npos ? 0 : folder.find_last_of('\\'));
    // The build's own runtime is given only when this program's pointer size matches the requested
    // architecture. Otherwise the result is empty, which --help shows as "(give --runtime)".
    const bool own = (sizeof(void*) == 8) == x64;
    return own ? folder + "\\..\\..\\runtime" : std::string();
#else
    // Elsewhere, the folders come from the macros VT_RUNTIME_X64_DIR and VT_RUNTIME_X86_DIR set
    // for the build.
    return x64 ? VT_RUNTIME_X64_DIR : VT_RUNTIME_X86_DIR;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    std::string project;
    builder::BuildOptions options;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Help and version end the run as soon as they are seen, whatever arguments were parsed
        // before them.
        if (arg == "-h" || arg == "--help") {
            std::fputs(USAGE, stdout);
            std::printf("\nDefault runtime: x64 %s\n                 x86 %s\n", DefaultRuntime(true).c_str(),
                        DefaultRuntime(false).empty() ? "(give --runtime)" : DefaultRuntime(false).c_str());
            return 0;
        }
        if (arg == "--version") {
            std::printf("mksetup %s\n", format::PRODUCT_VERSION);
            return 0;
        }
        if (arg == "-q" || arg == "--quiet") {
            quiet = true;
        } else if (arg == "-D" || arg == "--define" || arg.starts_with("--define=")) {
            std::string_view definition;
            // "--define=" is 9 characters, so "--define=VER=1.2" leaves "VER=1.2". The name is VER
            // and the value is 1.2.
            if (arg.starts_with("--define=")) {
                definition = arg.substr(9);
            } else if (i + 1 < argc) {
                definition = argv[++i];
            } else {
                std::fprintf(stderr, "mksetup: %s needs NAME=VALUE (see --help)\n", argv[i]);
                return 1;
            }
            const std::size_t equals = definition.find('=');
            // Without '=', substr takes the whole text; the check below then refuses it.
            const std::string_view name = definition.substr(0, equals);
            if (equals == std::string_view::npos || !builder::IsDefineName(name)) {
                std::fprintf(stderr, "mksetup: --define %.*s: expected NAME=VALUE, the name of letters, digits, _ . -\n",
                             static_cast<int>(definition.size()), definition.data());
                return 1;
            }
            // Only the first '=' splits, so the value may contain more '=' and may be empty.
            const std::string_view value = definition.substr(equals + 1);
            if (value.find_first_of("\r\n") != std::string_view::npos) {
                std::fprintf(stderr, "mksetup: --define %.*s: the value is one line\n", static_cast<int>(name.size()),
                             name.data());
                return 1;
            }
            // A later definition of the same name replaces the earlier one.
            options.defines[std::string(name)] = std::string(value);
        } else if (arg == "-o" || arg == "--output" || arg == "--runtime" || arg == "--winget") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "mksetup: %s needs a value (see --help)\n", argv[i]);
                return 1;
            }
            (arg == "--runtime" ? options.runtimeFolder : arg == "--winget" ? options.wingetFolder : options.output) =
                argv[++i];
        } else if (arg.starts_with("-") && arg.size() > 1) {
            std::fprintf(stderr, "mksetup: unknown option %s (see --help)\n", argv[i]);
            return 1;
        } else if (project.empty()) {
            project = arg;
        } else {
            std::fprintf(stderr, "mksetup: one project file at a time (see --help)\n");
            return 1;
        }
    }
    if (project.empty()) {
        std::fputs(USAGE, stderr);
        return 1;
    }
    // Both default runtime folders are filled in whatever --runtime says, and the builder receives
    // all of them.
    options.runtimeX64 = DefaultRuntime(true);
    options.runtimeX86 = DefaultRuntime(false);
    // Progress goes through this callback only when not quiet; without it no progress lines are
    // printed.
    if (!quiet) options.report = [](const std::string& line) { std::fprintf(stderr, "mksetup: %s\n", line.c_str()); };

    builder::BuildResult result;
    std::string error;
    if (!builder::BuildSetupFromFile(project, options, result, error)) {
        // The error may hold several lines, and each is printed with the tool's prefix.
        PrintLines(error);
        return 1;
    }
    // Warnings print even with --quiet; only progress and the summary are suppressed.
    for (const auto& warning : result.warnings) PrintLines(warning);
    if (!quiet)
        std::fprintf(stderr, "mksetup: wrote %s (%llu bytes: %zu files, %zu cabinet(s), uninstaller block %zu of 10000 bytes)\n",
                     result.output.c_str(), static_cast<unsigned long long>(result.setupBytes), result.fileCount,
                     result.cabinets.size(), result.uninstallerBytesUsed);
    if (!quiet)
        for (const auto& manifest : result.manifests) std::fprintf(stderr, "mksetup: wrote %s\n", manifest.c_str());
    return 0;
}
