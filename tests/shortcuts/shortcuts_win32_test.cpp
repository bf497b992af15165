// Shortcuts and program groups under Wine: the special folders, .lnk files read back through
// the shell link object, and SETUP.INI as the group converter finds it.
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/run_log.h"
#include "group_converter.h"
#include "install/actions/actions.h"
#include "install/core/setup_program.h"
#include "install/core/win32_system_folders.h"
#include "tests/support/win32_helpers.h"

namespace {

// Paths are compared in lower case, because the folders the code returns and the ones the shell
// reports may differ only in letter case.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Falls back to the path as given when GetShortPathNameA fails (0) or the buffer is too small (it
// then returns the size it needs, at least MAX_PATH).
std::string ShortOf(const std::string& path) {
    char out[MAX_PATH];
    const DWORD n = GetShortPathNameA(path.c_str(), out, MAX_PATH);
    return n == 0 || n >= MAX_PATH ? path : out;
}

// Entries laid end to end, each ended by a zero byte, as the package holds a list.
std::string List(std::initializer_list<std::string> entries) {
    // For example, List({"a", "b"}) gives "a\0b\0\0": the extra zero at the end closes the list.
    std::string list;
    for (const std::string& e : entries) list += e + '\0';
    return list + '\0';
}

class ShortcutsTest : public testing::Test {
protected:
    // The override has to be set before any link is made, and OLE has to be started once before
    // ReadLink creates the shell link object.
    static void SetUpTestSuite() {
        shortcuts_test::KeepLinksOutOfTheHostMenus();
        OleInitialize(nullptr);
    }
    static void TearDownTestSuite() { OleUninitialize(); }

    void SetUp() override {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // The process id keeps the folders of concurrent runs apart.
        root = std::string(temp) + "vt-shortcuts-" + std::to_string(GetCurrentProcessId());
        install = root + "\\Demo Application";
        links = root + "\\links";
        CreateDirectoryA(root.c_str(), nullptr);
        CreateDirectoryA(install.c_str(), nullptr);
        CreateDirectoryA(links.c_str(), nullptr);
        // An empty demo.exe is enough for a target that exists; GetShortPathNameA in ShortOf works
        // only on paths that exist.
        CloseHandle(CreateFileA((install + "\\demo.exe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));

        // The setup program is shared by all the code under test; the install folder set here is
        // what <InstallFolder> expands to through macros.
        SetupProgram& program = Program();
        program.instance = GetModuleHandleA(nullptr);
        program.systemFolders = &folders;
        program.macros = &macros;
        std::strcpy(program.state.InstallFolder, install.c_str());
    }
    void TearDown() override {
        // The pointers refer to this fixture's members, which are destroyed with it, so they are
        // cleared before the next test.
        Program().macros = nullptr;
        Program().systemFolders = nullptr;
        test_support::RemoveTree(root);
    }

    struct Link {
        bool loaded = false;
        std::string path, arguments, description, icon, workingFolder;
        int iconIndex = -1;
        WORD hotkey = 0;
    };
    // Leaves loaded false when the link object can't be created or the file can't be loaded; a
    // field is filled only when its getter returns S_OK, and otherwise stays empty.
    static Link ReadLink(const std::string& file) {
        Link link;
        IShellLinkA* shell = nullptr;
        if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                    reinterpret_cast<void**>(&shell))))
            return link;
        IPersistFile* persist = nullptr;
        wchar_t wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide, MAX_PATH);
        if (SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
            SUCCEEDED(persist->Load(wide, STGM_READ))) {
            char text[1024];
            link.loaded = true;
            // SLGP_RAWPATH gives the path as stored in the link, without expanding environment
            // strings.
            if (shell->GetPath(text, sizeof text, nullptr, SLGP_RAWPATH) == S_OK) link.path = text;
            if (shell->GetArguments(text, sizeof text) == S_OK) link.arguments = text;
            if (shell->GetDescription(text, sizeof text) == S_OK) link.description = text;
            if (shell->GetWorkingDirectory(text, sizeof text) == S_OK) link.workingFolder = text;
            if (shell->GetIconLocation(text, sizeof text, &link.iconIndex) == S_OK) link.icon = text;
            shell->GetHotkey(&link.hotkey);
        }
        if (persist) persist->Release();
        shell->Release();
        return link;
    }
    // The show command as the .lnk file holds it (offset 0x3C of its header). Wine's link
    // object writes it but does not read it back, so the tests look at the file.
    static int StoredShowCommand(const std::string& file) {
        HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return -1;
        unsigned char header[0x4C] = {};
        DWORD read = 0;
        ReadFile(h, header, sizeof header, &read, nullptr);
        CloseHandle(h);
        // Fewer than 0x40 bytes means the file is too short to hold the field; the value is two
        // little-endian bytes, so 03 00 gives 3.
        return read < 0x40 ? -1 : header[0x3C] | header[0x3D] << 8;
    }
    bool Exists(const std::string& file) { return GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES; }

