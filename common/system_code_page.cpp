/*
 * Converts between UTF-8 and the system's ANSI code page, and reads that code page's lead bytes
 * once. When the ANSI functions take UTF-8, text passes through unchanged and the code page has no
 * lead bytes. Utf8ToAnsiCodePage converts one code point at a time so it can record each character
 * the code page cannot hold. LegacyAnsiToUtf8 instead converts the whole text through UTF-16,
 * using the locale's own code page.
 */
#include "common/system_code_page.h"

#include <windows.h>

#include <cstdlib>

#include "common/text_recoding.h"
#include "format/utf8.h"

namespace common {

namespace {

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;
constexpr char32_t FIRST_SUPPLEMENTARY = 0x10000;
constexpr int MAX_ANSI_CHARACTER_BYTES = 8;

AnsiCodePage ReadSystemCodePage() {
    AnsiCodePage codePage;
    // Under UTF-8, IsDBCSLeadByte is never consulted, so the code page keeps no lead bytes.
    if (GetACP() == CP_UTF8) return codePage;
    for (int byte = 0; byte < 256; ++byte)
        if (IsDBCSLeadByte(static_cast<BYTE>(byte))) codePage.SetLeadByte(static_cast<unsigned char>(byte));
    return codePage;
}

// The UTF-16 units of one code point.
int Utf16Units(char32_t c, wchar_t units[2]) {
    if (c < FIRST_SUPPLEMENTARY) {
        units[0] = static_cast<wchar_t>(c);
        return 1;
    }
    c -= FIRST_SUPPLEMENTARY;
    // Forms a UTF-16 surrogate pair: for U+1F600, c becomes 0xF600, which gives the high unit
    // 0xD800+0x3D=0xD83D and the low unit 0xDC00+0x200=0xDE00.
    units[0] = static_cast<wchar_t>(0xD800 + (c >> 10));
    units[1] = static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    return 2;
}

}  // namespace

const AnsiCodePage& SystemCodePage() {
    // A function-local static is computed on the first call and shared afterwards, so later code
    // page changes are not seen.
    static const AnsiCodePage codePage = ReadSystemCodePage();
    return codePage;
}

bool AnsiCodePageIsUtf8() { return GetACP() == CP_UTF8; }

bool Utf8ToAnsiCodePage(std::string_view utf8, std::string& ansi, std::vector<char32_t>& missing) {
    ansi.clear();
    if (AnsiCodePageIsUtf8()) {
        ansi.assign(utf8);
        return true;
    }
    bool ok = true;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t c = 0;
        // On a decoding failure, U+FFFD is noted and i moves ahead by one byte, so decoding
        // resumes at the next byte.
        if (!format::DecodeUtf8(utf8, i, c)) {
            NoteMissing(missing, REPLACEMENT_CHARACTER);
            ok = false;
            ++i;
            continue;
        }
        // ASCII is copied as is, without a system call.
        if (c < 0x80) {
            ansi += static_cast<char>(c);
            continue;
        }
        wchar_t units[2];
        const int count = Utf16Units(c, units);
        char bytes[MAX_ANSI_CHARACTER_BYTES];
        BOOL usedDefault = FALSE;
        // WC_NO_BEST_FIT_CHARS together with usedDefault catches characters that would otherwise
        // become a lookalike or the default character. Such characters are left out of ansi
        // entirely.
        const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, units, count, bytes, sizeof bytes,
                                               nullptr, &usedDefault);
        if (length <= 0 || usedDefault) {
            NoteMissing(missing, c);
            ok = false;
            continue;
        }
        ansi.append(bytes, static_cast<std::size_t>(length));
    }
    // The result is false if any character was missing, but ansi still holds everything that did
    // convert.
    return ok;
}

unsigned SystemLegacyCodePage() {
    char number[8] = {};
    // The locale gives the number as decimal text, and a failure or a zero falls back to CP_ACP.
    if (GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, number, sizeof number) <= 0) return CP_ACP;
    const unsigned codePage = static_cast<unsigned>(std::strtoul(number, nullptr, 10));
    return codePage == 0 ? CP_ACP : codePage;
}

bool LegacyAnsiToUtf8(std::string_view ansi, std::string& utf8, std::vector<char32_t>&) {
    utf8.clear();
    if (ansi.empty()) return true;
    const unsigned codePage = SystemLegacyCodePage();
    const int count = static_cast<int>(ansi.size());
    const int length = MultiByteToWideChar(codePage, 0, ansi.data(), count, nullptr, 0);
    // Bytes that cannot be converted are kept unchanged, and the call still reports success.
    if (length <= 0) {
        utf8.assign(ansi);
        return true;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, ansi.data(), count, wide.data(), length);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    // The string is resized to zero when the UTF-8 size query fails.
    utf8.resize(static_cast<std::size_t>(bytes > 0 ? bytes : 0));
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), bytes, nullptr, nullptr);
    return true;
}

std::wstring Utf8ToWide(std::string_view utf8) {
    const std::u16string units = format::Utf8ToUtf16(utf8);
    return std::wstring(units.begin(), units.end());
}

}  // namespace common
