/*
 * Turns a parsed SetupProject into a DerivedSetup. That covers the package description the setup
 * program reads, the files to compress, the uninstaller's strings and records, the version
 * resources of the three programs, and warnings. DeriveSetup drives everything. It chooses the
 * languages, expands each [Files] rule into destinations and cabinet names, builds the removal and
 * registry lists, then fills settings, pages, background, brands, texts, runs and tasks, and
 * finally sizes the uninstaller block. Errors are gathered in a ProjectErrors so that one run can
 * report many, and settings are written only once none were found. UninstallKey, BrandText and
 * ProjectText sit outside the anonymous namespace; everything else is internal.
 */
#include "builder/setup_derive.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "builder/code_page.h"
#include "builder/file_names.h"
#include "builder/language_table.h"
#include "builder/setup_texts.h"
#include "builder/text_util.h"
#include "format/cabinet_format.h"
#include "format/extension_records.h"
#include "format/installed_list.h"
#include "format/language_records.h"
#include "format/package_records.h"
#include "format/registry_names.h"
#include "format/run_entry.h"
#include "format/safe_name.h"
#include "format/setup_tasks.h"
#include "format/text_encoding.h"
#include "format/uninstall_records.h"
#include "format/utf8.h"

namespace builder {
namespace fs = std::filesystem;
namespace {

// The longest text a path field can hold, one byte short of the field for the terminator;
// CheckLength compares against it.
constexpr std::size_t PATH_TEXT_MAX = format::PATH_FIELD_SIZE - 1;  // the setup program's path buffers
// Macro heads start with '<'; DestinationFolder and CreatedFolders test for that character.
const std::string INSTALL_FOLDER_MACRO(format::MacroToken(format::PathMacro::InstallFolder));
constexpr uint64_t KILOBYTE = 1024;
constexpr int SHOW_NORMAL = 1;  // SW_SHOWNORMAL
constexpr uint16_t DOS_EPOCH_YEAR = 1980;
constexpr uint16_t DOS_DATE_DEFAULT = 0x21;  // 1980-01-01, for a time before the DOS epoch

// The search resumes after the inserted text, so a replacement that contains the pattern is never
// replaced again.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A string copy of format::PathHead's result. It is compared with the install folder's macro to
// decide where a path lies.
std::string Head(std::string_view path) { return std::string(format::PathHead(path)); }

// A destination folder as written (relative, ".", or headed by a macro) in the package's form:
// headed by a macro or a drive, backslashes, no trailing backslash.
std::string DestinationFolder(std::string folder) {
    // Examples: "bin/" becomes MACRO\bin, "./docs" becomes MACRO\docs, and "." or "\" becomes the
    // install folder itself. "C:\Tools", "\\server\share" and a macro-headed path are returned as
    // they are, apart from slashes and trailing backslashes.
    std::replace(folder.begin(), folder.end(), '/', '\\');
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    if (folder.empty() || folder == ".") return INSTALL_FOLDER_MACRO;
    if (folder.front() == '<' || (folder.size() > 1 && folder[1] == ':') || folder.starts_with("\\\\")) return folder;
    if (folder.starts_with(".\\")) folder.erase(0, 2);
    return std::string(INSTALL_FOLDER_MACRO) + "\\" + folder;
}

// The path of a project-relative source on this system.
fs::path SourcePath(const SetupProject& project, std::string_view source) {
    std::string s(source);
    std::replace(s.begin(), s.end(), '\\', '/');
    fs::path path = PathOfText(s);
    if (path.is_absolute()) return path;
    return PathOfText(project.baseFolder) / path;
}

// Greedy matching with one backtrack point, the last '*'. On a mismatch, the star takes one more
// name character and matching resumes after it. Characters are compared byte for byte. Trace "a*c"
// against "abc": a matches a. The star is recorded. c fails against b, so the star takes b. c
// matches c, and the pattern is used up: a match.
bool Matches(std::string_view pattern, std::string_view name) {
    // '*' any run, '?' one character; letters compared as the file system names them.
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++, starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1, n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// Packed DOS date and time of a file's modification time, in UTC (so that the same files give
// the same cabinet on every machine).
void DosTime(const fs::path& path, uint16_t& date, uint16_t& time) {
    std::error_code ec;
    const auto written = fs::last_write_time(path, ec);
    // Any failure below leaves 1980-01-01 00:00.
    date = DOS_DATE_DEFAULT;
    time = 0;
    if (ec) return;
    const auto system = std::chrono::file_clock::to_sys(written);
    const std::time_t t = std::chrono::system_clock::to_time_t(system);
    std::tm parts{};
#ifdef _WIN32
    if (gmtime_s(&parts, &t) != 0) return;
#else
    if (!gmtime_r(&t, &parts)) return;
#endif
    const int year = parts.tm_year + 1900;
    // Seven bits hold year offsets 0 to 127, so only 1980 to 2107 can be stored; other years keep
    // the default.
    if (year < DOS_EPOCH_YEAR || year > DOS_EPOCH_YEAR + 127) return;
    date = static_cast<uint16_t>(((year - DOS_EPOCH_YEAR) << 9) | ((parts.tm_mon + 1) << 5) | parts.tm_mday);
    time = static_cast<uint16_t>((parts.tm_hour << 11) | (parts.tm_min << 5) | (parts.tm_sec / 2));
}

// A name that is not UTF-8, for a message: its ASCII as it is, every other byte as \xNN.
std::string DescribeBytes(std::string_view bytes) {
    std::string text = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            static constexpr char HEX[] = "0123456789ABCDEF";
            text += "\\x";
            text += HEX[byte >> 4];
            text += HEX[byte & 0xF];
        }
    }
    return text + "\"";
}

// Whole file as raw bytes. A failed open or a bad stream returns false; reaching the end does not.
bool ReadWholeFile(const fs::path& path, std::string& contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// One source file found for a rule, with its path on disk, its name relative to the rule's folder
// and its size in bytes.
struct FoundFile {
    fs::path path;
    std::string relative;  // below the wildcard's folder, "\" separated
    uint64_t size;
};

// Without a wildcard, the source is one file whose relative name is its own file name. With one,
// the pattern is matched against file names in the folder, or in every subfolder when recursive.
// For example "lib\*.dll" taken recursively yields "x.dll" and "sub\y.dll". Results are appended
// to found, and only this rule's share is checked and sorted.
bool ExpandSource(const SetupProject& project, const FileRule& rule, std::vector<FoundFile>& found, std::string& error) {
    const fs::path full = SourcePath(project, rule.source);
    const std::string pattern = TextOfPath(full.filename());
    const bool wildcard = pattern.find_first_of("*?") != std::string::npos;
    std::error_code ec;
    if (!wildcard) {
        // A plain folder name is refused, and the message shows the wildcard form to use.
        if (fs::is_directory(full, ec)) {
            error = ProjectError(project, rule.place,
                                 rule.source + " is a folder: write " + rule.source + "\\* | ... | recursive to install what it holds");
            return false;
        }
        if (!fs::is_regular_file(full, ec)) {
            error = ProjectError(project, rule.place, "source file not found: " + TextOfPath(full));
            return false;
        }
        found.push_back({full, TextOfPath(full.filename()), static_cast<uint64_t>(fs::file_size(full, ec))});
        return true;
    }
    const fs::path folder = full.parent_path();
    // Only the last part may hold '*' or '?'.
    if (TextOfPath(folder).find_first_of("*?") != std::string::npos) {
        error = ProjectError(project, rule.place, "a wildcard may stand only in the last part of the source");
        return false;
    }
    if (!fs::is_directory(folder, ec)) {
        error = ProjectError(project, rule.place, "source folder not found: " + TextOfPath(folder));
        return false;
    }
    // consider sets the same ec that the listing loop tests. A failure inside it, such as in
    // computing a relative path, therefore also ends the listing with the "can't list" error.
    auto consider = [&](const fs::directory_entry& entry) {
        if (!entry.is_regular_file(ec) || !Matches(pattern, TextOfPath(entry.path().filename()))) return;
        std::string relative = TextOfPath(fs::relative(entry.path(), folder, ec).generic_u8string());
        std::replace(relative.begin(), relative.end(), '/', '\\');
        found.push_back({entry.path(), relative, static_cast<uint64_t>(entry.file_size(ec))});
    };
    // Marks where this rule's entries begin in found.
    const std::size_t first = found.size();
    if (rule.recursive) {
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) consider(*it);
    } else {
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) consider(*it);
    }
    if (ec) {
        error = ProjectError(project, rule.place, "can't list " + TextOfPath(folder) + ": " + ec.message());
        return false;
    }
    // A pattern that matches nothing is an error, not an empty install.
    if (found.size() == first) {
        error = ProjectError(project, rule.place, "no file matches " + rule.source);
        return false;
    }
    // Directory order differs between systems; the setup must not.
    std::sort(found.begin() + static_cast<std::ptrdiff_t>(first), found.end(),
              [](const FoundFile& a, const FoundFile& b) { return a.relative < b.relative; });
    return true;
}

