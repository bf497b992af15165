// The build tool's project file and what it derives from it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "builder/setup_build.h"
#include "builder/setup_derive.h"
#include "builder/setup_project.h"
#include "builder/setup_texts.h"
#include "builder/text_util.h"
#include "format/cabinet_format.h"
#include "format/little_endian.h"
#include "format/package_records.h"
#include "format/run_entry.h"
#include "format/setup_tasks.h"
#include "format/text_encoding.h"
#include "format/uninstall_records.h"
#include "install/core/setup_package.h"
#include "format/extension_records.h"
#include "format/uninstall_records.h"
#include "format/package_records.h"
#include "tests/builder/project_folder.h"

namespace fs = std::filesystem;
using namespace builder;

namespace {

// A folder of its own per test and process.
class ProjectFolder : public builder_tests::ProjectFolder {
public:
    explicit ProjectFolder(const std::string& name) : builder_tests::ProjectFolder("setup_project", name) {}
};

// Returns one string of the uninstaller's list, indexed by the field's underlying value.
std::string Field(const UninstallStrings& u, format::uninstaller_block::Field f) { return u[static_cast<std::size_t>(f)]; }

// The package's registry text block as one string, made of entries of the form
// "key;name;value;type|".
std::string RegistryTextOf(const DerivedSetup& d) {
    const auto& block = d.package.blocks[::RegistryText];
    return std::string(block.begin(), block.end());
}

TEST(SetupProject, FourLinesMakeAWholeSetup) {
    ProjectFolder folder("four_lines");
    folder.Write("notes.exe", "MZ program");
    SetupProject project;
    std::string error;
    ASSERT_TRUE(ParseSetupProject("[Setup]\nName = Demo Notes\nVersion = 1.0\n[Files]\nFile = notes.exe\n",
                                  folder.Project(), project, error))
        << error;
    DerivedSetup derived;
    // The 1000 is counted as the uninstaller's size. It enters EstimatedSize together with the 10
    // bytes of "MZ program".
    ASSERT_TRUE(DeriveSetup(project, 1000, derived, error)) << error;
    const PackageDescription& d = derived.package;

    EXPECT_EQ(d.InstallFileList, "notes.exe;<InstallFolder>\\notes.exe|");
    ASSERT_EQ(derived.cabinetFiles.size(), 1u);
    EXPECT_EQ(derived.cabinetFiles[0].name, "notes.exe");
    // With no Folder key, the install folder is <ProgramFiles> plus the name. The uninstaller goes
    // into the install folder, and the title joins name and version.
    EXPECT_STREQ(d.settings.DefaultInstallFolder, "<ProgramFiles>\\Demo Notes");
    EXPECT_STREQ(d.settings.UninstallerPath, "<InstallFolder>\\uninstall.exe");
    EXPECT_EQ(d.settings.CreateUninstaller, 1);
    EXPECT_STREQ(d.settings.TitleText1, "Demo Notes 1.0");
    // Every text has its English default, the application's name put in.
    EXPECT_EQ(d.WelcomeLines[0], "This program will install Demo Notes on your computer.");
    EXPECT_EQ(d.Messages[0].caption, "Demo Notes Setup");
    EXPECT_EQ(d.OkCaption, "OK");
    for (const auto& m : d.Messages) EXPECT_FALSE(m.text.empty());
    // Welcome, folder, progress and finish pages with their built-in texts.
    const int enabled[PAGE_SLOT_COUNT] = {1, 0, 0, 1, 1, 0, 1};
    for (int slot = 0; slot < PAGE_SLOT_COUNT; ++slot) EXPECT_EQ(d.settings.PageEnabled[slot], enabled[slot]) << slot;

    // With no Id, the Add/Remove Programs key is named after Name.
    const std::string key = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo Notes";
    const std::string registry = RegistryTextOf(derived);
    for (const std::string& entry : {
             key + ";DisplayName;Demo Notes;String|",
             key + ";DisplayVersion;1.0;String|",
             key + ";InstallLocation;<InstallFolder>;String|",
             key + ";UninstallString;\"<InstallFolder>\\uninstall.exe\";String|",
             key + ";QuietUninstallString;\"<InstallFolder>\\uninstall.exe\" /S;String|",
             key + ";EstimatedSize;1;DWORD|",  // 10 bytes of file and 1000 of uninstaller: 1 KB
             key + ";NoModify;1;DWORD|",
             key + ";NoRepair;1;DWORD|",
         })
        EXPECT_NE(registry.find(entry), std::string::npos) << entry << "\n" << registry;

    // The installed files are in the installed list, not in the block; the block and the
    // package name the Add/Remove Programs value that keeps the list's digest.
    EXPECT_EQ(Field(derived.uninstall, format::uninstaller_block::Field::FileList), "");
    // The block's registry list names only the Add/Remove key, with an empty value name after the
    // semicolon, because the installed list covers everything else.
    EXPECT_EQ(Field(derived.uninstall, format::uninstaller_block::Field::RegistryList), key + ";|");
    format::ExtensionRecords records;
    ASSERT_EQ(format::ReadExtensionRecords(derived.uninstallRecords, records), format::ExtensionProblem::None);
    ASSERT_FALSE(records.all().empty());
    const std::string listEntry = key + ";InstalledListSha256";
    // The uninstaller's records name the registry value "key;InstalledListSha256" but carry no
    // digest record.
    const auto blockEntry = records.Find(format::uninstaller_block::INSTALLED_LIST_ENTRY);
    ASSERT_TRUE(blockEntry.has_value());
    EXPECT_EQ(std::string(blockEntry->begin(), blockEntry->end()), listEntry);
    EXPECT_FALSE(records.Find(format::uninstaller_block::INSTALLED_LIST_DIGEST).has_value());
    // The package also holds a record naming the same value, so the setup program and the
    // uninstaller agree on where the digest lives.
    const auto packageEntry = std::find_if(d.Records.begin(), d.Records.end(), [](const auto& record) {
        return record.first == format::PACKAGE_RECORD_INSTALLED_LIST_ENTRY;
    });
    ASSERT_NE(packageEntry, d.Records.end());
    EXPECT_EQ(std::string(packageEntry->second.begin(), packageEntry->second.end()), listEntry);
    EXPECT_EQ(Field(derived.uninstall, format::uninstaller_block::Field::Title), "Demo Notes Uninstall");

    std::vector<uint8_t> bytes;
    // The derived description must also serialise without error.
    ASSERT_TRUE(WriteSetupPackage(d, bytes, error)) << error;
}

TEST(SetupProject, DerivesFoldersRegistryAndShortcutsOnce) {
    ProjectFolder folder("derive");
    folder.Write("app/app.exe", "MZ");
    folder.Write("app/docs/guide.txt", "guide");
    folder.Write("app/docs/deep/more.txt", "more");
    folder.Write("app/docs/skip.bin", "no");
    folder.Write("shared.dll", "MZ dll");
    folder.Write("settings.ini", "[x]");
    // The project covers a recursive glob, a file bound for <CommonFiles> with the register flag,
    // a kept file and a kept value, a default value, a Run value, shortcuts with icon, hotkey and
    // show fields, and one [Uninstall] removal.
    const std::string text = R"(
[Setup]
Name = Notes
Version = 2.0
Publisher = Vantoril Samples
Id = VantorilNotes
ExistingFiles = ask
[Files]
File = app\app.exe
File = app\docs\*.txt | docs | recursive
File = shared.dll | <CommonFiles>\Vantoril\Shared | register
File = settings.ini | | keep
[Registry]
Value = HKCU\Software\Vantoril Samples\Notes\Window | Width | 640 | dword
Value = HKCU\Software\Vantoril Samples\Notes | Path | <InstallFolder> | string
Value = HKCR\.notes | (Default) | Notes.Document
Value = HKLM\Software\Microsoft\Windows\CurrentVersion\Run | Notes Helper | <InstallFolder>\app.exe
Value = HKCU\Software\Vantoril Samples | Shared | 1 | dword
Value = HKCU\Software\Vantoril Samples | Kept | 1 | string | keep
[Shortcuts]
Group = Notes | <InstallFolder>\app.exe | icon=<InstallFolder>\app.exe | iconindex=0
Desktop = Notes | <InstallFolder>\app.exe | hotkey=N | show=maximized
StartMenu = Notes Guide | <InstallFolder>\docs\guide.txt
[Uninstall]
Remove = notes.log
)";
    SetupProject project;
    std::string error;
    ASSERT_TRUE(ParseSetupProject(text, folder.Project(), project, error)) << error;
    DerivedSetup derived;
    ASSERT_TRUE(DeriveSetup(project, 0, derived, error)) << error;
    const PackageDescription& d = derived.package;

