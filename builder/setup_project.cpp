/*
 * Reads a setup project's text of [Section] headers and key = value lines into a SetupProject,
 * collecting every error it finds rather than stopping at the first. ParseSetupProject decodes the
 * text, expands {#NAME} defines on each line, tracks the current section and hands each value to
 * the Reader handler of that section. A handler either fills project fields and rule lists or
 * reports through Reader::Fail, which tags the message with the current line and key. After the
 * last line, required keys and task= references are checked across the whole project, and defaults
 * derived from the name are filled in.
 */
#include "builder/setup_project.h"

#include <charconv>
#include <functional>

#include "builder/brand.h"
#include "builder/code_page.h"
#include "builder/language_table.h"
#include "builder/setup_texts.h"
#include "builder/text_util.h"
#include "format/delete_entry.h"
#include "format/path_macros.h"
#include "format/registry_names.h"
#include "format/setup_tasks.h"
#include "format/utf8.h"

namespace builder {
namespace {

// One less than the size of the path fields; every path and most texts are held to this length,
// and names and ids to half of it.
constexpr std::size_t PATH_FIELD_MAX = format::PATH_FIELD_SIZE - 1;
constexpr std::size_t FONT_FIELD_MAX = sizeof(format::SetupSettings::TitleFont1) - 1;
// The highest placement code accepted, so the valid range is 0 to PLACEMENT_CODE_COUNT - 1
// inclusive.
constexpr int PLACEMENT_MAX = format::PLACEMENT_CODE_COUNT - 1;

// None is the state before the first header; Unknown marks a header that failed, so the lines
// under it are skipped without an error each. Setup onward must stay in the order of SECTIONS,
// because the parser turns a section back into its name by subtracting Setup.
enum class Section {
    None, Unknown, Setup, Pages, Background, Files, Registry, Shortcuts, Uninstall, Texts, Delete, Version, Run,
    UninstallRun, Tasks, Winget
};

struct SectionName {
    std::string_view name;
    Section section;
};
// Kept in the same order as Section from Setup onward: SECTIONS[section - Setup] must name the
// section, e.g. Version (11) - Setup (2) = 9, which is the "Version" entry.
constexpr SectionName SECTIONS[] = {
    {"Setup", Section::Setup},         {"Pages", Section::Pages},         {"Background", Section::Background},
    {"Files", Section::Files},         {"Registry", Section::Registry},   {"Shortcuts", Section::Shortcuts},
    {"Uninstall", Section::Uninstall}, {"Texts", Section::Texts},         {"Delete", Section::Delete},
    {"Version", Section::Version},     {"Run", Section::Run},             {"UninstallRun", Section::UninstallRun},
    {"Tasks", Section::Tasks},         {"Winget", Section::Winget},
};

// Used only to suggest a close name for an unknown key; Reader::Setup matches its keys on its own,
// so a new key is added in both places.
constexpr std::string_view SETUP_KEYS[] = {
    "Name",      "Version", "Publisher",    "Id",          "Folder",     "Group",     "Compression",
    "MaxCabinetSize", "ExistingFiles", "ReplaceReadOnly", "Launch", "LaunchChecked", "Icon", "Output",
    "Privileges", "Architecture", "Uninstaller", "SignTool", "BrandText", "DisplayIcon", "Languages",
    "LanguageFiles", "AppMutex",
};
// Index i names the field at index i of the pointer array in Reader::Version, so the two lists
// must stay aligned.
constexpr std::string_view VERSION_KEYS[] = {"Company", "Product", "Description", "Copyright", "FileVersion",
                                             "ProductVersion"};
// The longest text of the version information.
constexpr std::size_t VERSION_TEXT_MAX = 256;
// Page keys in slot order.
constexpr std::string_view PAGE_KEYS[format::PAGE_SLOT_COUNT] = {
    "Welcome", "License", "BeforeInstall", "Folder", "Progress", "AfterInstall", "Finish",
};
// Slots with a built-in text; the others need a text file.
constexpr bool PAGE_HAS_BUILT_IN_TEXT[format::PAGE_SLOT_COUNT] = {true, false, false, true, true, false, true};
// Only for suggestions; Reader::Background matches these names itself, including the Title1 and
// Title2 families by prefix.
constexpr std::string_view BACKGROUND_KEYS[] = {
    "Kind",  "Window",      "Caption",        "Color",        "TextColor",   "ShadowColor",
    "Picture", "TrueColorPicture", "Logo",   "TrueColorLogo", "LogoPlacement", "Stretch",
    "Title1", "Title1Font", "Title1Placement", "Title1Shadow", "Title2",      "Title2Font",
    "Title2Placement", "Title2Shadow",
};
constexpr std::string_view FILES_KEYS[] = {"File"};
constexpr std::string_view REGISTRY_KEYS[] = {"Value"};
// The index of a key is cast straight to ShortcutPlace, so this order must match that enum.
constexpr std::string_view SHORTCUT_KEYS[SHORTCUT_PLACE_COUNT] = {"Group", "Desktop", "SendTo", "StartMenu",
                                                                 "Startup"};
// Only for suggestions after an unknown field=value part of a shortcut entry.
constexpr std::string_view SHORTCUT_FIELDS[] = {"arguments", "icon", "iconindex", "folder", "hotkey", "show", "task"};
constexpr std::string_view TASKS_KEYS[] = {"Task"};
// Index i matches the pointer array in Reader::Winget, where Url has a null slot because it is
// checked first and separately.
constexpr std::string_view WINGET_KEYS[] = {"Id", "Url", "License", "ShortDescription", "Locale"};
// The longest text of a package manager's manifest field.
constexpr std::size_t WINGET_TEXT_MAX = 256;
// Compared without regard to case, so "Task=x" and "TASK=x" are also taken out of an entry.
constexpr std::string_view TASK_FIELD = "task=";
constexpr std::string_view UNINSTALL_KEYS[] = {"Remove"};
constexpr std::string_view DELETE_KEYS[] = {"Path"};
constexpr std::string_view RUN_KEYS[] = {"Program"};
// Only for suggestions; Reader::Run matches these field names itself.
constexpr std::string_view RUN_FIELDS[] = {"arguments", "silentargs", "wait", "success", "condition", "progress"};
// The longest text of a [Run] field, and the most mutex names: what a setup's records carry.
constexpr std::size_t RUN_TEXT_MAX = 1024;
// A longer name, or one holding "|", is refused in Reader::Setup.
constexpr std::size_t MUTEX_NAME_MAX = 200;
// Checked after the whole list is read, so a ninth name fails the line and leaves the earlier
// names in the project.
constexpr std::size_t MAX_APP_MUTEXES = 8;

// The root keys a project may name, by their short names or their full ones.
constexpr const auto& ROOTS = format::REGISTRY_ROOT_SHORT_NAMES;

// The project's names of the value types.
constexpr format::NamedValue<format::RegistryValueType> REGISTRY_TYPES[] = {
    {"string", format::RegistryValueType::String}, {"expand", format::RegistryValueType::ExpandString},
    {"multi", format::RegistryValueType::MultiString}, {"dword", format::RegistryValueType::Dword},
    {"binary", format::RegistryValueType::Binary},
};

// Wraps a value in double quotes so that blanks in it show in an error message.
std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// "nearest" as a hint for an unknown name; empty when nothing is close.
std::string Suggestion(std::string_view name, std::span<const std::string_view> known) {
    // Yields the empty string when nothing is close, so callers can append the result to any
    // message without a check.
    const auto nearest = NearestName(name, known);
    if (nearest.empty()) return {};
    return " (did you mean " + std::string(nearest) + "?)";
}

// Words are matched without regard to case and digits exactly; out is left untouched on failure,
// which lets Reader::Pages treat a non-boolean value as a file name.
bool ParseBool(std::string_view value, bool& out) {
    if (EqualsIgnoringCase(value, "yes") || EqualsIgnoringCase(value, "true") || value == "1") out = true;
    else if (EqualsIgnoringCase(value, "no") || EqualsIgnoringCase(value, "false") || value == "0") out = false;
    else return false;
    return true;
}

// The whole value must be digits within [minimum, maximum], both inclusive: "12x" fails because
// end stops short of the text's end, and "-1" fails against a minimum of 0.
bool ParseInt(std::string_view value, int minimum, int maximum, int& out) {
    int parsed = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    if (ec != std::errc() || end != value.data() + value.size() || parsed < minimum || parsed > maximum)
        return false;
    out = parsed;
    return true;
}

// "#RRGGBB" into a COLORREF (red in the low byte).
bool ParseColor(std::string_view value, uint32_t& out) {
    // Exactly a "#" and six characters, so forms such as "#FFF" or "336699" are refused.
    if (value.size() != 7 || value[0] != '#') return false;
    uint32_t rgb = 0;
    const auto [end, ec] = std::from_chars(value.data() + 1, value.data() + value.size(), rgb, 16);
    if (ec != std::errc() || end != value.data() + value.size()) return false;
    // Swaps the red and blue bytes: "#336699" parses to 0x336699 and is stored as 0x996633, with
    // red 0x33 in the low byte.
    out = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    return true;
}

// A size in bytes with an optional K, M or G (binary multiples).
bool ParseSize(std::string_view value, uint64_t& out) {
    uint64_t number = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    // A value with no leading digits fails, but the rest of the text is left for the unit check
    // below.
    if (ec != std::errc() || end == value.data()) return false;
    std::string_view unit(end, static_cast<std::size_t>(value.data() + value.size() - end));
    // Blanks between the number and the unit are allowed, so "650 MB" is read like "650M".
    unit = TrimBlanks(unit);
    int shift = 0;
    if (unit.empty()) shift = 0;
    else if (EqualsIgnoringCase(unit, "K") || EqualsIgnoringCase(unit, "KB")) shift = 10;
    else if (EqualsIgnoringCase(unit, "M") || EqualsIgnoringCase(unit, "MB")) shift = 20;
    else if (EqualsIgnoringCase(unit, "G") || EqualsIgnoringCase(unit, "GB")) shift = 30;
    else return false;
    // Refuses a number whose shift would lose high bits: 650M gives 650 << 20 = 681574400, while a
    // value above UINT64_MAX >> 30 with G fails.
    if (number > (UINT64_MAX >> shift)) return false;
    out = number << shift;
    return true;
}

// The tokens a setup's paths may begin with, for suggestions.
std::vector<std::string_view> SetupMacroTokens() {
    // Only the tokens SetupMacroOf accepts, so a suggestion never points to a macro that the setup
    // side refuses.
    std::vector<std::string_view> tokens;
    for (const auto& known : format::PATH_MACRO_TOKENS)
        if (format::SetupMacroOf(known.token)) tokens.push_back(known.token);
    return tokens;
}

// Parsing state shared by all section handlers; ParseSetupProject advances line and sets key and
// section before each call, and the handlers read them to tag their errors and rules.
struct Reader {
    const std::string& projectPath;
    SetupProject& project;
    ProjectErrors& errors;
    Section section = Section::None;
    // Appended to the duplicate-check id, so the same text name may be set once in [Texts] and
    // once in each [Texts.CODE].
    std::string textsLanguage;  // the code of a [Texts.CODE] section, in lower case; empty in [Texts]
    int line = 0;
    std::string key;

