#include "builder/code_page.h"

#include <array>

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

// Decodes one UTF-8 sequence at text[i]; false when it is not well-formed.
bool DecodeOne(std::string_view text, size_t& i, uint32_t& value) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    if (c < 0x80) {
        value = c;
        ++i;
        return true;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        value = c & 0x07;
    } else {
        return false;
    }
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char d = static_cast<unsigned char>(text[i + k]);
        if ((d & 0xC0) != 0x80) return false;
        value = value << 6 | (d & 0x3F);
    }
    if ((length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
        (length == 4 && (value < 0x10000 || value > 0x10FFFF))) {
        return false;
    }
    i += length;
    return true;
}

int Windows1252Byte(uint32_t value) {
    if (value < FIRST_HIGH_CONTROL || (value >= LATIN1_START && value <= LATIN1_END)) return static_cast<int>(value);
    for (size_t k = 0; k < HIGH_CONTROLS.size(); ++k) {
        if (HIGH_CONTROLS[k] != 0 && HIGH_CONTROLS[k] == value) return static_cast<int>(FIRST_HIGH_CONTROL + k);
    }
    return -1;
}

}  // namespace

bool IsUtf8(std::string_view text) {
    size_t i = 0;
    uint32_t value = 0;
    while (i < text.size()) {
        if (!DecodeOne(text, i, value)) return false;
    }
    return true;
}

CodePageResult Utf8ToWindows1252(std::string_view text, std::string& out, uint32_t& missing) {
    std::string converted;
    converted.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        uint32_t value = 0;
        if (!DecodeOne(text, i, value)) {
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

}  // namespace builder
