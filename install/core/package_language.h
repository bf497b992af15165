#pragma once
// The languages a package speaks (its language records, format/language_records.h) and the
// package switched to one of them (portable).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "format/language_records.h"
#include "install/core/setup_package.h"

// The package's languages, in its order (views into the package's text: valid until the
// package is replaced). Empty for a package from before languages; false when a record is
// damaged.
bool ReadPackageLanguages(const SetupPackage& package, std::vector<format::LanguageTexts>& languages);

// What the setup program knows of the user when it chooses the language.
struct LanguageRequest {
    std::string code;                            // /LANG=CODE; empty when not given
    format::LanguageId userInterfaceLanguage = 0;  // the user's Windows interface language
};

// The language a run speaks: the one /LANG names (a code the package lacks is passed over:
// the run speaks as if none was given), else the user's interface language (exactly, then by
// its primary language), else the package's first. unknownCode tells that /LANG was passed
// over. languages must not be empty.
std::size_t ChooseRunLanguage(const std::vector<format::LanguageTexts>& languages, const LanguageRequest& request,
                              bool& unknownCode);

// Rebuilds the package in languages[index]: its texts go into the string table and the launch
// check box's field, its id into the registry text's language value (PACKAGE_RECORD_LANGUAGE_KEY),
// and its texts that have no place there (format/setup_text_names.h) into package.namedTexts.
// The language records stay, so that the choice can be made again. False when the package
// can't be read back (it is then as it was).
bool ApplyPackageLanguage(SetupPackage& package, std::size_t index);

// The tasks page's texts and the built-in tasks' descriptions in the language the package was
// switched to (ApplyPackageLanguage), which rebuilds the tasks from their record in the first.
void SpeakTasksInLanguage(SetupPackage& package);

// A text the wizard looks up by name: the chosen language's, else fallback (the program's own).
std::string NamedText(const SetupPackage& package, std::string_view name, std::string_view fallback);
