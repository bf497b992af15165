#pragma once
// Extraction driver over the cabinet reader: follows a cabinet set from its first cabinet and
// extracts every file of the set exactly once, to a folder, to memory, or nowhere (a test).
//
// The reader extracts, in the walk that crosses into the next cabinet, only the files
// continued there and stops at that cabinet's first file that is not continued. The driver
// therefore walks the cabinet where the previous walk ended once more (its continued entries
// then arrive as partial files and are passed over), and otherwise goes on with the cabinet
// that the header names as the next one. A continued entry whose file has already been
// extracted in this run is skipped.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace extract {

struct FileRecord {
    std::string name;  // raw bytes of the name as the cabinet stores it
    uint32_t size = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    uint16_t attributes = 0;  // as in the entry, 0x40 (run after extraction) included
    std::string cabinet;      // the cabinet whose walk extracted it
    std::vector<uint8_t> data;  // Target::Memory only
};

struct Report {
    std::vector<FileRecord> files;     // in extraction order
    std::vector<std::string> errors;   // each names the cabinet and what is wrong
    std::vector<std::string> cabinets; // cabinets walked, in order
    int readerError = 0;               // the reader's code when a walk failed, else 0
    unsigned workers = 1;              // threads that shared the cabinet's folders
    bool ok() const { return errors.empty(); }
};

enum class Target { Memory, Folder, Discard };

// Cabinets held in memory, by the name the reader opens (path + name).
using MemoryCabinets = std::map<std::string, std::vector<uint8_t>>;

struct Options {
    Target target = Target::Memory;
    std::string folder;  // Target::Folder: created when missing; nothing is written outside it
    bool followSet = true;
    // When set, cabinets are read from here instead of from files; the entry named "" (if
    // any) answers every name that is not in the map.
    const MemoryCabinets* memoryCabinets = nullptr;
    // Target::Discard: sees every byte written, file after file (to hash large files);
    // answering false fails the write, which ends the walk with CAB_ERR_TARGET.
    std::function<bool(const uint8_t* bytes, uint32_t count)> onData;
    // Target::Folder: a cabinet that is not part of a set and has several folders is
    // extracted by this many threads, each taking whole folders (0: one per processor; 1:
    // one walk). The files and the report are the same either way.
    unsigned threads = 0;
};

Report ExtractSet(const std::string& cabinetPath, const Options& options);

struct ListedEntry {
    std::string cabinet;
    std::string name;
    uint32_t size = 0;
    uint16_t iFolder = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    uint16_t attributes = 0;
};

// Lists every entry of every cabinet of the set (continued entries included), following the
// next-cabinet names from the first cabinet.
bool ListSet(const std::string& cabinetPath, std::vector<ListedEntry>& entries, std::string& error,
             const MemoryCabinets* memoryCabinets = nullptr);

// A short description of a reader error code.
std::string CabErrorText(int code);

// False with a reason for a name that is absolute, carries a drive letter or a ':', climbs
// with "..", or is empty: such a name would place a file outside the target folder.
bool IsSafeName(const std::string& name, std::string& reason);

// False with a reason for a next-cabinet name that is not a plain file name.
bool IsNextCabinetName(const std::string& name, std::string& reason);

// The name for the local file system: as stored when it is UTF-8 (or on Windows), otherwise
// its bytes above 0x7F taken as Latin-1 and given in UTF-8.
std::string DiskName(const std::string& name, uint16_t attributes);

// The text with control characters written as \xNN, for messages and listings.
std::string Escaped(const std::string& text);

// The name with both "\" and "/" turned into the platform's separator.
std::string LocalName(const std::string& name);

}  // namespace extract
