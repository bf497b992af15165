/*
 * Parses shortcut and group-item entries into optional fields and turns them into either a
 * ShortcutPlan for the shell link object or one SETUP.INI line for the group converter.
 * ParseShortcutEntry runs first. PlanShortcut and GroupIniLine then read the fields through
 * Present and Given, expand paths with folders from PathMacros, and convert the hotkey and the
 * numbers. No file is touched here; GroupIniLine gets short path forms only through the function
 * it is passed.
 */
#include "install/actions/shortcut_entries.h"

#include <cstring>

// Fields fill in order from index 0. For "a;b;c", fields 0 and 1 get "a" and "b", and "c" has no
// ";", so field 2 and every field after it stay absent. An entry of ";;" gives two present but
// empty fields.
ShortcutEntry ParseShortcutEntry(const char* entry) {
    ShortcutEntry parsed;
    const char* cursor = entry;
    for (auto& field : parsed.fields) {
        const char* end = std::strchr(cursor, ';');
        if (!end) break;  // this field and all after it are absent
        field.emplace(cursor, static_cast<size_t>(end - cursor));
        cursor = end + 1;
    }
    return parsed;
}

std::string ExpandEntryPath(PathMacros& macros, const std::string& field) {
    if (field.find('<') == std::string::npos) return field;
    char path[PATH_BUFFER_SIZE] = {};
    // For "<x>\bin\a.exe" the head is "<x>" and "bin\a.exe" is joined to its folder. With no "\"
    // the whole field is the head and nothing is joined.
    const std::string head = field.substr(0, field.find('\\'));
    const char* folder = macros.MacroFolder(head.c_str());
    // An empty result is the failure signal: PlanShortcut and GroupIniLine treat it as no target.
    if (std::strlen(folder) >= sizeof path) return {};
    std::strcpy(path, folder);
    const size_t slash = field.find('\\');
    if (slash != std::string::npos && !JoinPath(path, field.c_str() + slash + 1)) return {};
    return path;
}

std::string EntryWorkingFolder(PathMacros& macros, const std::string& field, bool* isMacro) {
    const bool macro = field.find('<') != std::string::npos;
    if (isMacro) *isMacro = macro;
    if (!macro) return field;
    const std::string head = field.substr(0, field.find('\\'));
    return macros.MacroFolder(head.c_str());
}

uint16_t ShortcutHotkey(const ShortcutEntry& entry) {
    constexpr uint16_t CONTROL_ALT = 0x0600;  // HOTKEYF_CONTROL | HOTKEYF_ALT in the high byte
    if (!entry.Present(FIELD_HOTKEY)) return 0;
    const std::string& key = entry.Text(FIELD_HOTKEY);
    // The character's byte fills the low byte and its case is kept: "K" (0x4B) gives 0x064B.
    if (key.size() == 1) return static_cast<uint16_t>(CONTROL_ALT + static_cast<unsigned char>(key[0]));
    if (key.size() == 2 && key[0] == 'F' && key[1] >= '0' && key[1] <= '9')
        return static_cast<uint16_t>(CONTROL_ALT + 0x6F + (key[1] - '0'));
    return 0;
}

// Leading blanks and one sign are skipped, then digits are read up to the first other character;
// text with no digits gives 0. The magnitude is capped at 0x80000000 inside the loop, so it cannot
// overflow: "-99999999999" gives INT_MIN, and "99999999999" is clamped to 0x7FFFFFFF.
int EntryNumber(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > 0x80000000LL) value = 0x80000000LL;
    }
    if (negative) value = -value;
    if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;
    return static_cast<int>(value);
}

