#pragma once
// The language page: before the wizard, the user chooses the language the setup speaks from
// the package's languages, listed by their own names. It is a Unicode dialog, so that every
// name shows whatever the system's ANSI code page.
#include <windows.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "format/language_records.h"

// The language chosen (an index into languages), with preselected chosen at the start; nothing
// when the user cancelled.
std::optional<std::size_t> ShowLanguagePage(HINSTANCE instance, const std::vector<format::LanguageTexts>& languages,
                                            std::size_t preselected);
