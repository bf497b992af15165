#pragma once
// Shortcut and program-group entries: nine fields, each ended by ";" (a field without its ";"
// is absent, and so is every field after it). The same layout serves the four shortcut lists
// and the group's items. This part reads the entries and composes what the shell link object
// and SETUP.INI get; it asks the system nothing but the macro folders.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "install/core/path_macros.h"

inline constexpr int SHORTCUT_FIELD_COUNT = 9;

enum ShortcutField : int {
    FIELD_UNUSED = 0,
    FIELD_TARGET = 1,
    FIELD_ARGUMENTS = 2,
    FIELD_NAME = 3,
    FIELD_ICON = 4,
    FIELD_ICON_INDEX = 5,
    FIELD_WORKING_FOLDER = 6,
    FIELD_HOTKEY = 7,
    FIELD_SHOW_COMMAND = 8,
};

struct ShortcutEntry {
    std::optional<std::string> fields[SHORTCUT_FIELD_COUNT];
    bool Present(int field) const { return fields[field].has_value(); }
    bool Given(int field) const { return Present(field) && !fields[field]->empty(); }  // present, not empty
    const std::string& Text(int field) const { return *fields[field]; }
};

ShortcutEntry ParseShortcutEntry(const char* entry);

// Fields 1, 2 and 4: with a "<" anywhere, the text up to the first "\" names a macro folder
// (an unknown or empty head gives the install folder) and the text after that "\" is joined
// to it; without, the field as written. Empty when the joined path does not fit 259 bytes.
std::string ExpandEntryPath(PathMacros& macros, const std::string& field);

// Field 6: with a "<", the macro's folder alone (what follows it is not used); otherwise the
// field as written. isMacro tells which.
std::string EntryWorkingFolder(PathMacros& macros, const std::string& field, bool* isMacro = nullptr);

// Field 7: one character c gives Ctrl+Alt+c (0x0600 + c), "F" and a digit n gives Ctrl+Alt
// with virtual key 0x6F + n; anything else gives 0 (no hotkey).
uint16_t ShortcutHotkey(const ShortcutEntry& entry);

// A leading decimal integer, as the icon index and the show command are written.
int EntryNumber(const std::string& text);

// Everything one shortcut file gets. setX says whether the link's X is set at all.
struct ShortcutPlan {
    std::string linkPath;  // folder\name.lnk
    std::string target;
    std::string description;
    std::string arguments;
    bool setArguments = false;
    std::string iconPath;
    int iconIndex = 0;
    bool setIcon = false;
    std::string workingFolder;
    bool setWorkingFolder = false;
    uint16_t hotkey = 0;  // 0: none
    int showCommand = -1;  // below 0: none
};

// False when the entry makes no shortcut: no name, an empty name, or an empty target.
bool PlanShortcut(PathMacros& macros, const char* entry, const char* folder, ShortcutPlan& plan);

// SETUP.INI for the group converter: the header with the group's name, then one line per item.
std::string GroupIniHeader(const char* groupName);

// The line of one group item, or nothing when the item has no name field or an empty target.
// shortPath gives a path's short form (or the path itself when it has none).
using ShortPathOf = std::function<std::string(const std::string&)>;
std::optional<std::string> GroupIniLine(PathMacros& macros, const char* entry, const ShortPathOf& shortPath);
