#pragma once
// The setup wizard: a modeless property sheet in wizard mode with up to seven pages, whose
// progress page runs the install sequence.
#include <windows.h>

#include "install/wizard/page_texts.h"

// The command the wizard posts to its owner when it has ended.
inline constexpr WPARAM WIZARD_ENDED_COMMAND = 105;

// What the entry prepares for the wizard's windows and releases at the run's end.
struct WizardResources {
    HMODULE RichEditLibrary = nullptr;  // "RICHED32.DLL", so that "RICHEDIT" controls exist
    HFONT CaptionFont = nullptr;        // the product name in the wizard's button row
    ComposedPageTexts PageTexts;
};

// Builds the pages that the package enables and creates the sheet owned by owner. Null when
// no page is enabled or the sheet can't be created. resources must outlive the sheet.
HWND CreateWizard(HWND owner, const WizardResources& resources);
