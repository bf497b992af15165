#pragma once
// Extracts one entry of the payload: reads its bytes as stored, checks their SHA-256 again on the
// way (the setup file might have changed since it was verified), decodes an LZX entry, and hands
// the file's bytes in order to a target. Portable: the launcher writes them to a file, the unit
// tests keep them in memory.
#include <cstdint>
#include <string>

#include "launcher/payload_reader.h"

namespace launcher {

class ExtractTarget {
public:
    virtual ~ExtractTarget() = default;
    // All size bytes written; false when they can't be (the target keeps the reason).
    virtual bool Write(const uint8_t* data, size_t size) = 0;
    // storedDone bytes of the entry read so far; false to stop.
    virtual bool Continue(uint64_t storedDone) = 0;
};

enum class ExtractResult {
    Done,
    ReadFailed,   // the setup file can't be read
    WriteFailed,  // the target refused bytes
    Cancelled,    // the target asked to stop
    Damaged,      // the bytes do not decode to the file the directory describes (problem says how)
    Changed,      // the bytes no longer match their SHA-256
};

// What went wrong is in problem for Damaged; the other results speak for themselves. The target
// may have been given part of the file whenever the result is not Done.
ExtractResult ExtractEntry(ByteSource& source, const PayloadFile& file, ExtractTarget& target, std::string& problem);

}  // namespace launcher
