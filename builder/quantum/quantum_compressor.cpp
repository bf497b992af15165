// Placeholder until the Quantum compressor lands.
#include "builder/compressor.h"

namespace builder {

std::unique_ptr<FolderCompressor> MakeQuantumCompressor(int windowBits, int level, std::string& error) {
    error = "Quantum compression is not available yet";
    return nullptr;
}

}  // namespace builder
