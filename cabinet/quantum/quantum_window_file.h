#pragma once
// The Quantum window kept in a temporary file when it can't be held in memory: the file is
// opened through the caller's open callback under the name "*" followed by the window size,
// read and written in whole 4096-byte pages, and paged through a small cache with
// least-recently-used replacement that writes back only dirty pages.
//
// Window page k holds window bytes [k * pageBytes, (k + 1) * pageBytes): pageBytes is 4096,
// or the whole window when it is smaller (1 and 2 KB windows live in the front of page 0).
// The output moves over the window's own pages only, so reads and writes always agree on
// where a window byte lives, even where the cache keeps more buffers than the window has
// pages (at least three, which the replacement needs).
#include <cstdint>

#include "cabinet/callbacks.h"

namespace quantum {

inline constexpr uint32_t WINDOW_PAGE_SIZE = 4096;
inline constexpr uint32_t MIN_PAGES = 3;

struct WindowPage {
    WindowPage* prev;   // towards the most recently used
    WindowPage* next;   // towards the least recently used
    int32_t page;       // the window page held, -1 for none
    int32_t dirty;
    uint8_t data[WINDOW_PAGE_SIZE];
};

struct PageEntry {
    WindowPage* resident;  // the buffer holding the page, or null
    int32_t onFile;        // the page has been written to the file
};

struct WindowFile {
    const CabCallbacks* callbacks = nullptr;
    int file = -1;
    uint32_t pageCount = 0;     // table entries and at most as many buffers: 3 or more
    uint32_t windowPages = 0;   // pages the window itself covers
    uint32_t pageBytes = 0;     // window bytes per page
    PageEntry* table = nullptr;
    WindowPage* head = nullptr;  // most recently used
    WindowPage* tail = nullptr;  // least recently used
    WindowPage* output = nullptr;  // the page being written
    uint32_t outputPage = 0;
    uint32_t outputOffset = 0;
};

// Opens the file and allocates the cache for a window of 2^bits bytes; false (with
// everything released) when either can't be done.
bool OpenWindowFile(WindowFile& wf, const CabCallbacks* callbacks, int bits);
// Frees the cache and closes the file.
void CloseWindowFile(WindowFile& wf);
// Forgets every page and makes page 0 the output page. False when that fetch fails.
bool ResetWindowFile(WindowFile& wf);
// Brings window page k into the cache; null on failure (see the .cpp).
WindowPage* FetchPage(WindowFile& wf, uint32_t k, bool write);

}  // namespace quantum
