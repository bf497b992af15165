/*
 * Parses the package's registry text into entries and turns each entry's type name and data text
 * into a registry type number and the bytes of its value. Entries are views into the caller's
 * block, so that block must outlive them. SplitKeyPath and EffectiveValueName resolve where a
 * value goes; BuildValueBytes, helped by ParseDecimal and ParseBinaryTokens, builds what
 * RegSetValueExA receives, resolving a string's leading path macro through the expander the caller
 * passes.
 */
#include "install/actions/registry_text.h"

#include <climits>
#include <cstring>

#include "install/actions/text_lists.h"

std::vector<RegistryEntry> ParseRegistryText(std::span<const uint8_t> block) {
    std::vector<RegistryEntry> entries;
    const char* begin = reinterpret_cast<const char*>(block.data());
    // The text ends at the first NUL or at the block's end; an empty block is checked first, so
    // strnlen is never given its data pointer.
    const size_t length = block.empty() ? 0 : strnlen(begin, block.size());
    const std::string_view text(begin, length);
    size_t start = 0;
    // The "<=" reads the part after the last "|": with "k;n;d;t" and no "|", end is 4+... the
    // whole text is one entry, then start passes the size and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('|', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view entry = text.substr(start, end - start);
        start = end + 1;
        // Consecutive "|" and a trailing "|" give empty entries, which are skipped.
        if (entry.empty()) continue;
        const size_t a = entry.find(';');
        if (a == std::string_view::npos) continue;
        const size_t b = entry.find(';', a + 1);
        if (b == std::string_view::npos) continue;
        const size_t c = entry.find(';', b + 1);
        if (c == std::string_view::npos) continue;
        // The type name runs to the entry's end, so it may hold ";": "Software;Name;42;DWORD"
        // gives key path "Software", name "Name", data "42", type "DWORD".
        entries.push_back({entry.substr(0, a), entry.substr(a + 1, b - a - 1), entry.substr(b + 1, c - b - 1),
                           entry.substr(c + 1)});
    }
    return entries;
}

uint32_t ValueTypeOfName(std::string_view typeName) {
    if (EqualsIgnoringAsciiCase(typeName, "Unexpanded String")) return VALUE_EXPAND_SZ;
    if (EqualsIgnoringAsciiCase(typeName, "Multiple Strings")) return VALUE_MULTI_SZ;
    if (EqualsIgnoringAsciiCase(typeName, "DWORD")) return VALUE_DWORD;
    if (EqualsIgnoringAsciiCase(typeName, "Binary/Hex")) return VALUE_BINARY;
    // Unknown or empty type names all give a string value.
    return VALUE_SZ;
}

KeyPathParts SplitKeyPath(std::string_view keyPath) {
    const size_t slash = keyPath.find('\\');
    if (slash == std::string_view::npos) return {};
    // Only the first "\" splits: "R\A\B" gives the root name "R" and subkey "A\B"; a trailing "\"
    // leaves an empty subkey.
    const std::optional<RegistryRoot> root = common::LookUpRegistryRoot(keyPath.substr(0, slash));
    if (!root) return {};
    return {root, keyPath.substr(slash + 1)};
}

std::string_view EffectiveValueName(std::string_view valueName) {
    // The empty name makes RegSetValueExA write the key's unnamed value.
    return EqualsIgnoringAsciiCase(valueName, "(Default)") ? std::string_view{} : valueName;
}

// Leading blanks, an optional sign, then decimal digits up to the first other character; no
// digits give 0. A number beyond 32 bits stops at the largest value of its sign.
int32_t ParseDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The clamp at 2^31 stops the int64 from overflowing on long digit strings while keeping
        // -2147483648 exact: "-2147483648" gives 2147483648, negated to INT32_MIN.
        if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
    }
    if (negative) return static_cast<int32_t>(-value);
    // "99999999999" clamps to 2147483648 and comes back as INT32_MAX.
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A token's byte: its leading hexadecimal digits (both, one, or none giving 0).
uint8_t TokenByte(char first, char second) {
    // "4G" gives 0x04 and "G4" gives 0.
    const int high = HexDigit(first);
    if (high < 0) return 0;
    const int low = HexDigit(second);
    if (low < 0) return static_cast<uint8_t>(high);
    return static_cast<uint8_t>(high * 16 + low);
}

}  // namespace

// Tokens of two characters, each followed by one space or by the end of the text; a token
// followed by anything else ends the walk without a byte.
std::vector<uint8_t> ParseBinaryTokens(std::string_view text) {
    std::vector<uint8_t> bytes;
    size_t i = 0;
    // "0A 1B" (length 5): at 0 a space follows, giving 0x0A; at 3 the token ends the text, giving
    // 0x1B; at 6 the loop ends. A lone last character gives no byte.
    while (i + 2 <= text.size()) {
        const bool atEnd = i + 2 == text.size();
        if (!atEnd && text[i + 2] != ' ') break;
        bytes.push_back(TokenByte(text[i], text[i + 1]));
        i += 3;
    }
    return bytes;
}

bool BuildValueBytes(uint32_t type, std::string_view data, const MacroExpander& expand, std::vector<uint8_t>& bytes) {
    bytes.clear();
    switch (type) {
        case VALUE_MULTI_SZ:
            for (char c : data) {
                // Each CR becomes the NUL that ends one string and each LF is dropped: "a\r\nb"
                // gives 'a', 0, 'b'. Nothing is appended, so the text's own line ends supply the
                // terminators.
                if (c == '\r') bytes.push_back(0);
                else if (c != '\n') bytes.push_back(static_cast<uint8_t>(c));
            }
            return true;
        case VALUE_DWORD: {
            // A negative number keeps its bit pattern: "-1" becomes 0xFFFFFFFF.
            const auto value = static_cast<uint32_t>(ParseDecimal(data));
            // Least significant byte first: 258 gives 02 01 00 00.
            for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
            return true;
        }
        case VALUE_BINARY:
            bytes = ParseBinaryTokens(data);
            return !bytes.empty();
        default: {
            std::string text(data);
            // Expansion is tried only when the text holds both "<" and ">" and an expander is
            // given; a failed expansion keeps the text as written.
            if (text.find('<') != std::string::npos && text.find('>') != std::string::npos && expand) {
                // A command whose program is quoted ("<InstallFolder>\app.exe" /S): the macro
                // heads the text inside the quote.
                const bool quoted = data.size() > 1 && data[0] == '"' && data[1] == '<';
                std::string expanded;
                if (expand(quoted ? data.substr(1) : data, expanded)) text = quoted ? "\"" + expanded : expanded;
            }
            bytes.assign(text.begin(), text.end());
            // The terminating NUL is part of the size passed to RegSetValueExA, and
            // WrittenValueText reads up to it.
            bytes.push_back(0);
            return true;
        }
    }
}
