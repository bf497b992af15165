#include "install/wizard/wizard.h"

#include <commctrl.h>
#include <richedit.h>

#include <cstdlib>
#include <cstring>

#include "common/system_library.h"
#include "install/actions/actions.h"
#include "install/actions/install_sequence.h"
#include "format/setup_text_names.h"
#include "install/core/package_language.h"
#include "install/core/product.h"
#include "install/core/setup_program.h"
#include "install/resources/resource_ids.h"
#include "install/wizard/centre_window.h"
#include "install/wizard/folder_browser.h"
#include "install/wizard/language_font.h"
#include "install/wizard/message_dialog.h"
#include "install/wizard/wizard_face.h"
#include "install/wizard/wizard_pages.h"

namespace {

constexpr int SHEET_BACK = 12323;
constexpr int SHEET_NEXT = 12324;
constexpr int SHEET_FINISH = 12325;
constexpr UINT WM_START_INSTALL = WM_USER;
// Where the side picture lies on every page template, in dialog units.
constexpr int SIDE_PICTURE_WIDTH_DLU = 80;
constexpr int SIDE_PICTURE_HEIGHT_DLU = 148;
// The window property that keeps a page's scaled copy of the side picture.
constexpr const char* SIDE_PICTURE_COPY = "VtSidePicture";
// The window property that keeps a read-only text's own window procedure.
constexpr const char* READ_ONLY_TEXT_PROC = "VtReadOnlyTextProc";
// The tasks page has no slot of the package's page settings: it goes by a number past them.
constexpr int TASKS_PAGE = PAGE_SLOT_COUNT;
static_assert(IDC_TASK_LAST - IDC_TASK_FIRST + 1 == static_cast<int>(format::MAX_TASKS));

struct WizardState {
    PageRange pages;
    WizardFace face;
    WNDPROC sheetProc = nullptr;  // the sheet's own procedure, once subclassed
    const WizardResources* resources = nullptr;  // the entry's, set by CreateWizard
    size_t streamOffset = 0;
};

namespace names = format::text_names;

// A sheet button's text in the chosen language; the sheet's own when the package has none.
void SetSheetButtonText(HWND sheet, int id, std::string_view name) {
    const SetupPackage& package = Program().package;
    if (package.namedTexts.empty()) return;
    SetDlgItemTextA(sheet, id, NamedText(package, name, "").c_str());
}

WizardState& Wizard() {
    static WizardState state;
    return state;
}

constexpr int PAGE_TEMPLATES[PAGE_SLOT_COUNT] = {IDD_PAGE_WELCOME,  IDD_PAGE_LICENSE, IDD_PAGE_BEFORE,
                                                 IDD_PAGE_FOLDER,   IDD_PAGE_PROGRESS, IDD_PAGE_AFTER,
                                                 IDD_PAGE_COMPLETE};

void EnableSheetButtons(HWND sheet, unsigned buttons, BOOL enable) {
    if (buttons & WIZ_BACK) EnableWindow(GetDlgItem(sheet, SHEET_BACK), enable);
    if (buttons & WIZ_NEXT) EnableWindow(GetDlgItem(sheet, SHEET_NEXT), enable);
    if (buttons & WIZ_FINISH) EnableWindow(GetDlgItem(sheet, SHEET_FINISH), enable);
    if (buttons & WIZ_CANCEL) EnableWindow(GetDlgItem(sheet, IDCANCEL), enable);
}

void EnableBackground() {
    EnableWindow(Program().backgroundWindow, TRUE);
}

// A modeless sheet that lets itself be cancelled only marks itself ended; the program's
// message loop notices that at its next message. This wakes it, so that the end does not
// wait for the user to move the mouse.
void WakeMessageLoop(HWND sheet) {
    PostMessageA(sheet, WM_NULL, 0, 0);
}

int SlotOf(HWND page) {
    return static_cast<int>(GetWindowLongPtrA(page, DWLP_USER));
}

DWORD CALLBACK PageTextStreamCallback(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
    const PageText& text = Wizard().resources->PageTexts.Slot(static_cast<int>(cookie));
    size_t& offset = Wizard().streamOffset;
    const size_t left = offset < text.length ? text.length - offset : 0;
    const size_t count = wanted > 0 && static_cast<size_t>(wanted) < left ? static_cast<size_t>(wanted) : left;
    if (count) std::memcpy(buffer, text.text + offset, count);
    offset += count;
    *given = static_cast<LONG>(count);
    return 0;
}

// The page texts are read-only: no caret blinks in them, whether they get the focus by a
// click or by the keyboard (they still scroll by the mouse wheel and the keys). The text never
// hears that it has the focus, so it makes no caret; should it make one all the same, the caret
// goes as soon as the message that made it has been handled.
LRESULT CALLBACK ReadOnlyTextProc(HWND text, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto original = reinterpret_cast<WNDPROC>(GetPropA(text, READ_ONLY_TEXT_PROC));
    if (!original) return DefWindowProcA(text, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        RemovePropA(text, READ_ONLY_TEXT_PROC);
        SetWindowLongPtrA(text, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        return CallWindowProcA(original, text, message, wParam, lParam);
    }
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS) return 0;
    const LRESULT result = CallWindowProcA(original, text, message, wParam, lParam);
    if (GetFocus() == text) DestroyCaret();
    return result;
}

void WithoutCaret(HWND text) {
    const LONG_PTR original = SetWindowLongPtrA(text, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ReadOnlyTextProc));
    SetPropA(text, READ_ONLY_TEXT_PROC, reinterpret_cast<HANDLE>(original));
}

