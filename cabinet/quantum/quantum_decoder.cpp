// Quantum: LZ77 whose literals, match lengths and match positions are coded by an adaptive
// arithmetic coder over eight frequency-sorted models. Every data block is one frame: the
// coder starts afresh with each, while the models, the window and the output position carry
// over until the folder is reset.
//
// The working state lives in the handle rather than in one process-wide set, so several
// decoders may exist at once; one decoder behaves exactly as the single shared set would.
#include <bit>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cabinet/decoder.h"
#include "cabinet/quantum/quantum_window_file.h"
#include "format/little_endian.h"
#include "format/quantum_model.h"

namespace {

using quantum::Model;
using quantum::TABLES;

constexpr uint32_t SHORT_COPY = 8;  // bytes one load moves in a short match copy

// Bits of one block, most significant bit of each byte first. Past the block's last byte
// it supplies 0 bits and remembers that it did.
struct BitInput {
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;
    uint64_t buffer = 0;      // unread bits, left-aligned
    int bits = 0;             // how many
    uint32_t paddingBits = 0; // zero bits appended after the block's end

    void Start(const uint8_t* data, uint32_t size) {
        next = data;
        end = data + size;
        buffer = 0;
        bits = 0;
        paddingBits = 0;
    }
    // Leaves at least 33 bits in the buffer.
    void Refill() {
        if (end - next >= 4) {
            const uint64_t word = (uint64_t{next[0]} << 24) | (uint64_t{next[1]} << 16) |
                                  (uint64_t{next[2]} << 8) | next[3];
            next += 4;
            buffer |= word << (32 - bits);
            bits += 32;
            return;
        }
        while (bits <= 32) {
            uint64_t byte = 0;
            if (next < end) byte = *next++;
            else paddingBits += 8;
            buffer |= byte << (56 - bits);
            bits += 8;
        }
    }
    // Away from the block's end: at least 56 bits with one load and no loop or branch. The
    // buffer may then hold, below its counted bits, the true bits that follow; a later
    // refill ORs the same bits there again.
    static constexpr int FAST_LOAD_BYTES = 8;
    void RefillFast() {
        buffer |= __builtin_bswap64(format::Load64(next)) >> bits;
        next += (63 - bits) >> 3;
        bits |= 56;
    }
    // k raw bits (k <= 32), first bit most significant.
    uint32_t Bits(int k) {
        if (end - next >= FAST_LOAD_BYTES) RefillFast();
        else if (bits < k) Refill();
        const auto v = static_cast<uint32_t>((buffer >> 32) >> (32 - k));  // 0 for k == 0
        buffer <<= k;
        bits -= k;
        return v;
    }
    // True once a bit from beyond the block has been consumed.
    bool Exhausted() const { return paddingBits > static_cast<uint32_t>(bits); }
};

// The arithmetic decoder's state: the interval [low, high] and the code, 16-bit values.
struct Coder {
    uint32_t low;
    uint32_t high;
    uint32_t code;
    BitInput in;
};
using quantum::CODE_BITS;
using quantum::CODE_MASK;
using quantum::CODE_TOP_BIT;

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
    Coder coder;
    bool matchOverrun;
    bool windowFileFailed;

    Model models[quantum::MODEL_COUNT];
};

// --- the arithmetic coder ---------------------------------------------------------------

// Shifts while the top bits of low and high agree, then while the interval straddles the
// middle (low 01..., high 10...), which flips the code's second bit before each shift. Both
// runs are taken in one step each: k agreeing top bits are the leading zeros of low ^ high;
// k straddling steps are the ones of low & ~high from bit 14 down, and together they clear
// low's top bit, set high's, and flip the code's top bit once. The code takes the bits of
// both runs in one read.
inline int LeadingZeros16(uint32_t v) { return std::countl_zero(static_cast<uint16_t>(v)); }

