/*
 * Puts a language chosen for the run into a loaded setup package. ChooseRunLanguage picks among
 * the package's language records by the requested code or else by the interface language.
 * ApplyPackageLanguage rebuilds the string table with each named text in that language, patches
 * the launch checkbox caption and the registry text's language value, then writes and parses a new
 * package and replaces the old one only when that parse succeeds. NamedText looks up the kept
 * texts by name. SpeakTasksInLanguage later renders the tasks page and the built-in task
 * descriptions in the run's language.
 */
#include "install/core/package_language.h"

#include <cstring>
#include <utility>

#include "format/package_records.h"
#include "format/run_entry.h"
#include "format/setup_tasks.h"
#include "format/setup_text_names.h"

namespace {

// The names of the texts the string table holds, where they stand in it. The names are those
// of a project's [Texts], which the build tool writes into the language records.
constexpr std::string_view PAGE_TITLE_NAMES[PAGE_SLOT_COUNT] = {
    "WelcomeTitle", "LicenseTitle", "BeforeInstallTitle", "FolderTitle", "ProgressTitle", "AfterInstallTitle", "FinishTitle"};
constexpr std::string_view WELCOME_LINE_NAMES[format::WELCOME_LINE_COUNT] = {"WelcomeLine2", "WelcomeLine3", "WelcomeLine4",
                                                                            "WelcomeLine5", "WelcomeLine6"};
// The message codes' names, each followed by "Caption" and "Text".
constexpr std::string_view MESSAGE_NAMES[format::MESSAGE_CODE_COUNT] = {
    "CancelSetup", "FileExists",  "ReadOnlyFile", "NewerFile", "FolderError",       "FileMissing",
    "ReadError",   "DiskFull",    "DeleteError",  "OutOfMemory", "ExtractionStopped", "WriteError",
    "StartError",  "UnexpectedError", "Finished", "Restart",   "DamagedSetup"};
constexpr std::string_view LAUNCH_CHECKBOX_NAME = "LaunchCheckbox";

// A text's name and the address of its string in the package text; strings are matched by this
// address, not by content.
struct TextPlace {
    std::string name;
    const char* at;  // the string in the package's text
};

// Only the folder, progress and finish slots have a heading and body entry.
std::vector<TextPlace> TextPlaces(const SetupStrings& s) {
    std::vector<TextPlace> places;
    const auto add = [&places](std::string_view name, const char* at) { places.push_back({std::string(name), at}); };
    for (int slot = 0; slot < PAGE_SLOT_COUNT; ++slot) add(PAGE_TITLE_NAMES[slot], s.PageTitle[slot]);
    for (const auto& [slot, name] : {std::pair{SLOT_FOLDER, "Folder"}, {SLOT_PROGRESS, "Progress"}, {SLOT_COMPLETE, "Finish"}}) {
        add(std::string(name) + "Heading", s.PageHeading[slot]);
        add(std::string(name) + "Body", s.PageBody[slot]);
    }
    const char* const welcome[] = {s.WelcomeLine2, s.WelcomeLine3, s.WelcomeLine4, s.WelcomeLine5, s.WelcomeLine6};
    for (int i = 0; i < format::WELCOME_LINE_COUNT; ++i) add(WELCOME_LINE_NAMES[i], welcome[i]);
    add("OkButton", s.OkCaption);
    add("CancelButton", s.CancelCaption);
    add("IgnoreButton", s.IgnoreCaption);
    add("YesButton", s.YesCaption);
    add("NoButton", s.NoCaption);
    add("BrowseButton", s.BrowseCaption);
    add("YesToAllButton", s.YesToAllCaption);
    for (int code = 0; code < format::MESSAGE_CODE_COUNT; ++code) {
        add(std::string(MESSAGE_NAMES[code]) + "Caption", s.MessageCaption[code]);
        add(std::string(MESSAGE_NAMES[code]) + "Text", s.MessageText[code]);
    }
    add("BrowseTitle", s.BrowseTitle);
    add("BrowseFoldersLabel", s.BrowseDirectoriesLabel);
    add("BrowseDrivesLabel", s.BrowseDrivesLabel);
    add("RestartNowButton", s.RestartNowCaption);
    add("RestartLaterButton", s.RestartLaterCaption);
    return places;
}

// The registry text with the data of the value "KEY;Language;DATA;TYPE" set to the id.
std::string WithLanguageValue(std::string_view registry, std::string_view key, format::LanguageId id) {
    const std::string head = std::string(key) + ";" + format::LANGUAGE_VALUE_NAME + ";";
    std::string text(registry);
    // Only the first match that begins the text or follows a '|' is changed: with key K,
    // "A|K;name;old;T" becomes "A|K;name;<id>;T". A match with no ';' after its data leaves the
    // text unchanged.
    for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        if (at != 0 && text[at - 1] != '|') continue;  // the key must begin an entry
        const std::size_t data = at + head.size();
        const std::size_t end = text.find(';', data);
        if (end == std::string::npos) break;
        text.replace(data, end - data, std::to_string(id));
        break;
    }
    return text;
}

}  // namespace

bool ReadPackageLanguages(const SetupPackage& package, std::vector<format::LanguageTexts>& languages) {
    return format::ReadLanguageRecords(package.records, format::PACKAGE_RECORD_LANGUAGE, languages);
}

std::size_t ChooseRunLanguage(const std::vector<format::LanguageTexts>& languages, const LanguageRequest& request,
                              bool& unknownCode) {
    // An unknown code is reported through unknownCode, and the choice then falls back to the
    // interface language.
    unknownCode = false;
    if (!request.code.empty()) {
        if (const auto index = format::FindLanguageCode(languages, request.code)) return *index;
        unknownCode = true;
    }
    const format::LanguageId wanted[] = {request.userInterfaceLanguage};
    return format::ChooseLanguage(languages, wanted);
}

