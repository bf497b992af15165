#pragma once
// Small text helpers of the project-file reader: lower case, trimming, splitting, and the
// nearest known name for a misspelt one.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/text_case.h"

namespace builder {

using format::EqualsIgnoringCase;
using format::StartsWithIgnoringCase;
std::string ToLowerAscii(std::string_view s);
// Without leading and trailing blanks, tabs and carriage returns.
std::string_view TrimBlanks(std::string_view s);
// The parts between separators, each trimmed; one empty part for an empty text.
std::vector<std::string> SplitTrimmed(std::string_view s, char separator);
// Edits (insert, delete, change, swap two neighbours) from a to b, without regard to ASCII case.
std::size_t EditDistance(std::string_view a, std::string_view b);
// The candidate closest to name, or empty when none is close enough to be a likely misspelling.
std::string_view NearestName(std::string_view name, std::span<const std::string_view> candidates);

}  // namespace builder
