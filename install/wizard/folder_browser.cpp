#include "install/wizard/folder_browser.h"

#include <commdlg.h>

#include <cstring>

#include "install/core/setup_program.h"
#include "install/resources/resource_ids.h"
#include "install/wizard/centre_window.h"
#include "install/wizard/language_font.h"
#include "install/wizard/browse_paths.h"

namespace {

constexpr WORD CMD_FOLLOW_FOLDER = 104;  // posted to itself: the path field follows the folder
constexpr int FOLDER_LIST = 1121;
constexpr int DRIVE_LIST = 1137;
constexpr int FILE_NAME_FIELD = 1152;
constexpr int FOLDER_LIST_LABEL = 1281;
constexpr int DRIVE_LIST_LABEL = 1091;

// The file name buffer of the dialog. The dialog returns the chosen folder with the dummy name
// in it, so it must hold a whole path: a smaller buffer would make the dialog fail (and the
// choice be lost) for any folder longer than the buffer.
constexpr DWORD FILE_NAME_BUFFER = PATH_BUFFER_SIZE;

char g_startPath[PATH_BUFFER_SIZE];  // the caller's start path, for the hook

void WindowsFolder(char* out /* FOLDER_PATH_BUFFER */) {
    const UINT length = GetWindowsDirectoryA(out, FOLDER_PATH_BUFFER);
    if (length == 0 || length >= FOLDER_PATH_BUFFER) out[0] = '\0';
}

void CurrentFolder(char* out /* FOLDER_PATH_BUFFER */) {
    const DWORD length = GetCurrentDirectoryA(FOLDER_PATH_BUFFER, out);
    if (length == 0 || length >= FOLDER_PATH_BUFFER) out[0] = '\0';
}

void FollowCurrentFolder(HWND dialog) {
    char folder[FOLDER_PATH_BUFFER];
    CurrentFolder(folder);
    SetDlgItemTextA(dialog, IDC_BROWSE_PATH, folder);
}

// OK: take the folder in the path field when it exists; otherwise keep the dialog open.
UINT_PTR OnOk(HWND dialog) {
    char field[FOLDER_PATH_BUFFER] = {};
    GetDlgItemTextA(dialog, IDC_BROWSE_PATH, field, sizeof field);
    char name[FOLDER_PATH_BUFFER];
    if (!BrowseResultName(field, name) || !IsExistingFolder(name)) return TRUE;
    SetDlgItemTextA(dialog, FILE_NAME_FIELD, name);
    return FALSE;
}

void SetText(HWND dialog, int id, const char* text) {
    if (text) SetDlgItemTextA(dialog, id, text);
}

}  // namespace

bool IsExistingFolder(const char* path) {
    char windows[FOLDER_PATH_BUFFER];
    WindowsFolder(windows);
    char folder[FOLDER_PATH_BUFFER];
    if (!FolderToCheck(path, windows, folder)) return false;
    const DWORD attributes = GetFileAttributesA(folder);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

UINT_PTR CALLBACK FolderHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        char windows[FOLDER_PATH_BUFFER], start[FOLDER_PATH_BUFFER];
        WindowsFolder(windows);
        DirectoryOfPath(start, g_startPath, windows);
        SetDlgItemTextA(dialog, IDC_BROWSE_PATH, start);
        FollowCurrentFolder(dialog);  // the dialog has moved the current folder: it wins
        CentreWindow(dialog);
        const SetupStrings& strings = Program().package.strings;
        SetText(dialog, FOLDER_LIST_LABEL, strings.BrowseDirectoriesLabel);
        SetText(dialog, DRIVE_LIST_LABEL, strings.BrowseDrivesLabel);
        SetText(dialog, IDOK, strings.OkCaption);
        SetText(dialog, IDCANCEL, strings.CancelCaption);
        ApplyFont(dialog, RunLanguageFont());
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
    case IDOK: return OnOk(dialog);
    case FOLDER_LIST:
    case DRIVE_LIST:
        PostMessageA(dialog, WM_COMMAND, CMD_FOLLOW_FOLDER, 0);
        return FALSE;
    case CMD_FOLLOW_FOLDER:
        FollowCurrentFolder(dialog);
        return FALSE;
    default: return FALSE;
    }
}

int BrowseForFolder(HWND owner, const char* startPath, const char* title, char* result) {
    char filter[] = "All Files|*.*||";
    for (char& c : filter)
        if (c == '|') c = '\0';
    lstrcpynA(g_startPath, startPath, sizeof g_startPath);
    char fileName[FILE_NAME_BUFFER] = "*.*";

    char windows[FOLDER_PATH_BUFFER], current[FOLDER_PATH_BUFFER], initial[FOLDER_PATH_BUFFER];
    WindowsFolder(windows);
    CurrentFolder(current);
    DirectoryOfPath(initial, g_startPath, windows);
    NormaliseFolder(initial, current);

    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.hInstance = Program().instance;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = fileName;
    dialog.nMaxFile = sizeof fileName;
    dialog.lpstrInitialDir = initial;
    dialog.lpstrTitle = title;
    dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_PATHMUSTEXIST;
    dialog.lpstrDefExt = "";
    dialog.lpfnHook = FolderHookProc;
    dialog.lpTemplateName = MAKEINTRESOURCEA(IDD_BROWSE_FOLDER);
    if (!GetSaveFileNameA(&dialog)) return 0;

    char folder[FOLDER_PATH_BUFFER];
    if (!DirectoryOfPath(folder, fileName, windows)) return 0;
    lstrcpynA(result, folder, PATH_BUFFER_SIZE);
    return 1;
}
