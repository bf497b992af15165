#include "cabinet/mszip/huffman_table.h"

#include <cstring>

namespace mszip {
namespace {

constexpr unsigned MAX_SYMBOLS = FIXED_LITERAL_LENGTH_SYMBOLS;

constexpr TableEntry INVALID_ENTRY = {0, OP_INVALID, 0};

// The entry for a symbol whose code ends after `bits` more bits. The length and distance
// bases and extra bits are those of the deflate format.
TableEntry SymbolEntry(Alphabet alphabet, unsigned symbol, unsigned bits) {
    const auto b = static_cast<uint8_t>(bits);
    // A length or distance with its extra bits: the entry consumes both.
    const auto withExtra = [b](unsigned extra, unsigned base) {
        return TableEntry{static_cast<uint8_t>(b + extra), static_cast<uint8_t>(extra), static_cast<uint16_t>(base)};
    };
    switch (alphabet) {
    case Alphabet::CodeLength:
        return {b, OP_LITERAL, static_cast<uint16_t>(symbol)};
    case Alphabet::LiteralLength: {
        if (symbol < LITERAL_COUNT) return {b, OP_LITERAL, static_cast<uint16_t>(symbol)};
        if (symbol == END_OF_BLOCK) return {b, OP_END_OF_BLOCK, 0};
        if (symbol == MAX_LENGTH_SYMBOL) return withExtra(0, MAX_MATCH);
        if (symbol > MAX_LENGTH_SYMBOL) return INVALID_ENTRY;
        const unsigned i = symbol - FIRST_LENGTH_SYMBOL;
        if (i < 8) return withExtra(0, MIN_MATCH + i);
        const unsigned extra = i / 4 - 1;
        return withExtra(extra, ((4 + (i & 3)) << extra) + 3);
    }
    case Alphabet::Distance: {
        if (symbol < 4) return withExtra(0, symbol + 1);
        if (symbol >= MAX_DISTANCE_CODES) return INVALID_ENTRY;
        const unsigned extra = symbol / 2 - 1;
        return withExtra(extra, ((2 + (symbol & 1)) << extra) + 1);
    }
    }
    return INVALID_ENTRY;
}

// The `length` low bits of `code` in reverse order: the order in which they arrive.
unsigned Reverse(unsigned code, unsigned length) {
    uint32_t v = code;
    v = ((v >> 1) & 0x5555) | ((v & 0x5555) << 1);
    v = ((v >> 2) & 0x3333) | ((v & 0x3333) << 2);
    v = ((v >> 4) & 0x0F0F) | ((v & 0x0F0F) << 4);
    v = ((v >> 8) & 0x00FF) | ((v & 0x00FF) << 8);
    return v >> (16 - length);
}

class TableBuilder {
public:
    // `complete`: the code fills its whole code space, so every entry of every table is
    // written by Place and none needs to be marked invalid first.
    TableBuilder(Alphabet alphabet, TableEntry* pool, unsigned capacity, const unsigned* counts,
                 unsigned rootBits, unsigned maxLength, bool complete)
        : alphabet_(alphabet), pool_(pool), capacity_(capacity), rootBits_(rootBits),
          maxLength_(maxLength), complete_(complete) {
        for (unsigned i = 0; i <= MAX_CODE_BITS; ++i) remaining_[i] = counts[i];
    }

    bool Start() { return Allocate(rootBits_) == 0; }

    // Places the code `code` (most significant bit first) of `length` bits for `symbol`.
    bool Place(unsigned code, unsigned length, unsigned symbol) {
        const unsigned reversed = Reverse(code, length);  // the order in which bits arrive
        TableEntry* table = pool_;
        unsigned depth = 0;  // bits consumed before `table`
        unsigned width = rootBits_;
        for (unsigned level = 0; length > depth + width; ++level) {
            // Codes are placed in canonical order, so the codes below one entry come one after
            // another: the entry links to a sub-table of this build exactly when it is the
            // last one linked at this level (the pool may hold entries of an earlier build).
            const auto index = static_cast<uint32_t>((table - pool_) + ((reversed >> depth) & ((1u << width) - 1)));
            TableEntry& link = pool_[index];
            if (level >= linkedLevels_ || linked_[level] != index) {
                const unsigned subBits = SubTableBits(depth + width, length);
                const unsigned offset = Allocate(subBits);
                if (offset == NO_ROOM) return false;
                link = {static_cast<uint8_t>(width), static_cast<uint8_t>(OP_LITERAL + subBits),
                        static_cast<uint16_t>(offset)};
                linked_[level] = index;
                linkedLevels_ = level + 1;
            }
            table = pool_ + link.value;
            depth += width;
            width = link.op - OP_LITERAL;
        }
        const TableEntry entry = SymbolEntry(alphabet_, symbol, length - depth);
        for (unsigned i = reversed >> depth; i < (1u << width); i += 1u << (length - depth))
            table[i] = entry;
        --remaining_[length];
        return true;
    }

private:
    static constexpr unsigned NO_ROOM = ~0u;