// The side picture fills its place on the page, whatever the screen's DPI makes of the page's
// dialog units: at 150% the picture is drawn half as large again, leaving no gap below it.
// The scaled copy belongs to the page (SIDE_PICTURE_COPY) and goes with it.
void FitSidePicture(HWND page) {
    HWND picture = nullptr;
    for (HWND child = GetWindow(page, GW_CHILD); child && !picture; child = GetWindow(child, GW_HWNDNEXT)) {
        char className[16] = {};
        GetClassNameA(child, className, sizeof className);
        if (lstrcmpiA(className, "Static") == 0 && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP)
            picture = child;
    }
    if (!picture) return;
    RECT area{0, 0, SIDE_PICTURE_WIDTH_DLU, SIDE_PICTURE_HEIGHT_DLU};
    MapDialogRect(page, &area);
    const auto current = reinterpret_cast<HBITMAP>(SendMessageA(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP shown{};
    if (!current || GetObjectA(current, sizeof shown, &shown) == 0) return;
    // Within a pixel of the picture's own size (the screen's usual DPI) it is shown as it is.
    if (std::abs(area.right - shown.bmWidth) <= 1 && std::abs(area.bottom - shown.bmHeight) <= 1) return;
    HANDLE scaled = LoadImageA(Program().instance, MAKEINTRESOURCEA(IDB_WIZARD_PICTURE), IMAGE_BITMAP, area.right,
                               area.bottom, 0);
    if (!scaled) return;
    SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(scaled));
    SetWindowPos(picture, nullptr, 0, 0, area.right, area.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetPropA(page, SIDE_PICTURE_COPY, scaled);
}

// The vendor's brand line, etched into the button row left of the buttons.
LRESULT CALLBACK WizardFrameProc(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CallWindowProcA(Wizard().sheetProc, sheet, message, wParam, lParam);
    if (message != WM_PAINT) return result;
    RECT window;
    GetWindowRect(sheet, &window);
    POINT left{window.left + 14, window.top};
    ScreenToClient(sheet, &left);
    RECT cancel;
    GetWindowRect(GetDlgItem(sheet, IDCANCEL), &cancel);
    MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(&cancel), 2);
    RECT text{left.x, cancel.top, cancel.left, cancel.bottom};
    HDC dc = GetDC(sheet);
    HGDIOBJ oldFont = SelectObject(dc, Wizard().resources->CaptionFont);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    OffsetRect(&text, 1, 1);
    const char* brand = Program().package.brandText.c_str();
    constexpr UINT BRAND_FORMAT = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    DrawTextA(dc, brand, -1, &text, BRAND_FORMAT);
    OffsetRect(&text, -1, -1);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    DrawTextA(dc, brand, -1, &text, BRAND_FORMAT);
    SelectObject(dc, oldFont);
    ReleaseDC(sheet, dc);
    return 0;
}

// The page text in the face of the chosen language's font, where its letters need one; its sizes
// and weights stay as the text gives them.
void UseLanguageFace(HWND text) {
    HFONT font = RunLanguageFont();
    LOGFONTA face{};
    if (!font || !GetObjectA(font, sizeof face, &face)) return;
    CHARFORMATA format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_FACE | CFM_CHARSET;
    format.bCharSet = face.lfCharSet;
    lstrcpynA(format.szFaceName, face.lfFaceName, sizeof format.szFaceName);
    SendMessageA(text, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
}

// The tasks page: its texts and a check box per task, ticked as proposed.
void InitTasksPage(HWND page) {
    const SetupProgram& program = Program();
    const format::TaskPage& tasks = program.package.tasks;
    SetDlgItemTextA(page, IDC_TASKS_HEADING, tasks.heading.c_str());
    SetDlgItemTextA(page, IDC_TASKS_BODY, tasks.body.c_str());
    for (size_t i = 0; i < tasks.tasks.size() && i < format::MAX_TASKS; ++i) {
        const int id = IDC_TASK_FIRST + static_cast<int>(i);
        SetDlgItemTextA(page, id, tasks.tasks[i].description.c_str());
        CheckDlgButton(page, id, i < program.tasks.size() && program.tasks[i] ? BST_CHECKED : BST_UNCHECKED);
        ShowWindow(GetDlgItem(page, id), SW_SHOW);
    }
}

// A task's check box was clicked: the choice follows it.
void TakeTaskCheck(HWND page, int id) {
    const size_t i = static_cast<size_t>(id - IDC_TASK_FIRST);
    format::TaskChoice& chosen = Program().tasks;
    if (i < chosen.size()) chosen[i] = IsDlgButtonChecked(page, id) == BST_CHECKED;
}

void InitPage(HWND page, int slot) {
    SetupProgram& program = Program();
    const SetupSettings& settings = program.package.settings;
    HWND sheet = GetParent(page);
    if (!Wizard().sheetProc) {
        Wizard().sheetProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WizardFrameProc)));
        // The setup's icon (the vendor's, when the project gives one) in the title bar and the task bar.
        const int smallSize = GetSystemMetrics(SM_CXSMICON);
        SendMessageA(sheet, WM_SETICON, ICON_BIG,
                     reinterpret_cast<LPARAM>(LoadIconA(program.instance, MAKEINTRESOURCEA(IDI_SETUP))));
        SendMessageA(sheet, WM_SETICON, ICON_SMALL,
                     reinterpret_cast<LPARAM>(LoadImageA(program.instance, MAKEINTRESOURCEA(IDI_SETUP), IMAGE_ICON,
                                                         smallSize, smallSize, LR_SHARED)));
        // The sheet's buttons speak the chosen language, in a font that has its letters.
        ApplyFont(sheet, RunLanguageFont());
        SetSheetButtonText(sheet, SHEET_BACK, names::BACK_BUTTON);
        SetSheetButtonText(sheet, SHEET_NEXT, names::NEXT_BUTTON);
        SetSheetButtonText(sheet, SHEET_FINISH, names::FINISH_BUTTON);
        if (!program.package.namedTexts.empty() && program.package.strings.CancelCaption)
            SetDlgItemTextA(sheet, IDCANCEL, program.package.strings.CancelCaption);
    }
    ApplyFont(page, RunLanguageFont());
    FitSidePicture(page);
    if (slot == TASKS_PAGE) {
        SetWindowLongPtrA(page, DWLP_USER, slot);
        InitTasksPage(page);
        if (Wizard().pages.first > SLOT_FOLDER) CentreWindow(sheet);  // the first page shown
        return;
    }
    HWND text = GetDlgItem(page, IDC_PAGE_TEXT);
    if (settings.PageWindowColorBackground[slot] == 0)
        SendMessageA(text, EM_SETBKGNDCOLOR, 0, GetSysColor(COLOR_BTNFACE));
    SetWindowLongPtrA(page, DWLP_USER, slot);

    Wizard().streamOffset = 0;
    EDITSTREAM stream{static_cast<DWORD_PTR>(slot), 0, PageTextStreamCallback};
    SendMessageA(text, EM_STREAMIN, settings.PageTextIsRtf[slot] ? SF_RTF : SF_TEXT,
                 reinterpret_cast<LPARAM>(&stream));
    SendMessageA(text, EM_HIDESELECTION, TRUE, 0);
    UseLanguageFace(text);
    WithoutCaret(text);

    if (slot == SLOT_FOLDER) {
        SetDlgItemTextA(page, IDC_FOLDER_EDIT, program.state.InstallFolder);
        HANDLE icon = LoadImageA(program.instance, MAKEINTRESOURCEA(IDI_BROWSE), IMAGE_ICON, 16, 16, 0);
        SendDlgItemMessageA(page, IDC_BROWSE, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
    }
    if (slot == SLOT_LICENSE) {
        if (!program.package.namedTexts.empty()) {
            SetDlgItemTextA(page, IDC_LICENSE_ACCEPT, NamedText(program.package, names::LICENSE_ACCEPT, "").c_str());
            SetDlgItemTextA(page, IDC_LICENSE_DECLINE, NamedText(program.package, names::LICENSE_DECLINE, "").c_str());
        }
        CheckRadioButton(page, IDC_LICENSE_ACCEPT, IDC_LICENSE_DECLINE, IDC_LICENSE_DECLINE);
    }
    if (slot == SLOT_COMPLETE) {
        HWND check = GetDlgItem(page, IDC_LAUNCH_CHECK);
        if (settings.LaunchAfterSetup == 0 || !program.state.PendingReplacements.empty()) {
            ShowWindow(check, SW_HIDE);
        } else {
            CheckDlgButton(page, IDC_LAUNCH_CHECK, BST_CHECKED);  // ticked: the user unticks to not start it
            if (settings.LaunchCheckboxCaption[0] != '\0') {
                char caption[sizeof settings.LaunchCheckboxCaption + 1] = {};
                std::memcpy(caption, settings.LaunchCheckboxCaption, sizeof settings.LaunchCheckboxCaption);
                SetWindowTextA(check, caption);
            }
        }
    }
    if (slot == Wizard().pages.first) CentreWindow(sheet);
    if (slot == SLOT_PROGRESS)
        Wizard().face.AttachProgress(GetDlgItem(page, IDC_PROGRESS_BAR), GetDlgItem(page, IDC_STATUS_TEXT));
}

