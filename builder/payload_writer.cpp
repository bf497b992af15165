/*
 * Builds a self-extracting setup file: the launcher's bytes, then each payload entry's bytes, then
 * a directory describing the entries, then a fixed trailer. Everything is written through a
 * TemporaryOutput that replaces the target only on Commit. WriteSetupFile checks names and lengths
 * with CheckDescription before it creates anything. The installer and package entries are read
 * whole and offered to CompressEntry; every other entry is streamed by CopyInto. Directory offsets
 * are file offsets that start at the launcher's size and grow by each entry's stored size.
 */
#include "builder/payload_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "builder/compressor.h"
#include "format/cabinet_format.h"
#include "format/little_endian.h"
#include "format/safe_name.h"
#include "format/setup_payload.h"
#include "format/sha256.h"
#include "format/text_case.h"

#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace builder {
namespace {

namespace layout = format::payload;

constexpr size_t COPY_CHUNK = 1 << 20;
constexpr int TEMPORARY_NAME_ATTEMPTS = 100;
constexpr int NEW_FILE_MODE = 0755;  // setup.exe is a program

std::string Reason() { return std::strerror(errno); }

// The output while it is written: a temporary file beside the target, removed unless it was
// moved into place.
class TemporaryOutput {
public:
    TemporaryOutput() = default;
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;
    // Runs on every early return of WriteSetupFile: an open file is closed, and a file not yet
    // moved into place is deleted, so a failed build leaves nothing beside the target.
    ~TemporaryOutput() {
        if (file_) std::fclose(file_);
        if (!path_.empty()) std::remove(path_.c_str());
    }

    // Tries names made of the target, ".tmp" and eight hex digits, drawn from a generator seeded
    // with the device and the clock. O_EXCL makes open fail when the name already exists, so an
    // existing file is never reused or truncated. Only EEXIST moves on to the next name; any other
    // failure stops at once.
    bool Create(const std::string& target, std::string& error) {
        std::random_device device;
        std::mt19937_64 random(device() ^ static_cast<uint64_t>(
                                              std::chrono::steady_clock::now().time_since_epoch().count()));
        for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, ".tmp%08x", static_cast<unsigned>(random()));
            const std::string path = target + suffix;
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, NEW_FILE_MODE);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                error = "can't create " + path + ": " + Reason();
                return false;
            }
            // path_ is set before fdopen, so that if fdopen fails, the destructor still removes
            // the file just created.
            path_ = path;
            file_ = fdopen(fd, "wb");
            if (!file_) {
                error = "can't write " + path + ": " + Reason();
                close(fd);
                return false;
            }
            return true;
        }
        error = "can't find a free temporary name beside " + target;
        return false;
    }

    bool Write(const void* data, size_t size, std::string& error) {
        if (size != 0 && std::fwrite(data, 1, size, file_) != size) {
            error = "can't write " + path_ + ": " + Reason();
            return false;
        }
        return true;
    }

    // Closes the file and moves it to target, replacing what was there.
    bool Commit(const std::string& target, std::string& error) {
        // errno is saved right after the flush because fclose may overwrite it. The reported
        // reason is the flush's when the flush failed, and the close's otherwise. The stream is
        // always closed, and file_ is cleared so the destructor does not close it again.
        const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
        const int flushError = errno;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!flushed || !closed) {
            errno = flushed ? errno : flushError;
            error = "can't write " + path_ + ": " + Reason();
            return false;
        }
        std::error_code code;
        // std::filesystem::rename replaces an existing target. path_ is cleared only after the
        // rename succeeds, which stops the destructor from deleting the file now in place.
        std::filesystem::rename(path_, target, code);
        if (code) {
            error = "can't replace " + target + ": " + code.message();
            return false;
        }
        path_.clear();
        return true;
    }

private:
    std::string path_;
    FILE* file_ = nullptr;
};