bool PlanShortcut(PathMacros& macros, const char* entry, const char* folder, ShortcutPlan& plan) {
    plan = ShortcutPlan{};
    const ShortcutEntry parsed = ParseShortcutEntry(entry);
    // The name must be non-empty, but the target only has to be present; an empty target fails at
    // the expansion check below.
    if (!parsed.Given(FIELD_NAME) || !parsed.Present(FIELD_TARGET)) return false;
    plan.target = ExpandEntryPath(macros, parsed.Text(FIELD_TARGET));
    if (plan.target.empty()) return false;
    plan.description = parsed.Text(FIELD_NAME);
    // The name doubles as the file name: name "Editor" with folder F gives F\Editor.lnk.
    plan.linkPath = std::string(folder) + "\\" + plan.description + ".lnk";
    if (parsed.Given(FIELD_ARGUMENTS)) {
        plan.arguments = ExpandEntryPath(macros, parsed.Text(FIELD_ARGUMENTS));
        plan.setArguments = !plan.arguments.empty();
    }
    plan.hotkey = ShortcutHotkey(parsed);
    if (parsed.Given(FIELD_SHOW_COMMAND)) plan.showCommand = EntryNumber(parsed.Text(FIELD_SHOW_COMMAND));
    if (parsed.Given(FIELD_ICON_INDEX)) plan.iconIndex = EntryNumber(parsed.Text(FIELD_ICON_INDEX));
    if (parsed.Given(FIELD_ICON)) {
        const std::string& icon = parsed.Text(FIELD_ICON);
        // A bare macro such as "<x>" with no "\" is passed over, so the link keeps the target's
        // own icon.
        const bool macroAlone = icon.find('<') != std::string::npos && icon.find('\\') == std::string::npos;
        if (!macroAlone) {
            plan.iconPath = ExpandEntryPath(macros, icon);
            plan.setIcon = !plan.iconPath.empty();
        }
    }
    if (parsed.Given(FIELD_WORKING_FOLDER)) {
        plan.workingFolder = EntryWorkingFolder(macros, parsed.Text(FIELD_WORKING_FOLDER));
        plan.setWorkingFolder = true;
    }
    return true;
}

std::string GroupIniHeader(const char* groupName) {
    // The group's key in [progman.groups] is the literal groupX, and its items follow under
    // [groupX].
    return std::string("[progman.groups]\r\ngroupX=") + groupName + "\r\n[groupX]\r\n";
}

namespace {

// Appends text between double quotes.
void AppendQuoted(std::string& line, const std::string& text) {
    line += '"';
    line += text;
    line += '"';
}

}  // namespace

// Builds "name","target" "args",,"icon",index,"folder" and ends it with CRLF. The target is in
// short form; a macro working folder is shortened too, while a literal folder is kept as written.
std::optional<std::string> GroupIniLine(PathMacros& macros, const char* entry, const ShortPathOf& shortPath) {
    const ShortcutEntry parsed = ParseShortcutEntry(entry);
    // Here the name only has to be present, so an empty name still gives a line, unlike in
    // PlanShortcut.
    if (!parsed.Present(FIELD_NAME) || !parsed.Present(FIELD_TARGET)) return std::nullopt;
    const std::string target = ExpandEntryPath(macros, parsed.Text(FIELD_TARGET));
    if (target.empty()) return std::nullopt;
    const std::string shortTarget = shortPath(target);

    std::string line;
    AppendQuoted(line, parsed.Text(FIELD_NAME));
    line += ',';
    AppendQuoted(line, shortTarget);
    const std::string arguments =
        parsed.Given(FIELD_ARGUMENTS) ? ExpandEntryPath(macros, parsed.Text(FIELD_ARGUMENTS)) : std::string();
    if (!arguments.empty()) {
        line += ' ';
        AppendQuoted(line, arguments);
    }
    line += ",,";
    if (parsed.Given(FIELD_ICON)) {
        AppendQuoted(line, ExpandEntryPath(macros, parsed.Text(FIELD_ICON)));
        line += ',';
        // The index is copied as written; EntryNumber does not parse it here.
        line += parsed.Given(FIELD_ICON_INDEX) ? parsed.Text(FIELD_ICON_INDEX) : std::string("0");
    } else {
        AppendQuoted(line, shortTarget);  // the target's own icon; the index goes with it
        line += ",0";
    }
    line += ',';
    if (parsed.Given(FIELD_WORKING_FOLDER)) {
        bool isMacro = false;
        const std::string folder = EntryWorkingFolder(macros, parsed.Text(FIELD_WORKING_FOLDER), &isMacro);
        AppendQuoted(line, isMacro ? shortPath(folder) : folder);
    }
    line += "\r\n";
    return line;
}