    // The width of a new sub-table at `depth` whose first code has `length` bits: just wide
    // enough for the codes still to be placed to fill it, and never wider than the primary.
    unsigned SubTableBits(unsigned depth, unsigned length) const {
        unsigned bits = length - depth;
        if (bits >= rootBits_) return rootBits_;
        int left = (1 << bits) - static_cast<int>(remaining_[length]);
        while (left > 0 && depth + bits < maxLength_ && bits < rootBits_) {
            ++bits;
            left = 2 * left - static_cast<int>(remaining_[depth + bits]);
        }
        return bits;
    }

    // Takes 2^bits entries from the pool, all invalid unless the code is complete; their
    // offset, or NO_ROOM.
    unsigned Allocate(unsigned bits) {
        const unsigned size = 1u << bits;
        if (size > capacity_ - used_) return NO_ROOM;
        if (!complete_)
            for (unsigned i = 0; i < size; ++i) pool_[used_ + i] = INVALID_ENTRY;
        used_ += size;
        return used_ - size;
    }

    Alphabet alphabet_;
    TableEntry* pool_;
    unsigned capacity_;
    unsigned used_ = 0;
    unsigned rootBits_;
    unsigned maxLength_;
    bool complete_;
    uint32_t linked_[MAX_CODE_BITS] = {};  // per level: the pool index of the entry linked last
    unsigned linkedLevels_ = 0;             // levels at which linked_ holds an entry of this path
    unsigned remaining_[MAX_CODE_BITS + 1];
};

}  // namespace

bool BuildHuffmanTable(const uint8_t* lengths, unsigned count, Alphabet alphabet,
                       unsigned lookupBits, TableEntry* pool, unsigned capacity,
                       HuffmanTable* table) {
    if (count > MAX_SYMBOLS || capacity == 0) return false;
    unsigned counts[MAX_CODE_BITS + 1] = {};
    for (unsigned i = 0; i < count; ++i) {
        if (lengths[i] > MAX_CODE_BITS) return false;
        ++counts[lengths[i]];
    }
    counts[0] = 0;
    unsigned total = 0, minLength = 0, maxLength = 0;
    int left = 1;  // unused codes at the current length
    for (unsigned length = 1; length <= MAX_CODE_BITS; ++length) {
        left = 2 * left - static_cast<int>(counts[length]);
        if (left < 0) return false;  // over-subscribed
        if (counts[length] == 0) continue;
        total += counts[length];
        if (minLength == 0) minLength = length;
        maxLength = length;
    }
    // The primary is always `lookupBits` wide (short codes fill several of its entries), so
    // that a decoding loop may index it with a fixed mask.
    if (total == 0) {
        if ((1u << lookupBits) > capacity) return false;
        for (unsigned i = 0; i < (1u << lookupBits); ++i) pool[i] = INVALID_ENTRY;
        *table = {pool, lookupBits};
        return true;
    }
    if (left > 0 && !(total == 1 && counts[1] == 1)) return false;  // incomplete

    unsigned rootBits = lookupBits;
    if (rootBits < minLength) rootBits = minLength;

    // Symbols in canonical order: by code length, then by symbol.
    uint16_t sorted[MAX_SYMBOLS];
    unsigned offsets[MAX_CODE_BITS + 2] = {};
    for (unsigned length = 1; length <= MAX_CODE_BITS; ++length)
        offsets[length + 1] = offsets[length] + counts[length];
    for (unsigned symbol = 0; symbol < count; ++symbol)
        if (lengths[symbol] != 0) sorted[offsets[lengths[symbol]]++] = static_cast<uint16_t>(symbol);

    TableBuilder builder(alphabet, pool, capacity, counts, rootBits, maxLength, left == 0);
    if (!builder.Start()) return false;
    // The primary grows one bit at a time: its entries so far are copied above themselves
    // (a shorter code fills every entry whose low bits are its own, reversed), then the codes
    // of the new width go in at one entry each. Longer codes go below links.
    unsigned code = 0, next = 0;
    for (unsigned length = 1; length <= maxLength || length <= rootBits; ++length, code <<= 1) {
        if (length <= rootBits) {
            const unsigned half = 1u << (length - 1);
            if (length > 1) std::memcpy(pool + half, pool, half * sizeof(TableEntry));
            if (length > maxLength) continue;
            for (unsigned i = 0; i < counts[length]; ++i, ++code)
                pool[Reverse(code, length)] = SymbolEntry(alphabet, sorted[next++], length);
            continue;
        }
        for (unsigned i = 0; i < counts[length]; ++i, ++code)
            if (!builder.Place(code, length, sorted[next++])) return false;
    }
    *table = {pool, rootBits};
    return true;
}

}  // namespace mszip
