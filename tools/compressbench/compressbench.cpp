// compressbench create [--folder-mb N] [--threads N] [--by-type] OUT.cab none|mszip|lzx:BITS LEVEL FOLDER
// Writes every file below FOLDER (sorted by path, or with --by-type in the order mksetup
// gives a setup's files) into one cabinet, a new cabinet folder every N MiB (default: as
// cabtool create cuts them; 0: none), the compressor on N threads (default: one per
// processor), and prints one line:
// "in=BYTES out=BYTES seconds=S cpu_seconds=C cpu_mbps=R peak_kb=K".
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/cab_writer.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
    std::fputs("usage: compressbench create [--folder-mb N] [--threads N] [--by-type] OUT.cab none|mszip|lzx:BITS "
               "LEVEL FOLDER\n",
               stderr);
    return 2;
}

// none, mszip or lzx:BITS (and anything else cabtool takes), with LEVEL (0: the default).
bool ParseChoiceAndLevel(const std::string& text, const char* levelText, builder::CompressionSpec& spec) {
    char* end = nullptr;
    const long level = std::strtol(levelText, &end, 10);
    std::string error;
    if (!end || *end != 0 || level < 0 || level > 9 || !builder::ParseCompressionChoice(text, spec, error)) return false;
    if (level != 0) spec.level = static_cast<int>(level);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || std::string(argv[1]) != "create") return Usage();
    builder::CabWriterOptions options;
    options.maxFolderSize = builder::TOOL_FOLDER_SIZE;  // as cabtool create writes them
    int threads = 0;
    bool byType = false;
    int arg = 2;
    for (; arg < argc && std::string(argv[arg]).starts_with("--"); ++arg) {
        const std::string flag = argv[arg];
        if (flag == "--by-type") {
            byType = true;
        } else if ((flag == "--folder-mb" || flag == "--threads") && arg + 1 < argc) {
            const unsigned long long n = std::strtoull(argv[++arg], nullptr, 10);
            if (flag == "--threads") threads = static_cast<int>(n);
            else options.maxFolderSize = n << 20;
        } else {
            return Usage();
        }
    }
    if (argc - arg != 4) return Usage();
    argv += arg - 2;
    if (!ParseChoiceAndLevel(argv[3], argv[4], options.compression)) return Usage();
    options.compression.threads = threads;
    const fs::path root = argv[5];
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::vector<builder::CabInputFile> files;
    uint64_t total = 0;
    for (const auto& p : paths) {
        builder::CabInputFile f;
        std::string name = fs::relative(p, root).generic_string();
        std::replace(name.begin(), name.end(), '/', '\\');
        f.name = name;
        f.path = p.string();
        total += fs::file_size(p);
        files.push_back(std::move(f));
    }
    if (byType) builder::OrderForCompression(files);
    const fs::path out = argv[2];
    options.cabinetName = [&](int index) {
        return index == 0 ? out.filename().string() : out.stem().string() + std::to_string(index + 1) + ".cab";
    };
    std::string error;
    std::vector<std::string> names;
    const auto begin = std::chrono::steady_clock::now();
    const std::string folder = out.has_parent_path() ? out.parent_path().string() : std::string(".");
    if (!builder::WriteCabinetsToFolder(files, options, folder, &names, error)) {
        std::fprintf(stderr, "compressbench: %s\n", error.c_str());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    uint64_t written = 0;
    for (const auto& n : names) written += fs::file_size(fs::path(folder) / n);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                       usage.ru_stime.tv_usec / 1e6;
    std::printf("in=%llu out=%llu seconds=%.2f cpu_seconds=%.2f cpu_mbps=%.2f peak_kb=%ld\n",
                static_cast<unsigned long long>(total), static_cast<unsigned long long>(written), seconds, cpu,
                total / 1e6 / cpu, usage.ru_maxrss);
    return 0;
}