    // folders is declared before macros, so it is built first; macros keeps a reference to it and
    // to Program().state.
    Win32SystemFolders folders;
    PathMacros macros{folders, Program().state};
    std::string root, install, links;
};

TEST_F(ShortcutsTest, SpecialFoldersOfTheFourLists) {
    for (int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_SENDTO, CSIDL_STARTMENU, CSIDL_STARTUP}) {
        char folder[PATH_BUFFER_SIZE];
        // Filling the buffer with 'X' checks that GetSpecialFolder ends its text with a zero
        // itself.
        std::memset(folder, 'X', sizeof folder);
        ASSERT_EQ(GetSpecialFolder(csidl, folder), 1) << csidl;
        char expected[MAX_PATH] = {};
        ASSERT_EQ(SHGetFolderPathA(nullptr, csidl, nullptr, 0, expected), S_OK);
        EXPECT_EQ(Lower(folder), Lower(expected)) << csidl;
    }
    char folder[PATH_BUFFER_SIZE];
    EXPECT_EQ(GetSpecialFolder(0x7F, folder), 0);  // no such folder
}

TEST_F(ShortcutsTest, LinksReadBackWithEveryField) {
    const std::string entries = List({
        "x;<InstallFolder>\\demo.exe;;Demo;;;;;;",
        "x;<InstallFolder>\\demo.exe;<InstallFolder>\\readme.txt;Full;<InstallFolder>\\demo.exe;2;"
        "<InstallFolder>\\bin;D;3;",
        "x;<InstallFolder>\\demo.exe;;After Hotkey;;;;;;",
        "x;<InstallFolder>\\demo.exe;;Hidden F5;;;C:\\literal;F5;0;",
        "x;<InstallFolder>\\demo.exe;;F12;<InstallFolder>;4;;F12;;",
        "x;<InstallFolder>\\demo.exe;;;;;;;;",       // no name: no link
        "x;;;Empty Target;;;;;;",                    // no target: no link
        "x;<InstallFolder>\\demo.exe;;Beyond;;;;;;",  // past the count
    });
    // Eight entries are listed but the count is 7, so the last one, "Beyond", must not be made.
    ASSERT_EQ(CreateShortcuts(entries.c_str(), links.c_str(), 7, format::TaskEntryKind::Desktop), 1);

    const std::string target = Lower(install + "\\demo.exe");
    const Link demo = ReadLink(links + "\\Demo.lnk");
    ASSERT_TRUE(demo.loaded);
    EXPECT_EQ(Lower(demo.path), target);
    EXPECT_EQ(demo.description, "Demo");
    EXPECT_EQ(demo.arguments, "");
    EXPECT_EQ(demo.workingFolder, "");
    EXPECT_EQ(demo.icon, "");
    EXPECT_EQ(demo.hotkey, 0);
    // No show command in the entry leaves the link's default, SW_SHOWNORMAL.
    EXPECT_EQ(StoredShowCommand(links + "\\Demo.lnk"), SW_SHOWNORMAL);  // none set: the link's default

    const Link full = ReadLink(links + "\\Full.lnk");
    ASSERT_TRUE(full.loaded);
    EXPECT_EQ(Lower(full.path), target);
    EXPECT_EQ(Lower(full.arguments), Lower(install + "\\readme.txt"));
    EXPECT_EQ(full.description, "Full");
    EXPECT_EQ(Lower(full.icon), target);
    EXPECT_EQ(full.iconIndex, 2);
    EXPECT_EQ(Lower(full.workingFolder), Lower(install));  // the macro alone, without \bin
    // 0x06 in the high byte is Ctrl (2) plus Alt (4); 0x44 is the letter D.
    EXPECT_EQ(full.hotkey, 0x0644);                          // Ctrl+Alt+D
    EXPECT_EQ(StoredShowCommand(links + "\\Full.lnk"), 3);

    const Link after = ReadLink(links + "\\After Hotkey.lnk");
    ASSERT_TRUE(after.loaded);
    // A zero hotkey here shows that the Ctrl+Alt+D of the entry before is not carried over.
    EXPECT_EQ(after.hotkey, 0);

    const Link f5 = ReadLink(links + "\\Hidden F5.lnk");
    ASSERT_TRUE(f5.loaded);
    EXPECT_EQ(f5.hotkey, 0x0600 + VK_F5);
    EXPECT_EQ(StoredShowCommand(links + "\\Hidden F5.lnk"), SW_HIDE);
    EXPECT_EQ(f5.workingFolder, "C:\\literal");

    const Link f12 = ReadLink(links + "\\F12.lnk");
    ASSERT_TRUE(f12.loaded);
    EXPECT_EQ(f12.hotkey, 0);
    EXPECT_EQ(f12.icon, "");  // a macro without a backslash sets no icon

    // The entry without a name would otherwise have made a file named only ".lnk".
    EXPECT_FALSE(Exists(links + "\\.lnk"));
    EXPECT_FALSE(Exists(links + "\\Empty Target.lnk"));
    EXPECT_FALSE(Exists(links + "\\Beyond.lnk"));

    // Made again: the links are overwritten.
    ASSERT_EQ(CreateShortcuts(List({"x;<InstallFolder>\\other.exe;;Demo;;;;;;"}).c_str(), links.c_str(), 1, format::TaskEntryKind::Desktop), 1);
    EXPECT_EQ(Lower(ReadLink(links + "\\Demo.lnk").path), Lower(install + "\\other.exe"));
}