// The name a file gets in the cabinet (and so in the setup's work folder): its path below the
// install folder, or "~" and the macro's name for files that go elsewhere.
std::string CabinetName(const std::string& destination) {
    const std::string prefix = std::string(INSTALL_FOLDER_MACRO) + "\\";
    if (destination.size() > prefix.size() && EqualsIgnoringCase(destination.substr(0, prefix.size()), prefix))
        return destination.substr(prefix.size());
    std::string name = "~";
    for (char c : destination)
        if (c != '<' && c != '>' && c != ':') name += c;
    return name;
}

// False for a head that only the setup program resolves (the work folder's macros): the
// uninstaller would take it for its own folder.
bool UninstallerKnowsMacro(const std::string& head) {
    return !format::SetupMacroOf(head) || format::UninstallerMacroOf(head);
}

// The folders the setup may have created for a destination file, deepest first: below the
// install folder every folder; below another macro's folder those two or more levels down
// (the first level, such as a publisher's folder in Common Files, may be shared); none for a
// destination written as an absolute path.
void CreatedFolders(const std::string& destination, std::set<std::string>& folders) {
    if (destination.empty() || destination.front() != '<') return;
    const bool inInstallFolder = EqualsIgnoringCase(Head(destination), INSTALL_FOLDER_MACRO);
    const std::size_t minimumDepth = inInstallFolder ? 1 : 2;
    // Walks up from the file's folder, counting backslashes as depth. With head H, "H\a\b\f.txt"
    // in the install folder adds "H\a\b" (depth 2) and "H\a" (depth 1). "H\Pub\App\f" under
    // another macro adds "H\Pub\App" and stops at "H\Pub", whose depth of 1 is below 2.
    std::string folder = destination.substr(0, destination.rfind('\\'));
    while (folder.find('\\') != std::string::npos) {
        const auto depth = static_cast<std::size_t>(std::count(folder.begin(), folder.end(), '\\'));
        if (depth < minimumDepth) break;
        folders.insert(folder);
        folder = folder.substr(0, folder.rfind('\\'));
    }
}

// Eight fields between semicolons, starting and ending with one; empty fields leave adjacent
// semicolons.
std::string ShortcutEntry(const ShortcutRule& s) {
    return ";" + s.target + ";" + s.arguments + ";" + s.name + ";" + s.icon + ";" + s.iconIndex + ";" +
           s.workingFolder + ";" + s.hotkey + ";" + s.show + ";";
}

// One "key;name;data;type|" entry. An empty name is replaced by the default value's name.
std::string RegistryEntry(const std::string& key, const std::string& name, const std::string& data,
                          const std::string& type) {
    return key + ";" + (name.empty() ? std::string(format::DEFAULT_VALUE_NAME) : name) + ";" + data + ";" + type + "|";
}

// Measures bytes of the std::string. On failure it writes a located message into error and returns
// false; the callers decide whether to stop.
bool CheckLength(const SetupProject& project, const ProjectPlace& place, const std::string& what,
                 const std::string& text, std::size_t maximum, std::string& error) {
    if (text.size() <= maximum) return true;
    error = ProjectError(project, place,
                         what + " is " + std::to_string(text.size()) + " characters long; at most " +
                             std::to_string(maximum) + " fit: " + text);
    return false;
}

