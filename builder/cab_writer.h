#pragma once
// The cabinet writer: files into folders, folders compressed into data blocks of 32768
// uncompressed bytes with checksums, optional reserve areas, and cabinet sets under a
// maximum cabinet size.
//
// Sets are laid out so that every reader can follow them: files stream into folders; the
// block that crosses a cabinet boundary is split (at least one byte on each side, first part
// cbUncomp 0); a file is listed in every cabinet from its folder's first one to the one
// holding the last part of the block with its last byte (continued-to-next 0xFFFE in the
// first, 0xFFFF in between, continued-from-previous 0xFFFD in the last), and the
// continuation entries head the next cabinet's list in the same order. Once a folder has
// spilled into the next cabinet, a file that would begin there opens a new folder instead.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "builder/compressor.h"

namespace builder {

struct CabInputFile {
    std::string name;            // as stored; "\" separates folders
    std::vector<uint8_t> bytes;  // the content, unless path is set
    std::string path;            // when set, the content is read from this file
    uint16_t date = 0x226C;      // packed DOS date and time
    uint16_t time = 0;
    uint16_t attributes = 0x20;
};

// The folder size the tools write by default. Folders decode independently, so an extractor
// can share them out among processors and reach one file without decoding all that was
// written before it; a new folder every 32 MiB costs under 1% of the size even with a 2 MiB
// window.
inline constexpr uint64_t TOOL_FOLDER_SIZE = uint64_t{32} << 20;

struct CabWriterOptions {
    CompressionSpec compression;
    // Largest size of one cabinet in bytes; 0: no limit but the format's (2 GiB).
    uint32_t maxCabinetSize = 0;
    // A new folder starts when the next file would take the folder beyond this many
    // uncompressed bytes; 0: the format's limit (65535 blocks).
    uint64_t maxFolderSize = 0;
    // setID of every cabinet; -1: derived from the file names and sizes.
    int setId = -1;
    uint16_t headerReserve = 0;  // cbCFHeader
    uint8_t folderReserve = 0;   // cbCFFolder
    uint8_t dataReserve = 0;     // cbCFData
    bool checksums = true;       // false: every csum is 0
    // Names of the cabinets of a set by 0-based index, written into the neighbours'
    // headers. Default: "cabinet1.cab", "cabinet2.cab", ...
    std::function<std::string(int index)> cabinetName;
    // Disk names (szDiskPrev, szDiskNext). Default: "disk1", "disk2", ...
    std::function<std::string(int index)> diskName;
    // Told each time a folder has been compressed and placed: the input bytes done so far and
    // the input bytes of all files.
    std::function<void(uint64_t done, uint64_t total)> progress;
};

struct WrittenCabinet {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Receives each finished cabinet in order; false (with a reason) stops the writer.
using CabinetSink = std::function<bool(WrittenCabinet&& cabinet, std::string& error)>;

// Puts files that are likely alike next to each other, so that a compressor's window sees
// their likeness: by extension (case folded), then by file name, then by the whole name.
// The order is stable and depends only on the names.
void OrderForCompression(std::vector<CabInputFile>& files);

// Writes the files as one cabinet, or a set when they don't fit under maxCabinetSize.
bool WriteCabinets(const std::vector<CabInputFile>& files, const CabWriterOptions& options,
                   const CabinetSink& sink, std::string& error);

bool WriteCabinetsToMemory(const std::vector<CabInputFile>& files, const CabWriterOptions& options,
                           std::vector<WrittenCabinet>& cabinets, std::string& error);

// Writes each cabinet into the folder under its name; names receives the names written.
bool WriteCabinetsToFolder(const std::vector<CabInputFile>& files, const CabWriterOptions& options,
                           const std::string& folder, std::vector<std::string>* names, std::string& error);

}  // namespace builder
