/*
 * Registers and creates the background window and handles its messages. Painting goes to
 * PaintBackground, and the window's destruction posts the quit message that ends the program's
 * message loop. The wizard's end arrives as WIZARD_ENDED_COMMAND: the wizard window is destroyed
 * first, then this one.
 */
#include "install/program/background_window.h"

#include <cstring>

#include "install/program/background_paint.h"
#include "install/core/setup_program.h"
#include "install/resources/resource_ids.h"
#include "install/wizard/message_dialog.h"
#include "install/wizard/wizard.h"

LRESULT CALLBACK BackgroundWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        PaintBackground(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_CLOSE:
        // Closing the background by hand asks whether to abandon the setup.
        if (ShowMessage(0, window) == ANSWER_YES) PostQuitMessage(0);
        // Returning 0 keeps DefWindowProcA from destroying the window; a yes answer only posts the
        // quit message.
        return 0;
    case WM_COMMAND:
        if (wParam == WIZARD_ENDED_COMMAND) {
            DestroyWindow(Program().wizardWindow);
            DestroyWindow(window);
        }
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterBackgroundClass(HINSTANCE instance, const SetupSettings& settings) {
    WNDCLASSA windowClass = {};
    // The whole window is redrawn on any resize, since placements and tiling depend on the full
    // client size.
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = BackgroundWndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_SETUP));
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    // The class brush, in BackgroundColor, fills the window whenever it is erased.
    windowClass.hbrBackground = CreateSolidBrush(settings.BackgroundColor);
    windowClass.lpszClassName = BACKGROUND_CLASS;
    return RegisterClassA(&windowClass) != 0;
}

HWND CreateBackgroundWindow(HINSTANCE instance, const SetupSettings& settings) {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    // The caption field need not end inside its 260 bytes; the extra zeroed byte ends it.
    char caption[sizeof settings.BackgroundCaption + 1] = {};
    std::memcpy(caption, settings.BackgroundCaption, sizeof settings.BackgroundCaption);
    if (settings.BackgroundStyle == 0) {
        return CreateWindowExA(0, BACKGROUND_CLASS, caption, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width,
                               height, nullptr, nullptr, instance, nullptr);
    }
    // Style 1, and any negative style, gives a borderless popup covering the screen. Style 2 or
    // more gives a window that is created but not shown here.
    if (settings.BackgroundStyle < 2) {
        return CreateWindowExA(0, BACKGROUND_CLASS, "", WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width,
                               height, nullptr, nullptr, instance, nullptr);
    }
    return CreateWindowExA(0, BACKGROUND_CLASS, "", WS_OVERLAPPEDWINDOW, 0, 0, CW_USEDEFAULT, 0, nullptr, nullptr,
                           instance, nullptr);
}