// Zero-fills the field and copies at most size - 1 bytes, so a longer text is cut short but stays
// terminated.
void CopyField(char* field, std::size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// A key with no recorded place gives a default place.
ProjectPlace PlaceOf(const SetupProject& project, const std::string& key) {
    const auto it = project.places.find(key);
    return it == project.places.end() ? ProjectPlace{} : it->second;
}

// A text in a language: the project's, else the language's, else the English default; "{app}"
// replaced.
std::string TextIn(const SetupProject& project, const Language& language, const SetupText& t) {
    const auto it = language.texts.find(std::string(t.name));
    return ReplaceAll(it != language.texts.end() ? it->second : std::string(t.text), "{app}", project.name);
}

// The languages the setup speaks, in the project's order, each with the project's own texts
// ([Texts.CODE], and [Texts] for English) over its built-in ones.
bool ChooseLanguages(const SetupProject& project, std::vector<Language>& chosen, std::string& error) {
    chosen.clear();
    std::vector<Language> known;
    if (!BuiltInLanguages(known, error)) return false;
    ProjectErrors errors;
    const auto sameCode = [](std::string_view code) {
        return [code](const Language& language) { return EqualsIgnoringCase(language.code, code); };
    };
    // Entries below this index are built-in languages; language files are appended after them.
    const std::size_t builtInCount = known.size();
    const ProjectPlace filesPlace = PlaceOf(project, "setup.languagefiles");
    for (const std::string& file : project.languageFiles) {
        const fs::path path = SourcePath(project, file);
        std::string bytes;
        if (!ReadWholeFile(path, bytes)) {
            errors.Add(ProjectError(project, filesPlace, "can't read the language file " + path.string()));
            continue;
        }
        Language language;
        if (!ParseLanguageFile(bytes, path.string(), language, errors)) continue;
        // A vendor's file for a built-in language takes the built-in one's place.
        const auto same = std::find_if(known.begin(), known.end(), sameCode(language.code));
        if (same == known.end()) known.push_back(std::move(language));
        else if (static_cast<std::size_t>(same - known.begin()) < builtInCount) *same = std::move(language);
        else errors.Add(ProjectError(project, filesPlace, path.string() + ": the language " + language.code +
                                                              " comes from " + same->source + " already"));
    }
    const ProjectPlace listPlace = PlaceOf(project, "setup.languages");
    // An empty list speaks every known language, built-in ones first, in the order loaded.
    if (project.languages.empty()) chosen = known;
    for (const std::string& code : project.languages) {
        const auto found = std::find_if(known.begin(), known.end(), sameCode(code));
        if (found == known.end()) {
            std::string codes;
            for (const Language& language : known) codes += (codes.empty() ? "" : ", ") + language.code;
            errors.Add(ProjectError(project, listPlace, "unknown language " + code + " (known: " + codes +
                                                            "; add one with LanguageFiles)"));
        } else if (std::any_of(chosen.begin(), chosen.end(), sameCode(code))) {
            errors.Add(ProjectError(project, listPlace, "the language " + code + " is listed twice"));
        } else {
            chosen.push_back(*found);
        }
    }
    // Every pair is compared, so three languages sharing one id give three messages.
    for (std::size_t i = 0; i < chosen.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (chosen[i].id == chosen[j].id)
                errors.Add(ProjectError(project, listPlace, "the languages " + chosen[j].code + " and " + chosen[i].code +
                                                                " have the same LanguageId; a setup could not tell them apart"));
    // The message points at the section's own line.
    for (const auto& [code, line] : project.languageTextsLines)
        if (std::none_of(chosen.begin(), chosen.end(), sameCode(code)))
            errors.Add(ProjectError(project, ProjectPlace{line, ""},
                                    "[Texts." + code + "]: the setup does not speak this language (see Languages)"));
    const bool english = std::any_of(chosen.begin(), chosen.end(), sameCode(REFERENCE_LANGUAGE_CODE));
    // Reported only when nothing else failed, so that it doesn't pile onto a language error.
    if (!project.texts.empty() && !english && errors.empty())
        errors.Add(ProjectError(project, {}, "[Texts] holds English texts, and the setup does not speak English: "
                                             "give them as [Texts.CODE] of its languages"));
    // Merge order: built-in texts, then [Texts] for English only, then [Texts.CODE], found by the
    // lower-case code, so the most specific section wins.
    for (Language& language : chosen) {
        if (EqualsIgnoringCase(language.code, REFERENCE_LANGUAGE_CODE))
            for (const auto& [name, text] : project.texts) language.texts[name] = text;
        if (const auto it = project.languageTexts.find(ToLowerAscii(language.code)); it != project.languageTexts.end())
            for (const auto& [name, text] : it->second) language.texts[name] = text;
        // A text bound for a fixed settings field must fit it whole, in every language.
        for (const SetupText& t : SetupTexts()) {
            const std::string text = TextIn(project, language, t);
            // A maxLength of 0 means no limit. Lengths are in bytes of UTF-8.
            if (t.maxLength && text.size() > t.maxLength)
                errors.Add(ProjectError(project, {}, "the " + language.code + " text " + std::string(t.name) + " is " +
                                                         std::to_string(text.size()) + " bytes of UTF-8 long; at most " +
                                                         std::to_string(t.maxLength) + " fit: " + text));
        }
    }
    // An empty choice is reported only when it has no other cause already listed.
    if (chosen.empty() && errors.empty()) errors.Add(ProjectError(project, listPlace, "the setup speaks no language"));
    error = errors.Text();
    return errors.empty();
}

// The records that carry every language's texts: the package's (all but the uninstaller's
// texts) and the uninstaller block's (only those).
std::vector<uint8_t> LanguageRecordBytes(const SetupProject& project, const Language& language, bool uninstaller) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const SetupText& t : SetupTexts())
        if ((t.target == TextTarget::Uninstall) == uninstaller) texts.emplace_back(t.name, TextIn(project, language, t));
    const std::string bytes = format::LanguageRecord(language.code, language.name, language.id, texts);
    return {bytes.begin(), bytes.end()};
}

// Fills the fixed fields of one language, the first one chosen. t.index picks the slot within each
// target. Named, RunText and Tasks texts are left for their records. Always returns true.
bool FillTexts(const SetupProject& project, const Language& language, PackageDescription& d, UninstallStrings& uninstall) {
    for (const auto& t : SetupTexts()) {
        const std::string text = TextIn(project, language, t);
        switch (t.target) {
        case TextTarget::PageTitle: d.PageTitle[t.index] = text; break;
        case TextTarget::PageHeading: d.PageHeading[t.index] = text; break;
        case TextTarget::PageBody: d.PageBody[t.index] = text; break;
        case TextTarget::WelcomeLine: d.WelcomeLines[t.index] = text; break;
        case TextTarget::Button: {
            // Button order by index: OK, Cancel, Ignore, Yes, No, Browse, Yes to All.
            std::string* const buttons[] = {&d.OkCaption, &d.CancelCaption, &d.IgnoreCaption, &d.YesCaption,
                                            &d.NoCaption, &d.BrowseCaption, &d.YesToAllCaption};
            *buttons[t.index] = text;
            break;
        }
        case TextTarget::MessageCaption: d.Messages[t.index].caption = text; break;
        case TextTarget::MessageText: d.Messages[t.index].text = text; break;
        case TextTarget::Browse:
            (t.index == BROWSE_TITLE           ? d.BrowseTitle
             : t.index == BROWSE_FOLDERS_LABEL ? d.BrowseDirectoriesLabel
                                               : d.BrowseDrivesLabel) = text;
            break;
        case TextTarget::Restart: (t.index == RESTART_NOW ? d.RestartNowCaption : d.RestartLaterCaption) = text; break;
        // CopyField cuts a text too long for the field; ChooseLanguages refuses such texts when
        // the text has a maxLength.
        case TextTarget::LaunchCheckbox: CopyField(d.settings.LaunchCheckboxCaption, sizeof d.settings.LaunchCheckboxCaption, text); break;
        case TextTarget::Uninstall: uninstall[static_cast<std::size_t>(t.index)] = text; break;
        case TextTarget::Named: break;  // only in the languages' records
        case TextTarget::RunText: break;  // by name, in records (RunTextsRecord)
        case TextTarget::Tasks: break;  // in the tasks record (DeriveTasks)
        }
    }
    return true;
}

