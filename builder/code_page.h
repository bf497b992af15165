#pragma once
// The encodings of the vendor's text files. The build tool writes every text and name as
// UTF-8 (and says so in the package, format/text_encoding.h); it reads project files and page
// texts in UTF-8 (with or without a byte order mark) or UTF-16 (little- or big-endian, with
// its byte order mark). Windows-1252 remains for pkgtool's packages of the earlier kind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace builder {

enum class CodePageResult {
    Converted,   // UTF-8 text, now in the code page (ASCII text is the same in both)
    NotUtf8,     // bytes that are not UTF-8: taken to be in the code page already, unchanged
    Missing,     // a character the code page lacks; `missing` holds it
};

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view text);

CodePageResult Utf8ToWindows1252(std::string_view text, std::string& out, uint32_t& missing);

// A text file's bytes as UTF-8 without a byte order mark. False when they are not a text of
// the encodings above; badLine (from 1) then names the line of the first fault and reason
// says what it is.
bool DecodeTextFile(std::string_view bytes, std::string& text, std::size_t& badLine, std::string& reason);

// Plain UTF-8 text as RTF that any rich edit control shows in every script: ASCII as it is
// (with "\", "{" and "}" escaped), line ends as \par, every other character as \uN? (UTF-16
// units, signed, a surrogate pair as two).
std::string PlainTextToRtf(std::string_view utf8);

}  // namespace builder
