#pragma once
// UTF-8, the encoding of every text and name in a setup package that says so
// (format/text_encoding.h): decoding one character, checking a text, encoding a character.
// Well-formed means no overlong form, no surrogate and nothing above U+10FFFF.
#include <cstddef>
#include <string>
#include <string_view>

namespace format {

inline constexpr char32_t LAST_CODE_POINT = 0x10FFFF;
inline constexpr char32_t FIRST_SURROGATE = 0xD800;
inline constexpr char32_t LAST_SURROGATE = 0xDFFF;
inline constexpr unsigned char UTF8_BOM[] = {0xEF, 0xBB, 0xBF};

// Decodes the character at text[i] and moves i past it; false (i unchanged) when the bytes
// there are not a well-formed UTF-8 sequence.
constexpr bool DecodeUtf8(std::string_view text, std::size_t& i, char32_t& value) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) {
        value = c;
        ++i;
        return true;
    }
    std::size_t length = 0;
    char32_t v = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        v = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        v = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        v = c & 0x07u;
    } else {
        return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u) return false;
        v = v << 6 | (byte(i + k) & 0x3Fu);
    }
    if ((length == 3 && (v < 0x800 || (v >= FIRST_SURROGATE && v <= LAST_SURROGATE))) ||
        (length == 4 && (v < 0x10000 || v > LAST_CODE_POINT)))
        return false;
    value = v;
    i += length;
    return true;
}

// The offset of the first byte that is not part of a well-formed sequence, or npos.
constexpr std::size_t FindInvalidUtf8(std::string_view text) {
    std::size_t i = 0;
    char32_t value = 0;
    while (i < text.size())
        if (!DecodeUtf8(text, i, value)) return i;
    return std::string_view::npos;
}

constexpr bool IsUtf8(std::string_view text) { return FindInvalidUtf8(text) == std::string_view::npos; }

constexpr bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Appends the UTF-8 form of a code point (a surrogate or a value above U+10FFFF is written as
// U+FFFD).
inline void AppendUtf8(std::string& out, char32_t value) {
    if ((value >= FIRST_SURROGATE && value <= LAST_SURROGATE) || value > LAST_CODE_POINT) value = 0xFFFD;
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

// UTF-8 as UTF-16 (a byte that is not well-formed UTF-8 becomes U+FFFD): for the few texts a
// program shows through the Unicode functions.
inline std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t value = 0;
        if (!DecodeUtf8(text, i, value)) {
            value = 0xFFFD;
            ++i;
        }
        if (value < 0x10000) {
            out += static_cast<char16_t>(value);
        } else {
            out += static_cast<char16_t>(FIRST_SURROGATE + ((value - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
        }
    }
    return out;
}

}  // namespace format
