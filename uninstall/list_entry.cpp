/*
 * Splits a separator-ended list one entry at a time, searching through the code page so a trail
 * byte never counts as a separator.
 */
#include "uninstall/list_entry.h"

namespace uninstall {

std::optional<ListEntry> NextListEntry(std::string_view list, char separator, std::size_t position,
                                       const AnsiCodePage& codePage) {
    if (position >= list.size()) return std::nullopt;
    const std::size_t end = codePage.Find(list, separator, position);
    if (end == std::string_view::npos) return std::nullopt;  // a remainder without separator
    // For "a|b|c" this gives "a", then "b"; "c" has no separator and is dropped.
    return ListEntry{list.substr(position, end - position), end + 1};
}

}  // namespace uninstall
