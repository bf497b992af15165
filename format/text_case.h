#pragma once
// Comparing names the way Windows compares file names, registry keys and switches: without
// regard to case for the letters it folds, every other character as it is.
//
// The case rule (one home for it: the builder's duplicate checks and the setup program's and
// the uninstaller's comparisons all use it). Texts are read as UTF-8; a character is folded by
// simple one-to-one upper-casing, and only in these scripts:
//   - ASCII a-z;
//   - Latin-1 and Latin Extended-A (U+00E0-U+00FE but U+00F7, U+00FF, U+0100-U+017E in their
//     pairs), but not the dotted and dotless i (U+0130, U+0131), whose case is a language's
//     choice;
//   - Greek (U+0386-U+03CE, final sigma U+03C2 as sigma);
//   - Cyrillic (U+0400-U+052F);
//   - Armenian (U+0531-U+0556 and U+0561-U+0586).
// Nothing else is folded (CJK has no case; a letter with no one-to-one upper case, such as
// U+00DF, stays as it is). A byte that is not part of well-formed UTF-8 (a name of an older,
// code-page package) is compared as it is, ASCII letters folded.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "format/utf8.h"

namespace format {

constexpr char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The upper case of a code point under the rule above; the code point itself when it has none.
constexpr char32_t FoldCase(char32_t c) {
    const auto pairEvenUpper = [](char32_t v) { return (v & 1u) ? v - 1 : v; };  // upper even, lower odd
    const auto pairOddUpper = [](char32_t v) { return (v & 1u) ? v : v - 1; };   // upper odd, lower even
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 0x20 : c;
    if (c < 0x100) {
        if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
        return c == 0xFF ? 0x178 : c;
    }
    if (c <= 0x17F) {
        if (c <= 0x12F || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return pairEvenUpper(c);
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return pairOddUpper(c);
        return c;
    }
    if (c >= 0x386 && c <= 0x3CE) {
        if (c == 0x3AC) return 0x386;
        if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
        if (c == 0x3C2) return 0x3A3;
        if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB)) return c - 0x20;
        if (c == 0x3CC) return 0x38C;
        if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
        return c;
    }
    if (c >= 0x400 && c <= 0x52F) {
        if (c >= 0x430 && c <= 0x44F) return c - 0x20;
        if (c >= 0x450 && c <= 0x45F) return c - 0x50;
        if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || c >= 0x4D0) return pairEvenUpper(c);
        if (c >= 0x4C1 && c <= 0x4CE) return pairOddUpper(c);
        if (c == 0x4CF) return 0x4C0;
        return c;
    }
    if (c >= 0x561 && c <= 0x586) return c - 0x30;
    return c;
}

namespace detail {
// The next unit of a name: a folded code point, or a byte that is not well-formed UTF-8 (as a
// value no code point has, so that it only ever meets the same byte).
constexpr char32_t NextFoldedUnit(std::string_view text, std::size_t& i) {
    char32_t value = 0;
    if (DecodeUtf8(text, i, value)) return FoldCase(value);
    const auto byte = static_cast<unsigned char>(text[i++]);
    return LAST_CODE_POINT + 1 + byte;
}
}  // namespace detail

constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    std::size_t i = 0, k = 0;
    while (i < a.size() && k < b.size())
        if (detail::NextFoldedUnit(a, i) != detail::NextFoldedUnit(b, k)) return false;
    return i == a.size() && k == b.size();
}

constexpr bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// A table of names for values, looked up either way; names compare without regard to case.
template <typename Value>
struct NamedValue {
    std::string_view name;
    Value value;
};

template <typename Value, std::size_t N>
constexpr std::optional<Value> ValueOfName(const NamedValue<Value> (&table)[N], std::string_view name) {
    for (const auto& entry : table)
        if (EqualsIgnoringCase(name, entry.name)) return entry.value;
    return std::nullopt;
}

// The first name of a value; empty when the table has none.
template <typename Value, std::size_t N>
constexpr std::string_view NameOfValue(const NamedValue<Value> (&table)[N], Value value) {
    for (const auto& entry : table)
        if (entry.value == value) return entry.name;
    return {};
}

// The text with its letters folded, as a key under which names that differ only in case meet.
inline std::string FoldedCase(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t value = 0;
        if (DecodeUtf8(text, i, value))
            AppendUtf8(folded, FoldCase(value));
        else
            folded += text[i++];
    }
    return folded;
}

}  // namespace format
