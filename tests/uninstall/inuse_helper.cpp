// A stand-in for an installed application's program: copied into the installation under a
// listed .exe name and started, it keeps running until the named event is set (or a minute
// has passed), so that the uninstaller finds its program file in use.
//
// Windows keeps a running program's file open against writers, so an exclusive open of it
// fails with a sharing violation; Wine lets that open succeed. The helper therefore holds its
// own file open the way the Windows loader does, read and delete sharing only.
#include <windows.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    HANDLE image = CreateFileA(self, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, argv[1]);
    if (!stop || image == INVALID_HANDLE_VALUE) return 1;
    WaitForSingleObject(stop, 60000);
    CloseHandle(stop);
    CloseHandle(image);
    return 0;
}
