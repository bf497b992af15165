/*
 * Extracts one payload entry by streaming its stored bytes through a StoredReader, which hashes
 * and counts every byte it reads and asks the target whether to go on. ExtractEntry picks
 * CopyStored, which hands stored bytes straight to the target, or DecodeLzx, which reads frames of
 * a size header plus compressed bytes and writes each decoded frame. Only after a full pass is the
 * stored-byte hash compared, so Done needs both the decoded output and the stored bytes to match
 * the directory.
 */
#include "launcher/payload_extract.h"

#include <cstdlib>
#include <vector>

#include "cabinet/decoder.h"
#include "format/little_endian.h"
#include "format/setup_payload.h"

namespace launcher {
namespace {

namespace layout = format::payload;

std::string Number(uint64_t value) { return std::to_string(value); }

// Allocation callbacks handed to the cabinet decoder, whose sizes are 32-bit.
void* Allocate(uint32_t size) { return std::malloc(size); }
void Release(void* memory) { std::free(memory); }

// The cabinet reader's LZX decoder, for one stream.
class LzxStream {
public:
    LzxStream() = default;
    LzxStream(const LzxStream&) = delete;
    LzxStream& operator=(const LzxStream&) = delete;
    ~LzxStream() {
        if (handle_) LzxDecoder.destroy(handle_);
    }
    // Succeeds only when the decoder accepts a window of 1 << windowBits bytes, emits frames of
    // exactly LZX_FRAME_SIZE bytes, and takes inputs at least as large as the biggest frame
    // DecodeLzx allows, so the buffers there always suffice.
    bool Create(int windowBits) {
        const CabCallbacks callbacks = {Allocate, Release, nullptr, nullptr, nullptr, nullptr, nullptr};
        const CabDecoderConfig config = {uint32_t{1} << windowBits, 0};
        uint32_t maxOutput = layout::LZX_FRAME_SIZE, maxInput = 0;
        return LzxDecoder.create(&maxOutput, &config, &callbacks, &maxInput, &handle_) == DEC_OK &&
               maxOutput == layout::LZX_FRAME_SIZE && maxInput >= layout::LZX_MAX_FRAME_BYTES;
    }
    // One frame of exactly outputSize bytes.
    bool Frame(const uint8_t* input, uint32_t inputSize, uint8_t* output, uint32_t outputSize) {
        // produced starts as the output capacity; a decoder yielding fewer bytes than the frame
        // needs counts as failure.
        uint32_t produced = outputSize;
        return LzxDecoder.decompress(handle_, input, inputSize, output, &produced) == DEC_OK && produced == outputSize;
    }

private:
    CabDecoderHandle handle_ = nullptr;
};

// Reads the entry's bytes in order, hashing them and reporting progress.
class StoredReader {
public:
    StoredReader(ByteSource& source, const PayloadFile& file, ExtractTarget& target)
        : source_(source), file_(file), target_(target) {}
    // Callers never ask Read for more than Left(), so at_ stays within the entry and this never
    // wraps.
    uint64_t Left() const { return file_.size - at_; }
    // Every byte read, frame headers included, goes into hash_, so Matches covers the whole stored
    // entry; the target sees the running count of stored bytes, not decoded ones.
    ExtractResult Read(uint8_t* out, size_t size) {
        if (!source_.Read(file_.offset + at_, out, size)) return ExtractResult::ReadFailed;
        hash_.Update(out, size);
        at_ += size;
        return target_.Continue(at_) ? ExtractResult::Done : ExtractResult::Cancelled;
    }
    // After the last byte: the bytes read were those the directory vouches for.
    bool Matches() { return hash_.Finish() == file_.hash; }

private:
    ByteSource& source_;
    const PayloadFile& file_;
    ExtractTarget& target_;
    format::Sha256 hash_;
    uint64_t at_ = 0;
};

ExtractResult CopyStored(StoredReader& reader, ExtractTarget& target) {
    std::vector<uint8_t> chunk(PAYLOAD_CHUNK);
    while (reader.Left() > 0) {
        const size_t piece = reader.Left() < chunk.size() ? static_cast<size_t>(reader.Left()) : chunk.size();
        if (const ExtractResult read = reader.Read(chunk.data(), piece); read != ExtractResult::Done) return read;
        if (!target.Write(chunk.data(), piece)) return ExtractResult::WriteFailed;
    }
    return ExtractResult::Done;
}

ExtractResult DecodeLzx(StoredReader& reader, const PayloadFile& file, ExtractTarget& target, std::string& problem) {
    const std::string entryName = "entry \"" + file.name + "\"";
    format::Sha256 extracted;
    LzxStream stream;
    if (!stream.Create(file.windowBits)) {
        problem = entryName + ": no LZX decoder for a window of " + Number(file.windowBits) + " bits";
        return ExtractResult::Damaged;
    }
    std::vector<uint8_t> input(layout::LZX_MAX_FRAME_BYTES);
    std::vector<uint8_t> output(layout::LZX_FRAME_SIZE);
    for (uint64_t done = 0; done < file.extractedSize;) {
        // Frames are counted from 1 for messages: with done at two whole frames, this is frame 3.
        const uint64_t frame = done / layout::LZX_FRAME_SIZE + 1;
        uint8_t header[layout::LZX_FRAME_HEADER];
        if (reader.Left() < sizeof header) {
            problem = entryName + " ends before LZX frame " + Number(frame);
            return ExtractResult::Damaged;
        }
        if (const ExtractResult read = reader.Read(header, sizeof header); read != ExtractResult::Done) return read;
        // The first two header bytes give the frame's compressed size, little-endian.
        const uint32_t inputSize = format::Load16(header);
        // Checking against both the buffer size and Left keeps the read inside the input buffer
        // and inside the entry.
        if (inputSize == 0 || inputSize > layout::LZX_MAX_FRAME_BYTES || inputSize > reader.Left()) {
            problem = entryName + ": LZX frame " + Number(frame) + " gives its size as " + Number(inputSize) +
                      " bytes, with " + Number(reader.Left()) + " left";
            return ExtractResult::Damaged;
        }
        if (const ExtractResult read = reader.Read(input.data(), inputSize); read != ExtractResult::Done) return read;
        const uint64_t left = file.extractedSize - done;
        // Every frame decodes to a whole LZX_FRAME_SIZE except the last: with extractedSize one
        // frame plus 10 bytes, frame 1 yields a full frame and frame 2 yields 10.
        const uint32_t outputSize = left < layout::LZX_FRAME_SIZE ? static_cast<uint32_t>(left) : layout::LZX_FRAME_SIZE;
        if (!stream.Frame(input.data(), inputSize, output.data(), outputSize)) {
            problem = entryName + ": LZX frame " + Number(frame) + " does not decode";
            return ExtractResult::Damaged;
        }
        extracted.Update(output.data(), outputSize);
        if (!target.Write(output.data(), outputSize)) return ExtractResult::WriteFailed;
        done += outputSize;
    }
    // Stored bytes after the last needed frame belong to no frame and mark the entry damaged.
    if (reader.Left() != 0) {
        problem = entryName + " holds " + Number(reader.Left()) + " bytes after its last LZX frame";
        return ExtractResult::Damaged;
    }
    if (extracted.Finish() != file.extractedHash) {
        problem = entryName + " does not decode to the file it describes (" + Number(file.extractedSize) + " bytes)";
        return ExtractResult::Damaged;
    }
    return ExtractResult::Done;
}

}  // namespace

ExtractResult ExtractEntry(ByteSource& source, const PayloadFile& file, ExtractTarget& target, std::string& problem) {
    StoredReader reader(source, file, target);
    // Damaged from decoding is returned before the stored hash is checked, so changed stored bytes
    // that no longer decode report Damaged rather than Changed.
    const ExtractResult result = file.method == layout::Method::Lzx ? DecodeLzx(reader, file, target, problem)
                                                                    : CopyStored(reader, target);
    if (result != ExtractResult::Done) return result;
    return reader.Matches() ? ExtractResult::Done : ExtractResult::Changed;
}

}  // namespace launcher