    // Always returns false so that a handler can end with return Fail(...); the message is
    // prefixed with the project path, line and key by ProjectError.
    bool Fail(const std::string& message) {
        errors.Add(ProjectError(project, ProjectPlace{line, key}, message));
        return false;
    }
    bool FailPlacement() { return Fail("expected a placement code 0 to " + std::to_string(PLACEMENT_MAX)); }

    bool FailUnknownKey(std::span<const std::string_view> known, std::string_view sectionName) {
        return Fail("unknown key in [" + std::string(sectionName) + "]" + Suggestion(key, known));
    }

    // A text that goes into a settings field of maxLength characters.
    bool PutText(std::string& target, std::string_view value, std::size_t maxLength) {
        // Counts bytes of the UTF-8 text, so a text of multibyte characters reaches the limit
        // sooner than its visible length suggests.
        if (value.size() > maxLength)
            return Fail("the text is " + std::to_string(value.size()) + " characters long; at most " +
                        std::to_string(maxLength) + " fit");
        target = value;
        return true;
    }

    // Only a path that begins with "<" is checked for a known macro head; relative and full paths
    // pass that check, and an empty path passes both checks.
    bool CheckDestination(std::string_view path) {
        if (!path.empty() && path.front() == '<') {
            const auto head = format::PathHead(path);
            if (!format::SetupMacroOf(head))
                return Fail("unknown path macro " + std::string(head) + Suggestion(head, SetupMacroTokens()));
        }
        if (path.find_first_of(";|") != std::string_view::npos) return Fail("a path can't hold \";\" or \"|\"");
        return true;
    }

    bool Setup(std::string_view value);
    bool Pages(std::string_view value);
    bool Background(std::string_view value);
    bool Files(std::string_view value);
    bool Registry(std::string_view value);
    bool Shortcuts(std::string_view value);
    bool Texts(std::string_view value);
    bool Languages(std::string_view value);
    bool Delete(std::string_view value);
    bool Version(std::string_view value);
    bool Tasks(std::string_view value);
    bool Winget(std::string_view value);

