#pragma once
// The code page that the system's ANSI functions use, with its lead bytes (Win32).
#include <string>
#include <string_view>
#include <vector>

#include "common/ansi_text.h"

namespace common {

// Read from the system once. A UTF-8 code page has no lead bytes.
const AnsiCodePage& SystemCodePage();

// The folder part of a path in the system's code page.
inline std::string_view FolderOfPath(std::string_view path) { return FolderOfPath(path, SystemCodePage()); }

// True when the ANSI functions take UTF-8: the programs' manifests ask for it, and Windows 10
// version 1903 and later grant it.
bool AnsiCodePageIsUtf8();

// The system's common::AnsiRecoder: UTF-8 into the ANSI code page, exactly (no best-fit
// letters) or not at all.
bool Utf8ToAnsiCodePage(std::string_view utf8, std::string& ansi, std::vector<char32_t>& missing);

// The system's own ANSI code page (the locale's), which older packages' texts are in even when
// this program's ANSI code page is UTF-8.
unsigned SystemLegacyCodePage();

// The reverse road, for a code-page package (or cabinet name) when this program's ANSI code
// page is UTF-8: text in the system's own ANSI code page into UTF-8. Every byte has a
// character there, so this always succeeds (the signature is common::AnsiRecoder's).
bool LegacyAnsiToUtf8(std::string_view ansi, std::string& utf8, std::vector<char32_t>& missing);

// UTF-8 as UTF-16, for the one message that names characters the code page lacks.
std::wstring Utf8ToWide(std::string_view utf8);

}  // namespace common
