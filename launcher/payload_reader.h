#pragma once
// Reads and checks the payload of setup.exe (format/setup_payload.h) from its own file. Portable:
// the launcher reads through a Win32 file, the unit tests through bytes in memory.
#include <cstdint>
#include <string>
#include <vector>

#include "format/setup_payload.h"
#include "format/sha256.h"

namespace launcher {

// Random access to the bytes of the setup file.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Exactly size bytes at offset; false when they can't be read.
    virtual bool Read(uint64_t offset, void* out, size_t size) = 0;
};

struct PayloadFile {
    std::string name;  // a plain file name
    uint64_t offset = 0;
    uint64_t size = 0;  // bytes as stored; the hash is theirs
    format::Sha256Digest hash{};
    format::payload::Method method = format::payload::Method::Stored;
    int windowBits = 0;          // LZX: the window; stored: 0
    uint64_t extractedSize = 0;  // bytes of the extracted file
    format::Sha256Digest extractedHash{};
};

struct Payload {
    std::string applicationName, applicationId, packageName, installerName;
    std::vector<PayloadFile> files;  // in file order, back to back
    bool signedFile = false;         // a certificate table follows the payload
    uint64_t TotalSize() const;      // bytes as stored
    uint64_t ExtractedSize() const;  // bytes of the extracted files
};

// Finds and checks the trailer and the directory. False with what was found in problem
// ("no setup payload at the end of the file", "the directory's checksum does not match", ...).
bool OpenPayload(ByteSource& source, Payload& payload, std::string& problem);

// Checks every entry's SHA-256 against the directory. progress(bytesDone) is called after each
// piece read and returns false to stop (then cancelled is set). False with problem on a
// mismatch or a read failure.
class VerifyProgress {
public:
    virtual ~VerifyProgress() = default;
    virtual bool Continue(uint64_t bytesDone) = 0;
};
bool VerifyPayload(ByteSource& source, const Payload& payload, VerifyProgress& progress, bool& cancelled,
                   std::string& problem);

// The end of the payload: where the certificate table of a signed file starts (from the PE
// security directory in headers, the first bytes of the file), else fileSize. False with
// problem when the headers are not a program's or the table lies outside the file.
bool FindPayloadEnd(const uint8_t* headers, size_t headersSize, uint64_t fileSize, uint64_t& payloadEnd,
                    bool& signedFile, std::string& problem);

// The piece of a file that OpenPayload reads for the PE headers.
inline constexpr size_t PE_HEADER_READ = 4096;
// The size of pieces read while verifying and extracting.
inline constexpr size_t PAYLOAD_CHUNK = 1 << 20;

}  // namespace launcher
