// uninstfill INPUT.exe OUTPUT.exe [--files TEXT] [--registry TEXT] ... : writes a copy of an
// empty uninstaller with its data block filled.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "builder/uninstaller_filler.h"

namespace {

// One command-line option: its flag, the slot it fills in builder::UninstallStrings, and the help
// text PrintUsage shows.
struct Option {
    std::string_view name;
    format::uninstaller_block::Field field;
    std::string_view help;
};

// main searches this for an exact match. Each Field value, cast to an index, picks the slot the
// option's text lands in.
constexpr Option OPTIONS[] = {
    {"--files", format::uninstaller_block::Field::FileList, "files and folders to remove, each ended by \"|\""},
    {"--registry", format::uninstaller_block::Field::RegistryList, "keys (ROOT\\path;|) and values (ROOT\\path;name|)"},
    {"--group", format::uninstaller_block::Field::GroupName, "program group folder under the Programs menu"},
    {"--desktop", format::uninstaller_block::Field::DesktopLinks, "desktop shortcut names, each ended by \";\""},
    {"--sendto", format::uninstaller_block::Field::SendToLinks, "Send To shortcut names, each ended by \";\""},
    {"--startmenu", format::uninstaller_block::Field::StartMenuLinks, "Start Menu shortcut names, each ended by \";\""},
    {"--startup", format::uninstaller_block::Field::StartupLinks, "Startup shortcut names, each ended by \";\""},
    {"--title", format::uninstaller_block::Field::Title, "caption of every message box"},
    {"--confirm", format::uninstaller_block::Field::ConfirmMessage, "question before anything is removed"},
    {"--in-use", format::uninstaller_block::Field::InUseMessage, "message while a listed program is running"},
    {"--success", format::uninstaller_block::Field::SuccessMessage, "message after the removal"},
    {"--error", format::uninstaller_block::Field::ErrorMessage, "error text"},
};

void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: uninstfill INPUT.exe OUTPUT.exe [OPTION TEXT]...\n"
                 "Writes OUTPUT.exe, a copy of the empty uninstaller INPUT.exe with its data block\n"
                 "filled. Every string is optional (empty when not given); together they take at\n"
                 "most 10000 bytes with one terminating zero each.\n\n");
    // help is a string_view, so it is printed with an explicit length, and name is copied into a
    // std::string to get a terminated string.
    for (const auto& option : OPTIONS)
        std::fprintf(out, "  %-12s %.*s\n", std::string(option.name).c_str(), static_cast<int>(option.help.size()),
                     option.help.data());
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Reads the stream to its end into memory; only a hard stream error counts as failure, not
    // reaching end of file.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer first, so a write that only fails on flush still shows in fail().
    out.close();
    return !out.fail();
}

}  // namespace

// Exit status 0 on success, 1 when reading, filling or writing fails, and 2 for bad arguments.
int main(int argc, char** argv) {
    std::vector<std::string> paths;
    builder::UninstallStrings strings;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        // Any argument beginning with "--" must be a known option, so a path can't start with
        // "--". Options may come before, between or after the two paths.
        if (arg.starts_with("--")) {
            const Option* found = nullptr;
            for (const auto& option : OPTIONS)
                if (option.name == arg) found = &option;
            if (!found) {
                std::fprintf(stderr, "uninstfill: unknown option %s (see --help)\n", argv[i]);
                return 2;
            }
            if (i + 1 >= argc) {
                std::fprintf(stderr, "uninstfill: %s needs a text\n", argv[i]);
                return 2;
            }
            // The next argument is taken as the text even if it begins with "--", and a repeated
            // option overwrites the earlier text.
            strings[static_cast<std::size_t>(found->field)] = argv[++i];
            continue;
        }
        paths.emplace_back(arg);
    }
    if (paths.size() != 2) {
        std::fprintf(stderr, "uninstfill: expected INPUT.exe and OUTPUT.exe (see --help)\n");
        return 2;
    }

    std::vector<uint8_t> image;
    // The input is read whole and its stream closed before the output is opened, and nothing is
    // written when FillUninstaller fails.
    if (!ReadFile(paths[0], image)) {
        std::fprintf(stderr, "uninstfill: can't read %s\n", paths[0].c_str());
        return 1;
    }
    std::string error;
    if (!builder::FillUninstaller(image, strings, error)) {
        std::fprintf(stderr, "uninstfill: %s: %s\n", paths[0].c_str(), error.c_str());
        return 1;
    }
    if (!WriteFile(paths[1], image)) {
        std::fprintf(stderr, "uninstfill: can't write %s\n", paths[1].c_str());
        return 1;
    }
    // Compares the bytes the given strings take with the fixed size of the uninstaller's string
    // area.
    std::printf("%s: %zu of %zu bytes used\n", paths[1].c_str(), builder::UninstallStringsSize(strings),
                format::uninstaller_block::STRING_AREA_SIZE);
    return 0;
}
