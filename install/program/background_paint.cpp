/*
 * Paints the background window on WM_PAINT in layers: a fill, the gradient or a package picture
 * first, then the logo over it, then each title, so later layers cover earlier ones. Pictures come
 * from the package's BackgroundBitmaps block as images 1 and 2 (background) or 3 and 4 (logo). The
 * second image of each pair is used only off palette devices, and only when the package has it.
 * Around the drawing of a first image, RealisedPalette selects a palette made from that picture's
 * colour table. Titles go through DrawPlacedText, which measures the text and then asks the
 * placement code where to draw it.
 */
#include "install/program/background_paint.h"

#include <cstring>

#include "install/core/dib_info.h"
#include "install/core/setup_program.h"
#include "install/resources/resource_ids.h"
#include "install/wizard/language_font.h"

namespace {

// A logical palette selected into a device context for one drawing; released with it.
class RealisedPalette {
public:
    // Entries are four-byte quads in blue, green, red order, turned into PALETTEENTRY's red,
    // green, blue; more than DIB_PALETTE_LIMIT are cut. A null or empty table, or a failed
    // CreatePalette, leaves palette_ null and the device context untouched.
    RealisedPalette(HDC dc, const uint8_t* entries, uint32_t count) : dc_(dc) {
        if (!entries || count == 0) return;
        if (count > DIB_PALETTE_LIMIT) count = DIB_PALETTE_LIMIT;
        struct {
            WORD version;
            WORD count;
            PALETTEENTRY entries[DIB_PALETTE_LIMIT];
        } log{};
        log.version = 0x300;
        log.count = static_cast<WORD>(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* quad = entries + 4 * i;  // blue, green, red, reserved
            log.entries[i] = PALETTEENTRY{quad[2], quad[1], quad[0], 0};
        }
        palette_ = CreatePalette(reinterpret_cast<const LOGPALETTE*>(&log));
        if (!palette_) return;
        old_ = SelectPalette(dc_, palette_, FALSE);
        RealizePalette(dc_);
    }
    // The previous palette is selected back before the created one is deleted, so dc never keeps a
    // deleted palette; the palette lasts for the drawing calls in the object's scope.
    ~RealisedPalette() {
        if (!palette_) return;
        SelectPalette(dc_, old_, FALSE);
        DeleteObject(palette_);
    }
    RealisedPalette(const RealisedPalette&) = delete;
    RealisedPalette& operator=(const RealisedPalette&) = delete;

private:
    HDC dc_;
    HPALETTE palette_ = nullptr;
    HPALETTE old_ = nullptr;
};

void DrawPicture(HDC dc, const DibPicture& picture, int x, int y, int width, int height) {
    StretchDIBits(dc, x, y, width, height, 0, 0, picture.width, picture.height, picture.bits,
                  reinterpret_cast<const BITMAPINFO*>(picture.info), DIB_RGB_COLORS, SRCCOPY);
}

// A built-in gradient: a type-300 resource holding a whole BMP file.
bool LoadGradient(const char* name, DibPicture& picture) {
    const HINSTANCE instance = Program().instance;
    // "#300" names resource type number 300. Each failing step returns false, and the gradient is
    // then not drawn.
    HRSRC found = FindResourceA(instance, name, "#300");
    if (!found) return false;
    HGLOBAL loaded = LoadResource(instance, found);
    if (!loaded) return false;
    const void* bytes = LockResource(loaded);
    if (!bytes) return false;
    return ReadDibPicture({static_cast<const uint8_t*>(bytes), SizeofResource(instance, found)}, picture);
}

// Image `first` on a palette device; on another device `trueColor` when the package has it.
int ChooseImage(bool paletteDevice, uint32_t trueColorSize, int first, int trueColor) {
    return !paletteDevice && trueColorSize != 0 ? trueColor : first;
}

PlacementRect ToPlacement(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
RECT ToRect(const PlacementRect& r) { return {r.left, r.top, r.right, r.bottom}; }

void DrawTitle(HDC dc, const RECT& client, const char* text, const char* fontField, size_t fontFieldSize,
               int placement, bool shadow, const SetupSettings& settings) {
    const LOGFONTA logical = LogicalFontOf(ParseFontSpec(fontField, fontFieldSize));
    HFONT font = CreateFontIndirectA(&logical);
    if (!font) return;
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    // Transparent mode leaves the background between glyphs. The shadow goes first, one pixel
    // right and down, and the text is drawn over it, so only the shadow's lower right edges show.
    if (shadow) {
        SetTextColor(dc, settings.ShadowColor);
        RECT shifted = client;
        OffsetRect(&shifted, 1, 1);
        DrawPlacedText(dc, shifted, text, placement);
    }
    SetTextColor(dc, settings.TextColor);
    DrawPlacedText(dc, client, text, placement);
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

// A title field of 260 bytes need not end inside itself.
template <size_t N>
void CopyField(char (&out)[N + 1], const char (&field)[N]) {
    // All N bytes are copied and out[N] is set, so a title that fills its whole 260-byte field
    // still ends in a zero.
    std::memcpy(out, field, N);
    out[N] = '\0';
}

}  // namespace

LOGFONTA LogicalFontOf(const FontSpec& spec) {
    LOGFONTA font{};
    font.lfHeight = spec.height;
    font.lfWidth = spec.width;
    font.lfWeight = spec.weight;
    font.lfItalic = spec.italic;
    font.lfUnderline = spec.underline;
    font.lfStrikeOut = spec.strikeOut;
    // The project's face, in the character set of the language the setup speaks: a title in its
    // letters never shows boxes where the face lacks them (ANSI_CHARSET for Western languages).
    font.lfCharSet = CharsetOfLanguage(Program().package.languageId);
    static_assert(sizeof font.lfFaceName == sizeof spec.faceName);
    // Both fields are 32 bytes, and ParseFontSpec keeps at most 31 characters, so the face name
    // stays zero-terminated.
    std::memcpy(font.lfFaceName, spec.faceName, sizeof font.lfFaceName);
    return font;
}

void PaintGradient(HDC dc, const RECT& client, bool paletteDevice) {
    DibPicture picture;
    const int clientHeight = client.bottom - client.top;
    if (paletteDevice) {
        if (!LoadGradient("GBLUE256", picture)) return;
        RealisedPalette palette(dc, picture.paletteEntries, picture.paletteCount);
        // Example: a 64-pixel-wide gradient and a client right edge of 800 give 13 tiles, at x 0
        // to 768. Each tile is stretched to the client's height, or kept at its own height when
        // that is larger.
        const int height = picture.height > clientHeight ? picture.height : clientHeight;
        for (int x = 0; x < client.right; x += picture.width) DrawPicture(dc, picture, x, 0, picture.width, height);
    } else {
        if (!LoadGradient("GBLUE", picture)) return;
        const int height = picture.height > clientHeight ? picture.height : clientHeight;
        DrawPicture(dc, picture, 0, 0, client.right - client.left, height);
    }
}

void PaintBackgroundBitmap(HDC dc, const RECT& client, bool paletteDevice, const SetupPackage& package) {
    const SetupSettings& settings = package.settings;
    const int image = ChooseImage(paletteDevice, settings.BackgroundBitmapSizeTrueColor, 1, 2);
    DibPicture picture;
    if (!ReadDibPicture(PackageImage(package.block(BackgroundBitmaps).bytes(), settings, image), picture)) return;
    // Only image 1 passes its colour table; the true-colour image is drawn with no palette.
    RealisedPalette palette(dc, image == 1 ? picture.paletteEntries : nullptr, picture.paletteCount);
    const int W = client.right - client.left, H = client.bottom - client.top;
    const int height = picture.height > H ? picture.height : H;
    // Stretching never draws the picture smaller than its own width or height. Tiling repeats it
    // at its own width, as the palette gradient does.
    if (settings.StretchBackground != 0) {
        DrawPicture(dc, picture, 0, 0, picture.width > W ? picture.width : W, height);
    } else {
        for (int x = 0; x < W; x += picture.width) DrawPicture(dc, picture, x, 0, picture.width, height);
    }
}

void PaintLogoBitmap(HDC dc, const RECT& client, bool paletteDevice, const SetupPackage& package) {
    const SetupSettings& settings = package.settings;
    const int image = ChooseImage(paletteDevice, settings.LogoBitmapSizeTrueColor, 3, 4);
    DibPicture picture;
    if (!ReadDibPicture(PackageImage(package.block(BackgroundBitmaps).bytes(), settings, image), picture)) return;
    RealisedPalette palette(dc, image == 3 ? picture.paletteEntries : nullptr, picture.paletteCount);
    const PlacementPoint at = LogoPosition(settings.LogoPlacement, ToPlacement(client), picture.width, picture.height);
    DrawPicture(dc, picture, at.x, at.y, picture.width, picture.height);
}

void DrawPlacedText(HDC dc, const RECT& rect, const char* text, int placement) {
    if (placement < 0 || placement >= PLACEMENT_CODE_COUNT) return;
    const PlacementRect client = ToPlacement(rect);
    RECT measured = ToRect(TextMeasureStart(placement, client));
    // DT_CALCRECT only measures: it keeps the start rectangle's left and top and sets right and
    // bottom to the text's extent, with lines broken only at the text's own line breaks.
    DrawTextA(dc, text, -1, &measured, DT_CALCRECT);
    TextPlacement placed;
    if (!PlaceText(placement, client, ToPlacement(measured), placed)) return;
    RECT box = ToRect(placed.box);
    const UINT align = placed.align == TextAlign::Right ? DT_RIGHT : placed.align == TextAlign::Centre ? DT_CENTER : DT_LEFT;
    // DT_NOCLIP lets text run past box, where the box may be only as wide as the measured text.
    DrawTextA(dc, text, -1, &box, DT_NOCLIP | align);
}

void PaintBackground(HWND window) {
    const SetupProgram& program = Program();
    const SetupPackage& package = program.package;
    const SetupSettings& settings = package.settings;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (!dc) return;
    // A palette device gets the first image of each pair and the 256-colour gradient.
    const bool paletteDevice = (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0;
    RECT client;
    GetClientRect(window, &client);
    const bool pictures = package.block(BackgroundBitmaps).present();

    // Kind 2 without the pictures block, or an unknown kind, paints nothing here.
    switch (settings.BackgroundKind) {
    case 0:
        if (HBRUSH brush = CreateSolidBrush(settings.BackgroundColor)) {
            HGDIOBJ old = SelectObject(dc, brush);
            PatBlt(dc, client.left, client.top, client.right - client.left, client.bottom - client.top, PATCOPY);
            SelectObject(dc, old);
            DeleteObject(brush);
        }
        break;
    case 1: PaintGradient(dc, client, paletteDevice); break;
    case 2:
        if (pictures) PaintBackgroundBitmap(dc, client, paletteDevice, package);
        break;
    default: break;
    }
    // The logo needs a nonzero first logo size and the pictures block; it is drawn whatever the
    // background kind.
    if (settings.LogoBitmapSize != 0 && pictures) PaintLogoBitmap(dc, client, paletteDevice, package);

    // One buffer, a byte longer than a title field, serves both titles; an empty title skips its
    // font and its drawing.
    char text[sizeof settings.TitleText1 + 1];
    CopyField(text, settings.TitleText1);
    if (text[0] != '\0')
        DrawTitle(dc, client, text, settings.TitleFont1, sizeof settings.TitleFont1, settings.TitlePlacement1,
                  settings.TitleShadow1 != 0, settings);
    CopyField(text, settings.TitleText2);
    if (text[0] != '\0')
        DrawTitle(dc, client, text, settings.TitleFont2, sizeof settings.TitleFont2, settings.TitlePlacement2,
                  settings.TitleShadow2 != 0, settings);
    EndPaint(window, &paint);
}
