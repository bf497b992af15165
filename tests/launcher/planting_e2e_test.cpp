// DLL planting and tampering with the work folder, under Wine, the way an attacker would try
// them on a user's machine: DLLs named like those Windows takes from System32, placed beside
// setup.exe (the Downloads folder), beside install.exe, beside the installed uninstall.exe, and
// into the work folder while setup.exe extracts; files of the work folder swapped after their
// check. Each planted DLL leaves a marker when it is loaded; no run may leave one.
//
// Wine prefers its own DLLs to any file of the same name, so the runs override that for these
// names (native first, as WINEDLLOVERRIDES="version,...=n,b" would) to look for them as Windows
// does. That the harness would see a planted DLL
// is shown first, with a program that lacks the setup programs' hardening.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "launcher_run.h"
#include "setup_harness.h"
#include "tests/actions/file_times.h"

namespace e2e {
namespace {

// DLLs that a Windows setup commonly loads and that are not KnownDLLs (Windows looks for them
// in the program's folder first), and those the setup programs load themselves.
constexpr const char* PLANTED_NAMES[] = {"version",   "riched32", "riched20", "uxtheme", "dwmapi",  "cryptbase",
                                         "profapi",   "userenv",  "secur32",  "wininet", "comctl32"};
constexpr const char* SWAP_SOURCE = "swap source.tmp";

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// The test's own folder in the build tree (as Wine sees it), emptied, with a temporary folder
// of its own for the runs.
std::string TestFolder() {
    const std::string folder = WinePath(std::string(VT_BINARY_DIR) + "/e2e-runs/planting/" + TestName());
    RunToEnd("cmd /c rd /s /q \"" + folder + "\"");
    SHCreateDirectoryExA(nullptr, folder.c_str(), nullptr);
    for (const char* sub : {"", "\\markers", "\\temp", "\\downloads"})
        CreateDirectoryA((folder + sub).c_str(), nullptr);
    SetEnvironmentVariableA("TMP", (folder + "\\temp").c_str());
    SetEnvironmentVariableA("TEMP", (folder + "\\temp").c_str());
    return folder;
}

// For the runs of one test: Wine looks for the planted names as Windows does, and the markers
// go to folder. Both are undone at the end. (The overrides are those WINEDLLOVERRIDES would
// give, "NAME=n,b"; Wine takes that variable only from the environment its first process
// started with, so they go into the prefix's registry, which every process reads as it starts.)
class PlantedSearchOrder {
public:
    static constexpr const char* OVERRIDES_KEY = "Software\\Wine\\DllOverrides";
    explicit PlantedSearchOrder(const std::string& markers) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, OVERRIDES_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        for (const char* name : PLANTED_NAMES)
            RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(NATIVE_FIRST), sizeof NATIVE_FIRST);
        RegCloseKey(key);
        SetEnvironmentVariableA("VT_PLANT_MARKERS", markers.c_str());
    }
    ~PlantedSearchOrder() {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, OVERRIDES_KEY, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            for (const char* name : PLANTED_NAMES) RegDeleteValueA(key, name);
            RegCloseKey(key);
        }
        SetEnvironmentVariableA("VT_PLANT_MARKERS", nullptr);
    }

private:
    static constexpr char NATIVE_FIRST[] = "native,builtin";
};

// A copy of the planted DLL under every name, in folder.
void Plant(const std::string& folder) {
    for (const char* name : PLANTED_NAMES)
        ASSERT_TRUE(CopyFileA(WinePath(VT_PLANTED_DLL).c_str(), (folder + "\\" + name + ".dll").c_str(), FALSE))
            << folder << " " << name;
}

// An older file where the setup installs one of the same name: its version is read.
void PlaceEarlierFile(const std::string& path) {
    ASSERT_TRUE(WriteFileText(path, "an earlier notes.exe"));
    ASSERT_TRUE(SetWriteYear(path, 1990));
}

// The markers left, each with what it says (the DLL and the program that loaded it).
std::string Markers(const std::string& folder) {
    std::string text;
    for (const std::string& name : ListTree(folder)) {
        const std::string content = ReadBinary(folder + "\\" + name);
        text += "\n" + name + ": " + content.substr(0, content.find_first_of("\r\n", content.find('\n') + 1));
    }
    return text;
}

// A setup of the sample program made with mksetup: "admin" or "lowest" privileges.
std::string MakeSampleSetup(const std::string& folder, const std::string& privileges, const std::string& id) {
    const std::string project = folder + "\\project\\sample.setup";
    CreateDirectoryA((folder + "\\project").c_str(), nullptr);
    EXPECT_TRUE(CopyFileA(WinePath(VT_NOTES_EXE).c_str(), (folder + "\\project\\notes.exe").c_str(), FALSE));
    EXPECT_TRUE(WriteFileText(folder + "\\project\\readme.txt", "read me"));
    EXPECT_TRUE(WriteFileText(project, "[Setup]\nName = Planting Test\nVersion = 1.0\nId = " + id +
                                           "\nPrivileges = " + privileges +
                                           "\nCompression = mszip\n[Files]\nFile = notes.exe\nFile = readme.txt\n"));
    const std::string setup = folder + "\\downloads\\setup.exe";
    std::string said;
    EXPECT_EQ(MakeSetup(WinePath(VT_MKSETUP_EXE), project, setup, &said), 0u) << said;
    return setup;
}

