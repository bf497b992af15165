/*
 * Shows one row of the package's message table, either in the system message box or, for a row
 * with a path, in a custom dialog. ShowMessage picks the route and the message box type. The
 * custom dialog's procedure receives the code as its init parameter and fills its buttons, path
 * field and text from the same row. It ends with the answer stored in the pressed button's user
 * data.
 */
#include "install/wizard/message_dialog.h"

#include "install/core/setup_program.h"
#include "install/resources/resource_ids.h"
#include "install/wizard/centre_window.h"
#include "install/wizard/language_font.h"
#include "install/wizard/message_text.h"

namespace {

constexpr size_t MESSAGE_TEXT_SIZE = 2048;

// The row's text, with its argument in place of the first "%s" when it has one.
void RowText(const MessageRow& row, char (&out)[MESSAGE_TEXT_SIZE]) {
    // Both branches cut at MESSAGE_TEXT_SIZE - 1 characters and terminate out; a null text gives
    // an empty string.
    if (row.argument) {
        FormatWithArgument(row.text, row.argument, out, sizeof out);
    } else {
        lstrcpynA(out, row.text ? row.text : "", sizeof out);
    }
}

// Puts the offered answers on the four buttons, left to right, in the order OK, Yes, yes to
// all, No, Cancel, Ignore; each button keeps its answer in its user data.
void ShowAnswerButtons(HWND dialog, const MessageRow& row) {
    const SetupStrings& s = Program().package.strings;
    const struct {
        bool offered;
        int answer;
        const char* caption;
    } answers[] = {
        {row.ok != 0, ANSWER_OK, s.OkCaption},       {row.yes != 0, ANSWER_YES, s.YesCaption},
        {row.yesToAll != 0, ANSWER_YES_TO_ALL, s.YesToAllCaption},
        {row.no != 0, ANSWER_NO, s.NoCaption},       {row.cancel != 0, ANSWER_CANCEL, s.CancelCaption},
        {row.ignore != 0, ANSWER_IGNORE, s.IgnoreCaption},
    };
    // Buttons fill from the first id upward and answers past the fourth are left off; e.g. a row
    // offering OK, Yes, yes to all, No and Cancel shows only the first four.
    int next = IDC_MESSAGE_BUTTON1;
    for (const auto& a : answers) {
        if (!a.offered || next > IDC_MESSAGE_BUTTON4) continue;
        HWND button = GetDlgItem(dialog, next++);
        SetWindowTextA(button, a.caption ? a.caption : "");
        // This stored answer is what WM_COMMAND hands to EndDialog.
        SetWindowLongPtrA(button, GWLP_USERDATA, a.answer);
        ShowWindow(button, SW_SHOW);
    }
}

INT_PTR CALLBACK MessageDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        const int code = static_cast<int>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, code);
        const SetupProgram& program = Program();
        // ShowMessage has range-checked code before the dialog is created.
        const MessageRow& row = program.package.messages[code];
        ApplyFont(dialog, RunLanguageFont());
        ShowAnswerButtons(dialog, row);
        // The path field stays hidden unless the row asks for it and the program has a path to
        // show; a read-only row keeps the user from editing it.
        if (row.path && program.MessagePath) {
            HWND path = GetDlgItem(dialog, IDC_MESSAGE_PATH);
            SetWindowTextA(path, program.MessagePath);
            if (row.pathReadOnly) SendMessageA(path, EM_SETREADONLY, TRUE, 0);
            ShowWindow(path, SW_SHOW);
        }
        if (row.text && row.text[0] != '\0') {
            char text[MESSAGE_TEXT_SIZE];
            RowText(row, text);
            SetDlgItemTextA(dialog, IDC_MESSAGE_TEXT, text);
            ShowWindow(GetDlgItem(dialog, IDC_MESSAGE_TEXT), SW_SHOW);
        }
        SetWindowTextA(dialog, row.caption ? row.caption : "");
        CentreWindow(dialog);
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id >= IDC_MESSAGE_BUTTON1 && id <= IDC_MESSAGE_BUTTON4) {
            EndDialog(dialog, GetWindowLongPtrA(GetDlgItem(dialog, id), GWLP_USERDATA));
        }
        // Enter, Esc and the close box end nothing: the answer is always an offered button.
        return TRUE;
    }
    case WM_CLOSE:
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

int ShowMessage(int code, HWND owner) {
    // An unknown code is answered as if OK were pressed, so callers only ever see an answer value.
    if (code < 0 || code >= MESSAGE_CODE_COUNT) return ANSWER_OK;
    SetupProgram& program = Program();
    const MessageRow& row = program.package.messages[code];
    if (row.suppressed == MESSAGE_SUPPRESSED) return ANSWER_OK;
    if (row.path) {
        const INT_PTR answer = DialogBoxParamA(program.instance, MAKEINTRESOURCEA(IDD_MESSAGE), owner,
                                               MessageDialogProc, code);
        // A result of 0 or below means the dialog could not be shown, and it counts as OK.
        return answer > 0 ? static_cast<int>(answer) : ANSWER_OK;
    }
    // Only three box types come out: OK with Cancel when the row offers both, Yes/No when it
    // offers both and not OK, and plain OK otherwise, e.g. for a Yes-only row.
    UINT type = MB_OK;
    if (row.ok) {
        type = row.cancel ? MB_OKCANCEL : MB_OK;
    } else if (row.yes && row.no) {
        type = MB_YESNO;
    }
    char text[MESSAGE_TEXT_SIZE];
    RowText(row, text);
    // MessageBoxA's IDOK, IDCANCEL, IDYES and IDNO are the same numbers as the answers ShowMessage
    // documents, so its result is returned unchanged.
    return MessageBoxA(owner, text, row.caption ? row.caption : "", type);
}
