#pragma once
// The services a caller lends to the cabinet reader, which hands the same functions on to
// its decoders. The reader owns no memory and no file of its own: every allocation and every
// file operation goes through these.
#include <cstdint>

using CabAllocFn = void* (*)(uint32_t size);
using CabFreeFn = void (*)(void* memory);
// Returns a handle usable with read, write, seek and close, or -1.
using CabOpenFn = int (*)(const char* name, int flags, int permission);
// Return the number of bytes moved, or -1.
using CabReadFn = int (*)(int handle, void* buffer, uint32_t count);
using CabWriteFn = int (*)(int handle, const void* buffer, uint32_t count);
// Returns 0 on success.
using CabCloseFn = int (*)(int handle);
// origin 0: from the start, 1: from the current position. Returns the new position or -1.
using CabSeekFn = int32_t (*)(int handle, int32_t offset, int origin);

struct CabCallbacks {
    CabAllocFn alloc;
    CabFreeFn free;
    CabOpenFn open;
    CabReadFn read;
    CabWriteFn write;
    CabCloseFn close;
    CabSeekFn seek;
};

// The platform's low-level open flag and permission values with which the reader opens
// cabinet files (binary, read-only; read and write permission).
inline constexpr int CAB_OPEN_BINARY_READ = 0x8000;
inline constexpr int CAB_PERMISSION_READ_WRITE = 0x0180;
