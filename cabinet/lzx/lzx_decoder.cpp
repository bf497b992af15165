// The LZX decoder of the cabinet reader. Each cabinet data block is one frame: its bytes
// decode to exactly the requested number of output bytes, while the window, the repeated
// offsets, the trees and the current LZX block carry on from frame to frame.
//
// Choices of this implementation:
// - Only windows of 2^15 to 2^21 bytes can be decoded (the slot tables stop at 2^21, and
//   every frame must fit in the window from a 32 KB boundary); create answers
//   DEC_BAD_PARAMETER for every other size, before allocating anything.
// - The bit reader never touches a byte past the block's data: words beyond it read as zero,
//   and a frame that takes bits beyond its data fails. No read-ahead happens at the end of a
//   frame (its bits could never be used), so a block whose cbData fills the compressed
//   buffer is read safely.
// - After a failed frame the decoder refuses further frames until it is reset, so a damaged
//   tree is never used.
#include <cstring>
#include <new>

#include "cabinet/decoder.h"
#include "cabinet/lzx/lzx_bit_reader.h"
#include "cabinet/lzx/lzx_decode_table.h"
#include "cabinet/lzx/lzx_e8.h"
#include "cabinet/lzx/lzx_format.h"
#include "format/little_endian.h"

namespace {

using namespace lzx;

constexpr uint32_t MIRROR = 257;             // longest match: window bytes copied past the end
constexpr uint32_t WINDOW_SLACK = MIRROR + 4;
constexpr uint32_t COPY_WORD = 8;            // bytes a match copy moves at once

enum BlockState : int { HEADER_NEXT = 1, INSIDE_BLOCK = 2 };

struct LzxState {
    uint8_t* window = nullptr;
    uint32_t windowSize = 0;
    uint32_t mask = 0;
    uint32_t r0 = 1, r1 = 1, r2 = 1;

    DecodeTable<12, MAIN_SYMBOLS_MAX> mainTree;
    DecodeTable<10, LENGTH_SYMBOLS> lengthTree;
    DecodeTable<7, ALIGNED_SYMBOLS> alignedTree;
    DecodeTable<10, PRETREE_SYMBOLS> preTree;
    uint8_t previousMain[MAIN_SYMBOLS_MAX];
    uint8_t previousLength[LENGTH_SYMBOLS];

    BitReader in;
    const uint8_t* input = nullptr;
    uint32_t inputSize = 0;
    uint32_t rawPos = 0;  // next byte of an uncompressed block's raw part

    int slots = 0;
    int mainSymbols = 0;
    bool e8HeaderNext = true;
    bool failed = false;  // a frame failed; only reset clears it
    uint32_t windowPos = 0;
    uint32_t e8FileSize = 0;
    uint32_t e8StreamPos = 0;
    uint32_t frameCount = 0;

