#pragma once
// The setup side (the package and the install program) uses the Windows ANSI functions, so
// its texts and names must be in the code page of the target system. The build tool writes
// them from UTF-8 into Windows-1252 (Western European), the code page of this system's
// targets.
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

}  // namespace builder