bool ApplyPackageLanguage(SetupPackage& package, std::size_t index) {
    std::vector<format::LanguageTexts> languages;
    if (!ReadPackageLanguages(package, languages) || index >= languages.size()) return false;
    const format::LanguageTexts& language = languages[index];

    // The string table, string by string, each text of the language in its place.
    uint32_t tableEnd = 0;
    if (!format::WalkSetupStrings(package, &tableEnd)) return false;
    // The end is clamped so that the walk and the copy below stay inside the text.
    if (tableEnd > package.textLength) tableEnd = package.textLength;
    std::vector<std::pair<const char*, std::string_view>> replacements;
    for (const TextPlace& place : TextPlaces(package.strings))
        if (const auto text = language.Find(place.name)) replacements.emplace_back(place.at, *text);
    const char* const text = package.text.get();
    std::string strings;
    // Each NUL-terminated string is taken as it is unless its start address matches a place; when
    // two places share one address, the later replacement wins.
    for (const char* s = text; s < text + tableEnd; s += std::strlen(s) + 1) {
        std::string_view value = s;
        for (const auto& [at, replacement] : replacements)
            if (at == s) value = replacement;
        strings.append(value);
        strings.push_back('\0');
    }
    // The bytes after the string table are kept unchanged, behind the rebuilt strings.
    strings.append(text + tableEnd, package.textLength - tableEnd);

    SetupSettings settings = package.settings;
    // The caption is replaced only when it fits with room for its terminator; a longer one leaves
    // the package's caption.
    if (const auto caption = language.Find(LAUNCH_CHECKBOX_NAME); caption && caption->size() < sizeof settings.LaunchCheckboxCaption) {
        std::memset(settings.LaunchCheckboxCaption, 0, sizeof settings.LaunchCheckboxCaption);
        std::memcpy(settings.LaunchCheckboxCaption, caption->data(), caption->size());
    }
    std::string_view blocks[PACKAGE_BLOCK_COUNT];
    for (int id = 0; id < PACKAGE_BLOCK_COUNT; ++id)
        blocks[id] = std::string_view(reinterpret_cast<const char*>(package.blocks[id].data.get()), package.blocks[id].length);
    std::string registry;
    std::string key;
    if (format::FindRecordText(package.records, format::PACKAGE_RECORD_LANGUAGE_KEY, key) && !key.empty()) {
        const std::string_view current = blocks[RegistryText];
        // The registry text is cut at its first NUL; without a language key record, the block is
        // passed on unchanged.
        registry = WithLanguageValue(current.substr(0, std::min(current.size(), current.find('\0'))), key, language.id);
        blocks[RegistryText] = registry;
    }

    // What the wizard looks up by name: every text of the language (copies: the views go
    // with the package).
    std::map<std::string, std::string, std::less<>> namedTexts;
    // Copied because the views point into the package that is about to be replaced.
    for (const auto& [name, value] : language.texts) namedTexts.emplace(std::string(name), std::string(value));
    std::string code(language.code);
    const format::LanguageId id = language.id;

    SetupPackage applied;
    // On a failed parse the function returns false with the package left as it was.
    if (!ParseSetupPackage(PackageFileBytes(blocks, settings, strings), applied)) return false;
    applied.languageCode = std::move(code);
    applied.languageId = id;
    applied.namedTexts = std::move(namedTexts);
    package = std::move(applied);
    return true;
}

std::string NamedText(const SetupPackage& package, std::string_view name, std::string_view fallback) {
    const auto it = package.namedTexts.find(name);
    return std::string(it != package.namedTexts.end() ? std::string_view(it->second) : fallback);
}

void SpeakTasksInLanguage(SetupPackage& package) {
    std::vector<format::LanguageTexts> languages;
    // Nothing changes when there are no tasks, no language records, or the run's code is not among
    // them.
    if (package.tasks.tasks.empty() || !ReadPackageLanguages(package, languages) || languages.empty()) return;
    const auto chosen = format::FindLanguageCode(languages, package.languageCode);
    if (!chosen) return;
    const std::string application = package.strings.ApplicationName ? package.strings.ApplicationName : "";
    // A text as the build tool put it on the page: "%s" stands for the application's name.
    const auto rendered = [&](const format::LanguageTexts& language, std::string_view name) -> std::optional<std::string> {
        const auto text = language.Find(name);
        if (!text) return std::nullopt;
        return format::FillPlaceholders(*text, {application});
    };
    const format::LanguageTexts& speaking = languages[*chosen];
    format::TaskPage& page = package.tasks;
    // Each page text is replaced only when the language has it.
    for (const auto& [name, text] : {std::pair{"TasksTitle", &page.title}, std::pair{"TasksHeading", &page.heading},
                                     std::pair{"TasksBody", &page.body}})
        if (auto value = rendered(speaking, name)) *text = std::move(*value);
    // A built-in task whose description is the package's first language's built-in text speaks
    // the run's language; a vendor's own description stays as the vendor wrote it.
    for (format::SetupTask& task : page.tasks) {
        std::string lower = task.name;
        // ASCII-only lowercasing, so the task name matches whatever its case.
        for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        const char* name = lower == format::TASK_DESKTOP   ? "TaskDesktop"
                           : lower == format::TASK_STARTUP ? "TaskStartup"
                                                           : nullptr;
        if (!name) continue;
        const auto first = rendered(languages.front(), name);
        // A description that differs from the first language's rendered text is the vendor's own
        // and is kept.
        if (!first || *first != task.description) continue;
        if (auto value = rendered(speaking, name)) task.description = std::move(*value);
    }
}