bool LicenseAccepted(HWND page) {
    return IsDlgButtonChecked(page, IDC_LICENSE_ACCEPT) == BST_CHECKED;
}

// The page's buttons; on the licence page Next waits for the agreement to be accepted.
void SetPageButtons(HWND page, int slot, const PageButtons& buttons) {
    unsigned shown = buttons.shown;
    if (slot == SLOT_LICENSE && !LicenseAccepted(page)) shown &= ~WIZ_NEXT;
    SendMessageA(GetParent(page), PSM_SETWIZBUTTONS, 0, shown);
}

LRESULT OnSetActive(HWND page, int slot) {
    HWND sheet = GetParent(page);
    const int32_t (&enabled)[PAGE_SLOT_COUNT] = Program().package.settings.PageEnabled;
    PageButtons buttons = ButtonsForSlot(slot, Wizard().pages, enabled);
    if (slot == TASKS_PAGE && Wizard().pages.first > SLOT_FOLDER) buttons.shown = WIZ_NEXT;  // no page before it
    SetPageButtons(page, slot, buttons);
    // Next starts the installation when the progress page comes next: it says so.
    // The tasks page, when there is one, comes just before the progress page.
    const bool tasksPageNext = slot < SLOT_PROGRESS && !Program().package.tasks.tasks.empty();
    int next = slot == TASKS_PAGE ? SLOT_PROGRESS : slot + 1;
    while (next < PAGE_SLOT_COUNT && enabled[next] == 0) ++next;
    SetSheetButtonText(sheet, SHEET_NEXT,
                       next == SLOT_PROGRESS && !tasksPageNext ? names::INSTALL_BUTTON : names::NEXT_BUTTON);
    EnableSheetButtons(sheet, WIZ_CANCEL, TRUE);  // back from the finish page, Cancel works again
    EnableSheetButtons(sheet, buttons.disabled, FALSE);
    if (buttons.startInstall) PostMessageA(page, WM_START_INSTALL, 0, 0);
    return 0;
}

