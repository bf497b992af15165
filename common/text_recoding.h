#pragma once
// Texts of a UTF-8 package or uninstaller block on a Windows whose ANSI code page is not UTF-8
// (before Windows 10 version 1903, or a program without the manifest entry): each text is
// converted into the code page when every character has a place in it; a text that can't be
// shown exactly stops the program before it changes anything, and the message names the
// characters (portable; the conversion itself is the system's, common/system_code_page.h).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// Converts one UTF-8 text (no zero byte inside) into the ANSI code page. False when a
// character has no place in it; each such character is appended to missing once.
using AnsiRecoder = std::function<bool(std::string_view utf8, std::string& ansi, std::vector<char32_t>& missing)>;

// Converts a run of zero-terminated strings (or one text without a zero) string by string;
// the zeros stay where they are. False when a character has no place (see AnsiRecoder).
bool RecodeStrings(std::string_view strings, const AnsiRecoder& recode, std::string& out,
                   std::vector<char32_t>& missing);

// Appends c to missing unless it is there already.
void NoteMissing(std::vector<char32_t>& missing, char32_t c);

// The characters for a message, in UTF-8: "日 (U+65E5), Ж (U+0416)"; at most `shown` of them,
// then ", and N more".
std::string DescribeCharacters(const std::vector<char32_t>& characters, std::size_t shown = 8);

}  // namespace common
