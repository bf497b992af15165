/*
 * Turns a compression choice such as "lzx:18:2" into a CompressionSpec, then turns a spec into a
 * FolderCompressor. ParseCompressionChoice splits the text on ':', checks the part count for the
 * kind, and reads each number with PartNumber. It writes the spec only when every part passes.
 * MakeCompressor hands the spec's fields to the factory for its kind.
 */
#include "builder/compressor.h"

#include <charconv>

#include "builder/text_util.h"
#include "format/cabinet_format.h"

namespace builder {
namespace {

namespace cab = format::cab;

// Formats a range for the error text, e.g. Range(1, 9) gives "1-9".
std::string Range(int minimum, int maximum) { return std::to_string(minimum) + "-" + std::to_string(maximum); }

// The part at index i as a decimal number in [minimum, maximum], or fallback when there is no
// such part.
bool PartNumber(const std::vector<std::string>& parts, size_t i, int minimum, int maximum, int fallback, int& out) {
    // An absent part is not an error. For example, "mszip" alone leaves the level at the fallback
    // 0, the compressor's default.
    if (i >= parts.size()) {
        out = fallback;
        return true;
    }
    const std::string& text = parts[i];
    int parsed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // from_chars must consume the whole part, so "5x", "+5" and an empty part are all refused, as
    // is a number outside [minimum, maximum].
    if (ec != std::errc() || end != text.data() + text.size() || parsed < minimum || parsed > maximum) return false;
    out = parsed;
    return true;
}

}  // namespace

bool ParseCompressionChoice(std::string_view text, CompressionSpec& spec, std::string& error) {
    const std::vector<std::string> parts = SplitTrimmed(text, ':');
    const std::string kind = ToLowerAscii(parts[0]);
    CompressionSpec parsed;
    bool ok = true;
    // The part count caps what each kind may carry, so "none:1" and "mszip:5:5" fail here.
    if ((kind == "none" || kind == "stored") && parts.size() == 1) {
        parsed.kind = CompressionKind::Stored;
    } else if (kind == "mszip" && parts.size() <= 2) {
        parsed.kind = CompressionKind::Mszip;
        ok = PartNumber(parts, 1, 1, MSZIP_MAX_LEVEL, 0, parsed.level);
    } else if (kind == "lzx" && parts.size() <= 3) {
        parsed.kind = CompressionKind::Lzx;
        // The && stops at the first bad part. "lzx" gives window 21 and level 0, and "lzx:16"
        // gives window 16 and level 0.
        ok = PartNumber(parts, 1, cab::LZX_MIN_WINDOW_BITS, cab::LZX_MAX_WINDOW_BITS, DEFAULT_WINDOW_BITS,
                        parsed.windowBits) &&
             PartNumber(parts, 2, 1, LZX_MAX_LEVEL, 0, parsed.level);
    } else if (kind == "quantum" && parts.size() <= 3) {
        parsed.kind = CompressionKind::Quantum;
        ok = PartNumber(parts, 1, cab::QUANTUM_MIN_WINDOW_BITS, cab::QUANTUM_MAX_WINDOW_BITS, DEFAULT_WINDOW_BITS,
                        parsed.windowBits) &&
             PartNumber(parts, 2, 1, QUANTUM_MAX_LEVEL, 0, parsed.level);
    } else {
        ok = false;
    }
    // Every failure gets the same message, which lists all the choices and quotes the text as
    // given.
    if (!ok) {
        error = "expected none, mszip[:" + Range(1, MSZIP_MAX_LEVEL) + "], lzx[:" +
                Range(cab::LZX_MIN_WINDOW_BITS, cab::LZX_MAX_WINDOW_BITS) + "[:" + Range(1, LZX_MAX_LEVEL) +
                "]] or quantum[:" + Range(cab::QUANTUM_MIN_WINDOW_BITS, cab::QUANTUM_MAX_WINDOW_BITS) + "[:" +
                Range(1, QUANTUM_MAX_LEVEL) + "]], not \"" + std::string(text) + "\"";
        return false;
    }
    // On failure, spec keeps whatever it held before.
    spec = parsed;
    return true;
}

std::unique_ptr<FolderCompressor> MakeCompressor(const CompressionSpec& spec, std::string& error) {
    switch (spec.kind) {
    case CompressionKind::Stored: return MakeStoredCompressor();
    case CompressionKind::Mszip: return MakeMszipCompressor(spec.level, error);
    case CompressionKind::Quantum: return MakeQuantumCompressor(spec.windowBits, spec.level, error);
    // Only LZX takes the segment size and the thread count.
    case CompressionKind::Lzx: return MakeLzxCompressor(spec.windowBits, spec.level, error, spec.segmentBytes, spec.threads);
    }
    // Reached only for a kind value that is none of the enumerators.
    error = "unknown compression";
    return nullptr;
}

}  // namespace builder