LRESULT OnWizardFinish(HWND page, int slot) {
    SetupProgram& program = Program();
    RunState& state = program.state;
    SetupSettings& settings = program.package.settings;
    HWND sheet = GetParent(page);
    if (slot == SLOT_PROGRESS && state.Installing) return -1;
    if (slot == SLOT_COMPLETE && settings.LaunchAfterSetup != 0)
        settings.LaunchAfterSetup = IsDlgButtonChecked(page, IDC_LAUNCH_CHECK) == BST_CHECKED;
    state.SetupFinished = true;
    // Told not to restart, the run leaves the pending files to the next start without asking.
    if (!state.PendingReplacements.empty() && program.request.noRestart) state.RestartNow = true;
    while (!state.PendingReplacements.empty() && !state.RestartNow) {
        if (ShowMessage(MessageIndex(MessageCode::RestartNow), sheet) == ANSWER_YES) {
            state.RestartNow = true;
            break;
        }
        if (ShowMessage(MessageIndex(MessageCode::ConfirmAbandon), sheet) == ANSWER_YES) {
            DeleteWorkFiles();
            state.SetupFinished = false;
            break;
        }
    }
    EnableBackground();
    PostMessageA(program.backgroundWindow, WM_COMMAND, WIZARD_ENDED_COMMAND, 0);
    return 0;
}

