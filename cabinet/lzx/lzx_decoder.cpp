// The LZX decoder of the cabinet reader. Each cabinet data block is one frame: its bytes
// decode to exactly the requested number of output bytes, while the window, the repeated
// offsets, the trees and the current LZX block carry on from frame to frame.
//
// Choices of this implementation:
// - Only windows of 2^15 to 2^21 bytes can be decoded (the slot tables stop at 2^21, and
//   every frame must fit in the window from a 32 KB boundary); create answers
//   DEC_BAD_PARAMETER for every other size, before allocating anything.
// - A frame's data is first copied in the bit reader's order, with zeros after it (the block
//   itself is never read past its size, so a block whose cbData fills the compressed buffer
//   is read safely); words beyond the data read as zero, and a frame that takes bits beyond
//   its data fails. Data larger than the compressed buffer create sized is refused.
// - The history lives in a ring of two windows, so that a match may be copied in whole
//   chunks past its end: what lies ahead of the target is never reachable.
// - After a failed frame the decoder refuses further frames until it is reset, so a damaged
//   tree is never used.
#include <cstring>
#include <new>

#include "cabinet/decoder.h"
#include "cabinet/lzx/lzx_bit_reader.h"
#include "cabinet/lzx/lzx_decode_table.h"
#include "cabinet/lzx/lzx_e8.h"
#include "format/little_endian.h"
#include "format/lzx_constants.h"

namespace {

using namespace lzx;

constexpr uint32_t MIRROR = 257;             // longest match: window bytes copied past the end
constexpr uint32_t COPY_CHUNK = 16;          // bytes a fast match copy moves at once
constexpr uint32_t COPY_AHEAD = 2 * COPY_CHUNK;  // bytes a fast match copy may write past its end
constexpr uint32_t WINDOW_SLACK = MIRROR + COPY_AHEAD;
constexpr uint32_t COPY_WORD = 8;            // bytes a copy moves at once at a distance under a chunk

enum BlockState : int { HEADER_NEXT = 1, INSIDE_BLOCK = 2 };

struct LzxState {
    uint8_t* window = nullptr;
    uint32_t windowSize = 0;
    uint32_t ringSize = 0;  // two windows: the one ahead of the target holds nothing reachable
    uint32_t mask = 0;      // ringSize - 1
    uint32_t r0 = 1, r1 = 1, r2 = 1;

    DecodeTable<12, MAIN_SYMBOLS_MAX> mainTree;
    DecodeTable<10, LENGTH_SYMBOLS> lengthTree;
    DecodeTable<7, ALIGNED_SYMBOLS> alignedTree;
    DecodeTable<7, PRETREE_SYMBOLS> preTree;
    uint8_t previousMain[MAIN_SYMBOLS_MAX];
    uint8_t previousLength[LENGTH_SYMBOLS];

