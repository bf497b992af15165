// Fuzzes the installed list reader: any bytes give a clear answer in bounded time, never a bad
// read; a list it accepts survives a write and a second read unchanged, and every path it gives
// back is a full path.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/installed_list.h"

using namespace format::installed;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InstalledList list;
    if (DecodeInstalledList({data, size}, list) != ListProblem::None) return 0;
    InstalledList again;
    if (DecodeInstalledList(EncodeInstalledList(list), again) != ListProblem::None || !(again == list)) __builtin_trap();
    for (const File& file : list.files) {
        const std::string path = list.FilePath(file);
        if (path.size() < 4 || (path[1] != ':' && path[0] != '\\')) __builtin_trap();
    }
    return 0;
}