// Copies a whole file into the output; its size and SHA-256 come from the bytes read.
bool CopyInto(TemporaryOutput& output, const std::string& source, uint64_t& size, format::Sha256Digest* digest,
              std::string& error) {
    // Reads in COPY_CHUNK pieces until fread returns zero, hashing and counting each piece before
    // writing it, so size and digest describe exactly the bytes sent. A read error is told apart
    // from end of file by ferror after the loop; a write error keeps its own message.
    FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) {
        error = "can't open " + source + ": " + Reason();
        return false;
    }
    std::vector<uint8_t> chunk(COPY_CHUNK);
    format::Sha256 hash;
    size = 0;
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(chunk.data(), 1, chunk.size(), in);
        if (got == 0) break;
        hash.Update(chunk.data(), got);
        size += got;
        if (!output.Write(chunk.data(), got, error)) {
            ok = false;
            break;
        }
    }
    if (ok && std::ferror(in)) {
        error = "can't read " + source + ": " + Reason();
        ok = false;
    }
    std::fclose(in);
    if (digest) *digest = hash.Finish();
    return ok;
}

// Reads with the same chunking as CopyInto, but into memory. bytes is cleared first, so an empty
// file gives an empty vector and true.
bool ReadWhole(const std::string& source, std::vector<uint8_t>& bytes, std::string& error) {
    FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) {
        error = "can't open " + source + ": " + Reason();
        return false;
    }
    bytes.clear();
    std::vector<uint8_t> chunk(COPY_CHUNK);
    for (size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), in)) != 0;)
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    const bool ok = !std::ferror(in);
    if (!ok) error = "can't read " + source + ": " + Reason();
    std::fclose(in);
    return ok;
}

// How one entry travels, and its bytes as stored when they are not the source file's.
struct StoredForm {
    layout::Method method = layout::Method::Stored;
    uint8_t windowBits = 0;
    std::vector<uint8_t> bytes;
};

// The smallest LZX window that holds the whole file (fewer position slots to code), at least
// the format's smallest.
int WindowBitsFor(uint64_t size) {
    // Widens from the smallest window until 2^bits reaches the size or the largest window is hit.
    // A 100,000-byte file gets 17 bits when the limits allow: 2^16 = 65,536 is too small and 2^17
    // = 131,072 holds it.
    int bits = format::cab::LZX_MIN_WINDOW_BITS;
    while (bits < format::cab::LZX_MAX_WINDOW_BITS && (uint64_t{1} << bits) < size) ++bits;
    return bits;
}

// The file as LZX frames (format/setup_payload.h), at the compressor's default (best) level.
// Stays stored when that is not smaller, or when a frame would not fit the format's limits.
bool CompressEntry(const std::vector<uint8_t>& raw, StoredForm& form, std::string& error) {
    // form is reset first, so every early return of true leaves the entry stored; false is kept
    // for a compressor failure. Empty files and files over the extracted-size limit are never
    // compressed.
    form = StoredForm{};
    if (raw.empty() || raw.size() > layout::LZX_MAX_EXTRACTED_SIZE) return true;
    const int windowBits = WindowBitsFor(raw.size());
    std::unique_ptr<FolderCompressor> compressor = MakeLzxCompressor(windowBits, 0, error);
    if (!compressor) return false;
    std::vector<CompressedBlock> blocks;
    if (!compressor->CompressFolder(raw, blocks, error)) return false;
    // Each frame covers LZX_FRAME_SIZE input bytes, rounded up: a file of two and a half frames
    // gives three, the last expecting half a frame. The entry stays stored on any mismatch: a
    // different block count, a block of the wrong input size, an empty block, or a block over
    // LZX_MAX_FRAME_BYTES.
    const size_t frames = (raw.size() + layout::LZX_FRAME_SIZE - 1) / layout::LZX_FRAME_SIZE;
    if (blocks.size() != frames) return true;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < frames; ++i) {
        const size_t expected = std::min<size_t>(layout::LZX_FRAME_SIZE, raw.size() - i * layout::LZX_FRAME_SIZE);
        if (blocks[i].uncompressedSize != expected || blocks[i].data.empty() ||
            blocks[i].data.size() > layout::LZX_MAX_FRAME_BYTES)
            return true;
        uint8_t header[layout::LZX_FRAME_HEADER];
        format::Store16(header, static_cast<uint16_t>(blocks[i].data.size()));
        bytes.insert(bytes.end(), header, header + sizeof header);
        bytes.insert(bytes.end(), blocks[i].data.begin(), blocks[i].data.end());
        // Stops as soon as the frames so far are no smaller than the whole file, since adding more
        // frames can only make the result larger.
        if (bytes.size() >= raw.size()) return true;
    }
    form.method = layout::Method::Lzx;
    form.windowBits = static_cast<uint8_t>(windowBits);
    form.bytes = std::move(bytes);
    return true;
}

