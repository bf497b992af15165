#include "builder/compressor.h"

#include <cstdlib>

namespace builder {
namespace {

constexpr int kDefaultWindowBits = 21;
constexpr uint64_t kMszipMaxLevel = 9;
constexpr int kMszipRefusedLevel = 10;  // any level above 9: MakeCompressor refuses it
constexpr uint64_t kLzxMaxLevel = 2;

// A whole decimal (or 0x hexadecimal) number.
bool ParseNumber(std::string_view text, uint64_t& value) {
    if (text.empty() || text.size() > 20) return false;
    const std::string copy(text);
    char* end = nullptr;
    value = std::strtoull(copy.c_str(), &end, 0);
    return end && *end == 0 && copy[0] != '-' && copy[0] != '+' && copy[0] != ' ';
}

}  // namespace

bool ParseCompressionChoice(std::string_view text, CompressionSpec& spec) {
    const size_t colon = text.find(':');
    const std::string_view kind = text.substr(0, colon);
    std::string_view argument = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    CompressionSpec chosen;
    if (kind == "lzx" && argument.find(':') != std::string_view::npos) {
        // lzx:WINDOW:LEVEL
        uint64_t level = 0;
        if (!ParseNumber(argument.substr(argument.find(':') + 1), level) || level > kLzxMaxLevel) return false;
        chosen.level = static_cast<int>(level);
        argument = argument.substr(0, argument.find(':'));
    }
    uint64_t number = 0;
    if (colon != std::string_view::npos && !ParseNumber(argument, number)) return false;
    if (kind == "none" || kind == "stored") {
        chosen.kind = CompressionKind::Stored;
    } else if (kind == "mszip") {
        chosen.kind = CompressionKind::Mszip;
        chosen.level = number > kMszipMaxLevel ? kMszipRefusedLevel : static_cast<int>(number);
    } else if (kind == "lzx" || kind == "quantum") {
        chosen.kind = kind == "lzx" ? CompressionKind::Lzx : CompressionKind::Quantum;
        if (colon == std::string_view::npos) number = kDefaultWindowBits;
        // Windows beyond any kind's range stay out of range for MakeCompressor to refuse.
        chosen.windowBits = number > 64 ? 64 : static_cast<int>(number);
    } else {
        return false;
    }
    spec = chosen;
    return true;
}

std::unique_ptr<FolderCompressor> MakeCompressor(const CompressionSpec& spec, std::string& error) {
    switch (spec.kind) {
    case CompressionKind::Stored: return MakeStoredCompressor();
    case CompressionKind::Mszip: return MakeMszipCompressor(spec.level, error);
    case CompressionKind::Quantum: return MakeQuantumCompressor(spec.windowBits, spec.level, error);
    case CompressionKind::Lzx: return MakeLzxCompressor(spec.windowBits, spec.level, error);
    }
    error = "unknown compression";
    return nullptr;
}

}  // namespace builder
