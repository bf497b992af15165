/*
 * Gives each reader error code a fixed English phrase for messages and logs.
 */
#include "cabinet/cabinet.h"

const char* CabErrorDescription(int code) {
    switch (code) {
    case CAB_ERR_NONE: return "no error";
    case CAB_ERR_OPEN: return "can't open the cabinet file";
    case CAB_ERR_SIGNATURE: return "not a cabinet (bad or short header)";
    case CAB_ERR_VERSION: return "unsupported cabinet format version";
    case CAB_ERR_CORRUPT: return "the cabinet is damaged (entries, names, data blocks or checksums)";
    case CAB_ERR_MEMORY: return "out of memory";
    case CAB_ERR_COMPRESSION_TYPE: return "unknown compression type";
    case CAB_ERR_DECODER: return "the compressed data can't be decoded";
    case CAB_ERR_TARGET: return "an output file can't be written";
    case CAB_ERR_RESERVE_SIZE: return "reserve sizes differ between cabinets of the set";
    case CAB_ERR_WRONG_CABINET: return "not the next cabinet of this set";
    // Recorded when the caller's notify callback answers -1, so this reports the caller's own
    // choice, not damage.
    case CAB_ERR_ABORTED: return "stopped";
    // Returns null for any value outside the reader's codes.
    default: return nullptr;
    }
}
