/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, and turns plain text into RTF.
 * DecodeTextFile picks a decoder from the leading byte order mark: UTF-16 goes through
 * DecodeUtf16, which joins surrogate pairs, re-encodes as UTF-8 and counts lines for error
 * reports; any other input loses a UTF-8 mark and is checked in place. Utf8ToWindows1252 decodes
 * each character and maps it through Windows1252Byte. PlainTextToRtf escapes ASCII and writes
 * other characters as signed UTF-16 units.
 */
#include "builder/code_page.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>

#include "format/utf8.h"

namespace builder {
namespace {

// Windows-1252 bytes 0x80..0x9F and the characters they stand for (0: unassigned).
constexpr std::array<uint16_t, 32> HIGH_CONTROLS = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
constexpr uint32_t FIRST_HIGH_CONTROL = 0x80;
constexpr uint32_t LATIN1_START = 0xA0;
constexpr uint32_t LATIN1_END = 0xFF;

constexpr unsigned char UTF16LE_BOM[] = {0xFF, 0xFE};
constexpr unsigned char UTF16BE_BOM[] = {0xFE, 0xFF};
constexpr char32_t FIRST_LOW_SURROGATE = 0xDC00;
constexpr char32_t SURROGATE_BASE = 0x10000;
constexpr char32_t BMP_END = 0x10000;

// Values below 0x80 and 0xA0..0xFF map to themselves; others are searched in the table, so U+20AC
// gives 0x80 (index 0), while U+0081 itself gives -1.
int Windows1252Byte(uint32_t value) {
    if (value < FIRST_HIGH_CONTROL || (value >= LATIN1_START && value <= LATIN1_END)) return static_cast<int>(value);
    for (size_t k = 0; k < HIGH_CONTROLS.size(); ++k) {
        if (HIGH_CONTROLS[k] != 0 && HIGH_CONTROLS[k] == value) return static_cast<int>(FIRST_HIGH_CONTROL + k);
    }
    return -1;
}

// Bytes are compared as unsigned char so that marks such as 0xFF 0xFE match.
bool StartsWith(std::string_view bytes, std::span<const unsigned char> prefix) {
    if (bytes.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) != prefix[i]) return false;
    return true;
}

bool DecodeUtf16(std::string_view bytes, bool bigEndian, std::string& text, std::size_t& badLine, std::string& reason) {
    text.clear();
    std::size_t line = 1;
    const auto unit = [&](std::size_t at) {
        const auto a = static_cast<unsigned char>(bytes[at]), b = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<char32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    // An odd length fails before any unit is read, since unit() reads two bytes at a time.
    if (bytes.size() % 2 != 0) {
        badLine = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) / 2 + 1;
        reason = "the UTF-16 text ends in half a character";
        return false;
    }
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        char32_t value = unit(at);
        // The bound at + 3 < size makes sure a second unit exists. Example: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate without a low one, or a lone
        // low one, falls to the error branch.
        if (value >= format::FIRST_SURROGATE && value < FIRST_LOW_SURROGATE && at + 3 < bytes.size() &&
            unit(at + 2) >= FIRST_LOW_SURROGATE && unit(at + 2) <= format::LAST_SURROGATE) {
            value = SURROGATE_BASE + ((value - format::FIRST_SURROGATE) << 10) + (unit(at + 2) - FIRST_LOW_SURROGATE);
            at += 2;
        } else if (value >= format::FIRST_SURROGATE && value <= format::LAST_SURROGATE) {
            badLine = line;
            reason = "the UTF-16 text holds half of a surrogate pair";
            return false;
        }
        // Lines are counted from 1 by decoded newlines, so badLine names the line holding the
        // fault.
        if (value == '\n') ++line;
        format::AppendUtf8(text, value);
    }
    return true;
}

}  // namespace

bool IsUtf8(std::string_view text) { return format::IsUtf8(text); }

CodePageResult Utf8ToWindows1252(std::string_view text, std::string& out, uint32_t& missing) {
    std::string converted;
    converted.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t value = 0;
        if (!format::DecodeUtf8(text, i, value)) {
            // On NotUtf8 the input is copied to out unchanged, skipping the copy when out already
            // is that same text; on Missing out keeps its old content, because the converted bytes
            // are built in a local.
            if (out.data() != text.data() || out.size() != text.size()) out.assign(text.begin(), text.end());
            return CodePageResult::NotUtf8;
        }
        const int byte = Windows1252Byte(value);
        if (byte < 0) {
            missing = value;
            return CodePageResult::Missing;
        }
        converted += static_cast<char>(byte);
    }
    out = std::move(converted);
    return CodePageResult::Converted;
}

bool DecodeTextFile(std::string_view bytes, std::string& text, std::size_t& badLine, std::string& reason) {
    // The UTF-16 marks are tested before the UTF-8 one; each mark is removed before decoding.
    if (StartsWith(bytes, UTF16LE_BOM)) return DecodeUtf16(bytes.substr(2), false, text, badLine, reason);
    if (StartsWith(bytes, UTF16BE_BOM)) return DecodeUtf16(bytes.substr(2), true, text, badLine, reason);
    if (StartsWith(bytes, format::UTF8_BOM)) bytes.remove_prefix(sizeof format::UTF8_BOM);
    const std::size_t bad = format::FindInvalidUtf8(bytes);
    if (bad != std::string_view::npos) {
        badLine = static_cast<std::size_t>(std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bad), '\n')) + 1;
        const std::size_t lineStart = bytes.rfind('\n', bad == 0 ? 0 : bad - 1);
        const std::size_t column = bad - (lineStart == std::string_view::npos || bad == 0 ? 0 : lineStart + 1) + 1;
        char text2[120];
        std::snprintf(text2, sizeof text2, "not UTF-8 text (byte 0x%02X at column %zu): save the file as UTF-8",
                      static_cast<unsigned>(static_cast<unsigned char>(bytes[bad])), column);
        reason = text2;
        return false;
    }
    text.assign(bytes);
    return true;
}

std::string PlainTextToRtf(std::string_view utf8) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 MS Shell Dlg;}}\\uc1\\f0\\fs16 ";
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t value = 0;
        // An undecodable byte is shown as U+FFFD and i moves on by one byte.
        if (!format::DecodeUtf8(utf8, i, value)) {
            value = 0xFFFD;
            ++i;
        }
        // Carriage returns are dropped, so CR LF yields a single \par.
        if (value == '\r') continue;
        if (value == '\n') {
            rtf += "\\par\n";
        } else if (value == '\\' || value == '{' || value == '}') {
            rtf += '\\';
            rtf += static_cast<char>(value);
        } else if (value == '\t') {
            rtf += "\\tab ";
        } else if (value < 0x80) {
            // Other control characters below 0x20 are dropped.
            if (value >= 0x20) rtf += static_cast<char>(value);
        } else {
            const auto unit = [&](char32_t u) { rtf += "\\u" + std::to_string(static_cast<int16_t>(u)) + "?"; };
            if (value < BMP_END) {
                unit(value);
            } else {
                // Example: 0x1F600 - 0x10000 = 0xF600, giving high unit 0xD83D and low unit
                // 0xDE00.
                unit(format::FIRST_SURROGATE + ((value - SURROGATE_BASE) >> 10));
                unit(FIRST_LOW_SURROGATE + ((value - SURROGATE_BASE) & 0x3FF));
            }
        }
    }
    return rtf + "}";
}

}  // namespace builder
