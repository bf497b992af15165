/*
 * Turns the cabinet reader's error codes into what the extraction driver shows and logs. A code
 * maps to a user message by its group, and the log line joins the code with the reader's own
 * description.
 */
#include "install/actions/cabinet_names.h"

#include "cabinet/cabinet.h"
#include "format/safe_name.h"

bool IsSafeCabinetName(std::string_view name) {
    return format::IsSafeRelativeName(name);
}

std::optional<MessageCode> MessageForCabinetError(int readerError) {
    switch (readerError) {
    case CAB_ERR_OPEN:
    case CAB_ERR_SIGNATURE:
    case CAB_ERR_VERSION:
    case CAB_ERR_CORRUPT:
    case CAB_ERR_COMPRESSION_TYPE:
    case CAB_ERR_DECODER:
    case CAB_ERR_TARGET:
    case CAB_ERR_RESERVE_SIZE:
    case CAB_ERR_WRONG_CABINET:
        return MessageCode::ExtractionFailed;
    case CAB_ERR_MEMORY:
        return MessageCode::OutOfMemory;
    case CAB_ERR_ABORTED:
        return MessageCode::ReaderAborted;
    // Any code not listed gets no user message, and only the log line records it.
    default:
        return std::nullopt;
    }
}

std::string CabinetErrorText(int readerError) {
    const char* words = CabErrorDescription(readerError);
    // A null description becomes "unknown", so the log line always has words after the number.
    return "reader error " + std::to_string(readerError) + ": " + (words ? words : "unknown");
}
