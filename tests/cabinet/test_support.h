#pragma once
// Helpers of the cabinet tests: a SHA-256, a small assembler for hand-made cabinets, and a
// harness that runs the reader over cabinets held in memory.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cabinet/cabinet.h"
#include "format/sha256.h"

namespace cabtest {

std::string Sha256Hex(const uint8_t* data, size_t size);
std::string Sha256Hex(const std::vector<uint8_t>& data);

// The hex digest of a stream, over the project's SHA-256.
class Sha256 {
public:
    void Update(const uint8_t* data, size_t size);
    std::string FinishHex();

private:
    format::Sha256 hash_;
};

std::vector<uint8_t> Bytes(const std::string& text);
std::vector<uint8_t> Pattern(size_t size, uint32_t seed);

// A cabinet written field by field, so that tests can make it as wrong as they like.
struct RawBlock {
    std::vector<uint8_t> data;
    uint16_t uncompressed = 0;
    std::optional<uint32_t> csum;  // default: the correct checksum
};
struct RawFolder {
    uint16_t typeCompress = 0;
    std::vector<RawBlock> blocks;
    std::optional<uint16_t> blockCount;  // default: blocks.size()
};
struct RawFile {
    std::string name;
    uint32_t size = 0;
    uint32_t offset = 0;
    uint16_t iFolder = 0;
    uint16_t date = 0x226C;
    uint16_t time = 0x59BA;
    uint16_t attributes = 0x20;
};
struct RawCabinet {
    uint16_t version = 0x0103;
    uint16_t setId = 0x1234;
    uint16_t index = 0;
    bool reserve = false;
    uint16_t headerReserve = 0;
    uint8_t folderReserve = 0;
    uint8_t dataReserve = 0;
    std::optional<std::pair<std::string, std::string>> previous;  // cabinet, disk
    std::optional<std::pair<std::string, std::string>> next;
    std::vector<RawFolder> folders;
    std::vector<RawFile> files;
    std::vector<uint8_t> Build() const;
};

// Stored blocks of 32768 bytes (the last shorter) for the data.
std::vector<RawBlock> StoredBlocks(const std::vector<uint8_t>& data);

// Runs CabCopy over cabinets in memory. By default every file is extracted into `outputs`
// and every other notification is answered 0; tests override the answers they need.
struct Harness {
    std::map<std::string, std::vector<uint8_t>> cabinets;
    std::map<std::string, std::vector<uint8_t>> outputs;
    std::vector<std::pair<int, std::string>> log;  // kind, text1
    std::function<int(int kind, CabNotification* note)> onNote;  // -2: use the default
    std::function<int(CabDecryptRequest* request)> onDecrypt;
    std::vector<int> closedHandles;
    CabError error{};
    int cpuType = 1;
    CabReader* reader = nullptr;

    Harness();
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;
    bool Copy(const std::string& name, const std::string& path = "");
    int DefaultAnswer(int kind, CabNotification* note);
    std::string current;  // name of the file being extracted
};

// One folder of the given compression made of blocks, in a cabinet of three files (the halves
// of the folder, then the whole folder again, which decodes it once more), copied out by the
// reader: how the decoders' fuzz targets drive a decoder through the reader.
void CopyFolderThroughTheReader(uint16_t typeCompress, std::vector<RawBlock> blocks);


// Folder types (low four bits) used by a cabinet, read from its folder entries.
std::vector<int> FolderTypes(const std::vector<uint8_t>& cabinet);

std::vector<uint8_t> ReadFile(const std::string& path);
std::string SharedPath(const std::string& relative);

// One file of corpus/cab/MANIFEST.tsv: its cabinet (relative to corpus/cab), raw name,
// size and SHA-256 ("continued" for a continuation entry).
struct ManifestEntry {
    std::string cabinet, name, sha256;
    uint32_t size = 0;
};
std::vector<ManifestEntry> ReadManifest();
// True when a folder of the corpus cabinet (path relative to the shared folder) has the type.
bool UsesFolderType(const std::string& relative, int type);

}  // namespace cabtest
