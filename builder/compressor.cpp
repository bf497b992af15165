#include "builder/compressor.h"

namespace builder {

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
