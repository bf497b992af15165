#include "extract/file_callbacks.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "cabinet/read_ahead.h"

#ifdef _WIN32
#include <io.h>
#define VT_OPEN _open
#define VT_READ _read
#define VT_WRITE _write
#define VT_CLOSE _close
#define VT_LSEEK _lseek
#else
#include <sys/mman.h>
#include <unistd.h>
#define VT_OPEN open
#define VT_READ read
#define VT_WRITE write
#define VT_CLOSE close
#define VT_LSEEK lseek
#ifndef O_BINARY
#define O_BINARY 0
#endif
#endif

namespace extract {
namespace {

enum class SlotKind { Free, File, MemoryRead, MemoryWrite, Discard };

struct Slot {
    SlotKind kind = SlotKind::Free;
    int fd = -1;
    std::unique_ptr<ReadAhead> ahead;  // a cabinet is read through it
    const std::vector<uint8_t>* source = nullptr;
    std::vector<uint8_t>* sink = nullptr;
    const std::function<bool(const uint8_t*, uint32_t)>* onData = nullptr;
    uint64_t position = 0;
    std::vector<uint8_t> pending;  // an output file's bytes not yet written
};

// An output file's bytes are written in pieces of up to this size: the reader hands them
// over a data block (32 KB at the most) at a time, and each write call has a cost of its own
// beyond the bytes it copies.
constexpr uint32_t OUTPUT_PIECE = 256 * 1024;

// Handles are table index + HANDLE_BASE, so that they are never 0 (the reader's "skip"
// answer) or -1.
constexpr int HANDLE_BASE = 16;

// The table grows at its end only (a deque keeps every slot where it is), so a slot found
// under the lock stays valid for its one user while other threads open and close theirs.
std::deque<Slot>& Slots() {
    static std::deque<Slot> slots;
    return slots;
}

std::mutex& SlotsLock() {
    static std::mutex lock;
    return lock;
}

const MemoryCabinets* gMemoryCabinets = nullptr;

int AddSlot(Slot slot) {
    std::lock_guard<std::mutex> guard(SlotsLock());
    auto& slots = Slots();
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].kind == SlotKind::Free) {
            slots[i] = std::move(slot);
            return static_cast<int>(i) + HANDLE_BASE;
        }
    }
    slots.push_back(std::move(slot));
    return static_cast<int>(slots.size() - 1) + HANDLE_BASE;
}

Slot* Find(int handle) {
    std::lock_guard<std::mutex> guard(SlotsLock());
    auto& slots = Slots();
    if (handle < HANDLE_BASE || static_cast<size_t>(handle - HANDLE_BASE) >= slots.size()) return nullptr;
    Slot* slot = &slots[handle - HANDLE_BASE];
    return slot->kind == SlotKind::Free ? nullptr : slot;
}

// A block of a huge page or more (a decoder's history: up to 4 MB, in which every match may
// reach anywhere) is aligned to huge pages and asks the system to back its whole huge pages
// with them, so that those reads do not miss the TLB first. Advice only: where the system
// says no, the block works as any other.
#if defined(MADV_HUGEPAGE)
constexpr uint32_t HUGE_PAGE = 2u << 20;
#endif

void* Alloc(uint32_t size) {
#if defined(MADV_HUGEPAGE)
    if (size >= HUGE_PAGE) {
        void* block = nullptr;
        if (posix_memalign(&block, HUGE_PAGE, size) != 0) return nullptr;
        madvise(block, size / HUGE_PAGE * HUGE_PAGE, MADV_HUGEPAGE);
        return block;
    }
#endif
    return std::malloc(size == 0 ? 1 : size);
}
void Free(void* memory) { std::free(memory); }

int RawRead(int fd, void* buffer, uint32_t count) {
    return static_cast<int>(VT_READ(fd, static_cast<char*>(buffer), count));
}

int64_t RawSeek(int fd, int64_t offset) {
    return VT_LSEEK(fd, static_cast<long>(offset), SEEK_SET);
}

// A cabinet is read only from a regular file: a FIFO, a device or a folder of that name is
// refused, and opening it never blocks (O_NONBLOCK until it is known to be a file).
int OpenRegularFile(const char* name) {
#ifdef _WIN32
    const int fd = VT_OPEN(name, O_RDONLY | O_BINARY);
    if (fd < 0) return -1;
    struct _stat64 st {};
    if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        VT_CLOSE(fd);
        return -1;
    }
    return fd;
