// The cabinet reader within one cabinet: the header, the folder and file entries, the walk
// over the file list, stored and compressed data blocks, checksums, notifications.
#include <cstring>
#include <new>

#include "cabinet/reader_state.h"
#include "format/cabinet_checksum.h"

namespace {

constexpr int SEEK_FROM_START = 0;
constexpr int SEEK_FROM_CURRENT = 1;
constexpr int32_t MAX_SEEK = static_cast<int32_t>(cab::MAX_CABINET_SIZE);

bool IsContinuedFromPrevious(uint16_t iFolder) {
    return iFolder == cab::FOLDER_CONTINUED_FROM_PREV || iFolder == cab::FOLDER_CONTINUED_BOTH;
}
bool IsContinuedToNext(uint16_t iFolder) {
    return iFolder == cab::FOLDER_CONTINUED_TO_NEXT || iFolder == cab::FOLDER_CONTINUED_BOTH;
}

bool ReadExact(CabReader* r, int handle, void* buffer, uint32_t count) {
    return count == 0 || r->io.read(handle, buffer, count) == static_cast<int>(count);
}

bool IsMscf(const uint8_t* header) {
    return std::memcmp(header + cab::header::SIGNATURE, cab::SIGNATURE, sizeof cab::SIGNATURE) == 0;
}

// A file entry holds at least its fixed part and the terminator of an empty name.
constexpr uint64_t MIN_FILE_ENTRY_SIZE = cab::file::SIZE + 1;

// True when the cabinet file holds `end` bytes: its byte end - 1 can be read (on the data
// handle, which every folder and block read positions anew).
bool FileReaches(CabReader* r, uint64_t end) {
    if (end == 0) return true;
    if (end - 1 > static_cast<uint64_t>(MAX_SEEK)) return false;
    uint8_t last = 0;
    return r->io.seek(r->dataHandle, static_cast<int32_t>(end - 1), SEEK_FROM_START) >= 0 &&
           r->io.read(r->dataHandle, &last, 1) == 1;
}

// The decoder for the kind of typeCompress, or null for stored data and unknown kinds.
const CabDecoder* DecoderFor(uint16_t typeCompress) {
    switch (cab::CompressionKind(typeCompress)) {
    case cab::TYPE_MSZIP: return &MszipDecoder;
    case cab::TYPE_QUANTUM: return &QuantumDecoder;
    case cab::TYPE_LZX: return &LzxDecoder;
    default: return nullptr;
    }
}

CabDecoderConfig DecoderConfigFor(const CabReader* r, uint16_t typeCompress) {
    const uint32_t windowBits = cab::WindowBits(typeCompress);
    switch (cab::CompressionKind(typeCompress)) {
    case cab::TYPE_QUANTUM: return {windowBits, r->cpuType};
    case cab::TYPE_LZX: return {1u << windowBits, 0};
    default: return {0, 0};
    }
}

void FreeBlockBuffers(CabReader* r) {
    if (r->compressed) r->io.free(r->compressed);
    if (r->uncompressed) r->io.free(r->uncompressed);
    r->compressed = nullptr;
    r->uncompressed = nullptr;
}

// Destroys the decoder and frees the two block buffers; the current type becomes 15.
bool DropDecoder(CabReader* r) {
    bool ok = true;
    const CabDecoder* decoder = DecoderFor(r->typeCompress);
    if (r->typeCompress != CAB_NO_DECODER && decoder && r->decoder) {
        ok = decoder->destroy(r->decoder) == DEC_OK;
    }
    r->decoder = nullptr;
    FreeBlockBuffers(r);
    r->typeCompress = CAB_NO_DECODER;
    return ok;
}

// Keeps the decoder when the folder's whole typeCompress is the current one; otherwise
// replaces it and its two block buffers.
bool SelectDecoder(CabReader* r, uint16_t typeCompress) {
    // 15 stands for "no decoder": a folder of type 15 is refused below like any unknown type.
    if (typeCompress == r->typeCompress && typeCompress != CAB_NO_DECODER) return true;
    if (!DropDecoder(r)) return CabFail(r, CAB_ERR_DECODER);
    r->typeCompress = typeCompress;
    r->uncompressedSize = format::cab::BLOCK_SIZE;
    const uint16_t kind = cab::CompressionKind(typeCompress);
    const CabDecoder* decoder = DecoderFor(typeCompress);
    const CabDecoderConfig config = DecoderConfigFor(r, typeCompress);
    auto fail = [r](int code) {
        FreeBlockBuffers(r);
        r->decoder = nullptr;
        r->typeCompress = CAB_NO_DECODER;
        return CabFail(r, code);
    };
    if (kind == cab::TYPE_NONE) {
        r->compressedSize = format::cab::BLOCK_SIZE;
    } else if (decoder) {
        uint32_t maxUncompressed = format::cab::BLOCK_SIZE;
        uint32_t compressedSize = 0;
        if (decoder->create(&maxUncompressed, &config, &r->io, &compressedSize, nullptr) != DEC_OK ||
            compressedSize == 0) {
            return fail(CAB_ERR_DECODER);
        }
        r->compressedSize = compressedSize;
    } else {
        return fail(CAB_ERR_COMPRESSION_TYPE);
    }
    r->compressed = static_cast<uint8_t*>(r->io.alloc(r->compressedSize));
    if (!r->compressed) return fail(CAB_ERR_MEMORY);
    r->uncompressed = static_cast<uint8_t*>(r->io.alloc(r->uncompressedSize));
    if (!r->uncompressed) return fail(CAB_ERR_MEMORY);
    if (decoder) {
        uint32_t maxUncompressed = format::cab::BLOCK_SIZE;
        uint32_t compressedSize = 0;
        CabDecoderHandle handle = nullptr;
        const int result = decoder->create(&maxUncompressed, &config, &r->io, &compressedSize, &handle);
        if (result != DEC_OK || !handle) return fail(result == DEC_NO_MEMORY ? CAB_ERR_MEMORY : CAB_ERR_DECODER);
        r->decoder = handle;
    }
    return true;
}

// Reads a NUL-terminated name of at most 255 characters on the list handle into a buffer of
// CAB_NAME_BUFFER bytes and leaves the handle just after its terminator. A name whose
// terminator is not among the bytes read is refused, also when the read came back short (the
// end of the file), so that no byte that was not read ever becomes part of a name.
bool ReadName(CabReader* r, char* name) {
    const int32_t start = r->io.seek(r->listHandle, 0, SEEK_FROM_CURRENT);
    if (start < 0) return CabFail(r, CAB_ERR_CORRUPT);
    const int got = r->io.read(r->listHandle, name, CAB_NAME_CAPACITY);
    if (got <= 0 || got > static_cast<int>(CAB_NAME_CAPACITY)) return CabFail(r, CAB_ERR_CORRUPT);
    const void* end = std::memchr(name, 0, static_cast<size_t>(got));
    if (!end) {
        name[0] = 0;
        return CabFail(r, CAB_ERR_CORRUPT);
    }
    name[CAB_NAME_CAPACITY] = 0;
    const int32_t length = static_cast<int32_t>(static_cast<const char*>(end) - name);
    if (start > MAX_SEEK - length - 1) return CabFail(r, CAB_ERR_CORRUPT);
    if (r->io.seek(r->listHandle, start + length + 1, SEEK_FROM_START) < 0) return CabFail(r, CAB_ERR_CORRUPT);
    return true;
}

// Joins the cabinet path buffer and the name into the full path. A path or name without a
// terminator inside its buffer (a caller wrote too much into it), or a joined path longer
// than the full-path buffer holds, is refused as a cabinet that can't be opened.
bool BuildFullPath(CabReader* r, const char* name) {
    const void* pathEnd = std::memchr(r->cabinetPath, 0, CAB_PATH_BUFFER);
    const void* nameEnd = std::memchr(name, 0, CAB_NAME_BUFFER);
    if (!pathEnd || !nameEnd) return CabFail(r, CAB_ERR_OPEN);
    const size_t pathLength = static_cast<const char*>(pathEnd) - r->cabinetPath;
    const size_t nameLength = static_cast<const char*>(nameEnd) - name;
    if (pathLength + nameLength + 1 > CAB_FULL_PATH_BUFFER - 1) return CabFail(r, CAB_ERR_OPEN);
    std::memcpy(r->fullPath, r->cabinetPath, pathLength);
    std::memcpy(r->fullPath + pathLength, name, nameLength);
    r->fullPath[pathLength + nameLength] = 0;
    return true;
}

// Records a per-folder or per-block size, or checks it against the one recorded from the
// first cabinet this context read; allocates its buffer when first recorded.
bool RecordEntrySize(CabReader* r, uint16_t& recorded, uint8_t*& buffer, uint16_t size) {
    if (recorded == CAB_SIZE_UNKNOWN) {
        buffer = static_cast<uint8_t*>(r->io.alloc(size));
        if (!buffer) return CabFail(r, CAB_ERR_MEMORY);
        recorded = size;
        return true;
    }
    return recorded == size || CabFail(r, CAB_ERR_RESERVE_SIZE);
}

// Reads the reserve-size fields and the header reserve area. The header reserve size is
// recorded from the first cabinet that has one; a later cabinet whose cbCFHeader differs
// is refused with CAB_ERR_RESERVE_SIZE, as its names would otherwise be read from inside
// its reserve area (or its reserve area taken for names).
bool ReadReserveArea(CabReader* r, uint16_t& folderReserve, uint8_t& blockReserve) {
    folderReserve = 0;
    blockReserve = 0;
    if (!(CabHeaderFlags(r) & cab::FLAG_RESERVE)) return true;
    uint8_t sizes[cab::reserve_sizes::SIZE];
    if (!ReadExact(r, r->listHandle, sizes, sizeof sizes)) return CabFail(r, CAB_ERR_SIGNATURE);
    const uint16_t headerReserve = format::Load16(sizes + cab::reserve_sizes::HEADER);
    folderReserve = sizes[cab::reserve_sizes::FOLDER];
    blockReserve = sizes[cab::reserve_sizes::DATA];
    if (r->headerReserveSize == CAB_SIZE_UNKNOWN) {
        if (headerReserve != 0) {
            r->headerReserve = static_cast<uint8_t*>(r->io.alloc(headerReserve));
            if (!r->headerReserve) return CabFail(r, CAB_ERR_MEMORY);
        }
        r->headerReserveSize = headerReserve;
    } else if (headerReserve != r->headerReserveSize) {
        return CabFail(r, CAB_ERR_RESERVE_SIZE);
    }
    if (r->headerReserveSize != 0 &&
        !ReadExact(r, r->listHandle, r->headerReserve, r->headerReserveSize)) {
        return CabFail(r, CAB_ERR_SIGNATURE);
    }
    return true;
}

bool Notify(CabReader* r, int kind, int* answer = nullptr) {
    const int result = r->notify(kind, &r->note);
    if (answer) *answer = result;
    return result != -1 || CabFail(r, CAB_ERR_ABORTED);
}

bool CallDecrypt(CabReader* r) {
    r->request.userData = r->userData;
    return !r->decrypt || r->decrypt(&r->request) != -1 || CabFail(r, CAB_ERR_ABORTED);
}

bool Enumerate(CabReader* r) {
    const int32_t position = r->io.seek(r->listHandle, 0, SEEK_FROM_CURRENT);
    if (position < 0) return CabFail(r, CAB_ERR_CORRUPT);
    r->note.size = position;
    r->note.folderIndex = r->filesRemaining;
    r->note.setId = CabHeaderSetId(r);
    r->note.userData = r->userData;
    if (!Notify(r, CAB_NOTE_ENUMERATE)) return false;
    r->filesRemaining = r->note.folderIndex;
    if (r->filesRemaining != 0 && r->note.size != position &&
        r->io.seek(r->listHandle, r->note.size, SEEK_FROM_START) < 0) {
        return CabFail(r, CAB_ERR_ABORTED);
    }
    return true;
}

// Decodes the block held in the compressed buffer into the uncompressed buffer.
bool DecodeHeldBlock(CabReader* r) {
    const uint16_t kind = cab::CompressionKind(r->typeCompress);
    // No block may produce more than the uncompressed buffer holds, whatever a decoder does.
    if (r->heldUncompressed > r->uncompressedSize) return CabFail(r, CAB_ERR_DECODER);
    uint32_t produced = 0;
    if (kind == cab::TYPE_NONE) {
        if (r->heldData > r->uncompressedSize) return CabFail(r, CAB_ERR_DECODER);
        std::memcpy(r->uncompressed, r->compressed, r->heldData);
        produced = r->heldData;
    } else {
        const CabDecoder* decoder = DecoderFor(r->typeCompress);
        if (!decoder || !r->decoder) return CabFail(r, CAB_ERR_DECODER);
        produced = kind == cab::TYPE_MSZIP ? r->uncompressedSize : r->heldUncompressed;
        if (decoder->decompress(r->decoder, r->compressed, r->heldData, r->uncompressed, &produced) != DEC_OK) {
            return CabFail(r, CAB_ERR_DECODER);
        }
    }
    return produced == r->heldUncompressed || CabFail(r, CAB_ERR_DECODER);
}

// Reads the folder's next block, joining the two parts of a block split over two cabinets.
bool ReadNextBlock(CabReader* r) {
    r->blockStart += r->heldUncompressed;
    if (r->blocksRemaining == 0 && !MoveToNextCabinet(r)) return false;
    if (r->blocksRemaining == 0) return CabFail(r, CAB_ERR_CORRUPT);
    --r->blocksRemaining;
    if (!ReadBlockAt(r, 0)) return false;
    // A part with cbUncomp 0 goes on in the next cabinet. The format lets one block run on
    // over several cabinets (a set of small cabinets can hold one block in five parts), so
    // parts are joined until the one that carries cbUncomp; the compressed buffer bounds it.
    while (r->heldUncompressed == 0) {
        const uint32_t joined = r->heldData;
        if (!MoveToNextCabinet(r)) return false;
        if (r->blocksRemaining == 0) return CabFail(r, CAB_ERR_CORRUPT);
        --r->blocksRemaining;
        if (!ReadBlockAt(r, joined)) return false;
    }
    return DecodeHeldBlock(r);
}

// Makes the file's folder current (outside continuation) with its first block decoded.
bool PrepareFolder(CabReader* r, uint16_t iFolder) {
    if (r->continuing) return true;
    const uint16_t folders = CabHeaderFolders(r);
    // An index beyond the folder count (or any file in a cabinet without folders) is
    // refused rather than read from whatever lies past the folder entries.
    if (folders == 0) return CabFail(r, CAB_ERR_CORRUPT);
    const uint16_t folder = IsContinuedToNext(iFolder) ? static_cast<uint16_t>(folders - 1) : iFolder;
    if (folder >= folders) return CabFail(r, CAB_ERR_CORRUPT);
    if (folder == r->currentFolder) return true;
    const CabDecoder* decoder = DecoderFor(r->typeCompress);
    if (r->typeCompress != CAB_NO_DECODER && decoder && r->decoder && decoder->reset(r->decoder) != DEC_OK) {
        return CabFail(r, CAB_ERR_DECODER);
    }
    if (!OpenFolder(r, folder)) return false;
    r->heldUncompressed = 0;
    r->blockStart = 0;
    if (!ReadNextBlock(r)) return false;
    r->blockStart = 0;
    return true;
}

bool WriteFileBytes(CabReader* r, int handle, uint32_t offset, uint32_t size) {
    uint64_t position = offset;
    uint64_t left = size;
    while (static_cast<uint64_t>(r->blockStart) + r->heldUncompressed <= position) {
        if (!ReadNextBlock(r)) return false;
    }
    for (;;) {
        const uint64_t inBlock = position - r->blockStart;
        const uint64_t available = r->heldUncompressed - inBlock;
        const uint32_t n = static_cast<uint32_t>(left < available ? left : available);
        if (r->io.write(handle, r->uncompressed + inBlock, n) != static_cast<int>(n)) {
            return CabFail(r, CAB_ERR_TARGET);
        }
        position += n;
        left -= n;
        if (left == 0) return true;
        if (!ReadNextBlock(r)) return false;
    }
}

bool ExtractFile(CabReader* r, int handle) {
    r->outputHandle = handle;
    const uint32_t size = format::Load32(r->fileEntry + cab::file::SIZE_OF_FILE);
    const uint32_t offset = format::Load32(r->fileEntry + cab::file::FOLDER_OFFSET);
    const uint16_t iFolder = format::Load16(r->fileEntry + cab::file::FOLDER_INDEX);
    bool ok = true;
    if (size != 0) {
        if (offset < r->blockStart) {
            // In continuation the folder began in an earlier cabinet: it can't be restarted.
            if (r->continuing) ok = CabFail(r, CAB_ERR_CORRUPT);
            r->currentFolder = CAB_NO_FOLDER;
        }
        ok = ok && PrepareFolder(r, iFolder) && WriteFileBytes(r, handle, offset, size);
    }
    if (ok) {
        const uint16_t attributes = format::Load16(r->fileEntry + cab::file::ATTRIBUTES);
        r->note.text1 = r->fileName;
        r->note.fileHandle = handle;
        r->note.date = format::Load16(r->fileEntry + cab::file::DATE);
        r->note.time = format::Load16(r->fileEntry + cab::file::TIME);
        r->note.attributes = attributes & static_cast<uint16_t>(~cab::ATTRIBUTE_RUN_AFTER);
        r->note.folderIndex = format::Load16(r->fileEntry + cab::file::FOLDER_INDEX);
        r->note.userData = r->userData;
        r->note.size = (attributes & cab::ATTRIBUTE_RUN_AFTER) ? 1 : 0;
        const int answer = r->notify(CAB_NOTE_CLOSE_FILE, &r->note);
        if (answer == 0) {
            // The caller kept the handle but refused the file.
            r->outputHandle = -1;
            return CabFail(r, CAB_ERR_TARGET);
        }
        if (answer != -1) {
            r->outputHandle = -1;
            return true;
        }
        CabFail(r, CAB_ERR_ABORTED);
    }
    r->io.close(handle);
    r->outputHandle = -1;
    return false;
}

void FillFileNote(CabReader* r) {
    r->note.size = static_cast<int32_t>(format::Load32(r->fileEntry + cab::file::SIZE_OF_FILE));
    r->note.text1 = r->fileName;
    r->note.text2 = r->cabinetPrev;
    r->note.text3 = r->diskPrev;
    r->note.date = format::Load16(r->fileEntry + cab::file::DATE);
    r->note.time = format::Load16(r->fileEntry + cab::file::TIME);
    r->note.attributes = format::Load16(r->fileEntry + cab::file::ATTRIBUTES);
    r->note.folderIndex = format::Load16(r->fileEntry + cab::file::FOLDER_INDEX);
    r->note.userData = r->userData;
}

// One file entry of the walk: announce it, pass it over, or extract it.
bool WalkEntry(CabReader* r) {
    --r->filesRemaining;
    if (!ReadFileEntry(r)) return false;
    FillFileNote(r);
    const uint16_t iFolder = format::Load16(r->fileEntry + cab::file::FOLDER_INDEX);
    if (IsContinuedFromPrevious(iFolder) && !r->continuing) return Notify(r, CAB_NOTE_PARTIAL_FILE);
    if (!IsContinuedFromPrevious(iFolder) && r->continuing) {
        r->filesRemaining = 0;
        return true;
    }
    int answer = 0;
    if (!Notify(r, CAB_NOTE_COPY_FILE, &answer)) return false;
    if (answer == 0) {
        if (IsContinuedToNext(iFolder)) ++r->filesToPassOver;
        return true;
    }
    return ExtractFile(r, answer);
}

bool WalkFiles(CabReader* r) {
    if (!Enumerate(r)) return false;
    while (r->filesRemaining != 0) {
        if (!WalkEntry(r)) return false;
        if (r->filesRemaining == 0 && !Enumerate(r)) return false;
    }
    return true;
}

}  // namespace