// 0 lets the wizard close, 1 keeps it open.
LRESULT OnQueryCancel(HWND page, int slot) {
    RunState& state = Program().state;
    HWND sheet = GetParent(page);
    if (state.CancelRequested) {
        if (!state.RestartNow) DeleteWorkFiles();
    } else if (state.InstallFailed) {
        DeleteWorkFiles();
    } else if (slot != SLOT_COMPLETE) {
        if (ShowMessage(MessageIndex(MessageCode::ConfirmAbandon), sheet) != ANSWER_YES) return 1;
        if (slot == SLOT_PROGRESS && state.Installing) {
            state.CancelRequested = true;
            return 1;
        }
        if (!state.RestartNow) DeleteWorkFiles();
    }
    EnableBackground();
    WakeMessageLoop(sheet);
    return 0;
}

LRESULT OnNotify(HWND page, const NMHDR& header) {
    const int slot = SlotOf(page);
    SetupProgram& program = Program();
    const bool busy = slot == SLOT_PROGRESS && program.state.Installing;
    switch (header.code) {
    case PSN_SETACTIVE: return OnSetActive(page, slot);
    case PSN_WIZBACK: return busy ? -1 : 0;
    case PSN_WIZNEXT:
        if (slot == SLOT_LICENSE && !LicenseAccepted(page)) return -1;
        if (slot == SLOT_FOLDER) {
            GetDlgItemTextA(page, IDC_FOLDER_EDIT, program.state.InstallFolder, PATH_BUFFER_SIZE);
            PrepareInstallFolder(program.state.InstallFolder);
        }
        return busy ? -1 : 0;
    case PSN_WIZFINISH: return OnWizardFinish(page, slot);
    case PSN_QUERYCANCEL: return OnQueryCancel(page, slot);
    default: return 0;
    }
}

bool Handles(UINT code) {
    return code == PSN_SETACTIVE || code == PSN_WIZBACK || code == PSN_WIZNEXT || code == PSN_WIZFINISH ||
           code == PSN_QUERYCANCEL;
}

// The folder browser, from the install folder; the edit box shows what it returns.
void BrowseInstallFolder(HWND page) {
    SetupProgram& program = Program();
    char start[PATH_BUFFER_SIZE];
    lstrcpynA(start, program.state.InstallFolder, sizeof start);
    const size_t length = std::strlen(start);
    if (length != 0 && start[length - 1] != '\\' && length + 1 < sizeof start) std::strcat(start, "\\");
    const char* title = program.package.strings.BrowseTitle;
    if (BrowseForFolder(GetParent(page), start, title ? title : "", program.state.InstallFolder))
        SetDlgItemTextA(page, IDC_FOLDER_EDIT, program.state.InstallFolder);
}

// The progress page runs the install sequence; the wizard then moves on by itself, or ends
// through Cancel when the sequence stopped (its message has been shown).
void RunProgressPage(HWND page) {
    HWND sheet = GetParent(page);
    if (RunInstallSequence() != SequenceEnd::Completed) {
        PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        return;
    }
    if (Wizard().pages.last == SLOT_PROGRESS) {
        EnableSheetButtons(sheet, WIZ_FINISH | WIZ_BACK, FALSE);
        PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    } else {
        EnableSheetButtons(sheet, WIZ_NEXT | WIZ_BACK, FALSE);
        PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    }
}

