/*
 * Maps a language id to a font character set, then builds, owns and spreads the matching dialog
 * font. CharsetOfLanguage decides the set, and the LanguageFont constructor makes a font only for
 * a non-ANSI set, sized from points to the screen's pixels. Moves hand the handle over so that one
 * owner deletes it. ApplyFont sets a font on a window and on each child that EnumChildWindows
 * finds. RunLanguageFont keeps one font for the whole run in a function-local static.
 */
#include "install/wizard/language_font.h"

#include "install/core/setup_program.h"

namespace {

// Primary language ids (the low ten bits of a language id) and the character sets of their
// scripts.
struct LanguageCharset {
    uint16_t primaryLanguage;
    BYTE charset;
};
constexpr LanguageCharset CHARSETS[] = {
    {LANG_JAPANESE, SHIFTJIS_CHARSET},   {LANG_KOREAN, HANGEUL_CHARSET},     {LANG_RUSSIAN, RUSSIAN_CHARSET},
    {LANG_UKRAINIAN, RUSSIAN_CHARSET},   {LANG_BELARUSIAN, RUSSIAN_CHARSET}, {LANG_BULGARIAN, RUSSIAN_CHARSET},
    {LANG_SERBIAN, RUSSIAN_CHARSET},     {LANG_GREEK, GREEK_CHARSET},        {LANG_TURKISH, TURKISH_CHARSET},
    {LANG_POLISH, EASTEUROPE_CHARSET},   {LANG_CZECH, EASTEUROPE_CHARSET},   {LANG_SLOVAK, EASTEUROPE_CHARSET},
    {LANG_HUNGARIAN, EASTEUROPE_CHARSET}, {LANG_ROMANIAN, EASTEUROPE_CHARSET}, {LANG_SLOVENIAN, EASTEUROPE_CHARSET},
    {LANG_CROATIAN, EASTEUROPE_CHARSET},
};
// Chinese: the script follows the sublanguage (Taiwan, Hong Kong and Macao write traditional).
constexpr uint16_t TRADITIONAL_CHINESE_IDS[] = {0x0404, 0x0C04, 0x1404, 0x7C04};

constexpr int POINTS_PER_INCH = 72;

// Returning TRUE keeps EnumChildWindows going over every child, and the TRUE passed with
// WM_SETFONT makes each control redraw.
BOOL CALLBACK SetFontOnChild(HWND child, LPARAM font) {
    SendMessageA(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    return TRUE;
}

}  // namespace

BYTE CharsetOfLanguage(uint16_t languageId) {
    const uint16_t primary = PRIMARYLANGID(languageId);
    // Chinese is split by the whole id, not the primary language: a listed traditional id gets
    // Big5, and any other Chinese id gets GB2312.
    if (primary == LANG_CHINESE) {
        for (const uint16_t id : TRADITIONAL_CHINESE_IDS)
            if (id == languageId) return CHINESEBIG5_CHARSET;
        return GB2312_CHARSET;
    }
    for (const LanguageCharset& entry : CHARSETS)
        if (entry.primaryLanguage == primary) return entry.charset;
    return ANSI_CHARSET;
}

LanguageFont::LanguageFont(uint16_t languageId, int pointSize) {
    const BYTE charset = CharsetOfLanguage(languageId);
    if (charset == ANSI_CHARSET) return;
    HDC screen = GetDC(nullptr);
    // A negative height asks for the character height rather than the cell height; e.g. 8 points
    // at 96 dpi gives -MulDiv(8, 96, 72) = -11 pixels.
    const int height = -MulDiv(pointSize, GetDeviceCaps(screen, LOGPIXELSY), POINTS_PER_INCH);
    ReleaseDC(nullptr, screen);
    font_ = CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "MS Shell Dlg");
}

LanguageFont& LanguageFont::operator=(LanguageFont&& other) noexcept {
    if (this != &other) {
        // Our own handle is deleted before we take the other's, and other is emptied so that its
        // destructor deletes nothing.
        if (font_) DeleteObject(font_);
        font_ = other.font_;
        other.font_ = nullptr;
    }
    return *this;
}

LanguageFont::~LanguageFont() {
    if (font_) DeleteObject(font_);
}

void ApplyFont(HWND window, HFONT font) {
    if (!font || !window) return;
    SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    EnumChildWindows(window, SetFontOnChild, reinterpret_cast<LPARAM>(font));
}

HFONT RunLanguageFont() {
    // Built at the first call, so that call must come after the language is set; every later call
    // returns the same handle, which lives until the program ends.
    static const LanguageFont font(Program().package.languageId);
    return font.get();
}

void LanguageFont::Apply(HWND window) const { ApplyFont(window, font_); }