bool CabFail(CabReader* r, int code, int detail) {
    r->error->code = code;
    r->error->detail = detail;
    r->error->failed = 1;
    return false;
}

bool CloseCabinetHandles(CabReader* r) {
    bool ok = true;
    if (r->dataHandle != -1 && r->io.close(r->dataHandle) != 0) ok = false;
    r->dataHandle = -1;
    if (r->listHandle != -1 && r->io.close(r->listHandle) != 0) ok = false;
    r->listHandle = -1;
    return ok;
}

bool OpenCabinet(CabReader* r, const char* name, bool expect, uint16_t setId, uint16_t index) {
    if (!BuildFullPath(r, name)) return false;
    r->listHandle = r->io.open(r->fullPath, CAB_OPEN_BINARY_READ, CAB_PERMISSION_READ_WRITE);
    if (r->listHandle == -1) return CabFail(r, CAB_ERR_OPEN);
    r->dataHandle = r->io.open(r->fullPath, CAB_OPEN_BINARY_READ, CAB_PERMISSION_READ_WRITE);
    if (r->dataHandle == -1) return CabFail(r, CAB_ERR_OPEN);

    uint8_t header[cab::header::SIZE];
    if (!ReadExact(r, r->listHandle, header, sizeof header) || !IsMscf(header)) {
        return CabFail(r, CAB_ERR_SIGNATURE);
    }
    const uint16_t version = format::Load16(header + cab::header::VERSION);
    if (version != cab::VERSION) return CabFail(r, CAB_ERR_VERSION, version);
    if (expect && (format::Load16(header + cab::header::SET_ID) != setId || format::Load16(header + cab::header::CABINET_INDEX) != index)) {
        return CabFail(r, CAB_ERR_WRONG_CABINET);
    }
    std::memcpy(r->header, header, sizeof header);

    uint16_t folderReserve = 0;
    uint8_t blockReserve = 0;
    if (!ReadReserveArea(r, folderReserve, blockReserve)) return false;
    if (!RecordEntrySize(r, r->folderEntrySize, r->folderEntry, static_cast<uint16_t>(cab::folder::SIZE + folderReserve)) ||
        !RecordEntrySize(r, r->blockHeaderSize, r->blockHeader, static_cast<uint16_t>(cab::data::SIZE + blockReserve))) {
        return false;
    }

    const uint16_t flags = CabHeaderFlags(r);
    r->cabinetPrev[0] = r->diskPrev[0] = r->cabinetNext[0] = r->diskNext[0] = 0;
    if ((flags & cab::FLAG_PREVIOUS) && (!ReadName(r, r->cabinetPrev) || !ReadName(r, r->diskPrev))) return false;
    if ((flags & cab::FLAG_NEXT) && (!ReadName(r, r->cabinetNext) || !ReadName(r, r->diskNext))) return false;

    r->folderListPosition = r->io.seek(r->listHandle, 0, SEEK_FROM_CURRENT);
    if (r->folderListPosition < 0) return CabFail(r, CAB_ERR_CORRUPT);
    const uint32_t coffFiles = format::Load32(header + cab::header::FILES_OFFSET);
    if (coffFiles > static_cast<uint32_t>(MAX_SEEK) ||
        r->io.seek(r->listHandle, static_cast<int32_t>(coffFiles), SEEK_FROM_START) < 0) {
        return CabFail(r, CAB_ERR_CORRUPT);
    }
    // Counts that claim more entries than the file can hold are damage, found here before
    // any caller sizes anything by them.
    const uint64_t foldersEnd = static_cast<uint64_t>(r->folderListPosition) +
                                static_cast<uint64_t>(CabHeaderFolders(r)) * r->folderEntrySize;
    const uint64_t filesEnd = coffFiles + static_cast<uint64_t>(format::Load16(header + cab::header::FILE_COUNT)) * MIN_FILE_ENTRY_SIZE;
    if (!FileReaches(r, foldersEnd) || !FileReaches(r, filesEnd)) return CabFail(r, CAB_ERR_CORRUPT);
    r->filesRemaining = format::Load16(header + cab::header::FILE_COUNT);

    r->note.text1 = r->cabinetNext;
    r->note.text2 = r->diskNext;
    r->note.text3 = r->cabinetPath;
    r->note.userData = r->userData;
    r->note.setId = CabHeaderSetId(r);
    r->note.cabinetIndex = CabHeaderIndex(r);
    if (!Notify(r, CAB_NOTE_CABINET_INFO)) return false;

    r->request.kind = CAB_DECRYPT_NEW_CABINET;
    const bool haveReserve = r->headerReserveSize != CAB_SIZE_UNKNOWN && r->headerReserveSize != 0;
    r->request.cabinet.reserve = haveReserve ? r->headerReserve : nullptr;
    r->request.cabinet.reserveSize = haveReserve ? r->headerReserveSize : 0;
    r->request.cabinet.setId = CabHeaderSetId(r);
    r->request.cabinet.cabinetIndex = CabHeaderIndex(r);
    return CallDecrypt(r);
}