    // The recursive match keeps its subfolders. skip.bin is left out by *.txt, and a file
    // installed outside the install folder gets a source name headed by "~CommonFiles".
    EXPECT_EQ(d.InstallFileList,
              "app.exe;<InstallFolder>\\app.exe|"
              "docs\\deep\\more.txt;<InstallFolder>\\docs\\deep\\more.txt|"
              "docs\\guide.txt;<InstallFolder>\\docs\\guide.txt|"
              "~CommonFiles\\Vantoril\\Shared\\shared.dll;<CommonFiles>\\Vantoril\\Shared\\shared.dll|"
              "settings.ini;<InstallFolder>\\settings.ini|");
    // The register flag puts the file, by its source name, into the self-register list.
    EXPECT_EQ(d.SelfRegisterList, "~CommonFiles\\Vantoril\\Shared\\shared.dll|");
    // ExistingFiles = ask is rule 3, the same value the [Delete] test below expects.
    EXPECT_EQ(d.settings.ExistingFileRule, 3);

    // Only the file the application makes ([Uninstall]): what the setup installs is in the
    // installed list, which also knows the folders it made.
    EXPECT_EQ(Field(derived.uninstall, format::uninstaller_block::Field::FileList), "<InstallFolder>\\notes.log|");

    // Each value by its name, wherever it lies (no key guessed from the application's name),
    // nothing for a kept value or a default value, and the Add/Remove key.
    EXPECT_EQ(Field(derived.uninstall, format::uninstaller_block::Field::RegistryList),
              "HKEY_CURRENT_USER\\Software\\Vantoril Samples\\Notes\\Window;Width|"
              "HKEY_CURRENT_USER\\Software\\Vantoril Samples\\Notes;Path|"
              "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run;Notes Helper|"
              "HKEY_CURRENT_USER\\Software\\Vantoril Samples;Shared|"
              "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VantorilNotes;|");
    // What the uninstaller leaves, for the setup program to keep out of the installed list.
    const auto keptRecord = [&](uint32_t tag) {
        std::vector<std::string> texts;
        for (const auto& [recordTag, bytes] : d.Records)
            if (recordTag == tag)
                for (std::string_view text : format::SplitRecordStrings(bytes)) texts.emplace_back(text);
        return texts;
    };
    // The keep flag puts the file's destination, and the kept value's "key;name", into records of
    // their own rather than the removal lists.
    EXPECT_EQ(keptRecord(format::KEPT_FILES), std::vector<std::string>{"<InstallFolder>\\settings.ini"});
    EXPECT_EQ(keptRecord(format::KEPT_VALUES), std::vector<std::string>{"HKEY_CURRENT_USER\\Software\\Vantoril Samples;Kept"});
    const std::string registry = RegistryTextOf(derived);
    // Position 0 shows that the first [Registry] line is also the first entry of the registry
    // text.
    EXPECT_EQ(registry.find("HKEY_CURRENT_USER\\Software\\Vantoril Samples\\Notes\\Window;Width;640;DWORD|"), 0u);
    // The HKCR default value is still written, although it is not listed for removal.
    EXPECT_NE(registry.find("HKEY_CLASSES_ROOT\\.notes;(Default);Notes.Document;String|"), std::string::npos);
    EXPECT_NE(registry.find("Uninstall\\VantorilNotes;Publisher;Vantoril Samples;String|"), std::string::npos);
    // The DisplayIcon value under the Add/Remove key is expected to be <InstallFolder>\app.exe.
    EXPECT_NE(registry.find("Uninstall\\VantorilNotes;DisplayIcon;<InstallFolder>\\app.exe;String|"), std::string::npos);

    ASSERT_EQ(d.GroupItems.size(), 1u);
    // Fields are separated by ";". Group carries the icon and index 0 where Desktop's fields are
    // empty, and Desktop carries hotkey N and show mode 3 (SW_SHOWMAXIMIZED for maximized) where
    // Group's are empty. Both take <InstallFolder> as their working folder.
    EXPECT_EQ(d.GroupItems[0], ";<InstallFolder>\\app.exe;;Notes;<InstallFolder>\\app.exe;0;<InstallFolder>;;;");
    ASSERT_EQ(d.DesktopShortcuts.size(), 1u);
    EXPECT_EQ(d.DesktopShortcuts[0], ";<InstallFolder>\\app.exe;;Notes;;;<InstallFolder>;N;3;");
    EXPECT_EQ(d.ProgramGroupName, "Notes");
    // The uninstaller's shortcut lists hold each shortcut's name followed by ";". With no SendTo
    // entries, that list is empty.
    EXPECT_EQ(Field(derived.uninstall, format::uninstaller_block::Field::GroupName), "Notes");
    EXPECT_EQ(Field(derived.uninstall, format::uninstaller_block::Field::DesktopLinks), "Notes;");
    EXPECT_EQ(Field(derived.uninstall, format::uninstaller_block::Field::StartMenuLinks), "Notes Guide;");
    EXPECT_EQ(Field(derived.uninstall, format::uninstaller_block::Field::SendToLinks), "");
}

