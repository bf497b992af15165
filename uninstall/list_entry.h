#pragma once
// The lists of UninstallData: entries each ended by a separator ("|" or ";"). Text after the
// last separator is not an entry.
#include <cstddef>
#include <optional>
#include <string_view>

#include "common/ansi_text.h"

namespace uninstall {

using common::AnsiCodePage;

inline constexpr char FILE_LIST_SEPARATOR = '|';
inline constexpr char REGISTRY_LIST_SEPARATOR = '|';
inline constexpr char LINK_LIST_SEPARATOR = ';';

struct ListEntry {
    std::string_view text;  // the entry without its separator
    std::size_t next = 0;   // the position after the separator
};

// The entry that begins at position, or nothing when no separator follows it.
std::optional<ListEntry> NextListEntry(std::string_view list, char separator, std::size_t position,
                                       const AnsiCodePage& codePage);

// Calls visit(entry) for every entry of the list, in order.
template <typename Visit>
void ForEachListEntry(std::string_view list, char separator, const AnsiCodePage& codePage, Visit&& visit) {
    std::size_t position = 0;
    while (auto entry = NextListEntry(list, separator, position, codePage)) {
        visit(entry->text);
        position = entry->next;
    }
}

}  // namespace uninstall
