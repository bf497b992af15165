/*
 * Gives the project reader its text helpers. They cover ASCII lower case, trimming of blanks, tabs
 * and carriage returns, splitting on a separator, and a case-blind edit distance that NearestName
 * uses to suggest the known name a misspelt key most likely meant.
 */
#include "builder/text_util.h"

#include <algorithm>

namespace builder {

using format::FoldCase;

// Only 'A' to 'Z' change; any other byte, including non-ASCII ones, is kept as it is.
std::string ToLowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view TrimBlanks(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// A trailing separator gives a final empty part, so "a|b|" yields "a", "b" and "".
std::vector<std::string> SplitTrimmed(std::string_view s, char separator) {
    std::vector<std::string> parts;
    for (;;) {
        const std::size_t at = s.find(separator);
        parts.emplace_back(TrimBlanks(s.substr(0, at)));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

// The distance allows swapped neighbours. "before" holds row i-2, so a swap costs one edit: "Nmae"
// against "Name" gives 1, not 2.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    // Three rows: two letters swapped count as one edit, the commonest slip of the fingers.
    const std::size_t width = b.size() + 1;
    std::vector<std::size_t> before(width), previous(width), row(width);
    for (std::size_t j = 0; j < width; ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j < width; ++j) {
            const std::size_t cost = FoldCase(a[i - 1]) == FoldCase(b[j - 1]) ? 0 : 1;
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
            if (i > 1 && j > 1 && FoldCase(a[i - 1]) == FoldCase(b[j - 2]) &&
                FoldCase(a[i - 2]) == FoldCase(b[j - 1]))
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        // The rows rotate: row i-1 becomes before, row i becomes previous, and the old before
        // array is reused as scratch space for the next row.
        std::swap(before, previous);
        std::swap(previous, row);
    }
    // When a is empty, the loop never runs, and the answer is the first row's b.size().
    return previous[b.size()];
}

std::string_view NearestName(std::string_view name, std::span<const std::string_view> candidates) {
    std::string_view best;
    std::size_t bestDistance = SIZE_MAX;
    for (const auto candidate : candidates) {
        const std::size_t d = EditDistance(name, candidate);
        // Strict less-than keeps the first of several equally close candidates.
        if (d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    }
    // A likely misspelling: at most a third of the longer name differs (and at least one letter
    // may always differ).
    const std::size_t longer = std::max(name.size(), best.size());
    // "Compresion" against "Compression" has a distance of 1, and the limit is max(1, 11/3) = 3,
    // so it is suggested. With no candidates, best stays empty and nothing is suggested.
    if (best.empty() || bestDistance > std::max<std::size_t>(1, longer / 3)) return {};
    return best;
}

}  // namespace builder
