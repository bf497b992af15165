/*
 * Shows a modeless progress dialog for long steps, but only once SHOW_DELAY_MS have passed since
 * construction, so quick runs never show a window. The caller drives it: Update creates the dialog
 * when first due, moves the bar and pumps pending messages, and DialogProc turns Cancel or closing
 * into a flag that Update returns. SetStatus may be called before the window exists; the text is
 * kept and applied when it is made.
 */
#include "launcher/progress_window.h"

#include <commctrl.h>

#include <string>

#include "common/system_library.h"
#include "format/utf8.h"
#include "resource_ids.h"

namespace launcher {
namespace {
// The bar runs 0 to 1000, so a position is in tenths of a percent.
constexpr int BAR_RANGE = 1000;
}

ProgressWindow::ProgressWindow(HINSTANCE instance, const std::string& applicationName, bool mayShow, bool mayCancel)
    : instance_(instance), applicationName_(applicationName), mayShow_(mayShow), mayCancel_(mayCancel),
      started_(GetTickCount()) {}

ProgressWindow::~ProgressWindow() { Close(); }

void ProgressWindow::Close() {
    if (!window_) return;
    DestroyWindow(window_);
    window_ = nullptr;
    Pump();  // what the closing sent back, before the launcher goes on to wait
}

void ProgressWindow::SetStatus(const char* text) {
    status_ = text;
    if (window_) SetDlgItemTextA(window_, IDC_PROGRESS_STATUS, text);
}

INT_PTR CALLBACK ProgressWindow::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // lParam is the this pointer given to CreateDialogParamA; messages arriving before it is
        // stored find no object and get default handling.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        return TRUE;
    }
    auto* self = reinterpret_cast<ProgressWindow*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (!self) return FALSE;
    if ((message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) || message == WM_CLOSE) {
        // When cancelling is not allowed, the request is swallowed so the dialog neither closes
        // nor stops.
        if (!self->mayCancel_) return TRUE;
        self->cancelled_ = true;
        EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
        SetDlgItemTextA(dialog, IDC_PROGRESS_STATUS, "Cancelling...");
        return TRUE;
    }
    return FALSE;
}

void ProgressWindow::Pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        // A modeless dialog needs IsDialogMessage for its keyboard handling, such as Escape and
        // Tab.
        if (window_ && IsDialogMessageA(window_, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

bool ProgressWindow::Update(uint64_t done, uint64_t total) {
    // The subtraction is unsigned, so it still gives the elapsed time when GetTickCount wraps.
    if (!window_ && mayShow_ && GetTickCount() - started_ >= SHOW_DELAY_MS) {
        common::InitCommonControlClasses(ICC_PROGRESS_CLASS);
        window_ = CreateDialogParamA(instance_, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr, DialogProc,
                                     reinterpret_cast<LPARAM>(this));
        if (window_) {
            // The name is UTF-8 (the build tool writes it so): shown through the Unicode
            // functions, so that it is right whatever the system's ANSI code page.
            const std::u16string name = format::Utf8ToUtf16(applicationName_);
            // wchar_t is 16-bit on Windows, so each UTF-16 unit copies across unchanged.
            const std::wstring caption = std::wstring(name.begin(), name.end()) + L" Setup";
            SetWindowTextW(window_, caption.c_str());
            SetDlgItemTextW(window_, IDC_PROGRESS_TITLE, std::wstring(name.begin(), name.end()).c_str());
            SetDlgItemTextA(window_, IDC_PROGRESS_STATUS, status_.c_str());
            SendDlgItemMessageA(window_, IDC_PROGRESS_BAR, PBM_SETRANGE32, 0, BAR_RANGE);
            SendMessageA(window_, WM_SETICON, ICON_BIG,
                         reinterpret_cast<LPARAM>(LoadIconA(instance_, MAKEINTRESOURCEA(IDI_SETUP))));
            if (!mayCancel_) EnableWindow(GetDlgItem(window_, IDCANCEL), FALSE);
            ShowWindow(window_, SW_SHOWNORMAL);
            SetForegroundWindow(window_);
            UpdateWindow(window_);
        }
        // A failed creation clears mayShow_, so it is not retried on every Update.
        mayShow_ = window_ != nullptr;
    }
    if (window_) {
        // With done 250 of total 1000, the position is 250; a total of 0 shows a full bar.
        const int position = total ? static_cast<int>(done * BAR_RANGE / total) : BAR_RANGE;
        if (position != shownPosition_) {
            SendDlgItemMessageA(window_, IDC_PROGRESS_BAR, PBM_SETPOS, position, 0);
            shownPosition_ = position;
        }
    }
    Pump();
    return !cancelled_;
}

}  // namespace launcher
