#pragma once
// Every question and error of the setup program goes through ShowMessage: the code selects a
// row of the package's MessageTable (buttons, path field, captions and texts). Messages that
// show a path (MessagePath of Program()) use dialog 106, the others the system message box.
#include <windows.h>

// Shows message code (0 to 16) owned by owner and returns the answer: 1 OK, 2 Cancel,
// 6 Yes, 7 No, 103 yes to all. A suppressed row, or a code outside the table, answers 1
// without showing anything.
int ShowMessage(int code, HWND owner);