TEST(SetupProject, TextsAndPagesFromTheProject) {
    ProjectFolder folder("texts");
    folder.Write("a.exe", "MZ");
    folder.Write("license.txt", "LICENCE");
    folder.Write("after.rtf", "{\\rtf1 after}");
    SetupProject project;
    std::string error;
    // Lowercase keys are accepted. Uninstaller = no drops the uninstaller, Folder = no hides the
    // folder page, and an empty CancelSetupCaption is kept as empty.
    ASSERT_TRUE(ParseSetupProject("[Setup]\nname = A\nversion = 1\nuninstaller = no\n"
                                  "[Pages]\nLicense = license.txt\nAfterInstall = after.rtf\nFolder = no\n"
                                  "[Texts]\nwelcomeline2 = Hello {app}!\nCancelSetupCaption =\n"
                                  "[Files]\nFile = a.exe\n",
                                  folder.Project(), project, error))
        << error;
    DerivedSetup derived;
    ASSERT_TRUE(DeriveSetup(project, 0, derived, error)) << error;
    const PackageDescription& d = derived.package;
    // The WelcomeLine2 text lands in WelcomeLines[0], with {app} replaced by the name A.
    EXPECT_EQ(d.WelcomeLines[0], "Hello A!");
    EXPECT_EQ(d.Messages[0].caption, "");  // an empty caption turns the question off
    // Compared with the four-line defaults, License turns on slot 1, Folder = no turns off slot 3
    // and AfterInstall turns on slot 5. Slots 1 and 5 read their text from files, so their
    // standard-text flags are 0.
    const int enabled[PAGE_SLOT_COUNT] = {1, 1, 0, 0, 1, 1, 1};
    const int standard[PAGE_SLOT_COUNT] = {1, 0, 1, 1, 1, 0, 1};
    for (int slot = 0; slot < PAGE_SLOT_COUNT; ++slot) {
        EXPECT_EQ(d.settings.PageEnabled[slot], enabled[slot]) << slot;
        EXPECT_EQ(d.settings.PageStandardText[slot], standard[slot]) << slot;
    }
    // A plain text page goes as RTF (so that it shows every script); an RTF file as it is.
    EXPECT_EQ(d.settings.PageTextIsRtf[1], 1);
    EXPECT_EQ(d.settings.PageTextIsRtf[5], 1);
    // The PageTexts block holds each page text after a 4-byte little-endian length, the license
    // page first.
    const auto& block = d.blocks[PageTexts];
    const std::string texts(block.begin(), block.end());
    ASSERT_GE(texts.size(), 4u);
    const std::size_t first = format::Load32(block.data());
    ASSERT_LE(4 + first, texts.size());
    const std::string license = texts.substr(4, first);
    EXPECT_EQ(license.rfind("{\\rtf1", 0), 0u) << license;
    EXPECT_NE(license.find("LICENCE}"), std::string::npos) << license;
    // "{\\rtf1 after}" is 13 characters, so the second page is its length 0x0d and then the file's
    // bytes: 17 bytes in all.
    EXPECT_EQ(texts.substr(4 + first), std::string("\x0d\0\0\0{\\rtf1 after}", 17));
    // No uninstaller: nothing in Add/Remove Programs, an empty uninstaller path.
    EXPECT_EQ(d.settings.CreateUninstaller, 0);
    // With no uninstaller there is no registry text at all, not even the Add/Remove key.
    EXPECT_TRUE(d.blocks[::RegistryText].empty());
}

// Broken projects: each fails with its file, line, key and reason.
TEST(SetupProject, BrokenProjectsNameTheLineAndTheFault) {
    ProjectFolder folder("broken");
    folder.Write("a.exe", "MZ");
    const std::string head = "[Setup]\nName = A\nVersion = 1\n[Files]\nFile = a.exe\n";
    struct Case {
        std::string text;
        std::string expected;  // after "PROJECT:"
    };
    const std::string longCaption(120, 'x');
    const Case cases[] = {
        {"[Setup]\nNmae = A\n", "2: Nmae: unknown key in [Setup] (did you mean Name?)"},
        {"[Setup]\nCompresion = lzx\n", "2: Compresion: unknown key in [Setup] (did you mean Compression?)"},
        {"[Setpu]\n", "1: unknown section [Setpu] (did you mean Setup?)"},
        {"Name = A\n", "1: Name: a setting before the first [Section]"},
        {"[Setup]\nName\n", "2: expected key = value"},
        {head + "[Setup]\nCompression = lzx:23\n", "7: Compression: expected none, mszip[:1-9]"},
        {"[Setup]\nName = A\nName = B\n", "3: Name: set twice (first on line 2)"},
        {head + "[Texts]\nLaunchCheckbox = " + longCaption + "\n",
         "7: LaunchCheckbox: the text is 120 characters long; at most 99 fit"},
        {head + "[Texts]\nWelcomeLin2 = x\n", "7: WelcomeLin2: unknown text (did you mean WelcomeLine2?)"},
        {head + "File = a.exe | <ProgramFles>\\x\n",
         "6: File: unknown path macro <ProgramFles> (did you mean <ProgramFiles>?)"},
        {head + "File = a.exe | | recursve\n", "6: File: unknown flag \"recursve\" (did you mean recursive?)"},
        {head + "File = missing.dll\n", "6: File: source file not found:"},
        {head + "File = *.dll\n", "6: File: no file matches *.dll"},
        {head + "File = a.exe\n", "6: File: installs <InstallFolder>\\a.exe a second time (first on line 5)"},
        {head + "[Registry]\nValue = HKEY_CURENT_USER\\Software\\A | x | 1\n",
         "7: Value: unknown root key \"HKEY_CURENT_USER\" (did you mean HKEY_CURRENT_USER?)"},
        {head + "[Registry]\nValue = HKCU\\Software\\A | x | 1 | dwrod\n", "7: Value: unknown type \"dwrod\""},
        {head + "[Registry]\nValue = HKCU | x | 1\n", "7: Value: a value needs a key below the root"},
        {head + "[Pages]\nLicense = yes\n", "7: License: this page has no built-in text"},
        {head + "[Pages]\nLicense = nolicense.txt\n", "7: License: can't read the page text"},
        {head + "[Pages]\nProgress = no\n", "7: Progress: the progress page is where the installation runs"},
        {head + "[Shortcuts]\nDesktop = A | <InstallFolder>\\a.exe | hotkey=F12\n", "7: Desktop: hotkey: expected"},
        {head + "[Shortcuts]\nDesktop = A | <InstallFolder>\\a.exe | colour=red\n",
         "7: Desktop: unknown shortcut field \"colour\""},
        {"[Setup]\nName = A\n[Files]\nFile = a.exe\n", ": [Setup] needs Version"},
        {"[Setup]\nName = A\nVersion = 1\n", ": [Files] needs at least one File"},
        {head + "[Setup]\nSignTool = signtool sign\n", "7: SignTool: the command needs {file}"},
        {"[Setup]\nName = Caf\xe9\n", "2: not UTF-8 text (byte 0xE9 at column 11): save the file as UTF-8"},
        {std::string("\xff\xfe[\0\n\0\x00\xd8\n\0", 10), "2: the UTF-16 text holds half of a surrogate pair"},
        {head + "[Pages]\nLicense = latin1.txt\n", "7: License: "},
        {head + "[Tasks]\nTask = extras\n", "7: Task: the task needs a description"},
        {head + "[Tasks]\nTask = my task | x\n", "7: Task: a task's name is 1 to 32 letters"},
        {head + "[Tasks]\nTask = desktop\nTask = Desktop\n", "8: Task: the task Desktop is named twice (first on line 7)"},
        {head + "[Tasks]\nTask = x | X | sometimes\n", "7: Task: unknown flag \"sometimes\""},
        {head + "[Tasks]\nTask = a|A\nTask = b|B\nTask = c|C\nTask = d|D\nTask = e|E\nTask = f|F\nTask = g|G\n"
                "Task = h|H\nTask = i|I\n", "15: Task: at most 8 tasks fit on the page"},
        {head + "File = b.exe | | task=nothere\n", "6: File: task=nothere: no such task in [Tasks]"},
        {head + "[Registry]\nValue = HKCU\\Software\\A | x | 1 | task=!gone\n", "7: Value: task=!gone: no such task"},
        {head + "[Shortcuts]\nDesktop = A | <InstallFolder>\\a.exe | task=a b\n", "7: Desktop: task=: expected a task's name"},
        {head + "File = task=x\n", "6: File: expected SOURCE"},
    };
    // latin1.txt holds a byte that is not valid UTF-8, so the License case fails while reading it.
    // The message is matched only up to "License: ".
    folder.Write("latin1.txt", "Line one\nCaf\xe9\n");
    folder.Write("b.exe", "MZ");
    for (const auto& c : cases) {
        SetupProject project;
        std::string error;
        // Derivation runs only if parsing passed, since a case may fail in either step; either way
        // the result must be false.
        bool ok = ParseSetupProject(c.text, folder.Project(), project, error);
        if (ok) {
            DerivedSetup derived;
            ok = DeriveSetup(project, 0, derived, error);
        }
        EXPECT_FALSE(ok) << c.text;
        // Every message must start with the project's path and a colon.
        EXPECT_EQ(error.rfind(folder.Project() + ":", 0), 0u) << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << "expected: " << c.expected << "\ngot: " << error;
    }
}

