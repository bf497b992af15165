#include "tools/cabtool/cab_create.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "builder/cab_writer.h"

namespace cabx {
namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "cabtool: %s\n", message.c_str());
    return 1;
}

bool ParseNumber(const std::string& text, uint64_t& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 0);
    return end && *end == 0;
}

bool ParseCompression(const std::string& text, builder::CompressionSpec& spec) {
    const size_t colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    uint64_t window = 0;
    std::string argument = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    if (kind == "lzx" && argument.find(':') != std::string::npos) {
        // lzx:WINDOW:LEVEL (1 fast, 2 best)
        uint64_t level = 0;
        if (!ParseNumber(argument.substr(argument.find(':') + 1), level) || level > 2) return false;
        spec.level = static_cast<int>(level);
        argument.resize(argument.find(':'));
    }
    if (colon != std::string::npos && !ParseNumber(argument, window)) return false;
    if (kind == "none" || kind == "stored") {
        spec.kind = builder::CompressionKind::Stored;
    } else if (kind == "mszip") {
        spec.kind = builder::CompressionKind::Mszip;
        spec.level = window > 9 ? 10 : static_cast<int>(window);  // mszip:LEVEL, 1 to 9 (10: refused)
    } else if (kind == "lzx") {
        spec.kind = builder::CompressionKind::Lzx;
        if (colon == std::string::npos) window = 21;
    } else if (kind == "quantum") {
        spec.kind = builder::CompressionKind::Quantum;
        if (colon == std::string::npos) window = 21;
    } else {
        return false;
    }
    spec.windowBits = static_cast<int>(window);
    return true;
}

// The packed DOS date and time of a file's last change, in local time.
void DosTimeOf(const std::filesystem::path& path, uint16_t& date, uint16_t& time) {
    struct stat st {};
    date = 0x0021;  // 1980-01-01
    time = 0;
    if (stat(path.string().c_str(), &st) != 0) return;
    const time_t t = st.st_mtime;
    const std::tm* tm = std::localtime(&t);
    if (!tm || tm->tm_year < 80) return;
    date = static_cast<uint16_t>(((tm->tm_year - 80) << 9) | ((tm->tm_mon + 1) << 5) | tm->tm_mday);
    time = static_cast<uint16_t>((tm->tm_hour << 11) | (tm->tm_min << 5) | (tm->tm_sec / 2));
}

builder::CabInputFile InputFile(const std::filesystem::path& path, const std::string& name) {
    builder::CabInputFile file;
    file.name = name;
    file.path = path.string();
    DosTimeOf(path, file.date, file.time);
    file.attributes = 0x20;
    std::error_code ec;
    const auto perms = std::filesystem::status(path, ec).permissions();
    if (!ec && (perms & std::filesystem::perms::owner_write) == std::filesystem::perms::none) file.attributes |= 0x01;
    return file;
}

// The name inside the cabinet: the path below the folder given, with "\" between folders.
std::string CabinetNameOf(const std::filesystem::path& relative) {
    std::string name;
    for (const auto& part : relative) {
        if (!name.empty()) name += '\\';
        name += part.string();
    }
    return name;
}

bool CollectInputs(const std::string& argument, std::vector<builder::CabInputFile>& files, std::string& error) {
    std::error_code ec;
    const std::filesystem::path path(argument);
    if (std::filesystem::is_directory(path, ec)) {
        std::vector<std::filesystem::path> found;
        for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file(ec)) found.push_back(it->path());
        }
        if (ec) {
            error = "can't read the folder '" + argument + "'";
            return false;
        }
        std::sort(found.begin(), found.end());
        for (const auto& f : found) files.push_back(InputFile(f, CabinetNameOf(std::filesystem::relative(f, path))));
        return true;
    }
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "no such file or folder '" + argument + "'";
        return false;
    }
    files.push_back(InputFile(path, path.filename().string()));
    return true;
}

// OUT.cab, then OUT2.cab, OUT3.cab, ... for the further cabinets of a set.
std::string SetMemberName(const std::string& first, int index) {
    if (index == 0) return first;
    const size_t dot = first.find_last_of('.');
    const std::string number = std::to_string(index + 1);
    if (dot == std::string::npos) return first + number;
    return first.substr(0, dot) + number + first.substr(dot);
}

}  // namespace

int CreateCommand(const std::vector<std::string>& args) {
    builder::CabWriterOptions options;
    options.maxFolderSize = builder::TOOL_FOLDER_SIZE;
    std::vector<std::string> inputs;
    std::string output;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        uint64_t n = 0;
        if (a == "-c" || a == "--compression") {
            if (!value(v) || !ParseCompression(v, options.compression)) return Fail("bad compression (see cabtool --help)");
        } else if (a == "-m" || a == "--max-size") {
            if (!value(v) || !ParseNumber(v, n) || n > 0x7FFFFFFF) return Fail("bad maximum cabinet size");
            options.maxCabinetSize = static_cast<uint32_t>(n);
        } else if (a == "--folder-size") {
            if (!value(v) || !ParseNumber(v, n)) return Fail("bad folder size");
            options.maxFolderSize = n;
        } else if (a == "--set-id") {
            if (!value(v) || !ParseNumber(v, n) || n > 0xFFFF) return Fail("bad set ID");
            options.setId = static_cast<int>(n);
        } else if (a == "--reserve") {
            uint64_t h = 0, f = 0, d = 0;
            if (!value(v)) return Fail("--reserve needs H,F,D");
            const size_t c1 = v.find(','), c2 = v.find(',', c1 == std::string::npos ? c1 : c1 + 1);
            if (c1 == std::string::npos || c2 == std::string::npos || !ParseNumber(v.substr(0, c1), h) ||
                !ParseNumber(v.substr(c1 + 1, c2 - c1 - 1), f) || !ParseNumber(v.substr(c2 + 1), d) || h > 60000 ||
                f > 255 || d > 255) {
                return Fail("bad reserve sizes '" + v + "' (H up to 60000, F and D up to 255)");
            }
            options.headerReserve = static_cast<uint16_t>(h);
            options.folderReserve = static_cast<uint8_t>(f);
            options.dataReserve = static_cast<uint8_t>(d);
        } else if (a == "--no-checksums") {
            options.checksums = false;
        } else if (!a.empty() && a[0] == '-') {
            return Fail("unknown option '" + a + "' (see cabtool --help)");
        } else if (output.empty()) {
            output = a;
        } else {
            inputs.push_back(a);
        }
    }
    if (output.empty() || inputs.empty()) return Fail("create needs OUT.cab and at least one file or folder");
    std::vector<builder::CabInputFile> files;
    std::string error;
    for (const auto& input : inputs) {
        if (!CollectInputs(input, files, error)) return Fail(error);
    }
    const std::filesystem::path outPath(output);
    const std::string folder = outPath.has_parent_path() ? outPath.parent_path().string() : ".";
    const std::string first = outPath.filename().string();
    options.cabinetName = [first](int index) { return SetMemberName(first, index); };
    std::vector<std::string> names;
    if (!builder::WriteCabinetsToFolder(files, options, folder, &names, error)) {
        return Fail("can't create '" + output + "': " + error);
    }
    std::printf("%zu files in %zu cabinet%s:", files.size(), names.size(), names.size() == 1 ? "" : "s");
    for (const auto& n : names) std::printf(" %s", n.c_str());
    std::printf("\n");
    return 0;
}

}  // namespace cabx
