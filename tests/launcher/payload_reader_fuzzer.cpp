// Fuzzes the launcher's payload reader on whole setup files: any bytes give a clear yes or no,
// never a read outside the file; what is accepted lies inside the file, back to back. Every
// accepted entry is extracted too (its checksum is checked only at its end, so any bytes reach
// the LZX decoding), and gives at most the size it announces.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "launcher/payload_extract.h"
#include "launcher/payload_reader.h"

namespace {

class Bytes : public launcher::ByteSource {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t offset, void* out, size_t size) override {
        if (offset > size_ || size_ - offset < size) return false;
        if (size) std::memcpy(out, data_ + offset, size);
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

struct Always : launcher::VerifyProgress {
    bool Continue(uint64_t) override { return true; }
};

struct Counting : launcher::ExtractTarget {
    bool Write(const uint8_t*, size_t size) override {
        written += size;
        return true;
    }
    bool Continue(uint64_t) override { return true; }
    uint64_t written = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes source(data, size);
    launcher::Payload payload;
    std::string problem;
    if (!launcher::OpenPayload(source, payload, problem)) {
        if (problem.empty()) __builtin_trap();
        return 0;
    }
    uint64_t end = payload.files.empty() ? 0 : payload.files.front().offset;
    for (const launcher::PayloadFile& file : payload.files) {
        if (file.offset != end || file.offset + file.size > size || file.name.empty()) __builtin_trap();
        end = file.offset + file.size;
    }
    Always progress;
    bool cancelled = false;
    launcher::VerifyPayload(source, payload, progress, cancelled, problem);
    for (const launcher::PayloadFile& file : payload.files) {
        Counting target;
        const launcher::ExtractResult result = launcher::ExtractEntry(source, file, target, problem);
        if (target.written > file.extractedSize) __builtin_trap();
        if (result == launcher::ExtractResult::Done && target.written != file.extractedSize) __builtin_trap();
    }
    return 0;
}