inline void Renormalise(Coder& c) {
    const uint32_t low = c.low, high = c.high;
    // After the agreeing bits are shifted out, low & ~high is (low & ~high) shifted alike:
    // the bits shifted in are 0 in low.
    const int agree = LeadingZeros16(low ^ high);
    const int straddle = LeadingZeros16(~((low & ~high) << (agree + 1)));
    const int k = agree + straddle;
    const uint32_t top = straddle > 0 ? CODE_TOP_BIT : 0;
    c.low = (low << k) & CODE_MASK & ~top;
    c.high = (((high << k) | ((1u << k) - 1)) & CODE_MASK) | top;
    c.code = (((c.code << k) | c.in.Bits(k)) & CODE_MASK) ^ top;
}

// Division by a model's total as a multiplication: for d < 4096 and a <= d * 65536,
// (a * ceil(2^40 / d)) >> 40 is exactly a / d (the error a * frac / 2^40 stays below 1 / d).
// The table is worked out when the first decoder is made rather than stored: 32 KB of
// constants would travel inside every setup program.
struct Reciprocals {
    uint64_t of[4096];
};
Reciprocals g_reciprocals;  // filled by FillReciprocals before any decoding
void FillReciprocals() {
    static const bool filled = [] {
        for (uint64_t d = 1; d < 4096; ++d) g_reciprocals.of[d] = ((uint64_t{1} << 40) + d - 1) / d;
        return true;
    }();
    (void)filled;
}
static_assert(quantum::RESCALE_ABOVE + quantum::INCREMENT < 4096);

inline uint32_t DivideByTotal(uint32_t a, uint32_t total) {
    return static_cast<uint32_t>((a * g_reciprocals.of[total]) >> 40);
}

// range * ceil(2^40 / total), so that (f * scale) >> 40 is (f * range) / total for every
// f <= total with one multiplication once f is known: f * ceil(2^40 / total) stays within
// 2^40 + total, and times range < 2^17 within 64 bits.
inline uint64_t ScaleOf(uint32_t range, uint32_t total) { return range * g_reciprocals.of[total]; }
inline uint32_t Scaled(uint32_t f, uint64_t scale) { return static_cast<uint32_t>((f * scale) >> 40); }

// The groups of entries a model's search scans: enough for its symbols, the sentinel being
// 0 like the entries past it. The three position models share the largest size.
constexpr int GroupsFor(int symbols) { return (symbols + quantum::CUM_FREQ_GROUP - 1) / quantum::CUM_FREQ_GROUP; }
constexpr int SELECTOR_GROUPS = GroupsFor(quantum::SELECTOR_SYMBOLS);
constexpr int LITERAL_GROUPS = GroupsFor(quantum::LITERAL_SYMBOLS);
constexpr int LENGTH_GROUPS = GroupsFor(quantum::LENGTH_SLOTS);
constexpr int POSITION_GROUPS = GroupsFor(quantum::POSITION_SLOTS);

// The entry that holds the code is found without dividing: with x = (code - low + 1) * total
// - 1, entry i holds it when cumFreq[i] * range > x >= cumFreq[i + 1] * range, and the
// entries with cumFreq * range > x are 0 to i (the frequencies strictly decrease). Counts
// them; x < 2^28 and range < 2^16, so every product fits 28 bits.
template <int GROUPS>
inline int CountAbove(const Model& m, uint32_t x, uint32_t range) {
    const uint16_t* const cf = m.cumFreq;
    if constexpr (GROUPS == 1) {
        // The selector's model, a group of its own: quicker in scalar registers, where x is
        // made (the vector unit's road there and back is longer than eight products).
        int n = 0;
        for (int j = 0; j < quantum::CUM_FREQ_GROUP; ++j) n += cf[j] * range > x;
        return n;
    }
#if defined(__SSE2__)
    // Products in 16-bit halves, put together as 32-bit lanes and compared with x there
    // (both below 2^28, so signed compares serve). The entries past the sentinel are 0 and
    // never count, so whole pairs of groups are scanned (64 entries at most: a literal
    // model's sentinel is its 65th).
    static_assert(quantum::MAX_SYMBOLS <= 64 && quantum::CUM_FREQ_ENTRIES >= 64);
    const __m128i r = _mm_set1_epi16(static_cast<int16_t>(range));
    const __m128i xs = _mm_set1_epi32(static_cast<int32_t>(x));
    const auto above = [&](const uint16_t* p) {
        const __m128i f = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i high = _mm_mulhi_epu16(f, r);
        const __m128i low = _mm_mullo_epi16(f, r);
        return _mm_packs_epi32(_mm_cmpgt_epi32(_mm_unpacklo_epi16(low, high), xs),
                               _mm_cmpgt_epi32(_mm_unpackhi_epi16(low, high), xs));
    };
    uint64_t mask = 0;  // one bit per entry
    for (int g = 0; g < GROUPS; g += 2) {
        const __m128i first = above(cf + g * quantum::CUM_FREQ_GROUP);
        const __m128i pair = g + 1 < GROUPS ? _mm_packs_epi16(first, above(cf + (g + 1) * quantum::CUM_FREQ_GROUP))
                                            : _mm_packs_epi16(first, _mm_setzero_si128());
        mask |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(pair))} << (g * quantum::CUM_FREQ_GROUP);
    }
    return std::countr_one(mask);