// The texts about programs run and other runs, by name, for the package or the uninstaller's
// block (format::FindNamedText).
std::vector<uint8_t> RunTextsRecord(const SetupProject& project, bool forUninstaller) {
    std::vector<std::string> strings;
    for (const auto& t : SetupTexts()) {
        if (t.target != TextTarget::RunText) continue;
        if (t.index == (forUninstaller ? FOR_SETUP_ONLY : FOR_UNINSTALLER_ONLY)) continue;
        strings.emplace_back(t.name);
        strings.push_back(ProjectText(project, t.name));
    }
    // The uninstaller has no other place for the name its texts' "%s" stands for.
    if (forUninstaller) strings.insert(strings.end(), {"ApplicationName", project.name});
    const std::string joined = format::JoinRecordStrings(strings);
    return {joined.begin(), joined.end()};
}

// The bytes of a string, for the record list.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// For each page slot: the enabled flag, window colour background always on, and built-in text when
// no file is given. A file ending in .rtf is stored as it is. Any other file is decoded and
// converted to RTF, so the RTF flag is set for every slot. Texts are gathered per slot and packed
// once into the page texts block.
bool FillPages(const SetupProject& project, PackageDescription& d, std::string& error) {
    std::array<std::string, format::PAGE_SLOT_COUNT> texts;
    for (int slot = 0; slot < format::PAGE_SLOT_COUNT; ++slot) {
        const PageRule& page = project.pages[slot];
        d.settings.PageEnabled[slot] = page.enabled ? 1 : 0;
        d.settings.PageWindowColorBackground[slot] = 1;
        const bool builtIn = page.textFile.empty();
        d.settings.PageStandardText[slot] = builtIn ? 1 : 0;
        if (builtIn) {
            d.settings.PageTextIsRtf[slot] = 1;  // the built-in texts are composed as RTF
            continue;
        }
        // A plain text (UTF-8 or UTF-16) is shown as RTF, whose \u escapes every rich edit
        // control reads whatever the system's code page; an RTF file goes as it is.
        const bool rtf = EqualsIgnoringCase(TextOfPath(PathOfText(page.textFile).extension()), ".rtf");
        d.settings.PageTextIsRtf[slot] = 1;
        std::string bytes;
        if (!ReadWholeFile(SourcePath(project, page.textFile), bytes)) {
            error = ProjectError(project, page.place, "can't read the page text " + TextOfPath(SourcePath(project, page.textFile)));
            return false;
        }
        if (rtf) {
            texts[slot] = std::move(bytes);
            continue;
        }
        std::string text, reason;
        std::size_t badLine = 0;
        // On failure, badLine is the line that couldn't be decoded, and the message shows it after
        // the file name.
        if (!DecodeTextFile(bytes, text, badLine, reason)) {
            error = ProjectError(project, page.place,
                                 TextOfPath(SourcePath(project, page.textFile)) + ":" + std::to_string(badLine) + ": " + reason);
            return false;
        }
        texts[slot] = PlainTextToRtf(text);
    }
    // Slots with built-in text keep an empty entry.
    d.blocks[format::PageTexts] = MakePageTextsBlock(d.settings, texts);
    return true;
}

// Copies the appearance settings. The caption defaults to "NAME Setup" and the first title to
// "NAME VERSION"; both are length-checked. The second title is copied only when given. Pictures
// are read in the order of KEYS, and kind 2 needs the first picture.
bool FillBackground(const SetupProject& project, PackageDescription& d, std::string& error) {
    format::SetupSettings& s = d.settings;
    s.BackgroundKind = project.backgroundKind;
    s.BackgroundStyle = project.backgroundStyle;
    s.BackgroundColor = project.backgroundColor;
    s.TextColor = project.textColor;
    s.ShadowColor = project.shadowColor;
    s.StretchBackground = project.stretch ? 1 : 0;
    s.LogoPlacement = project.logoPlacement;
    const std::string caption = project.caption ? *project.caption : project.name + " Setup";
    if (!CheckLength(project, PlaceOf(project, "background.caption"), "the caption", caption, PATH_TEXT_MAX, error)) return false;
    CopyField(s.BackgroundCaption, sizeof s.BackgroundCaption, caption);

    BackgroundTitle first;
    first.text = project.name + " " + project.version;
    const BackgroundTitle& title1 = project.titles[0] ? *project.titles[0] : first;
    if (!CheckLength(project, PlaceOf(project, "background.title1"), "the title", title1.text, PATH_TEXT_MAX, error)) return false;
    CopyField(s.TitleText1, sizeof s.TitleText1, title1.text);
    CopyField(s.TitleFont1, sizeof s.TitleFont1, title1.font);
    s.TitlePlacement1 = title1.placement;
    s.TitleShadow1 = title1.shadow ? 1 : 0;
    // The second title has no length check; CopyField cuts it to its field.
    if (project.titles[1]) {
        CopyField(s.TitleText2, sizeof s.TitleText2, project.titles[1]->text);
        CopyField(s.TitleFont2, sizeof s.TitleFont2, project.titles[1]->font);
        s.TitlePlacement2 = project.titles[1]->placement;
        s.TitleShadow2 = project.titles[1]->shadow ? 1 : 0;
    }

    static constexpr const char* KEYS[] = {"background.picture", "background.truecolorpicture", "background.logo",
                                            "background.truecolorlogo"};
    std::array<std::string, 4> pictures;
    for (int i = 0; i < 4; ++i) {
        if (project.pictures[i].empty()) continue;
        if (!ReadWholeFile(SourcePath(project, project.pictures[i]), pictures[i])) {
            error = ProjectError(project, PlaceOf(project, KEYS[i]),
                                 "can't read the picture " + TextOfPath(SourcePath(project, project.pictures[i])));
            return false;
        }
    }
    if (project.backgroundKind == 2 && pictures[0].empty()) {
        error = ProjectError(project, PlaceOf(project, "background.kind"), "a picture background needs Picture = FILE.bmp");
        return false;
    }
    // The block holds the pictures back to back in KEYS order, and the four sizes let the reader
    // split it. Sizes 1000, 0, 200 and 0 give a block of 1200 bytes, with the logo starting at
    // byte 1000. With no picture at all, no block is made.
    if (std::any_of(pictures.begin(), pictures.end(), [](const std::string& p) { return !p.empty(); })) {
        auto& block = d.blocks[format::BackgroundBitmaps];
        for (const auto& p : pictures) block.insert(block.end(), p.begin(), p.end());
        s.BackgroundBitmapSize = static_cast<uint32_t>(pictures[0].size());
        s.BackgroundBitmapSizeTrueColor = static_cast<uint32_t>(pictures[1].size());
        s.LogoBitmapSize = static_cast<uint32_t>(pictures[2].size());
        s.LogoBitmapSizeTrueColor = static_cast<uint32_t>(pictures[3].size());
    }
    return true;
}

