/*
 * Turns the command line into Options: NextWord cuts it into blank-separated words, with quotes
 * joining blanks, and each word that matches a switch sets its field, so a later repeat wins.
 */
#include "uninstall/options.h"

#include "uninstall/paths.h"

namespace uninstall {

using format::StartsWithIgnoringCase;

namespace {

// The next word: a run of characters up to a blank outside double quotes, quotes removed.
std::string_view::size_type NextWord(std::string_view line, std::string_view::size_type at, std::string& word) {
    word.clear();
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    // Quotes only toggle the joining and are dropped, so /LOG="C:\My Logs\a.log" yields /LOG=C:\My
    // Logs\a.log as one word.
    bool quoted = false;
    for (; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t')) break;
        word += c;
    }
    return at;
}

// Seven digits keep the value at most 9,999,999, so the uint32_t accumulation can't overflow.
constexpr size_t MAX_WAIT_DIGITS = 7;  // under three hours

}  // namespace

Options ParseOptions(std::string_view commandLine) {
    Options options;
    std::string word;
    std::string_view::size_type at = 0;
    // Trailing blanks yield an empty word, which matches no switch.
    while (at < commandLine.size()) {
        at = NextWord(commandLine, at, word);
        if (EqualsIgnoringCase(word, "/S")) {
            options.silent = true;
        } else if (StartsWithIgnoringCase(word, "/LOG=")) {
            options.logFile = word.substr(5);
        } else if (StartsWithIgnoringCase(word, "/INUSEWAIT=")) {
            const std::string_view digits = std::string_view(word).substr(11);
            bool valid = !digits.empty() && digits.size() <= MAX_WAIT_DIGITS;
            uint32_t value = 0;
            for (char c : digits) {
                valid = valid && c >= '0' && c <= '9';
                value = value * 10 + static_cast<uint32_t>(c - '0');
            }
            // A non-digit, or an empty or too long number, leaves the default: "/INUSEWAIT=12a"
            // keeps 60000.
            if (valid) options.inUseWaitMs = value;
        }
    }
    return options;
}

}  // namespace uninstall