#else
    int n = 0;
    while (cf[n] * range > x) ++n;
    return n;
#endif
}

// Gives entries 0 to n - 1 their increment. Every group of the model is visited, so that
// the loop ends the same way whichever entry was coded.
template <int GROUPS>
inline void IncrementFirst(Model& m, int n) {
    uint16_t* const cf = m.cumFreq;
#if defined(__SSE2__)
    const __m128i count = _mm_set1_epi16(static_cast<int16_t>(n));
    const __m128i increment = _mm_set1_epi16(static_cast<int16_t>(quantum::INCREMENT));
    const __m128i step = _mm_set1_epi16(quantum::CUM_FREQ_GROUP);
    __m128i index = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    for (int g = 0; g < GROUPS; ++g) {
        auto* const p = reinterpret_cast<__m128i*>(cf + g * quantum::CUM_FREQ_GROUP);
        const __m128i below = _mm_cmpgt_epi16(count, index);
        _mm_store_si128(p, _mm_add_epi16(_mm_load_si128(p), _mm_and_si128(below, increment)));
        index = _mm_add_epi16(index, step);
    }
#else
    for (int i = 0; i < n; ++i) cf[i] = static_cast<uint16_t>(cf[i] + quantum::INCREMENT);
#endif
}

// The road for the interval of the whole code space (range 2^16) and for damaged data (the
// code lies outside [low, high]). Finds the entry one product at a time, and for damaged
// data the way the usual road would with the products and the target wrapping in 32 and 16
// bits; gives the entries passed over their increment.
inline int FindEntrySlow(Model& m, uint32_t code, uint32_t low, uint32_t range) {
    uint16_t* cf = m.cumFreq;
    const int last = m.count - 1;
    const uint32_t total = cf[0];
    int i = 0;
    if (code >= low) {
        const uint32_t scaled = (code - low + 1) * total - 1;
        while (cf[i + 1] * range > scaled) cf[i++] += quantum::INCREMENT;
        return i;
    }
    const int target =
        static_cast<int16_t>(static_cast<uint16_t>(((code - low + 1) * total - 1) / range));
    while (i < last && static_cast<int>(cf[i + 1]) > target) cf[i++] += quantum::INCREMENT;
    return i;
}

// Inlined into the item loop, so that the coder's state stays in registers from symbol to
// symbol.
template <int GROUPS>
[[gnu::always_inline]] inline uint32_t DecodeSymbol(Coder& c, Model& m) {
    const uint32_t total = m.cumFreq[0];
    const uint32_t low = c.low;
    const uint32_t range = c.high - low + 1;
    const uint64_t scale = ScaleOf(range, total);  // while the entry is searched
    int i;
    uint32_t upper;
    uint32_t lower;
    if (c.code >= low && c.code <= c.high && range <= CODE_MASK) [[likely]] {
        // Both bounds are read before any entry is incremented.
        const int n = CountAbove<GROUPS>(m, (c.code - low + 1) * total - 1, range);
        i = n - 1;
        upper = m.cumFreq[i];
        lower = m.cumFreq[i + 1];
        IncrementFirst<GROUPS>(m, n);
    } else {
        i = FindEntrySlow(m, c.code, low, range);
        upper = m.cumFreq[i];
        m.cumFreq[i] = static_cast<uint16_t>(upper + quantum::INCREMENT);
        lower = m.cumFreq[i + 1];
    }
    const uint32_t symbol = m.symbol[i];
    if (range <= CODE_MASK + 1) [[likely]] {
        c.high = (low + Scaled(upper, scale) - 1) & CODE_MASK;
        c.low = (low + Scaled(lower, scale)) & CODE_MASK;
    } else {  // a damaged interval (high below low): the products wrap in 32 bits
        c.high = (low + DivideByTotal(upper * range, total) - 1) & CODE_MASK;
        c.low = (low + DivideByTotal(lower * range, total)) & CODE_MASK;
    }
    Renormalise(c);
    // Entry 0, the total, took its increment on either road.
    if (total + quantum::INCREMENT > quantum::RESCALE_ABOVE) [[unlikely]] quantum::RescaleModel(m);
    return symbol;
}

