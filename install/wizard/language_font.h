#pragma once
// The dialog font for a language: the system's dialog face ("MS Shell Dlg") in the language's
// character set, so that the font mapper takes a face that has its letters (the Japanese,
// Chinese or Korean UI font, a Cyrillic one). Latin languages keep the dialogs' own font.
#include <windows.h>

#include <cstdint>

// The character set of a Windows language id (its primary language); ANSI_CHARSET for the
// Western European languages and those the table lacks.
BYTE CharsetOfLanguage(uint16_t languageId);

// The font of the language the run speaks (SetupPackage::languageId), made at the first call
// once the language is chosen; null when the dialogs' own font has its letters.
HFONT RunLanguageFont();

// Sets font on window and on every window inside it.
void ApplyFont(HWND window, HFONT font);

class LanguageFont {
public:
    LanguageFont() = default;
    // No font (the dialogs keep theirs) for a language of ANSI_CHARSET.
    explicit LanguageFont(uint16_t languageId, int pointSize = DIALOG_POINT_SIZE);
    LanguageFont(LanguageFont&& other) noexcept : font_(other.font_) { other.font_ = nullptr; }
    LanguageFont& operator=(LanguageFont&& other) noexcept;
    LanguageFont(const LanguageFont&) = delete;
    LanguageFont& operator=(const LanguageFont&) = delete;
    ~LanguageFont();

    HFONT get() const { return font_; }
    // The font on the window and on every window inside it; nothing without a font.
    void Apply(HWND window) const;

    static constexpr int DIALOG_POINT_SIZE = 8;

private:
    HFONT font_ = nullptr;
};