#else
    const int fd = VT_OPEN(name, O_RDONLY | O_BINARY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, O_RDONLY) != 0) {
        VT_CLOSE(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
#endif
}

thread_local int gLastWriteError = 0;

// The reader opens cabinets only for reading (and the Quantum decoder its window file "*",
// which is not offered here: its open fails, and such a folder is decoded in memory or not at all).
int Open(const char* name, int flags, int permission) {
    (void)flags;
    (void)permission;
    if (gMemoryCabinets) {
        auto it = gMemoryCabinets->find(name);
        if (it == gMemoryCabinets->end()) it = gMemoryCabinets->find("");
        if (it == gMemoryCabinets->end()) return -1;
        Slot slot;
        slot.kind = SlotKind::MemoryRead;
        slot.source = &it->second;
        return AddSlot(std::move(slot));
    }
    if (std::strcmp(name, "*") == 0) return -1;
    const int fd = OpenRegularFile(name);
    if (fd < 0) return -1;
    Slot slot;
    slot.kind = SlotKind::File;
    slot.fd = fd;
    slot.ahead = std::make_unique<ReadAhead>();
    slot.ahead->Attach(fd, RawRead, RawSeek);
    return AddSlot(std::move(slot));
}

int Read(int handle, void* buffer, uint32_t count) {
    Slot* slot = Find(handle);
    if (!slot) return -1;
    if (count > 0x7FFFFFFF) count = 0x7FFFFFFF;
    switch (slot->kind) {
    case SlotKind::File: {
        if (slot->ahead) return slot->ahead->Read(buffer, count);
        uint32_t done = 0;
        while (done < count) {
            const auto got = VT_READ(slot->fd, static_cast<char*>(buffer) + done, count - done);
            if (got < 0) return done ? static_cast<int>(done) : -1;
            if (got == 0) break;
            done += static_cast<uint32_t>(got);
        }
        return static_cast<int>(done);
    }
    case SlotKind::MemoryRead: {
        const uint64_t size = slot->source->size();
        const uint64_t left = slot->position < size ? size - slot->position : 0;
        const uint32_t n = static_cast<uint32_t>(left < count ? left : count);
        if (n) std::memcpy(buffer, slot->source->data() + slot->position, n);
        slot->position += n;
        return static_cast<int>(n);
    }
    default: return -1;
    }
}

// Writes all bytes; false (with the reason kept for LastWriteErrorText) when the system
// takes fewer.
bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        const auto put = VT_WRITE(fd, reinterpret_cast<const char*>(bytes) + done, static_cast<unsigned>(count - done));
        if (put <= 0) {
            gLastWriteError = put < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

// Writes an output file's pending bytes; they are dropped either way.
bool WritePending(Slot& slot) {
    const bool ok = WriteAll(slot.fd, slot.pending.data(), slot.pending.size());
    slot.pending.clear();
    return ok;
}

int Write(int handle, const void* buffer, uint32_t count) {
    Slot* slot = Find(handle);
    if (!slot || count > 0x7FFFFFFF) return -1;
    switch (slot->kind) {
    case SlotKind::File: {
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        if (slot->pending.size() + count > OUTPUT_PIECE && !WritePending(*slot)) return -1;
        if (count >= OUTPUT_PIECE) return WriteAll(slot->fd, bytes, count) ? static_cast<int>(count) : -1;
        if (slot->pending.capacity() == 0) slot->pending.reserve(OUTPUT_PIECE);
        slot->pending.insert(slot->pending.end(), bytes, bytes + count);
        return static_cast<int>(count);
    }
    case SlotKind::MemoryWrite: {
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        slot->sink->insert(slot->sink->end(), bytes, bytes + count);
        return static_cast<int>(count);
    }
    case SlotKind::Discard:
        if (slot->onData && *slot->onData && !(*slot->onData)(static_cast<const uint8_t*>(buffer), count)) return -1;
        return static_cast<int>(count);
    default: return -1;
    }
}

int32_t Seek(int handle, int32_t offset, int origin) {
    Slot* slot = Find(handle);
    if (!slot || (origin != 0 && origin != 1)) return -1;
    if (slot->ahead) return slot->ahead->Seek(offset, origin);
    if (slot->kind == SlotKind::File) {
        if (!slot->pending.empty() && !WritePending(*slot)) return -1;
        const auto at = VT_LSEEK(slot->fd, offset, origin == 0 ? SEEK_SET : SEEK_CUR);
        if (at < 0 || at > 0x7FFFFFFF) return -1;
        return static_cast<int32_t>(at);
    }
    const int64_t base = origin == 0 ? 0 : static_cast<int64_t>(slot->position);
    const int64_t at = base + offset;
    if (at < 0 || at > 0x7FFFFFFF) return -1;
    slot->position = static_cast<uint64_t>(at);
    return static_cast<int32_t>(at);
}

int Close(int handle) { return CloseHandle(handle); }

}  // namespace

const CabCallbacks& FileCallbacks() {
    static const CabCallbacks callbacks = {Alloc, Free, Open, Read, Write, Close, Seek};
    return callbacks;
}

void SetMemoryCabinets(const MemoryCabinets* cabinets) { gMemoryCabinets = cabinets; }

int AdoptOutputFile(int fd) {
    Slot slot;
    slot.kind = SlotKind::File;
    slot.fd = fd;
    return AddSlot(std::move(slot));
}

int DescriptorOf(int handle) {
    const Slot* slot = Find(handle);
    return slot && slot->kind == SlotKind::File ? slot->fd : -1;
}

std::string LastWriteErrorText() { return gLastWriteError ? std::strerror(gLastWriteError) : "unknown reason"; }

void ClearWriteError() { gLastWriteError = 0; }

int OpenOutputMemory(std::vector<uint8_t>* sink) {
    Slot slot;
    slot.kind = SlotKind::MemoryWrite;
    slot.sink = sink;
    return AddSlot(std::move(slot));
}

int OpenOutputDiscard(const std::function<bool(const uint8_t*, uint32_t)>* onData) {
    Slot slot;
    slot.kind = SlotKind::Discard;
    slot.onData = onData;
    return AddSlot(std::move(slot));
}

bool WriteOutput(int handle) {
    Slot* slot = Find(handle);
    return !slot || slot->kind != SlotKind::File || WritePending(*slot);
}

int CloseHandle(int handle) {
    Slot* slot = Find(handle);
    if (!slot) return -1;
    int result = 0;
    if (slot->kind == SlotKind::File) {
        const bool written = WritePending(*slot);
        result = VT_CLOSE(slot->fd) == 0 && written ? 0 : -1;
    }
    std::lock_guard<std::mutex> guard(SlotsLock());
    *slot = Slot{};
    return result;
}

}  // namespace extract