// [Tasks] goes into the package as its records: the page with the built-in tasks' texts, the
// entries that depend on a task by their place in their lists (a Desktop shortcut on the
// built-in task without saying so), and the Add/Remove Programs key that keeps the choice.
TEST(SetupProject, TasksAndTheEntriesThatDependOnThemAreCarriedAsRecords) {
    ProjectFolder folder("tasks");
    folder.Write("a.exe", "MZ");
    folder.Write("extra.txt", "x");
    // desktop and startup are built-in tasks with built-in descriptions. startup is unchecked, and
    // extras brings its own description and is checked by default.
    const std::string text =
        "[Setup]\nName = Demo\nVersion = 1\n"
        "[Tasks]\nTask = desktop\nTask = startup | | unchecked\nTask = extras | Install the &extras\n"
        "[Files]\nFile = a.exe\nFile = extra.txt | docs | task=extras\n"
        "[Registry]\nValue = HKCU\\Software\\Demo | Plain | 1\nValue = HKCU\\Software\\Demo | Extra | 1 | task=extras\n"
        "Value = HKCU\\Software\\Demo | NoExtra | 1 | | task=!extras\n"
        "[Shortcuts]\nDesktop = Demo | <InstallFolder>\\a.exe\nGroup = Demo | <InstallFolder>\\a.exe\n"
        "Startup = Demo | <InstallFolder>\\a.exe\nStartMenu = Demo | <InstallFolder>\\a.exe | task=extras\n";
    SetupProject project;
    std::string error;
    ASSERT_TRUE(ParseSetupProject(text, folder.Project(), project, error)) << error;
    DerivedSetup derived;
    ASSERT_TRUE(DeriveSetup(project, 0, derived, error)) << error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WriteSetupPackage(derived.package, bytes, error)) << error;
    format::PackageFile file;
    ASSERT_TRUE(format::ParsePackageFile(bytes, file));
    // Holds the decoded task records, to be checked against the tasks page and the entries that
    // depend on a task.
    struct {
        format::TaskPage tasks;
        std::vector<format::TaskCondition> taskConditions;
        std::string taskChoiceKey;
    } package;
    const auto page = file.records.Find(format::PACKAGE_RECORD_TASKS);
    const auto entries = file.records.Find(format::PACKAGE_RECORD_TASK_ENTRIES);
    ASSERT_TRUE(page && entries);
    ASSERT_TRUE(format::DecodeTaskPage(*page, package.tasks));
    package.taskConditions = format::DecodeTaskConditions(*entries);
    ASSERT_TRUE(format::FindRecordText(file.records, format::PACKAGE_RECORD_TASK_CHOICE_KEY, package.taskChoiceKey));
    // The page's title and body are built in, with the application's name put into the body.
    EXPECT_EQ(package.tasks.title, "Select Additional Tasks");
    EXPECT_NE(package.tasks.body.find("while installing Demo, then"), std::string::npos) << package.tasks.body;
    ASSERT_EQ(package.tasks.tasks.size(), 3u);
    EXPECT_EQ(package.tasks.tasks[0].description, "Create a &desktop shortcut");
    EXPECT_EQ(package.tasks.tasks[1].description, "&Start Demo when Windows starts");
    EXPECT_FALSE(package.tasks.tasks[1].checked);
    EXPECT_TRUE(package.tasks.tasks[2].checked);
    std::vector<std::string> conditions;
    // Each condition is coded as its kind character, its index in its own list, "!" when negated,
    // then the task's name. "R2!extras" is the third registry value, NoExtra. D0desktop and
    // S0startup come from the Desktop and Startup shortcuts, which name no task. The list is
    // sorted, so record order doesn't matter.
    for (const format::TaskCondition& c : package.taskConditions)
        conditions.push_back(std::string(1, static_cast<char>(c.kind)) + std::to_string(c.index) + (c.negated ? "!" : "") + c.task);
    std::sort(conditions.begin(), conditions.end());
    const std::vector<std::string> expected = {"D0desktop", "F1extras", "M0extras", "R1extras", "R2!extras", "S0startup"};
    EXPECT_EQ(conditions, expected);
    // The choice is kept under the application's Add/Remove Programs key.
    EXPECT_EQ(package.taskChoiceKey, "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo");
    // The registry entries' places are those the setup program counts.
    EXPECT_EQ(RegistryTextOf(derived).find("HKEY_CURRENT_USER\\Software\\Demo;Plain;"), 0u);
}

// A [Delete] entry that could reach outside its macro's folder, or that the setup could not
// read as one path, is refused with its line.
TEST(SetupProject, DeleteEntriesThatCouldReachOutsideAreRefused) {
    ProjectFolder folder("delete_errors");
    folder.Write("a.exe", "MZ");
    const std::string head = "[Setup]\nName = A\nVersion = 1\n[Files]\nFile = a.exe\n[Delete]\n";
    const struct {
        std::string line;
        std::string expected;  // after "PROJECT:7: "
    } cases[] = {
        {"Path = old\\*.dll", "Path: the path must begin with a path macro"},
        {"Path = C:\\Windows\\*.dll", "Path: the path must begin with a path macro"},
        {"Path = <ProgramFles>\\x", "Path: unknown path macro <ProgramFles> (did you mean <ProgramFiles>?)"},
        {"Path = <InstallFolder>", "Path: the path names a macro's whole folder"},
        {"Path = <InstallFolder>\\", "Path: the path names a macro's whole folder"},
        {"Path = <InstallFolder>\\..\\other", "Path: the path has a \".\" or \"..\" part"},
        {"Path = <InstallFolder>\\cache\\..\\..\\x", "Path: the path has a \".\" or \"..\" part"},
        {"Path = <InstallFolder>\\.", "Path: the path has a \".\" or \"..\" part"},
        {"Path = <InstallFolder>\\a\\\\b", "Path: the path has an empty part"},
        {"Path = <InstallFolder>\\cache\\", "Path: the path has an empty part"},
        {"Path = <InstallFolder>\\*\\x.dll", "Path: \"*\" and \"?\" may appear in the last part only"},
        {"Path = <InstallFolder>\\o?d\\x.dll", "Path: \"*\" and \"?\" may appear in the last part only"},
        {"Path = <InstallFolder>\\C:\\x", "Path: the path holds a drive, a stream"},
        {"Path = <InstallFolder>\\a.txt:stream", "Path: the path holds a drive, a stream"},
        {"Path = <InstallFolder>\\nul", "Path: the path holds a drive, a stream, a device name"},
        {"Path = <InstallFolder>\\x;y", "Path: a path can't hold \";\" or \"|\""},
        {"Path = ", "Path: expected a path headed by a path macro"},
        {"Paht = <InstallFolder>\\x", "Paht: unknown key in [Delete] (did you mean Path?)"},
    };
    for (const auto& c : cases) {
        SetupProject project;
        std::string error;
        EXPECT_FALSE(ParseSetupProject(head + c.line + "\n", folder.Project(), project, error)) << c.line;
        // Only the first refusal is checked, by its full text after "PROJECT:7: ".
        EXPECT_NE(error.find(folder.Project() + ":7: " + c.expected), std::string::npos)
            << "expected: " << c.expected << "\ngot: " << error;
    }
}