    uint32_t blockSize = 0;
    uint32_t blockRemaining = 0;
    int blockType = 0;
    int blockState = HEADER_NEXT;
};

struct LzxHandle {
    uint32_t signature;
    CabCallbacks callbacks;
    uint32_t maxUncompressed;
    int32_t second;
    LzxState* state;
};

void ResetState(LzxState& s) {
    std::memset(s.mainTree.lengths, 0, sizeof s.mainTree.lengths);
    std::memset(s.lengthTree.lengths, 0, sizeof s.lengthTree.lengths);
    std::memset(s.previousMain, 0, sizeof s.previousMain);
    std::memset(s.previousLength, 0, sizeof s.previousLength);
    s.r0 = s.r1 = s.r2 = 1;
    s.windowPos = 0;
    s.blockState = HEADER_NEXT;
    s.blockRemaining = 0;
    s.blockSize = 0;
    s.blockType = 0;
    s.e8HeaderNext = true;
    s.e8FileSize = 0;
    s.failed = false;
    s.e8StreamPos = 0;
    s.frameCount = 0;
}

// Reads the pretree and, through it, lengths[first..last) as deltas against previous[].
bool ReadLengths(LzxState& s, uint8_t* lengths, const uint8_t* previous, int first, int last) {
    for (int i = 0; i < PRETREE_SYMBOLS; ++i) s.preTree.lengths[i] = static_cast<uint8_t>(s.in.Read(4));
    if (s.in.Overrun() || !s.preTree.Build(PRETREE_SYMBOLS)) return false;
    int i = first;
    while (i < last) {
        const int sym = s.preTree.Decode(s.in);
        if (sym <= 16) {
            lengths[i] = static_cast<uint8_t>((previous[i] + 17 - sym) % 17);
            ++i;
        } else if (sym == 17 || sym == 18) {
            int run = sym == 17 ? 4 + static_cast<int>(s.in.Read(4)) : 20 + static_cast<int>(s.in.Read(5));
            while (run-- > 0 && i < last) lengths[i++] = 0;
        } else {  // 19: a run of one delta value
            int run = 4 + static_cast<int>(s.in.Read(1));
            const int t = s.preTree.Decode(s.in);  // 0 to 19; taken modulo 17 like any delta
            const uint8_t value = static_cast<uint8_t>((previous[i] + 2 * 17 - t) % 17);
            while (run-- > 0 && i < last) lengths[i++] = value;
        }
        if (s.in.Overrun()) return false;
    }
    return !s.in.Overrun();
}

bool ReadTrees(LzxState& s) {
    std::memcpy(s.previousMain, s.mainTree.lengths, sizeof s.previousMain);
    std::memcpy(s.previousLength, s.lengthTree.lengths, sizeof s.previousLength);
    if (!ReadLengths(s, s.mainTree.lengths, s.previousMain, 0, NUM_CHARS)) return false;
    if (!ReadLengths(s, s.mainTree.lengths, s.previousMain, NUM_CHARS, s.mainSymbols)) return false;
    if (!s.mainTree.Build(s.mainSymbols)) return false;
    if (!ReadLengths(s, s.lengthTree.lengths, s.previousLength, 0, LENGTH_SYMBOLS)) return false;
    return s.lengthTree.Build(LENGTH_SYMBOLS);
}

// The raw part of an uncompressed block starts at the 16-bit word after the one that holds
// the header's last bit (a whole word of padding when the header ends on a word boundary),
// and begins with R0, R1, R2.
bool ReadUncompressedHeader(LzxState& s) {
    const uint64_t start = s.in.StartOffset() + 2 * (s.in.ConsumedSinceStart() / 16 + 1);
    if (start + 12 > s.inputSize) return false;
    const uint8_t* p = s.input + start;
    s.r0 = format::Load32(p);
    s.r1 = format::Load32(p + 4);
    s.r2 = format::Load32(p + 8);
    s.rawPos = static_cast<uint32_t>(start + 12);
    return true;
}

bool ReadBlockHeader(LzxState& s) {
    if (s.blockType == BLOCK_UNCOMPRESSED) {
        // An uncompressed block of odd size is followed by one padding byte.
        if ((s.blockSize & 1) && s.rawPos < s.inputSize) ++s.rawPos;
        s.blockType = 0;
        s.in.Start(s.input, s.inputSize, s.rawPos);
    }
    if (s.e8HeaderNext) {
        s.e8HeaderNext = false;
        if (s.in.Read(1)) {
            const uint32_t high = s.in.Read(16);
            s.e8FileSize = high << 16 | s.in.Read(16);
        } else {
            s.e8FileSize = 0;
        }
    }
    const int type = static_cast<int>(s.in.Read(3));
    uint32_t size = s.in.Read(8) << 16;
    size |= s.in.Read(8) << 8;
    size |= s.in.Read(8);
    s.blockType = type;
    s.blockSize = size;
    s.blockRemaining = size;
    switch (type) {
    case BLOCK_ALIGNED:
        for (int i = 0; i < ALIGNED_SYMBOLS; ++i) s.alignedTree.lengths[i] = static_cast<uint8_t>(s.in.Read(3));
        if (!s.alignedTree.Build(ALIGNED_SYMBOLS)) return false;
        if (!ReadTrees(s)) return false;
        break;
    case BLOCK_VERBATIM:
        if (!ReadTrees(s)) return false;
        break;
    case BLOCK_UNCOMPRESSED:
        if (s.in.Overrun() || !ReadUncompressedHeader(s)) return false;
        break;
    default:
        return false;
    }
    s.blockState = INSIDE_BLOCK;
    return !s.in.Overrun();
}

inline uint64_t LoadWord(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void StoreWord(uint8_t* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

// Copies a match inside the window, at a position past the mirrored start, from a source
// that may run on into the mirror. Only bytes of [pos, pos + length) are written: the bytes
// beyond are the oldest of the window, which a later match may still reach.
inline void CopyMatch(uint8_t* window, uint32_t pos, uint32_t src, uint32_t length, uint32_t distance) {
    uint8_t* d = window + pos;
    const uint8_t* p = window + src;
    const uint32_t gap = src < pos ? pos - src : src - pos;
    if (gap >= COPY_WORD) {
        // Source and target are at least a word apart: a word read after the words before
        // it are written holds final bytes (a source behind the target) or bytes not yet
        // overwritten (a source ahead of it). A last word that overlaps the one before it
        // rewrites those bytes with the same values. A match shorter than a word is read
        // whole, as a head and a tail that may overlap, before it is written.
        if (length <= 2 * COPY_WORD) {
            if (length >= COPY_WORD) {
                StoreWord(d, LoadWord(p));
                StoreWord(d + length - COPY_WORD, LoadWord(p + length - COPY_WORD));
            } else if (length >= 4) {
                uint32_t head, tail;
                std::memcpy(&head, p, 4);
                std::memcpy(&tail, p + length - 4, 4);
                std::memcpy(d, &head, 4);
                std::memcpy(d + length - 4, &tail, 4);
            } else {
                uint16_t head, tail;
                std::memcpy(&head, p, 2);
                std::memcpy(&tail, p + length - 2, 2);
                std::memcpy(d, &head, 2);
                std::memcpy(d + length - 2, &tail, 2);
            }
            return;
        }
        uint32_t i = 0;
        for (; i + COPY_WORD <= length; i += COPY_WORD) StoreWord(d + i, LoadWord(p + i));
        if (i < length) StoreWord(d + length - COPY_WORD, LoadWord(p + length - COPY_WORD));
    } else if (distance == 1) {
        std::memset(d, p[0], length);
    } else {
        for (uint32_t i = 0; i < length; ++i) d[i] = p[i];
    }
}

// The match distance of a position slot; updates the repeated offsets. The footer bits must
// be in the buffer already (at most 17, or 14 and an aligned code).
template <bool Aligned>
inline uint32_t MatchDistance(int slot, BitReader& in, const DecodeTable<7, ALIGNED_SYMBOLS>& alignedTree,
                              uint32_t& r0, uint32_t& r1, uint32_t& r2) {
    uint32_t distance;
    if (slot == 0) {
        distance = r0;
    } else if (slot == 1) {
        distance = r1;
        r1 = r0;
        r0 = distance;
    } else if (slot == 2) {
        distance = r2;
        r2 = r0;
        r0 = distance;
    } else {
        const int extra = EXTRA_BITS[slot];
        distance = POSITION_BASE[slot] - 2;
        if (Aligned && extra >= 3) {
            distance += in.Take(extra - 3) << 3;
            distance += static_cast<uint32_t>(alignedTree.DecodeHeld(in));
        } else {
            distance += in.Take(extra);
        }
        r2 = r1;
        r1 = r0;
        r0 = distance;
    }
    return distance;
}

// The bytes of the bit stream that the fast loop keeps ahead of its reader: two refills of
// 8 bytes per item.
constexpr uint32_t FAST_INPUT_SLACK = BitReader::LOAD_BYTES;
// Window room the fast loop keeps ahead of its target: three literals, or two and a match.
constexpr uint32_t FAST_OUTPUT_ROOM = 2 + MAX_MATCH;
// Bits an aligned position footer may take: 14 verbatim bits and an aligned code of 7.
constexpr int ALIGNED_FOOTER_BITS = 21;

// Decodes the coded items of a verbatim or aligned-offset block into window[pos, end).
//
// The fast path runs while the target lies past the mirrored start of the window and the
// bit stream has 16 bytes left: one branch-free refill per item (49 bits: a main code, a
// length code and a verbatim footer), up to three literals per refill, no bounds checks on
// the input. Near the window's start and the data's end each item takes the checked road.
template <bool Aligned>
bool DecodeItems(LzxState& s, uint32_t end) {
    uint8_t* const window = s.window;
    const uint32_t windowSize = s.windowSize;
    const uint32_t mask = s.mask;
    const uint64_t inputBits = uint64_t{s.inputSize} * 8;
    uint32_t pos = s.windowPos;
    uint32_t r0 = s.r0, r1 = s.r1, r2 = s.r2;
    // A local copy of the bit reader, so that its state stays in registers while the window
    // is written.
    BitReader in = s.in;
    const auto& mainTree = s.mainTree;
    const auto& lengthTree = s.lengthTree;
    const auto& alignedTree = s.alignedTree;
    bool ok = true;
    // After a match the next main entry is looked up before the copy, so that a mispredicted
    // branch in the copy does not hold the look-up up.
    bool haveNext = false;
    uint32_t nextEntry = 0;
    while (pos < end) {
        if (pos >= MIRROR && end - pos >= FAST_OUTPUT_ROOM && in.CanLoad(FAST_INPUT_SLACK)) {
            // --- fast path ---
            if (!haveNext) {
                in.RefillFromData();
                nextEntry = mainTree.Lookup(in.Buffer());
            }
            haveNext = false;
            int m = mainTree.Consume(in, nextEntry);
            if (m < NUM_CHARS) {
                window[pos++] = static_cast<uint8_t>(m);
                m = mainTree.DecodeHeld(in);  // 33 bits left at least
                if (m < NUM_CHARS) {
                    window[pos++] = static_cast<uint8_t>(m);
                    m = mainTree.DecodeHeld(in);  // 17 left at least
                    if (m < NUM_CHARS) {
                        window[pos++] = static_cast<uint8_t>(m);
                        continue;
                    }
                }
                in.RefillFromData();  // the match's codes and footer; 8 bytes of slack remain
            }
            const int slot = (m - NUM_CHARS) >> 3;
            uint32_t length = static_cast<uint32_t>((m - NUM_CHARS) & 7);
            if (length == NUM_PRIMARY_LENGTHS) length += static_cast<uint32_t>(lengthTree.DecodeHeld(in));
            length += MIN_MATCH;
            if (Aligned && in.Available() < ALIGNED_FOOTER_BITS) {
                if (in.CanLoad(0)) in.RefillFromData();
                else in.Refill();
            }
            const uint32_t distance = MatchDistance<Aligned>(slot, in, alignedTree, r0, r1, r2);
            if (in.CanLoad(FAST_INPUT_SLACK)) {
                in.RefillFromData();
                nextEntry = mainTree.Lookup(in.Buffer());
                haveNext = true;
            }
            CopyMatch(window, pos, (pos - distance) & mask, length, distance);
            pos += length;
            continue;
        }
        haveNext = false;

        // --- checked path: one item ---
        if (in.Consumed() > inputBits) [[unlikely]] {
            ok = false;
            break;
        }
        in.Ensure(MAX_CODE_LENGTH);
        const int m = mainTree.DecodeHeld(in);
        if (m < NUM_CHARS) {
            window[pos] = static_cast<uint8_t>(m);
            if (pos < MIRROR) [[unlikely]] window[windowSize + pos] = static_cast<uint8_t>(m);
            ++pos;
            continue;
        }
        const int slot = (m - NUM_CHARS) >> 3;
        uint32_t length = static_cast<uint32_t>((m - NUM_CHARS) & 7);
        if (length == NUM_PRIMARY_LENGTHS) length += static_cast<uint32_t>(lengthTree.Decode(in));
        length += MIN_MATCH;
        in.Ensure(ALIGNED_FOOTER_BITS);
        const uint32_t distance = MatchDistance<Aligned>(slot, in, alignedTree, r0, r1, r2);

        if (length > end - pos) {
            ok = false;
            break;
        }
        const uint32_t src = (pos - distance) & mask;
        if (pos < MIRROR) [[unlikely]] {
            // Near the window's start: mask every source index and keep the mirror current.
            for (uint32_t i = 0; i < length; ++i) {
                const uint8_t b = window[(src + i) & mask];
                window[pos] = b;
                if (pos < MIRROR) window[windowSize + pos] = b;
                ++pos;
            }
        } else {
            // The mirror lets a source near the window's end run on without masking.
            CopyMatch(window, pos, src, length, distance);
            pos += length;
        }
    }
    // The fast path never reads past the data; the checked one may have taken zero bits.
    if (in.Consumed() > inputBits) ok = false;
    s.in = in;
    s.windowPos = pos;
    s.r0 = r0;
    s.r1 = r1;
    s.r2 = r2;
    return ok;
}

bool CopyUncompressed(LzxState& s, uint32_t n) {
    if (n > s.inputSize - s.rawPos || s.rawPos > s.inputSize) return false;
    std::memcpy(s.window + s.windowPos, s.input + s.rawPos, n);
    for (uint32_t p = s.windowPos; p < MIRROR && p < s.windowPos + n; ++p) s.window[s.windowSize + p] = s.window[p];
    s.rawPos += n;
    s.windowPos += n;
    return true;
}

bool DecodeFrame(LzxState& s, const uint8_t* input, uint32_t inputSize, uint8_t* output, uint32_t requested) {
    const uint32_t frameStart = s.windowPos;
    if (requested > s.windowSize - frameStart) return false;
    s.input = input;
    s.inputSize = inputSize;
    s.rawPos = 0;
    if (s.blockType != BLOCK_UNCOMPRESSED) s.in.Start(input, inputSize, 0);

    uint32_t left = requested;
    while (left > 0) {
        if (s.blockState == HEADER_NEXT && !ReadBlockHeader(s)) return false;
        if (s.blockRemaining > 0) {
            const uint32_t n = s.blockRemaining < left ? s.blockRemaining : left;
            bool ok;
            switch (s.blockType) {
            case BLOCK_VERBATIM: ok = DecodeItems<false>(s, s.windowPos + n); break;
            case BLOCK_ALIGNED: ok = DecodeItems<true>(s, s.windowPos + n); break;
            default: ok = CopyUncompressed(s, n); break;
            }
            if (!ok) return false;
            s.blockRemaining -= n;
            left -= n;
        }
        if (s.blockRemaining == 0) s.blockState = HEADER_NEXT;
    }

    std::memcpy(output, s.window + frameStart, requested);
    s.windowPos = (frameStart + requested) & s.mask;
    if (s.e8FileSize != 0 && s.frameCount < E8_FRAME_LIMIT)
        UndoE8Translation(output, requested, s.e8StreamPos, s.e8FileSize);
    s.e8StreamPos += requested;
    ++s.frameCount;
    return true;
}

LzxHandle* Checked(CabDecoderHandle handle) {
    auto* h = static_cast<LzxHandle*>(handle);
    return h != nullptr && h->signature == LZX_SIGNATURE ? h : nullptr;
}

int Create(uint32_t* maxUncompressed, const CabDecoderConfig* config, const CabCallbacks* callbacks,
           uint32_t* compressedSize, CabDecoderHandle* handle) {
    if (*maxUncompressed == 0 || *maxUncompressed > CAB_BLOCK_SIZE) *maxUncompressed = CAB_BLOCK_SIZE;
    *compressedSize = *maxUncompressed + 6144;
    if (handle == nullptr) return DEC_OK;
    *handle = nullptr;
    if (config == nullptr || callbacks == nullptr) return DEC_BAD_PARAMETER;
    const int windowBits = WindowBitsOf(config->window);
    if (windowBits == 0) return DEC_BAD_PARAMETER;

    void* handleMemory = callbacks->alloc(sizeof(LzxHandle));
    if (handleMemory == nullptr) return DEC_NO_MEMORY;
    void* stateMemory = callbacks->alloc(sizeof(LzxState));
    if (stateMemory == nullptr) {
        callbacks->free(handleMemory);
        return DEC_NO_MEMORY;
    }
    auto* state = new (stateMemory) LzxState;
    state->windowSize = config->window;
    state->mask = config->window - 1;
    state->slots = SlotCount(windowBits);
    state->mainSymbols = NUM_CHARS + 8 * state->slots;
    state->window = static_cast<uint8_t*>(callbacks->alloc(config->window + WINDOW_SLACK));
    if (state->window == nullptr) {
        state->~LzxState();
        callbacks->free(stateMemory);
        callbacks->free(handleMemory);
        return DEC_NO_MEMORY;
    }
    std::memset(state->window, 0, config->window + WINDOW_SLACK);
    ResetState(*state);

    auto* h = new (handleMemory) LzxHandle{LZX_SIGNATURE, *callbacks, *maxUncompressed, config->second, state};
    *handle = h;
    return DEC_OK;
}

int Decompress(CabDecoderHandle handle, const uint8_t* input, uint32_t inputSize, uint8_t* output,
               uint32_t* outputSize) {
    LzxHandle* h = Checked(handle);
    if (h == nullptr) return DEC_BAD_HANDLE;
    if (*outputSize > h->maxUncompressed) return DEC_TOO_LARGE;
    LzxState& s = *h->state;
    if (s.failed || !DecodeFrame(s, input, inputSize, output, *outputSize)) {
        s.failed = true;
        *outputSize = 0;
        return DEC_DATA_ERROR;
    }
    return DEC_OK;
}

int Reset(CabDecoderHandle handle) {
    LzxHandle* h = Checked(handle);
    if (h == nullptr) return DEC_BAD_HANDLE;
    ResetState(*h->state);
    return DEC_OK;
}

int Destroy(CabDecoderHandle handle) {
    LzxHandle* h = Checked(handle);
    if (h == nullptr) return DEC_BAD_HANDLE;
    const CabFreeFn release = h->callbacks.free;
    LzxState* state = h->state;
    release(state->window);
    h->signature = 0;
    state->~LzxState();
    release(state);
    h->~LzxHandle();
    release(h);
    return DEC_OK;
}

}  // namespace

const CabDecoder LzxDecoder = {Create, Decompress, Reset, Destroy};
