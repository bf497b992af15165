#include "cabinet/mszip/deflate_stream.h"

#include "format/cpu_features.h"
#include "format/little_endian.h"

#include <cstddef>
#include <cstring>

namespace mszip {
namespace {

// How decoding a block's symbols stopped; Unfinished: the fast loop hands over to the
// checked one.
enum class BlockEnd { EndOfBlock, OutputFull, Error, Unfinished };

// Bits are taken least significant first. `position` counts the bytes moved into the bit
// buffer, including the zero bytes supplied past the input's end, so it may pass `length`.
// Every buffer bit at or above `count` is either 0 or the input bit that belongs there, so a
// refill can OR new bytes in.
struct Stream {
    const uint8_t* input;
    size_t length;
    size_t position;
    uint64_t bits;
    unsigned count;
    uint8_t* start;
    uint8_t* out;
    uint8_t* end;
    const uint8_t* history;  // the previous block's output (HISTORY_SIZE bytes), or null

    // Tops the buffer up to at least 56 bits.
    inline void Refill() {
        if (position + 8 <= length) {
            bits |= format::Load64(input + position) << count;
            position += (63 - count) >> 3;
            count |= 56;
            return;
        }
        while (count <= 56) {
            const uint64_t byte = position < length ? input[position] : 0;
            bits |= byte << count;
            ++position;
            count += 8;
        }
    }

    inline void Drop(unsigned n) {
        bits >>= n;
        count -= n;
    }

    inline unsigned Take(unsigned n) {
        const auto value = static_cast<unsigned>(bits & ((uint64_t{1} << n) - 1));
        Drop(n);
        return value;
    }

