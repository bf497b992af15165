#pragma once
// A small GUI robot for the end-to-end tests: finds the top-level windows of other processes
// under the same window station, waits for them, lists their controls and presses their
// buttons and keys. Message boxes and dialogs have the class "#32770".
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace robot {

struct WindowQuery {
    std::optional<std::string> className;  // exact, without regard to case
    std::optional<std::string> caption;    // exact
    DWORD processId = 0;                   // 0: any process
    bool visibleOnly = true;
};

struct Window {
    HWND hwnd = nullptr;
    DWORD processId = 0;
    std::string className;
    std::string caption;
};

struct Control {
    HWND hwnd = nullptr;
    int id = 0;
    std::string className;
    std::string text;
    bool visible = false;
    bool enabled = false;
};

// A window's text, asked with WM_GETTEXT and a timeout (works across processes): in this
// program's ANSI code page, or as UTF-8 once ReadTextsAsUtf8 was called (any script).
std::string WindowText(HWND hwnd);
void ReadTextsAsUtf8();
std::string ClassName(HWND hwnd);

// Top-level windows that match, in z-order.
std::vector<Window> FindWindows(const WindowQuery& query);

// The first matching window other than exclude, once there is one; nothing after timeoutMs.
std::optional<Window> WaitForWindow(const WindowQuery& query, DWORD timeoutMs, HWND exclude = nullptr);

// True once hwnd is no longer a window (or hidden); false after timeoutMs.
bool WaitUntilGone(HWND hwnd, DWORD timeoutMs);

// The window's descendants, in the order EnumChildWindows gives them.
std::vector<Control> ListControls(HWND hwnd);

// The texts of the window's static controls, joined by newlines: a message box's message.
std::string StaticText(HWND hwnd);

// The visible button whose caption, without "&" and without regard to case, is caption.
std::optional<Control> FindButton(HWND hwnd, std::string_view caption);

// Presses a button (BM_CLICK, posted, so that a modal loop in the other process runs it).
bool ClickButton(HWND hwnd, std::string_view caption);
bool ClickControlId(HWND hwnd, int id);

// Posts a key press (down and up) to the window.
bool PressKey(HWND hwnd, WORD virtualKey);

}  // namespace robot
