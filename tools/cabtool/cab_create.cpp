/*
 * Runs `cabtool create`. It turns the command line into CabWriterOptions, expands each FILE or
 * FOLDER argument into CabInputFile entries, checks all stored names together, and then passes the
 * list to WriteCabinetsToFolder. Folders are walked recursively and sorted by path, so the order
 * of stored files does not depend on directory listing order. Links are stored with their target's
 * content or refused, as --links says. The names of a cabinet set come from the output name
 * through SetMemberName. Every failure prints one line to stderr and returns exit status 1.
 */
#include "tools/cabtool/cab_create.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>

#include "builder/cab_writer.h"
#include "builder/code_page.h"
#include "format/cabinet_format.h"
#include "format/safe_name.h"
#include "format/text_case.h"
#include "extract/cab_extract.h"

namespace cabtool {

using extract::Escaped;
namespace {

// Returns 1, so a caller can end with `return Fail(...)` and give the process a failing exit
// status.
int Fail(const std::string& message) {
    std::fprintf(stderr, "cabtool: %s\n", message.c_str());
    return 1;
}

// With base 0, strtoull takes decimal, 0x hexadecimal and leading-0 octal, so "0x10" gives 16. The
// whole text must be used up, so "10k" fails.
bool ParseNumber(const std::string& text, uint64_t& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 0);
    return end && *end == 0;
}

// The packed DOS date and time of a file's last change, in local time.
void DosTimeOf(const std::filesystem::path& path, uint16_t& date, uint16_t& time) {
    struct stat st {};
    date = 0x0021;  // 1980-01-01
    time = 0;
    if (stat(path.string().c_str(), &st) != 0) return;
    const time_t t = st.st_mtime;
    const std::tm* tm = std::localtime(&t);
    // DOS dates count years from 1980, which is tm_year 80. An earlier time, or a failed
    // localtime, keeps the default.
    if (!tm || tm->tm_year < 80) return;
    // The date packs 7 bits of years since 1980, 4 bits of month (tm_mon starts at 0, hence + 1)
    // and 5 bits of day.
    date = static_cast<uint16_t>(((tm->tm_year - 80) << 9) | ((tm->tm_mon + 1) << 5) | tm->tm_mday);
    // The time packs 5 bits of hour, 6 of minute and 5 of seconds halved, so 13:45:30 gives
    // (13<<11)|(45<<5)|15 = 0x6DAF, and odd seconds are lost.
    time = static_cast<uint16_t>((tm->tm_hour << 11) | (tm->tm_min << 5) | (tm->tm_sec / 2));
}

builder::CabInputFile InputFile(const std::filesystem::path& path, const std::string& name) {
    builder::CabInputFile file;
    file.name = name;
    file.path = path.string();
    DosTimeOf(path, file.date, file.time);
    // This is the DOS archive attribute (0x20); read-only (0x01) is added when the owner lacks
    // write permission. If the status call fails, the file is stored as not read-only.
    file.attributes = 0x20;
    std::error_code ec;
    const auto perms = std::filesystem::status(path, ec).permissions();
    if (!ec && (perms & std::filesystem::perms::owner_write) == std::filesystem::perms::none) file.attributes |= 0x01;
    return file;
}

enum class LinkPolicy { Store, Refuse };

// A byte with the high bit set marks a name that is not pure ASCII.
bool HasNonAscii(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The name inside the cabinet: the path below the folder given, with "\" between folders.
// False with a reason for a part that can't be stored as it is.
bool CabinetNameOf(const std::filesystem::path& relative, std::string& name, std::string& error) {
    name.clear();
    // Path parts are joined with '\', so "docs/a.txt" is stored as "docs\a.txt".
    for (const auto& part : relative) {
        const std::string text = part.string();
        // A '\' inside one part would be split into folders when the file is extracted, so the
        // name is refused.
        if (text.find('\\') != std::string::npos) {
            error = "'" + Escaped(relative.string()) + "': a name holding '\\' would be read as folders";
            return false;
        }
        if (!name.empty()) name += '\\';
        name += text;
    }
    return true;
}

// A file or a link to one, found in a folder given: stored under its own name. A link is
// stored with the content it leads to (or refused, as the user chose); a link that leads
// nowhere, or to a folder, is refused.
bool AddFoundEntry(const std::filesystem::directory_entry& entry, const std::filesystem::path& top,
                   LinkPolicy links, std::vector<builder::CabInputFile>& files, std::string& error) {
    std::error_code ec;
    // The link check comes first because is_regular_file follows links and would take a link for
    // its target.
    const bool isLink = entry.is_symlink(ec);
    const std::string shown = "'" + Escaped(entry.path().string()) + "'";
    if (isLink) {
        if (links == LinkPolicy::Refuse) {
            error = shown + " is a link (--links store takes the file it leads to)";
            return false;
        }
        // status follows the link, so this looks at what the link leads to.
        const auto target = std::filesystem::status(entry.path(), ec);
        if (ec || !std::filesystem::is_regular_file(target)) {
            error = shown + " is a link that leads to " +
                    (ec || !std::filesystem::exists(target) ? std::string("nothing") : std::string("no file"));
            return false;
        }
    } else if (!entry.is_regular_file(ec)) {
        // Folders themselves are skipped; the recursive iterator reaches the files inside them.
        if (entry.is_directory(ec)) return true;
        error = shown + " is not a file or a folder";
        return false;
    }
    // The path as found below the folder given, never the link's target: no name climbs out.
    std::string name;
    // The name comes from the entry's own path relative to the given folder.
    if (!CabinetNameOf(entry.path().lexically_relative(top), name, error)) return false;
    files.push_back(InputFile(entry.path(), name));
    return true;
}

bool CollectInputs(const std::string& argument, LinkPolicy links, std::vector<builder::CabInputFile>& files,
                   std::string& error) {
    std::error_code ec;
    const std::filesystem::path path(argument);
    if (std::filesystem::is_directory(path, ec)) {
        std::vector<std::filesystem::directory_entry> found;
        for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            found.push_back(*it);
        }
        if (ec) {
            error = "can't read the folder '" + Escaped(argument) + "': " + ec.message();
            return false;
        }
        // Sorting by path makes the stored order the same on every run.
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
        // files may already hold entries from earlier arguments, so the count before this folder
        // tells whether the folder added any.
        const size_t before = files.size();
        for (const auto& entry : found) {
            if (!AddFoundEntry(entry, path, links, files, error)) return false;
        }
        if (files.size() == before) {
            error = "the folder '" + Escaped(argument) + "' holds no files";
            return false;
        }
        return true;
    }
    // With Store, a link given directly falls through, and is_regular_file follows it to its
    // target.
    if (std::filesystem::is_symlink(path, ec) && links == LinkPolicy::Refuse) {
        error = "'" + Escaped(argument) + "' is a link (--links store takes the file it leads to)";
        return false;
    }
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "no such file or folder '" + Escaped(argument) + "'";
        return false;
    }
    // A file given directly is stored under its last path component only.
    files.push_back(InputFile(path, path.filename().string()));
    return true;
}