    // A "task=NAME" or "task=!NAME" condition's value, checked for its form (whether the task
    // exists is checked once the whole project is read).
    bool TaskCondition(std::string_view value, std::string& task) {
        // A leading "!" negates the condition; only the rest must be a task name, while the whole
        // value, "!" included, is what gets stored.
        const std::string_view name = !value.empty() && value.front() == '!' ? value.substr(1) : value;
        if (!format::IsTaskName(name))
            return Fail("task=: expected a task's name (letters, digits, _ and -), or ! and a name");
        task = value;
        return true;
    }
    // Takes the "task=..." parts out of an entry's parts.
    bool TakeTaskPart(std::vector<std::string>& parts, std::string& task) {
        // Scans every part, so the task= condition may sit in any position; erasing it first keeps
        // the positional parts (source, destination, flags) at their expected indices.
        for (auto it = parts.begin(); it != parts.end();) {
            if (it->size() >= TASK_FIELD.size() && EqualsIgnoringCase(std::string_view(*it).substr(0, TASK_FIELD.size()), TASK_FIELD)) {
                // A second task= part in the same entry fails instead of replacing the first.
                if (!task.empty()) return Fail("one task= condition per entry");
                if (!TaskCondition(TrimBlanks(std::string_view(*it).substr(TASK_FIELD.size())), task)) return false;
                it = parts.erase(it);
            } else {
                ++it;
            }
        }
        return true;
    }
    bool Run(std::string_view value, std::vector<RunRule>& rules, std::string_view sectionName);
};

bool Reader::Winget(std::string_view value) {
    // Each key of this section may be given once; the duplicate check in ParseSetupProject
    // enforces this before the handler is called.
    auto& w = project.winget;
    if (EqualsIgnoringCase(key, "Url")) {
        const bool http = StartsWithIgnoringCase(value, "https://") || StartsWithIgnoringCase(value, "http://");
        if (!http || value.size() <= std::string_view("https://").size() || value.find_first_of(" \t") != std::string_view::npos)
            return Fail("expected the address the setup file is downloaded from: https://...");
        w.url = value;
        return true;
    }
    // Aligned with WINGET_KEYS; the null entry for Url keeps the indices in step, since Url was
    // handled above.
    std::string* const fields[] = {&w.id, nullptr, &w.license, &w.description, &w.locale};
    for (std::size_t i = 0; i < std::size(WINGET_KEYS); ++i)
        if (fields[i] && EqualsIgnoringCase(key, WINGET_KEYS[i])) {
            if (value.empty()) return Fail("expected a text");
            return PutText(*fields[i], value, WINGET_TEXT_MAX);
        }
    return FailUnknownKey(WINGET_KEYS, "Winget");
}

bool Reader::Tasks(std::string_view value) {
    if (!EqualsIgnoringCase(key, "Task")) return FailUnknownKey(TASKS_KEYS, "Tasks");
    // Up to three parts: the name, an optional description and an optional flag.
    const auto parts = SplitTrimmed(value, '|');
    if (parts.size() > 3) return Fail("expected NAME [| DESCRIPTION] [| unchecked]");
    TaskRule task;
    task.place = ProjectPlace{line, key};
    task.name = parts[0];
    if (!format::IsTaskName(task.name))
        return Fail("a task's name is 1 to " + std::to_string(format::MAX_TASK_NAME) +
                    " letters, digits, _ and -: the name /TASKS= gives");
    // The built-in Desktop and Startup tasks may omit a description; any other task needs the text
    // of its check box.
    const bool builtIn = EqualsIgnoringCase(task.name, format::TASK_DESKTOP) || EqualsIgnoringCase(task.name, format::TASK_STARTUP);
    if (parts.size() > 1) task.description = parts[1];
    if (task.description.empty() && !builtIn)
        return Fail("the task needs a description: the text of its check box");
    // An empty third part leaves checked at its default; only "checked" or "unchecked" is accepted
    // otherwise.
    if (parts.size() > 2 && !parts[2].empty()) {
        if (!EqualsIgnoringCase(parts[2], "unchecked") && !EqualsIgnoringCase(parts[2], "checked"))
            return Fail("unknown flag " + Quoted(parts[2]) + ": expected unchecked or checked");
        task.checked = EqualsIgnoringCase(parts[2], "checked");
    }
    // Names are compared without regard to case, matching how /TASKS= and task= conditions find
    // them.
    for (const TaskRule& other : project.tasks)
        if (EqualsIgnoringCase(other.name, task.name))
            return Fail("the task " + task.name + " is named twice (first on line " + std::to_string(other.place.line) + ")");
    // Checked after the duplicate test, so the error for a name given twice takes precedence over
    // the count limit.
    if (project.tasks.size() >= format::MAX_TASKS)
        return Fail("at most " + std::to_string(format::MAX_TASKS) + " tasks fit on the page");
    project.tasks.push_back(std::move(task));
    return true;
}

bool Reader::Run(std::string_view value, std::vector<RunRule>& rules, std::string_view sectionName) {
    if (!EqualsIgnoringCase(key, "Program")) return FailUnknownKey(RUN_KEYS, sectionName);
    const auto parts = SplitTrimmed(value, '|');
    // The target is the first part; the other parts are field=value pairs in any order.
    if (parts.empty() || parts[0].empty())
        return Fail("expected TARGET [| arguments=...] [| silentargs=...] [| wait=yes] [| success=0,3010] "
                    "[| condition=...] [| progress=...]");
    RunRule rule;
    rule.place = ProjectPlace{line, "Program"};
    format::RunEntry& entry = rule.entry;
    entry.program = parts[0];
    // A full path here means a drive letter, a colon and a backslash, as in "C:\Tools\x.exe"; a
    // relative path is refused.
    const bool fullPath = entry.program.size() > 2 && entry.program[1] == ':' && entry.program[2] == '\\';
    if (entry.program.front() != '<' && !fullPath)
        return Fail("a program is a path headed by a path macro (<InstallFolder>\\setup.exe) or a full path");
    if (!CheckDestination(entry.program)) return false;
    if (entry.program.size() > PATH_FIELD_MAX)
        return Fail("the path is longer than " + std::to_string(PATH_FIELD_MAX) + " characters");
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::size_t equals = parts[i].find('=');
        if (equals == std::string::npos) return Fail("expected field=value, not " + Quoted(parts[i]));
        const std::string name(TrimBlanks(std::string_view(parts[i]).substr(0, equals)));
        const std::string fieldValue(TrimBlanks(std::string_view(parts[i]).substr(equals + 1)));
        // The length limit applies to every field before its name is checked, so an overlong
        // unknown field reports its length first.
        if (fieldValue.size() > RUN_TEXT_MAX)
            return Fail(name + ": at most " + std::to_string(RUN_TEXT_MAX) + " characters");
        std::string problem;
        if (EqualsIgnoringCase(name, "arguments")) entry.arguments = fieldValue;
        else if (EqualsIgnoringCase(name, "silentargs")) entry.silentArguments = fieldValue;
        else if (EqualsIgnoringCase(name, "wait")) {
            if (!ParseBool(fieldValue, entry.wait)) return Fail("wait: expected yes or no");
        } else if (EqualsIgnoringCase(name, "success")) {
            if (!format::ParseSuccessCodes(fieldValue, entry.successCodes, problem)) return Fail("success: " + problem);
        } else if (EqualsIgnoringCase(name, "condition")) {
            format::RunCondition condition;
            // The condition is parsed only to check its form; the entry keeps the text as written.
            if (!format::ParseRunCondition(fieldValue, condition, problem)) return Fail("condition: " + problem);
            entry.condition = fieldValue;
        } else if (EqualsIgnoringCase(name, "progress")) entry.progress = fieldValue;
        else return Fail("unknown field " + Quoted(name) + Suggestion(name, RUN_FIELDS));
    }
    // Without wait=yes the success list must be a single 0; any other list, such as
    // success=0,3010, fails because no exit code can be read.
    if (!entry.wait && (entry.successCodes.size() != 1 || entry.successCodes[0] != 0))
        return Fail("success: exit codes are checked only when the setup waits (wait=yes)");
    rules.push_back(std::move(rule));
    return true;
}

bool Reader::Delete(std::string_view value) {
    if (!EqualsIgnoringCase(key, "Path")) return FailUnknownKey(DELETE_KEYS, "Delete");
    // Empty paths are refused here, before the macro and delete-entry checks.
    if (value.empty()) return Fail("expected a path headed by a path macro, such as <InstallFolder>\\old\\*.dll");
    if (value.find_first_of(";|") != std::string_view::npos) return Fail("a path can't hold \";\" or \"|\"");
    if (!value.empty() && value.front() == '<' && !CheckDestination(value)) return false;
    // CheckDeleteEntry decides which path forms are allowed, and its problem code is turned into
    // the message shown.
    if (const format::DeleteEntryProblem problem = format::CheckDeleteEntry(value);
        problem != format::DeleteEntryProblem::None)
        return Fail(format::DescribeDeleteEntryProblem(problem));
    if (value.size() > PATH_FIELD_MAX) return Fail("the path is longer than " + std::to_string(PATH_FIELD_MAX) + " characters");
    // Entries keep the order of their lines and their place, for later messages.
    project.deletions.push_back({std::string(value), ProjectPlace{line, key}});
    return true;
}

bool Reader::Setup(std::string_view value) {
    auto& p = project;
    if (EqualsIgnoringCase(key, "Name")) {
        // The name also gives the defaults of Id, Group and Folder at the end of parsing, so it
        // must be a valid folder and key name.
        if (value.empty()) return Fail("the application needs a name");
        if (value.find_first_of("\\/:*?\"<>|;") != std::string_view::npos)
            return Fail("a name can't hold any of \\ / : * ? \" < > | ; (it names folders and keys)");
        // Held to half the path field, as are Id and Group.
        return PutText(p.name, value, PATH_FIELD_MAX / 2);
    }
    if (EqualsIgnoringCase(key, "Version")) return PutText(p.version, value, PATH_FIELD_MAX);
    if (EqualsIgnoringCase(key, "Publisher")) return PutText(p.publisher, value, PATH_FIELD_MAX);
    if (EqualsIgnoringCase(key, "Id")) {
        if (value.empty() || value.find_first_of("\\/;|") != std::string_view::npos)
            return Fail("an id is a registry key name: not empty, no \\ / ; |");
        return PutText(p.id, value, PATH_FIELD_MAX / 2);
    }
    // The macro check runs first; a path with an unknown head fails without the length being
    // checked.
    if (EqualsIgnoringCase(key, "Folder")) return CheckDestination(value) && PutText(p.folder, value, PATH_FIELD_MAX);
    if (EqualsIgnoringCase(key, "Group")) {
        if (value.find_first_of("/:*?\"<>|;") != std::string_view::npos)
            return Fail("a group name can't hold any of / : * ? \" < > | ;");
        return PutText(p.group, value, PATH_FIELD_MAX / 2);
    }
    if (EqualsIgnoringCase(key, "Compression")) {
        std::string reason;
        if (!ParseCompressionChoice(value, p.compression, reason)) return Fail(reason);
        return true;
    }
    if (EqualsIgnoringCase(key, "MaxCabinetSize")) {
        // 0 means no limit; anything above UINT32_MAX / 2 (just under 2 GiB) is refused, even when
        // ParseSize accepted it.
        if (!ParseSize(value, p.maxCabinetSize) || p.maxCabinetSize > UINT32_MAX / 2)
            return Fail("expected a size such as 650M, 1440K or 0 (no limit), under 2 GiB");
        return true;
    }
    if (EqualsIgnoringCase(key, "ExistingFiles")) {
        // The package's rules by number; "update" is rule 0 with newer versions kept.
        static constexpr std::string_view RULES[] = {"replace", "keep", "keep-newer", "ask", "ask-newer", "update"};
        static constexpr int UPDATE = 5;
        for (int i = 0; i <= UPDATE; ++i)
            if (EqualsIgnoringCase(value, RULES[i])) {
                // E.g. "keep-newer" gives rule 2, and "update" gives rule 0 with keepNewerVersions
                // set.
                p.existingFileRule = i == UPDATE ? 0 : i;
                p.keepNewerVersions = i == UPDATE;
                return true;
            }
        return Fail("expected update, replace, keep, keep-newer, ask or ask-newer" + Suggestion(value, RULES));
    }
    if (EqualsIgnoringCase(key, "ReplaceReadOnly")) {
        if (!ParseBool(value, p.replaceReadOnly)) return Fail("expected yes or no");
        return true;
    }
    if (EqualsIgnoringCase(key, "Launch")) return CheckDestination(value) && PutText(p.launch, value, PATH_FIELD_MAX);
    if (EqualsIgnoringCase(key, "LaunchChecked")) {
        if (!ParseBool(value, p.launchChecked)) return Fail("expected yes or no");
        return true;
    }
    if (EqualsIgnoringCase(key, "Icon")) {
        // A path headed by a macro is a file on the target: the Add/Remove Programs icon alone,
        // as projects wrote it before the setup carried an icon of its own.
        if (!value.empty() && value.front() == '<') return CheckDestination(value) && PutText(p.displayIcon, value, PATH_FIELD_MAX);
        if (value.empty()) return Fail("expected an icon file (.ico)");
        p.icon = value;
        return true;
    }
    if (EqualsIgnoringCase(key, "DisplayIcon"))
        return CheckDestination(value) && PutText(p.displayIcon, value, PATH_FIELD_MAX);
    if (EqualsIgnoringCase(key, "Languages") || EqualsIgnoringCase(key, "LanguageFiles")) return Languages(value);
    if (EqualsIgnoringCase(key, "AppMutex")) {
        // Cleared first, so the list holds only the names of this line.
        p.appMutexes.clear();
        for (const std::string& name : SplitTrimmed(value, ',')) {
            if (name.empty()) return Fail("expected mutex names separated by commas");
            if (name.size() > MUTEX_NAME_MAX || name.find('|') != std::string::npos)
                return Fail("a mutex name has at most " + std::to_string(MUTEX_NAME_MAX) + " characters, no \"|\"");
            p.appMutexes.push_back(name);
        }
        if (p.appMutexes.size() > MAX_APP_MUTEXES)
            return Fail("at most " + std::to_string(MAX_APP_MUTEXES) + " mutex names");
        return true;
    }
    if (EqualsIgnoringCase(key, "BrandText")) {
        // The optional is engaged before the text is checked, so a BrandText line with an empty
        // value still counts as given.
        p.brandText.emplace();
        return PutText(*p.brandText, value, PATH_FIELD_MAX);
    }
    if (EqualsIgnoringCase(key, "Output")) {
        if (value.empty()) return Fail("expected a file name");
        p.output = value;
        return true;
    }
    if (EqualsIgnoringCase(key, "Privileges")) {
        if (EqualsIgnoringCase(value, "admin")) p.admin = true;
        else if (EqualsIgnoringCase(value, "lowest")) p.admin = false;
        else return Fail("expected admin or lowest");
        return true;
    }
    if (EqualsIgnoringCase(key, "Architecture")) {
        if (EqualsIgnoringCase(value, "x64")) p.architecture = Architecture::X64;
        else if (EqualsIgnoringCase(value, "x86")) p.architecture = Architecture::X86;
        else return Fail("expected x64 or x86");
        return true;
    }
    if (EqualsIgnoringCase(key, "Uninstaller")) {
        if (!ParseBool(value, p.uninstaller)) return Fail("expected yes or no");
        return true;
    }
    if (EqualsIgnoringCase(key, "SignTool")) {
        // Only the presence of {file} is checked; the rest of the command is kept as written.
        if (value.find("{file}") == std::string_view::npos)
            return Fail("the command needs {file} where the file to sign goes");
        p.signTool = value;
        return true;
    }
    return FailUnknownKey(SETUP_KEYS, "Setup");
}

bool Reader::Version(std::string_view value) {
    auto& p = project;
    std::string* const fields[] = {&p.company, &p.product, &p.description, &p.copyright, &p.fileVersion, &p.productVersion};
    for (std::size_t i = 0; i < std::size(VERSION_KEYS); ++i) {
        if (!EqualsIgnoringCase(key, VERSION_KEYS[i])) continue;
        // The version is checked as up to four numbers of at most 65535, but it is stored as the
        // text given.
        if (EqualsIgnoringCase(key, "FileVersion")) {
            std::array<uint16_t, 4> numbers{};
            if (!ParseVersionNumbers(value, numbers))
                return Fail("expected up to four numbers of at most 65535, such as 2.4.1.0");
        }
        return PutText(*fields[i], value, VERSION_TEXT_MAX);
    }
    return FailUnknownKey(VERSION_KEYS, "Version");
}

bool Reader::Pages(std::string_view value) {
    if (EqualsIgnoringCase(key, "Language")) {
        // Decides whether the language page is shown.
        if (!ParseBool(value, project.languagePage)) return Fail("expected yes or no");
        return true;
    }
    for (int slot = 0; slot < format::PAGE_SLOT_COUNT; ++slot) {
        if (!EqualsIgnoringCase(key, PAGE_KEYS[slot])) continue;
        PageRule& page = project.pages[slot];
        // The slot is reset, so the line sets the whole page rule and does not merge with
        // defaults.
        page = PageRule{};
        page.place = ProjectPlace{line, std::string(PAGE_KEYS[slot])};
        bool enabled = false;
        // A yes/no value turns a page on or off; any other value is taken as a text file and also
        // enables the page, e.g. "License = eula.rtf".
        if (ParseBool(value, enabled)) {
            // License, BeforeInstall and AfterInstall have no built-in text, so "yes" for them
            // fails and a file must be given instead.
            if (enabled && !PAGE_HAS_BUILT_IN_TEXT[slot])
                return Fail("this page has no built-in text: give a text file (.txt or .rtf)");
            if (!enabled && slot == 4) return Fail("the progress page is where the installation runs; it can't be left out");
            page.enabled = enabled;
        } else {
            page.enabled = true;
            page.textFile = value;
        }
        return true;
    }
    return FailUnknownKey(PAGE_KEYS, "Pages");
}

bool Reader::Background(std::string_view value) {
    auto& p = project;
    if (EqualsIgnoringCase(key, "Kind")) {
        // The numbers are the background kinds stored in the settings: color 0, gradient 1,
        // picture 2.
        if (EqualsIgnoringCase(value, "color")) p.backgroundKind = 0;
        else if (EqualsIgnoringCase(value, "gradient")) p.backgroundKind = 1;
        else if (EqualsIgnoringCase(value, "picture")) p.backgroundKind = 2;
        else return Fail("expected color, gradient or picture");
        return true;
    }
    if (EqualsIgnoringCase(key, "Window")) {
        if (EqualsIgnoringCase(value, "framed")) p.backgroundStyle = 0;
        else if (EqualsIgnoringCase(value, "borderless")) p.backgroundStyle = 1;
        else if (EqualsIgnoringCase(value, "none")) p.backgroundStyle = 2;
        else return Fail("expected framed, borderless or none");
        return true;
    }
    if (EqualsIgnoringCase(key, "Caption")) {
        // Engaged before the length check, so an empty Caption is kept apart from no Caption.
        p.caption.emplace();
        return PutText(*p.caption, value, PATH_FIELD_MAX);
    }
    // The three colour keys share one parse, through a pointer to the field they set.
    uint32_t* color = EqualsIgnoringCase(key, "Color")         ? &p.backgroundColor
                      : EqualsIgnoringCase(key, "TextColor")   ? &p.textColor
                      : EqualsIgnoringCase(key, "ShadowColor") ? &p.shadowColor
                                                               : nullptr;
    if (color) {
        if (!ParseColor(value, *color)) return Fail("expected a colour as #RRGGBB");
        return true;
    }
    // The index is the slot in pictures, matching the order of these four names.
    static constexpr std::string_view PICTURE_KEYS[] = {"Picture", "TrueColorPicture", "Logo", "TrueColorLogo"};
    for (int i = 0; i < 4; ++i)
        if (EqualsIgnoringCase(key, PICTURE_KEYS[i])) {
            p.pictures[i] = value;
            return true;
        }
    if (EqualsIgnoringCase(key, "LogoPlacement")) {
        if (!ParseInt(value, 0, PLACEMENT_MAX, p.logoPlacement)) return FailPlacement();
        return true;
    }
    if (EqualsIgnoringCase(key, "Stretch")) {
        if (!ParseBool(value, p.stretch)) return Fail("expected yes or no");
        return true;
    }
    for (int t = 0; t < 2; ++t) {
        const std::string prefix = "Title" + std::to_string(t + 1);
        // Matches the key by prefix, so "Title2Placement" gives t = 1 and rest = "Placement"; a
        // bare "Title1" sets the text.
        if (key.size() < prefix.size() || !EqualsIgnoringCase(std::string_view(key).substr(0, prefix.size()), prefix))
            continue;
        const std::string_view rest = std::string_view(key).substr(prefix.size());
        // The title is created on its first key, whichever of its keys comes first.
        if (!p.titles[t]) p.titles[t].emplace();
        BackgroundTitle& title = *p.titles[t];
        if (rest.empty()) return PutText(title.text, value, PATH_FIELD_MAX);
        if (EqualsIgnoringCase(rest, "Font")) {
            // Only the count of comma-separated parts is checked, seven, not the form of each
            // part.
            if (SplitTrimmed(value, ',').size() != 7)
                return Fail("expected height, width, weight, italic, underline, strikeout, face name");
            return PutText(title.font, value, FONT_FIELD_MAX);
        }
        if (EqualsIgnoringCase(rest, "Placement")) {
            if (!ParseInt(value, 0, PLACEMENT_MAX, title.placement)) return FailPlacement();
            return true;
        }
        if (EqualsIgnoringCase(rest, "Shadow")) {
            if (!ParseBool(value, title.shadow)) return Fail("expected yes or no");
            return true;
        }
    }
    return FailUnknownKey(BACKGROUND_KEYS, "Background");
}

bool Reader::Files(std::string_view value) {
    if (!EqualsIgnoringCase(key, "File")) return FailUnknownKey(FILES_KEYS, "Files");
    auto parts = SplitTrimmed(value, '|');
    FileRule rule;
    rule.place = ProjectPlace{line, "File"};
    // task= is taken out first, so it may appear anywhere in the entry; the source is then the
    // first remaining part.
    if (!TakeTaskPart(parts, rule.task)) return false;
    rule.source = parts.empty() ? std::string() : parts[0];
    if (rule.source.empty()) return Fail("expected SOURCE [| DESTINATION FOLDER] [| FLAGS]");
    if (parts.size() > 1) rule.destination = parts[1];
    // Checked after the destination is taken, so at most source, destination and flags remain.
    if (parts.size() > 3) return Fail("too many parts: expected SOURCE | DESTINATION FOLDER | FLAGS");
    // An empty destination passes the check.
    if (!CheckDestination(rule.destination)) return false;
    if (parts.size() > 2) {
        static constexpr std::string_view FLAGS[] = {"recursive", "register", "keep"};
        // Flags are separated by blanks and matched without regard to case; repeated blanks give
        // empty parts, which are skipped.
        for (const auto& flag : SplitTrimmed(parts[2], ' ')) {
            if (flag.empty()) continue;
            if (EqualsIgnoringCase(flag, "recursive")) rule.recursive = true;
            else if (EqualsIgnoringCase(flag, "register")) rule.selfRegister = true;
            else if (EqualsIgnoringCase(flag, "keep")) rule.keep = true;
            else return Fail("unknown flag " + Quoted(flag) + Suggestion(flag, FLAGS));
        }
    }
    project.files.push_back(std::move(rule));
    return true;
}

bool Reader::Registry(std::string_view value) {
    if (!EqualsIgnoringCase(key, "Value")) return FailUnknownKey(REGISTRY_KEYS, "Registry");
    auto parts = SplitTrimmed(value, '|');
    RegistryRule rule;
    // task= is taken out first, so the count check below sees only KEY, NAME, DATA and the
    // optional TYPE and flag.
    if (!TakeTaskPart(parts, rule.task)) return false;
    if (parts.size() < 3 || parts.size() > 5) return Fail("expected KEY | NAME | DATA [| TYPE] [| keep] [| task=NAME]");
    rule.place = ProjectPlace{line, "Value"};
    const std::string_view keyPath = parts[0];
    const std::string_view root = format::PathHead(keyPath);
    std::string rootName;
    // The path's head may be a short or a full root name; either way the full name is what gets
    // stored.
    for (const auto& r : ROOTS) {
        const auto fullName = format::NameOfRegistryRoot(r.value);
        if (EqualsIgnoringCase(root, r.name) || EqualsIgnoringCase(root, fullName)) rootName = fullName;
    }
    if (rootName.empty()) {
        std::vector<std::string_view> known;
        for (const auto& r : ROOTS) known.push_back(format::NameOfRegistryRoot(r.value));
        return Fail("unknown root key " + Quoted(root) + Suggestion(root, known));
    }
    // A path that is only the root, or the root and one trailing backslash, has no key under it.
    if (root.size() == keyPath.size() || keyPath.size() == root.size() + 1)
        return Fail("a value needs a key below the root (" + rootName + "\\...)");
    // E.g. a root followed by "\Software\App\" becomes the full root name with "\Software\App"; a
    // trailing backslash is dropped.
    rule.key = rootName + std::string(keyPath.substr(root.size()));
    if (rule.key.back() == '\\') rule.key.pop_back();
    // The default-value name is stored as an empty name.
    rule.name = EqualsIgnoringCase(parts[1], format::DEFAULT_VALUE_NAME) ? std::string() : parts[1];
    rule.data = parts[2];
    for (const auto* field : {&rule.key, &rule.name, &rule.data})
        if (field->find(';') != std::string::npos) return Fail("a registry key, name or data can't hold \";\"");
    // Without a TYPE part, or with an empty one, the value is a string.
    rule.type = format::NameOfRegistryType(format::RegistryValueType::String);
    if (parts.size() > 3 && !parts[3].empty()) {
        const auto type = format::ValueOfName(REGISTRY_TYPES, parts[3]);
        if (!type) {
            std::vector<std::string_view> known;
            for (const auto& t : REGISTRY_TYPES) known.push_back(t.name);
            return Fail("unknown type " + Quoted(parts[3]) + ": expected string, expand, multi, dword or binary" +
                        Suggestion(parts[3], known));
        }
        rule.type = format::NameOfRegistryType(*type);
    }
    if (parts.size() > 4) {
        if (!EqualsIgnoringCase(parts[4], "keep") && !parts[4].empty())
            return Fail("unknown flag " + Quoted(parts[4]) + " (the one flag is keep)");
        // An empty fifth part is allowed and leaves keep unset.
        rule.keep = !parts[4].empty();
    }
    project.registry.push_back(std::move(rule));
    return true;
}

bool Reader::Shortcuts(std::string_view value) {
    int placeIndex = -1;
    // Keys are matched without regard to case; the index found is the ShortcutPlace.
    for (int i = 0; i < SHORTCUT_PLACE_COUNT; ++i)
        if (EqualsIgnoringCase(key, SHORTCUT_KEYS[i])) placeIndex = i;
    if (placeIndex < 0) return FailUnknownKey(SHORTCUT_KEYS, "Shortcuts");
    const auto parts = SplitTrimmed(value, '|');
    if (parts.size() < 2 || parts[0].empty() || parts[1].empty())
        return Fail("expected NAME | TARGET [| field=value ...]");
    ShortcutRule rule;
    rule.where = static_cast<ShortcutPlace>(placeIndex);
    rule.place = ProjectPlace{line, std::string(SHORTCUT_KEYS[placeIndex])};
    rule.name = parts[0];
    if (rule.name.find_first_of("\\/:*?\"<>|;") != std::string::npos)
        return Fail("a shortcut name can't hold any of \\ / : * ? \" < > | ;");
    rule.target = parts[1];
    if (!CheckDestination(rule.target)) return false;
    // The install folder is the working folder unless a folder= field replaces it.
    rule.workingFolder = format::MacroToken(format::PathMacro::InstallFolder);
    for (std::size_t i = 2; i < parts.size(); ++i) {
        const std::size_t equals = parts[i].find('=');
        const std::string name(TrimBlanks(std::string_view(parts[i]).substr(0, equals)));
        const std::string fieldValue =
            equals == std::string::npos ? std::string() : std::string(TrimBlanks(std::string_view(parts[i]).substr(equals + 1)));
        if (equals == std::string::npos) return Fail("expected field=value, not " + Quoted(parts[i]));
        if (fieldValue.find(';') != std::string::npos) return Fail("a shortcut field can't hold \";\"");
        int number = 0;
        if (EqualsIgnoringCase(name, "arguments")) rule.arguments = fieldValue;
        else if (EqualsIgnoringCase(name, "icon")) rule.icon = fieldValue;
        else if (EqualsIgnoringCase(name, "iconindex")) {
            // The number is checked as a non-negative int but stored as the text given.
            if (!ParseInt(fieldValue, 0, INT32_MAX, number)) return Fail("iconindex: expected a number");
            rule.iconIndex = fieldValue;
        } else if (EqualsIgnoringCase(name, "folder")) rule.workingFolder = fieldValue;
        else if (EqualsIgnoringCase(name, "task")) {
            if (!TaskCondition(fieldValue, rule.task)) return false;
        }
        else if (EqualsIgnoringCase(name, "hotkey")) {
            // One character for Ctrl+Alt plus a key, or F1 to F9; "f5" is stored as "F5".
            const bool letter = fieldValue.size() == 1;
            const bool function = fieldValue.size() == 2 && (fieldValue[0] == 'F' || fieldValue[0] == 'f') &&
                                  fieldValue[1] >= '1' && fieldValue[1] <= '9';
            if (!letter && !function) return Fail("hotkey: expected one character or F1 to F9 (Ctrl+Alt is added)");
            rule.hotkey = function ? "F" + fieldValue.substr(1) : fieldValue;
        } else if (EqualsIgnoringCase(name, "show")) {
            // Stored as Windows show-window numbers: 1 normal, 7 minimized, 3 maximized.
            if (EqualsIgnoringCase(fieldValue, "normal")) rule.show = "1";
            else if (EqualsIgnoringCase(fieldValue, "minimized")) rule.show = "7";
            else if (EqualsIgnoringCase(fieldValue, "maximized")) rule.show = "3";
            else return Fail("show: expected normal, minimized or maximized");
        } else return Fail("unknown shortcut field " + Quoted(name) + Suggestion(name, SHORTCUT_FIELDS));
    }
    // Refused for group items only; other places keep both fields.
    if (rule.where == ShortcutPlace::Group && (!rule.hotkey.empty() || !rule.show.empty()))
        return Fail("a program group item has no hotkey or show field");
    project.shortcuts.push_back(std::move(rule));
    return true;
}

bool Reader::Texts(std::string_view value) {
    // The key must name a known setup text; unknown names get a suggestion from the full list.
    const SetupText* text = FindSetupText(key);
    if (!text) {
        std::vector<std::string_view> known;
        for (const auto& t : SetupTexts()) known.push_back(t.name);
        return Fail("unknown text" + Suggestion(key, known));
    }
    // A maxLength of 0 means the text has no limit.
    if (text->maxLength && value.size() > text->maxLength)
        return Fail("the text is " + std::to_string(value.size()) + " characters long; at most " +
                    std::to_string(text->maxLength) + " fit");
    // Without a language the text goes to the project's defaults; otherwise to the texts of the
    // [Texts.CODE] language, in lower case.
    if (textsLanguage.empty()) project.texts[std::string(text->name)] = value;
    else project.languageTexts[textsLanguage][std::string(text->name)] = value;
    return true;
}

// Languages = en, de, ja; LanguageFiles = my-language.txt, other.txt
bool Reader::Languages(std::string_view value) {
    // Both keys share this parser; only Languages items are checked as language codes, while
    // LanguageFiles items are file names.
    std::vector<std::string>& list = EqualsIgnoringCase(key, "Languages") ? project.languages : project.languageFiles;
    // Cleared first, so a line replaces any earlier list.
    list.clear();
    for (std::string& item : SplitTrimmed(value, ',')) {
        if (item.empty()) return Fail("expected a list separated by commas, such as en, de, ja");
        if (&list == &project.languages && !IsLanguageCode(item))
            return Fail("\"" + item + "\" is not a language code (such as de or pt-BR)");
        list.push_back(std::move(item));
    }
    return true;
}

constexpr std::string_view DEFINE_OPEN = "{#";

// The line with each "{#NAME}" replaced by its --define value; the first name that is not
// defined goes into undefined.
void ExpandDefines(std::string_view line, const ProjectDefines& defines, std::string& out, std::string& undefined) {
    out.clear();
    undefined.clear();
    // Walks the line from at, copying text and replacing each reference; it returns only once no
    // "{#" is left.
    for (std::size_t at = 0;;) {
        const std::size_t open = line.find(DEFINE_OPEN, at);
        const std::size_t close = open == std::string_view::npos ? open : line.find('}', open);
        const std::string_view name =
            close == std::string_view::npos ? std::string_view() : line.substr(open + 2, close - open - 2);
        // A "{#" with no "}" after it, or with an invalid name such as "{# x}", is copied through
        // "{#" and the search resumes after it, so later references still expand.
        if (close == std::string_view::npos || !IsDefineName(name)) {
            // Not a reference ("{#" in a text, say): kept as written.
            const std::size_t end = open == std::string_view::npos ? line.size() : open + DEFINE_OPEN.size();
            out.append(line.substr(at, end - at));
            if (open == std::string_view::npos) return;
            at = end;
            continue;
        }
        out.append(line.substr(at, open - at));
        // Names are looked up in lower case; ParseSetupProject lowers the defined names too, so
        // {#Ver} and {#ver} match alike.
        const auto it = defines.find(ToLowerAscii(name));
        if (it != defines.end()) out += it->second;
        else if (undefined.empty()) undefined = name;
        at = close + 1;
    }
}

}  // namespace

