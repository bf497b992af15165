// Quantum: LZ77 whose literals, match lengths and match positions are coded by an adaptive
// arithmetic coder over eight frequency-sorted models. Every data block is one frame: the
// coder starts afresh with each, while the models, the window and the output position carry
// over until the folder is reset.
//
// The working state lives in the handle rather than in one process-wide set, so several
// decoders may exist at once; one decoder behaves exactly as the single shared set would.
#include <cstring>
#include <new>

#include "cabinet/decoder.h"
#include "cabinet/quantum/quantum_model.h"
#include "cabinet/quantum/quantum_window_file.h"

namespace {

using quantum::Model;
using quantum::kTables;

constexpr uint32_t kInputAllowance = 10240;

// Bits of one block, most significant bit of each byte first. Past the block's last byte
// it supplies 0 bits and remembers that it did.
struct BitInput {
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;
    uint32_t buffer = 0;      // unread bits, left-aligned
    int bits = 0;             // how many
    uint32_t paddingBits = 0; // zero bits appended after the block's end

    void Start(const uint8_t* data, uint32_t size) {
        next = data;
        end = data + size;
        buffer = 0;
        bits = 0;
        paddingBits = 0;
    }
    void Refill() {
        while (bits <= 24) {
            uint32_t byte = 0;
            if (next < end) byte = *next++;
            else paddingBits += 8;
            buffer |= byte << (24 - bits);
            bits += 8;
        }
    }
    uint32_t Bit() {
        if (bits == 0) Refill();
        const uint32_t b = buffer >> 31;
        buffer <<= 1;
        --bits;
        return b;
    }
    // k raw bits (k <= 24), first bit most significant.
    uint32_t Bits(int k) {
        if (k == 0) return 0;
        if (bits < k) Refill();
        const uint32_t v = buffer >> (32 - k);
        buffer <<= k;
        bits -= k;
        return v;
    }
    // True once a bit from beyond the block has been consumed.
    bool Exhausted() const { return paddingBits > static_cast<uint32_t>(bits); }
};

struct QuantumHandle {
    uint32_t signature;
    CabCallbacks callbacks;
    uint32_t maxUncompressed;
    int32_t cpuType;  // kept, never read

    int windowBits;
    uint32_t windowSize;
    uint32_t windowMask;
    uint8_t* window;         // memory mode; null in file mode
    quantum::WindowFile file;

    uint32_t outputPosition;  // bytes decoded since the last reset

    // One frame.
    uint8_t* output;
    uint32_t produced;
    uint32_t remaining;
    uint16_t low, high, code;
    BitInput in;
    bool matchOverrun;
    bool windowFileFailed;

