#include "format/safe_name.h"

namespace format {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

NameProblem CheckRelativeName(std::string_view name) {
    if (name.empty()) return NameProblem::Empty;
    if (IsSeparator(name.front())) return NameProblem::Absolute;
    if (name.find(':') != std::string_view::npos) return NameProblem::DriveOrStream;
    bool hasPart = false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        const std::string_view part = name.substr(start, end - start);
        if (part == "..") return NameProblem::ClimbsOut;
        if (!part.empty() && part != ".") hasPart = true;
        start = end + 1;
    }
    return hasPart ? NameProblem::None : NameProblem::Empty;
}

NameProblem CheckPlainFileName(std::string_view name) {
    const NameProblem problem = CheckRelativeName(name);
    if (problem != NameProblem::None) return problem;
    if (name == "." || name.find_first_of("\\/") != std::string_view::npos) return NameProblem::NotPlain;
    return NameProblem::None;
}

const char* DescribeNameProblem(NameProblem problem) {
    switch (problem) {
    case NameProblem::None: return "a safe name";
    case NameProblem::Empty: return "name without a file name";
    case NameProblem::Absolute: return "absolute name";
    case NameProblem::DriveOrStream: return "name with a drive letter or ':'";
    case NameProblem::ClimbsOut: return "name climbs out of the folder with '..'";
    case NameProblem::NotPlain: return "name with a folder part where a plain file name belongs";
    }
    return "unusable name";
}

}  // namespace format
