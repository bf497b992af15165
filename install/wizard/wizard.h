#pragma once
// The setup wizard: a modeless property sheet in wizard mode with up to seven pages, whose
// progress page runs the install sequence.
#include <windows.h>

// Builds the pages that the package enables and creates the sheet owned by owner. Null when
// no page is enabled or the sheet can't be created.
HWND CreateWizard(HWND owner);
