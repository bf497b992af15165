#pragma once
// The window behind the wizard: "BrantleBackgroundClass", full screen (framed or not) or never
// shown, by BackgroundStyle. It owns the wizard, and its end ends the program's message loop.
#include <windows.h>

#include "install/core/setup_package.h"

inline constexpr const char* BACKGROUND_CLASS = "BrantleBackgroundClass";

bool RegisterBackgroundClass(HINSTANCE instance, const SetupSettings& settings);

// Null when the window can't be created.
HWND CreateBackgroundWindow(HINSTANCE instance, const SetupSettings& settings);

LRESULT CALLBACK BackgroundWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
