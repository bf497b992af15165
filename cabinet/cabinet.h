#pragma once
// The cabinet reader: extracts files from cabinet files ("MSCF", format version 1.3),
// following a folder from one cabinet of a set into the next. It owns nothing: every
// allocation and file operation goes through the caller's callbacks, and every decision
// (extract this file to this handle, skip it, where the next cabinet is) is the caller's
// answer to a notification.
//
// Use: CabCreate once, CabIsCabinet on a handle the caller opened, CabCopy once per cabinet,
// CabDestroy at the end. Operations return 1 (true) on success and 0 on failure, with a code
// in the caller's CabError record.
#include <cstdint>

#include "cabinet/callbacks.h"
#include "format/cabinet_format.h"

enum CabErrorCode : int {
    CAB_ERR_NONE = 0,
    CAB_ERR_OPEN = 1,              // a cabinet file can't be opened
    CAB_ERR_SIGNATURE = 2,         // header or header reserve area short, or not "MSCF"
    CAB_ERR_VERSION = 3,           // format version is not 1.3 (detail = the version found)
    CAB_ERR_CORRUPT = 4,           // entries, blocks, names, checksums or seeks are bad
    CAB_ERR_MEMORY = 5,            // alloc returned null
    CAB_ERR_COMPRESSION_TYPE = 6,  // a folder's compression type is unknown
    CAB_ERR_DECODER = 7,           // a decoder failed, or produced the wrong number of bytes
    CAB_ERR_TARGET = 8,            // an output write failed, or the caller refused the close
    CAB_ERR_RESERVE_SIZE = 9,      // a cabinet's reserve sizes differ from the first one's
    CAB_ERR_WRONG_CABINET = 10,    // the next cabinet's setID or iCabinet is not the expected one
    CAB_ERR_ABORTED = 11,          // the caller answered -1
};

// Owned by the caller, written by the reader; the reader never clears it.
struct CabError {
    int code;
    int detail;  // CAB_ERR_VERSION: the 16-bit version found; otherwise 0
    int failed;  // set to 1 every time an error is recorded
};

// Filled by CabIsCabinet from a cabinet's header.
struct CabInfo {
    uint32_t cabinetSize;
    uint16_t folderCount;
    uint16_t fileCount;
    uint16_t setId;
    uint16_t cabinetIndex;
    int32_t hasReserve;   // 1 or 0
    int32_t hasPrevious;  // 1 or 0
    int32_t hasNext;      // 2 (the header flag bit as it stands) or 0
};

enum CabNotificationKind : int {
    CAB_NOTE_CABINET_INFO = 0,
    CAB_NOTE_PARTIAL_FILE = 1,
    CAB_NOTE_COPY_FILE = 2,
    CAB_NOTE_CLOSE_FILE = 3,
    CAB_NOTE_NEXT_CABINET = 4,
    CAB_NOTE_ENUMERATE = 5,
};

// The container's numbers (version, flags, iFolder values of continued folders, the
// run-after-extraction attribute, which the close notification clears) are in
// format/cabinet_format.h.

// Capacities of the reader's text buffers. Names in a cabinet hold at most 255 characters;
// the cabinet path at most 256, the full path (cabinet path + name) at most 257.
inline constexpr int CAB_NAME_BUFFER = 257;
inline constexpr int CAB_PATH_BUFFER = 257;
inline constexpr int CAB_FULL_PATH_BUFFER = 258;

// One record inside the reader, reused for every notification; each notification sets only
// its own fields. During CAB_NOTE_NEXT_CABINET the caller may rewrite text1 (the next
// cabinet's name, up to 256 characters) and text3 (the cabinet path, up to 256 characters).
struct CabNotification {
    int32_t size;
    char* text1;
    char* text2;
    char* text3;
    void* userData;
    int fileHandle;
    uint16_t date;
    uint16_t time;
    uint16_t attributes;
    uint16_t setId;
    uint16_t cabinetIndex;
    uint16_t folderIndex;
    int error;
};

enum CabDecryptKind : int {
    CAB_DECRYPT_NEW_CABINET = 0,
    CAB_DECRYPT_NEW_FOLDER = 1,
    CAB_DECRYPT_DATA_BLOCK = 2,
};

struct CabDecryptRequest {
    int kind;
    void* userData;
    union {
        struct {
            uint8_t* reserve;  // the header reserve area, or null
            uint16_t reserveSize;
            uint16_t setId;
            int32_t cabinetIndex;
        } cabinet;
        struct {
            uint8_t* reserve;  // the folder entry's reserve bytes, or null
            uint16_t reserveSize;
            uint16_t folderIndex;
        } folder;
        struct {
            uint8_t* reserve;  // the block header's reserve bytes, or null
            uint16_t reserveSize;
            uint8_t* data;     // may be changed in place
            uint16_t dataSize;
            int32_t split;
            uint16_t firstPartSize;
        } block;
    };
};

// Answers: -1 aborts; other values by kind (see CabCopy).
using CabNotifyFn = int (*)(int kind, CabNotification* note);
using CabDecryptFn = int (*)(CabDecryptRequest* request);

struct CabReader;

// A new reader context allocated through callbacks->alloc, or null (CAB_ERR_MEMORY). The
// callbacks are copied; cpuType is handed on to the Quantum decoder's configuration.
CabReader* CabCreate(const CabCallbacks* callbacks, int cpuType, CabError* error);

// Reads the 36-byte header at the handle's current position (no seek before or after).
// False without recording anything when it isn't a cabinet; CAB_ERR_VERSION on another
// format version.
int CabIsCabinet(CabReader* reader, int handle, CabInfo* info);

// Walks the file list of the cabinet `path` + `name` (no separator is inserted), asking the
// caller through `notify` what to do with each file; `decrypt` may be null. True when the
// list has been walked, when the caller ended the walk, or after a move into the next
// cabinet at that cabinet's first entry that is not continued.
int CabCopy(CabReader* reader, const char* name, const char* path, int flags, CabNotifyFn notify,
            CabDecryptFn decrypt, void* userData);

// Releases the decoder, the buffers and the context; always true.
int CabDestroy(CabReader* reader);

// Words for a reader error code, for messages and logs ("the cabinet is damaged ..."); null
// for a code the reader never records.
const char* CabErrorDescription(int code);