    Model models[quantum::kModelCount];
};

// --- the arithmetic coder --------------------------------------------------------------

inline void Renormalise(QuantumHandle& q) {
    uint32_t low = q.low, high = q.high, code = q.code;
    for (;;) {
        if (((low ^ high) & 0x8000) == 0) {
        } else if ((low & 0x4000) != 0 && (high & 0x4000) == 0) {
            code ^= 0x4000;
            low &= 0x3FFF;
            high |= 0x4000;
        } else {
            break;
        }
        low = (low << 1) & 0xFFFF;
        high = ((high << 1) | 1) & 0xFFFF;
        code = ((code << 1) | q.in.Bit()) & 0xFFFF;
    }
    q.low = static_cast<uint16_t>(low);
    q.high = static_cast<uint16_t>(high);
    q.code = static_cast<uint16_t>(code);
}

uint32_t DecodeSymbol(QuantumHandle& q, Model& m) {
    const uint32_t total = m.cumFreq[0];
    const uint32_t low = q.low;
    const uint32_t range = static_cast<uint32_t>(q.high) - low + 1;
    const int target = static_cast<int16_t>(
        static_cast<uint16_t>(((static_cast<uint32_t>(q.code) - low + 1) * total - 1) / range));
    // Valid data always finds an entry; damaged data may ask for a target below every
    // entry, which stops at the last real one.
    int i = 0;
    const int last = m.count - 1;
    while (i < last && static_cast<int>(m.cumFreq[i + 1]) > target) ++i;
    const uint32_t symbol = m.symbol[i];
    q.high = static_cast<uint16_t>(low + (m.cumFreq[i] * range) / total - 1);
    q.low = static_cast<uint16_t>(low + (m.cumFreq[i + 1] * range) / total);
    Renormalise(q);
    quantum::UpdateModel(m, i);
    return symbol;
}

// --- memory mode ---------------------------------------------------------------------------
// The frame is decoded straight into the output; window bytes from before the frame are
// read from the window, and the frame's bytes go into the window when it ends.

inline void MemoryLiteral(QuantumHandle& q, uint8_t byte) {
    q.output[q.produced++] = byte;
    --q.remaining;
    ++q.outputPosition;
}

void MemoryMatch(QuantumHandle& q, uint32_t offset, uint32_t length) {
    uint8_t* out = q.output + q.produced;
    uint32_t n = length;
    if (offset > q.produced) {
        // The first bytes come from the window, before the frame began.
        uint32_t fromWindow = offset - q.produced;
        if (fromWindow > n) fromWindow = n;
        uint32_t source = (q.outputPosition - offset) & q.windowMask;
        for (uint32_t k = 0; k < fromWindow; ++k) {
            *out++ = q.window[source];
            source = (source + 1) & q.windowMask;
        }
        n -= fromWindow;
    }
    const uint8_t* from = out - offset;
    if (offset >= n) {
        std::memcpy(out, from, n);
    } else {
        for (uint32_t k = 0; k < n; ++k) out[k] = from[k];
    }
    q.produced += length;
    q.remaining -= length;
    q.outputPosition += length;
}

// Puts the bytes produced in this frame into the window.
void StoreFrameInWindow(QuantumHandle& q, uint32_t frameStart) {
    uint32_t n = q.produced;
    const uint8_t* from = q.output;
    uint32_t at = frameStart;
    if (n > q.windowSize) {  // only the last window's worth survives
        from += n - q.windowSize;
        at += n - q.windowSize;
        n = q.windowSize;
    }
    at &= q.windowMask;
    const uint32_t first = n < q.windowSize - at ? n : q.windowSize - at;
    std::memcpy(q.window + at, from, first);
    std::memcpy(q.window, from + first, n - first);
}

// --- file mode ---------------------------------------------------------------------------

void FileFailed(QuantumHandle& q) {
    q.windowFileFailed = true;
    q.remaining = 0;
}

// Moves to the next output page once the current one is full.
bool AdvanceOutputPage(QuantumHandle& q) {
    quantum::WindowFile& wf = q.file;
    if (wf.outputOffset < wf.pageBytes) return true;
    const uint32_t next = wf.outputPage + 1 == wf.windowPages ? 0 : wf.outputPage + 1;
    // The full page is no longer the output page: it may be the one written back to make
    // room. (Protecting it would fail valid data once source pages pushed it to the tail.)
    wf.output = nullptr;
    quantum::WindowPage* page = quantum::FetchPage(wf, next, true);
    if (page == nullptr) return false;
    wf.output = page;
    wf.outputPage = next;
    wf.outputOffset = 0;
    return true;
}

void FileLiteral(QuantumHandle& q, uint8_t byte) {
    q.output[q.produced++] = byte;
    --q.remaining;
    ++q.outputPosition;
    quantum::WindowFile& wf = q.file;
    wf.output->data[wf.outputOffset++] = byte;
    if (!AdvanceOutputPage(q)) FileFailed(q);
}

void FileMatch(QuantumHandle& q, uint32_t offset, uint32_t length) {
    quantum::WindowFile& wf = q.file;
    uint32_t source = (q.outputPosition - offset) & q.windowMask;
    q.remaining -= length;
    q.outputPosition += length;
    if (quantum::FetchPage(wf, wf.outputPage, false) == nullptr) {
        FileFailed(q);
        return;
    }
    while (length > 0) {
        const quantum::WindowPage* page = quantum::FetchPage(wf, source / wf.pageBytes, false);
        if (page == nullptr) {
            FileFailed(q);
            return;
        }
        const uint32_t sourceOffset = source % wf.pageBytes;
        uint32_t n = length;
        if (n > wf.pageBytes - wf.outputOffset) n = wf.pageBytes - wf.outputOffset;
        if (n > wf.pageBytes - sourceOffset) n = wf.pageBytes - sourceOffset;
        for (uint32_t k = 0; k < n; ++k) {
            const uint8_t byte = page->data[sourceOffset + k];
            wf.output->data[wf.outputOffset + k] = byte;
            q.output[q.produced + k] = byte;
        }
        q.produced += n;
        wf.outputOffset += n;
        source = (source + n) & q.windowMask;
        length -= n;
        if (!AdvanceOutputPage(q)) {
            FileFailed(q);
            return;
        }
    }
}

// --- frames ------------------------------------------------------------------------------

template <bool kFileMode>
void DecodeItems(QuantumHandle& q) {
    Model* models = q.models;
    while (q.remaining != 0 && !q.in.Exhausted()) {
        const uint32_t selector = DecodeSymbol(q, models[quantum::kSelector]);
        if (selector < 4) {
            const uint32_t t = DecodeSymbol(q, models[quantum::kLiteral0 + selector]);
            const auto byte = static_cast<uint8_t>(t + 64 * selector);
            if constexpr (kFileMode) FileLiteral(q, byte); else MemoryLiteral(q, byte);
            continue;
        }
        uint32_t length;
        int positionModel;
        if (selector == 4) {
            length = 3;
            positionModel = quantum::kPosition3;
        } else if (selector == 5) {
            length = 4;
            positionModel = quantum::kPosition4;
        } else {
            const uint32_t slot = DecodeSymbol(q, models[quantum::kLength]);
            length = kTables.lengthBase[slot] + q.in.Bits(kTables.lengthExtra[slot]) +
                     quantum::kLongMatchMin;
            positionModel = quantum::kPositionLong;
        }
        const uint32_t slot = DecodeSymbol(q, models[positionModel]);
        const uint32_t offset = kTables.positionBase[slot] + q.in.Bits(kTables.positionExtra[slot]) + 1;
        if (length > q.remaining) {  // a match never crosses the end of a frame
            q.matchOverrun = true;
            q.remaining = 0;
            break;
        }
        if constexpr (kFileMode) FileMatch(q, offset, length); else MemoryMatch(q, offset, length);
    }
}

bool DecodeFrame(QuantumHandle& q, const uint8_t* input, uint32_t inputSize, uint8_t* output,
                 uint32_t size) {
    q.output = output;
    q.produced = 0;
    q.remaining = size;
    q.matchOverrun = false;
    q.in.Start(input, inputSize);
    q.low = 0;
    q.high = 0xFFFF;
    q.code = static_cast<uint16_t>(q.in.Bits(16));
    const uint32_t frameStart = q.outputPosition;
    if (q.window != nullptr) {
        DecodeItems<false>(q);
        StoreFrameInWindow(q, frameStart);
    } else if (!q.windowFileFailed) {
        // After a window-file failure nothing is decoded until the next reset.
        DecodeItems<true>(q);
    }
    return !q.in.Exhausted() && !q.matchOverrun && !q.windowFileFailed;
}

// --- the interface -----------------------------------------------------------------------

QuantumHandle* Checked(CabDecoderHandle handle) {
    auto* q = static_cast<QuantumHandle*>(handle);
    if (q == nullptr || q->signature != QUANTUM_SIGNATURE) return nullptr;
    return q;
}

void ResetState(QuantumHandle& q) {
    q.outputPosition = 0;
    q.windowFileFailed = false;
    quantum::InitModels(q.models, q.windowBits);
}

// Memory first; a window file through the open callback when memory fails.
bool SetUpWindow(QuantumHandle& q) {
    q.outputPosition = 0;
    q.matchOverrun = false;
    q.windowFileFailed = false;
    q.window = static_cast<uint8_t*>(q.callbacks.alloc(q.windowSize));
    if (q.window != nullptr) {
        // A window that has not been written yet reads as zeros, never as stale memory.
        std::memset(q.window, 0, q.windowSize);
        return true;
    }
    return quantum::OpenWindowFile(q.file, &q.callbacks, q.windowBits);
}

int Create(uint32_t* maxUncompressed, const CabDecoderConfig* config, const CabCallbacks* callbacks,
           uint32_t* compressedSize, CabDecoderHandle* handle) {
    if (maxUncompressed == nullptr || config == nullptr || compressedSize == nullptr)
        return DEC_BAD_PARAMETER;
    const uint32_t bits = config->window;
    if (bits < quantum::kMinWindowBits || bits > quantum::kMaxWindowBits) return DEC_BAD_PARAMETER;
    if (*maxUncompressed == 0 || *maxUncompressed > CAB_BLOCK_SIZE) *maxUncompressed = CAB_BLOCK_SIZE;
    *compressedSize = *maxUncompressed + kInputAllowance;
    if (handle == nullptr) return DEC_OK;
    if (callbacks == nullptr || callbacks->alloc == nullptr || callbacks->free == nullptr)
        return DEC_BAD_PARAMETER;

    void* memory = callbacks->alloc(sizeof(QuantumHandle));
    if (memory == nullptr) return DEC_NO_MEMORY;
    auto* q = new (memory) QuantumHandle{};
    q->callbacks = *callbacks;
    q->maxUncompressed = *maxUncompressed;
    q->cpuType = config->second;
    q->signature = QUANTUM_SIGNATURE;
    q->windowBits = static_cast<int>(bits);
    q->windowSize = 1u << bits;
    q->windowMask = q->windowSize - 1;
    if (!SetUpWindow(*q)) {
        q->signature = 0;
        callbacks->free(q);
        return DEC_NO_MEMORY;
    }
    ResetState(*q);
    *handle = q;
    return DEC_OK;
}

int Decompress(CabDecoderHandle handle, const uint8_t* input, uint32_t inputSize, uint8_t* output,
               uint32_t* outputSize) {
    QuantumHandle* q = Checked(handle);
    if (q == nullptr) return DEC_BAD_HANDLE;
    if (outputSize == nullptr || *outputSize > q->maxUncompressed) return DEC_TOO_LARGE;
    if ((input == nullptr && inputSize != 0) || (output == nullptr && *outputSize != 0))
        return DEC_DATA_ERROR;
    return DecodeFrame(*q, input, inputSize, output, *outputSize) ? DEC_OK : DEC_DATA_ERROR;
}

int Reset(CabDecoderHandle handle) {
    QuantumHandle* q = Checked(handle);
    if (q == nullptr) return DEC_BAD_HANDLE;
    ResetState(*q);
    // A page cache whose first page can't be fetched fails the next frame.
    if (q->window == nullptr && !quantum::ResetWindowFile(q->file)) q->windowFileFailed = true;
    return DEC_OK;
}

int Destroy(CabDecoderHandle handle) {
    QuantumHandle* q = Checked(handle);
    if (q == nullptr) return DEC_BAD_HANDLE;
    if (q->window != nullptr) q->callbacks.free(q->window);
    else quantum::CloseWindowFile(q->file);
    q->signature = 0;
    const CabFreeFn release = q->callbacks.free;
    q->~QuantumHandle();
    release(q);
    return DEC_OK;
}

}  // namespace

const CabDecoder QuantumDecoder = {Create, Decompress, Reset, Destroy};
