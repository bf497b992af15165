// Placeholder until the LZX compressor lands.
#include "builder/compressor.h"

namespace builder {

std::unique_ptr<FolderCompressor> MakeLzxCompressor(int windowBits, int level, std::string& error) {
    error = "LZX compression is not available yet";
    return nullptr;
}

}  // namespace builder