INT_PTR CALLBACK WizardPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        InitPage(page, static_cast<int>(reinterpret_cast<const PROPSHEETPAGEA*>(lParam)->lParam));
        return TRUE;
    case WM_COMMAND:
        // The browse button and the licence's choice; every other command is the dialog's own.
        if (LOWORD(wParam) >= IDC_TASK_FIRST && LOWORD(wParam) <= IDC_TASK_LAST && HIWORD(wParam) == BN_CLICKED) {
            TakeTaskCheck(page, LOWORD(wParam));
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_LICENSE_ACCEPT || LOWORD(wParam) == IDC_LICENSE_DECLINE) {
            const int slot = SlotOf(page);
            SetPageButtons(page, slot, ButtonsForSlot(slot, Wizard().pages, Program().package.settings.PageEnabled));
            return TRUE;
        }
        if (wParam != IDC_BROWSE) return FALSE;
        BrowseInstallFolder(page);
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR& header = *reinterpret_cast<const NMHDR*>(lParam);
        if (!Handles(header.code)) return FALSE;
        SetWindowLongPtrA(page, DWLP_MSGRESULT, OnNotify(page, header));
        return TRUE;
    }
    case WM_START_INSTALL:
        RunProgressPage(page);
        return TRUE;
    case WM_DESTROY:
        if (HANDLE scaled = RemovePropA(page, SIDE_PICTURE_COPY)) DeleteObject(scaled);
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

HWND CreateWizard(HWND owner, const WizardResources& resources) {
    SetupProgram& program = Program();
    Wizard().resources = &resources;
    SetupSettings& settings = program.package.settings;
    const SetupStrings& strings = program.package.strings;
    if (!FolderPageWanted(strings.InstallFileList)) settings.PageEnabled[SLOT_FOLDER] = 0;
    program.face = &Wizard().face;

    PROPSHEETPAGEA pages[PAGE_SLOT_COUNT + 1] = {};
    UINT count = 0;
    const format::TaskPage& tasks = program.package.tasks;
    for (int slot = 0; slot < PAGE_SLOT_COUNT; ++slot) {
        if (slot == SLOT_PROGRESS && !tasks.tasks.empty()) {
            // The tasks page, after the folder page.
            PROPSHEETPAGEA& page = pages[count++];
            page.dwSize = sizeof page;
            page.dwFlags = PSP_DEFAULT | (tasks.title.empty() ? 0 : PSP_USETITLE);
            page.hInstance = program.instance;
            page.pszTemplate = MAKEINTRESOURCEA(IDD_PAGE_TASKS);
            page.pfnDlgProc = WizardPageProc;
            page.lParam = TASKS_PAGE;
            page.pszTitle = tasks.title.c_str();
        }
        if (settings.PageEnabled[slot] == 0) continue;
        PROPSHEETPAGEA& page = pages[count++];
        page.dwSize = sizeof page;
        page.dwFlags = PSP_DEFAULT;
        page.hInstance = program.instance;
        page.pszTemplate = MAKEINTRESOURCEA(PAGE_TEMPLATES[slot]);
        page.pfnDlgProc = WizardPageProc;
        page.lParam = slot;
        if (strings.PageTitle[slot] && strings.PageTitle[slot][0] != '\0') {
            page.dwFlags |= PSP_USETITLE;
            page.pszTitle = strings.PageTitle[slot];
        }
    }
    Wizard().pages = ShownPages(settings.PageEnabled);
    if (count == 0) return nullptr;

    PROPSHEETHEADERA header = {};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD | PSH_MODELESS;
    header.hwndParent = owner;
    header.hInstance = program.instance;
    header.nPages = count;
    header.nStartPage = 0;
    header.ppsp = pages;
    static const auto propertySheet =
        common::SystemFunction<decltype(&PropertySheetA)>("comctl32.dll", "PropertySheetA");
    if (propertySheet == nullptr) return nullptr;
    const INT_PTR sheet = propertySheet(&header);
    return sheet > 0 ? reinterpret_cast<HWND>(sheet) : nullptr;
}
