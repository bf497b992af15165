// The build tool as a vendor and a user meet it, under Wine: mksetup.exe (the win64 build)
// makes setup.exe from the sample application's project; the robot installs it through the
// wizard; the uninstaller is run the way Windows runs it, from the UninstallString of the
// Add/Remove Programs entry; and the drive and the registry are compared before and after.
// Also: an upgrade that finds the earlier version's folder, the quiet uninstall, and a broken
// project that writes nothing.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "group_converter.h"
#include "setup_harness.h"

namespace e2e {
namespace {

constexpr DWORD RUN_LIMIT_MS = 180000;
constexpr DWORD WINDOW_LIMIT_MS = 60000;
constexpr const char* SAMPLE_ID = "Vantoril.DemoNotes";
constexpr const char* SAMPLE_NAME = "Demo Notes";

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

using test_support::RemoveTree;

// The test's own folder in the build tree (as Wine sees it), emptied.
std::string TestFolder() {
    const std::string folder = WinePath(std::string(VT_BINARY_DIR) + "/e2e-runs/mksetup/" + TestName());
    RemoveTree(folder);
    SHCreateDirectoryExA(nullptr, folder.c_str(), nullptr);
    return folder;
}

std::string ReadBinary(const std::string& path) { return ReadFileText(path).value_or(""); }

bool CopyInto(const std::string& from, const std::string& to) {
    SHCreateDirectoryExA(nullptr, to.substr(0, to.find_last_of('\\')).c_str(), nullptr);
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

// mksetup.exe on a project; its exit code and what it said.
std::optional<DWORD> MakeSetup(const std::string& project, const std::string& output, std::string* said = nullptr) {
    return e2e::MakeSetup(WinePath(VT_MKSETUP_EXE), project, output, said);
}

// The sample project of examples/notes-app with its files, in folder\project.
std::string SampleProject(const std::string& folder, const std::string& extraSetup = "") {
    const std::string source = WinePath(std::string(VT_SOURCE_DIR) + "/examples/notes-app");
    const std::string project = folder + "\\project";
    EXPECT_TRUE(CopyInto(WinePath(VT_NOTES_EXE), project + "\\notes.exe"));
    for (const char* name : {"readme.txt", "license.txt", "docs\\guide.txt"})
        EXPECT_TRUE(CopyInto(source + "\\" + name, project + "\\" + name)) << name;
    std::string text = ReadBinary(source + "\\notes.setup");
    if (!extraSetup.empty()) text.replace(text.find("[Setup]\n") + 8, 0, extraSetup);
    EXPECT_TRUE(WriteFileText(project + "\\notes.setup", text));
    return project + "\\notes.setup";
}

std::string SpecialFolder(int csidl) {
    char path[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

// Every key and value below root\key as "key" and "key;name=type:bytes" lines.
void ListRegistry(HKEY root, const std::string& key, std::set<std::string>& out) {
    HKEY handle;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return;
    out.insert(key);
    for (DWORD i = 0;; ++i) {
        char name[16384];
        DWORD nameLength = sizeof name, type = 0, size = 0;
        if (RegEnumValueA(handle, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        std::string data(size, '\0');
        nameLength = sizeof name;
        RegEnumValueA(handle, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        out.insert(key + ";" + name + "=" + std::to_string(type) + ":" + data.substr(0, size));
    }
    std::vector<std::string> subkeys;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameLength = sizeof name;
        if (RegEnumKeyExA(handle, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subkeys.emplace_back(name);
    }
    RegCloseKey(handle);
    for (const auto& subkey : subkeys) ListRegistry(root, key + "\\" + subkey, out);
}

// The machine as far as a setup can touch it: the drive (without the user profiles, whose
// shell folders Wine links to the Linux home), the user's shell folders a setup writes to, and
// the two software trees. Leaves out what changes by itself under Wine (temporary folders, the
// shell's window positions, Wine's own settings).
std::set<std::string> Snapshot() {
    std::set<std::string> all, kept;
    WIN32_FIND_DATAA top;
    HANDLE search = FindFirstFileA("C:\\*", &top);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = top.cFileName;
            if (name == "." || name == ".." || _stricmp(name.c_str(), "users") == 0) continue;
            all.insert("C:\\" + name);
            if (top.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ListTree("C:\\" + name, "C:\\" + name + "\\", all);
        } while (FindNextFileA(search, &top));
        FindClose(search);
    }
    for (int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_SENDTO, CSIDL_STARTMENU}) {
        const std::string folder = SpecialFolder(csidl);
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) continue;
        do {
            all.insert(folder + "\\" + found.cFileName);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    for (int csidl : {CSIDL_PROGRAMS, CSIDL_STARTUP}) ListTree(SpecialFolder(csidl), SpecialFolder(csidl) + "\\", all);
    std::set<std::string> registry;
    ListRegistry(HKEY_LOCAL_MACHINE, "Software", registry);
    for (const auto& entry : registry) all.insert("HKLM\\" + entry);
    registry.clear();
    ListRegistry(HKEY_CURRENT_USER, "Software", registry);
    for (const auto& entry : registry) all.insert("HKCU\\" + entry);
    for (const auto& entry : all) {
        std::string lower = entry;
        for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (lower.find("\\temp\\") != std::string::npos || lower.find("\\explorer\\") != std::string::npos ||
            lower.find("software\\wine") != std::string::npos)
            continue;
        kept.insert(entry);
    }
    return kept;
}

std::string Difference(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::string text;
    for (const auto& entry : a)
        if (!b.count(entry)) text += "  - " + entry.substr(0, 200) + "\n";
    for (const auto& entry : b)
        if (!a.count(entry)) text += "  + " + entry.substr(0, 200) + "\n";
    return text;
}

std::optional<DWORD> UninstallDword(const std::string& id, const char* name) {
    return test_support::ReadRegistryDword(HKEY_LOCAL_MACHINE, std::string(UNINSTALL_PARENT) + id, name);
}

// The Add/Remove Programs entries that carry this display name.

// Waits for a condition with a generous limit.
bool WaitFor(const std::function<bool()>& condition, DWORD limit = WINDOW_LIMIT_MS) {
    for (const DWORD start = GetTickCount(); GetTickCount() - start < limit; Sleep(100))
        if (condition()) return true;
    return condition();
}

// Presses through a setup's wizard with Next and Finish, answering questions with their first
// button; a screenshot of each page when prefix is given. The setup's exit code.
std::optional<DWORD> PressThrough(SetupRun& run, const std::string& prefix) {
    if (!run.WaitForWizard(WINDOW_LIMIT_MS)) return std::nullopt;
    int lastSlot = -1;
    for (const DWORD start = GetTickCount(); GetTickCount() - start < RUN_LIMIT_MS;) {
        if (auto code = run.WaitForExit(0)) return code;
        if (auto message = run.WaitForMessage(0)) {
            if (!message->buttons.empty()) run.Answer(*message, message->buttons.front());
            continue;
        }
        if (auto page = run.CurrentPage()) {
            if (page->slot != lastSlot && !prefix.empty()) Screenshot(prefix + "-page" + std::to_string(page->slot));
            lastSlot = page->slot;
            if (run.AcceptLicense(*page)) continue;
            if (page->ButtonEnabled(NEXT)) run.Press(NEXT);
            else if (page->ButtonEnabled(FINISH)) run.Press(FINISH);
        }
        Sleep(200);
    }
    return std::nullopt;
}

void UseOwnTemporaryFolder(const std::string& folder) {
    const std::string temp = folder + "\\temp";
    CreateDirectoryA(temp.c_str(), nullptr);
    SetEnvironmentVariableA("TMP", temp.c_str());
    SetEnvironmentVariableA("TEMP", temp.c_str());
}

// Removes whatever an earlier, failed run of a test left of an application.
void ForgetApplication(const std::string& id, const std::string& folder) {
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, std::string(UNINSTALL_PARENT) + id);
    RemoveTree(folder);
}

TEST(MkSetup, SampleInstallsThroughTheWizardAndUninstallsFromAddRemovePrograms) {
    shortcuts_test::KeepLinksOutOfTheHostMenus();
    const shortcuts_test::GroupConverterInSystemFolder converter;
    ASSERT_TRUE(converter.installed());
    const std::string folder = TestFolder();
    UseOwnTemporaryFolder(folder);
    const std::string programFiles = SpecialFolder(CSIDL_PROGRAM_FILES);
    const std::string installed = programFiles + "\\" + SAMPLE_NAME;
    ForgetApplication(SAMPLE_ID, installed);
    DeleteRegistryTree(HKEY_CURRENT_USER, "Software\\Vantoril Samples");

    const std::string setup = folder + "\\setup.exe";
    std::string said;
    ASSERT_EQ(MakeSetup(SampleProject(folder), setup, &said), 0u) << said;
    EXPECT_NE(said.find("wrote"), std::string::npos) << said;
    // Another product of the same publisher: its key shares the parent with the sample's own.
    HKEY other;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Vantoril Samples\\Other Product", &other), ERROR_SUCCESS);
    RegSetValueExA(other, "Kept", 0, REG_SZ, reinterpret_cast<const BYTE*>("yes"), 4);
    RegCloseKey(other);
    // The group converter's input that an earlier setup in this Windows may have left.
    const std::string setupIni = SpecialFolder(CSIDL_WINDOWS) + "\\SETUP.INI";
    DeleteFileA(setupIni.c_str());
    const std::set<std::string> before = Snapshot();

    SetupRun run;
    ASSERT_TRUE(run.StartCommand("\"" + setup + "\""));
    ASSERT_EQ(PressThrough(run, "mksetup-sample"), 0u);

    // Files, registry, desktop shortcut, the group handed to the group converter.
    EXPECT_EQ(ReadBinary(installed + "\\notes.exe"), ReadBinary(WinePath(VT_NOTES_EXE)));
    EXPECT_TRUE(FileExists(installed + "\\readme.txt"));
    EXPECT_TRUE(FileExists(installed + "\\docs\\guide.txt"));
    EXPECT_TRUE(FileExists(installed + "\\uninstall.exe"));
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, "Software\\Vantoril Samples\\Demo Notes", "InstallFolder"), installed);
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, "Software\\Vantoril Samples\\Demo Notes", "Version"), "1.0");
    const std::string desktopLink = SpecialFolder(CSIDL_DESKTOPDIRECTORY) + "\\Demo Notes.lnk";
    EXPECT_TRUE(FileExists(desktopLink));
    const auto record = shortcuts_test::ReadGroupConverterRecord();
    ASSERT_TRUE(record.has_value());
    EXPECT_NE(record->setupIni.find("Demo Notes"), std::string::npos) << record->setupIni;
    EXPECT_NE(record->setupIni.find("Read me"), std::string::npos) << record->setupIni;
    // What a real group converter would have made of it, for the uninstaller to remove.
    const std::string group = SpecialFolder(CSIDL_PROGRAMS) + "\\Demo Notes";
    SHCreateDirectoryExA(nullptr, group.c_str(), nullptr);
    ASSERT_TRUE(WriteFileText(group + "\\Read me.lnk", "link"));

    // Add/Remove Programs.
    EXPECT_EQ(UninstallValue(SAMPLE_ID, "DisplayName"), SAMPLE_NAME);
    EXPECT_EQ(UninstallValue(SAMPLE_ID, "DisplayVersion"), "1.0");
    EXPECT_EQ(UninstallValue(SAMPLE_ID, "Publisher"), "Vantoril Samples");
    EXPECT_EQ(UninstallValue(SAMPLE_ID, "InstallLocation"), installed);
    EXPECT_EQ(UninstallValue(SAMPLE_ID, "UninstallString"), "\"" + installed + "\\uninstall.exe\"");
    EXPECT_EQ(UninstallValue(SAMPLE_ID, "QuietUninstallString"), "\"" + installed + "\\uninstall.exe\" /S");
    EXPECT_EQ(UninstallValue(SAMPLE_ID, "DisplayIcon"), installed + "\\notes.exe");
    const auto estimated = UninstallDword(SAMPLE_ID, "EstimatedSize");
    ASSERT_TRUE(estimated.has_value());
    EXPECT_GT(*estimated, 0u);
    EXPECT_EQ(UninstallDword(SAMPLE_ID, "NoModify"), 1u);
    EXPECT_EQ(UninstallDword(SAMPLE_ID, "NoRepair"), 1u);

    // The way Windows removes it: the UninstallString, run; the robot confirms.
    const auto uninstallString = UninstallValue(SAMPLE_ID, "UninstallString");
    ASSERT_TRUE(uninstallString.has_value());
    SetupRun removal;
    ASSERT_TRUE(removal.StartCommand(*uninstallString));
    for (int answered = 0; answered < 2;) {
        const auto message = removal.WaitForMessage(WINDOW_LIMIT_MS);
        ASSERT_TRUE(message.has_value()) << "the uninstaller's message " << answered + 1 << " did not come";
        ASSERT_FALSE(message->buttons.empty());
        removal.Answer(*message, message->buttons.front());  // OK
        ++answered;
    }
    ASSERT_TRUE(removal.WaitForExit(RUN_LIMIT_MS).has_value());
    EXPECT_TRUE(WaitFor([&] { return !FileExists(installed + "\\uninstall.exe") && !FileExists(installed); }))
        << "the uninstaller did not remove itself and its folder";
    // The hidden batch deletes the uninstaller's moved executable after it has ended, then itself.
    EXPECT_TRUE(WaitFor([] { return !FileExists("C:\\btremov.bat"); })) << "the removal batch did not end";

    // install leaves the group converter's input in the Windows folder (the recording stand-in
    // does not consume it); that file is install's, not the project's.
    std::set<std::string> after = Snapshot();
    after.erase(setupIni);
    std::erase_if(after,
                  [](const std::string& entry) { return entry.find("grpconv-record.txt") != std::string::npos; });
    EXPECT_TRUE(before == after) << "the machine differs from before the setup:\n" << Difference(before, after);
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, "Software\\Vantoril Samples\\Other Product", "Kept"), "yes");
    DeleteRegistryTree(HKEY_CURRENT_USER, "Software\\Vantoril Samples");
}

TEST(MkSetup, UpgradeSilentlyLandsInTheFolderOfTheEarlierVersion) {
    const std::string folder = TestFolder();
    UseOwnTemporaryFolder(folder);
    const std::string id = "Vantoril.UpgradeTest";
    const std::string chosen = "C:\\Chosen Place\\Upgrade Test";
    ForgetApplication(id, "C:\\Chosen Place");
    const std::string project = folder + "\\upgrade.setup";
    ASSERT_TRUE(CopyInto(WinePath(VT_NOTES_EXE), folder + "\\notes.exe"));
    for (const char* version : {"1.0", "1.1"}) {
        ASSERT_TRUE(WriteFileText(project, std::string("[Setup]\nName = Upgrade Test\nVersion = ") + version +
                                               "\nId = " + id + "\nCompression = mszip\n[Files]\nFile = notes.exe\n"));
        std::string said;
        ASSERT_EQ(MakeSetup(project, folder + "\\setup-" + version + ".exe", &said), 0u) << said;
    }
    ASSERT_EQ(RunToEnd("\"" + folder + "\\setup-1.0.exe\" /S /DIR=\"" + chosen + "\""), 0u);
    EXPECT_TRUE(FileExists(chosen + "\\notes.exe"));
    EXPECT_EQ(UninstallValue(id, "InstallLocation"), chosen);

    ASSERT_EQ(RunToEnd("\"" + folder + "\\setup-1.1.exe\" /S"), 0u);
    EXPECT_EQ(UninstallValue(id, "DisplayVersion"), "1.1");
    EXPECT_EQ(UninstallValue(id, "InstallLocation"), chosen);
    EXPECT_EQ(EntriesNamed("Upgrade Test"), 1);
    EXPECT_FALSE(FileExists(SpecialFolder(CSIDL_PROGRAM_FILES) + "\\Upgrade Test"));

    // The quiet uninstall removes it all without a window.
    const auto quiet = UninstallValue(id, "QuietUninstallString");
    ASSERT_TRUE(quiet.has_value());
    SetupRun removal;
    ASSERT_TRUE(removal.StartCommand(*quiet));
    bool windowSeen = false;
    for (const DWORD start = GetTickCount(); GetTickCount() - start < RUN_LIMIT_MS;) {
        robot::WindowQuery query;
        query.processId = removal.processId();
        if (!robot::FindWindows(query).empty()) windowSeen = true;
        if (removal.WaitForExit(20)) break;
    }
    EXPECT_FALSE(windowSeen) << "the quiet uninstall showed a window";
    EXPECT_TRUE(WaitFor([&] { return !FileExists(chosen); })) << "the folder is still there";
    EXPECT_FALSE(UninstallValue(id, "DisplayName").has_value());
    ForgetApplication(id, "C:\\Chosen Place");
}

// A folder with blanks in its path, where blanks could make Windows take a shorter path for
// the program (C:\My.exe, C:\My Tools\App.exe, both planted): the program launched after the
// setup and the uninstaller run from the Add/Remove Programs entry are the right ones, and
// the planted programs never run.
TEST(MkSetup, CommandsForAFolderWithBlanksNeverRunAPlantedProgram) {
    const std::string folder = TestFolder();
    UseOwnTemporaryFolder(folder);
    const std::string id = "Vantoril.QuotedCommands";
    const std::string tools = "C:\\My Tools", installed = tools + "\\App";
    ForgetApplication(id, tools);
    const std::string planted[] = {"C:\\My.exe", tools + "\\App.exe"};
    for (const std::string& program : planted) {
        DeleteFileA((program + ".ran").c_str());
        ASSERT_TRUE(CopyInto(WinePath(VT_MARKER_EXE), program)) << program;
    }
    ASSERT_TRUE(CopyInto(WinePath(VT_MARKER_EXE), folder + "\\app.exe"));
    const std::string project = folder + "\\quoted.setup";
    ASSERT_TRUE(WriteFileText(project, "[Setup]\nName = Quoted Commands\nVersion = 1.0\nId = " + id +
                                           "\nFolder = " + installed +
                                           "\nLaunch = <InstallFolder>\\app.exe\nCompression = mszip\n"
                                           "[Files]\nFile = app.exe\n"));
    std::string said;
    ASSERT_EQ(MakeSetup(project, folder + "\\setup.exe", &said), 0u) << said;

    // /SILENT: progress only, and the program is launched at the end.
    ASSERT_EQ(RunToEnd("\"" + folder + "\\setup.exe\" /SILENT"), 0u);
    EXPECT_TRUE(WaitFor([&] { return FileExists(installed + "\\app.exe.ran"); })) << "the application was not launched";
    // setup.exe ended with install, the launched program running or not, and took its work
    // folder along: nothing is left in the temporary folder.
    EXPECT_EQ(ListTree(folder + "\\temp"), std::set<std::string>());
    EXPECT_EQ(UninstallValue(id, "UninstallString"), "\"" + installed + "\\uninstall.exe\"");
    EXPECT_EQ(UninstallValue(id, "QuietUninstallString"), "\"" + installed + "\\uninstall.exe\" /S");

    // Removed the way Windows does it: the UninstallString, run as it stands.
    const auto uninstallString = UninstallValue(id, "UninstallString");
    ASSERT_TRUE(uninstallString.has_value());
    SetupRun removal;
    ASSERT_TRUE(removal.StartCommand(*uninstallString));
    for (int answered = 0; answered < 2; ++answered) {
        const auto message = removal.WaitForMessage(WINDOW_LIMIT_MS);
        ASSERT_TRUE(message.has_value()) << "the uninstaller's message " << answered + 1 << " did not come";
        ASSERT_FALSE(message->buttons.empty());
        removal.Answer(*message, message->buttons.front());
    }
    ASSERT_TRUE(removal.WaitForExit(RUN_LIMIT_MS).has_value());
    // (The folder itself stays: the launched program left its note in it.)
    EXPECT_TRUE(WaitFor(
        [&] { return !FileExists(installed + "\\app.exe") && !FileExists(installed + "\\uninstall.exe"); }))
        << "the application was not removed";
    for (const std::string& program : planted) EXPECT_FALSE(FileExists(program + ".ran")) << program << " ran";
    for (const std::string& program : planted) DeleteFileA(program.c_str());
    ForgetApplication(id, tools);
}

TEST(MkSetup, ABrokenProjectWritesNothing) {
    const std::string folder = TestFolder();
    const std::string project = folder + "\\broken.setup";
    ASSERT_TRUE(WriteFileText(project, "[Setup]\nName = Broken\nVersion = 1\nCompresion = lzx\n[Files]\nFile = a.exe\n"));
    ASSERT_TRUE(WriteFileText(folder + "\\setup.exe", "the setup of before"));
    std::string said;
    EXPECT_EQ(MakeSetup(project, folder + "\\setup.exe", &said), 1u);
    EXPECT_NE(said.find("broken.setup:4: Compresion: unknown key in [Setup] (did you mean Compression?)"),
              std::string::npos)
        << said;
    EXPECT_EQ(ReadBinary(folder + "\\setup.exe"), "the setup of before");
}

}  // namespace
}  // namespace e2e
