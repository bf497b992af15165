#pragma once
// What the entry prepares for the windows of a normal run and releases at its end.
#include <windows.h>

#include "install/wizard/page_texts.h"

struct ProgramUi {
    HMODULE RichEditLibrary = nullptr;  // "RICHED32.DLL", so that "RICHEDIT" controls exist
    HFONT CaptionFont = nullptr;        // the product name in the wizard's button row
    ComposedPageTexts PageTexts;
};

ProgramUi& Ui();
