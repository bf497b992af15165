/*
 * Decides, from the package's per-slot enabled flags, which pages the wizard shows and which sheet
 * buttons each one offers. ShownPages finds the first and last enabled slots, and ButtonsForSlot
 * uses them.
 */
#include "install/wizard/wizard_pages.h"

#include <string_view>

#include "format/path_macros.h"

bool FolderPageWanted(const char* installFileList) {
    // Case-sensitive match; a null list means no folder page.
    constexpr std::string_view INSTALL_FOLDER = format::MacroToken(format::PathMacro::InstallFolder);
    return installFileList && std::string_view(installFileList).find(INSTALL_FOLDER) != std::string_view::npos;
}

PageRange ShownPages(const int32_t (&pageEnabled)[PAGE_SLOT_COUNT]) {
    PageRange range;
    for (int slot = 0; slot < PAGE_SLOT_COUNT; ++slot) {
        if (pageEnabled[slot] == 0) continue;
        if (range.first < 0) range.first = slot;
        range.last = slot;
    }
    return range;
}

// The complete and after slots are checked before first and last. For example, with progress as
// the last page, Back and Finish are shown but disabled, and the install starts.
PageButtons ButtonsForSlot(int slot, const PageRange& pages, const int32_t (&pageEnabled)[PAGE_SLOT_COUNT]) {
    PageButtons b;
    const bool progress = slot == SLOT_PROGRESS;
    if (slot == SLOT_COMPLETE) {
        b.shown = pageEnabled[SLOT_AFTER] ? WIZ_BACK | WIZ_FINISH : WIZ_FINISH;
        b.disabled = WIZ_CANCEL;  // the application is installed: nothing is left to cancel
    } else if (slot == SLOT_AFTER) {
        b.shown = pageEnabled[SLOT_COMPLETE] ? WIZ_NEXT : WIZ_FINISH;
    } else if (slot == pages.last) {
        b.shown = WIZ_BACK | WIZ_FINISH;
        if (progress) {
            b.disabled = WIZ_FINISH | WIZ_BACK;
            b.startInstall = true;
        }
    } else if (slot == pages.first) {
        b.shown = WIZ_NEXT;
        b.startInstall = progress;
    } else {
        b.shown = WIZ_BACK | WIZ_NEXT;
        if (progress) {
            b.disabled = WIZ_NEXT | WIZ_BACK;
            b.startInstall = true;
        }
    }
    return b;
}

Point CentredPosition(int screenWidth, int screenHeight, int width, int height) {
    // Adding 4 before clearing the low three bits rounds x to a nearby multiple of 8: screen 1024,
    // width 500 gives 266, which becomes 264.
    return {((screenWidth - width) / 2 + 4) & ~7, (screenHeight - height) / 2};
}
