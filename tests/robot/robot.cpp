#include "robot.h"

#include <algorithm>
#include <cctype>

namespace robot {

namespace {

constexpr UINT TEXT_TIMEOUT_MS = 2000;
constexpr DWORD POLL_MS = 50;

std::string Folded(std::string_view text, bool dropAmpersands) {
    std::string out;
    for (char c : text) {
        if (dropAmpersands && c == '&') continue;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool Matches(HWND hwnd, const WindowQuery& query, Window& window) {
    if (query.visibleOnly && !IsWindowVisible(hwnd)) return false;
    window.hwnd = hwnd;
    GetWindowThreadProcessId(hwnd, &window.processId);
    if (query.processId && window.processId != query.processId) return false;
    window.className = ClassName(hwnd);
    if (query.className && Folded(window.className, false) != Folded(*query.className, false)) return false;
    window.caption = WindowText(hwnd);
    if (query.caption && window.caption != *query.caption) return false;
    return true;
}

struct FindState {
    const WindowQuery* query;
    std::vector<Window> found;
};

BOOL CALLBACK CollectTopLevel(HWND hwnd, LPARAM param) {
    auto* state = reinterpret_cast<FindState*>(param);
    Window window;
    if (Matches(hwnd, *state->query, window)) state->found.push_back(std::move(window));
    return TRUE;
}

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM param) {
    auto* controls = reinterpret_cast<std::vector<Control>*>(param);
    Control control;
    control.hwnd = hwnd;
    control.id = GetDlgCtrlID(hwnd);
    control.className = ClassName(hwnd);
    control.text = WindowText(hwnd);
    control.visible = IsWindowVisible(hwnd) != FALSE;
    control.enabled = IsWindowEnabled(hwnd) != FALSE;
    controls->push_back(std::move(control));
    return TRUE;
}

}  // namespace

namespace {
bool g_textsAsUtf8 = false;
}  // namespace

void ReadTextsAsUtf8() { g_textsAsUtf8 = true; }

std::string WindowText(HWND hwnd) {
    if (g_textsAsUtf8) {
        wchar_t wide[4096] = {};
        DWORD_PTR length = 0;
        if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, sizeof wide / sizeof wide[0], reinterpret_cast<LPARAM>(wide),
                                 SMTO_ABORTIFHUNG, TEXT_TIMEOUT_MS, &length))
            return {};
        wide[sizeof wide / sizeof wide[0] - 1] = 0;
        char utf8[sizeof wide / sizeof wide[0] * 3] = {};
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, nullptr, nullptr);
        return std::string(utf8);
    }
    char buffer[4096] = {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG,
                             TEXT_TIMEOUT_MS, &length))
        return {};
    buffer[sizeof buffer - 1] = 0;
    return std::string(buffer);
}

std::string ClassName(HWND hwnd) {
    char buffer[256] = {};
    const int length = GetClassNameA(hwnd, buffer, sizeof buffer);
    return std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::vector<Window> FindWindows(const WindowQuery& query) {
    FindState state{&query, {}};
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&state));
    return std::move(state.found);
}

std::optional<Window> WaitForWindow(const WindowQuery& query, DWORD timeoutMs, HWND exclude) {
    const DWORD start = GetTickCount();
    for (;;) {
        for (auto& window : FindWindows(query))
            if (window.hwnd != exclude) return window;
        if (GetTickCount() - start >= timeoutMs) return std::nullopt;
        Sleep(POLL_MS);
    }
}

bool WaitUntilGone(HWND hwnd, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (IsWindow(hwnd) && IsWindowVisible(hwnd)) {
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(POLL_MS);
    }
    return true;
}

std::vector<Control> ListControls(HWND hwnd) {
    std::vector<Control> controls;
    EnumChildWindows(hwnd, CollectChild, reinterpret_cast<LPARAM>(&controls));
    return controls;
}

std::string StaticText(HWND hwnd) {
    std::string text;
    for (const auto& control : ListControls(hwnd)) {
        if (Folded(control.className, false) != "static" || control.text.empty()) continue;
        if (!text.empty()) text += '\n';
        text += control.text;
    }
    return text;
}

std::optional<Control> FindButton(HWND hwnd, std::string_view caption) {
    const std::string wanted = Folded(caption, true);
    for (auto& control : ListControls(hwnd))
        if (control.visible && Folded(control.className, false) == "button" && Folded(control.text, true) == wanted)
            return control;
    return std::nullopt;
}

bool ClickButton(HWND hwnd, std::string_view caption) {
    const auto button = FindButton(hwnd, caption);
    return button && PostMessageA(button->hwnd, BM_CLICK, 0, 0);
}

bool ClickControlId(HWND hwnd, int id) {
    const HWND control = GetDlgItem(hwnd, id);
    return control && PostMessageA(control, BM_CLICK, 0, 0);
}

bool PressKey(HWND hwnd, WORD virtualKey) {
    const UINT scan = MapVirtualKeyA(virtualKey, 0);
    return PostMessageA(hwnd, WM_KEYDOWN, virtualKey, 1 | (scan << 16)) &&
           PostMessageA(hwnd, WM_KEYUP, virtualKey, 1 | (scan << 16) | (1u << 30) | (1u << 31));
}

}  // namespace robot
