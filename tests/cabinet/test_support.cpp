/*
 * Builds cabinet images byte by byte from RawCabinet descriptions and runs the reader on them
 * through Harness. A Harness owns one reader and serves its cabinets map to the memory file
 * callbacks only for the length of each Copy. Notes pass through HarnessNotify, which logs each
 * one and offers it to onNote; on -2, or when no hook is set, it falls back to DefaultAnswer,
 * which opens and closes memory outputs. Pattern and StoredBlocks make test data, FolderTypes,
 * ReadManifest and SharedPath inspect a corpus of cabinets on disk, and Sha256Hex hashes outputs.
 */
#include "tests/cabinet/test_support.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "format/cabinet_checksum.h"
#include "cabinet/decoder.h"
#include "format/sha256.h"
#include "extract/file_callbacks.h"

namespace cabtest {
namespace {

// Values are written low byte first, the order every cabinet field uses here.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
}
// Names are written with a terminating NUL.
void PutName(std::vector<uint8_t>& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}

int HarnessNotify(int kind, CabNotification* note) {
    // userData is the Harness that Copy passes as this, so one free function serves every harness.
    auto* h = static_cast<Harness*>(note->userData);
    h->log.emplace_back(kind, note->text1 ? note->text1 : "");
    if (h->onNote) {
        const int answer = h->onNote(kind, note);
        // -2 means no answer and falls through; every other value is passed back to the reader.
        if (answer != -2) return answer;
    }
    return h->DefaultAnswer(kind, note);
}

int HarnessDecrypt(CabDecryptRequest* request) {
    auto* h = static_cast<Harness*>(request->userData);
    return h->onDecrypt ? h->onDecrypt(request) : 0;
}

}  // namespace

void Sha256::Update(const uint8_t* data, size_t size) {
    hash_.Update(data, size);
}

std::string Sha256::FinishHex() {
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    // Each hash byte becomes two lowercase hex digits, high nibble first, so 0x3F gives "3f".
    for (uint8_t byte : hash_.Finish()) {
        out += HEX[byte >> 4];
        out += HEX[byte & 0xF];
    }
    return out;
}

std::string Sha256Hex(const uint8_t* data, size_t size) {
    Sha256 sha;
    sha.Update(data, size);
    return sha.FinishHex();
}
std::string Sha256Hex(const std::vector<uint8_t>& data) { return Sha256Hex(data.data(), data.size()); }

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    // The seed is scrambled by a multiply that wraps mod 2^32. The +1 keeps seed 0 from starting
    // at 0, a state the xorshift steps below never leave, so seed 0 starts at x = 1.
    uint32_t x = seed * 2654435761u + 1;
    // Each byte is the low 8 bits of a 13/17/5 xorshift state, so the same size and seed always
    // give the same bytes.
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return out;
}

std::vector<RawBlock> StoredBlocks(const std::vector<uint8_t>& data) {
    std::vector<RawBlock> blocks;
    // Each block holds at most 0x8000 bytes and records that count as its uncompressed size. 65641
    // bytes become blocks of 32768, 32768 and 105, and empty input gives no blocks.
    for (size_t at = 0; at < data.size(); at += 0x8000) {
        const size_t n = std::min<size_t>(0x8000, data.size() - at);
        blocks.push_back({{data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n)},
                          static_cast<uint16_t>(n), std::nullopt});
    }
    return blocks;
}