TEST_F(ShortcutsTest, ProgramGroupWritesSetupIniAndRunsTheConverter) {
    // While this object lives the recorder stands in for the system's converter; the destructor
    // removes it and its record again.
    const shortcuts_test::GroupConverterInSystemFolder converter;
    ASSERT_TRUE(converter.installed());
    const std::string items = List({
        "x;<InstallFolder>\\demo.exe;;Demo;;;;;;",
        "x;<InstallFolder>\\demo.exe;<InstallFolder>\\readme.txt;Full;<Win>\\notepad.exe;1;<InstallFolder>\\bin;D;3;",
        "x;<InstallFolder>\\demo.exe;;Literal Folder;;;C:\\work;;;",
        "x;;;No Target;;;;;;",
    });
    const std::string group = "Demo Group";
    SetupPackage& package = Program().package;
    package.strings.GroupItems = items.c_str();
    package.strings.ProgramGroupName = group.c_str();
    package.settings.GroupItemCount = 4;
    CreateProgramGroup();

    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    // The target and a macro working folder appear in short form, while arguments, an icon and a
    // literal working folder appear as written.
    const std::string shortTarget = ShortOf(install + "\\demo.exe"), shortInstall = ShortOf(install);
    const std::string expected =
        "[progman.groups]\r\ngroupX=Demo Group\r\n[groupX]\r\n"
        "\"Demo\",\"" + shortTarget + "\",,\"" + shortTarget + "\",0,\r\n"
        "\"Full\",\"" + shortTarget + "\" \"" + install + "\\readme.txt\",,\"" + windows + "\\notepad.exe\",1,\"" +
        shortInstall + "\"\r\n"
        "\"Literal Folder\",\"" + shortTarget + "\",,\"" + shortTarget + "\",0,\"C:\\work\"\r\n";
    // The recorder copies SETUP.INI at the moment it runs, so this shows what the file held when
    // the converter was started.
    const auto record = shortcuts_test::ReadGroupConverterRecord();
    ASSERT_TRUE(record) << "the group converter did not run";
    // The system's converter by its full path, quoted.
    EXPECT_EQ(record->commandLine, "\"" + shortcuts_test::SystemGroupConverter() + "\" -o");
    EXPECT_EQ(record->setupIni, expected);

    // A first item that is empty: no SETUP.INI, no converter.
    converter.ForgetRecord();
    const std::string windowsIni = std::string(windows) + "\\SETUP.INI";
    // Removing the SETUP.INI left by the first run makes the check below show that this run wrote
    // none.
    DeleteFileA(windowsIni.c_str());
    const std::string empty = List({""});
    package.strings.GroupItems = empty.c_str();
    CreateProgramGroup();
    EXPECT_FALSE(Exists(windowsIni));
    EXPECT_FALSE(shortcuts_test::ReadGroupConverterRecord());
    package.strings.GroupItems = nullptr;
    package.strings.ProgramGroupName = nullptr;
}

