#pragma once
#include <windows.h>

// Centres a window on the screen, keeping its size: the left edge is a multiple of 8 pixels.
void CentreWindow(HWND window);