void PutU16(std::vector<uint8_t>& out, uint16_t value) {
    uint8_t bytes[2];
    format::Store16(bytes, value);
    out.insert(out.end(), bytes, bytes + 2);
}

void PutU64(std::vector<uint8_t>& out, uint64_t value) {
    uint8_t bytes[8];
    format::Store64(bytes, value);
    out.insert(out.end(), bytes, bytes + 8);
}

// Writes a 16-bit length followed by the bytes, with no terminator. CheckDescription bounds the
// lengths against MAX_STRING_LENGTH and MAX_NAME_LENGTH before anything is written.
void PutString(std::vector<uint8_t>& out, const std::string& text) {
    PutU16(out, static_cast<uint16_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

bool CheckDescription(const LauncherInfo& info, const std::vector<PayloadEntry>& entries, std::string& error) {
    for (const std::string* text : {&info.applicationName, &info.applicationId, &info.packageName, &info.installerName}) {
        if (text->size() > layout::MAX_STRING_LENGTH) {
            error = "the text \"" + text->substr(0, 40) + "...\" is longer than " +
                    std::to_string(layout::MAX_STRING_LENGTH) + " bytes";
            return false;
        }
    }
    if (entries.size() > layout::MAX_ENTRY_COUNT) {
        error = "more than ";  // appended piece by piece: GCC 12 warns wrongly on one expression
        error += std::to_string(layout::MAX_ENTRY_COUNT);
        error += " files in the payload";
        return false;
    }
    bool package = false, installer = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].name;
        if (const format::NameProblem problem = format::CheckPlainFileName(name); problem != format::NameProblem::None) {
            error = "payload file name \"" + name + "\": " + format::DescribeNameProblem(problem);
            return false;
        }
        if (name.size() > layout::MAX_NAME_LENGTH) {
            error = "payload file name \"" + name + "\" is longer than " + std::to_string(layout::MAX_NAME_LENGTH) +
                    " bytes";
            return false;
        }
        // Names are compared without regard to case, so "Setup.pkg" and "SETUP.PKG" count as given
        // twice.
        for (size_t j = 0; j < i; ++j) {
            if (format::EqualsIgnoringCase(entries[j].name, name)) {
                error = "payload file name \"" + name + "\" is given twice";
                return false;
            }
        }
        package = package || format::EqualsIgnoringCase(name, info.packageName);
        installer = installer || format::EqualsIgnoringCase(name, info.installerName);
    }
    if (!installer) {
        error = "the payload has no file named \"" + info.installerName + "\" (the setup program)";
        return false;
    }
    if (!package) {
        error = "the payload has no file named \"" + info.packageName + "\" (the setup package)";
        return false;
    }
    return true;
}

}  // namespace

