#pragma once
// The folder browser of the folder page: the system's old-style Save As dialog with our
// template 303 and a hook that turns it into a folder picker. OK hands back the folder the
// user moved to (an existing local folder only); the dummy file name never leaves here.
#include <windows.h>

// Shows the dialog over owner, starting at startPath's folder. On OK writes the chosen folder
// into result (at least 260 bytes) and returns 1; on Cancel or failure returns 0 and leaves
// result alone.
int BrowseForFolder(HWND owner, const char* startPath, const char* title, char* result);

UINT_PTR CALLBACK FolderHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// True for an existing folder that is not a network path (the folder part of path counts).
bool IsExistingFolder(const char* path);
