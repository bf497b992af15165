// Holds a file open without sharing, as a running program holds its files: hold_file <path>
// <ready marker> [seconds]. Creates the marker once the file is held, then waits (60 s by
// default) or until it is ended.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    HANDLE file = CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    HANDLE marker = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
    Sleep((argc > 3 ? std::atoi(argv[3]) : 60) * 1000);
    CloseHandle(file);
    return 0;
}
