#pragma once
// The reader context and the steps that reader.cpp (one cabinet) and sets.cpp (moving into
// the next cabinet) share. Not part of the public face.
#include <cstdint>

#include "cabinet/cabinet.h"
#include "cabinet/decoder.h"
#include "format/cabinet_format.h"
#include "format/little_endian.h"

namespace cab = format::cab;

inline constexpr uint16_t CAB_SIZE_UNKNOWN = 0xFFFF;
inline constexpr uint16_t CAB_NO_FOLDER = 0xFFFF;
inline constexpr uint16_t CAB_NO_DECODER = 15;
inline constexpr uint32_t CAB_NAME_CAPACITY = cab::MAX_NAME_LENGTH + 1;  // bytes read for a name, NUL included

struct CabReader {
    CabError* error;
    CabCallbacks io;
    int cpuType;

    CabNotifyFn notify;
    CabDecryptFn decrypt;
    int32_t folderListPosition;  // position of folder entry 0 in the current cabinet
    uint32_t blockStart;         // folder-relative offset of the block in the uncompressed buffer
    CabDecoderHandle decoder;
    void* userData;

    uint8_t* compressed;
    uint8_t* uncompressed;
    uint8_t* folderEntry;
    uint8_t* blockHeader;
    uint8_t* headerReserve;

    uint8_t header[cab::header::SIZE];
    uint8_t fileEntry[cab::file::SIZE];

    int dataHandle;
    int listHandle;
    int outputHandle;

    uint16_t currentFolder;
    uint32_t uncompressedSize;
    uint32_t compressedSize;
    int continuing;

    uint16_t headerReserveSize;
    uint16_t folderEntrySize;
    uint16_t blockHeaderSize;

    uint16_t filesRemaining;
    uint16_t filesToPassOver;
    uint16_t blocksRemaining;
    uint16_t typeCompress;

    // The block now held: its (joined) compressed size and its uncompressed size.
    uint32_t heldData;
    uint16_t heldUncompressed;

    char fileName[CAB_NAME_BUFFER];
    char cabinetPrev[CAB_NAME_BUFFER];
    char diskPrev[CAB_NAME_BUFFER];
    char cabinetNext[CAB_NAME_BUFFER];
    char diskNext[CAB_NAME_BUFFER];
    char cabinetPath[CAB_PATH_BUFFER];
    char fullPath[CAB_FULL_PATH_BUFFER];

    CabNotification note;
    CabDecryptRequest request;
};

// Fields of the current cabinet's header.
inline uint16_t CabHeaderSetId(const CabReader* r) { return format::Load16(r->header + cab::header::SET_ID); }
inline uint16_t CabHeaderIndex(const CabReader* r) { return format::Load16(r->header + cab::header::CABINET_INDEX); }
inline uint16_t CabHeaderFolders(const CabReader* r) { return format::Load16(r->header + cab::header::FOLDER_COUNT); }
inline uint16_t CabHeaderFlags(const CabReader* r) { return format::Load16(r->header + cab::header::FLAGS); }

// Records the code and returns false.
bool CabFail(CabReader* r, int code, int detail = 0);

// Opens `cabinetPath` + name on both handles and reads everything up to the file list; with
// expect set, the cabinet's setID and iCabinet must be (setId, index).
bool OpenCabinet(CabReader* r, const char* name, bool expect, uint16_t setId, uint16_t index);
bool OpenFolder(CabReader* r, uint16_t folder);
bool ReadFileEntry(CabReader* r);
// Reads one block header and its data into the compressed buffer at offset k.
bool ReadBlockAt(CabReader* r, uint32_t k);
// Closes whichever cabinet handles are open; false when a close fails.
bool CloseCabinetHandles(CabReader* r);

// sets.cpp: follows the current folder into the next cabinet of the set.
bool MoveToNextCabinet(CabReader* r);