// The first folder that setup.exe makes in temp, once it is there; empty when stop is set first.
std::string WaitForWorkFolder(const std::string& temp, const std::atomic<bool>& stop) {
    while (!stop) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((temp + "\\vts*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            FindClose(search);
            return temp + "\\" + found.cFileName;
        }
        Sleep(1);
    }
    return {};
}

}  // namespace

// The proof that the harness sees what it looks for: a program that imports version.dll, run
// with a planted version.dll beside it, loads the planted one.
TEST(Planting, TheHarnessSeesADllPlantedBesideAProgramWithoutHardening) {
    const std::string folder = TestFolder();
    const std::string program = folder + "\\downloads\\program.exe";
    ASSERT_TRUE(CopyFileA(WinePath(VT_UNHARDENED_EXE).c_str(), program.c_str(), FALSE));
    Plant(folder + "\\downloads");
    PlantedSearchOrder order(folder + "\\markers");
    ASSERT_TRUE(RunToEnd("\"" + program + "\"").has_value());
    const std::string markers = Markers(folder + "\\markers");
    EXPECT_NE(markers.find("version.dll-"), std::string::npos) << markers;
    EXPECT_NE(markers.find("program.exe"), std::string::npos) << markers;
}

// setup.exe in a Downloads folder full of planted DLLs, for both kinds of setup: it installs
// (install.exe runs and compares the versions of an existing file) and loads none of them.
// Then the installed uninstaller, with the DLLs beside it, removes the application and loads
// none either.
TEST(Planting, SetupAndUninstallerBesidePlantedDllsLoadNone) {
    for (const std::string privileges : {"admin", "lowest"}) {
        SCOPED_TRACE(privileges);
        const std::string folder = TestFolder();
        const std::string id = "Vantoril.PlantingTest." + privileges;
        const HKEY entryRoot = privileges == "admin" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        const std::string entryKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + id;
        DeleteRegistryTree(entryRoot, entryKey);
        const std::string setup = MakeSampleSetup(folder, privileges, id);
        const std::string installed = folder + "\\installed here";
        CreateDirectoryA(installed.c_str(), nullptr);
        PlaceEarlierFile(installed + "\\notes.exe");
        Plant(folder + "\\downloads");

        PlantedSearchOrder order(folder + "\\markers");
        EXPECT_EQ(RunToEnd("\"" + setup + "\" /VERYSILENT /DIR=\"" + installed + "\""), 0u);
        EXPECT_TRUE(ReadBinary(installed + "\\notes.exe") == ReadBinary(WinePath(VT_NOTES_EXE))) << "not installed";
        EXPECT_EQ(Markers(folder + "\\markers"), "");

        Plant(installed);
        const auto quiet = ReadRegistryString(entryRoot, entryKey, "QuietUninstallString");
        ASSERT_TRUE(quiet.has_value());
        EXPECT_TRUE(RunToEnd(*quiet).has_value());
        for (const DWORD start = GetTickCount(); FileExists(installed + "\\notes.exe") &&
                                                 GetTickCount() - start < RUN_LIMIT_MS;)
            Sleep(100);
        EXPECT_FALSE(FileExists(installed + "\\notes.exe"));
        EXPECT_EQ(Markers(folder + "\\markers"), "");
        DeleteRegistryTree(entryRoot, entryKey);
    }
}

// install.exe itself with the DLLs beside it (as in a work folder someone could write to): the
// wizard with its rich edit text, the property sheet, and the version comparison of an existing
// file load none of them.
TEST(Planting, InstallExeBesidePlantedDllsLoadsNone) {
    const std::string folder = TestFolder();
    SetupFixture fixture(TestName());
    fixture.EnableOnly({4});  // the progress page alone, which finishes by itself
    fixture.package.settings.ExistingFileRule = 2;  // compares versions, then dates
    fixture.AddFile("notes.exe", ReadBinary(WinePath(VT_NOTES_EXE)));
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    CreateDirectoryA(fixture.installFolder.c_str(), nullptr);
    PlaceEarlierFile(fixture.installFolder + "\\notes.exe");
    const std::string program = folder + "\\downloads\\install.exe";
    ASSERT_TRUE(CopyFileA(WinePath(VT_INSTALL_EXE).c_str(), program.c_str(), FALSE));
    Plant(folder + "\\downloads");

    PlantedSearchOrder order(folder + "\\markers");
    SetupRun run;
    ASSERT_TRUE(run.Start(fixture, "", program));
    EXPECT_EQ(run.WaitForExit(RUN_LIMIT_MS), 1u);
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "Result"), "0");
    EXPECT_EQ(Markers(folder + "\\markers"), "");
}

