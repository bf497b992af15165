// A stand-in for the system's program-group converter: records the command line it was
// started with and the SETUP.INI it found in the Windows folder, into grpconv-record.txt
// beside itself:  <command line> "\n--- SETUP.INI\n" <the file's bytes, or "(none)">
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

int main() {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string record = self;
    record = record.substr(0, record.find_last_of('\\') + 1) + "grpconv-record.txt";

    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    std::ifstream ini(std::string(windows) + "\\SETUP.INI", std::ios::binary);
    const std::string text = ini ? std::string(std::istreambuf_iterator<char>(ini), {}) : std::string("(none)");

    std::ofstream out(record, std::ios::binary | std::ios::trunc);
    out << GetCommandLineA() << "\n--- SETUP.INI\n" << text;
    return 0;
}
