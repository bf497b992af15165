// Removal of exactly what a setup made, end to end under Wine: setups made by mksetup.exe (the
// win64 build), installed and removed silently through setup.exe and the Add/Remove Programs
// entry's commands. A large application leaves nothing; a damaged installed list is refused
// with nothing removed; upgrades drop the files a version no longer ships and keep the user's;
// a failed upgrade leaves the earlier version whole; keys that were there before stay.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <span>
#include <string>

#include "format/installed_list.h"
#include "setup_harness.h"

namespace e2e {
namespace {

constexpr DWORD WAIT_LIMIT_MS = 60000;
constexpr DWORD LIST_REFUSED = 4;  // the uninstaller's exit code for a list it refuses
constexpr DWORD FOLDER_STAYS = 3;  // removed, but the uninstaller's folder stays (the user's file)
// "é" in the ANSI code page Wine runs these tests in.
constexpr char E_ACUTE = '\xE9';

using test_support::RemoveTree;

std::string TestFolder() { return OwnRunFolder("installed-list"); }

bool WriteFileIn(const std::string& path, const std::string& text) {
    SHCreateDirectoryExA(nullptr, path.substr(0, path.find_last_of('\\')).c_str(), nullptr);
    return WriteFileText(path, text);
}

// A text of this program's ANSI code page in UTF-8, as a vendor's editor saves a project.
std::string Utf8Of(const std::string& text) {
    if (text.empty()) return text;
    const int wide = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring units(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), units.data(), wide);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, units.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, units.data(), wide, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

std::string Build(const std::string& folder, const std::string& name, const std::string& project) {
    const std::string projectPath = folder + "\\" + name + ".setup";
    EXPECT_TRUE(WriteFileText(projectPath, Utf8Of(project)));
    const std::string setup = folder + "\\" + name + ".exe";
    std::string said;
    EXPECT_EQ(MakeSetup(WinePath(VT_MKSETUP_EXE), projectPath, setup, &said), 0u) << said;
    return setup;
}

bool KeyExists(HKEY root, const std::string& key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

// The Add/Remove Programs entries that carry this display name.

bool WaitFor(const std::function<bool()>& condition) {
    for (const DWORD start = GetTickCount(); GetTickCount() - start < WAIT_LIMIT_MS; Sleep(100))
        if (condition()) return true;
    return condition();
}

// The files (not folders) under a folder, relative, with what each holds.
std::set<std::string> FilesWithText(const std::string& folder) {
    std::set<std::string> files;
    for (const std::string& name : ListTree(folder)) {
        const DWORD attributes = GetFileAttributesA((folder + "\\" + name).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (name == "uninstall.exe" || name == "uninstall.lst") {
            files.insert(name);
            continue;
        }
        files.insert(name + "=" + ReadFileText(folder + "\\" + name).value_or("?"));
    }
    return files;
}

std::string Joined(const std::set<std::string>& set) {
    std::string text;
    for (const auto& entry : set) text += "  " + entry + "\n";
    return text;
}

// 20,000 files of a few bytes in 1,500 folders (100 with 14 sub-folders each, made natively at
// build time), names with blanks, installed silently into a folder with an "é" whose parents
// the setup makes, removed silently by the Add/Remove Programs entry's command, nothing left. Before that, a damaged
// installed list is refused and nothing is removed.
TEST(InstalledList, TwentyThousandFilesGoWithoutATraceAndADamagedListRemovesNothing) {
    constexpr int TOP_FOLDERS = 100, SUB_FOLDERS = 14, FILES = 20000;
    constexpr int FOLDERS = TOP_FOLDERS * (SUB_FOLDERS + 1);
    static_assert(FOLDERS == 1500);
    const std::string folder = TestFolder();
    const std::string id = "Acme.ManyFiles", top = "C:\\Acme Lists";
    const std::string installed = top + "\\Many Apps " + E_ACUTE + "\\Many";
    const std::string publisherKey = "Software\\Acme Lists Test";
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, std::string(UNINSTALL_PARENT) + id);
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, publisherKey);
    RemoveTree(top);

    // The tree (made at build time by make_many_files.py: "part T\\sub S\\file I.txt").
    const std::string app = WinePath(VT_MANY_FILES_DIR);
    ASSERT_TRUE(FileExists(WinePath(VT_MANY_FILES_DIR ".stamp")))
        << app << ": build the target many_files_tree";
    const std::string setup = Build(folder, "many",
                                    "[Setup]\nName = Many Files\nVersion = 1.0\nId = " + id + "\nFolder = " + installed +
                                        "\nCompression = mszip\n[Files]\nFile = " + app + "\\* | | recursive\n[Registry]\n"
                                        "Value = HKLM\\" + publisherKey + "\\Many | Path | <InstallFolder>\n");
    ASSERT_EQ(RunToEnd("\"" + setup + "\" /S"), 0u);
    const size_t entries = ListTree(installed).size();
    EXPECT_EQ(entries, size_t{FOLDERS + FILES + 2});  // and uninstall.exe, uninstall.lst
    ASSERT_EQ(UninstallValue(id, "InstallLocation"), installed);

    // A damaged list: refused, nothing removed, the entry stays.
    const std::string listPath = installed + "\\uninstall.lst";
    const std::optional<std::string> list = ReadFileText(listPath);
    ASSERT_TRUE(list.has_value());
    std::string damaged = *list;
    damaged[damaged.size() / 2] ^= 0x20;
    ASSERT_TRUE(WriteFileText(listPath, damaged));
    const std::string log = folder + "\\uninstall.log";
    EXPECT_EQ(RunToEnd("\"" + installed + "\\uninstall.exe\" /S \"/LOG=" + log + "\""), LIST_REFUSED);
    EXPECT_EQ(ListTree(installed).size(), entries);
    EXPECT_TRUE(UninstallValue(id, "DisplayName").has_value());
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, publisherKey + "\\Many", "Path"), installed);
    EXPECT_NE(ReadFileText(log).value_or("").find("has been changed or damaged; nothing is removed"), std::string::npos)
        << ReadFileText(log).value_or("");
    // A missing list the same.
    ASSERT_TRUE(MoveFileA(listPath.c_str(), (listPath + ".away").c_str()));
    EXPECT_EQ(RunToEnd("\"" + installed + "\\uninstall.exe\" /S"), LIST_REFUSED);
    EXPECT_EQ(ListTree(installed).size(), entries);
    ASSERT_TRUE(DeleteFileA((listPath + ".away").c_str()));

