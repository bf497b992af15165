// Fuzz entry point: CabIsCabinet and a whole set walk (CabCopy) over cabinets in memory.
// The input is one cabinet; when "MSCF" appears again later in it, the bytes from there on
// are the next cabinet of a set, answering whatever name the first one gives.
#include <cstdint>
#include <cstring>
#include <string>

#include "cabinet/cabinet.h"
#include "extract/cab_extract.h"
#include "extract/file_callbacks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t split = size;
    for (size_t i = 4; i + 4 <= size; ++i) {
        if (std::memcmp(data + i, "MSCF", 4) == 0) {
            split = i;
            break;
        }
    }
    extract::MemoryCabinets cabinets;
    cabinets["fuzz.cab"].assign(data, data + split);
    if (split < size) cabinets[""].assign(data + split, data + size);

    extract::SetMemoryCabinets(&cabinets);
    CabError error{};
    CabReader* reader = CabCreate(&extract::FileCallbacks(), 1, &error);
    if (reader) {
        const CabCallbacks& io = extract::FileCallbacks();
        const int handle = io.open("fuzz.cab", CAB_OPEN_BINARY_READ, CAB_PERMISSION_READ_WRITE);
        CabInfo info{};
        CabIsCabinet(reader, handle, &info);
        io.close(handle);
        CabDestroy(reader);
    }
    extract::SetMemoryCabinets(nullptr);

    extract::Options options;
    options.target = extract::Target::Discard;
    options.memoryCabinets = &cabinets;
    // Output is capped so that a small input can't keep one run busy for minutes.
    uint64_t bytes = 0;
    options.onData = [&bytes](const uint8_t*, uint32_t count) {
        bytes += count;
        return bytes <= (1u << 20);
    };
    extract::ExtractSet("fuzz.cab", options);
    return 0;
}
