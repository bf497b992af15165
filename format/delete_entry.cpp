/*
 * Checks a [Delete] entry part by part and matches names against a wildcard, comparing letters
 * case-insensitively. CheckDeleteEntry splits off the macro at the first backslash and looks it up
 * with SetupMacroOf. It then walks the parts below, with either slash as a separator, and finishes
 * with the character test and CheckRelativeName. DescribeDeleteEntryProblem gives each result its
 * message.
 */
#include "format/delete_entry.h"

#include "format/path_macros.h"
#include "format/safe_name.h"
#include "format/text_case.h"

namespace format {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Index of the last backslash or slash, npos when there is none.
size_t LastSeparator(std::string_view path) {
    for (size_t i = path.size(); i > 0; --i)
        if (IsSeparator(path[i - 1])) return i - 1;
    return std::string_view::npos;
}

}  // namespace

DeleteEntryParts SplitDeleteEntry(std::string_view entry) {
    // Only a backslash ends the macro; with none, the whole entry is the macro and below is empty.
    const size_t separator = entry.find('\\');
    if (separator == std::string_view::npos) return {entry, {}};
    return {entry.substr(0, separator), entry.substr(separator + 1)};
}

DeleteEntryProblem CheckDeleteEntry(std::string_view entry) {
    if (entry.empty() || entry.front() != '<') return DeleteEntryProblem::NoMacro;
    const DeleteEntryParts parts = SplitDeleteEntry(entry);
    if (!SetupMacroOf(parts.macro)) return DeleteEntryProblem::UnknownMacro;
    const std::string_view below = parts.below;
    if (below.empty()) return DeleteEntryProblem::NothingBelow;
    size_t start = 0;
    const size_t last = LastSeparator(below);
    // The <= makes a trailing separator yield one more, empty part: in "a\" the next part starts
    // at 2, the size, and gives EmptyPart.
    while (start <= below.size()) {
        size_t end = start;
        while (end < below.size() && !IsSeparator(below[end])) ++end;
        const std::string_view part = below.substr(start, end - start);
        if (part.empty()) return DeleteEntryProblem::EmptyPart;
        if (part == "." || part == "..") return DeleteEntryProblem::DotPart;
        // A wildcard part that starts at or before the last separator is a folder part. In
        // "old\*.dll" the last separator is at 3 and "*.dll" starts at 4, so it passes, while
        // "a*\b" fails at start 0.
        if (part.find_first_of("*?") != std::string_view::npos && last != std::string_view::npos && start <= last)
            return DeleteEntryProblem::WildcardNotLast;
        start = end + 1;
    }
    // Drives, streams, devices and names Windows would change; the wildcards are checked above.
    if (below.find_first_of(":\"<>|") != std::string_view::npos) return DeleteEntryProblem::BadName;
    if (CheckRelativeName(below) != NameProblem::None) return DeleteEntryProblem::BadName;
    return DeleteEntryProblem::None;
}

const char* DescribeDeleteEntryProblem(DeleteEntryProblem problem) {
    switch (problem) {
    case DeleteEntryProblem::None: return "a good entry";
    case DeleteEntryProblem::NoMacro: return "the path must begin with a path macro such as <InstallFolder>";
    case DeleteEntryProblem::UnknownMacro: return "the path begins with an unknown path macro";
    case DeleteEntryProblem::NothingBelow:
        return "the path names a macro's whole folder; name what to delete inside it";
    case DeleteEntryProblem::EmptyPart: return "the path has an empty part (\"\\\\\" or a \"\\\" at its end)";
    case DeleteEntryProblem::DotPart: return "the path has a \".\" or \"..\" part: it must stay inside the macro's folder";
    case DeleteEntryProblem::BadName:
        return "the path holds a drive, a stream, a device name, one of : \" < > |, or a part ending in a dot or "
               "a space";
    case DeleteEntryProblem::WildcardNotLast: return "\"*\" and \"?\" may appear in the last part only";
    }
    // Reached only for a value outside the enumerators.
    return "a bad entry";
}

bool HasWildcard(std::string_view entry) {
    const size_t last = LastSeparator(entry);
    const std::string_view name = last == std::string_view::npos ? entry : entry.substr(last + 1);
    return name.find_first_of("*?") != std::string_view::npos;
}

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
    // Greedy with one remembered star: each star retries from one character further on.
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    // Example: "*.dll" against "a.dll". The star is remembered, "a" misses ".", so the star takes
    // "a". Matching resumes at "." and ends with the whole pattern used.
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace format
