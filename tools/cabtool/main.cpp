// cabtool: list, extract, test and create cabinet files and cabinet sets.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "extract/cab_extract.h"
#include "format/cabinet_format.h"
#include "tools/cabtool/cab_create.h"

namespace {

// Printed to stdout when help is asked for, and to stderr when no command is given.
const char USAGE[] =
    "usage: cabtool list CAB\n"
    "       cabtool extract CAB [-d DIR]\n"
    "       cabtool test CAB\n"
    "       cabtool create [options] OUT.cab FILE|FOLDER...\n"
    "\n"
    "A cabinet set is followed from the cabinet given (its first one) through the\n"
    "next-cabinet names; every file of the set is extracted once. A next cabinet must be a\n"
    "plain file name beside the cabinet before it, and a regular file.\n"
    "\n"
    "extract: -d DIR   target folder (default: the current folder). Names that are\n"
    "                  absolute, carry a drive letter or climb with '..' are refused;\n"
    "                  a link in the target is never followed (a member of its name\n"
    "                  replaces it; one on the way to a member stops that member).\n"
    "                  Names marked UTF-8 are kept; others are taken as Latin-1.\n"
    "                  A cabinet of several folders (not a set) is shared out among\n"
    "                  threads, one per processor, folder by folder.\n"
    "create:  -c, --compression none|mszip[:1-9]|lzx[:15-21[:1-2]]|quantum[:10-21[:1-9]]  (default none;\n"
    "                               lzx level 1 fast, 2 best and the default)\n"
    "         -m, --max-size BYTES   maximum size of one cabinet: writes a set\n"
    "                               OUT.cab, OUT2.cab, ... when the files don't fit\n"
    "         --folder-size BYTES    start a new folder after this many bytes (default\n"
    "                               32 MiB; 0: one folder as long as the format allows)\n"
    "         --set-id N             setID of the cabinets (default: from the names)\n"
    "         --reserve H,F,D        header, per-folder and per-block reserve sizes\n"
    "         --no-checksums         write data blocks with csum 0\n"
    "         --links store|refuse   a link among the inputs is stored under its own\n"
    "                               name with the file it leads to (default), or refused\n"
    "A FOLDER argument adds every file below it, named by its path inside the folder; an\n"
    "empty folder, a name stored twice and a link to nothing or to a folder are refused.\n"
    "Names outside ASCII are stored as UTF-8 and marked so. Each cabinet is written to a\n"
    "temporary file beside OUT.cab and renamed into place once the whole set is complete.\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "cabtool: %s\n", message.c_str());
    return 1;
}

// Prints each error the extraction collected, one line each, with the tool's prefix.
void PrintErrors(const extract::Report& report) {
    for (const auto& e : report.errors) std::fprintf(stderr, "cabtool: %s\n", e.c_str());
}

int List(const std::vector<std::string>& args) {
    if (args.size() != 1) return Fail("list needs one cabinet (see cabtool --help)");
    std::vector<extract::ListedEntry> entries;
    std::string error;
    // Entries read before a failure are still printed, because ok is checked only after the loop.
    const bool ok = extract::ListSet(args[0], entries, error);
    std::string cabinet;
    for (const auto& e : entries) {
        // A heading line is printed whenever an entry's cabinet differs from the previous entry's.
        if (e.cabinet != cabinet) {
            cabinet = e.cabinet;
            std::printf("%s:\n", cabinet.c_str());
        }
        const char* folder = "";
        // These iFolder values mark files that span a cabinet boundary of the set.
        switch (e.iFolder) {
        case format::cab::FOLDER_CONTINUED_FROM_PREV: folder = " (continued from previous cabinet)"; break;
        case format::cab::FOLDER_CONTINUED_TO_NEXT: folder = " (continued in next cabinet)"; break;
        case format::cab::FOLDER_CONTINUED_BOTH: folder = " (continued from previous and in next cabinet)"; break;
        default: break;
        }
        // Unpacks the DOS date (7 bits of years after 1980, 4 of month, 5 of day) and time (5 bits
        // of hour, 6 of minute, 5 of seconds halved). For example, time 0x6DAF prints as 13:45:30.
        std::printf("%12u  %04u-%02u-%02u %02u:%02u:%02u  0x%04x  %s%s\n", e.size, ((e.date >> 9) & 0x7F) + 1980,
                    (e.date >> 5) & 0x0F, e.date & 0x1F, (e.time >> 11) & 0x1F, (e.time >> 5) & 0x3F,
                    (e.time & 0x1F) * 2, e.attributes,
                    extract::Escaped(extract::LocalName(extract::DiskName(e.name, e.attributes))).c_str(), folder);
    }
    if (!ok) return Fail(error);
    return 0;
}

int Extract(const std::vector<std::string>& args, bool testOnly) {
    extract::Options options;
    // test runs the same extraction with a Discard target, so all data is decoded and checked but
    // nothing is written.
    options.target = testOnly ? extract::Target::Discard : extract::Target::Folder;
    std::string cabinet;
    for (size_t i = 0; i < args.size(); ++i) {
        // -d is taken only by extract; under test it counts as the cabinet or as an unexpected
        // argument.
        if (!testOnly && args[i] == "-d") {
            if (i + 1 >= args.size()) return Fail("-d needs a folder");
            options.folder = args[++i];
        } else if (cabinet.empty()) {
            cabinet = args[i];
        } else {
            return Fail("unexpected argument '" + args[i] + "' (see cabtool --help)");
        }
    }
    if (cabinet.empty()) return Fail("no cabinet given (see cabtool --help)");
    const extract::Report report = extract::ExtractSet(cabinet, options);
    uint64_t bytes = 0;
    // The byte total covers only the files the report lists.
    for (const auto& f : report.files) bytes += f.size;
    PrintErrors(report);
    // The summary line is printed only for test and only when there are no errors; extract prints
    // nothing on success.
    if (testOnly && report.ok()) {
        std::printf("%s: %zu files, %llu bytes, all data good\n", cabinet.c_str(), report.files.size(),
                    static_cast<unsigned long long>(bytes));
    }
    return report.ok() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Drops the program name, so args[0] is the command word.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(USAGE, stderr);
        // No arguments at all give status 2, apart from the 1 of a failed command.
        return 2;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    // --help or -h anywhere after the command prints the usage and exits 0 without running the
    // command.
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
    }
    if (command == "list") return List(args);
    if (command == "extract") return Extract(args, false);
    if (command == "test") return Extract(args, true);
    if (command == "create") return cabtool::CreateCommand(args);
    return Fail("unknown command '" + command + "' (see cabtool --help)");
}
