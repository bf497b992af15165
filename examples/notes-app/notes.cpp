// Demo Notes: the small sample application that the demo setup installs. One window with a
// text field; the text is kept in notes.txt beside the program.
#include <windows.h>

#include <string>

namespace {

constexpr int EDIT_ID = 100;
// Set in WM_CREATE; LoadNotes and SaveNotes read it, so both need the window to exist first.
HWND g_edit = nullptr;

std::string NotesPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    // Keeps the folder's trailing backslash. With no backslash, npos + 1 wraps to 0 and the folder
    // is emptied, leaving a bare "notes.txt".
    folder.erase(folder.find_last_of('\\') + 1);
    return folder + "notes.txt";
}

void LoadNotes() {
    HANDLE file = CreateFileA(NotesPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // When there is no file yet, a welcome text is shown instead, and closing the window saves it
    // as the first notes.
    if (file == INVALID_HANDLE_VALUE) {
        SetWindowTextA(g_edit, "Welcome to Demo Notes.\r\nType here; the text is kept when you close the window.");
        return;
    }
    std::string text(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(file);
    // Trims to the bytes actually read, so a short read leaves no zero bytes in the text.
    text.resize(read);
    SetWindowTextA(g_edit, text.c_str());
}

void SaveNotes() {
    // One extra byte for the terminating zero that GetWindowTextA writes. For "abc" the length is
    // 3, the buffer 4, and the call returns 3, so the resize drops the zero.
    std::string text(GetWindowTextLengthA(g_edit) + 1, '\0');
    text.resize(GetWindowTextA(g_edit, text.data(), static_cast<int>(text.size())));
    // CREATE_ALWAYS truncates any earlier notes before the write.
    HANDLE file = CreateFileA(NotesPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

LRESULT CALLBACK NotesWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        g_edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "",
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                                 0, 0, 0, 0, window, reinterpret_cast<HMENU>(EDIT_ID), nullptr, nullptr);
        SendMessageA(g_edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
        LoadNotes();
        return 0;
    case WM_SIZE:
        // lParam holds the new client width and height, so the edit always fills the client area.
        MoveWindow(g_edit, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    case WM_SETFOCUS:
        SetFocus(g_edit);
        return 0;
    case WM_CLOSE:
        // Saves while the edit control still exists; DestroyWindow then leads to WM_DESTROY, whose
        // quit message ends the loop in WinMain.
        SaveNotes();
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = NotesWndProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = "DemoNotesWindow";
    if (!RegisterClassA(&windowClass)) return 1;
    HWND window = CreateWindowExA(0, "DemoNotesWindow", "Demo Notes", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 480, 360, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    ShowWindow(window, show);
    MSG message;
    // GetMessageA returns 0 for WM_QUIT and -1 on error; the > 0 test ends the loop in both cases.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
