#include "install/actions/cabinet_names.h"

#include "format/safe_name.h"

bool IsSafeCabinetName(std::string_view name) {
    return format::IsSafeRelativeName(name);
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