    // The list as it was: everything goes, the parents the setup made too.
    ASSERT_TRUE(WriteFileText(listPath, *list));
    const auto quiet = UninstallValue(id, "QuietUninstallString");
    ASSERT_TRUE(quiet.has_value());
    EXPECT_EQ(RunToEnd(*quiet), 0u);
    EXPECT_TRUE(WaitFor([&] { return !FileExists(top); })) << Joined(ListTree(top));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::string(UNINSTALL_PARENT) + id));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, publisherKey));
}

// The list is tied to its installation by the Add/Remove Programs entry, never by a change to
// the uninstaller (which stays the file the setup carries, signed or not): the entry holds the
// list's SHA-256. A digest changed, missing or not a digest, and a list that its digest matches
// but that this uninstaller can't read (written by another build, damaged before it was
// recorded): each refused with the reason in the log, exit 4, nothing removed. Then the whole
// installation goes, the digest's value with its entry.
TEST(InstalledList, TheListIsTiedToItsAddRemoveProgramsEntry) {
    const std::string folder = TestFolder();
    const std::string id = "Acme.TiedList", installed = "C:\\Acme Tied\\App";
    const std::string entryKey = std::string(UNINSTALL_PARENT) + id;
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, entryKey);
    RemoveTree("C:\\Acme Tied");
    ASSERT_TRUE(WriteFileIn(folder + "\\app\\one.txt", "one"));
    ASSERT_TRUE(WriteFileIn(folder + "\\app\\sub\\two.txt", "two"));
    const std::string setup = Build(folder, "tied",
                                    "[Setup]\nName = Tied List\nVersion = 1.0\nId = " + id + "\nFolder = " + installed +
                                        "\nCompression = mszip\n[Files]\nFile = app\\* | | recursive\n");
    ASSERT_EQ(RunToEnd("\"" + setup + "\" /S"), 0u);
    const std::string listPath = installed + "\\uninstall.lst";
    const std::optional<std::string> list = ReadFileText(listPath);
    ASSERT_TRUE(list.has_value());
    const auto digestOf = [](const std::string& bytes) {
        return format::installed::DigestText(
            format::installed::ListDigest(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
    };
    const std::string digest = digestOf(*list);
    ASSERT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, entryKey, "InstalledListSha256"), digest);
    const std::set<std::string> before = ListTree(installed);

    const auto setDigest = [&](const std::optional<std::string>& text) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, entryKey.c_str(), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
        if (text)
            RegSetValueExA(key, "InstalledListSha256", 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()),
                           static_cast<DWORD>(text->size() + 1));
        else
            RegDeleteValueA(key, "InstalledListSha256");
        RegCloseKey(key);
    };
    std::string otherDigit = digest;
    otherDigit[10] = otherDigit[10] == '0' ? '1' : '0';
    // A list of another build: the header of a later version, and one whose sections are cut short.
    std::string laterVersion = *list;
    laterVersion[4] = 2;
    const std::string cutShort = list->substr(0, list->size() - 3);
    const struct Case {
        const char* what;
        std::optional<std::string> value;
        std::string listBytes;
        const char* logged;
    } cases[] = {
        {"a digest one digit off", otherDigit, *list, "has been changed or damaged"},
        {"no digest", std::nullopt, *list, "InstalledListSha256]) is missing"},
        {"no digest's text", std::string("not a digest"), *list, "InstalledListSha256]) is damaged"},
        {"a later version's list", digestOf(laterVersion), laterVersion, "a list of a later version"},
        {"a list cut short", digestOf(cutShort), cutShort, "the list is damaged"},
    };
    const std::string log = folder + "\\uninstall.log";
    for (const Case& c : cases) {
        setDigest(c.value);
        ASSERT_TRUE(WriteFileText(listPath, c.listBytes)) << c.what;
        DeleteFileA(log.c_str());
        EXPECT_EQ(RunToEnd("\"" + installed + "\\uninstall.exe\" /S \"/LOG=" + log + "\""), LIST_REFUSED) << c.what;
        EXPECT_EQ(ListTree(installed), before) << c.what;
        EXPECT_EQ(UninstallValue(id, "DisplayName"), "Tied List") << c.what;
        const std::string said = ReadFileText(log).value_or("");
        EXPECT_NE(said.find(c.logged), std::string::npos) << c.what << "\n" << said;
        EXPECT_NE(said.find("nothing is removed"), std::string::npos) << c.what << "\n" << said;
    }

    setDigest(digest);
    ASSERT_TRUE(WriteFileText(listPath, *list));
    EXPECT_EQ(RunToEnd("\"" + installed + "\\uninstall.exe\" /S"), 0u);
    EXPECT_TRUE(WaitFor([&] { return !FileExists("C:\\Acme Tied"); })) << Joined(ListTree("C:\\Acme Tied"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, entryKey));
}

