/*
 * Runs the modal language dialog. ShowLanguagePage passes a LanguagePage state through
 * DialogBoxParamW, and the dialog procedure keeps it in DWLP_USER. The procedure fills the combo
 * box with each language's own name and, on every selection change, calls ShowInLanguage to redo
 * the texts and font. After the dialog ends with OK, the chosen index is read back from the state.
 */
#include "install/wizard/language_page.h"

#include <string>
#include <utility>

#include "common/system_code_page.h"
#include "format/setup_text_names.h"
#include "install/resources/resource_ids.h"
#include "install/wizard/centre_window.h"
#include "install/wizard/language_font.h"

namespace {

namespace names = format::text_names;

struct LanguagePage {
    // Borrowed from the caller and valid only while ShowLanguagePage runs.
    const std::vector<format::LanguageTexts>* languages = nullptr;
    std::size_t selected = 0;
    HFONT dialogFont = nullptr;  // the template's, for a language that needs no font of its own
    // Owns the font of the shown language so that it outlives the controls' use of it.
    LanguageFont font;
};

void SetText(HWND window, const format::LanguageTexts& language, std::string_view name, const wchar_t* fallback) {
    const auto text = language.Find(name);
    // A name the language lacks shows the English fallback; the UTF-8 text is widened so that any
    // script shows.
    SetWindowTextW(window, text ? common::Utf8ToWide(*text).c_str() : fallback);
}

// The page's texts and font in the selected language.
void ShowInLanguage(HWND page, LanguagePage& state) {
    const format::LanguageTexts& language = (*state.languages)[state.selected];
    LanguageFont font(language.id);
    // A language with no font of its own goes back to the template's font, so switching from
    // Japanese to English does not keep the Japanese font.
    ApplyFont(page, font.get() ? font.get() : state.dialogFont);
    state.font = std::move(font);  // the one the controls used goes only now
    SetText(page, language, names::LANGUAGE_TITLE, L"Select Setup Language");
    SetText(GetDlgItem(page, IDC_LANGUAGE_PROMPT), language, names::LANGUAGE_PROMPT,
            L"Select the language to use during the installation:");
    SetText(GetDlgItem(page, IDOK), language, "OkButton", L"OK");
    SetText(GetDlgItem(page, IDCANCEL), language, names::CANCEL_BUTTON, L"Cancel");
}

INT_PTR CALLBACK LanguagePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    // Read on every message; it is zero until WM_INITDIALOG stores lParam there.
    auto* state = reinterpret_cast<LanguagePage*>(GetWindowLongPtrW(page, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        state = reinterpret_cast<LanguagePage*>(lParam);
        SetWindowLongPtrW(page, DWLP_USER, lParam);
        HWND list = GetDlgItem(page, IDC_LANGUAGE_LIST);
        for (const format::LanguageTexts& language : *state->languages)
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(common::Utf8ToWide(language.name).c_str()));
        SendMessageW(list, CB_SETCURSEL, state->selected, 0);
        // Taken before any language font is applied, so ShowInLanguage can return to it.
        state->dialogFont = reinterpret_cast<HFONT>(SendMessageW(page, WM_GETFONT, 0, 0));
        ShowInLanguage(page, *state);
        CentreWindow(page);
        SetForegroundWindow(page);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_LANGUAGE_LIST && HIWORD(wParam) == CBN_SELCHANGE) {
            const LRESULT selected = SendDlgItemMessageW(page, IDC_LANGUAGE_LIST, CB_GETCURSEL, 0, 0);
            // CB_ERR (-1), returned when nothing is selected, is refused, as is any index past the
            // list.
            if (selected >= 0 && static_cast<std::size_t>(selected) < state->languages->size()) {
                state->selected = static_cast<std::size_t>(selected);
                ShowInLanguage(page, *state);
            }
            return TRUE;
        }
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // The button id becomes DialogBoxParamW's result, which ShowLanguagePage compares with
            // IDOK.
            EndDialog(page, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

std::optional<std::size_t> ShowLanguagePage(HINSTANCE instance, const std::vector<format::LanguageTexts>& languages,
                                            std::size_t preselected) {
    if (languages.empty()) return std::nullopt;
    LanguagePage state;
    state.languages = &languages;
    // An out-of-range preselection falls back to the first language; e.g. 5 with 3 languages
    // selects 0.
    state.selected = preselected < languages.size() ? preselected : 0;
    const INT_PTR answer = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_LANGUAGE), nullptr, LanguagePageProc,
                                           reinterpret_cast<LPARAM>(&state));
    // Cancel, or a dialog that could not be shown (its result is then not IDOK), gives nothing.
    if (answer != IDOK) return std::nullopt;
    return state.selected;
}