bool WriteSetupFile(const std::string& launcherPath, const LauncherInfo& info,
                    const std::vector<PayloadEntry>& entries, const std::string& outputPath,
                    std::string& error) {
    if (!CheckDescription(info, entries, error)) return false;
    TemporaryOutput output;
    if (!output.Create(outputPath, error)) return false;

    uint64_t launcherSize = 0;
    if (!CopyInto(output, launcherPath, launcherSize, nullptr, error)) return false;
    if (launcherSize == 0) {
        error = "the launcher " + launcherPath + " is empty";
        return false;
    }

    std::vector<uint8_t> directory;
    for (const std::string* text : {&info.applicationName, &info.applicationId, &info.packageName, &info.installerName})
        PutString(directory, *text);
    uint64_t offset = launcherSize;
    for (const PayloadEntry& entry : entries) {
        uint64_t size = 0, extractedSize = 0;
        format::Sha256Digest digest, extractedDigest;
        StoredForm form;
        // These two entries are read into memory so CompressEntry can try LZX. Other entries are
        // streamed unchanged, so their stored and extracted sizes and digests are the same.
        if (format::EqualsIgnoringCase(entry.name, info.installerName) ||
            format::EqualsIgnoringCase(entry.name, info.packageName)) {
            std::vector<uint8_t> raw;
            if (!ReadWhole(entry.sourcePath, raw, error)) return false;
            if (!CompressEntry(raw, form, error)) return false;
            extractedSize = raw.size();
            extractedDigest = format::Sha256::Of(raw.data(), raw.size());
            // When compression did not pay, the raw bytes themselves become the stored form, and
            // the size and digest are those of the file as it is.
            if (form.method == layout::Method::Stored) form.bytes = std::move(raw);
            size = form.bytes.size();
            digest = format::Sha256::Of(form.bytes.data(), form.bytes.size());
            if (!output.Write(form.bytes.data(), form.bytes.size(), error)) return false;
        } else {
            if (!CopyInto(output, entry.sourcePath, size, &digest, error)) return false;
            extractedSize = size;
            extractedDigest = digest;
        }
        // Each directory record holds the offset, stored size, stored digest, method, window bits,
        // extracted size and extracted digest, then the name as a length-prefixed string.
        PutU64(directory, offset);
        PutU64(directory, size);
        directory.insert(directory.end(), digest.begin(), digest.end());
        directory.push_back(static_cast<uint8_t>(form.method));
        directory.push_back(form.windowBits);
        PutU64(directory, extractedSize);
        directory.insert(directory.end(), extractedDigest.begin(), extractedDigest.end());
        PutString(directory, entry.name);
        // Entries sit back to back. With a 1,000-byte launcher and entries of 300 and 50 stored
        // bytes, they start at 1,000 and 1,300, and the directory starts at 1,350.
        offset += size;
    }
    if (directory.size() > layout::MAX_DIRECTORY_SIZE) {
        error = "the payload's directory is too large";
        return false;
    }
    if (!output.Write(directory.data(), directory.size(), error)) return false;

    // The trailer is zeroed first, so unset bytes are zero. Its fields give the format version,
    // its own size, where the payload and the directory begin, the directory's size and entry
    // count, and the directory's SHA-256.
    uint8_t trailer[layout::trailer::SIZE] = {};
    std::memcpy(trailer + layout::trailer::MAGIC, layout::TRAILER_MAGIC, sizeof layout::TRAILER_MAGIC);
    format::Store32(trailer + layout::trailer::VERSION, layout::FORMAT_VERSION);
    format::Store32(trailer + layout::trailer::TRAILER_SIZE, static_cast<uint32_t>(layout::trailer::SIZE));
    format::Store64(trailer + layout::trailer::PAYLOAD_OFFSET, launcherSize);
    format::Store64(trailer + layout::trailer::DIRECTORY_OFFSET, offset);
    format::Store32(trailer + layout::trailer::DIRECTORY_SIZE, static_cast<uint32_t>(directory.size()));
    format::Store32(trailer + layout::trailer::ENTRY_COUNT, static_cast<uint32_t>(entries.size()));
    const format::Sha256Digest directoryHash = format::Sha256::Of(directory.data(), directory.size());
    std::memcpy(trailer + layout::trailer::DIRECTORY_HASH, directoryHash.data(), directoryHash.size());
    if (!output.Write(trailer, sizeof trailer, error)) return false;
    return output.Commit(outputPath, error);
}

}  // namespace builder
