#include "install/actions/cabinet_names.h"

bool IsSafeCabinetName(std::string_view name) {
    if (name.empty()) return false;
    if (name.front() == '\\' || name.front() == '/') return false;
    if (name.find(':') != std::string_view::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

// The reader's codes: 1 open, 2 signature, 3 version, 4 corrupt, 5 memory, 6 compression
// type, 7 decoder, 8 target, 9 reserve size, 10 wrong cabinet, 11 aborted.
int MapCabinetError(int readerError) {
    switch (readerError) {
        case 1: case 2: case 3: case 4:
        case 6: case 7: case 8: case 9: case 10:
            return 16;
        case 5:
            return 9;
        case 11:
            return 10;
        default:
            return NO_MESSAGE;
    }
}