// The program that stands for the application in Add/Remove Programs: the one the project
// names, else the uninstaller when it carries the setup's icon, else the application.
std::string DisplayIcon(const SetupProject& project) {
    if (!project.displayIcon.empty()) return project.displayIcon;
    if (!project.icon.empty()) return UNINSTALLER_PATH;
    if (!project.launch.empty()) return project.launch;
    for (const auto& s : project.shortcuts)
        if (s.target.size() > 4 && EqualsIgnoringCase(s.target.substr(s.target.size() - 4), ".exe")) return s.target;
    return UNINSTALLER_PATH;
}

// The version information of the setup's three programs and their icon.
bool DeriveBrands(const SetupProject& project, DerivedSetup& derived, std::string& error) {
    VersionInfo info;
    const std::string fileVersion = project.fileVersion.empty() ? project.version : project.fileVersion;
    const std::string productVersion = project.productVersion.empty() ? project.version : project.productVersion;
    // The true argument lets text that isn't a version give zeros instead of failing.
    ParseVersionNumbers(fileVersion, info.fileVersion, true);  // a version such as "beta" gives 0.0.0.0
    ParseVersionNumbers(productVersion, info.productVersion, true);
    const std::string product = project.product.empty() ? project.name : project.product;
    info.strings["CompanyName"] = project.company.empty() ? project.publisher : project.company;
    info.strings["ProductName"] = product;
    info.strings["LegalCopyright"] = project.copyright;
    info.strings["FileVersion"] = fileVersion;
    info.strings["ProductVersion"] = productVersion;
    const auto named = [&](const std::string& description, const std::string& internal, const std::string& file) {
        Brand brand;
        brand.version = info;
        brand.version.strings["FileDescription"] = description;
        brand.version.strings["InternalName"] = internal;
        brand.version.strings["OriginalFilename"] = file;
        return brand;
    };
    const std::string description = project.description.empty() ? product + " Setup" : project.description;
    std::string output = project.output;
    // Both separators are searched, so "out\setup.exe" and "out/setup.exe" both give "setup.exe".
    const std::size_t slash = output.find_last_of("/\\");
    if (slash != std::string::npos) output.erase(0, slash + 1);
    derived.setupBrand = named(description, "setup", output);
    derived.installBrand = named(description, "install", "install.exe");
    // The uninstaller's description is the UninstallTitle text from the project's texts, not from
    // a chosen language.
    derived.uninstallBrand = named(ProjectText(project, "UninstallTitle"), "uninstall", "uninstall.exe");
    if (project.icon.empty()) return true;
    std::string contents;
    const fs::path path = SourcePath(project, project.icon);
    const ProjectPlace place = PlaceOf(project, "setup.icon");
    if (!ReadWholeFile(path, contents)) {
        error = ProjectError(project, place, "can't read the icon " + TextOfPath(path));
        return false;
    }
    std::vector<IconImage> images;
    std::string reason;
    if (!ParseIconFile(std::span(reinterpret_cast<const uint8_t*>(contents.data()), contents.size()), images, reason)) {
        error = ProjectError(project, place, TextOfPath(path) + ": " + reason);
        return false;
    }
    derived.setupBrand.icon = derived.installBrand.icon = derived.uninstallBrand.icon = images;
    return true;
}

// The installed path a target names, case folded (format::FoldedCase), when it lies in the install folder;
// empty for a target elsewhere (a system program, say), which the setup can't vouch for.
std::string InstallFolderTarget(std::string_view target) {
    std::string path = DestinationFolder(std::string(target));
    if (!EqualsIgnoringCase(Head(path), INSTALL_FOLDER_MACRO)) return {};
    return format::FoldedCase(path);
}

// A warning for each Launch or shortcut target in the install folder that neither a [Files]
// entry nor the uninstaller puts there (a program, or a folder files go into).
void WarnOfUninstalledTargets(const SetupProject& project, const std::map<std::string, int>& destinations,
                              std::vector<std::string>& warnings) {
    const auto installed = [&](const std::string& path) {
        if (path == format::FoldedCase(INSTALL_FOLDER_MACRO) || destinations.contains(path)) return true;
        if (project.uninstaller && path == format::FoldedCase(UNINSTALLER_PATH)) return true;
        const auto below = destinations.lower_bound(path + "\\");
        return below != destinations.end() && below->first.starts_with(path + "\\");
    };
    const auto check = [&](const ProjectPlace& place, const std::string& target) {
        const std::string path = InstallFolderTarget(target);
        if (!path.empty() && !installed(path))
            warnings.push_back(ProjectError(project, place, "warning: no [Files] entry installs " + target));
    };
    if (!project.launch.empty()) check(PlaceOf(project, "setup.launch"), project.launch);
    for (const ShortcutRule& shortcut : project.shortcuts) check(shortcut.place, shortcut.target);
    // Run programs are checked for the setup and for the uninstaller alike.
    for (const auto* runs : {&project.runs, &project.uninstallRuns})
        for (const RunRule& run : *runs) check(run.place, run.entry.program);
}

// A leading '!' negates: "!desktop" gives the task "desktop", negated. index is the entry's
// position among entries of its kind.
format::TaskCondition ConditionOf(format::TaskEntryKind kind, std::size_t index, const std::string& task) {
    format::TaskCondition condition;
    condition.kind = kind;
    condition.index = static_cast<uint32_t>(index);
    condition.negated = !task.empty() && task.front() == '!';
    condition.task = condition.negated ? task.substr(1) : task;
    return condition;
}

// "%s" in a task text stands for the application's name.
std::string TaskText(const SetupProject& project, std::string_view name) {
    return ReplaceAll(ProjectText(project, name), "%s", project.name);
}

// The tasks page and its tasks, the entries that depend on a task, and where the choice is
// kept (the Add/Remove Programs entry, when the setup makes one).
void DeriveTasks(const SetupProject& project, const std::vector<format::TaskCondition>& conditions,
                 PackageDescription& d) {
    if (project.tasks.empty()) return;
    format::TaskPage page;
    page.title = TaskText(project, "TasksTitle");
    page.heading = TaskText(project, "TasksHeading");
    page.body = TaskText(project, "TasksBody");
    for (const TaskRule& rule : project.tasks) {
        std::string description = rule.description;
        if (description.empty())
            description = TaskText(project, EqualsIgnoringCase(rule.name, format::TASK_DESKTOP) ? "TaskDesktop" : "TaskStartup");
        page.tasks.push_back({rule.name, description, rule.checked});
    }
    const auto add = [&](uint32_t tag, const std::string& text) {
        d.Records.emplace_back(tag, std::vector<uint8_t>(text.begin(), text.end()));
    };
    add(format::PACKAGE_RECORD_TASKS, format::EncodeTaskPage(page));
    if (!conditions.empty()) add(format::PACKAGE_RECORD_TASK_ENTRIES, format::EncodeTaskConditions(conditions));
    if (project.uninstaller) add(format::PACKAGE_RECORD_TASK_CHOICE_KEY, UninstallKey(project));
}

}  // namespace

