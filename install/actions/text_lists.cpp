/*
 * Reads and writes the "|"-ended lists. SplitListEntries and CountListEntries agree because both
 * go only by "|" characters, so a tail without "|" is neither returned nor counted. The returned
 * views point into the caller's text, which must outlive them.
 */
#include "install/actions/text_lists.h"

#include <algorithm>

std::vector<std::string_view> SplitListEntries(std::string_view list) {
    std::vector<std::string_view> entries;
    size_t start = 0;
    // For "a|b|c" the result is "a" and "b", and the "c" tail is dropped; "||" gives two empty
    // entries.
    for (size_t bar = list.find('|'); bar != std::string_view::npos; bar = list.find('|', start)) {
        entries.push_back(list.substr(start, bar - start));
        start = bar + 1;
    }
    return entries;
}

size_t CountListEntries(std::string_view list) {
    return static_cast<size_t>(std::count(list.begin(), list.end(), '|'));
}

FileEntry SplitFileEntry(std::string_view entry) {
    const size_t semicolon = entry.find(';');
    // Without a ";", the whole entry is the name and the destination is empty.
    if (semicolon == std::string_view::npos) return {entry, {}};
    return {entry.substr(0, semicolon), entry.substr(semicolon + 1)};
}

bool ListHasName(std::string_view list, std::string_view name) {
    for (std::string_view entry : SplitListEntries(list))
        if (EqualsIgnoringCase(entry, name)) return true;
    return false;
}

void AppendListEntry(std::string& list, std::string_view text) {
    list.append(text);
    list.push_back('|');
}

void AppendPairEntry(std::string& list, std::string_view first, std::string_view second) {
    list.append(first);
    list.push_back(';');
    list.append(second);
    list.push_back('|');
}