// --- memory mode ---------------------------------------------------------------------------
// The frame is decoded straight into the output; window bytes from before the frame are
// read from the window, and the frame's bytes go into the window when it ends.

static_assert(quantum::MAX_MATCH < (1u << format::cab::QUANTUM_MIN_WINDOW_BITS));

// Copies n bytes from a source that ends at or before the target begins. The short matches
// that make up most of them take two loads and two stores, a head and a tail that may
// overlap, both read before either is written.
inline void CopyApart(uint8_t* out, const uint8_t* from, uint32_t n) {
    if (n >= SHORT_COPY && n <= 2 * SHORT_COPY) {
        uint64_t head, tail;
        std::memcpy(&head, from, SHORT_COPY);
        std::memcpy(&tail, from + n - SHORT_COPY, SHORT_COPY);
        std::memcpy(out, &head, SHORT_COPY);
        std::memcpy(out + n - SHORT_COPY, &tail, SHORT_COPY);
    } else if (n >= SHORT_COPY / 2 && n < SHORT_COPY) {
        uint32_t head, tail;
        std::memcpy(&head, from, SHORT_COPY / 2);
        std::memcpy(&tail, from + n - SHORT_COPY / 2, SHORT_COPY / 2);
        std::memcpy(out, &head, SHORT_COPY / 2);
        std::memcpy(out + n - SHORT_COPY / 2, &tail, SHORT_COPY / 2);
    } else if (n == 3) {
        out[0] = from[0];
        out[1] = from[1];
        out[2] = from[2];
    } else {
        std::memcpy(out, from, n);
    }
}

