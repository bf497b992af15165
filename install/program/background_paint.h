#pragma once
// Painting of the background window: the plain colour, the built-in gradient or the package's
// picture, the logo, and the two title texts. Every element that can't be had (a resource, a
// palette, a font, a picture that does not fit its bytes) is left undrawn; nothing is reported.
#include <windows.h>

#include "install/core/setup_package.h"
#include "install/core/title_layout.h"

// The WM_PAINT handler of the background window.
void PaintBackground(HWND window);

// The parts, for a device context being painted and its client rectangle.
void PaintGradient(HDC dc, const RECT& client, bool paletteDevice);
void PaintBackgroundBitmap(HDC dc, const RECT& client, bool paletteDevice, const SetupPackage& package);
void PaintLogoBitmap(HDC dc, const RECT& client, bool paletteDevice, const SetupPackage& package);

// One text block at a placement code inside rect; codes outside 0..12 draw nothing.
void DrawPlacedText(HDC dc, const RECT& rect, const char* text, int placement);

// The logical font of a description.
LOGFONTA LogicalFontOf(const FontSpec& spec);