std::wstring Wide(const std::string& utf8) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), units);
    return wide;
}

bool WideFileExists(const std::string& utf8Path) {
    return GetFileAttributesW(Wide(utf8Path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::wstring> WideRegistryString(HKEY root, const std::string& key, const std::string& name) {
    wchar_t text[64] = {};
    DWORD size = sizeof text;
    if (RegGetValueW(root, Wide(key).c_str(), Wide(name).c_str(), RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(text);
}

// mksetup.exe (the Windows build) takes a source file whose name is in another script than the
// system's code page ("Привет.txt" where Wine runs in Western European), and the setup installs
// and removes it by that name. A registry value the project marks keep stays with the
// uninstall, though another line writes it under a name that differs only in the case of its
// Cyrillic letters.
TEST(InstalledList, NamesInAnyScriptFromTheWindowsBuildTool) {
    const std::string folder = TestFolder();
    const std::string id = "Acme.AnyScript", installed = "C:\\Acme Any Script";
    const std::string name = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt";  // Привет.txt
    const std::string keptKey = "Software\\Acme Any Script \xD0\x9A\xD0\xBE\xD1\x82";   // ... Кот
    const std::string keptKeyUpper = "Software\\Acme Any Script \xD0\x9A\xD0\x9E\xD0\xA2";  // ... КОТ
    const std::string value = "\xD0\x98\xD0\xBC\xD1\x8F", valueUpper = "\xD0\x98\xD0\x9C\xD0\xAF";  // Имя, ИМЯ
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, std::string(UNINSTALL_PARENT) + id);
    RegDeleteKeyW(HKEY_CURRENT_USER, Wide(keptKey).c_str());
    RemoveTree(installed);
    const std::string source = folder + "\\" + name;
    HANDLE file = CreateFileW(Wide(source).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "hello", 5, &written, nullptr));
    CloseHandle(file);
    // The project as an editor saves it: UTF-8.
    const std::string projectPath = folder + "\\any.setup";
    ASSERT_TRUE(WriteFileText(projectPath, "[Setup]\nName = Any Script\nVersion = 1.0\nId = " + id + "\nFolder = " +
                                               installed + "\nCompression = mszip\n[Files]\nFile = " + name +
                                               "\n[Registry]\nValue = HKCU\\" + keptKey + " | " + value +
                                               " | kept | string | keep\nValue = HKCU\\" + keptKeyUpper + " | " +
                                               valueUpper + " | written again\n"));
    const std::string setup = folder + "\\any.exe";
    std::string said;
    ASSERT_EQ(MakeSetup(WinePath(VT_MKSETUP_EXE), projectPath, setup, &said), 0u) << said;

    ASSERT_EQ(RunToEnd("\"" + setup + "\" /S"), 0u);
    EXPECT_TRUE(WideFileExists(installed + "\\" + name));
    EXPECT_EQ(WideRegistryString(HKEY_CURRENT_USER, keptKey, value), L"written again");

    const auto quiet = UninstallValue(id, "QuietUninstallString");
    ASSERT_TRUE(quiet.has_value());
    EXPECT_EQ(RunToEnd(*quiet), 0u);
    EXPECT_TRUE(WaitFor([&] { return !FileExists(installed); })) << Joined(ListTree(installed));
    EXPECT_EQ(WideRegistryString(HKEY_CURRENT_USER, keptKey, value), L"written again");
    RegDeleteKeyW(HKEY_CURRENT_USER, Wide(keptKey).c_str());
}

// 1.0 -> 1.1 -> 1.2, each dropping, adding and changing files, a user's file in the install
// folder; between them an upgrade that fails at its end (after it removed 1.0's dropped files)
// and leaves 1.0 whole. After each step exactly that version's files and the user's; one
// Add/Remove Programs entry; the uninstall leaves the user's file in its folder and says so.
TEST(InstalledList, UpgradesDropWhatTheNewVersionNoLongerShipsAndKeepTheUsersFile) {
    const std::string folder = TestFolder();
    const std::string id = "Acme.UpgradeLists", top = "C:\\Acme Upgrade", installed = top + "\\App";
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, std::string(UNINSTALL_PARENT) + id);
    RemoveTree(top);
    const struct Version {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
    } versions[] = {
        {"1.0", {{"keep.txt", "keep"}, {"change.txt", "1.0"}, {"drop.txt", "drop"}, {"docs\\api\\api30.txt", "api"}}},
        {"1.1", {{"keep.txt", "keep"}, {"change.txt", "1.1"}, {"new 11.txt", "new"}, {"docs\\guide.txt", "guide"}}},
        {"1.2", {{"keep.txt", "keep"}, {"change.txt", "1.2"}, {"new 12.txt", "new"}}},
    };
    std::vector<std::string> setups;
    for (const Version& version : versions) {
        const std::string source = folder + "\\v" + version.name;
        for (const auto& [name, text] : version.files) ASSERT_TRUE(WriteFileIn(source + "\\" + name, text));
        setups.push_back(Build(folder, std::string("setup-") + version.name,
                               std::string("[Setup]\nName = Upgrade Lists\nVersion = ") + version.name + "\nId = " + id +
                                   "\nFolder = " + installed + "\nExistingFiles = replace\nCompression = mszip\n"
                                   "[Files]\nFile = v" + version.name + "\\* | | recursive\n"));
    }
    const auto expected = [](const Version& version) {
        std::set<std::string> files{"uninstall.exe", "uninstall.lst", "user.txt=mine"};
        for (const auto& [name, text] : version.files) files.insert(name + "=" + text);
        return files;
    };

    ASSERT_EQ(RunToEnd("\"" + setups[0] + "\" /S"), 0u);
    ASSERT_TRUE(WriteFileText(installed + "\\user.txt", "mine"));
    EXPECT_EQ(FilesWithText(installed), expected(versions[0])) << Joined(FilesWithText(installed));

    // 1.1 fails at its very end (the place of its new list is taken by a folder): 1.0 whole,
    // its uninstaller and its list as they were.
    const std::string list10 = ReadFileText(installed + "\\uninstall.lst").value_or("");
    const std::string uninstaller10 = ReadFileText(installed + "\\uninstall.exe").value_or("");
    const std::string blocker = installed + "\\uninstall.lst.new";
    ASSERT_TRUE(CreateDirectoryA(blocker.c_str(), nullptr));
    EXPECT_NE(RunToEnd("\"" + setups[1] + "\" /S"), std::optional<DWORD>(0u));
    ASSERT_TRUE(RemoveDirectoryA(blocker.c_str()));
    EXPECT_EQ(FilesWithText(installed), expected(versions[0])) << Joined(FilesWithText(installed));
    EXPECT_EQ(ReadFileText(installed + "\\uninstall.lst"), list10);
    EXPECT_EQ(ReadFileText(installed + "\\uninstall.exe"), uninstaller10);
    EXPECT_EQ(UninstallValue(id, "DisplayVersion"), "1.0");

    for (int step : {1, 2}) {
        ASSERT_EQ(RunToEnd("\"" + setups[step] + "\" /S"), 0u) << versions[step].name;
        EXPECT_EQ(FilesWithText(installed), expected(versions[step]))
            << versions[step].name << "\n" << Joined(FilesWithText(installed));
        // The folders that the dropped files left empty go with them.
        EXPECT_FALSE(ListTree(installed).contains("docs\\api\\")) << versions[step].name;
        if (step == 2) {
            EXPECT_FALSE(ListTree(installed).contains("docs\\"));
        }
        EXPECT_EQ(EntriesNamed("Upgrade Lists"), 1);
        EXPECT_EQ(UninstallValue(id, "DisplayVersion"), versions[step].name);
    }

    // Everything either version put there goes; the user's file keeps its folder, and the
    // uninstaller says so.
    const std::string log = folder + "\\uninstall.log";
    EXPECT_EQ(RunToEnd("\"" + installed + "\\uninstall.exe\" /S \"/LOG=" + log + "\""), FOLDER_STAYS);
    EXPECT_TRUE(WaitFor([&] { return ListTree(top) == std::set<std::string>{"App\\", "App\\user.txt"}; }))
        << Joined(ListTree(top));
    EXPECT_EQ(EntriesNamed("Upgrade Lists"), 0);
    EXPECT_NE(ReadFileText(log).value_or("").find("folder " + installed + ": still there: it holds files that were "
                                                                       "not removed: user.txt"),
              std::string::npos)
        << ReadFileText(log).value_or("");
    RemoveTree(top);
}

// A product named like a system key, its values in the user's Run key (where another program
// has its own) and under a publisher key that another product of the publisher shares: the
// uninstall takes only what the setup wrote and the keys it created, and leaves what the
// project marks keep.
TEST(InstalledList, KeysThatWereThereBeforeKeepWhatTheSetupDidNotWrite) {
    const std::string folder = TestFolder();
    const std::string id = "Run", installed = "C:\\Acme Run Test";
    const std::string runKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::string publisherKey = "Software\\Acme Publisher Test";
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, std::string(UNINSTALL_PARENT) + id);
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, publisherKey);
    RemoveTree(installed);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, runKey.c_str(), &key), ERROR_SUCCESS);
    RegSetValueExA(key, "Foreign Tool", 0, REG_SZ, reinterpret_cast<const BYTE*>("tool.exe"), 9);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, publisherKey.c_str(), &key), ERROR_SUCCESS);
    RegSetValueExA(key, "Other Product", 0, REG_SZ, reinterpret_cast<const BYTE*>("kept"), 5);
    RegCloseKey(key);

    ASSERT_TRUE(WriteFileText(folder + "\\a.txt", "a"));
    ASSERT_TRUE(WriteFileText(folder + "\\kept.txt", "kept"));
    const std::string setup = Build(folder, "run",
                                    "[Setup]\nName = Run\nVersion = 1.0\nId = " + id + "\nFolder = " + installed +
                                        "\nCompression = mszip\n[Files]\nFile = a.txt\nFile = kept.txt | | keep\n[Registry]\n"
                                        "Value = HKCU\\" + runKey + " | Run | <InstallFolder>\\a.txt\n"
                                        "Value = HKLM\\" + publisherKey + "\\Run\\Settings | Path | <InstallFolder>\n"
                                        "Value = HKLM\\" + publisherKey + " | Run Version | 1.0\n"
                                        "Value = HKLM\\" + publisherKey + " | Run Setting | 1 | string | keep\n");
    ASSERT_EQ(RunToEnd("\"" + setup + "\" /S"), 0u);
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, runKey, "Run"), installed + "\\a.txt");
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, publisherKey, "Run Version"), "1.0");

    const auto quiet = UninstallValue(id, "QuietUninstallString");
    ASSERT_TRUE(quiet.has_value());
    EXPECT_EQ(RunToEnd(*quiet), FOLDER_STAYS);  // kept.txt keeps the folder
    EXPECT_TRUE(WaitFor([&] {
        return ListTree(installed) == std::set<std::string>{"kept.txt"} && !FileExists(installed + "\\uninstall.exe");
    })) << Joined(ListTree(installed));
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, publisherKey, "Run Setting"), "1");
    EXPECT_FALSE(ReadRegistryString(HKEY_CURRENT_USER, runKey, "Run").has_value());
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, runKey, "Foreign Tool"), "tool.exe");
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, publisherKey, "Other Product"), "kept");
    EXPECT_FALSE(ReadRegistryString(HKEY_LOCAL_MACHINE, publisherKey, "Run Version").has_value());
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, publisherKey + "\\Run"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::string(UNINSTALL_PARENT) + id));
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, publisherKey);
    RemoveTree(installed);
    HKEY run = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, runKey.c_str(), 0, KEY_SET_VALUE, &run) == ERROR_SUCCESS) {
        RegDeleteValueA(run, "Foreign Tool");
        RegCloseKey(run);
    }
}

}  // namespace
}  // namespace e2e
