// A command for the scripts (scripts/bench-launcher) until the build tool exists: writes a
// setup.exe from a launcher and the files of its payload with WriteSetupFile.
//   write_setup LAUNCHER OUTPUT APPLICATION_NAME PACKAGE_NAME NAME=PATH...
#include <cstdio>
#include <string>
#include <vector>

#include "builder/payload_writer.h"

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fputs("usage: write_setup LAUNCHER OUTPUT APPLICATION_NAME PACKAGE_NAME NAME=PATH...\n", stderr);
        return 2;
    }
    builder::LauncherInfo info;
    info.applicationName = argv[3];
    info.packageName = argv[4];
    std::vector<builder::PayloadEntry> entries;
    for (int i = 5; i < argc; ++i) {
        const std::string item = argv[i];
        const size_t equals = item.find('=');
        if (equals == std::string::npos) {
            std::fprintf(stderr, "write_setup: %s is not NAME=PATH\n", argv[i]);
            return 2;
        }
        entries.push_back({item.substr(0, equals), item.substr(equals + 1)});
    }
    std::string error;
    if (!builder::WriteSetupFile(argv[1], info, entries, argv[2], error)) {
        std::fprintf(stderr, "write_setup: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
