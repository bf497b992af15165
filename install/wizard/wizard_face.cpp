/*
 * Connects the install sequence to the wizard's windows. Messages and notices are owned by the
 * sheet in Program().wizardWindow, and progress goes to the bar and status text that the progress
 * page hands over through AttachProgress. Until then, progress calls leave those null handles
 * alone. ServeWindows drains pending messages so the sheet stays responsive while the sequence
 * runs.
 */
#include "install/wizard/wizard_face.h"

#include <commctrl.h>

#include <cstring>

#include "install/core/setup_program.h"
#include "install/wizard/message_dialog.h"

namespace {
// A single copy shared by every path message; each new path message overwrites the one before.
char g_messagePath[PATH_BUFFER_SIZE];
}

void WizardFace::AttachProgress(HWND bar, HWND status) {
    bar_ = bar;
    status_ = status;
}

int WizardFace::Message(MessageCode code, const char* path) {
    SetupProgram& program = Program();
    // A path message shows a copy of the path, which stays valid after the answer.
    if (path != nullptr && program.package.messages[MessageIndex(code)].path) {
        // Capped at PATH_BUFFER_SIZE - 1 so the terminator always fits; a longer path is cut
        // short.
        const size_t length = strnlen(path, PATH_BUFFER_SIZE - 1);
        std::memcpy(g_messagePath, path, length);
        g_messagePath[length] = '\0';
        program.MessagePath = g_messagePath;
    }
    return ShowMessage(MessageIndex(code), program.wizardWindow);
}

void WizardFace::BeginProgress(size_t count) {
    if (!bar_) return;
    SendMessageA(bar_, PBM_SETRANGE32, 0, static_cast<LPARAM>(count));
    SendMessageA(bar_, PBM_SETPOS, 0, 0);
}

void WizardFace::ShowProgress(size_t done, const char* status) {
    if (bar_) SendMessageA(bar_, PBM_SETPOS, done, 0);
    if (status_) SetWindowTextA(status_, status);
}

void WizardFace::ServeWindows() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        HWND sheet = Program().wizardWindow;
        // The sheet is re-read for each message, as it may be gone. PSM_ISDIALOGMESSAGE gives the
        // sheet its Tab, Enter and Esc; a message it handled must not be dispatched again.
        if (sheet != nullptr && SendMessageA(sheet, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(&message)))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

HWND WizardFace::Owner() const {
    return Program().wizardWindow;
}

int WizardFace::Notice(const std::string& caption, const std::string& text, NoticeButtons buttons) {
    // RetryCancel gets a warning icon; every other choice gets OK with an error icon.
    const UINT style = buttons == NoticeButtons::RetryCancel ? MB_RETRYCANCEL | MB_ICONWARNING : MB_OK | MB_ICONERROR;
    return MessageBoxA(Program().wizardWindow, text.c_str(), caption.c_str(), style | MB_SETFOREGROUND);
}
