/*
 * Reads and checks language files. ParseLanguageFile decodes the bytes and walks the lines while
 * tracking the current section. It records the first line of each key to catch repeats and checks
 * each value, gathering every problem into ProjectErrors instead of stopping at the first one.
 * After the last line it requires Code, Name and LanguageId. BuiltInLanguages builds English from
 * constants, then parses each embedded file against one shared error list.
 */
#include "builder/language_table.h"

#include <charconv>
#include <cstdint>

#include "builder/code_page.h"
#include "builder/setup_texts.h"
#include "builder/text_util.h"

namespace builder {
namespace {

constexpr std::size_t LANGUAGE_CODE_MAX = 16;
constexpr std::string_view STRING_PLACEHOLDER = "%s";
constexpr std::string_view APP_PLACEHOLDER = "{app}";
// The candidates offered in "did you mean" hints for an unknown [Language] key.
constexpr std::string_view LANGUAGE_KEYS[] = {"Code", "Name", "LanguageId"};

std::size_t CountOf(std::string_view text, std::string_view what) {
    std::size_t count = 0;
    // The search resumes after each match, so matches never overlap: "%s%s" counts 2.
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "0x0407" or "1031": a language id whose primary language is not 0.
bool ParseLanguageId(std::string_view text, format::LanguageId& id) {
    int base = 10;
    // The size test keeps a bare "0x" in base 10, where from_chars stops at the 'x' and the id is
    // refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > UINT16_MAX) return false;
    id = static_cast<format::LanguageId>(value);
    // id is written even when this returns false, because the primary-language check comes after
    // the store.
    return format::PrimaryLanguageOf(id) != 0;
}

}  // namespace

bool IsLanguageCode(std::string_view code) {
    // "de" and "pt-BR" pass, "1de" fails on its first character, and a trailing "-" as in "de-" is
    // accepted.
    if (code.size() < 2 || code.size() > LANGUAGE_CODE_MAX || !IsAsciiLetter(code.front())) return false;
    for (const char c : code)
        if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '-') return false;
    return true;
}

std::string PlaceholderProblem(std::string_view reference, std::string_view text) {
    // "%s" counts must match exactly. With English "%s of %s" and text "%s", this gives "1 \"%s\"
    // where the English text has 2".
    const std::size_t wanted = CountOf(reference, STRING_PLACEHOLDER), found = CountOf(text, STRING_PLACEHOLDER);
    if (wanted != found)
        return std::to_string(found) + " \"%s\" where the English text has " + std::to_string(wanted);
    // For "{app}" only its presence is compared, not how many times it appears.
    const bool appWanted = CountOf(reference, APP_PLACEHOLDER) != 0, appFound = CountOf(text, APP_PLACEHOLDER) != 0;
    if (appWanted && !appFound) return "\"{app}\" is missing (the English text names the application)";
    if (!appWanted && appFound) return "\"{app}\" where the English text has none";
    return {};
}

bool ParseLanguageFile(std::string_view bytes, const std::string& path, Language& language, ProjectErrors& errors) {
    language = Language{};
    language.source = path;
    // errors may already hold problems from other files, so success means that no new error was
    // added.
    const std::size_t errorsBefore = errors.count();
    std::string text, reason;
    std::size_t badLine = 0;
    if (!DecodeTextFile(bytes, text, badLine, reason)) {
        errors.Add(path + ":" + std::to_string(badLine) + ": " + reason);
        return false;
    }
    enum class Section { None, Language, Texts, Unknown } section = Section::None;
    std::map<std::string, int> seen;  // "section.key" in lower case -> line
    int lineNumber = 0;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t newline = rest.find('\n');
        const std::string_view line = TrimBlanks(rest.substr(0, newline));
        // A final line without a newline is taken whole, ending the loop.
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
        ++lineNumber;
        // Blank and comment lines still advance lineNumber, so reported line numbers match the
        // file.
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        const auto fail = [&](std::string_view key, const std::string& message) {
            errors.Add(path + ":" + std::to_string(lineNumber) + ": " + (key.empty() ? "" : std::string(key) + ": ") +
                       message);
        };
        if (line.front() == '[') {
            // A header without a closing ']' yields an empty name, which counts as an unknown
            // section.
            const std::string_view name = line.back() == ']' ? TrimBlanks(line.substr(1, line.size() - 2)) : "";
            section = EqualsIgnoringCase(name, "Language") ? Section::Language
                      : EqualsIgnoringCase(name, "Texts")  ? Section::Texts
                                                           : Section::Unknown;
            if (section == Section::Unknown) fail("", "expected [Language] or [Texts]");
            continue;
        }
        const std::size_t equals = line.find('=');
        // A line with no '=', or with nothing before it, has an empty key.
        const std::string_view key = equals == std::string_view::npos ? "" : TrimBlanks(line.substr(0, equals));
        if (key.empty()) {
            fail("", "expected key = value");
            continue;
        }
        const std::string_view value = TrimBlanks(line.substr(equals + 1));
        // Keys in an unknown section are still syntax-checked but otherwise ignored; the section
        // header already raised an error.
        if (section == Section::Unknown) continue;
        if (section == Section::None) {
            fail(key, "a setting before [Language]");
            continue;
        }
        // Keys are lowered so that "code" and "Code" collide. The prefix keeps [Language] and
        // [Texts] keys apart.
        const std::string id = (section == Section::Language ? "language." : "texts.") + ToLowerAscii(key);
        if (const auto it = seen.find(id); it != seen.end()) {
            fail(key, "set twice (first on line " + std::to_string(it->second) + ")");
            continue;
        }
        // The key is recorded before its value is checked, so a bad value still counts as given
        // for the required-key check below, and a later repeat is still reported.
        seen[id] = lineNumber;
        if (section == Section::Language) {
            if (EqualsIgnoringCase(key, "Code")) {
                if (!IsLanguageCode(value)) fail(key, "expected a language code such as de or pt-BR");
                // The code is stored even when invalid; the error already makes the result false.
                language.code = value;
            } else if (EqualsIgnoringCase(key, "Name")) {
                if (value.empty()) fail(key, "expected the language's name in itself, such as Deutsch");
                language.name = value;
            } else if (EqualsIgnoringCase(key, "LanguageId")) {
                if (!ParseLanguageId(value, language.id))
                    fail(key, "expected a Windows language id such as 0x0407 (primary language in the low ten bits)");
            } else {
                const auto nearest = NearestName(key, LANGUAGE_KEYS);
                fail(key, "unknown key in [Language]" +
                              (nearest.empty() ? std::string() : " (did you mean " + std::string(nearest) + "?)"));
            }
            continue;
        }
        const SetupText* known = FindSetupText(key);
        if (!known) {
            std::vector<std::string_view> names;
            // The list of text names is built only when a name is unknown, to find the nearest
            // one.
            for (const auto& t : SetupTexts()) names.push_back(t.name);
            const auto nearest = NearestName(key, names);
            fail(key, "unknown text" + (nearest.empty() ? std::string() : " (did you mean " + std::string(nearest) + "?)"));
            continue;
        }
        if (const std::string problem = PlaceholderProblem(known->text, value); !problem.empty()) {
            fail(key, problem);
            continue;
        }
        // A maxLength of 0 means no limit. The size is counted in bytes of the decoded UTF-8, not
        // in characters.
        if (known->maxLength && value.size() > known->maxLength) {
            fail(key, "the text is " + std::to_string(value.size()) + " bytes long; at most " +
                          std::to_string(known->maxLength) + " fit");
            continue;
        }
        // Stored under the text's canonical name, so the case used in the file does not matter.
        language.texts[std::string(known->name)] = value;
    }
    const auto need = [&](bool given, const std::string& what) {
        if (!given) errors.Add(path + ": [Language] needs " + what);
    };
    need(seen.contains("language.code"), "Code = the language's code (de, pt-BR)");
    need(seen.contains("language.name"), "Name = the language's name in itself");
    need(seen.contains("language.languageid"), "LanguageId = its Windows language id (0x0407)");
    return errors.count() == errorsBefore;
}

bool BuiltInLanguages(std::vector<Language>& languages, std::string& error) {
    languages.clear();
    // English carries no texts of its own; a missing text falls back to the built-in defaults.
    Language english;
    english.code = REFERENCE_LANGUAGE_CODE;
    english.name = REFERENCE_LANGUAGE_NAME;
    english.id = REFERENCE_LANGUAGE_ID;
    languages.push_back(std::move(english));
    ProjectErrors errors;
    // A damaged file is left out, but its problems still reach error, and the result is false.
    for (const EmbeddedLanguageFile& file : EmbeddedLanguageFiles()) {
        Language language;
        if (ParseLanguageFile(file.bytes, "built-in " + std::string(file.fileName), language, errors))
            languages.push_back(std::move(language));
    }
    error = errors.Text();
    return errors.empty();
}

}  // namespace builder
