#pragma once
// Writes a self-extracting setup: the launcher program followed by the payload that
// format/setup_payload.h lays out. For the build tool, and for the tests.
#include <string>
#include <vector>

namespace builder {

struct PayloadEntry {
    std::string name;        // file name in the extraction folder, e.g. "install.exe", "setup.pkg", "app1.cab"
    std::string sourcePath;  // where the writer reads it
};

struct LauncherInfo {
    std::string applicationName;  // shown in the launcher's windows, used for the /LOG file name
    std::string applicationId;    // Add/Remove Programs key name; empty: no upgrade look-up
    std::string packageName;      // which entry is the setup package ("setup.pkg")
    std::string installerName = "install.exe";
};

// Writes launcherPath's bytes followed by the payload (the entries, a directory with names,
// offsets, sizes, storage methods and a SHA-256 of each entry, a fixed trailer) to outputPath, through
// a new unique temporary file beside it that replaces outputPath only when complete. Byte-identical
// output for identical inputs (no time stamps). False with a readable error (file name and the
// system's reason) on failure; nothing is left behind then.
// The installer and the package entries (info.installerName, info.packageName: a program, and
// texts with the uninstaller's program) travel LZX-compressed, x86 CALL translation on when the
// bytes look like code, when that makes them smaller; the cabinets (compressed already) are
// stored as they are.
bool WriteSetupFile(const std::string& launcherPath, const LauncherInfo& info,
                    const std::vector<PayloadEntry>& entries, const std::string& outputPath,
                    std::string& error);

}  // namespace builder
