#pragma once
// The setup wizard: a modeless property sheet in wizard mode with up to seven pages, whose
// progress page runs the install sequence.
#include <windows.h>

// Builds the pages that the package enables and creates the sheet owned by owner. Null when
// no page is enabled or the sheet can't be created.
HWND CreateWizard(HWND owner);

// Makes sure folder exists (creating every missing parent) by copying the Windows folder's
// WIN.INI into it and deleting the copy again. 1 on success, 0 otherwise.
int PrepareInstallFolder(const char* folder, HWND owner);