bool OpenFolder(CabReader* r, uint16_t folder) {
    r->currentFolder = folder;
    const int64_t position = static_cast<int64_t>(r->folderListPosition) +
                             static_cast<int64_t>(folder) * r->folderEntrySize;
    if (position > MAX_SEEK || r->io.seek(r->dataHandle, static_cast<int32_t>(position), SEEK_FROM_START) < 0 ||
        !ReadExact(r, r->dataHandle, r->folderEntry, r->folderEntrySize)) {
        return CabFail(r, CAB_ERR_CORRUPT);
    }
    const uint32_t start = format::Load32(r->folderEntry + cab::folder::DATA_OFFSET);
    if (start > static_cast<uint32_t>(MAX_SEEK) ||
        r->io.seek(r->dataHandle, static_cast<int32_t>(start), SEEK_FROM_START) < 0) {
        return CabFail(r, CAB_ERR_CORRUPT);
    }
    r->blocksRemaining = format::Load16(r->folderEntry + cab::folder::BLOCK_COUNT);
    if (!SelectDecoder(r, format::Load16(r->folderEntry + cab::folder::TYPE_COMPRESS))) return false;
    r->request.kind = CAB_DECRYPT_NEW_FOLDER;
    r->request.folder.reserve = r->folderEntrySize > cab::folder::SIZE ? r->folderEntry + cab::folder::SIZE : nullptr;
    r->request.folder.reserveSize = static_cast<uint16_t>(r->folderEntrySize - cab::folder::SIZE);
    r->request.folder.folderIndex = folder;
    return CallDecrypt(r);
}

