// The order of a setup's files in its cabinets is not the project's: mksetup puts alike files
// (by extension, then name) side by side for the compressor. The setup still puts every file
// where the project says, whatever the order, under Wine, as a user runs it.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup_harness.h"

namespace e2e {
namespace {

constexpr DWORD RUN_LIMIT_MS = 180000;

using test_support::RemoveTree;

bool Write(const std::string& path, const std::string& text) {
    SHCreateDirectoryExA(nullptr, path.substr(0, path.find_last_of('\\')).c_str(), nullptr);
    return WriteFileText(path, text);
}

TEST(FileOrder, EveryFileOfAReorderedSetupLandsWhereTheProjectSays) {
    const std::string folder = WinePath(std::string(VT_BINARY_DIR) + "/e2e-runs/file_order");
    RemoveTree(folder);
    SHCreateDirectoryExA(nullptr, (folder + "\\temp").c_str(), nullptr);
    SetEnvironmentVariableA("TMP", (folder + "\\temp").c_str());
    SetEnvironmentVariableA("TEMP", (folder + "\\temp").c_str());
    const std::string app = "C:\\File Order";
    RemoveTree(app);

    // Names whose project order, extension order and name order all differ; the same name
    // in two folders; contents that tell every file apart and repeat across files, so that
    // matches reach from one file into another.
    struct Source {
        std::string name;         // below the project's folder
        std::string destination;  // below the installation folder
    };
    const std::vector<Source> sources = {
        {"zeta.txt", "zeta.txt"},         {"bin\\alpha.dll", "bin\\alpha.dll"}, {"Readme.TXT", "docs\\Readme.TXT"},
        {"data\\b.dat", "data\\b.dat"},   {"bin\\alpha.exe", "alpha.exe"},      {"data\\a.txt", "data\\a.txt"},
        {"more\\a.txt", "more\\a.txt"},   {"noext", "noext"},                   {"bin\\beta.dll", "bin\\beta.dll"},
    };
    std::string project = "[Setup]\nName = File Order\nVersion = 1.0\nFolder = " + app +
                          "\nCompression = lzx:17\nUninstaller = no\n[Files]\n";
    std::vector<std::string> contents;
    for (size_t i = 0; i < sources.size(); ++i) {
        std::string text;
        for (int line = 0; line < 200; ++line)
            text += "line " + std::to_string(line) + " of " + sources[i].name + (line % 7 == 0 ? " shared\r\n" : "\r\n");
        contents.push_back(text);
        ASSERT_TRUE(Write(folder + "\\src\\" + sources[i].name, text));
        const size_t slash = sources[i].destination.find_last_of('\\');
        project += "File = src\\" + sources[i].name +
                   (slash == std::string::npos ? "" : " | " + sources[i].destination.substr(0, slash)) + "\n";
    }
    ASSERT_TRUE(WriteFileText(folder + "\\order.setup", project));
    const std::string setup = folder + "\\order.exe";
    std::string said;
    ASSERT_EQ(MakeSetup(WinePath(VT_MKSETUP_EXE), folder + "\\order.setup", setup, &said), 0u) << said;

    const std::string log = folder + "\\install.log";
    ASSERT_EQ(RunToEnd("\"" + setup + "\" /VERYSILENT /LOG=\"" + log + "\"", RUN_LIMIT_MS), 0u)
        << ReadFileText(log).value_or("<no log>");
    for (size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(sources[i].destination);
        EXPECT_EQ(ReadFileText(app + "\\" + sources[i].destination).value_or("<absent>"), contents[i]);
    }
    RemoveTree(app);
}

}  // namespace
}  // namespace e2e
