#pragma once
// The text lists of the setup program: entries each ended by "|", fields inside an entry
// separated by ";". Text after the last "|" is not an entry.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "format/text_case.h"

using format::EqualsIgnoringCase;

// The entries of a list, in order, without their "|".
std::vector<std::string_view> SplitListEntries(std::string_view list);

// Number of entries: the number of "|" characters.
size_t CountListEntries(std::string_view list);

// An entry split at its first ";": the file name inside the work folder and the destination
// path (empty when the entry has no ";").
struct FileEntry {
    std::string_view name;
    std::string_view destination;
};
FileEntry SplitFileEntry(std::string_view entry);

// True when name equals one of the list's entries, ignoring ASCII case.
bool ListHasName(std::string_view list, std::string_view name);

// Appends "text|" to a list.
void AppendListEntry(std::string& list, std::string_view text);
// Appends "first;second|" to a list.
void AppendPairEntry(std::string& list, std::string_view first, std::string_view second);
