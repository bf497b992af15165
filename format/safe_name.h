#pragma once
// The one rule for a name that a package or a cabinet gives relative to a folder (a member of a
// cabinet, a cabinet of a package, the next cabinet of a set, the source of a file-list entry):
// it must stay inside that folder, whatever the system joins it to.
#include <string_view>

namespace format {

enum class NameProblem {
    None,
    Empty,          // "" (or only separators and ".")
    Absolute,       // "\x", "/x"
    DriveOrStream,  // "C:\x", "C:x", "name:stream": any ':'
    ClimbsOut,      // a ".." part anywhere
    NotPlain,       // a plain file name was wanted, and the name has a folder part
};

// Checks a relative path: separators "\" and "/" both count.
NameProblem CheckRelativeName(std::string_view name);
inline bool IsSafeRelativeName(std::string_view name) { return CheckRelativeName(name) == NameProblem::None; }

// A safe name without any folder part: what a cabinet may give as the next cabinet of its set.
NameProblem CheckPlainFileName(std::string_view name);
inline bool IsPlainFileName(std::string_view name) { return CheckPlainFileName(name) == NameProblem::None; }

// Words for a message: "absolute name", "name climbs out of the folder with '..'", ...
const char* DescribeNameProblem(NameProblem problem);

}  // namespace format
