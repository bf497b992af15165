#pragma once
// The languages a setup can speak: English, whose texts are the built-in defaults
// (builder/setup_texts.h), the built-in languages (builder/languages/*.txt, compiled in), and a
// vendor's own files of the same form:
//
//   # a comment
//   [Language]
//   Code = de                 letters, digits and "-" ("pt-BR")
//   Name = Deutsch            the language's name in itself, for the language page
//   LanguageId = 0x0407       the Windows language id (hexadecimal or decimal)
//   [Texts]
//   WelcomeTitle = Willkommen (any text by its name, as in a project's [Texts])
//
// A text a language file leaves out is the English one. Every text keeps the placeholders of
// the English one: as many "%s", and "{app}" where the English has it.
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "builder/setup_project.h"
#include "format/language_records.h"

namespace builder {

struct EmbeddedLanguageFile {
    std::string_view fileName;
    std::string_view bytes;
};
// The built-in language files as the build embedded them (generated), by file name.
std::span<const EmbeddedLanguageFile> EmbeddedLanguageFiles();

inline constexpr std::string_view REFERENCE_LANGUAGE_CODE = "en";
inline constexpr std::string_view REFERENCE_LANGUAGE_NAME = "English";
inline constexpr format::LanguageId REFERENCE_LANGUAGE_ID = 0x0409;

struct Language {
    std::string code, name;
    format::LanguageId id = 0;
    std::map<std::string, std::string> texts;  // by the text's name as builder/setup_texts.h has it
    std::string source;  // where it was read: the file's path, "built-in xx.txt", or empty for English
};

// True for a language code: 2 to 16 ASCII letters, digits and "-", beginning with a letter.
bool IsLanguageCode(std::string_view code);

// The placeholders of text against the English reference: empty when they agree, else what is
// wrong ("2 %s where the English text has 1", "{app} is missing").
std::string PlaceholderProblem(std::string_view reference, std::string_view text);

// Reads a language file (UTF-8 with or without a byte order mark, or UTF-16 with one). Each
// problem goes into errors as "PATH:LINE: key: what is wrong".
bool ParseLanguageFile(std::string_view bytes, const std::string& path, Language& language, ProjectErrors& errors);

// English first, then every built-in language in the order of their file names. False with
// the errors of a damaged built-in file (a broken build).
bool BuiltInLanguages(std::vector<Language>& languages, std::string& error);

}  // namespace builder
