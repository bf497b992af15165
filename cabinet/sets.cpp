// Cabinet sets: following a folder from one cabinet into the next while a file is being
// extracted, and passing over the continuation entries at the head of the new file list.
#include <cstring>

#include "cabinet/reader_state.h"
#include "format/safe_name.h"

namespace {

void FillNextCabinetNote(CabReader* r, uint16_t setId, uint16_t index, int error) {
    r->note.text1 = r->cabinetNext;
    r->note.text2 = r->diskNext;
    r->note.text3 = r->cabinetPath;
    r->note.setId = setId;
    r->note.cabinetIndex = index;
    r->note.userData = r->userData;
    r->note.error = error;
}

// The first entries of the new cabinet continue the file being extracted and the continued
// files the caller skipped before it; the last one read is the current file's own entry.
bool PassOverContinuedEntries(CabReader* r) {
    ++r->filesToPassOver;
    while (r->filesToPassOver != 0) {
        --r->filesToPassOver;
        // A list shorter than the files carried over from the previous cabinet is damaged.
        if (r->filesRemaining == 0) return CabFail(r, CAB_ERR_CORRUPT);
        --r->filesRemaining;
        if (!ReadFileEntry(r)) return false;
    }
    return true;
}

}  // namespace

bool MoveToNextCabinet(CabReader* r) {
    const uint16_t setId = CabHeaderSetId(r);
    const uint16_t index = static_cast<uint16_t>(CabHeaderIndex(r) + 1);
    int error = 0;
    // Every failed attempt is offered to the caller again with its error; only the
    // caller's -1 ends the attempts.
    for (;;) {
        FillNextCabinetNote(r, setId, index, error);
        if (!CloseCabinetHandles(r)) return CabFail(r, CAB_ERR_CORRUPT);
        if (r->notify(CAB_NOTE_NEXT_CABINET, &r->note) == -1) return CabFail(r, CAB_ERR_ABORTED);
        // The next cabinet is a plain file name beside the one before (the caller may have
        // changed the folder, never the rule): a name with a folder part, a drive or ".."
        // would pull in a file from elsewhere, and is not opened.
        const bool plain = std::memchr(r->cabinetNext, 0, CAB_NAME_BUFFER) != nullptr &&
                           format::IsPlainFileName(r->cabinetNext);
        if (!plain) {
            CabFail(r, CAB_ERR_OPEN);
            error = CAB_ERR_OPEN;
            continue;
        }
        // The folder goes on as folder 0 of the next cabinet, which must therefore have one.
        if (OpenCabinet(r, r->cabinetNext, true, setId, index) &&
            (CabHeaderFolders(r) != 0 || CabFail(r, CAB_ERR_CORRUPT)) && OpenFolder(r, 0)) {
            break;
        }
        if (r->error->code == CAB_ERR_ABORTED) return false;
        error = r->error->code;
    }
    if (!PassOverContinuedEntries(r)) return false;
    r->continuing = 1;
    return true;
}
