#pragma once
// An entry of the project's [Delete] section: a file or folder that the setup removes before
// it copies anything, written as a path macro and a path below its folder:
//
//   <InstallFolder>\old\*.dll      every match of the wildcard in <InstallFolder>\old
//   <InstallFolder>\cache          a file, or a folder with everything in it
//
// "*" and "?" may appear in the last part only. The path below the macro is never empty and
// never climbs out ("." and ".." parts, drives, streams and device names are refused), so
// nothing outside the macro's folder is named. The build tool checks each entry with this rule
// and the setup program checks it again before it expands the macro.
#include <string_view>

namespace format {

enum class DeleteEntryProblem {
    None,
    NoMacro,          // the path does not begin with a path macro
    UnknownMacro,     // it begins with "<...>" that the setup does not know
    NothingBelow,     // only the macro: its whole folder would go
    EmptyPart,        // "a\\b", a trailing "\"
    DotPart,          // a "." or ".." part
    BadName,          // a drive, a stream, a device name, a part ending in "." or " "
    WildcardNotLast,  // "*" or "?" in a folder part
};

// The head (the macro token as written) and the path below it.
struct DeleteEntryParts {
    std::string_view macro;
    std::string_view below;
};

DeleteEntryProblem CheckDeleteEntry(std::string_view entry);
// The parts of an entry that CheckDeleteEntry accepts.
DeleteEntryParts SplitDeleteEntry(std::string_view entry);
const char* DescribeDeleteEntryProblem(DeleteEntryProblem problem);

// True when the last part of an entry holds "*" or "?".
bool HasWildcard(std::string_view entry);
// True when name matches pattern: "*" any run of characters (also none), "?" any one
// character; letters compared without regard to case. Bounded: quadratic at worst.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

}  // namespace format