// The image is laid out as a 36-byte header, the optional reserve fields, the previous and next
// names, the folder entries, the file list, then the data blocks. The file list offset is worked
// out before anything is emitted, so one folder with no reserve or neighbours gives coffFiles 44.
std::vector<uint8_t> RawCabinet::Build() const {
    const uint32_t folderEntry = 8u + (reserve ? folderReserve : 0u);
    const uint32_t blockHeader = 8u + (reserve ? dataReserve : 0u);
    std::vector<uint8_t> names;
    if (previous) {
        PutName(names, previous->first);
        PutName(names, previous->second);
    }
    if (next) {
        PutName(names, next->first);
        PutName(names, next->second);
    }
    // The reserve fields are a 16-bit header reserve size and two 1-byte sizes, followed by
    // headerReserve bytes, hence 4 + headerReserve.
    const uint32_t reserveFields = reserve ? 4u + headerReserve : 0u;
    const uint32_t coffFiles = 36 + reserveFields + static_cast<uint32_t>(names.size()) +
                               static_cast<uint32_t>(folders.size()) * folderEntry;
    std::vector<uint8_t> fileList;
    for (const auto& f : files) {
        Put32(fileList, f.size);
        Put32(fileList, f.offset);
        Put16(fileList, f.iFolder);
        Put16(fileList, f.date);
        Put16(fileList, f.time);
        Put16(fileList, f.attributes);
        PutName(fileList, f.name);
    }
    std::vector<uint8_t> data;
    std::vector<uint32_t> starts;
    const uint32_t dataStart = coffFiles + static_cast<uint32_t>(fileList.size());
    for (const auto& folder : folders) {
        // Each folder entry points at its first block, measured from the start of the image.
        starts.push_back(dataStart + static_cast<uint32_t>(data.size()));
        for (const auto& b : folder.blocks) {
            std::vector<uint8_t> header;
            Put32(header, 0);
            Put16(header, static_cast<uint16_t>(b.data.size()));
            Put16(header, b.uncompressed);
            // Per-block reserve bytes are zero-filled and are covered by the checksum.
            header.insert(header.end(), blockHeader - 8, 0);
            // A set csum is written verbatim, which lets tests store 0 or a wrong sum. Otherwise
            // BlockChecksum covers the data plus the header after its 4-byte checksum field.
            const uint32_t sum = b.csum ? *b.csum
                                        : format::cab::BlockChecksum(b.data.data(), static_cast<uint32_t>(b.data.size()),
                                                                     header.data() + 4, static_cast<uint32_t>(header.size() - 4));
            for (int i = 0; i < 4; ++i) header[i] = static_cast<uint8_t>(sum >> (8 * i));
            data.insert(data.end(), header.begin(), header.end());
            data.insert(data.end(), b.data.begin(), b.data.end());
        }
    }
    std::vector<uint8_t> out;
    for (const char c : {'M', 'S', 'C', 'F'}) out.push_back(static_cast<uint8_t>(c));
    Put32(out, 0);
    // The total image size goes at offset 8; the fields at 4, 12 and 20 stay zero.
    Put32(out, dataStart + static_cast<uint32_t>(data.size()));
    Put32(out, 0);
    Put32(out, coffFiles);
    Put32(out, 0);
    Put16(out, version);
    Put16(out, static_cast<uint16_t>(folders.size()));
    Put16(out, static_cast<uint16_t>(files.size()));
    // Flag 1 marks a previous cabinet, 2 a next one and 4 the reserve fields.
    Put16(out, static_cast<uint16_t>((previous ? 1 : 0) | (next ? 2 : 0) | (reserve ? 4 : 0)));
    Put16(out, setId);
    Put16(out, index);
    if (reserve) {
        Put16(out, headerReserve);
        out.push_back(folderReserve);
        out.push_back(dataReserve);
        // The header reserve bytes count up from 0xA0 so tests can recognise them.
        for (uint16_t i = 0; i < headerReserve; ++i) out.push_back(static_cast<uint8_t>(0xA0 + i));
    }
    out.insert(out.end(), names.begin(), names.end());
    for (size_t i = 0; i < folders.size(); ++i) {
        Put32(out, starts[i]);
        // A set blockCount replaces the real count, which lets tests claim blocks that are absent.
        Put16(out, folders[i].blockCount ? *folders[i].blockCount : static_cast<uint16_t>(folders[i].blocks.size()));
        Put16(out, folders[i].typeCompress);
        // Folder reserve bytes are all 0x5A.
        out.insert(out.end(), folderEntry - 8, 0x5A);
    }
    out.insert(out.end(), fileList.begin(), fileList.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The error record's address is given to CabCreate, so the reader's failures can be read back from
// error after each call.
Harness::Harness() { reader = CabCreate(&extract::FileCallbacks(), cpuType, &error); }

Harness::~Harness() {
    extract::SetMemoryCabinets(nullptr);
    if (reader) CabDestroy(reader);
}

bool Harness::Copy(const std::string& name, const std::string& path) {
    // The callbacks see this harness's map only during the call, so harnesses in one test never
    // read each other's cabinets.
    extract::SetMemoryCabinets(&cabinets);
    const bool ok = CabCopy(reader, name.c_str(), path.c_str(), 0, HarnessNotify,
                            onDecrypt ? HarnessDecrypt : nullptr, this) != 0;
    extract::SetMemoryCabinets(nullptr);
    return ok;
}

int Harness::DefaultAnswer(int kind, CabNotification* note) {
    switch (kind) {
    case CAB_NOTE_COPY_FILE:
        // Clearing on open means a name copied twice keeps only the last data.
        current = note->text1;
        outputs[current].clear();
        return extract::OpenOutputMemory(&outputs[current]);
    case CAB_NOTE_CLOSE_FILE:
        closedHandles.push_back(note->fileHandle);
        // 1 tells the reader the close succeeded, and 0 reports a failed close.
        return extract::CloseHandle(note->fileHandle) == 0 ? 1 : 0;
    // A clean offer continues with 0, and an offer with an error aborts with -1, so by default a
    // failing next cabinet is never retried.
    case CAB_NOTE_NEXT_CABINET: return note->error != 0 ? -1 : 0;
    default: return 0;
    }
}

std::vector<int> FolderTypes(const std::vector<uint8_t>& cab) {
    std::vector<int> types;
    // at16 gives 0 past the end, so a truncated image yields a short list rather than a read out
    // of range.
    auto at16 = [&](size_t i) { return i + 1 < cab.size() ? static_cast<uint16_t>(cab[i] | cab[i + 1] << 8) : 0; };
    if (cab.size() < 36) return types;
    const uint16_t folders = at16(26);
    const uint16_t flags = at16(30);
    size_t p = 36;
    uint32_t folderEntry = 8;
    if (flags & 4) {
        // With flag 4, the folder reserve size at p+2 lengthens each folder entry, and the header
        // reserve plus its 4 size bytes is skipped.
        folderEntry += p + 2 < cab.size() ? cab[p + 2] : 0;
        p += 4 + at16(p);
    }
    auto skipName = [&]() {
        while (p < cab.size() && cab[p] != 0) ++p;
        ++p;
    };
    // Each neighbouring cabinet is named by two NUL-terminated strings, both skipped.
    if (flags & 1) { skipName(); skipName(); }
    if (flags & 2) { skipName(); skipName(); }
    // typeCompress is the 16-bit word at offset 6 of each entry, and only its low 4 bits are kept.
    for (uint16_t i = 0; i < folders && p + 8 <= cab.size(); ++i, p += folderEntry) types.push_back(at16(p + 6) & 0xF);
    return types;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A path that does not open gives an empty vector, which FolderTypes turns into no types.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void CopyFolderThroughTheReader(uint16_t typeCompress, std::vector<RawBlock> blocks) {
    RawCabinet cabinet;
    RawFolder folder;
    folder.typeCompress = typeCompress;
    uint32_t total = 0;
    for (const RawBlock& block : blocks) total += block.uncompressed;
    folder.blocks = std::move(blocks);
    cabinet.folders.push_back(std::move(folder));
    // A total of 101 gives "first" 50 bytes at 0 and "second" 51 at 50. "again" then starts at 0
    // behind the decoder, making the folder decode a second time. The result of Copy is ignored;
    // only the run matters.
    cabinet.files.push_back({"first", total / 2, 0, 0});
    cabinet.files.push_back({"second", total - total / 2, total / 2, 0});
    cabinet.files.push_back({"again", total, 0, 0});
    Harness harness;
    harness.cabinets["fuzz.cab"] = cabinet.Build();
    harness.Copy("fuzz.cab");
}

std::string SharedPath(const std::string& relative) {
    std::string path = std::string(VT_SHARED_DIR) + "/" + relative;
#ifdef _WIN32
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    // On Windows, slashes become backslashes, and a path starting with one gets the drive prefix
    // Z:.
    if (!path.empty() && path[0] == '\\') path = "Z:" + path;
#endif
    return path;
}

std::vector<ManifestEntry> ReadManifest() {
    std::ifstream in(SharedPath("corpus/cab/MANIFEST.tsv"));
    std::vector<ManifestEntry> entries;
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream columns(line);
        for (std::string field; std::getline(columns, field, '\t');) fields.push_back(field);
        // Lines with fewer than ten tab-separated fields are skipped.
        if (fields.size() < 10) continue;
        std::string name;
        // Column 2 holds the name as hex pairs, one character per pair. An odd trailing digit is
        // dropped, and a pair that is not hex makes std::stoi throw.
        for (size_t i = 0; i + 1 < fields[2].size(); i += 2)
            name.push_back(static_cast<char>(std::stoi(fields[2].substr(i, 2), nullptr, 16)));
        // The entry takes columns 0 and 9, the decoded name, and column 4 read as an unsigned
        // number.
        entries.push_back({fields[0], name, fields[9], static_cast<uint32_t>(std::stoul(fields[4]))});
    }
    return entries;
}

bool UsesFolderType(const std::string& relative, int type) {
    // A missing or unreadable file gives no types and so returns false.
    const auto types = FolderTypes(ReadFile(SharedPath(relative)));
    return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace cabtest