bool ReadFileEntry(CabReader* r) {
    if (!ReadExact(r, r->listHandle, r->fileEntry, cab::file::SIZE)) return CabFail(r, CAB_ERR_CORRUPT);
    return ReadName(r, r->fileName);
}

bool ReadBlockAt(CabReader* r, uint32_t k) {
    if (!ReadExact(r, r->dataHandle, r->blockHeader, r->blockHeaderSize)) return CabFail(r, CAB_ERR_CORRUPT);
    const uint32_t checksum = format::Load32(r->blockHeader + cab::data::CHECKSUM);
    const uint16_t dataSize = format::Load16(r->blockHeader + cab::data::COMPRESSED_SIZE);
    const uint16_t uncompressedSize = format::Load16(r->blockHeader + cab::data::UNCOMPRESSED_SIZE);
    if (static_cast<uint64_t>(k) + dataSize > r->compressedSize) return CabFail(r, CAB_ERR_CORRUPT);
    if (!ReadExact(r, r->dataHandle, r->compressed + k, dataSize)) return CabFail(r, CAB_ERR_CORRUPT);
    if (checksum != 0 &&
        cab::BlockChecksum(r->compressed + k, dataSize, r->blockHeader + cab::data::COMPRESSED_SIZE,
                           r->blockHeaderSize - cab::data::COMPRESSED_SIZE) != checksum) {
        return CabFail(r, CAB_ERR_CORRUPT);
    }
    r->heldData = k + dataSize;
    r->heldUncompressed = uncompressedSize;
    format::Store16(r->blockHeader + cab::data::COMPRESSED_SIZE, static_cast<uint16_t>(r->heldData));
    // The request shows the block joined so far: its start, its size, and where the part
    // just read begins (firstPartSize). Pointing it at the part just read with the joined
    // size would reach past the end of the buffer.
    r->request.kind = CAB_DECRYPT_DATA_BLOCK;
    r->request.block.reserve = r->blockHeaderSize > cab::data::SIZE ? r->blockHeader + cab::data::SIZE : nullptr;
    r->request.block.reserveSize = static_cast<uint16_t>(r->blockHeaderSize - cab::data::SIZE);
    r->request.block.data = r->compressed;
    r->request.block.dataSize = static_cast<uint16_t>(r->heldData);
    r->request.block.split = (k != 0 || uncompressedSize == 0) ? 1 : 0;
    r->request.block.firstPartSize = static_cast<uint16_t>(k);
    return CallDecrypt(r);
}