    inline TableEntry Decode(const HuffmanTable& table) {
        TableEntry entry = table.entries[bits & ((1u << table.rootBits) - 1)];
        while (IsLink(entry.op)) {
            Drop(entry.bits);
            entry = table.entries[entry.value + (bits & ((1u << (entry.op - OP_LITERAL)) - 1))];
        }
        Drop(CodeBits(entry));  // a length's or distance's extra bits are the caller's to take
        return entry;
    }
};

// Copies `length` bytes from `distance` back within the output written so far, byte by byte
// in effect, so an overlapping copy repeats bytes.
inline void CopyWithin(uint8_t* out, unsigned distance, unsigned length) {
    const uint8_t* from = out - distance;
    if (distance >= length) {
        std::memcpy(out, from, length);
    } else if (distance == 1) {
        std::memset(out, *from, length);
    } else if (distance >= 8) {
        while (length >= 8) {
            std::memcpy(out, from, 8);
            out += 8;
            from += 8;
            length -= 8;
        }
        while (length-- > 0) *out++ = *from++;
    } else {
        while (length-- > 0) *out++ = *from++;
    }
}

// A match whose source lies before the buffer's start reads the end of the previous data
// block, at the same place of the buffer as it was when the block began (its copy in
// history); it wraps to the buffer's start after byte 32767.
[[gnu::noinline]] bool CopyMatch(Stream& s, unsigned length, unsigned distance) {
    const auto room = static_cast<size_t>(s.end - s.out);
    if (length > room) length = static_cast<unsigned>(room);
    const auto produced = static_cast<size_t>(s.out - s.start);
    if (distance > produced) {
        if (s.history == nullptr) return false;
        const uint8_t* from = s.history + produced + (HISTORY_SIZE - distance);
        const auto beforeWrap = static_cast<unsigned>(distance - produced);
        const unsigned n = length < beforeWrap ? length : beforeWrap;
        std::memcpy(s.out, from, n);
        s.out += n;
        length -= n;
        if (length == 0) return true;
    }
    CopyWithin(s.out, distance, length);
    s.out += length;
    return true;
}

inline uint64_t LoadWord(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void StoreWord(uint8_t* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }
constexpr unsigned WORD = 8;
constexpr uint64_t BYTE_ONES = 0x0101010101010101ull;

// Copies a whole match (3 to 258 bytes) that lies within the output written so far, in
// whole words: it may write up to COPY_OVERRUN bytes past the match, which the caller leaves
// room for (those bytes are rewritten by what follows; the previous block's output they
// held lives on in the history copy).
inline uint8_t* CopyNear(uint8_t* out, unsigned distance, unsigned length) {
    const uint8_t* from = out - distance;
    uint8_t* const end = out + length;
    if (distance >= WORD) {
        // Every word read lies wholly before the word being written, so it is final. Most
        // matches are short: two words cover them without a loop.
        StoreWord(out, LoadWord(from));
        StoreWord(out + WORD, LoadWord(from + WORD));
        if (length > 2 * WORD) {
            out += 2 * WORD;
            from += 2 * WORD;
            do {
                StoreWord(out, LoadWord(from));
                out += WORD;
                from += WORD;
            } while (out < end);
        }
        return end;
    }
    if (distance == 1) {
        const uint64_t run = *from * BYTE_ONES;
        do {
            StoreWord(out, run);
            out += WORD;
        } while (out < end);
        return end;
    }
    // A short period (2 to 7): the first word byte by byte, then words from a whole number of
    // periods back, at least a word away.
    constexpr uint8_t WHOLE_PERIODS_OVER_A_WORD[WORD] = {0, 8, 8, 9, 8, 10, 12, 14};
    for (unsigned i = 0; i < WORD; ++i) out[i] = from[i];
    const unsigned step = WHOLE_PERIODS_OVER_A_WORD[distance];
    for (out += WORD; out < end; out += WORD) StoreWord(out, LoadWord(out - step));
    return end;
}

// Bytes a copy may write past the match's end (a 3-byte match written as two words).
constexpr unsigned COPY_OVERRUN = 2 * WORD - 3;
// Room the fast loop keeps ahead of its output: three literals, or two and the longest match
// written as whole words.
constexpr std::ptrdiff_t FAST_OUTPUT_ROOM = 2 + 258 + WORD;
// Input bytes the fast loop keeps ahead of its reader: two refills in one step.
constexpr size_t FAST_INPUT_SLACK = 2 * WORD;

// Decodes symbols while FAST_INPUT_SLACK input bytes and FAST_OUTPUT_ROOM bytes of room are
// left, so that a symbol needs no bounds checks; stops before a symbol when either runs short.
// The tables' primaries have their full widths (LITERAL_LOOKUP_BITS, DISTANCE_LOOKUP_BITS),
// so they are indexed with fixed masks; entries are read as words.
[[gnu::always_inline]] inline BlockEnd DecodeSymbolsFastBody(Stream& s, const HuffmanTable& literals,
                                                             const HuffmanTable& distances) {
    constexpr uint64_t LITERAL_MASK = (uint64_t{1} << LITERAL_LOOKUP_BITS) - 1;
    constexpr uint64_t DISTANCE_MASK = (uint64_t{1} << DISTANCE_LOOKUP_BITS) - 1;
    const TableEntry* const lt = literals.entries;
    const TableEntry* const dt = distances.entries;
    if (s.position > s.length - FAST_INPUT_SLACK) return BlockEnd::Unfinished;
    const uint8_t* const lastStep = s.input + (s.length - FAST_INPUT_SLACK);
    uint8_t* const outLimit = s.end - (FAST_OUTPUT_ROOM - 1);
    uint8_t* const start = s.start;
    uint64_t bits = s.bits;
    // The bits held are count's low byte (at most 63); the bytes above it are left as
    // whatever whole entries subtracted from them, so that an entry is taken without
    // extracting its bit count first.
    uint32_t count = s.count;
    const uint8_t* in = s.input + s.position;
    uint8_t* out = s.out;
    BlockEnd result = BlockEnd::Unfinished;
    const auto refill = [&] {
        bits |= format::Load64(in) << (count & SHIFT_MASK);
        in += 7 - ((count >> 3) & 7);
        count |= 56;
    };
    // Takes the bits of an entry (read as a word): the shift needs no field extracted first.
    const auto drop = [&](uint32_t entryWord) {
        bits >>= entryWord & SHIFT_MASK;
        count -= entryWord;
    };
    // A length's or distance's value: its base and the extra bits that follow its code.
    const auto withExtra = [&](uint32_t entryWord) {
        const uint32_t extra = OpOf(entryWord);
        return ValueOf(entryWord) + static_cast<unsigned>((bits >> (BitsOf(entryWord) - extra)) & ((1u << extra) - 1));
    };
    const auto literal = [&] { return static_cast<uint32_t>(bits & LITERAL_MASK); };

    // Each step starts with at least 56 bits held and the entry for them looked up: the
    // lookup for the next step is made before a match is copied, so that it overlaps it.
    refill();
    uint32_t entry = EntryWord(lt, literal());
    while (in <= lastStep && out < outLimit) {
        if (OpOf(entry) == OP_LITERAL) {
            // Up to three literals fit the 56 bits.
            drop(entry);
            *out++ = static_cast<uint8_t>(ValueOf(entry));
            entry = EntryWord(lt, literal());
            if (OpOf(entry) == OP_LITERAL) {
                drop(entry);
                *out++ = static_cast<uint8_t>(ValueOf(entry));
                entry = EntryWord(lt, literal());
                if (OpOf(entry) == OP_LITERAL) {
                    drop(entry);
                    *out++ = static_cast<uint8_t>(ValueOf(entry));
                    refill();
                    entry = EntryWord(lt, literal());
                    continue;
                }
            }
            refill();  // a length, a distance and their extra bits: 48 bits
        }
        if (IsLink(static_cast<uint8_t>(OpOf(entry)))) [[unlikely]] {  // sub-tables never nest (see huffman_table.h)
            drop(entry);
            entry = EntryWord(lt, ValueOf(entry) + static_cast<uint32_t>(bits & ((1u << (OpOf(entry) - OP_LITERAL)) - 1)));
        }
        if (OpOf(entry) >= OP_LITERAL - 1) {  // a literal, the end of the block, or no code
            drop(entry);
            if (OpOf(entry) == OP_LITERAL) {
                *out++ = static_cast<uint8_t>(ValueOf(entry));
                refill();
                entry = EntryWord(lt, literal());
                continue;
            }
            result = OpOf(entry) == OP_END_OF_BLOCK ? BlockEnd::EndOfBlock : BlockEnd::Error;
            break;
        }
        // A length or distance code and its extra bits are taken in one step.
        const unsigned length = withExtra(entry);
        drop(entry);
        entry = EntryWord(dt, static_cast<uint32_t>(bits & DISTANCE_MASK));
        if (IsLink(static_cast<uint8_t>(OpOf(entry)))) [[unlikely]] {
            drop(entry);
            entry = EntryWord(dt, ValueOf(entry) + static_cast<uint32_t>(bits & ((1u << (OpOf(entry) - OP_LITERAL)) - 1)));
        }
        if (OpOf(entry) == OP_INVALID) [[unlikely]] {
            drop(entry);
            result = BlockEnd::Error;
            break;
        }
        const unsigned distance = withExtra(entry);
        drop(entry);
        refill();
        entry = EntryWord(lt, literal());
        if (distance <= static_cast<size_t>(out - start)) [[likely]] {
            out = CopyNear(out, distance, length);
        } else {
            s.out = out;
            if (!CopyMatch(s, length, distance)) {
                result = BlockEnd::Error;
                break;
            }
            out = s.out;
        }
    }
    s.bits = bits;
    s.count = count & 0xFF;
    s.position = static_cast<size_t>(in - s.input);
    s.out = out;
    return result;
}

BlockEnd DecodeSymbolsFastPlain(Stream& s, const HuffmanTable& literals, const HuffmanTable& distances) {
    return DecodeSymbolsFastBody(s, literals, distances);
}

#if VT_CPU_X86
// The same loop where the processor shifts by a register in one step (BMI2).
[[gnu::target("bmi2")]] BlockEnd DecodeSymbolsFastBmi2(Stream& s, const HuffmanTable& literals,
                                                        const HuffmanTable& distances) {
    return DecodeSymbolsFastBody(s, literals, distances);
}
#endif

BlockEnd DecodeSymbolsFast(Stream& s, const HuffmanTable& literals, const HuffmanTable& distances) {
    if (s.length < FAST_INPUT_SLACK || s.end - s.out < FAST_OUTPUT_ROOM) return BlockEnd::Unfinished;
    if (literals.rootBits != LITERAL_LOOKUP_BITS || distances.rootBits != DISTANCE_LOOKUP_BITS)
        return BlockEnd::Unfinished;
#if VT_CPU_X86
    if (format::Cpu().bmi2) return DecodeSymbolsFastBmi2(s, literals, distances);
#endif
    return DecodeSymbolsFastPlain(s, literals, distances);
}

BlockEnd DecodeSymbols(Stream& s, const HuffmanTable& literals, const HuffmanTable& distances) {
    const BlockEnd fast = DecodeSymbolsFast(s, literals, distances);
    if (fast != BlockEnd::Unfinished) return fast;
    // Near the end of the input or of the room: every step checked.
    for (;;) {
        s.Refill();  // 56 bits: the longest length code, its extra bits, distance and extra
        TableEntry entry = s.Decode(literals);
        if (entry.op == OP_LITERAL) {
            *s.out++ = static_cast<uint8_t>(entry.value);
            if (s.out == s.end) return BlockEnd::OutputFull;
            continue;
        }
        if (entry.op == OP_END_OF_BLOCK) return BlockEnd::EndOfBlock;
        if (entry.op == OP_INVALID) return BlockEnd::Error;
        const unsigned length = entry.value + s.Take(entry.op);
        entry = s.Decode(distances);
        if (entry.op == OP_INVALID) return BlockEnd::Error;
        const unsigned distance = entry.value + s.Take(entry.op);
        if (!CopyMatch(s, length, distance)) return BlockEnd::Error;
        if (s.out == s.end) return BlockEnd::OutputFull;
    }
}

BlockEnd CopyStoredBlock(Stream& s) {
    s.Drop(s.count & 7);
    s.Refill();
    const unsigned length = s.Take(STORED_LENGTH_BITS);
    const unsigned inverted = s.Take(STORED_LENGTH_BITS);
    if (length != (~inverted & 0xFFFF)) return BlockEnd::Error;
    // The data follows at the first byte not yet consumed.
    const size_t at = s.position - s.count / 8;
    s.bits = 0;
    s.count = 0;
    const size_t left = at < s.length ? s.length - at : 0;
    if (length > left) return BlockEnd::Error;
    const auto room = static_cast<size_t>(s.end - s.out);
    const size_t n = length < room ? length : room;
    std::memcpy(s.out, s.input + at, n);
    s.out += n;
    s.position = at + length;
    return s.out == s.end ? BlockEnd::OutputFull : BlockEnd::EndOfBlock;
}

BlockEnd DecodeDynamicBlock(Stream& s, DecodingState& state) {
    s.Refill();
    const unsigned literalCount = s.Take(HLIT_BITS) + MIN_LITERAL_LENGTH_CODES;
    const unsigned distanceCount = s.Take(HDIST_BITS) + MIN_DISTANCE_CODES;
    const unsigned codeLengthCount = s.Take(HCLEN_BITS) + MIN_CODE_LENGTH_CODES;
    if (literalCount > MAX_LITERAL_LENGTH_CODES || distanceCount > MAX_DISTANCE_CODES) return BlockEnd::Error;

    uint8_t codeLengths[CODE_LENGTH_CODES] = {};
    for (unsigned i = 0; i < codeLengthCount; ++i) {
        s.Refill();
        codeLengths[CODE_LENGTH_ORDER[i]] = static_cast<uint8_t>(s.Take(CODE_LENGTH_FIELD_BITS));
    }
    HuffmanTable codeTable;
    if (!BuildHuffmanTable(codeLengths, CODE_LENGTH_CODES, Alphabet::CodeLength, CODE_LENGTH_LOOKUP_BITS,
                           state.literalPool, LITERAL_POOL_SIZE, &codeTable))
        return BlockEnd::Error;

    const unsigned total = literalCount + distanceCount;
    unsigned i = 0;
    uint8_t previous = 0;
    constexpr unsigned CODE_LENGTH_STEP_BITS = 7 + 7;  // the longest code and its extra bits
    while (i < total) {
        if (s.count < CODE_LENGTH_STEP_BITS) s.Refill();
        const TableEntry entry = s.Decode(codeTable);
        if (entry.op != OP_LITERAL) return BlockEnd::Error;
        if (entry.value < REPEAT_PREVIOUS) {
            previous = static_cast<uint8_t>(entry.value);
            state.lengths[i++] = previous;
            continue;
        }
        unsigned repeat;
        uint8_t value = 0;
        if (entry.value == REPEAT_PREVIOUS) {
            repeat = REPEAT_PREVIOUS_MIN + s.Take(REPEAT_PREVIOUS_BITS);
            value = previous;
        } else if (entry.value == REPEAT_ZERO) {
            repeat = REPEAT_ZERO_MIN + s.Take(REPEAT_ZERO_BITS);
            previous = 0;
        } else {
            repeat = REPEAT_ZERO_LONG_MIN + s.Take(REPEAT_ZERO_LONG_BITS);
            previous = 0;
        }
        if (repeat > total - i) return BlockEnd::Error;
        std::memset(state.lengths + i, value, repeat);
        i += repeat;
    }

    HuffmanTable literals, distances;
    if (!BuildHuffmanTable(state.lengths, literalCount, Alphabet::LiteralLength, LITERAL_LOOKUP_BITS,
                           state.literalPool, LITERAL_POOL_SIZE, &literals))
        return BlockEnd::Error;
    if (!BuildHuffmanTable(state.lengths + literalCount, distanceCount, Alphabet::Distance,
                           DISTANCE_LOOKUP_BITS, state.distancePool, DISTANCE_POOL_SIZE, &distances))
        return BlockEnd::Error;
    return DecodeSymbols(s, literals, distances);
}

}  // namespace

bool BuildFixedTables(TableEntry* literalPool, TableEntry* distancePool, FixedTables* tables) {
    uint8_t lengths[FIXED_LITERAL_LENGTH_SYMBOLS];
    std::memset(lengths, 8, FIXED_8_BIT_END);
    std::memset(lengths + FIXED_8_BIT_END, 9, FIXED_9_BIT_END - FIXED_8_BIT_END);
    std::memset(lengths + FIXED_9_BIT_END, 7, FIXED_7_BIT_END - FIXED_9_BIT_END);
    std::memset(lengths + FIXED_7_BIT_END, 8, FIXED_LITERAL_LENGTH_SYMBOLS - FIXED_7_BIT_END);
    if (!BuildHuffmanTable(lengths, FIXED_LITERAL_LENGTH_SYMBOLS, Alphabet::LiteralLength, LITERAL_LOOKUP_BITS,
                           literalPool, FIXED_LITERAL_POOL_SIZE, &tables->literal))
        return false;
    std::memset(lengths, FIXED_DISTANCE_LENGTH, FIXED_DISTANCE_SYMBOLS);
    return BuildHuffmanTable(lengths, FIXED_DISTANCE_SYMBOLS, Alphabet::Distance, DISTANCE_LOOKUP_BITS, distancePool,
                             FIXED_DISTANCE_POOL_SIZE, &tables->distance);
}

bool InflateStream(DecodingState& state, const FixedTables& fixed, const uint8_t* input,
                   uint32_t inputLength, const OutputWindow& output, uint32_t* produced) {
    if (output.holdsHistory) std::memcpy(state.history, output.start, HISTORY_SIZE);
    Stream s{input, inputLength, 0, 0, 0, output.start, output.start, output.start + output.limit,
             output.holdsHistory ? state.history : nullptr};
    while (s.out != s.end) {
        s.Refill();
        const bool last = s.Take(FINAL_BLOCK_BITS) != 0;
        BlockEnd end;
        switch (s.Take(BLOCK_TYPE_BITS)) {
        case BLOCK_STORED: end = CopyStoredBlock(s); break;
        case BLOCK_FIXED: end = DecodeSymbols(s, fixed.literal, fixed.distance); break;
        case BLOCK_DYNAMIC: end = DecodeDynamicBlock(s, state); break;
        default: end = BlockEnd::Error; break;
        }
        if (end == BlockEnd::Error) return false;
        if (end == BlockEnd::OutputFull || last) break;
    }
    // Past the bytes produced the buffer holds what it held before, as the next block's
    // history: a match copy of the fast loop may have run over COPY_OVERRUN bytes of it.
    if (s.history != nullptr) {
        const auto left = static_cast<size_t>(s.end - s.out);
        std::memcpy(s.out, s.history + (s.out - s.start), left < COPY_OVERRUN ? left : COPY_OVERRUN);
    }
    *produced = static_cast<uint32_t>(s.out - s.start);
    return true;
}

}  // namespace mszip
