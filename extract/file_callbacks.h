#pragma once
// The callbacks the extraction driver lends to the cabinet reader: the C heap and the
// platform's low-level file functions, plus cabinets and output files held in memory.
// Handles index one process-wide table; each handle is used by one thread at a time, and
// threads may open and close handles side by side.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cabinet/callbacks.h"
#include "extract/cab_extract.h"

namespace extract {

const CabCallbacks& FileCallbacks();

// While set, the open callback serves these names from memory instead of files.
void SetMemoryCabinets(const MemoryCabinets* cabinets);

// Output handles for the driver. -1 on failure.
// Takes a file descriptor open for writing into the table.
int AdoptOutputFile(int fd);
// Output files are written in pieces: writes the bytes a file handle still holds. False
// when that write fails (LastWriteErrorText says why); true for every other handle.
bool WriteOutput(int handle);
// The file descriptor of a file handle, or -1. Bytes it still holds are not in the file yet.
int DescriptorOf(int handle);
// Why the last write of this thread to a file failed (the system's text).
std::string LastWriteErrorText();
void ClearWriteError();
int OpenOutputMemory(std::vector<uint8_t>* sink);
// Discard: bytes are dropped after being shown to onData (when set).
int OpenOutputDiscard(const std::function<bool(const uint8_t*, uint32_t)>* onData);
// Closes any handle of the table, writing what a file handle still holds; 0 on success.
int CloseHandle(int handle);

}  // namespace extract