    BitReader in;
    uint8_t* prepared = nullptr;  // the frame's data as the bit reader reads it
    uint32_t inputCapacity = 0;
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
    int32_t cpuType;  // handed in like every decoder's configuration; LZX has no use for it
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
    for (int i = 0; i < PRETREE_SYMBOLS; ++i)
        s.preTree.lengths[i] = static_cast<uint8_t>(s.in.Read(PRETREE_LENGTH_BITS));
    if (s.in.Overrun() || !s.preTree.Build(PRETREE_SYMBOLS)) return false;
    int i = first;
    while (i < last) {
        const int sym = s.preTree.Decode(s.in);
        if (sym <= PRETREE_MAX_DELTA) {
            lengths[i] = static_cast<uint8_t>((previous[i] + LENGTH_DELTA_MODULUS - sym) % LENGTH_DELTA_MODULUS);
            ++i;
        } else if (sym == PRETREE_ZEROS || sym == PRETREE_LONG_ZEROS) {
            int run = sym == PRETREE_ZEROS ? ZEROS_MIN + static_cast<int>(s.in.Read(ZEROS_EXTRA_BITS))
                                           : LONG_ZEROS_MIN + static_cast<int>(s.in.Read(LONG_ZEROS_EXTRA_BITS));
            while (run-- > 0 && i < last) lengths[i++] = 0;
        } else {  // PRETREE_SAME: a run of one delta value
            int run = SAME_MIN + static_cast<int>(s.in.Read(SAME_EXTRA_BITS));
            // Any pretree symbol (0 to 19) follows; it is taken modulo 17 like any delta.
            const int t = s.preTree.Decode(s.in);
            const uint8_t value =
                static_cast<uint8_t>((previous[i] + 2 * LENGTH_DELTA_MODULUS - t) % LENGTH_DELTA_MODULUS);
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
        s.in.Start(s.prepared, s.inputSize, s.rawPos);
    }
    if (s.e8HeaderNext) {
        s.e8HeaderNext = false;
        if (s.in.Read(E8_FLAG_BITS)) {
            const uint32_t high = s.in.Read(E8_SIZE_HALF_BITS);
            s.e8FileSize = high << E8_SIZE_HALF_BITS | s.in.Read(E8_SIZE_HALF_BITS);
        } else {
            s.e8FileSize = 0;
        }
    }
    const int type = static_cast<int>(s.in.Read(BLOCK_TYPE_BITS));
    // The 24-bit size a byte at a time, highest first: the bit reader takes at most 16 bits.
    static_assert(BLOCK_SIZE_BITS == 24);
    uint32_t size = s.in.Read(8) << 16;
    size |= s.in.Read(8) << 8;
    size |= s.in.Read(8);
    s.blockType = type;
    s.blockSize = size;
    s.blockRemaining = size;
    switch (type) {
    case BLOCK_ALIGNED:
        for (int i = 0; i < ALIGNED_SYMBOLS; ++i)
            s.alignedTree.lengths[i] = static_cast<uint8_t>(s.in.Read(ALIGNED_LENGTH_BITS));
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

inline void CopyChunk(uint8_t* d, const uint8_t* p) {
    uint8_t chunk[COPY_CHUNK];
    std::memcpy(chunk, p, COPY_CHUNK);
    std::memcpy(d, chunk, COPY_CHUNK);
}

// Copies a match at target d (past the mirrored start of the ring) from source p, which may
// run on into the mirror, in whole chunks that may write up to COPY_AHEAD bytes past the
// match. Nothing reachable lies there: the ring ahead of the target holds bytes written two
// windows ago, or the next block's or frame's bytes, or past the ring's end the mirror's,
// which are written again before anything reads them. A source behind the target is read
// chunk by chunk after the chunks before are written, so at a distance of a chunk (or a
// word) or more every byte read is final; a source ahead of the target (wrapped round the
// ring) is a window away.
inline void CopyMatch(uint8_t* d, const uint8_t* p, uint32_t length, uint32_t distance) {
    if (distance >= COPY_CHUNK) [[likely]] {
        CopyChunk(d, p);
        CopyChunk(d + COPY_CHUNK, p + COPY_CHUNK);
        for (uint32_t i = COPY_AHEAD; i < length; i += COPY_CHUNK) CopyChunk(d + i, p + i);
    } else if (distance >= COPY_WORD) {
        for (uint32_t i = 0; i < length; i += COPY_WORD) StoreWord(d + i, LoadWord(p + i));
    } else if (distance == 1) {
        std::memset(d, p[0], length);
    } else {
        for (uint32_t i = 0; i < length; ++i) d[i] = p[i];
    }
}

// `a` when `value` compares with K as Cmp says (equal or greater), else `b`: a conditional
// move, which the compiler would turn back into a branch.
enum class Cmp { EQUAL, GREATER };
template <Cmp How, int K>
inline uint32_t SelectWhen(int value, uint32_t a, uint32_t b) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    if constexpr (How == Cmp::EQUAL)
        asm("cmpl %[k], %[s]\n\tcmove %[a], %[b]" : [b] "+r"(b) : [a] "rm"(a), [s] "rm"(value), [k] "i"(K) : "cc");
    else
        asm("cmpl %[k], %[s]\n\tcmovg %[a], %[b]" : [b] "+r"(b) : [a] "rm"(a), [s] "rm"(value), [k] "i"(K) : "cc");
    return b;
#else
    return (How == Cmp::EQUAL ? value == K : value > K) ? a : b;
#endif
}

// The repeated offsets after a match of `slot` whose new distance (for a slot past the
// repeated ones) is `fresh`; yields the match's distance. Conditional moves on three
// comparisons, no branch.
inline uint32_t UpdateRepeated(int slot, uint32_t fresh, uint32_t& r0, uint32_t& r1, uint32_t& r2) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    uint32_t distance = r2, n1 = r1, n2 = r2;
    asm("cmpl $1, %[s]\n\t"
        "cmove %[o1], %[d]\n\t"
        "cmove %[o0], %[n1]\n\t"
        "cmpl $0, %[s]\n\t"
        "cmove %[o0], %[d]\n\t"
        "cmpl $2, %[s]\n\t"
        "cmove %[o0], %[n2]\n\t"
        "cmovg %[f], %[d]\n\t"
        "cmovg %[o1], %[n2]\n\t"
        "cmovg %[o0], %[n1]"
        : [d] "+&r"(distance), [n1] "+&r"(n1), [n2] "+&r"(n2)
        : [s] "rm"(slot), [f] "rm"(fresh), [o0] "rm"(r0), [o1] "rm"(r1)
        : "cc");
    r0 = distance;
    r1 = n1;
    r2 = n2;
    return distance;
#else
    const uint32_t o0 = r0, o1 = r1, o2 = r2;
    const uint32_t distance = slot == 0 ? o0 : slot == 1 ? o1 : slot == 2 ? o2 : fresh;
    r2 = slot == 2 ? o0 : slot > 2 ? o1 : o2;
    r1 = slot == 1 || slot > 2 ? o0 : o1;
    r0 = distance;
    return distance;
#endif
}

// The match distance of a match entry's position slot; updates the repeated offsets. The
// footer bits must be in the buffer already (at most 17, or 14 and an aligned code of 7).
// Repeated offsets and new ones follow each other without a pattern that a branch predictor
// could learn, so nothing here branches on the slot: the footer is read whatever the slot (a
// repeated offset's slot has none), and the offsets are chosen and shifted by selects.
template <bool Aligned>
inline uint32_t MatchDistance(uint32_t e, BitReader& in, const DecodeTable<7, ALIGNED_SYMBOLS>& alignedTree,
                              uint32_t& r0, uint32_t& r1, uint32_t& r2) {
    const int slot = entry::Slot(e);
    const uint32_t extra = entry::Extra(e);
    uint32_t footer;
    if constexpr (Aligned) {
        // An aligned footer of 3 bits or more ends in an aligned code for its low 3 bits.
        const auto bits = static_cast<int>(extra);
        const uint32_t high = in.Take(SelectWhen<Cmp::GREATER, ALIGNED_BITS - 1>(bits, extra - ALIGNED_BITS, extra));
        const uint32_t low = SelectWhen<Cmp::GREATER, ALIGNED_BITS - 1>(bits, alignedTree.Direct(in.Buffer()), 0);
        in.DropEntry(low);
        const uint32_t shift = SelectWhen<Cmp::GREATER, ALIGNED_BITS - 1>(bits, ALIGNED_BITS, 0);
        footer = (high << shift) + static_cast<uint32_t>(entry::Symbol(low));
    } else {
        footer = in.Take(extra);
    }
    return UpdateRepeated(slot, POSITION_BASE[slot] - 2 + footer, r0, r1, r2);
}

// The match length of a match entry whose code is taken: the header, and the length tree's
// symbol when the header is full. The length code must be in the buffer already. Without a
// branch on the header (a full one comes and goes without a pattern): the length tree's
// entry is looked up for every match and taken when the header is full.
inline uint32_t MatchLength(uint32_t e, BitReader& in, const DecodeTable<10, LENGTH_SYMBOLS>& lengthTree) {
    const auto header = static_cast<int>(entry::LengthHeader(e));
    uint32_t taken = SelectWhen<Cmp::EQUAL, NUM_PRIMARY_LENGTHS>(header, lengthTree.Direct(in.Buffer()), 0);
    if (taken & entry::LINK) [[unlikely]] taken = lengthTree.Linked(taken, in.Buffer());
    in.DropEntry(taken);
    return static_cast<uint32_t>(header + MIN_MATCH + entry::Symbol(taken));
}

// Window room the fast loop keeps ahead of its target: three literals (a match's length is
// checked against the room left).
constexpr uint32_t FAST_OUTPUT_ROOM = 3;
// Bits a position footer may take at the most: 14 verbatim bits and an aligned code of 7.
constexpr int ALIGNED_FOOTER_BITS = 21;
// Bits an item's match may take after its main code: a length code and a footer.
constexpr int MATCH_TAIL_BITS = MAX_CODE_LENGTH + ALIGNED_FOOTER_BITS;

// Decodes the coded items of a verbatim or aligned-offset block into window[pos, end).
//
// The fast path runs while the target lies past the mirrored start of the ring, with room
// for three literals before `end`, and the bit stream's position inside its data: one
// branch-free refill gives 56 bits, enough for three literals or a whole match. Near the
// ring's start, in the last two bytes before `end` and at the data's end each item takes
// the checked road.
template <bool Aligned>
bool DecodeItems(LzxState& s, uint32_t end) {
    uint8_t* const window = s.window;
    const uint32_t ringSize = s.ringSize;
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
    while (pos < end) {
        if (pos >= MIRROR && end - pos >= FAST_OUTPUT_ROOM && in.CanRefillFast()) {
            // --- fast path: items while the window's room and the data last ---
            // Each way round starts with the item's main entry looked up, 16 bits at least in
            // the buffer: the refill then fills the buffer up while the look-up is under way
            // (it changes no bit the look-up used). After a match the next entry is looked up
            // before the copy, so that a mispredicted branch in the copy does not hold it up.
            in.RefillFast();
            uint32_t e = mainTree.Direct(in.Buffer());
            do {
                in.RefillFast();
                if (entry::IsLiteral(e)) {
                    in.DropEntry(e);
                    window[pos++] = static_cast<uint8_t>(entry::Symbol(e));
                    e = mainTree.Direct(in.Buffer());  // 40 bits left at least
                    if (entry::IsLiteral(e)) {
                        in.DropEntry(e);
                        window[pos++] = static_cast<uint8_t>(entry::Symbol(e));
                        e = mainTree.Direct(in.Buffer());  // 24 left at least
                        if (entry::IsLiteral(e)) {
                            in.DropEntry(e);
                            window[pos++] = static_cast<uint8_t>(entry::Symbol(e));
                            in.EnsureFast(MAX_CODE_LENGTH);  // 8 left at least
                            e = mainTree.Direct(in.Buffer());
                            continue;
                        }
                    }
                    in.RefillFast();  // the match's codes and footer
                }
                if (e & entry::LINK) [[unlikely]] {
                    e = mainTree.Linked(e, in.Buffer());
                    if (entry::IsLiteral(e)) {
                        in.DropEntry(e);
                        window[pos++] = static_cast<uint8_t>(entry::Symbol(e));
                        e = mainTree.Direct(in.Buffer());  // 40 left at least
                        continue;
                    }
                }
                in.DropEntry(e);
                const uint32_t length = MatchLength(e, in, lengthTree);
                const uint32_t distance = MatchDistance<Aligned>(e, in, alignedTree, r0, r1, r2);
                if (length > end - pos) [[unlikely]] {
                    ok = false;
                    break;
                }
                in.EnsureFast(MAX_CODE_LENGTH);  // 3 left at least, mostly many more
                e = mainTree.Direct(in.Buffer());
                CopyMatch(window + pos, window + ((pos - distance) & mask), length, distance);
                pos += length;
            } while (end - pos >= FAST_OUTPUT_ROOM && in.CanRefillFast());
            if (!ok) break;
            continue;
        }

        // --- checked path: one item ---
        if (in.Consumed() > inputBits) [[unlikely]] {
            ok = false;
            break;
        }
        in.Ensure(MAX_CODE_LENGTH);
        const uint32_t m = mainTree.Lookup(in.Buffer());
        in.DropEntry(m);
        if (entry::IsLiteral(m)) {
            const auto b = static_cast<uint8_t>(entry::Symbol(m));
            window[pos] = b;
            if (pos < MIRROR) [[unlikely]] window[ringSize + pos] = b;
            ++pos;
            continue;
        }
        in.Ensure(MATCH_TAIL_BITS);
        const uint32_t length = MatchLength(m, in, lengthTree);
        const uint32_t distance = MatchDistance<Aligned>(m, in, alignedTree, r0, r1, r2);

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
                if (pos < MIRROR) window[ringSize + pos] = b;
                ++pos;
            }
        } else {
            // The mirror lets a source near the ring's end run on without masking.
            CopyMatch(window + pos, window + src, length, distance);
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
    for (uint32_t p = s.windowPos; p < MIRROR && p < s.windowPos + n; ++p) s.window[s.ringSize + p] = s.window[p];
    s.rawPos += n;
    s.windowPos += n;
    return true;
}

bool DecodeFrame(LzxState& s, const uint8_t* input, uint32_t inputSize, uint8_t* output, uint32_t requested) {
    const uint32_t frameStart = s.windowPos;
    if (requested > s.windowSize - (frameStart & (s.windowSize - 1))) return false;
    s.input = input;
    s.inputSize = inputSize;
    s.rawPos = 0;
    if (inputSize > s.inputCapacity) return false;
    BitReader::Prepare(s.prepared, input, inputSize);
    if (s.blockType != BLOCK_UNCOMPRESSED) s.in.Start(s.prepared, inputSize, 0);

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
    if (*maxUncompressed == 0 || *maxUncompressed > format::cab::BLOCK_SIZE) *maxUncompressed = format::cab::BLOCK_SIZE;
    *compressedSize = *maxUncompressed + BLOCK_INPUT_ALLOWANCE;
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
    state->ringSize = 2 * config->window;
    state->mask = state->ringSize - 1;
    state->slots = SlotCount(windowBits);
    state->mainSymbols = NUM_CHARS + 8 * state->slots;
    state->window = static_cast<uint8_t*>(callbacks->alloc(state->ringSize + WINDOW_SLACK));
    state->inputCapacity = *compressedSize;
    state->prepared = static_cast<uint8_t*>(callbacks->alloc(BitReader::PreparedSize(*compressedSize)));
    if (state->window == nullptr || state->prepared == nullptr) {
        if (state->window != nullptr) callbacks->free(state->window);
        if (state->prepared != nullptr) callbacks->free(state->prepared);
        state->~LzxState();
        callbacks->free(stateMemory);
        callbacks->free(handleMemory);
        return DEC_NO_MEMORY;
    }
    std::memset(state->window, 0, state->ringSize + WINDOW_SLACK);
    ResetState(*state);

    auto* h = new (handleMemory) LzxHandle{LZX_SIGNATURE, *callbacks, *maxUncompressed, config->cpuType, state};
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
    release(state->prepared);
    h->signature = 0;
    state->~LzxState();
    release(state);
    h->~LzxHandle();
    release(h);
    return DEC_OK;
}

}  // namespace

const CabDecoder LzxDecoder = {Create, Decompress, Reset, Destroy};
