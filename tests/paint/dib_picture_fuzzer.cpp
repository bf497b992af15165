// Block 1 of a setup package as the fuzzer gives it: the first 16 bytes are the four image
// sizes, the rest is the block. Every picture that passes the checks is read whole, header
// copy and rows, so that a check that lets a picture claim bytes it does not have shows up
// under the address sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "install/core/dib_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16) return 0;
    SetupSettings settings{};
    std::memcpy(&settings.BackgroundBitmapSize, data, 4);
    std::memcpy(&settings.BackgroundBitmapSizeTrueColor, data + 4, 4);
    std::memcpy(&settings.LogoBitmapSize, data + 8, 4);
    std::memcpy(&settings.LogoBitmapSizeTrueColor, data + 12, 4);
    // A copy of its own, so that a read past the block is a read past an allocation.
    const std::vector<uint8_t> block(data + 16, data + size);
    volatile uint32_t sum = 0;
    for (int image = 1; image <= 4; ++image) {
        DibPicture picture;
        if (!ReadDibPicture(PackageImage(block, settings, image), picture)) continue;
        for (size_t i = 0; i < picture.infoSize; ++i) sum = sum + picture.info[i];
        for (size_t i = 0; i < picture.bitsSize; ++i) sum = sum + picture.bits[i];
        for (size_t i = 0; i < 4 * size_t{picture.paletteCount}; ++i) sum = sum + picture.paletteEntries[i];
    }
    return 0;
}