CabReader* CabCreate(const CabCallbacks* callbacks, int cpuType, CabError* error) {
    void* memory = callbacks->alloc(static_cast<uint32_t>(sizeof(CabReader)));
    if (!memory) {
        error->code = CAB_ERR_MEMORY;
        error->detail = 0;
        error->failed = 1;
        return nullptr;
    }
    CabReader* r = new (memory) CabReader{};
    r->error = error;
    r->io = *callbacks;
    r->cpuType = cpuType;
    r->typeCompress = CAB_NO_DECODER;
    r->headerReserveSize = CAB_SIZE_UNKNOWN;
    r->folderEntrySize = CAB_SIZE_UNKNOWN;
    r->blockHeaderSize = CAB_SIZE_UNKNOWN;
    r->dataHandle = -1;
    r->listHandle = -1;
    r->outputHandle = -1;
    r->currentFolder = CAB_NO_FOLDER;
    return r;
}

int CabDestroy(CabReader* r) {
    if (!r) return 1;
    DropDecoder(r);
    if (r->folderEntry) r->io.free(r->folderEntry);
    if (r->blockHeader) r->io.free(r->blockHeader);
    if (r->headerReserve) r->io.free(r->headerReserve);
    CloseCabinetHandles(r);
    const CabFreeFn release = r->io.free;
    r->~CabReader();
    release(r);
    return 1;
}

