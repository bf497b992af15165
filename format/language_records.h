#pragma once
// The texts of a setup in every language it speaks, as the setup package and the uninstaller's
// block carry them: one record per language (PACKAGE_RECORD_LANGUAGE, UNINSTALL_RECORD_LANGUAGE),
// in the project's order, the first being the language of the package's own strings. A record
// is zero-terminated strings end to end (JoinRecordStrings):
//
//   code ("de", "pt-BR") | own name ("Deutsch") | Windows language id (decimal) |
//   text name | text | text name | text | ...
//
// The texts are the project's, in the package's text encoding, "{app}" already replaced.
// A reader looks texts up by name; a name it does not know is passed over, one it misses keeps
// the package's own (first-language) text. Both programs choose a language by the same rule
// (ChooseLanguage).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/extension_records.h"

namespace format {

// A Windows language id (LANGID): the primary language in the low ten bits, the sublanguage
// (the country or script) above them.
using LanguageId = uint16_t;
inline constexpr LanguageId PRIMARY_LANGUAGE_MASK = 0x3FF;
constexpr LanguageId PrimaryLanguageOf(LanguageId id) { return static_cast<LanguageId>(id & PRIMARY_LANGUAGE_MASK); }

inline constexpr std::size_t LANGUAGE_HEADER_STRINGS = 3;  // code, own name, language id

struct LanguageTexts {
    std::string_view code;
    std::string_view name;  // the language's name in itself
    LanguageId id = 0;
    std::vector<std::pair<std::string_view, std::string_view>> texts;  // name, text

    // The text by name (exact case, as the writer gives the names); nothing when absent.
    std::optional<std::string_view> Find(std::string_view textName) const;
};

// The record's bytes.
std::string LanguageRecord(std::string_view code, std::string_view name, LanguageId id,
                           const std::vector<std::pair<std::string, std::string>>& texts);

// Every language record with this tag, in file order (views into the records' bytes). A record
// without its three header strings, with a language id that is not a number of 16 bits or with
// a name left without its text is damaged: false, languages empty.
bool ReadLanguageRecords(const ExtensionRecords& records, uint32_t tag, std::vector<LanguageTexts>& languages);

// The language a user gets from those offered (by their ids, in order): the one with exactly
// the wanted id, else the first with its primary language; nothing when none matches.
std::optional<std::size_t> MatchLanguage(std::span<const LanguageId> offered, LanguageId wanted);

// The language chosen by code (without regard to case); nothing for a code not offered.
std::optional<std::size_t> FindLanguageCode(std::span<const LanguageTexts> languages, std::string_view code);

// The order a setup program tries: each wanted id in turn (a recorded language, the user's
// interface language), and then the first language offered. languages must not be empty.
std::size_t ChooseLanguage(std::span<const LanguageTexts> languages, std::span<const LanguageId> wanted);

}  // namespace format
