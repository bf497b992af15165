/*
 * Reads a title's comma-separated font description into a FontSpec and maps placement codes 0..12
 * to positions in a client rectangle. Codes 6 to 11 repeat codes 0 to 5, moved in by
 * PLACEMENT_INSET from the nearest edges, and code 12 centres both ways. A text is measured from
 * TextMeasureStart and the measured rectangle then goes to PlaceText; a logo needs only
 * LogoPosition.
 */
#include "install/core/title_layout.h"

#include <cstring>

namespace {

// A leading decimal integer: blanks, an optional sign, digits; 0 when there is none. Values
// beyond the 32-bit range stop growing at its ends.
int32_t LeadingInteger(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v') ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    // The value is held in 64 bits and capped at 2^31 after each digit, so no run of digits
    // overflows; "-2147483648" stays INT32_MIN, while "99999999999" ends as INT32_MAX.
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > 0x80000000LL) value = 0x80000000LL;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

// The next token in the manner of a tokenizer that skips runs of separators: null when only
// separators are left. The separator that ends the token is overwritten with a zero byte.
char* NextToken(char*& cursor, char separator) {
    while (*cursor == separator) ++cursor;
    // Example: on ",,12,0" both leading commas are skipped and "12" is returned, with cursor left
    // on "0".
    if (*cursor == '\0') return nullptr;
    char* token = cursor;
    while (*cursor != '\0' && *cursor != separator) ++cursor;
    if (*cursor != '\0') *cursor++ = '\0';
    return token;
}

// Codes 6 to 11 get PLACEMENT_INSET; every other code, including ones outside 0..12, gets 0.
bool IsInsetCode(int code) { return code >= 6 && code <= 11; }
int Inset(int code) { return IsInsetCode(code) ? PLACEMENT_INSET : 0; }

}  // namespace

FontSpec ParseFontSpec(const char* description, size_t fieldSize) {
    // Tokenizing writes zero bytes, and the field need not end inside itself, so it goes into a
    // zeroed copy of at most 99 bytes. Example: "-16,0,700,1,0,0,Times New Roman" gives height
    // -16, weight 700, italic 1 and face "Times New Roman".
    char work[100] = {};
    const size_t length = fieldSize < sizeof work - 1 ? fieldSize : sizeof work - 1;
    for (size_t i = 0; i < length && description[i] != '\0'; ++i) work[i] = description[i];

    FontSpec font;
    int32_t numbers[6] = {};
    char* cursor = work;
    for (int32_t& number : numbers) {
        const char* token = NextToken(cursor, ',');
        // With fewer than six numbers the rest stay 0 and cursor already sits on the terminator,
        // so the face name comes out empty.
        if (!token) break;
        number = LeadingInteger(token);
    }
    font.height = numbers[0];
    font.width = numbers[1];
    font.weight = numbers[2];
    font.italic = static_cast<uint8_t>(numbers[3]);
    font.underline = static_cast<uint8_t>(numbers[4]);
    font.strikeOut = static_cast<uint8_t>(numbers[5]);
    // The face name is whatever is left after the sixth separator; it fits the font's field.
    const size_t faceLength = std::strlen(cursor);
    const size_t kept = faceLength < sizeof font.faceName - 1 ? faceLength : sizeof font.faceName - 1;
    std::memcpy(font.faceName, cursor, kept);
    return font;
}

// Example: client 0,0,800,600 and a 200 by 100 logo give (590, 490) at code 9 and (300, 0) at code
// 4.
PlacementPoint LogoPosition(int code, const PlacementRect& client, int width, int height) {
    const int L = client.left, T = client.top, R = client.right, B = client.bottom;
    const int centreX = (R - width - L) / 2;
    switch (code) {
    case 1: return {R - width, T};
    case 2: return {L, B - height};
    case 3: return {R - width, B - height};
    case 4: return {centreX, T};
    case 5: return {centreX, B - height};
    case 6: return {L + 10, T + 10};
    case 7: return {R - width - 10, T + 10};
    case 8: return {L + 10, B - height - 10};
    case 9: return {R - width - 10, B - height - 10};
    case 10: return {centreX, T + 10};
    case 11: return {centreX, B - height - 10};
    case 12: return {centreX, (B - height - T) / 2};
    default: return {L, T};
    }
}

PlacementRect TextMeasureStart(int code, const PlacementRect& client) {
    PlacementRect start = client;
    const int inset = Inset(code);
    switch (code) {
    case 6: start.left += inset; start.top += inset; break;
    case 7: start.right -= inset; start.top += inset; break;
    case 8: start.left += inset; start.bottom -= inset; break;
    case 9: start.right -= inset; start.bottom -= inset; break;
    case 10: start.top += inset; break;
    case 11: start.bottom -= inset; break;
    default: break;
    }
    return start;
}

// Example: code 9, client 0,0,800,600, measured 0,0,200,30: the box spans 0 to 790 across and 560
// to 590 down, aligned right. Code 0 keeps 0,0,200,30, aligned left.
bool PlaceText(int code, const PlacementRect& client, const PlacementRect& measured, TextPlacement& placement) {
    if (code < 0 || code >= PLACEMENT_CODE_COUNT) return false;
    const int width = measured.right - measured.left, height = measured.bottom - measured.top;
    const int inset = Inset(code);
    PlacementRect box = measured;
    TextAlign align = TextAlign::Left;
    switch (code) {
    case 1: case 3: case 7: case 9:
        align = TextAlign::Right;
        box.left = client.left;
        box.right = client.right - inset;
        break;
    case 4: case 5: case 10: case 11: case 12:
        align = TextAlign::Centre;
        box.left = client.left;
        box.right = client.right;
        break;
    default:
        box.right = box.left + width;
        break;
    }
    switch (code) {
    case 2: case 3: case 5: case 8: case 9: case 11:
        box.bottom = client.bottom - inset;
        box.top = box.bottom - height;
        break;
    case 12:
        // Measured from 0 rather than from the top edge: a shadow pass, one pixel lower, keeps
        // the same top.
        box.top = (client.bottom - client.top - height) / 2;
        box.bottom = box.top + height;
        break;
    default:
        box.bottom = box.top + height;
        break;
    }
    placement = {box, align};
    return true;
}
