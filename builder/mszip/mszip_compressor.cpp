// Placeholder until the MSZIP compressor lands.
#include "builder/compressor.h"

namespace builder {

std::unique_ptr<FolderCompressor> MakeMszipCompressor(int level, std::string& error) {
    error = "MSZIP compression is not available yet";
    return nullptr;
}

}  // namespace builder