// Every stored name is safe, well-formed, and stored once (as a file system without case
// would compare them); names outside ASCII are UTF-8 and marked so.
bool CheckStoredNames(std::vector<builder::CabInputFile>& files, std::string& error) {
    // Maps each folded name to the source path of its first holder, so a clash can name both
    // files.
    std::map<std::string, std::string> seen;
    for (auto& file : files) {
        const format::NameProblem problem = format::CheckRelativeName(file.name);
        if (problem != format::NameProblem::None) {
            error = "'" + Escaped(file.path) + "' would be stored as '" + Escaped(file.name) +
                    "': " + format::DescribeNameProblem(problem);
            return false;
        }
        if (HasNonAscii(file.name)) {
            if (!builder::IsUtf8(file.name)) {
                error = "the name '" + Escaped(file.name) + "' is not UTF-8";
                return false;
            }
            // The UTF-8 flag is set on the entry in place, which is why files is taken by
            // non-const reference.
            file.attributes |= format::cab::ATTRIBUTE_NAME_IS_UTF8;
        }
        std::string key = format::FoldedCase(file.name);  // the one case rule of every name
        // '/' is treated like '\', so "A/b" and "a\B" get the same key and clash.
        std::replace(key.begin(), key.end(), '/', '\\');
        const auto [it, added] = seen.emplace(key, file.path);
        if (!added) {
            error = "'" + Escaped(file.path) + "' and '" + Escaped(it->second) + "' would both be stored as '" +
                    Escaped(file.name) + "'";
            return false;
        }
    }
    return true;
}

