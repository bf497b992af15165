/*
 * Locates the setup payload at the end of the program file and checks its structure. OpenPayload
 * reads the file's first bytes, FindPayloadEnd uses the PE security directory to find where a
 * certificate table begins, ReadTrailer searches for the fixed-size trailer just before that
 * point, and ParseDirectory reads the directory the trailer points to, checks its SHA-256, then
 * checks each entry. The files lie back to back from payloadOffset up to the directory, which the
 * trailer directly follows. VerifyPayload later rereads every entry's stored bytes against the
 * hashes in a Payload that OpenPayload filled.
 */
#include "launcher/payload_reader.h"

#include <cstring>

#include "format/little_endian.h"
#include "format/safe_name.h"
#include "format/setup_payload.h"
#include "format/text_case.h"

namespace launcher {
namespace {

namespace layout = format::payload;

// The PE headers, as far as the launcher needs them.
constexpr size_t DOS_MAGIC_SIZE = 2;
// Offset within the DOS header of the 32-bit offset of the PE signature.
constexpr size_t DOS_NEW_HEADER_OFFSET = 0x3C;  // u32: where "PE\0\0" is
constexpr size_t PE_SIGNATURE_SIZE = 4;
constexpr size_t COFF_HEADER_SIZE = 20;
// Offset of the u16 SizeOfOptionalHeader within the COFF header, not a size.
constexpr size_t COFF_OPTIONAL_HEADER_SIZE = 16;  // u16 within the COFF header
constexpr uint16_t OPTIONAL_MAGIC_PE32 = 0x10B;
constexpr uint16_t OPTIONAL_MAGIC_PE32_PLUS = 0x20B;
// Offsets within the optional header of NumberOfRvaAndSizes; the data directories follow it.
constexpr size_t PE32_DIRECTORY_COUNT = 92;  // u32 NumberOfRvaAndSizes, then the directories
constexpr size_t PE32_PLUS_DIRECTORY_COUNT = 108;
// Index of the security (certificate) data directory.
constexpr uint32_t SECURITY_DIRECTORY = 4;  // its "address" is a file offset
constexpr size_t DATA_DIRECTORY_SIZE = 8;

std::string Number(uint64_t value) { return std::to_string(value); }

// Walks the directory's bytes without ever reading past them.
class DirectoryReader {
public:
    // pos_ never exceeds size_, so size_ - pos_ in each check cannot wrap and every read stays
    // inside the bytes.
    DirectoryReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool U16(uint16_t& value) {
        if (size_ - pos_ < 2) return false;
        value = format::Load16(data_ + pos_);
        pos_ += 2;
        return true;
    }
    bool U8(uint8_t& value) {
        if (size_ - pos_ < 1) return false;
        value = data_[pos_++];
        return true;
    }
    bool U64(uint64_t& value) {
        if (size_ - pos_ < 8) return false;
        value = format::Load64(data_ + pos_);
        pos_ += 8;
        return true;
    }
    bool Bytes(uint8_t* out, size_t count) {
        if (size_ - pos_ < count) return false;
        std::memcpy(out, data_ + pos_, count);
        pos_ += count;
        return true;
    }
    // A string is a little-endian u16 byte count followed by that many bytes, with no terminator;
    // a count above limit or past the end fails.
    bool String(std::string& out, size_t limit) {
        uint16_t length = 0;
        if (!U16(length) || length > limit || size_ - pos_ < length) return false;
        out.assign(reinterpret_cast<const char*>(data_ + pos_), length);
        pos_ += length;
        return true;
    }
    bool AtEnd() const { return pos_ == size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// The trailer's fields as read, plus start, which ReadTrailer fills from the position where it
// found the trailer.
struct Trailer {
    uint64_t start = 0;  // file offset of the trailer
    uint64_t payloadOffset = 0, directoryOffset = 0;
    uint32_t directorySize = 0, entryCount = 0;
    format::Sha256Digest directoryHash{};
};

// The trailer ends at payloadEnd, or (signed) up to 7 zero bytes before it.
bool ReadTrailer(ByteSource& source, uint64_t payloadEnd, bool signedFile, Trailer& trailer, std::string& problem) {
    constexpr size_t MAX_PADDING = layout::CERTIFICATE_ALIGNMENT - 1;
    // Sized for the most padding so that one buffer serves signed and unsigned files alike.
    uint8_t tail[layout::trailer::SIZE + MAX_PADDING] = {};
    const size_t padding = signedFile ? MAX_PADDING : 0;
    size_t tailSize = layout::trailer::SIZE + padding;
    // A file shorter than the widest search reads only what exists; if that is less than a
    // trailer, there is no payload.
    if (payloadEnd < tailSize) tailSize = static_cast<size_t>(payloadEnd);
    if (tailSize < layout::trailer::SIZE) {
        problem = "the file is too short to hold a setup payload (" + Number(payloadEnd) + " bytes)";
        return false;
    }
    if (!source.Read(payloadEnd - tailSize, tail, tailSize)) {
        problem = "the end of the file can't be read";
        return false;
    }
    const uint8_t* found = nullptr;
    // Tries a trailer ending 0, 1, ... padding bytes before payloadEnd; unsigned files try only 0.
    // The bytes between candidate and payloadEnd must be zero, and since each larger pad includes
    // the bytes a smaller one checked, the first nonzero byte ends the search. The smallest
    // padding holding the magic wins.
    for (size_t pad = 0; pad + layout::trailer::SIZE <= tailSize && pad <= padding; ++pad) {
        const uint8_t* candidate = tail + tailSize - pad - layout::trailer::SIZE;
        bool zeros = true;
        for (size_t i = 0; i < pad; ++i) zeros = zeros && candidate[layout::trailer::SIZE + i] == 0;
        if (!zeros) break;
        if (std::memcmp(candidate + layout::trailer::MAGIC, layout::TRAILER_MAGIC, sizeof layout::TRAILER_MAGIC) == 0) {
            found = candidate;
            // Used below to check that the directory ends exactly where the trailer starts.
            trailer.start = payloadEnd - pad - layout::trailer::SIZE;
            break;
        }
    }
    if (!found) {
        problem = "no setup payload at the end of the file (the file is truncated, or it is only the launcher)";
        return false;
    }
    const uint32_t version = format::Load32(found + layout::trailer::VERSION);
    if (version != layout::FORMAT_VERSION) {
        problem = "payload format version " + Number(version) + ", this setup program reads version " +
                  Number(layout::FORMAT_VERSION);
        return false;
    }
    const uint32_t trailerSize = format::Load32(found + layout::trailer::TRAILER_SIZE);
    if (trailerSize != layout::trailer::SIZE) {
        problem = "the payload's trailer gives its size as " + Number(trailerSize) + " bytes instead of " +
                  Number(layout::trailer::SIZE);
        return false;
    }
    trailer.payloadOffset = format::Load64(found + layout::trailer::PAYLOAD_OFFSET);
    trailer.directoryOffset = format::Load64(found + layout::trailer::DIRECTORY_OFFSET);
    trailer.directorySize = format::Load32(found + layout::trailer::DIRECTORY_SIZE);
    trailer.entryCount = format::Load32(found + layout::trailer::ENTRY_COUNT);
    std::memcpy(trailer.directoryHash.data(), found + layout::trailer::DIRECTORY_HASH, layout::SHA256_SIZE);
    // Bounding the size here keeps OpenPayload from allocating whatever directory size the trailer
    // claims.
    if (trailer.directorySize > layout::MAX_DIRECTORY_SIZE || trailer.entryCount > layout::MAX_ENTRY_COUNT) {
        problem = "the payload's trailer gives a directory of " + Number(trailer.directorySize) + " bytes and " +
                  Number(trailer.entryCount) + " entries, more than a setup may have";
        return false;
    }
    // Requires payloadOffset <= directoryOffset <= start with the directory filling exactly the
    // gap up to the trailer; a payload starting at offset 0 is refused.
    if (trailer.directoryOffset > trailer.start || trailer.start - trailer.directoryOffset != trailer.directorySize ||
        trailer.payloadOffset > trailer.directoryOffset || trailer.payloadOffset == 0) {
        problem = "the payload's trailer places the directory at " + Number(trailer.directoryOffset) + " (" +
                  Number(trailer.directorySize) + " bytes) and the files at " + Number(trailer.payloadOffset) +
                  ", which does not fit the file (trailer at " + Number(trailer.start) + ")";
        return false;
    }
    return true;
}

// The storage fields of an entry agree with each other and with its stored size: a stored entry
// is its file (size and checksum); an LZX entry names a window the decoder has, and holds at least a
// frame header and one byte for every frame of its file, and at most a whole frame each.
bool CheckStorage(const PayloadFile& file, std::string& problem) {
    const std::string entryName = "entry \"" + file.name + "\"";
    switch (file.method) {
    case layout::Method::Stored:
        // A stored entry's extracted fields must repeat its stored ones, so extracting it needs no
        // check beyond the stored hash.
        if (file.windowBits == 0 && file.extractedSize == file.size && file.extractedHash == file.hash) return true;
        problem = entryName + " is stored, but its window (" + Number(file.windowBits) + " bits), extracted size (" +
                  Number(file.extractedSize) + " bytes) or extracted checksum differ from those of stored bytes";
        return false;
    case layout::Method::Lzx: {
        if (file.windowBits < format::cab::LZX_MIN_WINDOW_BITS || file.windowBits > format::cab::LZX_MAX_WINDOW_BITS) {
            problem = entryName + " names an LZX window of " + Number(file.windowBits) + " bits";
            return false;
        }
        if (file.extractedSize > layout::LZX_MAX_EXTRACTED_SIZE) {
            problem = entryName + " would extract to " + Number(file.extractedSize) + " bytes, more than a setup may hold";
            return false;
        }
        // Rounds up: with a frame size F, an extractedSize of 2F + 1 needs 3 frames; 0 needs none,
        // which then allows only a size of 0.
        const uint64_t frames = (file.extractedSize + layout::LZX_FRAME_SIZE - 1) / layout::LZX_FRAME_SIZE;
        // Each frame takes at least its header and one byte and at most its header and
        // LZX_MAX_FRAME_BYTES, bounding the stored size from both sides.
        if (file.size < frames * (layout::LZX_FRAME_HEADER + 1) ||
            file.size > frames * (layout::LZX_FRAME_HEADER + layout::LZX_MAX_FRAME_BYTES)) {
            problem = entryName + " (" + Number(file.size) + " bytes) can't hold the " + Number(frames) +
                      " LZX frames of its " + Number(file.extractedSize) + " bytes";
            return false;
        }
        return true;
    }
    }
    // Reached for a method value matching neither case, since both cases return.
    problem = entryName + " is stored by an unknown method (" + Number(static_cast<uint8_t>(file.method)) + ")";
    return false;
}

bool ParseDirectory(const std::vector<uint8_t>& bytes, const Trailer& trailer, Payload& payload, std::string& problem) {
    // The hash covers the raw directory bytes and is checked before any of them are parsed.
    if (format::Sha256::Of(bytes.data(), bytes.size()) != trailer.directoryHash) {
        problem = "the payload's directory does not match its checksum";
        return false;
    }
    DirectoryReader reader(bytes.data(), bytes.size());
    if (!reader.String(payload.applicationName, layout::MAX_STRING_LENGTH) ||
        !reader.String(payload.applicationId, layout::MAX_STRING_LENGTH) ||
        !reader.String(payload.packageName, layout::MAX_STRING_LENGTH) ||
        !reader.String(payload.installerName, layout::MAX_STRING_LENGTH)) {
        problem = "the payload's directory ends inside its description";
        return false;
    }
    // Entries must be contiguous: the first starts at payloadOffset, each later one where the one
    // before ended.
    uint64_t expectedOffset = trailer.payloadOffset;
    payload.files.clear();
    payload.files.reserve(trailer.entryCount);
    bool package = false, installer = false;
    for (uint32_t i = 0; i < trailer.entryCount; ++i) {
        PayloadFile file;
        uint8_t method = 0, windowBits = 0;
        // Entry layout in order: offset, size, stored hash, method byte, window byte, extracted
        // size, extracted hash, name.
        if (!reader.U64(file.offset) || !reader.U64(file.size) || !reader.Bytes(file.hash.data(), file.hash.size()) ||
            !reader.U8(method) || !reader.U8(windowBits) || !reader.U64(file.extractedSize) ||
            !reader.Bytes(file.extractedHash.data(), file.extractedHash.size()) ||
            !reader.String(file.name, layout::MAX_NAME_LENGTH)) {
            problem = "the payload's directory ends inside entry " + Number(i + 1) + " of " + Number(trailer.entryCount);
            return false;
        }
        // expectedOffset never exceeds directoryOffset: it starts at payloadOffset, which
        // ReadTrailer bounded, and each later value passed this check, so the subtraction cannot
        // wrap.
        if (file.offset != expectedOffset || file.size > trailer.directoryOffset - file.offset) {
            problem = "entry \"" + file.name + "\" lies at " + Number(file.offset) + " (" + Number(file.size) +
                      " bytes), outside its place in the payload";
            return false;
        }
        if (const format::NameProblem name = format::CheckPlainFileName(file.name); name != format::NameProblem::None) {
            problem = "entry name \"" + file.name + "\": " + format::DescribeNameProblem(name);
            return false;
        }
        // The method byte is cast unchecked; CheckStorage refuses values that are neither Stored
        // nor Lzx.
        file.method = static_cast<layout::Method>(method);
        file.windowBits = windowBits;
        if (!CheckStorage(file, problem)) return false;
        // Names are compared ignoring case, so two entries differing only in case are refused.
        for (const PayloadFile& earlier : payload.files) {
            if (format::EqualsIgnoringCase(earlier.name, file.name)) {
                problem = "entry name \"" + file.name + "\" occurs twice";
                return false;
            }
        }
        package = package || format::EqualsIgnoringCase(file.name, payload.packageName);
        installer = installer || format::EqualsIgnoringCase(file.name, payload.installerName);
        expectedOffset = file.offset + file.size;
        payload.files.push_back(std::move(file));
    }
    // Bytes left after the last entry mean the entry count and the directory size disagree.
    if (!reader.AtEnd()) {
        problem = "the payload's directory holds more than its " + Number(trailer.entryCount) + " entries";
        return false;
    }
    // The last entry must end where the directory starts, so no bytes between files and directory
    // go unaccounted for.
    if (expectedOffset != trailer.directoryOffset) {
        problem = "the payload's files end at " + Number(expectedOffset) + ", not where the directory starts (" +
                  Number(trailer.directoryOffset) + ")";
        return false;
    }
    if (!installer || !package) {
        // When both are missing, the message names the installer.
        problem = "the payload has no entry \"" + (installer ? payload.packageName : payload.installerName) + "\"";
        return false;
    }
    return true;
}

}  // namespace

// Sums stored sizes; VerifyPayload's progress count runs up to this total.
uint64_t Payload::TotalSize() const {
    uint64_t total = 0;
    for (const PayloadFile& file : files) total += file.size;
    return total;
}

uint64_t Payload::ExtractedSize() const {
    uint64_t total = 0;
    for (const PayloadFile& file : files) total += file.extractedSize;
    return total;
}

bool FindPayloadEnd(const uint8_t* headers, size_t headersSize, uint64_t fileSize, uint64_t& payloadEnd,
                    bool& signedFile, std::string& problem) {
    // These are the values for an unsigned file, which every early true return keeps.
    payloadEnd = fileSize;
    signedFile = false;
    // The 32-bit field at 0x3C must lie within the bytes read, so at least 64 bytes are needed.
    if (headersSize < DOS_NEW_HEADER_OFFSET + 4 || headers[0] != 'M' || headers[1] != 'Z') {
        problem = "the file is not a Windows program";
        return false;
    }
    static_assert(DOS_MAGIC_SIZE == 2);
    const uint32_t pe = format::Load32(headers + DOS_NEW_HEADER_OFFSET);
    // The optional header follows the 4-byte signature and the 20-byte COFF header.
    const size_t optional = static_cast<size_t>(pe) + PE_SIGNATURE_SIZE + COFF_HEADER_SIZE;
    // The pe > headersSize test comes first so a huge offset cannot wrap optional; optional + 2
    // within the headers then covers the signature, the COFF size field and the magic, all before
    // it.
    if (pe > headersSize || optional + 2 > headersSize || std::memcmp(headers + pe, "PE\0\0", PE_SIGNATURE_SIZE) != 0) {
        problem = "the file's program header is missing or damaged";
        return false;
    }
    const uint16_t optionalSize = format::Load16(headers + pe + PE_SIGNATURE_SIZE + COFF_OPTIONAL_HEADER_SIZE);
    const uint16_t magic = format::Load16(headers + optional);
    size_t countField = 0;
    if (magic == OPTIONAL_MAGIC_PE32) {
        countField = PE32_DIRECTORY_COUNT;
    } else if (magic == OPTIONAL_MAGIC_PE32_PLUS) {
        countField = PE32_PLUS_DIRECTORY_COUNT;
    } else {
        problem = "the file's program header is of an unknown kind";
        return false;
    }
    // Offset of the security directory within the optional header: for PE32, 92 + 4 + 4 * 8 = 128;
    // for PE32+, 108 + 4 + 32 = 144.
    const size_t security = countField + 4 + SECURITY_DIRECTORY * DATA_DIRECTORY_SIZE;
    // The count field and the security entry must both lie within the bytes read, and the count
    // within the size the COFF header gives the optional header.
    if (optional + security + DATA_DIRECTORY_SIZE > headersSize || countField + 4 > optionalSize) {
        problem = "the file's program header is damaged";
        return false;
    }
    const uint32_t directoryCount = format::Load32(headers + optional + countField);
    // Five or fewer directories counted, or an optional header too short for the security entry,
    // means the file is unsigned; so does an empty entry below.
    if (directoryCount <= SECURITY_DIRECTORY || security + DATA_DIRECTORY_SIZE > optionalSize) return true;
    const uint32_t tableOffset = format::Load32(headers + optional + security);
    const uint32_t tableSize = format::Load32(headers + optional + security + 4);
    if (tableOffset == 0 && tableSize == 0) return true;
    // The certificate table must run exactly to the end of the file; its offset is a file offset,
    // so the payload ends where the table starts.
    if (tableOffset > fileSize || fileSize - tableOffset != tableSize) {
        problem = "the file's signature table (at " + Number(tableOffset) + ", " + Number(tableSize) +
                  " bytes) does not end the file (" + Number(fileSize) + " bytes)";
        return false;
    }
    payloadEnd = tableOffset;
    signedFile = true;
    return true;
}

bool OpenPayload(ByteSource& source, Payload& payload, std::string& problem) {
    const uint64_t fileSize = source.Size();
    uint8_t headers[PE_HEADER_READ];
    // Files shorter than PE_HEADER_READ are read whole; FindPayloadEnd refuses any too short for
    // its headers.
    const size_t headersSize = fileSize < PE_HEADER_READ ? static_cast<size_t>(fileSize) : PE_HEADER_READ;
    if (!source.Read(0, headers, headersSize)) {
        problem = "the start of the file can't be read";
        return false;
    }
    uint64_t payloadEnd = 0;
    // signedFile, found here, tells ReadTrailer whether to allow padding before the certificate
    // table.
    if (!FindPayloadEnd(headers, headersSize, fileSize, payloadEnd, payload.signedFile, problem)) return false;
    Trailer trailer;
    if (!ReadTrailer(source, payloadEnd, payload.signedFile, trailer, problem)) return false;
    // ReadTrailer bounded directorySize, so this allocation is limited.
    std::vector<uint8_t> directory(trailer.directorySize);
    if (!source.Read(trailer.directoryOffset, directory.data(), directory.size())) {
        problem = "the payload's directory can't be read";
        return false;
    }
    return ParseDirectory(directory, trailer, payload, problem);
}

bool VerifyPayload(ByteSource& source, const Payload& payload, VerifyProgress& progress, bool& cancelled,
                   std::string& problem) {
    cancelled = false;
    std::vector<uint8_t> chunk(PAYLOAD_CHUNK);
    uint64_t done = 0;
    format::Sha256 hash;
    for (const PayloadFile& file : payload.files) {
        for (uint64_t at = 0; at < file.size;) {
            const size_t piece = file.size - at < chunk.size() ? static_cast<size_t>(file.size - at) : chunk.size();
            if (!source.Read(file.offset + at, chunk.data(), piece)) {
                problem = "entry \"" + file.name + "\" can't be read";
                return false;
            }
            hash.Update(chunk.data(), piece);
            at += piece;
            // done counts stored bytes over all entries, so it runs from 0 to Payload::TotalSize.
            done += piece;
            if (!progress.Continue(done)) {
                // cancelled tells the caller this false return is a stop, not a failure; problem
                // is left unchanged.
                cancelled = true;
                return false;
            }
        }
        if (hash.Finish() != file.hash) {
            problem = "entry \"" + file.name + "\" (" + Number(file.size) + " bytes) does not match its checksum";
            return false;
        }
    }
    return true;
}

}  // namespace launcher
