#pragma once
// The one rule for a name that a package or a cabinet gives relative to a folder (a member of a
// cabinet, a cabinet of a package, the next cabinet of a set, the source of a file-list entry):
// it must stay inside that folder, whatever the system joins it to, and every part of it must
// name a file on Windows, not a device and not a name that Windows would silently change.
#include <string_view>

namespace format {

enum class NameProblem {
    None,
    Empty,          // "" (or only separators and ".")
    Absolute,       // "\x", "/x"
    DriveOrStream,  // "C:\x", "C:x", "name:stream": any ':'
    ClimbsOut,      // a ".." part anywhere
    NotPlain,       // a plain file name was wanted, and the name has a folder part
    DeviceName,          // a part names a Windows device ("CON", "nul.txt", "LPT1.cab")
    TrailingDotOrSpace,  // a part ends in "." or " ", which Windows drops ("a.", "b ")
};

// Checks a relative path: separators "\" and "/" both count.
NameProblem CheckRelativeName(std::string_view name);
inline bool IsSafeRelativeName(std::string_view name) { return CheckRelativeName(name) == NameProblem::None; }

// A safe name without any folder part: what a cabinet may give as the next cabinet of its set.
NameProblem CheckPlainFileName(std::string_view name);
inline bool IsPlainFileName(std::string_view name) { return CheckPlainFileName(name) == NameProblem::None; }

// Only the rules for each part (devices, trailing dots and spaces), for a path that may be
// absolute: a destination after its folder is resolved. "." and ".." parts and a leading drive
// ("C:") pass.
NameProblem CheckNameParts(std::string_view path);

// True when one part (no separators) names a Windows device, with or without an extension,
// in any case: CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 (also with the superscript digits
// one, two and three, in code page 1252 or UTF-8), CONIN$, CONOUT$.
bool IsDeviceName(std::string_view part);

// Words for a message: "absolute name", "name climbs out of the folder with '..'", ...
const char* DescribeNameProblem(NameProblem problem);

}  // namespace format