// OUT.cab, then OUT2.cab, OUT3.cab, ... for the further cabinets of a set.
std::string SetMemberName(const std::string& first, int index) {
    if (index == 0) return first;
    // first is a file name only, so the dot found is in the name, not in a folder. "OUT.cab" at
    // index 1 gives "OUT2.cab", and "data" at index 2 gives "data3".
    const size_t dot = first.find_last_of('.');
    const std::string number = std::to_string(index + 1);
    if (dot == std::string::npos) return first + number;
    return first.substr(0, dot) + number + first.substr(dot);
}

}  // namespace

int CreateCommand(const std::vector<std::string>& args) {
    builder::CabWriterOptions options;
    // The default folder size applies unless --folder-size overrides it.
    options.maxFolderSize = builder::TOOL_FOLDER_SIZE;
    std::vector<std::string> inputs;
    std::string output;
    LinkPolicy links = LinkPolicy::Store;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as this option's value and advances i past it; it returns false
        // when no argument is left.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        uint64_t n = 0;
        if (a == "-c" || a == "--compression") {
            if (!value(v)) return Fail("bad compression (see cabtool --help)");
            std::string reason;
            if (!builder::ParseCompressionChoice(v, options.compression, reason)) return Fail("bad compression: " + reason);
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
            // The second comma is searched for after the first. "6,0,4" gives c1 = 1 and c2 = 3,
            // so H = 6, F = 0 and D = 4.
            const size_t c1 = v.find(','), c2 = v.find(',', c1 == std::string::npos ? c1 : c1 + 1);
            if (c1 == std::string::npos || c2 == std::string::npos || !ParseNumber(v.substr(0, c1), h) ||
                !ParseNumber(v.substr(c1 + 1, c2 - c1 - 1), f) || !ParseNumber(v.substr(c2 + 1), d) || h > 60000 ||
                f > 255 || d > 255) {
                return Fail("bad reserve sizes '" + v + "' (H up to 60000, F and D up to 255)");
            }
            options.headerReserve = static_cast<uint16_t>(h);
            options.folderReserve = static_cast<uint8_t>(f);
            options.dataReserve = static_cast<uint8_t>(d);
        } else if (a == "--links") {
            if (!value(v) || (v != "store" && v != "refuse")) return Fail("--links needs store or refuse");
            links = v == "store" ? LinkPolicy::Store : LinkPolicy::Refuse;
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
        if (!CollectInputs(input, links, files, error)) return Fail(error);
    }
    // Names are checked only after every input is collected, so two arguments that store the same
    // name are caught.
    if (!CheckStoredNames(files, error)) return Fail(error);
    const std::filesystem::path outPath(output);
    // The cabinets go beside the output name, into "." when it has no folder part.
    const std::string folder = outPath.has_parent_path() ? outPath.parent_path().string() : ".";
    const std::string first = outPath.filename().string();
    // first is captured by value so the namer stays valid after this function returns.
    options.cabinetName = [first](int index) { return SetMemberName(first, index); };
    std::vector<std::string> names;
    if (!builder::WriteCabinetsToFolder(files, options, folder, &names, error)) {
        return Fail("can't create '" + Escaped(output) + "': " + Escaped(error));
    }
    std::printf("%zu files in %zu cabinet%s:", files.size(), names.size(), names.size() == 1 ? "" : "s");
    for (const auto& n : names) std::printf(" %s", n.c_str());
    std::printf("\n");
    return 0;
}

}  // namespace cabtool