// Copies a match of `length` bytes from `offset` back to output[produced]; `position` is the
// output's position in the stream.
void MemoryMatch(const QuantumHandle& q, uint8_t* output, uint32_t produced, uint32_t position,
                 uint32_t offset, uint32_t length) {
    uint8_t* out = output + produced;
    uint32_t n = length;
    if (offset > produced) {
        // The first bytes come from the window, before the frame began.
        uint32_t fromWindow = offset - produced;
        if (fromWindow > n) fromWindow = n;
        // A match is shorter than the smallest window, so the bytes lie in at most two
        // runs: up to the window's end, then from its start.
        const uint32_t source = (position - offset) & q.windowMask;
        const uint32_t first = fromWindow < q.windowSize - source ? fromWindow : q.windowSize - source;
        CopyApart(out, q.window + source, first);
        std::memcpy(out + first, q.window, fromWindow - first);
        out += fromWindow;
        n -= fromWindow;
    }
    const uint8_t* from = out - offset;
    if (offset >= n) {
        CopyApart(out, from, n);
    } else if (offset == 1) {  // a run of one byte, the usual overlapping match
        std::memset(out, from[0], n);
    } else {
        for (uint32_t k = 0; k < n; ++k) out[k] = from[k];
    }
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

// The coder and the frame's counters are local while items are decoded, so that they stay
// in registers while output bytes are written; file mode hands the counters to its page
// functions and back.
template <bool FILE_MODE>
void DecodeItems(QuantumHandle& q) {
    Model* models = q.models;
    Coder c = q.coder;
    uint8_t* const output = q.output;
    uint32_t produced = q.produced, remaining = q.remaining, position = q.outputPosition;
    const auto handOver = [&] {
        q.produced = produced;
        q.remaining = remaining;
        q.outputPosition = position;
    };
    const auto takeBack = [&] {
        produced = q.produced;
        remaining = q.remaining;
        position = q.outputPosition;
    };
    while (remaining != 0 && !c.in.Exhausted()) {
        const uint32_t selector = DecodeSymbol<SELECTOR_GROUPS>(c, models[quantum::SELECTOR]);
        if (selector < quantum::LITERAL_MODELS) {
            const uint32_t t = DecodeSymbol<LITERAL_GROUPS>(c, models[quantum::LITERAL_0 + selector]);
            const auto byte = static_cast<uint8_t>(t + quantum::LITERAL_SYMBOLS * selector);
            if constexpr (FILE_MODE) {
                handOver();
                FileLiteral(q, byte);
                takeBack();
            } else {
                output[produced++] = byte;
                --remaining;
                ++position;
            }
            continue;
        }
        uint32_t length;
        int positionModel;
        if (selector == quantum::SELECTOR_MATCH_3) {
            length = quantum::MATCH_3;
            positionModel = quantum::POSITION_3;
        } else if (selector == quantum::SELECTOR_MATCH_4) {
            length = quantum::MATCH_4;
            positionModel = quantum::POSITION_4;
        } else {
            const uint32_t slot = DecodeSymbol<LENGTH_GROUPS>(c, models[quantum::LENGTH]);
            length = TABLES.lengthBase[slot] + c.in.Bits(TABLES.lengthExtra[slot]) +
                     quantum::LONG_MATCH_MIN;
            positionModel = quantum::POSITION_LONG;
        }
        const uint32_t slot = DecodeSymbol<POSITION_GROUPS>(c, models[positionModel]);
        const uint32_t offset = TABLES.positionBase[slot] + c.in.Bits(TABLES.positionExtra[slot]) + 1;
        if (length > remaining) {  // a match never crosses the end of a frame
            q.matchOverrun = true;
            remaining = 0;
            break;
        }
        if constexpr (FILE_MODE) {
            handOver();
            FileMatch(q, offset, length);
            takeBack();
        } else {
            MemoryMatch(q, output, produced, position, offset, length);
            produced += length;
            remaining -= length;
            position += length;
        }
    }
    handOver();
    q.coder = c;
}

bool DecodeFrame(QuantumHandle& q, const uint8_t* input, uint32_t inputSize, uint8_t* output,
                 uint32_t size) {
    q.output = output;
    q.produced = 0;
    q.remaining = size;
    q.matchOverrun = false;
    Coder& c = q.coder;
    c.in.Start(input, inputSize);
    c.low = 0;
    c.high = CODE_MASK;
    c.code = c.in.Bits(CODE_BITS);
    const uint32_t frameStart = q.outputPosition;
    if (q.window != nullptr) {
        DecodeItems<false>(q);
        StoreFrameInWindow(q, frameStart);
    } else if (!q.windowFileFailed) {
        // After a window-file failure nothing is decoded until the next reset.
        DecodeItems<true>(q);
    }
    return !c.in.Exhausted() && !q.matchOverrun && !q.windowFileFailed;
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
    if (bits < format::cab::QUANTUM_MIN_WINDOW_BITS || bits > format::cab::QUANTUM_MAX_WINDOW_BITS)
        return DEC_BAD_PARAMETER;
    if (*maxUncompressed == 0 || *maxUncompressed > format::cab::BLOCK_SIZE) *maxUncompressed = format::cab::BLOCK_SIZE;
    *compressedSize = *maxUncompressed + quantum::BLOCK_INPUT_ALLOWANCE;
    if (handle == nullptr) return DEC_OK;
    if (callbacks == nullptr || callbacks->alloc == nullptr || callbacks->free == nullptr)
        return DEC_BAD_PARAMETER;

    FillReciprocals();
    void* memory = callbacks->alloc(sizeof(QuantumHandle));
    if (memory == nullptr) return DEC_NO_MEMORY;
    auto* q = new (memory) QuantumHandle{};
    q->callbacks = *callbacks;
    q->maxUncompressed = *maxUncompressed;
    q->cpuType = config->cpuType;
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
