#pragma once
// The portable side of the background's titles and logo: reading a font description and
// working out where a text block or the logo goes for a placement code.
#include <cstddef>
#include <cstdint>

#include "format/setup_package_layout.h"

// The logical font a description asks for; every field it does not give is 0.
struct FontSpec {
    int32_t height = 0;
    int32_t width = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    char faceName[32] = {};  // empty: the system chooses the face
};

// "height,width,weight,italic,underline,strikeout,face name": runs of "," count as one
// separator, each number is read as a leading decimal integer (0 when the token does not start
// with one), the face name is all the text after the sixth ",". The description is read from a
// field of fieldSize bytes and need not be zero-ended inside it. A face name longer than 31
// characters is cut to its first 31.
FontSpec ParseFontSpec(const char* description, size_t fieldSize);

struct PlacementRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const PlacementRect&) const = default;
};

inline constexpr int PLACEMENT_INSET = 10;
using format::PLACEMENT_CODE_COUNT;

// The logo's top-left corner in a client rectangle for a placement code; codes outside 0..12
// place it as code 0.
struct PlacementPoint {
    int x = 0, y = 0;
    bool operator==(const PlacementPoint&) const = default;
};
PlacementPoint LogoPosition(int code, const PlacementRect& client, int width, int height);

enum class TextAlign { Left, Right, Centre };

// The rectangle that a text is measured from for a code: the client rectangle moved in by the
// inset at the inset sides of codes 6 to 11.
PlacementRect TextMeasureStart(int code, const PlacementRect& client);

// Where a text block of the measured size (measured from TextMeasureStart, whose left and top
// the block keeps) is drawn, and how its lines are aligned. False for a code outside 0..12:
// the text is not drawn.
struct TextPlacement {
    PlacementRect box;
    TextAlign align = TextAlign::Left;
};
bool PlaceText(int code, const PlacementRect& client, const PlacementRect& measured, TextPlacement& placement);