// The root is per machine for administrator setups and per user otherwise, followed by the parent
// key and the project id.
std::string UninstallKey(const SetupProject& project) {
    return std::string(project.admin ? "HKEY_LOCAL_MACHINE\\" : "HKEY_CURRENT_USER\\") + UNINSTALL_KEY_PARENT + "\\" +
           project.id;
}

// An explicit brand text wins, even an empty one; otherwise "NAME VERSION".
std::string BrandText(const SetupProject& project) {
    return project.brandText ? *project.brandText : project.name + " " + project.version;
}

// An unknown text name gives an empty string. Unlike TextIn, it reads only the project's [Texts]
// and the English default, never a chosen language.
std::string ProjectText(const SetupProject& project, std::string_view name) {
    const SetupText* text = FindSetupText(name);
    if (!text) return {};
    const auto it = project.texts.find(std::string(text->name));
    return ReplaceAll(it != project.texts.end() ? it->second : std::string(text->text), "{app}", project.name);
}

bool DeriveSetup(const SetupProject& project, uint64_t uninstallerBytes, DerivedSetup& derived, std::string& error) {
    // Starts from a blank result so that nothing from an earlier call remains.
    derived = DerivedSetup{};
    PackageDescription& d = derived.package;
    d.ApplicationName = project.name;
    // Every text and name is UTF-8 (the project reader refuses anything else).
    const auto utf8 = format::TextEncodingRecord(format::CODE_PAGE_UTF8);
    d.Records.emplace_back(format::PACKAGE_RECORD_TEXT_ENCODING, std::vector<uint8_t>(utf8.begin(), utf8.end()));

    ProjectErrors errors;
    // The languages first: the Add/Remove Programs entry records the first one.
    std::vector<Language> languages;
    // On a language error, the error is kept and English with the project's [Texts] stands in, so
    // that later steps can still report their own errors.
    if (!ChooseLanguages(project, languages, error)) {
        errors.Add(error);
        languages.assign(1, Language{std::string(REFERENCE_LANGUAGE_CODE), std::string(REFERENCE_LANGUAGE_NAME),
                                     REFERENCE_LANGUAGE_ID, project.texts, {}});
    }

    // The files: every source expanded, each destination once.
    std::map<std::string, int> destinations;  // case-folded destination -> line
    std::string fileList, selfRegister, removals;
    std::set<std::string> folders;
    // What the application makes itself ([Uninstall]): no installed list records it.
    std::string madeRemovals;
    // Kept files and values, written as records only when there is an uninstaller.
    std::vector<std::string> keptFiles, keptValues;  // what the installed list must not name
    std::set<std::string> madeFolders;
    std::vector<format::TaskCondition> conditions;  // the entries that depend on a task
    // Counts accepted files only, so a task condition's index matches the file's position in
    // fileList and cabinetFiles.
    std::size_t fileIndex = 0;
    for (const FileRule& rule : project.files) {
        std::vector<FoundFile> found;
        if (!ExpandSource(project, rule, found, error)) {
            errors.Add(error);
            continue;
        }
        const std::string folder = DestinationFolder(rule.destination);
        for (const FoundFile& file : found) {
            const std::string destination = folder + "\\" + file.relative;
            // Length comes first, so a name that is too long is reported even when it is also not
            // UTF-8.
            if (!CheckLength(project, rule.place, "the destination", destination, PATH_TEXT_MAX, error)) {
                errors.Add(error);
                continue;
            }
            if (const std::size_t bad = format::FindInvalidUtf8(file.relative); bad != std::string::npos) {
                errors.Add(ProjectError(project, rule.place,
                                        "the file name " + DescribeBytes(file.relative) +
                                            " is not UTF-8: rename the file"));
                continue;
            }
            // Case folded by the one rule the setup program and the uninstaller also use.
            const auto [it, added] = destinations.emplace(format::FoldedCase(destination), rule.place.line);
            if (!added) {
                errors.Add(ProjectError(project, rule.place,
                                        "installs " + destination + " a second time (first on line " +
                                            std::to_string(it->second) + ")"));
                continue;
            }
            // Two destinations can fold to different keys yet give the same cabinet name, for
            // example two absolute paths differing only in ':' or '<'.
            const std::string name = CabinetName(destination);
            if (const auto problem = format::CheckRelativeName(name); problem != format::NameProblem::None) {
                errors.Add(ProjectError(project, rule.place,
                                        destination + ": not a destination a setup can write (" +
                                            format::DescribeNameProblem(problem) + ")"));
                continue;
            }
            CabInputFile input;
            input.name = name;
            input.path = TextOfPath(file.path);
            // Only names with non-ASCII bytes carry the UTF-8 name flag in the cabinet.
            if (!format::IsAscii(name)) input.attributes |= format::cab::ATTRIBUTE_NAME_IS_UTF8;
            DosTime(file.path, input.date, input.time);
            derived.cabinetFiles.push_back(std::move(input));
            derived.fileBytes += file.size;
            // Each entry reads "cabinet name;destination|", in the same order as cabinetFiles.
            fileList += name + ";" + destination + "|";
            if (!rule.task.empty()) conditions.push_back(ConditionOf(format::TaskEntryKind::File, fileIndex, rule.task));
            ++fileIndex;
            if (rule.selfRegister) selfRegister += name + "|";
            if (rule.keep) keptFiles.push_back(destination);
            // Kept files, and files under macros the uninstaller can't resolve, are neither
            // removed nor counted toward the folders to remove.
            if (!rule.keep && UninstallerKnowsMacro(Head(destination))) {
                removals += destination + "|";
                CreatedFolders(destination, folders);
            }
        }
    }
    d.InstallFileList = fileList;
    d.SelfRegisterList = selfRegister;
    // Extra removals go into the full removal list and into the list of what the application makes
    // itself; only the latter reaches the uninstaller block's file list.
    for (const auto& extra : project.extraRemovals) {
        const std::string path = DestinationFolder(extra);
        removals += path + "|";
        madeRemovals += path + "|";
        CreatedFolders(path, folders);
        CreatedFolders(path, madeFolders);
    }
    // Deepest folders first, so that each is empty when its turn comes.
    const auto deepestFirst = [](const std::set<std::string>& set) {
        std::vector<std::string> list(set.begin(), set.end());
        std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
            return std::count(a.begin(), a.end(), '\\') > std::count(b.begin(), b.end(), '\\');
        });
        std::string text;
        for (const auto& folder : list) text += folder + "|";
        return text;
    };
    // Folders follow all the files in the list, so that each is emptied before its turn.
    removals += deepestFirst(folders);
    madeRemovals += deepestFirst(madeFolders);

    // Shortcuts and the program group.
    std::array<std::string, SHORTCUT_PLACE_COUNT> linkLists;
    // Indexed by ShortcutPlace, and linkLists uses the same indexes. Group items never enter
    // linkLists, so its index 0 stays empty.
    std::vector<std::string>* const lists[] = {&d.GroupItems, &d.DesktopShortcuts, &d.SendToShortcuts,
                                               &d.StartMenuShortcuts, &d.StartupShortcuts};
    static constexpr format::TaskEntryKind SHORTCUT_KINDS[] = {
        format::TaskEntryKind::Group, format::TaskEntryKind::Desktop, format::TaskEntryKind::SendTo,
        format::TaskEntryKind::StartMenu, format::TaskEntryKind::Startup};
    for (const ShortcutRule& s : project.shortcuts) {
        const std::string entry = ShortcutEntry(s);
        auto& list = *lists[static_cast<int>(s.where)];
        // The condition's index is the shortcut's position in its own list, taken before the push.
        if (!s.task.empty()) conditions.push_back(ConditionOf(SHORTCUT_KINDS[static_cast<int>(s.where)], list.size(), s.task));
        list.push_back(entry);
        if (s.where != ShortcutPlace::Group) linkLists[static_cast<int>(s.where)] += s.name + ";";
    }
    // The group name is set only when some shortcut goes into the group.
    if (!d.GroupItems.empty()) d.ProgramGroupName = project.group;

    // Registry: the project's values, then the Add/Remove Programs entry.
    // What the uninstaller's block lists of the registry is exact: the values the setup writes
    // (a default value has no name the list could give), never a key guessed from its name; the
    // installed list records which keys the setup created.
    std::string registryText, registryRemovals;
    for (std::size_t i = 0; i < project.registry.size(); ++i) {
        const RegistryRule& r = project.registry[i];
        registryText += RegistryEntry(r.key, r.name, r.data, r.type);
        if (!r.task.empty()) conditions.push_back(ConditionOf(format::TaskEntryKind::Registry, i, r.task));
        // A value with no name is never listed for removal. A kept value is recorded by name, with
        // the default name when it has none.
        if (!r.keep && !r.name.empty()) registryRemovals += r.key + ";" + r.name + "|";
        if (r.keep) keptValues.push_back(r.key + ";" + (r.name.empty() ? std::string(format::DEFAULT_VALUE_NAME) : r.name));
    }
    if (project.uninstaller) {
        const std::string key = UninstallKey(project);
        // Kilobytes rounded up: 1,500,000 file bytes plus a 500,000-byte uninstaller is 2,000,000
        // bytes, and (2,000,000 + 1023) / 1024 = 1954. The value is capped at INT32_MAX for the
        // DWORD.
        const uint64_t kilobytes = (derived.fileBytes + uninstallerBytes + KILOBYTE - 1) / KILOBYTE;
        registryText += RegistryEntry(key, "DisplayName", project.name, "String");
        registryText += RegistryEntry(key, "DisplayVersion", project.version, "String");
        if (!project.publisher.empty()) registryText += RegistryEntry(key, "Publisher", project.publisher, "String");
        registryText += RegistryEntry(key, "InstallLocation", INSTALL_FOLDER_MACRO, "String");
        // Commands Windows runs (elevated): the program quoted, so that a blank in the install
        // folder's path never lets a shorter path name another program.
        const std::string uninstaller = "\"" + std::string(UNINSTALLER_PATH) + "\"";
        registryText += RegistryEntry(key, "UninstallString", uninstaller, "String");
        registryText += RegistryEntry(key, "QuietUninstallString", uninstaller + " /S", "String");
        registryText += RegistryEntry(key, "DisplayIcon", DisplayIcon(project), "String");
        registryText += RegistryEntry(key, "EstimatedSize", std::to_string(std::min<uint64_t>(kilobytes, INT32_MAX)), "DWORD");
        registryText += RegistryEntry(key, "NoModify", "1", "DWORD");
        registryText += RegistryEntry(key, "NoRepair", "1", "DWORD");
        // The language the installation speaks; the setup program puts the one it chose here.
        registryText += RegistryEntry(key, format::LANGUAGE_VALUE_NAME, std::to_string(languages.front().id), "DWORD");
        // Tells the setup program which key holds the installation's language value.
        d.Records.emplace_back(format::PACKAGE_RECORD_LANGUAGE_KEY, std::vector<uint8_t>(key.begin(), key.end()));
        // The uninstall key itself is listed with an empty value name, unlike the project's
        // values, which are listed only when named.
        registryRemovals += key + ";|";
    }
    d.blocks[format::RegistryText].assign(registryText.begin(), registryText.end());

    // Only after a clean file pass, because with errors the destination map is incomplete and
    // would give false warnings.
    if (errors.empty()) WarnOfUninstalledTargets(project, destinations, derived.warnings);

    // Settings.
    format::SetupSettings& s = d.settings;
    // All four steps run even when one fails, so that their errors are reported together. error is
    // reused for each.
    if (!FillPages(project, d, error)) errors.Add(error);
    if (!FillBackground(project, d, error)) errors.Add(error);
    if (!DeriveBrands(project, derived, error)) errors.Add(error);
    if (!CheckLength(project, PlaceOf(project, "setup.folder"), "the folder", project.folder, PATH_TEXT_MAX, error))
        errors.Add(error);
    // Everything below writes settings and records, so it runs only when no error was found.
    if (!errors.empty()) {
        error = errors.Text();
        return false;
    }
    CopyField(s.DefaultInstallFolder, sizeof s.DefaultInstallFolder, project.folder);
    CopyField(s.LaunchProgram, sizeof s.LaunchProgram, project.launch);
    // Launching after setup is on only when a program is named and the project checks the box.
    s.LaunchAfterSetup = !project.launch.empty() && project.launchChecked ? 1 : 0;
    s.LaunchShowCommand = SHOW_NORMAL;
    s.ExistingFileRule = project.existingFileRule;
    // An empty record: its presence is the setting.
    if (project.keepNewerVersions) d.Records.emplace_back(format::PACKAGE_RECORD_KEEP_NEWER_VERSIONS, std::vector<uint8_t>{});
    if (!project.deletions.empty()) {
        std::vector<std::string> paths;
        for (const auto& rule : project.deletions) paths.push_back(rule.path);
        const std::string joined = format::JoinRecordStrings(paths);
        d.Records.emplace_back(format::PACKAGE_RECORD_DELETE_ENTRIES, std::vector<uint8_t>(joined.begin(), joined.end()));
    }
    // Programs run, one run at a time and the application's mutexes.
    for (const RunRule& rule : project.runs)
        d.Records.emplace_back(format::PACKAGE_RECORD_RUN_ENTRY, Bytes(format::EncodeRunEntry(rule.entry)));
    d.Records.emplace_back(format::PACKAGE_RECORD_RUN_TEXTS, RunTextsRecord(project, false));
    // The same lock name goes into the package and the uninstaller block.
    const std::string runLock = format::RunLockName(project.id, project.admin);
    d.Records.emplace_back(format::PACKAGE_RECORD_RUN_LOCK, Bytes(runLock));
    // Joined even when empty, but recorded only when the project names mutexes.
    const std::string appMutexes = format::JoinRecordStrings(project.appMutexes);
    if (!project.appMutexes.empty()) d.Records.emplace_back(format::PACKAGE_RECORD_APP_MUTEXES, Bytes(appMutexes));
    s.ReplaceReadOnly = project.replaceReadOnly ? 1 : 0;
    s.CreateUninstaller = project.uninstaller ? 1 : 0;
    // Empty when there is no uninstaller.
    CopyField(s.UninstallerPath, sizeof s.UninstallerPath, project.uninstaller ? UNINSTALLER_PATH : "");

    // The fixed fields speak the first language. Every language's texts also go into records
    // below, and the fixed fields leave out the uninstaller's texts.
    FillTexts(project, languages.front(), d, derived.uninstall);
    for (const Language& language : languages)
        d.Records.emplace_back(format::PACKAGE_RECORD_LANGUAGE, LanguageRecordBytes(project, language, false));
    if (project.languagePage) d.Records.emplace_back(format::PACKAGE_RECORD_LANGUAGE_PAGE, std::vector<uint8_t>{});
    // Runs after files, shortcuts and registry values have added their conditions.
    DeriveTasks(project, conditions, d);
    const std::string brandText = BrandText(project);
    d.Records.emplace_back(format::PACKAGE_RECORD_BRAND_TEXT, std::vector<uint8_t>(brandText.begin(), brandText.end()));
    d.Records.emplace_back(format::PACKAGE_RECORD_APPLICATION_VERSION,
                           std::vector<uint8_t>(project.version.begin(), project.version.end()));
    if (project.uninstaller) {
        // The installed list, written by the setup beside the uninstaller, names every file,
        // folder, key and value the setup made, however many; its digest goes into the Add/Remove
        // Programs entry, which the block names. The block holds that name, the texts, the
        // shortcut lists, what the application makes itself ([Uninstall]) and, when they fit,
        // the registry values by name.
        const std::string listEntry = UninstallKey(project) + ";" + std::string(format::installed::LIST_DIGEST_VALUE);
        format::ExtensionWriter records;
        records.Add(format::uninstaller_block::INSTALLED_LIST_ENTRY,
                    std::vector<uint8_t>(listEntry.begin(), listEntry.end()));
        d.Records.emplace_back(format::PACKAGE_RECORD_INSTALLED_LIST_ENTRY,
                               std::vector<uint8_t>(listEntry.begin(), listEntry.end()));
        derived.uninstallRecords = records.bytes();
        // Kept files and values are recorded only here, since the installed list must not name
        // them.
        if (!keptFiles.empty()) {
            const std::string text = format::JoinRecordStrings(keptFiles);
            d.Records.emplace_back(format::KEPT_FILES, std::vector<uint8_t>(text.begin(), text.end()));
        }
        if (!keptValues.empty()) {
            const std::string text = format::JoinRecordStrings(keptValues);
            d.Records.emplace_back(format::KEPT_VALUES, std::vector<uint8_t>(text.begin(), text.end()));
        }
        UninstallStrings& u = derived.uninstall;
        u[static_cast<std::size_t>(format::uninstaller_block::Field::FileList)] = madeRemovals;
        u[static_cast<std::size_t>(format::uninstaller_block::Field::RegistryList)] = registryRemovals;
        if (!d.GroupItems.empty()) u[static_cast<std::size_t>(format::uninstaller_block::Field::GroupName)] = project.group;
        // Indexes 1 to 4 are desktop, Send To, Start menu and startup, following lists and
        // SHORTCUT_KINDS.
        u[static_cast<std::size_t>(format::uninstaller_block::Field::DesktopLinks)] = linkLists[1];
        u[static_cast<std::size_t>(format::uninstaller_block::Field::SendToLinks)] = linkLists[2];
        u[static_cast<std::size_t>(format::uninstaller_block::Field::StartMenuLinks)] = linkLists[3];
        u[static_cast<std::size_t>(format::uninstaller_block::Field::StartupLinks)] = linkLists[4];
        records.Add(format::uninstaller_block::UNINSTALL_RECORD_TEXT_ENCODING, utf8);
        // With one language, the uninstaller uses the fixed strings FillTexts set from it;
        // language records are added only when there is a choice.
        if (languages.size() > 1) {
            // Every language's texts, and where the installation's language is recorded.
            const std::string key = UninstallKey(project);
            records.Add(format::uninstaller_block::UNINSTALL_RECORD_LANGUAGE_KEY, key);
            for (const Language& language : languages)
                records.Add(format::uninstaller_block::UNINSTALL_RECORD_LANGUAGE, LanguageRecordBytes(project, language, true));
        }
        for (const RunRule& rule : project.uninstallRuns)
            records.Add(format::uninstaller_block::UNINSTALL_RECORD_RUN_ENTRY, format::EncodeRunEntry(rule.entry));
        records.Add(format::uninstaller_block::UNINSTALL_RECORD_RUN_TEXTS, RunTextsRecord(project, true));
        records.Add(format::uninstaller_block::UNINSTALL_RECORD_RUN_LOCK, runLock);
        if (!project.appMutexes.empty()) records.Add(format::uninstaller_block::UNINSTALL_RECORD_APP_MUTEXES, appMutexes);
        derived.uninstallRecords = records.bytes();
        // Recomputed at each test, so that the second test sees the block after the registry list
        // is dropped.
        const auto fits = [&] {
            return UninstallDataSize(u, derived.uninstallRecords) <= format::uninstaller_block::STRING_AREA_SIZE;
        };
        // The registry values go first, as the only optional part; the file list, texts and
        // records stay.
        if (!fits()) u[static_cast<std::size_t>(format::uninstaller_block::Field::RegistryList)].clear();
        // If the block is still too large, the build fails with the size it needs.
        if (!fits()) {
            error = ProjectError(project, ProjectPlace{project.filesLine, ""},
                                 "the uninstaller's texts, shortcut lists and [Uninstall] entries take " +
                                     std::to_string(UninstallDataSize(u, derived.uninstallRecords)) +
                                     " bytes; its block holds " +
                                     std::to_string(format::uninstaller_block::STRING_AREA_SIZE) +
                                     " (shorten the texts or the [Uninstall] entries" +
                                     (languages.size() > 1 ? ", or speak fewer Languages" : "") + ")");
            return false;
        }
    } else {
        // Clears the uninstaller texts that FillTexts filled.
        derived.uninstall = UninstallStrings{};
        // Uninstall runs need an uninstaller to carry them.
        if (!project.uninstallRuns.empty()) {
            error = ProjectError(project, project.uninstallRuns.front().place,
                                 "[UninstallRun] needs the uninstaller (Uninstaller = yes)");
            return false;
        }
    }
    return true;
}

}  // namespace builder
