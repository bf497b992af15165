/*
 * Converts a run of zero-separated UTF-8 strings through a caller's recoder, keeping the zeros in
 * place. Characters the code page lacks are gathered once each, so a message can name them with
 * their code points.
 */
#include "common/text_recoding.h"

#include <algorithm>
#include <cstdint>

#include "format/utf8.h"

namespace common {

bool RecodeStrings(std::string_view strings, const AnsiRecoder& recode, std::string& out,
                   std::vector<char32_t>& missing) {
    out.clear();
    bool ok = true;
    std::string ansi;
    // A string that fails adds nothing to out, but the walk goes on so that missing gathers every
    // absent character. For "a\0", "a" is converted, a zero is appended and the rest is empty, so
    // the trailing zero stays.
    while (!strings.empty()) {
        const std::size_t zero = strings.find('\0');
        const std::string_view one = strings.substr(0, zero);
        if (recode(one, ansi, missing))
            out += ansi;
        else
            ok = false;
        if (zero == std::string_view::npos) break;
        out += '\0';
        strings.remove_prefix(zero + 1);
    }
    return ok;
}

void NoteMissing(std::vector<char32_t>& missing, char32_t c) {
    if (std::find(missing.begin(), missing.end(), c) == missing.end()) missing.push_back(c);
}

std::string DescribeCharacters(const std::vector<char32_t>& characters, std::size_t shown) {
    std::string text;
    for (std::size_t i = 0; i < characters.size() && i < shown; ++i) {
        if (i > 0) text += ", ";
        format::AppendUtf8(text, characters[i]);
        // " (U+XXXX)": at least four upper-case hexadecimal digits.
        constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
        std::string digits;
        // Pads to at least four digits: 0x416 gives "416" and then "0416", while 0x1F600 keeps its
        // five digits "1F600".
        for (uint32_t value = characters[i]; value != 0 || digits.size() < 4; value >>= 4)
            digits.insert(digits.begin(), HEX_DIGITS[value & 0xF]);
        text += " (U+" + digits + ")";
    }
    if (characters.size() > shown) text += ", and " + std::to_string(characters.size() - shown) + " more";
    return text;
}

}  // namespace common