// The [Delete] entries travel in the package as written, in order; the default ExistingFiles
// (update) is rule 0 with the record that keeps newer versions, and an explicit rule has no
// such record.
TEST(SetupProject, DeleteEntriesAndTheExistingFilesDefaultAreCarriedAsRecords) {
    ProjectFolder folder("delete_records");
    folder.Write("a.exe", "MZ");
    const std::string head = "[Setup]\nName = A\nVersion = 1\n";
    // Three entries: a wildcard in the last part, a plain folder, and a "?" wildcard below another
    // macro.
    const std::string files = "[Files]\nFile = a.exe\n[Delete]\nPath = <InstallFolder>\\old\\*.dll\n"
                              "Path = <InstallFolder>\\cache\nPath = <CommonFiles>\\A\\temp?.log\n";
    const struct {
        std::string setting;
        int rule;
        bool keepsNewerVersions;
    } cases[] = {
        {"", 0, true},
        {"ExistingFiles = update\n", 0, true},
        {"ExistingFiles = replace\n", 0, false},
        {"ExistingFiles = keep-newer\n", 2, false},
        {"ExistingFiles = ask\n", 3, false},
    };
    // Each case checks the rule number, whether the keep-newer record exists, and that the
    // [Delete] entries come through in their written order.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        SetupProject project;
        std::string error;
        ASSERT_TRUE(ParseSetupProject(head + c.setting + files, folder.Project(), project, error)) << error;
        DerivedSetup derived;
        ASSERT_TRUE(DeriveSetup(project, 0, derived, error)) << error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(WriteSetupPackage(derived.package, bytes, error)) << error;
        format::PackageFile package;
        ASSERT_TRUE(format::ParsePackageFile(bytes, package));
        EXPECT_EQ(package.settings.ExistingFileRule, c.rule);
        // Only the default and an explicit "update" add the keep-newer-versions record; "replace"
        // shares rule 0 without it.
        EXPECT_EQ(package.records.Find(format::PACKAGE_RECORD_KEEP_NEWER_VERSIONS).has_value(), c.keepsNewerVersions);
        const auto deletions = package.records.Find(format::PACKAGE_RECORD_DELETE_ENTRIES);
        ASSERT_TRUE(deletions);
        const std::vector<std::string_view> expected = {"<InstallFolder>\\old\\*.dll", "<InstallFolder>\\cache",
                                                        "<CommonFiles>\\A\\temp?.log"};
        EXPECT_EQ(format::SplitRecordStrings(*deletions), expected);
    }
}

// A project file in UTF-8 (with or without its byte order mark) or UTF-16 (either byte order,
// with its mark) reads as the same project; every text goes on as UTF-8.
TEST(SetupProject, ProjectFilesInEveryUnicodeEncodingRead) {
    ProjectFolder folder("encodings");
    folder.Write("a.exe", "MZ");
    // The name mixes Latin, Cyrillic and CJK letters with one character beyond the BMP, which
    // takes a surrogate pair in UTF-16.
    const std::u16string text = u"[Setup]\nName = Caf\u00e9 \u041f\u0440\u0438 \u65e5\u672c \U0001F600\nVersion = 1\n"
                                u"[Files]\nFile = a.exe\n";
    const std::string name = "Caf\xc3\xa9 \xd0\x9f\xd1\x80\xd0\xb8 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80";
    std::string utf8, little = "\xff\xfe", big = "\xfe\xff";
    // Each UTF-16 unit is written low byte first for the little-endian case (after FF FE) and high
    // byte first for the big-endian case (after FE FF).
    for (const char16_t unit : text) {
        little += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        big += {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
    }
    utf8 = "[Setup]\nName = " + name + "\nVersion = 1\n[Files]\nFile = a.exe\n";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"UTF-8", utf8}, {"UTF-8 with its mark", "\xef\xbb\xbf" + utf8}, {"UTF-16LE", little}, {"UTF-16BE", big}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetupProject project;
        std::string error;
        ASSERT_TRUE(ParseSetupProject(c.bytes, folder.Project(), project, error)) << error;
        // Every encoding must produce the same UTF-8 name.
        EXPECT_EQ(project.name, name);
    }
}

// Names in any script go into the cabinets as UTF-8, marked so when they leave ASCII; the
// package and the uninstaller's block say their texts are UTF-8; duplicates are found by the
// one case rule (format/text_case.h).
TEST(SetupProject, NamesInAnyScriptAreCarriedAsUtf8) {
    ProjectFolder folder("unicode_names");
    const std::string cafe = "caf\xc3\xa9.txt", privet = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82.txt",
                      nihon = "\xe6\x97\xa5\xe6\x9c\xac.txt", greek = "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1",
                      chinese = "\xe4\xb8\xad\xe6\x96\x87.txt";
    // The last name creates a Greek-named folder under data holding a Chinese-named file.
    for (const std::string& name : {cafe, privet, nihon, std::string("plain.txt"), "data/" + greek + "/" + chinese})
        folder.Write(name, "x");
    SetupProject project;
    std::string error;
    // *.txt takes the four top-level files, and data\\* with recursive takes the nested file into
    // Data. The registry value's name and data are Cyrillic and Japanese.
    ASSERT_TRUE(ParseSetupProject("[Setup]\nName = Caf\xc3\xa9 Viewer\nVersion = 1\n[Files]\nFile = *.txt\n"
                                  "File = data\\* | Data | recursive\n"
                                  "[Registry]\nValue = HKCU\\Software\\Caf\xc3\xa9 Viewer | \xd0\x98\xd0\xbc\xd1\x8f | "
                                  "\xe6\x97\xa5\xe6\x9c\xac\n",
                                  folder.Project(), project, error))
        << error;
    DerivedSetup derived;
    ASSERT_TRUE(DeriveSetup(project, 0, derived, error)) << error;
    std::set<std::string> names;
    // Every cabinet name except the all-ASCII plain.txt must carry ATTRIBUTE_NAME_IS_UTF8.
    for (const CabInputFile& file : derived.cabinetFiles) {
        names.insert(file.name);
        const bool ascii = file.name == "plain.txt";
        EXPECT_EQ(file.attributes & format::cab::ATTRIBUTE_NAME_IS_UTF8, ascii ? 0 : format::cab::ATTRIBUTE_NAME_IS_UTF8)
            << file.name;
    }
    // The nested file keeps its folders in the cabinet name, joined by backslashes under Data.
    EXPECT_EQ(names, (std::set<std::string>{cafe, privet, nihon, "plain.txt", "Data\\" + greek + "\\" + chinese}));
    EXPECT_NE(derived.package.InstallFileList.find(nihon + ";<InstallFolder>\\" + nihon + "|"), std::string::npos);
    EXPECT_EQ(derived.package.ApplicationName, "Caf\xc3\xa9 Viewer");
    EXPECT_NE(RegistryTextOf(derived).find("\\Software\\Caf\xc3\xa9 Viewer;\xd0\x98\xd0\xbc\xd1\x8f;"
                                           "\xe6\x97\xa5\xe6\x9c\xac;String|"),
              std::string::npos);

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WriteSetupPackage(derived.package, bytes, error)) << error;
    format::PackageFile package;
    ASSERT_TRUE(format::ParsePackageFile(bytes, package));
    // Both the package and the uninstaller's records declare UTF-8 as their text encoding.
    EXPECT_EQ(format::TextEncodingOf(package.records, format::PACKAGE_RECORD_TEXT_ENCODING), format::TextEncoding::Utf8);
    format::ExtensionRecords records;
    ASSERT_EQ(format::ReadExtensionRecords(derived.uninstallRecords, records), format::ExtensionProblem::None);
    EXPECT_EQ(format::TextEncodingOf(records, format::uninstaller_block::UNINSTALL_RECORD_TEXT_ENCODING),
              format::TextEncoding::Utf8);

    // The same name in another case is the same destination.
    folder.Write("upper/\xd0\x9f\xd0\xa0\xd0\x98\xd0\x92\xd0\x95\xd0\xa2.txt", "y");
    // The upper-case Cyrillic name differs from privet only in case, and both install into
    // <InstallFolder>, so the second File line clashes with the first. This reuses project,
    // derived and error.
    ASSERT_TRUE(ParseSetupProject("[Setup]\nName = A\nVersion = 1\n[Files]\nFile = " + privet +
                                      "\nFile = upper/\xd0\x9f\xd0\xa0\xd0\x98\xd0\x92\xd0\x95\xd0\xa2.txt\n",
                                  folder.Project(), project, error))
        << error;
    EXPECT_FALSE(DeriveSetup(project, 0, derived, error));
    EXPECT_NE(error.find(":6: File: installs <InstallFolder>\\\xd0\x9f\xd0\xa0\xd0\x98\xd0\x92\xd0\x95\xd0\xa2.txt a second "
                         "time (first on line 5)"),
              std::string::npos)
        << error;
}

