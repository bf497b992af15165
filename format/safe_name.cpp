#include "format/safe_name.h"

#include "format/text_case.h"

namespace format {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The digits Windows accepts after COM and LPT: 1-9, and the superscripts one, two and three
// as code page 1252 writes them (one byte) or UTF-8 (two bytes).
bool IsPortDigit(std::string_view digit) {
    if (digit.size() == 1) {
        const auto c = static_cast<unsigned char>(digit[0]);
        return (c >= '1' && c <= '9') || c == 0xB9 || c == 0xB2 || c == 0xB3;
    }
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

// Each part of the path by itself: a device, or a name ending in a dot or a space.
NameProblem CheckPart(std::string_view part) {
    if (part.empty() || part == "." || part == "..") return NameProblem::None;
    if (IsDeviceName(part)) return NameProblem::DeviceName;
    if (part.back() == '.' || part.back() == ' ') return NameProblem::TrailingDotOrSpace;
    return NameProblem::None;
}

// Calls check on every part between separators; the first problem it finds.
template <typename Check>
NameProblem ForEachPart(std::string_view name, Check check) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        if (const NameProblem problem = check(name.substr(start, end - start)); problem != NameProblem::None)
            return problem;
        start = end + 1;
    }
    return NameProblem::None;
}

}  // namespace

bool IsDeviceName(std::string_view part) {
    // The name before its first dot, without the spaces Windows drops before an extension.
    std::string_view base = part.substr(0, part.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (EqualsIgnoringCase(base, device)) return true;
    for (std::string_view port : {"COM", "LPT"})
        if (StartsWithIgnoringCase(base, port) && IsPortDigit(base.substr(port.size()))) return true;
    return false;
}

NameProblem CheckRelativeName(std::string_view name) {
    if (name.empty()) return NameProblem::Empty;
    if (IsSeparator(name.front())) return NameProblem::Absolute;
    if (name.find(':') != std::string_view::npos) return NameProblem::DriveOrStream;
    bool hasPart = false;
    const NameProblem problem = ForEachPart(name, [&](std::string_view part) {
        if (part == "..") return NameProblem::ClimbsOut;
        if (!part.empty() && part != ".") hasPart = true;
        return CheckPart(part);
    });
    if (problem != NameProblem::None) return problem;
    return hasPart ? NameProblem::None : NameProblem::Empty;
}

NameProblem CheckPlainFileName(std::string_view name) {
    const NameProblem problem = CheckRelativeName(name);
    if (problem != NameProblem::None) return problem;
    if (name == "." || name.find_first_of("\\/") != std::string_view::npos) return NameProblem::NotPlain;
    return NameProblem::None;
}

NameProblem CheckNameParts(std::string_view path) {
    // A drive ("C:") heads an absolute path; it is no part of a name.
    if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
    return ForEachPart(path, CheckPart);
}

const char* DescribeNameProblem(NameProblem problem) {
    switch (problem) {
    case NameProblem::None: return "a safe name";
    case NameProblem::Empty: return "name without a file name";
    case NameProblem::Absolute: return "absolute name";
    case NameProblem::DriveOrStream: return "name with a drive letter or ':'";
    case NameProblem::ClimbsOut: return "name climbs out of the folder with '..'";
    case NameProblem::NotPlain: return "name with a folder part where a plain file name belongs";
    case NameProblem::DeviceName: return "name of a Windows device, such as CON, NUL, COM1 or LPT1";
    case NameProblem::TrailingDotOrSpace: return "name ending in a dot or a space";
    }
    return "unusable name";
}

}  // namespace format
