/*
 * Reads the window's size, asks CentredPosition for a top-left corner on the primary screen, and
 * moves the window there without repainting.
 */
#include "install/wizard/centre_window.h"

#include "install/wizard/wizard_pages.h"

void CentreWindow(HWND window) {
    RECT rect;
    if (!GetWindowRect(window, &rect)) return;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    const Point at = CentredPosition(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), width, height);
    MoveWindow(window, at.x, at.y, width, height, FALSE);
}