// Letters, digits, "_", "." and "-", at least one character: "app.ver" is a name, "" and "a b" are
// not.
bool IsDefineName(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
              c == '-'))
            return false;
    return true;
}

std::string ProjectErrors::Text() const {
    std::string text;
    // Messages are joined one per line.
    for (const auto& e : errors_) text += (text.empty() ? "" : "\n") + e;
    // When more errors were counted than kept, a closing line gives how many are left out.
    if (count_ > errors_.size())
        text += "\n... and " + std::to_string(count_ - errors_.size()) + " more errors (fix these first)";
    return text;
}

std::string ProjectError(const SetupProject& project, const ProjectPlace& place, const std::string& message) {
    // E.g. "proj.ini:12: Name: message"; a line of 0 omits the number and an empty key omits the
    // key.
    std::string text = project.projectPath;
    if (place.line > 0) text += ":" + std::to_string(place.line);
    text += ": ";
    if (!place.key.empty()) text += place.key + ": ";
    return text + message;
}

bool ParseSetupProject(std::string_view text, const std::string& projectPath, SetupProject& project,
                       std::string& error, const ProjectDefines& givenDefines) {
    ProjectDefines defines;
    // Define names are lowered once here so that lookups in ExpandDefines ignore case.
    for (const auto& [name, value] : givenDefines) defines[ToLowerAscii(name)] = value;
    ProjectErrors errors;
    // The project is reset first, so nothing from an earlier parse carries over.
    project = SetupProject{};
    project.projectPath = projectPath;
    const std::size_t slash = projectPath.find_last_of("/\\");
    // The folder holding the project: "C:\p\setup.ini" gives "C:\p", "/setup.ini" gives "/", and a
    // bare name gives ".".
    project.baseFolder = slash == std::string::npos ? "." : projectPath.substr(0, slash == 0 ? 1 : slash);
    // These four pages are on by default; a [Pages] line can turn them off, except the progress
    // page.
    for (const format::PageSlot slot : {format::SLOT_WELCOME, format::SLOT_FOLDER, format::SLOT_PROGRESS, format::SLOT_COMPLETE})
        project.pages[slot].enabled = true;

    // UTF-8 (a byte order mark or none) or UTF-16 with its byte order mark; every text and
    // name goes on as UTF-8.
    std::string decoded, reason;
    std::size_t badLine = 0;
    if (!DecodeTextFile(text, decoded, badLine, reason)) {
        errors.Add(projectPath + ":" + std::to_string(badLine) + ": " + reason);
        error = errors.Text();
        return false;
    }
    // The view now points into decoded, which lives until the function returns.
    text = decoded;

    Reader reader{projectPath, project, errors, Section::None, {}, 0, {}};
    std::string expanded;
    // Keys are "SECTION" + language + "." + lower-case key, e.g. "2.name" for Name in [Setup].
    std::map<std::string, int> seen;  // section.key -> line, for keys that may appear once
    int fileLines = 0;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view line = TrimBlanks(text.substr(0, newline));
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        ++reader.line;
        reader.key.clear();
        // Blank lines and comment lines are skipped before defines are expanded, so a comment
        // never reports an undefined name.
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.find('\0') != std::string_view::npos) {
            reader.Fail("the line holds a zero byte");
            continue;
        }
        std::string undefined;
        ExpandDefines(line, defines, expanded, undefined);
        line = TrimBlanks(expanded);
        // Checked after expansion, since a define value may bring in bytes that are not UTF-8.
        if (!format::IsUtf8(line)) {
            reader.Fail("a --define value is not UTF-8 text");
            continue;
        }
        const auto failUndefined = [&] {
            reader.Fail("{#" + undefined + "} is not defined (give --define " + undefined + "=VALUE)");
        };
        // A line that expands to nothing is skipped, but a missing define on it is still reported.
        if (line.empty()) {
            if (!undefined.empty()) failUndefined();
            continue;
        }
        if (line.front() == '[') {
            // A header with an undefined name becomes Unknown, so its keys are skipped instead of
            // landing in the previous section.
            if (!undefined.empty()) {
                reader.section = Section::Unknown;
                failUndefined();
                continue;
            }
            if (line.back() != ']') {
                reader.section = Section::Unknown;
                reader.Fail("expected [Section]");
                continue;
            }
            // The name between the brackets, with blanks trimmed.
            std::string_view name = TrimBlanks(line.substr(1, line.size() - 2));
            // Reset first, so that a header which is not recognised leaves None for the
            // unknown-section check.
            reader.section = Section::None;
            reader.textsLanguage.clear();
            // [Texts.de]: the texts of one language.
            constexpr std::string_view TEXTS_OF = "Texts.";
            if (name.size() > TEXTS_OF.size() && EqualsIgnoringCase(name.substr(0, TEXTS_OF.size()), TEXTS_OF)) {
                const std::string_view code = name.substr(TEXTS_OF.size());
                if (!IsLanguageCode(code)) {
                    reader.section = Section::Unknown;
                    reader.Fail("[" + std::string(name) + "]: \"" + std::string(code) +
                                "\" is not a language code (such as de or pt-BR)");
                    continue;
                }
                reader.textsLanguage = ToLowerAscii(code);
                // emplace keeps the first line where a language's texts began, even if the same
                // [Texts.CODE] appears again.
                project.languageTextsLines.emplace(reader.textsLanguage, reader.line);
                // "Texts.de" becomes "Texts", dropping the dot as well, so the section lookup
                // below finds it.
                name = name.substr(0, TEXTS_OF.size() - 1);
            }
            std::vector<std::string_view> known;
            for (const auto& s : SECTIONS) {
                known.push_back(s.name);
                if (EqualsIgnoringCase(name, s.name)) reader.section = s.section;
            }
            if (reader.section == Section::None) {
                // Its lines are not read: one error for the section, none for each of its keys.
                reader.section = Section::Unknown;
                reader.Fail("unknown section [" + std::string(name) + "]" + Suggestion(name, known));
            }
            // Remembers the first [Files] header for later messages.
            if (reader.section == Section::Files && project.filesLine == 0) project.filesLine = reader.line;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || TrimBlanks(line.substr(0, equals)).empty()) {
            reader.Fail("expected key = value");
            continue;
        }
        reader.key = TrimBlanks(line.substr(0, equals));
        const std::string_view value = TrimBlanks(line.substr(equals + 1));
        // The key is set before this skip, but lines of an Unknown section give no further errors.
        if (reader.section == Section::Unknown) continue;

        // Sections whose keys may appear once each; the other sections take repeated entry lines.
        const bool single = reader.section == Section::Setup || reader.section == Section::Pages ||
                            reader.section == Section::Background || reader.section == Section::Texts ||
                            reader.section == Section::Version || reader.section == Section::Winget;
        if (single) {
            const std::string id = std::to_string(static_cast<int>(reader.section)) + reader.textsLanguage + "." +
                                   ToLowerAscii(reader.key);
            // The duplicate check runs before the handler and before the undefined-define check,
            // so a second line fails even when the first one was wrong.
            if (const auto it = seen.find(id); it != seen.end()) {
                reader.Fail("set twice (first on line " + std::to_string(it->second) + ")");
                continue;
            }
            // Recorded whether or not the value turns out valid, which the required-key checks
            // below rely on.
            seen[id] = reader.line;
        }
        if (!undefined.empty()) {
            failUndefined();
            continue;
        }
        bool ok = false;
        switch (reader.section) {
        case Section::Unknown: break;
        // Fail returns false, so ok stays false here as well.
        case Section::None: ok = reader.Fail("a setting before the first [Section]"); break;
        case Section::Setup: ok = reader.Setup(value); break;
        case Section::Pages: ok = reader.Pages(value); break;
        case Section::Background: ok = reader.Background(value); break;
        case Section::Files:
            ++fileLines;
            ok = reader.Files(value);
            break;
        case Section::Registry: ok = reader.Registry(value); break;
        case Section::Shortcuts: ok = reader.Shortcuts(value); break;
        case Section::Uninstall:
            if (!EqualsIgnoringCase(reader.key, "Remove")) ok = reader.FailUnknownKey(UNINSTALL_KEYS, "Uninstall");
            else if (value.empty() || value.find_first_of(";|") != std::string_view::npos)
                ok = reader.Fail("expected a path without \";\" or \"|\"");
            else if ((ok = reader.CheckDestination(value))) project.extraRemovals.emplace_back(value);
            break;
        case Section::Texts: ok = reader.Texts(value); break;
        case Section::Delete: ok = reader.Delete(value); break;
        case Section::Version: ok = reader.Version(value); break;
        case Section::Run: ok = reader.Run(value, project.runs, "Run"); break;
        case Section::UninstallRun: ok = reader.Run(value, project.uninstallRuns, "UninstallRun"); break;
        case Section::Tasks: ok = reader.Tasks(value); break;
        case Section::Winget: ok = reader.Winget(value); break;
        }
        // Only values that were accepted are recorded in places.
        if (!ok) continue;
        if (single && reader.section != Section::Texts) {
            // The Section is turned back into its name through the shared order of the enum and
            // SECTIONS.
            const std::string sectionName(SECTIONS[static_cast<int>(reader.section) - static_cast<int>(Section::Setup)].name);
            project.places[ToLowerAscii(sectionName) + "." + ToLowerAscii(reader.key)] =
                ProjectPlace{reader.line, reader.key};
        }
    }

    reader.line = 0;
    reader.key.clear();
    // A required key that was given but wrong has its error already.
    const auto given = [&](Section section, std::string_view key) {
        // Uses the same id form as the seen map; [Setup] has no language part, so none is added.
        return seen.contains(std::to_string(static_cast<int>(section)) + "." + std::string(key));
    };
    // A Name that was given but refused already has its own error, so "needs Name" is reported
    // only when the key never appeared.
    if (project.name.empty() && !given(Section::Setup, "name")) reader.Fail("[Setup] needs Name = the application's name");
    if (project.version.empty() && !given(Section::Setup, "version"))
        reader.Fail("[Setup] needs Version = the application's version");
    // fileLines counts every File line, accepted or not, so a bad File line does not also bring
    // the missing-files error.
    if (project.files.empty() && fileLines == 0) reader.Fail("[Files] needs at least one File = SOURCE line");
    // Every task= names a task of [Tasks]; a Desktop or Startup shortcut depends on the built-in
    // task of its place when the project offers it.
    const auto offered = [&](std::string_view name) {
        for (const TaskRule& task : project.tasks)
            if (EqualsIgnoringCase(task.name, name)) return true;
        return false;
    };
    const auto checkTask = [&](const std::string& task, const ProjectPlace& place) {
        // A "!" is removed before the lookup, so task=!NAME needs NAME to exist too.
        const std::string_view name = !task.empty() && task.front() == '!' ? std::string_view(task).substr(1) : std::string_view(task);
        if (!task.empty() && !offered(name))
            errors.Add(ProjectError(project, place, "task=" + task + ": no such task in [Tasks]"));
    };
    for (const FileRule& rule : project.files) checkTask(rule.task, rule.place);
    for (const RegistryRule& rule : project.registry) checkTask(rule.task, rule.place);
    for (ShortcutRule& rule : project.shortcuts) {
        // A Desktop or Startup shortcut without its own task= is tied to the built-in task of its
        // place, but only when [Tasks] offers that task.
        if (rule.task.empty() && rule.where == ShortcutPlace::Desktop && offered(format::TASK_DESKTOP))
            rule.task = format::TASK_DESKTOP;
        if (rule.task.empty() && rule.where == ShortcutPlace::Startup && offered(format::TASK_STARTUP))
            rule.task = format::TASK_STARTUP;
        checkTask(rule.task, rule.place);
    }
    // The defaults are taken from the name, so they are filled only after all lines are read.
    if (project.id.empty()) project.id = project.name;
    if (project.group.empty()) project.group = project.name;
    if (project.folder.empty())
        project.folder = std::string(format::MacroToken(format::PathMacro::ProgramFiles)) + "\\" + project.name;
    if (project.output.empty()) project.output = "setup.exe";
    error = errors.Text();
    // error holds every message, joined; the result is true only when none was recorded.
    return errors.empty();
}

}  // namespace builder