// A plain-text page in UTF-8 or UTF-16 goes into the package as RTF whose characters beyond
// ASCII are \uN? escapes (UTF-16 units, signed), which every rich edit control shows.
TEST(SetupProject, PlainTextPagesBecomeRtfThatShowsEveryScript) {
    ProjectFolder folder("page_rtf");
    folder.Write("a.exe", "MZ");
    // The text holds a Cyrillic letter, braces, a backslash, a CJK character, a CRLF line end and
    // a character beyond the BMP.
    const std::string text = "\xd0\x9b {x} \\ \xe6\x97\xa5\r\n\xf0\x9f\x98\x80";
    folder.Write("utf8.txt", text);
    // The same text in UTF-16LE with its mark, 28 bytes long, ending in the surrogate pair D83D
    // DE00.
    folder.Write("utf16.txt", std::string("\xff\xfe\x1b\x04 \0{\0x\0}\0 \0\\\0 \0\xe5\x65\r\0\n\0\x3d\xd8\x00\xde", 28));
    for (const char* file : {"utf8.txt", "utf16.txt"}) {
        SCOPED_TRACE(file);
        SetupProject project;
        std::string error;
        ASSERT_TRUE(ParseSetupProject(std::string("[Setup]\nName = A\nVersion = 1\n[Pages]\nLicense = ") + file +
                                          "\n[Files]\nFile = a.exe\n",
                                      folder.Project(), project, error))
            << error;
        DerivedSetup derived;
        ASSERT_TRUE(DeriveSetup(project, 0, derived, error)) << error;
        const auto& block = derived.package.blocks[PageTexts];
        // Skips the block's 4-byte length, leaving only the page text.
        const std::string rtf(block.begin() + 4, block.end());
        EXPECT_EQ(derived.package.settings.PageTextIsRtf[1], 1);
        EXPECT_NE(rtf.find("\\u1051? \\{x\\} \\\\ \\u26085?\\par\n\\u-10179?\\u-8704?}"), std::string::npos) << rtf;
        // Every byte of the RTF must be ASCII.
        for (const char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    }
}

// One run names every error of a project, those of its settings and of its files together,
// each with its line.
TEST(SetupProject, EveryErrorOfAProjectInOneRun) {
    ProjectFolder folder("every_error");
    folder.Write("a.exe", "MZ");
    folder.Write("app.setup",
                 "[Setup]\n"
                 "Name = A\n"
                 "Version = {#VERSION}\n"          // 3: not defined
                 "Compresion = lzx\n"              // 4: misspelt key
                 "[Setpu]\n"                       // 5: unknown section, its keys not reported
                 "Whatever = 1\n"
                 "[Files]\n"
                 "File = a.exe\n"
                 "File = missing.dll\n"            // 9: no such file
                 "File = a.exe | | recursve\n"     // 10: unknown flag
                 "[Pages]\n"
                 "License = nolicense.txt\n");     // 12: unreadable
    BuildResult result;
    std::string error;
    // Empty options are passed, yet only the six project errors are expected, as the line count
    // below shows.
    ASSERT_FALSE(BuildSetupFromFile(folder.Project(), BuildOptions{}, result, error));
    const std::string p = folder.Project() + ":";
    const std::string expected[] = {
        p + "3: Version: {#VERSION} is not defined (give --define VERSION=VALUE)",
        p + "4: Compresion: unknown key in [Setup] (did you mean Compression?)",
        p + "5: unknown section [Setpu] (did you mean Setup?)",
        p + "10: File: unknown flag \"recursve\" (did you mean recursive?)",
        p + "9: File: source file not found: ",
        p + "12: License: can't read the page text ",
    };
    // The line count is the number of newlines plus one, so the message has no trailing newline.
    std::size_t lines = std::count(error.begin(), error.end(), '\n') + 1;
    EXPECT_EQ(lines, std::size(expected)) << error;
    // Each expected line is searched for starting where the previous one was found, which checks
    // their order.
    std::size_t at = 0;
    for (const auto& e : expected) {
        const std::size_t found = error.find(e, at);
        EXPECT_NE(found, std::string::npos) << "expected, in order: " << e << "\ngot:\n" << error;
        if (found != std::string::npos) at = found;
    }

    // A project of a hundred errors stops the list at a readable length.
    std::string many = "[Setup]\nName = A\nVersion = 1\n[Files]\nFile = a.exe\n";
    // A hundred misspelt keys, each an error of its own.
    for (int i = 0; i < 100; ++i) many += "Fiel = x\n";
    SetupProject project;
    EXPECT_FALSE(ParseSetupProject(many, folder.Project(), project, error));
    // Of the 100 errors, 75 are summed up in the last line, so the newlines before it equal
    // MAX_REPORTED_ERRORS.
    EXPECT_EQ(static_cast<std::size_t>(std::count(error.begin(), error.end(), '\n')), MAX_REPORTED_ERRORS) << error;
    EXPECT_NE(error.find("... and 75 more errors"), std::string::npos) << error;
}

// --define NAME=VALUE: "{#NAME}" stands for VALUE anywhere, names without regard to case.
TEST(SetupProject, DefinesFromTheCommandLine) {
    ProjectFolder folder("defines");
    folder.Write("bin/2.5.1/a.exe", "MZ");
    SetupProject project;
    std::string error;
    // The defines are spelt Version and CHANNEL while the project uses VERSION, Version and
    // channel, so names match without regard to case.
    const ProjectDefines defines{{"Version", "2.5.1"}, {"CHANNEL", "beta"}};
    ASSERT_TRUE(ParseSetupProject("[Setup]\nName = A {#channel}\nVersion = {#VERSION}\n[Files]\n"
                                  "File = bin\\{#Version}\\a.exe\n[Texts]\nFinishBody = {#x y} stays {#\n",
                                  folder.Project(), project, error, defines))
        << error;
    EXPECT_EQ(project.name, "A beta");
    EXPECT_EQ(project.version, "2.5.1");
    EXPECT_EQ(project.files.at(0).source, "bin\\2.5.1\\a.exe");
    // "{#x y}" is not a name, and "{#" has no end, so both stay as written.
    EXPECT_EQ(project.texts["FinishBody"], "{#x y} stays {#");
    DerivedSetup derived;
    EXPECT_TRUE(DeriveSetup(project, 0, derived, error)) << error;
    // A comment may name what isn't defined.
    EXPECT_TRUE(ParseSetupProject("# {#UNSET}\n[Setup]\nName = A\nVersion = 1\n[Files]\nFile = x\n", folder.Project(),
                                  project, error))
        << error;
}

// A Launch or shortcut target in the install folder that nothing installs builds, with a warning.
TEST(SetupProject, WarnsOfTargetsNoEntryInstalls) {
    ProjectFolder folder("targets");
    folder.Write("app.exe", "MZ");
    folder.Write("docs/guide.txt", "guide");
    SetupProject project;
    std::string error;
    ASSERT_TRUE(ParseSetupProject("[Setup]\nName = A\nVersion = 1\nLaunch = <InstallFolder>\\ap.exe\n"
                                  "[Files]\nFile = app.exe\nFile = docs\\*.txt | docs\n"
                                  "[Shortcuts]\n"
                                  "Desktop = A | <InstallFolder>\\APP.EXE\n"          // 9: installed (any case)
                                  "Group = Guide | docs\\guide.txt\n"                // 10: relative: installed
                                  "Group = Docs | <InstallFolder>\\docs\n"           // 11: a folder files go into
                                  "Group = Remove | <InstallFolder>\\uninstall.exe\n"  // 12: the uninstaller
                                  "Group = Notepad | <Win>\\notepad.exe\n"           // 13: the system's
                                  "Group = Help | <InstallFolder>\\help.chm\n"       // 14: nothing installs it
                                  "StartMenu = Old | old\\app.exe\n",                // 15: nor this
                                  folder.Project(), project, error))
        << error;
    DerivedSetup derived;
    ASSERT_TRUE(DeriveSetup(project, 0, derived, error)) << error;
    const std::string p = folder.Project() + ":";
    const std::vector<std::string> expected = {
        p + "4: Launch: warning: no [Files] entry installs <InstallFolder>\\ap.exe",
        p + "14: Group: warning: no [Files] entry installs <InstallFolder>\\help.chm",
        p + "15: StartMenu: warning: no [Files] entry installs old\\app.exe",
    };
    // Only the three unresolved targets warn, in line order, and derivation still succeeds.
    EXPECT_EQ(derived.warnings, expected);
}

// A product named like a system key, its values in that key and in a key named like it under
// the publisher: only the values by name, never a key.
TEST(SetupProject, TheRegistryListNamesNoKeyByTheProductsName) {
    ProjectFolder folder("systemname");
    folder.Write("a.txt", "a");
    SetupProject project;
    std::string error;
    ASSERT_TRUE(ParseSetupProject("[Setup]\nName = Run\nVersion = 1\nId = Run\n[Files]\nFile = a.txt\n[Registry]\n"
                                  "Value = HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run | Run | x\n"
                                  "Value = HKLM\\Software\\Run\\Run\\Settings | Path | y\n",
                                  folder.Project(), project, error))
        << error;
    DerivedSetup derived;
    ASSERT_TRUE(DeriveSetup(project, 0, derived, error)) << error;
    // Each value is listed by its own key and name, and the only key listed whole, with an empty
    // name, is the Add/Remove key.
    EXPECT_EQ(Field(derived.uninstall, format::uninstaller_block::Field::RegistryList),
              "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run;Run|"
              "HKEY_LOCAL_MACHINE\\Software\\Run\\Run\\Settings;Path|"
              "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Run;|");
}

TEST(SetupProject, ManyFilesNoLongerOverflowTheUninstaller) {
    ProjectFolder folder("overflow");
    for (int i = 0; i < 300; ++i) folder.Write("many/a_rather_long_file_name_number_" + std::to_string(i) + ".txt", "x");
    SetupProject project;
    std::string error;
    ASSERT_TRUE(ParseSetupProject("[Setup]\nName = A\nVersion = 1\n\n[Files]\nFile = many\\*\n", folder.Project(),
                                  project, error))
        << error;
    DerivedSetup derived;
    ASSERT_TRUE(DeriveSetup(project, 0, derived, error)) << error;
    EXPECT_EQ(derived.cabinetFiles.size(), 300u);
    // The 300 files go into the installed list, so the uninstaller's data stays within its string
    // area.
    EXPECT_LE(UninstallDataSize(derived.uninstall, derived.uninstallRecords), format::uninstaller_block::STRING_AREA_SIZE);

    // What still must fit the block does: [Uninstall] entries are refused when they overflow it.
    std::string removals;
    // 300 [Uninstall] removals must all fit the block, and here they do not.
    for (int i = 0; i < 300; ++i) removals += "Remove = made_by_the_application_number_" + std::to_string(i) + ".log\n";
    ASSERT_TRUE(ParseSetupProject("[Setup]\nName = A\nVersion = 1\n\n[Files]\nFile = many\\*\n[Uninstall]\n" + removals,
                                  folder.Project(), project, error))
        << error;
    EXPECT_FALSE(DeriveSetup(project, 0, derived, error));
    EXPECT_NE(error.find(":5: the uninstaller's texts, shortcut lists and [Uninstall] entries take"), std::string::npos)
        << error;

    // Without an uninstaller the same files make a setup.
    ASSERT_TRUE(ParseSetupProject("[Setup]\nName = A\nVersion = 1\nUninstaller = no\n[Files]\nFile = many\\*\n",
                                  folder.Project(), project, error));
    EXPECT_TRUE(DeriveSetup(project, 0, derived, error)) << error;
    EXPECT_EQ(derived.cabinetFiles.size(), 300u);
}

// [Run] and [UninstallRun] lines go into the package and the uninstaller's block as one record
// each, in the project's order, with the product's run mutex, the application's mutexes and
// the texts the programs show.
TEST(SetupProject, ProgramsRunAndOneRunAtATimeAreCarriedAsRecords) {
    ProjectFolder folder("run_records");
    folder.Write("a.exe", "MZ");
    folder.Write("vc_redist.exe", "MZ");
    // The first program has normal and silent arguments, success codes, a registry condition and a
    // progress text; the second does not wait. [UninstallRun] has one program, and RunProgress is
    // overridden.
    const std::string text =
        "[Setup]\nName = A\nVersion = 1\nId = Vendor.A\nAppMutex = AMutex, Global\\AMutex2\n"
        "[Files]\nFile = a.exe\nFile = vc_redist.exe\n"
        "[Run]\n"
        "Program = <InstallFolder>\\vc_redist.exe | arguments=/install | silentargs=/install /quiet | "
        "success=0,3010,1638 | condition=!HKLM\\Software\\Runtime;Installed | progress=Installing the runtime...\n"
        "Program = <InstallFolder>\\a.exe | arguments=--first-run | wait=no\n"
        "[UninstallRun]\nProgram = <InstallFolder>\\a.exe | arguments=--unregister\n"
        "[Texts]\nRunProgress = Busy with %s\n";
    SetupProject project;
    std::string error;
    ASSERT_TRUE(ParseSetupProject(text, folder.Project(), project, error)) << error;
    DerivedSetup derived;
    ASSERT_TRUE(DeriveSetup(project, 0, derived, error)) << error;
    // No warnings are expected, because both programs named in [Run] are installed by [Files].
    EXPECT_TRUE(derived.warnings.empty());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WriteSetupPackage(derived.package, bytes, error)) << error;
    format::PackageFile package;
    ASSERT_TRUE(format::ParsePackageFile(bytes, package));

    // Two run records, in the order the lines appear in the project.
    const auto runs = package.records.FindAll(format::PACKAGE_RECORD_RUN_ENTRY);
    ASSERT_EQ(runs.size(), 2u);
    const auto first = format::DecodeRunEntry(runs[0]);
    const auto second = format::DecodeRunEntry(runs[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->program, "<InstallFolder>\\vc_redist.exe");
    // ArgumentsFor(true) gives the silent arguments when they are set; for the second program,
    // which has none, it falls back to the normal arguments.
    EXPECT_EQ(first->ArgumentsFor(false), "/install");
    EXPECT_EQ(first->ArgumentsFor(true), "/install /quiet");
    EXPECT_EQ(first->successCodes, (std::vector<uint32_t>{0, 3010, 1638}));
    EXPECT_EQ(first->condition, "!HKLM\\Software\\Runtime;Installed");
    EXPECT_EQ(first->progress, "Installing the runtime...");
    // With no wait field, the setup waits.
    EXPECT_TRUE(first->wait);
    EXPECT_EQ(second->ArgumentsFor(true), "--first-run");
    EXPECT_FALSE(second->wait);

    std::string lock;
    ASSERT_TRUE(format::FindRecordText(package.records, format::PACKAGE_RECORD_RUN_LOCK, lock));
    // The lock's name comes from the Id, and the second argument marks an administrator setup.
    EXPECT_EQ(lock, format::RunLockName("Vendor.A", true));
    const auto mutexes = package.records.Find(format::PACKAGE_RECORD_APP_MUTEXES);
    ASSERT_TRUE(mutexes);
    EXPECT_EQ(format::SplitRecordStrings(*mutexes), (std::vector<std::string_view>{"AMutex", "Global\\AMutex2"}));
    const auto texts = package.records.Find(format::PACKAGE_RECORD_RUN_TEXTS);
    ASSERT_TRUE(texts);
    EXPECT_EQ(format::FindNamedText(*texts, "RunProgress"), "Busy with %s");
    // Texts the project leaves alone keep their English default, with %s left for the name.
    EXPECT_EQ(format::FindNamedText(*texts, "AlreadyRunningText"),
              "Another setup or uninstall of %s is running. Wait until it has finished, then try again.");
    // UninstallAlreadyRunning is carried only in the uninstaller's block, not in the package.
    EXPECT_FALSE(format::FindNamedText(*texts, "UninstallAlreadyRunning"));

    format::ExtensionRecords block;
    ASSERT_EQ(format::ReadExtensionRecords(derived.uninstallRecords, block), format::ExtensionProblem::None);
    const auto uninstallRuns = block.FindAll(format::uninstaller_block::UNINSTALL_RECORD_RUN_ENTRY);
    ASSERT_EQ(uninstallRuns.size(), 1u);
    EXPECT_EQ(format::DecodeRunEntry(uninstallRuns[0])->arguments, "--unregister");
    std::string blockLock;
    ASSERT_TRUE(format::FindRecordText(block, format::uninstaller_block::UNINSTALL_RECORD_RUN_LOCK, blockLock));
    // The uninstaller uses the same lock as the setup program, so a setup and an uninstall of the
    // product can't run at once.
    EXPECT_EQ(blockLock, lock);
    const auto blockTexts = block.Find(format::uninstaller_block::UNINSTALL_RECORD_RUN_TEXTS);
    ASSERT_TRUE(blockTexts);
    EXPECT_EQ(format::FindNamedText(*blockTexts, "ApplicationName"), "A");
    EXPECT_TRUE(format::FindNamedText(*blockTexts, "UninstallAlreadyRunning"));
    EXPECT_TRUE(block.Find(format::uninstaller_block::UNINSTALL_RECORD_APP_MUTEXES));

    // A per-user setup's runs meet in the session's namespace.
    project.admin = false;
    ASSERT_TRUE(DeriveSetup(project, 0, derived, error)) << error;
    ASSERT_TRUE(WriteSetupPackage(derived.package, bytes, error)) << error;
    ASSERT_TRUE(format::ParsePackageFile(bytes, package));
    ASSERT_TRUE(format::FindRecordText(package.records, format::PACKAGE_RECORD_RUN_LOCK, lock));
    EXPECT_EQ(lock, format::RunLockName("Vendor.A", false));
}

TEST(SetupProject, BrokenRunLinesNameTheLineAndTheFault) {
    const struct {
        std::string lines;
        std::string said;
    } cases[] = {
        {"[Run]\nProgram =\n", "expected TARGET"},
        {"[Run]\nProgram = setup.exe\n", "headed by a path macro"},
        {"[Run]\nProgram = <Nowhere>\\setup.exe\n", "unknown path macro"},
        {"[Run]\nProgram = <InstallFolder>\\a.exe | arguments\n", "expected field=value"},
        {"[Run]\nProgram = <InstallFolder>\\a.exe | argumnets=/x\n", "did you mean arguments?"},
        {"[Run]\nProgram = <InstallFolder>\\a.exe | wait=sometimes\n", "wait: expected yes or no"},
        {"[Run]\nProgram = <InstallFolder>\\a.exe | success=0,x\n", "success: expected exit codes"},
        {"[Run]\nProgram = <InstallFolder>\\a.exe | wait=no | success=0,3010\n", "only when the setup waits"},
        {"[Run]\nProgram = <InstallFolder>\\a.exe | condition=!HKXX\\Soft\n", "condition: a condition names"},
        {"[Run]\nProgramm = <InstallFolder>\\a.exe\n", "unknown key in [Run] (did you mean Program?)"},
        {"[UninstallRun]\nProgram = <InstallFolder>\\a.exe | condition=<Sys>\n", "condition: a file condition"},
        {"[Setup]\nAppMutex = a,,b\n", "expected mutex names"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        SetupProject project;
        std::string error;
        const std::string text = "[Setup]\nName = A\nVersion = 1\n" +
                                 (c.lines.starts_with("[Setup]") ? c.lines.substr(8) : c.lines);
        EXPECT_FALSE(ParseSetupProject(text, "app.setup", project, error));
        const std::string where = c.lines.starts_with("[Setup]") ? "app.setup:4: " : "app.setup:5: ";
        EXPECT_NE(error.find(where), std::string::npos) << error;
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
}

TEST(SetupProject, EveryTextHasAUniqueNameAndADefaultWhereTheSetupNeedsOne) {
    std::set<std::string> names;
    for (const auto& t : SetupTexts()) {
        // Names are compared after FoldedCase, so two names that differ only in case would
        // collide.
        EXPECT_TRUE(names.insert(format::FoldedCase(t.name)).second) << t.name;
        // Message texts and button labels need a non-empty default; other texts may be empty.
        if (t.target == TextTarget::MessageText || t.target == TextTarget::Button) {
            EXPECT_FALSE(t.text.empty()) << t.name;
        }
    }
}

}  // namespace
