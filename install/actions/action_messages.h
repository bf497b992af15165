#pragma once
// Messages raised by the installation actions. A message that shows a path gets a copy of it
// in one program-wide buffer, so MessagePath stays valid after the message has been answered.
#include <windows.h>

// Sets MessagePath to a copy of path and shows the message; returns the answer.
int AskWithPath(int code, const char* path, HWND owner);
// Shows a message that has no path; returns the answer.
int Report(int code, HWND owner);
