/*
 * Turns a RunEntry into the seven record strings and back, and reads the condition and
 * success-code texts those strings carry. DecodeRunEntry runs the same ParseSuccessCodes and
 * ParseRunCondition checks, so a record passes only when its fields parse; the parsed condition is
 * then dropped and only the text is stored. The rest are helpers: finding a named text in a
 * record, filling "%s" placeholders, and deriving a per-product mutex name from a SHA-256 of the
 * case-folded id.
 */
#include "format/run_entry.h"

#include <algorithm>
#include <charconv>

#include "format/extension_records.h"
#include "format/path_macros.h"
#include "format/sha256.h"
#include "format/text_case.h"

namespace format {
namespace {

constexpr std::string_view YES = "yes";
constexpr std::string_view NO = "no";
constexpr char ABSENT_MARK = '!';
constexpr char VALUE_SEPARATOR = ';';
// Hex digits of the id's hash in a lock name: 128 bits, more than enough to tell products apart.
constexpr std::size_t LOCK_HASH_BYTES = 16;
constexpr std::string_view LOCK_PREFIX = "VtSetupRun-";

// Only spaces and tabs are removed, so " 0,\t3010 " becomes "0,\t3010"; any other blank stays and
// fails later parsing.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

bool RunEntry::IsSuccess(uint32_t exitCode) const {
    // A linear search; an entry whose successCodes is empty treats no exit code as success.
    return std::find(successCodes.begin(), successCodes.end(), exitCode) != successCodes.end();
}

bool ParseRunCondition(std::string_view text, RunCondition& condition, std::string& problem) {
    // Reset first, so empty text leaves the condition at Always, and a rejected text never leaves
    // half-filled fields.
    condition = RunCondition{};
    text = Trimmed(text);
    if (text.empty()) return true;
    if (text.front() == ABSENT_MARK) {
        condition.whenAbsent = true;
        text = Trimmed(text.substr(1));
    }
    if (text.empty()) {
        problem = "expected a file (<Macro>\\path) or a registry key (HKLM\\key or HKLM\\key;value) after \"!\"";
        return false;
    }
    const std::string_view head = PathHead(text);
    if (text.front() == '<') {
        if (!SetupMacroOf(head)) {
            problem = "unknown path macro " + std::string(head);
            return false;
        }
        // Rejects "<Sys>" and "<Sys>\" alike: the text must run at least two characters past the
        // macro head to name something below it.
        if (head.size() == text.size() || head.size() + 1 == text.size()) {
            problem = "a file condition names a file below the macro's folder (" + std::string(head) + "\\name)";
            return false;
        }
        condition.subject = RunSubject::File;
        condition.path = text;
        return true;
    }
    const auto root = LookUpRegistryRootOrShortName(head);
    if (!root) {
        problem = "a condition names a file headed by a path macro (<Sys>\\name.dll) or a registry key headed by "
                  "HKLM, HKCU, HKCR, HKU or HKCC, not \"" + std::string(head) + "\"";
        return false;
    }
    condition.root = *root;
    // Skips the head and the one separator after it: "HKLM\Software\X;Ver" gives rest
    // "Software\X;Ver", then key "Software\X" and value name "Ver".
    std::string_view rest = head.size() < text.size() ? text.substr(head.size() + 1) : std::string_view();
    const std::size_t separator = rest.find(VALUE_SEPARATOR);
    std::string_view key = rest.substr(0, separator);
    while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
    if (key.empty()) {
        problem = "a registry condition needs a key below the root (HKLM\\Software\\...)";
        return false;
    }
    condition.key = key;
    condition.subject = RunSubject::RegistryKey;
    if (separator != std::string_view::npos) {
        const std::string_view name = rest.substr(separator + 1);
        if (name.find(VALUE_SEPARATOR) != std::string_view::npos) {
            problem = "a registry condition is KEY;VALUE with one \";\"";
            return false;
        }
        condition.subject = RunSubject::RegistryValue;
        // A name equal to DEFAULT_VALUE_NAME, in any case, is stored as "", the same as an empty
        // name after ";".
        condition.valueName = EqualsIgnoringCase(name, DEFAULT_VALUE_NAME) ? std::string() : std::string(name);
    }
    return true;
}

bool ParseSuccessCodes(std::string_view text, std::vector<uint32_t>& codes, std::string& problem) {
    codes.clear();
    text = Trimmed(text);
    // An empty list means {0}, matching the default in RunEntry.
    if (text.empty()) {
        codes.push_back(0);
        return true;
    }
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view part = Trimmed(text.substr(0, comma));
        uint32_t code = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), code);
        // Each part must be wholly digits within uint32: "-1", "0x10", "1 2" and 4294967296 are
        // all refused.
        if (part.empty() || error != std::errc() || end != part.data() + part.size()) {
            problem = "expected exit codes as numbers separated by commas, such as 0,3010,1638, not \"" +
                      std::string(part) + "\"";
            return false;
        }
        // The limit is tested before duplicates are dropped, so once 16 distinct codes are held,
        // any further part fails, even a repeat.
        if (codes.size() == MAX_SUCCESS_CODES) {
            problem = "at most " + std::to_string(MAX_SUCCESS_CODES) + " exit codes count as success";
            return false;
        }
        // Repeats are dropped and the first order kept: "0,3010,0" gives {0,3010}.
        if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
        if (comma == std::string_view::npos) return true;
        text = text.substr(comma + 1);
    }
}