// Current Windows has no group converter: the group step says so in the log and goes on; a
// program of that name elsewhere (on PATH, in the current folder) is never started.
TEST_F(ShortcutsTest, WithoutTheSystemsConverterTheGroupStepSaysSoAndGoesOn) {
    // The system folder must not hold a converter here; under Wine there is none, and the other
    // test removes its copy when it ends.
    ASSERT_EQ(GetFileAttributesA(shortcuts_test::SystemGroupConverter().c_str()), INVALID_FILE_ATTRIBUTES);
    const std::string planted = root + "\\grpconv.exe";
    // The recorder is planted in root, and root is then put first on PATH and made the current
    // folder, so a start by bare name would find it.
    ASSERT_TRUE(CopyFileA((std::string(GROUP_CONVERTER_FOLDER) + "\\grpconv.exe").c_str(), planted.c_str(), FALSE));
    // 32768 characters is the largest value an environment variable can hold.
    char path[32768] = {};
    GetEnvironmentVariableA("PATH", path, sizeof path);
    const std::string oldPath = path;
    SetEnvironmentVariableA("PATH", (root + ";" + oldPath).c_str());
    char oldFolder[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, oldFolder);
    SetCurrentDirectoryA(root.c_str());

    const std::string logPath = root + "\\group.log";
    common::RunLog log;
    ASSERT_TRUE(log.Open(logPath.c_str()));
    // The group step writes its messages through Program().log; the pointer is cleared before the
    // log is closed.
    Program().log = &log;
    const std::string items = List({"x;<InstallFolder>\\demo.exe;;Demo;;;;;;"});
    const std::string group = "Demo Group";
    SetupPackage& package = Program().package;
    package.strings.GroupItems = items.c_str();
    package.strings.ProgramGroupName = group.c_str();
    package.settings.GroupItemCount = 1;
    CreateProgramGroup();
    Program().log = nullptr;
    log.Close();
    // The current folder and PATH are restored right after the step, before any check.
    SetCurrentDirectoryA(oldFolder);
    SetEnvironmentVariableA("PATH", oldPath.c_str());
    package.strings.GroupItems = nullptr;
    package.strings.ProgramGroupName = nullptr;

    // The recorder writes its record beside itself, so a record in root could only come from the
    // planted copy.
    EXPECT_FALSE(Exists(root + "\\grpconv-record.txt")) << "a planted converter ran";
    std::string text(4096, '\0');
    HANDLE file = CreateFileA(logPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(file);
    text.resize(read);
    // The message has to name the full system path of the converter, the only place it is looked
    // for.
    EXPECT_NE(text.find("the group converter " + shortcuts_test::SystemGroupConverter() + " is not there"),
              std::string::npos)
        << text;
}

}  // namespace
