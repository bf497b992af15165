#pragma once
// Which pages the wizard shows and which sheet buttons each page offers.
#include "install/core/setup_package.h"

// The folder page is shown only when the file list mentions "<InstallFolder>" (exact case).
bool FolderPageWanted(const char* installFileList);

struct PageRange {
    int first = -1;  // slot of the first shown page; -1 when no page is enabled
    int last = -1;
};
PageRange ShownPages(const int32_t (&pageEnabled)[PAGE_SLOT_COUNT]);

// The sheet's buttons when a slot becomes active (PSWIZB_ flags), and what else happens on
// the progress page: some buttons disabled and the install sequence started.
inline constexpr unsigned WIZ_BACK = 0x1;    // PSWIZB_BACK
inline constexpr unsigned WIZ_NEXT = 0x2;    // PSWIZB_NEXT
inline constexpr unsigned WIZ_FINISH = 0x4;  // PSWIZB_FINISH
inline constexpr unsigned WIZ_CANCEL = 0x8;  // the sheet's Cancel (no PSWIZB_ flag; disabled only)

struct PageButtons {
    unsigned shown = 0;             // PSWIZB_ flags for PSM_SETWIZBUTTONS
    unsigned disabled = 0;          // sheet buttons disabled after that (WIZ_ flags)
    bool startInstall = false;      // post WM_USER to the page
};
PageButtons ButtonsForSlot(int slot, const PageRange& pages, const int32_t (&pageEnabled)[PAGE_SLOT_COUNT]);

// Screen position that centres a window of the given size: the left edge is a multiple of 8.
struct Point {
    int x, y;
};
Point CentredPosition(int screenWidth, int screenHeight, int width, int height);
