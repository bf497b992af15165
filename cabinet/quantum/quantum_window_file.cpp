/*
 * Holds a window of 2^bits bytes in a file opened through the caller's callbacks, and caches it in
 * 4096-byte buffers kept on a doubly linked list ordered from most to least recently used. A table
 * indexed by window page records which buffer holds each page and whether that page was ever
 * written to the file. OpenWindowFile sizes the table, allocates the buffers, then calls
 * ResetWindowFile, which makes page 0 the output page. FetchPage serves later pages by reusing the
 * tail buffer, writing it back first when it is dirty. CloseWindowFile frees the buffers and the
 * table before closing the file.
 */
#include "cabinet/quantum/quantum_window_file.h"

#include <cstring>

namespace quantum {
namespace {

// Binary, create, read-write; read and write permission.
constexpr int WINDOW_FILE_FLAGS = 0x8102;
constexpr int WINDOW_FILE_PERMISSION = 0x0180;

// Updates head or tail when p sits at an end of the list, and clears p's links so LinkAtHead can
// reuse them.
void Unlink(WindowFile& wf, WindowPage* p) {
    if (p->prev != nullptr) p->prev->next = p->next; else wf.head = p->next;
    if (p->next != nullptr) p->next->prev = p->prev; else wf.tail = p->prev;
    p->prev = p->next = nullptr;
}

void LinkAtHead(WindowFile& wf, WindowPage* p) {
    p->prev = nullptr;
    p->next = wf.head;
    if (wf.head != nullptr) wf.head->prev = p; else wf.tail = p;
    wf.head = p;
}

void MoveToHead(WindowFile& wf, WindowPage* p) {
    if (wf.head == p) return;
    Unlink(wf, p);
    LinkAtHead(wf, p);
}

// Saves next before releasing, because each buffer is a separate allocation whose links are gone
// once it is freed.
void FreeBuffers(WindowFile& wf) {
    const CabFreeFn release = wf.callbacks->free;
    for (WindowPage* p = wf.head; p != nullptr;) {
        WindowPage* next = p->next;
        release(p);
        p = next;
    }
    wf.head = wf.tail = wf.output = nullptr;
    if (wf.table != nullptr) release(wf.table);
    wf.table = nullptr;
}

bool SeekToPage(const WindowFile& wf, uint32_t page) {
    // Page 3 gives offset 12288 from the start; the seek succeeds only when it reports exactly
    // that position.
    const int32_t offset = static_cast<int32_t>(page * WINDOW_PAGE_SIZE);
    return wf.callbacks->seek(wf.file, offset, 0) == offset;
}

}  // namespace

bool OpenWindowFile(WindowFile& wf, const CabCallbacks* callbacks, int bits) {
    wf = WindowFile{};
    wf.callbacks = callbacks;
    if (callbacks->open == nullptr) return false;
    const uint32_t size = 1u << bits;
    // The name is "*", its NUL, then the window size as a little-endian 32-bit number.
    char name[8] = {'*', 0, static_cast<char>(size & 0xFF), static_cast<char>((size >> 8) & 0xFF),
                    static_cast<char>((size >> 16) & 0xFF), static_cast<char>(size >> 24), 0, 0};
    wf.file = callbacks->open(name, WINDOW_FILE_FLAGS, WINDOW_FILE_PERMISSION);
    if (wf.file == -1) return false;

    // For bits 10 the size is 1024, so there is one window page of 1024 bytes and three table
    // entries (MIN_PAGES). For bits 21 there are 512 pages of 4096 bytes.
    wf.windowPages = size < WINDOW_PAGE_SIZE ? 1 : size / WINDOW_PAGE_SIZE;
    wf.pageBytes = size < WINDOW_PAGE_SIZE ? size : WINDOW_PAGE_SIZE;
    wf.pageCount = wf.windowPages < MIN_PAGES ? MIN_PAGES : wf.windowPages;
    wf.table = static_cast<PageEntry*>(callbacks->alloc(wf.pageCount * sizeof(PageEntry)));
    if (wf.table == nullptr) {
        CloseWindowFile(wf);
        return false;
    }
    uint32_t buffers = 0;
    // An allocation failure ends the loop early; fewer buffers than pageCount is accepted as long
    // as there are at least MIN_PAGES.
    for (; buffers < wf.pageCount; ++buffers) {
        auto* p = static_cast<WindowPage*>(callbacks->alloc(sizeof(WindowPage)));
        if (p == nullptr) break;
        std::memset(p, 0, sizeof(WindowPage));
        p->page = -1;
        LinkAtHead(wf, p);
    }
    if (buffers < MIN_PAGES || !ResetWindowFile(wf)) {
        CloseWindowFile(wf);
        return false;
    }
    return true;
}

void CloseWindowFile(WindowFile& wf) {
    if (wf.callbacks == nullptr) return;
    FreeBuffers(wf);
    if (wf.file != -1) wf.callbacks->close(wf.file);
    wf.file = -1;
}

bool ResetWindowFile(WindowFile& wf) {
    for (WindowPage* p = wf.head; p != nullptr; p = p->next) {
        p->page = -1;
        p->dirty = 0;
    }
    // Clearing onFile as well means a page fetched for reading before it is written again fails.
    for (uint32_t i = 0; i < wf.pageCount; ++i) wf.table[i] = PageEntry{nullptr, 0};
    wf.output = nullptr;
    wf.outputPage = 0;
    wf.outputOffset = 0;
    // The output is null during this fetch, so the tail check in FetchPage cannot refuse it.
    wf.output = FetchPage(wf, 0, true);
    return wf.output != nullptr;
}

// Fails when a seek, read or write does not complete, when the least recently used buffer
// is the output page, or when a page must be read that was never written.
WindowPage* FetchPage(WindowFile& wf, uint32_t k, bool write) {
    if (k >= wf.pageCount) return nullptr;
    PageEntry& entry = wf.table[k];
    if (entry.resident != nullptr) {
        WindowPage* p = entry.resident;
        MoveToHead(wf, p);
        p->dirty |= write ? 1 : 0;
        return p;
    }
    WindowPage* p = wf.tail;
    // Only the tail is ever reused, so a tail that is the output page makes the fetch fail rather
    // than evict it.
    if (p == nullptr || p == wf.output) return nullptr;
    if (p->page >= 0) {
        PageEntry& old = wf.table[p->page];
        old.resident = nullptr;
        if (p->dirty) {
            // Writes a full 4096 bytes even when pageBytes is smaller, which keeps every page at k
            // * 4096 in the file.
            if (!SeekToPage(wf, static_cast<uint32_t>(p->page)) ||
                wf.callbacks->write(wf.file, p->data, WINDOW_PAGE_SIZE) != static_cast<int>(WINDOW_PAGE_SIZE)) {
                p->page = -1;
                p->dirty = 0;
                return nullptr;
            }
            old.onFile = 1;
        }
        p->page = -1;
        p->dirty = 0;
    }
    // After a failed read below, this buffer stays at the head holding no page.
    MoveToHead(wf, p);
    if (entry.onFile) {
        if (!SeekToPage(wf, k) ||
            wf.callbacks->read(wf.file, p->data, WINDOW_PAGE_SIZE) != static_cast<int>(WINDOW_PAGE_SIZE))
            return nullptr;
    } else if (!write) {
        return nullptr;
    }
    // A page read only for reading starts clean, so evicting it later writes nothing back.
    p->dirty = write ? 1 : 0;
    p->page = static_cast<int32_t>(k);
    entry.resident = p;
    return p;
}

}  // namespace quantum
