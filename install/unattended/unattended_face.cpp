/*
 * Answers every install-sequence message with a fixed value and, only at the ProgressOnly level,
 * shows a centred popup with a status line and a progress bar. BeginProgress creates the window
 * once and resets the bar, ShowProgress moves it, and ServeWindows pumps the queue so the window
 * paints between steps. CloseWindow or the destructor destroys the window; LeaveWindowToExit only
 * forgets the handles, so no later call touches it.
 */
#include "install/unattended/unattended_face.h"

#include <commctrl.h>

namespace {

constexpr const char* PROGRESS_WINDOW_CLASS = "VantorilProgressClass";
constexpr int WINDOW_WIDTH = 420;
constexpr int WINDOW_HEIGHT = 130;
constexpr int MARGIN = 14;
constexpr int STATUS_HEIGHT = 20;
constexpr int BAR_HEIGHT = 18;

LRESULT CALLBACK ProgressWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Closing is not offered: the installation can't be cancelled at this level.
    if (message == WM_CLOSE) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterProgressClass(HINSTANCE instance) {
    WNDCLASSA windowClass = {};
    // An earlier BeginProgress may have registered the class already, and RegisterClassA would
    // fail on a second registration, so an existing class counts as success.
    if (GetClassInfoA(instance, PROGRESS_WINDOW_CLASS, &windowClass)) return true;
    windowClass.lpfnWndProc = ProgressWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = PROGRESS_WINDOW_CLASS;
    return RegisterClassA(&windowClass) != 0;
}

}  // namespace

int UnattendedAnswer(MessageCode code) {
    if (IsReplaceQuestion(code) || code == MessageCode::ConfirmAbandon) return ANSWER_NO;
    if (code == MessageCode::RestartNow) return ANSWER_CANCEL;
    return ANSWER_OK;
}

UnattendedFace::UnattendedFace(SilentLevel level, HINSTANCE instance, std::string title)
    : level_(level), instance_(instance), title_(std::move(title)) {}

UnattendedFace::~UnattendedFace() {
    CloseWindow();
}

int UnattendedFace::Message(MessageCode code, const char*) {
    return UnattendedAnswer(code);
}

void UnattendedFace::BeginProgress(size_t count) {
    if (level_ != SilentLevel::ProgressOnly) return;
    if (!window_ && RegisterProgressClass(instance_)) {
        // Centres on the primary screen: at 1920 pixels wide, x = (1920 - 420) / 2 = 750.
        const int x = (GetSystemMetrics(SM_CXSCREEN) - WINDOW_WIDTH) / 2;
        const int y = (GetSystemMetrics(SM_CYSCREEN) - WINDOW_HEIGHT) / 2;
        window_ = CreateWindowExA(WS_EX_DLGMODALFRAME, PROGRESS_WINDOW_CLASS, title_.c_str(),
                                  WS_POPUP | WS_CAPTION | WS_VISIBLE, x, y, WINDOW_WIDTH, WINDOW_HEIGHT, nullptr,
                                  nullptr, instance_, nullptr);
        if (window_) {
            RECT client;
            GetClientRect(window_, &client);
            const int width = client.right - 2 * MARGIN;
            status_ = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_PATHELLIPSIS,
                                      MARGIN, MARGIN, width, STATUS_HEIGHT, window_, nullptr, instance_, nullptr);
            // The bar sits below the status line with half a margin between them: y = 14 + 20 + 7
            // = 41.
            bar_ = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, MARGIN,
                                   MARGIN + STATUS_HEIGHT + MARGIN / 2, width, BAR_HEIGHT, window_, nullptr,
                                   instance_, nullptr);
            SendMessageA(status_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
            UpdateWindow(window_);
        }
    }
    if (bar_) {
        // The range runs from 0 to count, so ShowProgress's done counts items directly: with a
        // count of 5, done = 2 fills two fifths.
        SendMessageA(bar_, PBM_SETRANGE32, 0, static_cast<LPARAM>(count));
        SendMessageA(bar_, PBM_SETPOS, 0, 0);
    }
    // Pumped here so the new window paints before the first item; ShowProgress pumps nothing
    // itself.
    ServeWindows();
}

void UnattendedFace::ShowProgress(size_t done, const char* status) {
    if (bar_) SendMessageA(bar_, PBM_SETPOS, done, 0);
    if (status_) SetWindowTextA(status_, status);
}

void UnattendedFace::ServeWindows() {
    if (!window_) return;
    MSG message;
    // Drains every message of the thread, not just this window's, and returns once the queue is
    // empty.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void UnattendedFace::LeaveWindowToExit() {
    // The window is not destroyed; with the handles cleared, ShowProgress, ServeWindows and
    // CloseWindow leave it alone.
    window_ = bar_ = status_ = nullptr;
}

void UnattendedFace::CloseWindow() {
    if (window_) DestroyWindow(window_);
    // Destroying the parent also destroys the status and bar children, so their handles are only
    // cleared.
    window_ = bar_ = status_ = nullptr;
}
