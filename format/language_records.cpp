/*
 * Language records are written and read here, and a language is chosen from them. LanguageRecord
 * turns code, name, the id in decimal and each name/text pair into one string list for
 * JoinRecordStrings. ReadLanguageRecords splits every record with the tag and checks its header
 * and pairs. The results are views into the records' bytes, so they hold only while those bytes
 * live. MatchLanguage tries the exact id first and the primary language second. ChooseLanguage
 * applies it to each wanted id in turn.
 */
#include "format/language_records.h"

#include <charconv>

#include "format/text_case.h"

namespace format {

std::optional<std::string_view> LanguageTexts::Find(std::string_view textName) const {
    for (const auto& [name, text] : texts)
        if (name == textName) return text;
    return std::nullopt;
}

std::string LanguageRecord(std::string_view code, std::string_view name, LanguageId id,
                           const std::vector<std::pair<std::string, std::string>>& texts) {
    std::vector<std::string> strings{std::string(code), std::string(name), std::to_string(id)};
    for (const auto& [textName, text] : texts) {
        strings.push_back(textName);
        strings.push_back(text);
    }
    return JoinRecordStrings(strings);
}

namespace {

bool ReadLanguage(std::span<const uint8_t> bytes, LanguageTexts& language) {
    const std::vector<std::string_view> strings = SplitRecordStrings(bytes);
    // There must be three header strings and an even number after them, so each text name has its
    // text: 6 strings leave 3, an odd count, and the record is refused.
    if (strings.size() < LANGUAGE_HEADER_STRINGS || (strings.size() - LANGUAGE_HEADER_STRINGS) % 2 != 0) return false;
    const std::string_view id = strings[2];
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
    // The end check turns away an id with trailing characters such as "1031x", and ids above 65535
    // are refused as well.
    if (id.empty() || ec != std::errc() || end != id.data() + id.size() || value > UINT16_MAX) return false;
    language.code = strings[0];
    language.name = strings[1];
    language.id = static_cast<LanguageId>(value);
    for (std::size_t i = LANGUAGE_HEADER_STRINGS; i < strings.size(); i += 2)
        language.texts.emplace_back(strings[i], strings[i + 1]);
    // A record with an empty code fails here after its fields are already filled, so the caller
    // throws the result away.
    return !language.code.empty();
}

}  // namespace

bool ReadLanguageRecords(const ExtensionRecords& records, uint32_t tag, std::vector<LanguageTexts>& languages) {
    languages.clear();
    for (const auto bytes : records.FindAll(tag)) {
        LanguageTexts language;
        if (!ReadLanguage(bytes, language)) {
            // One damaged record spoils the whole set, so records read before it are dropped too.
            languages.clear();
            return false;
        }
        languages.push_back(std::move(language));
    }
    return true;
}

// The exact pass runs over every entry first, so with offered {0x0807, 0x0407} and wanted 0x0407
// the answer is index 1, even though 0x0807 shares the primary 0x007.
std::optional<std::size_t> MatchLanguage(std::span<const LanguageId> offered, LanguageId wanted) {
    for (std::size_t i = 0; i < offered.size(); ++i)
        if (offered[i] == wanted) return i;
    for (std::size_t i = 0; i < offered.size(); ++i)
        if (PrimaryLanguageOf(offered[i]) == PrimaryLanguageOf(wanted)) return i;
    return std::nullopt;
}

std::optional<std::size_t> FindLanguageCode(std::span<const LanguageTexts> languages, std::string_view code) {
    for (std::size_t i = 0; i < languages.size(); ++i)
        if (EqualsIgnoringCase(languages[i].code, code)) return i;
    return std::nullopt;
}

std::size_t ChooseLanguage(std::span<const LanguageTexts> languages, std::span<const LanguageId> wanted) {
    std::vector<LanguageId> offered;
    for (const auto& language : languages) offered.push_back(language.id);
    // The first wanted id that matches anything wins, so the order of wanted sets the priority; 0
    // is the first offered language.
    for (const LanguageId id : wanted)
        if (const auto match = MatchLanguage(offered, id)) return *match;
    return 0;
}

}  // namespace format