std::string SuccessCodesText(const std::vector<uint32_t>& codes) {
    std::string text;
    // An empty list gives "", which ParseSuccessCodes reads back as {0}.
    for (const uint32_t code : codes) text += (text.empty() ? "" : ",") + std::to_string(code);
    return text;
}

std::string EncodeRunEntry(const RunEntry& entry) {
    // The field order here fixes the indices DecodeRunEntry reads, fields[0] to fields[6].
    return JoinRecordStrings({entry.program, entry.arguments, entry.silentArguments,
                              std::string(entry.wait ? YES : NO), SuccessCodesText(entry.successCodes),
                              entry.condition, entry.progress});
}

std::optional<RunEntry> DecodeRunEntry(std::span<const uint8_t> bytes) {
    const std::vector<std::string_view> fields = SplitRecordStrings(bytes);
    if (fields.size() != RUN_ENTRY_FIELD_COUNT || fields[0].empty()) return std::nullopt;
    RunEntry entry;
    entry.program = fields[0];
    entry.arguments = fields[1];
    entry.silentArguments = fields[2];
    if (fields[3] != YES && fields[3] != NO) return std::nullopt;
    entry.wait = fields[3] == YES;
    std::string problem;
    RunCondition condition;
    if (!ParseSuccessCodes(fields[4], entry.successCodes, problem) ||
        !ParseRunCondition(fields[5], condition, problem))
        return std::nullopt;
    // The condition is stored as written; it was parsed above only to refuse a record it can't
    // read.
    entry.condition = fields[5];
    entry.progress = fields[6];
    return entry;
}

std::optional<std::string> FindNamedText(std::span<const uint8_t> record, std::string_view name) {
    const std::vector<std::string_view> strings = SplitRecordStrings(record);
    // Strings pair up as name, text; a last name without a text is ignored, and the first matching
    // name wins.
    for (std::size_t i = 0; i + 1 < strings.size(); i += 2)
        if (EqualsIgnoringCase(strings[i], name)) return std::string(strings[i + 1]);
    return std::nullopt;
}

std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string_view> arguments) {
    static constexpr std::string_view PLACEHOLDER = "%s";
    std::string filled;
    auto next = arguments.begin();
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t found = text.find(PLACEHOLDER, at);
        // When the arguments run out, the rest is copied unchanged: "%s of %s" with {"3"} gives "3
        // of %s".
        if (found == std::string_view::npos || next == arguments.end()) {
            filled += text.substr(at);
            break;
        }
        filled += text.substr(at, found - at);
        filled += *next++;
        at = found + PLACEHOLDER.size();
    }
    return filled;
}

std::string RunLockName(std::string_view productId, bool perMachine) {
    // Folding case first makes "Acme" and "ACME" share one lock.
    const std::string folded = FoldedCase(productId);
    const Sha256Digest digest = Sha256::Of(folded.data(), folded.size());
    static constexpr char HEX[] = "0123456789abcdef";
    std::string name(perMachine ? "Global\\" : "Local\\");
    name += LOCK_PREFIX;
    // The first 16 digest bytes give 32 hex digits, high nibble first, after "Global\VtSetupRun-"
    // or "Local\VtSetupRun-".
    for (std::size_t i = 0; i < LOCK_HASH_BYTES; ++i) {
        name.push_back(HEX[digest[i] >> 4]);
        name.push_back(HEX[digest[i] & 0xF]);
    }
    return name;
}

}  // namespace format