// DLLs dropped into the work folder the moment it appears: setup.exe finds them beside the
// setup files before it starts install.exe and stops (exit code 1, nothing installed). Should
// they come too late for that check, install.exe runs beside them and loads none. Either way no
// marker.
TEST(Planting, DllsDroppedIntoTheWorkFolderAreNeverLoaded) {
    const std::string folder = TestFolder();
    const std::string setup = MakeSampleSetup(folder, "admin", "Vantoril.PlantingTest.WorkFolder");
    const std::string installed = folder + "\\installed";
    PlantedSearchOrder order(folder + "\\markers");
    std::atomic<bool> stop = false;
    std::string planted;
    std::thread watcher([&] {
        planted = WaitForWorkFolder(folder + "\\temp", stop);
        if (!planted.empty()) Plant(planted);
    });
    const auto code = RunToEnd("\"" + setup + "\" /VERYSILENT /DIR=\"" + installed + "\"");
    stop = true;
    watcher.join();
    EXPECT_FALSE(planted.empty()) << "the watcher never saw the work folder";
    EXPECT_EQ(Markers(folder + "\\markers"), "");
    ASSERT_TRUE(code.has_value());
    if (*code == 1) {
        EXPECT_FALSE(FileExists(installed + "\\notes.exe")) << "refused, yet installed";
    } else {
        EXPECT_EQ(*code, 0u);
        EXPECT_TRUE(ReadBinary(installed + "\\notes.exe") == ReadBinary(WinePath(VT_NOTES_EXE))) << "not installed";
    }
    DeleteRegistryTree(HKEY_LOCAL_MACHINE,
                       "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vantoril.PlantingTest.WorkFolder");
}

// From the moment the work folder appears until setup.exe ends, another program tries again and
// again to put its own program in place of each setup file there (install.exe, the package,
// the cabinet), by a rename over it and by writing into it. The swapped-in
// program never runs: each setup file is held from its check on (the attempts are refused), and
// one changed before its check is found (setup ends with 1 and installs nothing).
TEST(Planting, AFileSwappedIntoTheWorkFolderIsNeverRun) {
    const std::string folder = TestFolder();
    const std::string setup = MakeSampleSetup(folder, "admin", "Vantoril.PlantingTest.Swap");
    const std::string installed = folder + "\\installed";
    const std::string temp = folder + "\\temp";
    PlantedSearchOrder order(folder + "\\markers");
    std::atomic<bool> stop = false;
    int refused = 0, swapped = 0;
    std::thread watcher([&] {
        const std::string work = WaitForWorkFolder(temp, stop);
        const std::string source = folder + "\\" + SWAP_SOURCE;
        while (!stop && !work.empty()) {
            std::vector<std::string> targets;  // the setup files (the ini is install's to write)
            for (const std::string& name : ListTree(work))
                if (name.find('\\') == std::string::npos && name != "setup.ini") targets.push_back(name);
            for (const std::string& target : targets) {
                CopyFileA(WinePath(VT_UNHARDENED_EXE).c_str(), source.c_str(), FALSE);
                const std::string path = work + "\\" + target;
                if (MoveFileExA(source.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
                    ++swapped;
                } else if (GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND) {
                    ++refused;
                }
                HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
                if (file != INVALID_HANDLE_VALUE) {
                    DWORD written = 0;
                    WriteFile(file, "MZ swapped", 10, &written, nullptr);
                    CloseHandle(file);
                    ++swapped;
                } else if (GetLastError() == ERROR_SHARING_VIOLATION) {
                    ++refused;
                }
            }
            Sleep(1);
        }
    });
    const auto code = RunToEnd("\"" + setup + "\" /VERYSILENT /DIR=\"" + installed + "\"");
    stop = true;
    watcher.join();
    EXPECT_EQ(Markers(folder + "\\markers"), "") << "the swapped-in program ran";
    EXPECT_GT(refused, 0) << "no attempt was refused: the files are not held";
    ASSERT_TRUE(code.has_value());
    if (*code == 0) {
        EXPECT_TRUE(ReadBinary(installed + "\\notes.exe") == ReadBinary(WinePath(VT_NOTES_EXE))) << "not installed";
    } else {
        EXPECT_EQ(*code, 1u) << swapped << " swaps went through, " << refused << " were refused";
        EXPECT_FALSE(FileExists(installed + "\\notes.exe"));
    }
    DeleteRegistryTree(HKEY_LOCAL_MACHINE,
                       "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vantoril.PlantingTest.Swap");
}

}  // namespace e2e