int CabIsCabinet(CabReader* r, int handle, CabInfo* info) {
    uint8_t header[cab::header::SIZE];
    if (!ReadExact(r, handle, header, sizeof header) || !IsMscf(header)) return 0;
    const uint16_t version = format::Load16(header + cab::header::VERSION);
    if (version != cab::VERSION) return CabFail(r, CAB_ERR_VERSION, version);
    const uint16_t flags = format::Load16(header + cab::header::FLAGS);
    info->cabinetSize = format::Load32(header + cab::header::CABINET_SIZE);
    info->folderCount = format::Load16(header + cab::header::FOLDER_COUNT);
    info->fileCount = format::Load16(header + cab::header::FILE_COUNT);
    info->setId = format::Load16(header + cab::header::SET_ID);
    info->cabinetIndex = format::Load16(header + cab::header::CABINET_INDEX);
    info->hasReserve = (flags & cab::FLAG_RESERVE) ? 1 : 0;
    info->hasPrevious = (flags & cab::FLAG_PREVIOUS) ? 1 : 0;
    info->hasNext = flags & cab::FLAG_NEXT;
    return 1;
}

int CabCopy(CabReader* r, const char* name, const char* path, int flags, CabNotifyFn notify,
            CabDecryptFn decrypt, void* userData) {
    (void)flags;  // not examined; callers pass 0
    r->notify = notify;
    r->decrypt = decrypt;
    r->userData = userData;
    r->filesToPassOver = 0;
    // A cabinet path longer than its buffer holds is refused as a cabinet that can't be opened.
    const void* pathEnd = std::memchr(path, 0, CAB_PATH_BUFFER);
    bool ok = pathEnd != nullptr || CabFail(r, CAB_ERR_OPEN);
    const size_t pathLength = ok ? static_cast<const char*>(pathEnd) - path : 0;
    if (ok) {
        std::memcpy(r->cabinetPath, path, pathLength + 1);
        ok = OpenCabinet(r, name, false, 0, 0);
    }
    if (ok) {
        r->continuing = 0;
        r->currentFolder = CAB_NO_FOLDER;
        std::memcpy(r->cabinetPath, path, pathLength + 1);
        ok = WalkFiles(r);
    }
    CloseCabinetHandles(r);
    return ok ? 1 : 0;
}
