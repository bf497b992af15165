// The data block reader, the list walk, the entry forms, registry entries and the batch text.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "fake_folders.h"
#include "uninstall/list_entry.h"
#include "uninstall/paths.h"
#include "uninstall/registry_entry.h"
#include "uninstall/removal_batch.h"
#include "uninstall/uninstall_block.h"

using namespace uninstall;
using namespace format::uninstaller_block;

namespace {

// A string area of STRING_AREA_SIZE bytes holding the given strings end to end.
std::vector<char> Area(const std::vector<std::string>& strings) {
    // Each string is followed by one zero byte left from the zero fill, so the strings lie end to
    // end; the caller keeps their sizes, plus one zero each, within STRING_AREA_SIZE.
    std::vector<char> area(STRING_AREA_SIZE, 0);
    std::size_t at = 0;
    for (const auto& s : strings) {
        std::copy(s.begin(), s.end(), area.begin() + static_cast<std::ptrdiff_t>(at));
        at += s.size() + 1;
    }
    return area;
}

// Gathers every entry that ForEachListEntry yields, so a test can compare a list's whole split at
// once.
std::vector<std::string> Entries(std::string_view list, char separator,
                                 const AnsiCodePage& codePage = AnsiCodePage()) {
    std::vector<std::string> entries;
    ForEachListEntry(list, separator, codePage, [&](std::string_view e) { entries.emplace_back(e); });
    return entries;
}

}  // namespace

// With every byte zero, each field ends at the very next byte, so FIELD_COUNT consecutive zeros
// give all empty fields.
TEST(ReadUninstallData, EmptyAreaYieldsTwelveEmptyFields) {
    const std::vector<char> area(STRING_AREA_SIZE, 0);
    const UninstallData data = ReadUninstallData(area.data(), area.size());
    for (const auto& field : data.fields) EXPECT_TRUE(field.empty());
}

TEST(ReadUninstallData, WorkedExampleFieldsBeginAtTheirOffsets) {
    std::string files;
    // Entries are appended until the text passes 905 bytes, then it is cut to 904 and a '|' is
    // added, so the list is exactly 905 bytes and still ends with its separator even when the cut
    // falls inside an entry.
    for (int i = 0; files.size() < 905; ++i) files += "<InstallFolder>\\f" + std::to_string(i) + "|";
    files.resize(904);
    files += '|';
    const std::string registry(242, 'r');
    const std::vector<std::string> strings = {
        files, registry, std::string(20, 'g'), "", "", "", "", "Uninstaller",
        "The uninstall program will remove files and folders, shortcuts, and registry entries from the disk.  "
        "Are you sure you want to uninstall?",
        "One of components is active.  Exit the program before starting Uninstall.", "Uninstall successfully!",
        "An error occurred while trying to uninstall the program.  Uninstall has been canceled."};
    const auto area = Area(strings);
    const UninstallData data = ReadUninstallData(area.data(), area.size());
    // Worked offsets: field 1 sits at 8, since it starts the area and STRING_AREA_OFFSET must
    // therefore be 8. The next is at 8+905+1=914, then 914+242+1=1157, then 1157+20+1=1178. The
    // four empty fields follow at 1179, 1180, 1181 and 1182, and "Uninstaller" (11 bytes) moves
    // the next to 1182+12=1194.
    const std::size_t expected[FIELD_COUNT] = {8, 914, 1157, 1178, 1179, 1180, 1181, 1182, 1194, 1331, 1405, 1429};
    for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
        EXPECT_EQ(static_cast<std::size_t>(data.fields[i].data() - area.data()) + STRING_AREA_OFFSET, expected[i])
            << "field " << i + 1;
        EXPECT_EQ(data.fields[i], strings[i]);
    }
    // The twelve strings with their zeros take 1508 bytes, so the last one's zero sits at offset
    // 8+1508-1=1515.
    EXPECT_EQ(std::accumulate(strings.begin(), strings.end(), std::size_t{0},
                              [](std::size_t n, const std::string& s) { return n + s.size() + 1; }),
              1508u);
}

TEST(ReadUninstallData, AreaFilledToItsLastByteIsReadWhole) {
    // Eleven one-byte strings take 22 bytes with their zeros; the twelfth is sized to fill the
    // rest of the area.
    std::vector<std::string> strings(FIELD_COUNT, "x");
    strings[11] = std::string(STRING_AREA_SIZE - 11 * 2 - 1, 'e');  // its zero is the area's last byte
    const auto area = Area(strings);
    // The area's final byte is the twelfth string's terminator, so the reader must accept a zero
    // exactly at the end.
    ASSERT_EQ(area.back(), 0);
    const UninstallData data = ReadUninstallData(area.data(), area.size());
    EXPECT_EQ(data.ErrorMessage(), strings[11]);
    EXPECT_EQ(data.Title(), "x");
}

TEST(ReadUninstallData, StaysInsideTheArea) {
    // No zero at all: the first string ends at the area's end, the rest are empty.
    const std::vector<char> full(STRING_AREA_SIZE, 'a');
    UninstallData data = ReadUninstallData(full.data(), full.size());
    // With no zero anywhere, the first field takes all STRING_AREA_SIZE bytes instead of reading
    // past the end.
    EXPECT_EQ(data.FileList().size(), STRING_AREA_SIZE);
    for (std::size_t i = 1; i < FIELD_COUNT; ++i) EXPECT_TRUE(data.fields[i].empty());

    // The eleventh string runs into the end: the twelfth would begin beyond it.
    std::vector<char> area(STRING_AREA_SIZE, 'b');
    // Zeros at indexes 1, 3, … 19 end ten one-byte strings; the eleventh starts at index 20 and
    // runs to the end, STRING_AREA_SIZE - 20 bytes long.
    for (std::size_t i = 0; i < 10; ++i) area[i * 2 + 1] = 0;
    data = ReadUninstallData(area.data(), area.size());
    EXPECT_EQ(data.SuccessMessage().size(), STRING_AREA_SIZE - 20);
    EXPECT_TRUE(data.ErrorMessage().empty());
    // The eleventh field's end is the area's end, so the reader clipped it there without needing a
    // terminator.
    EXPECT_EQ(data.SuccessMessage().data() + data.SuccessMessage().size(), area.data() + area.size());
}

// An entry counts only when its separator follows it, so trailing text without one is dropped:
// "a|b" yields just "a", and "no separator" yields nothing. Any other character, such as "|" in a
// ";" list, is ordinary text, and consecutive separators give empty entries.
TEST(NextListEntry, EveryEntryEndsWithItsSeparator) {
    struct Case {
        std::string_view list;
        char separator;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"", '|', {}},
        {"|", '|', {""}},
        {"a|b", '|', {"a"}},
        {"a|b|", '|', {"a", "b"}},
        {"a||b|", '|', {"a", "", "b"}},
        {"no separator", '|', {}},
        {"one;two;three", ';', {"one", "two"}},
        {"x;y|z;", ';', {"x", "y|z"}},
        {";;;", ';', {"", "", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(Entries(c.list, c.separator), c.entries) << c.list;
}

// The next field is the index just past the separator: in "ab|" the "|" is at index 2, so next is
// 3. A start at or beyond the list's end yields nothing, as does 99 on a six-byte list.
TEST(NextListEntry, ReportsThePositionAfterTheSeparator) {
    const auto first = NextListEntry("ab|cd|", '|', 0, AnsiCodePage());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text, "ab");
    EXPECT_EQ(first->next, 3u);
    const auto second = NextListEntry("ab|cd|", '|', first->next, AnsiCodePage());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->text, "cd");
    EXPECT_FALSE(NextListEntry("ab|cd|", '|', second->next, AnsiCodePage()));
    EXPECT_FALSE(NextListEntry("ab|", '|', 99, AnsiCodePage()));
}

TEST(NextListEntry, NeverSplitsADoubleByteCharacter) {
    const AnsiCodePage sjis = ShiftJisLikeCodePage();
    // 0x83 0x7C is one character whose second byte is "|"; 0x95 0x5C one whose second is "\".
    const std::string list = "\x83|a|\x95\\b|";
    // With the lead bytes set, the "|" after 0x83 belongs to that character, so the first entry
    // runs on to the following "|". Without the lead bytes, the same byte splits the list into
    // three entries.
    EXPECT_EQ(Entries(list, '|', sjis), (std::vector<std::string>{"\x83|a", "\x95\\b"}));
    EXPECT_EQ(Entries(list, '|'), (std::vector<std::string>{"\x83", "a", "\x95\\b"}));
    // A lead byte as the list's last byte takes nothing beyond the list.
    EXPECT_EQ(Entries("a;\x83", ';', sjis), (std::vector<std::string>{"a"}));
}

TEST(ResolveEntry, FourFormsAndTheMacros) {
    FakeFolders folders;
    const AnsiCodePage cp;
    struct Case {
        std::string_view entry;
        std::optional<std::string> path;
    };
    // Macro names match without regard to case. <Exe>, <Temp>, <ADTemp> and any unknown macro give
    // the uninstaller folder. <Sys> and <Sys32> are built from the Windows folder with fixed
    // names, while <Autosys> uses the system folder as given. A macro with nothing after it gives
    // nothing, but one followed by a lone backslash keeps that backslash. As the odd<name> case
    // shows, a "<" past the start still makes a macro form, the macro being the text before the
    // first backslash.
    const Case cases[] = {
        {"<InstallFolder>\\app.exe", "C:\\Apps\\Demo\\app.exe"},
        {"<installfolder>\\sub\\x.dll", "C:\\Apps\\Demo\\sub\\x.dll"},
        {"<Exe>\\readme.txt", "C:\\Apps\\Demo\\readme.txt"},
        {"<Win>\\demo.ini", "C:\\WINDOWS\\demo.ini"},
        {"<Win>", std::nullopt},
        {"<Sys>\\a.drv", "C:\\WINDOWS\\System\\a.drv"},
        {"<Sys32>\\b.dll", "C:\\WINDOWS\\System32\\b.dll"},
        {"<Autosys>\\c.dll", "C:\\WINDOWS\\SYSTEM32\\c.dll"},
        {"<AutoSys>\\c.dll", "C:\\WINDOWS\\SYSTEM32\\c.dll"},
        {"<WinTemp>\\t.tmp", "C:\\TEMP\\t.tmp"},
        {"<ProgramFiles>\\Demo\\d.exe", "C:\\Program Files\\Demo\\d.exe"},
        {"<CommonFiles>\\e.dll", "C:\\Program Files\\Common Files\\e.dll"},
        {"<Temp>\\f.tmp", "C:\\Apps\\Demo\\f.tmp"},
        {"<ADTemp>\\f.tmp", "C:\\Apps\\Demo\\f.tmp"},
        {"<Unknown>\\g", "C:\\Apps\\Demo\\g"},
        {"<Win>\\", "C:\\WINDOWS\\"},
        {"C:\\odd<name>\\h.txt", "C:\\Apps\\Demo\\odd<name>\\h.txt"},  // macro "C:" is unknown
        {"D:\\Data\\i.dat", "D:\\Data\\i.dat"},
        {"D:j.dat", "D:j.dat"},
        {"\\\\server\\share\\k.dat", "\\\\server\\share\\k.dat"},
        {"\\l.txt", "C:\\Apps\\Demo\\\\l.txt"},  // the folder, one backslash, then the entry
        {"m.txt", "C:\\Apps\\Demo\\m.txt"},
        {"sub\\n.txt", "C:\\Apps\\Demo\\sub\\n.txt"},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ResolveEntry(c.entry, folders, cp), c.path) << c.entry;
}

// A folder the system can't supply does not fail the entry; the entry resolves under the
// uninstaller folder instead.
TEST(ResolveEntry, FoldersTheSystemCantNameFallBackToTheUninstallerFolder) {
    FakeFolders folders;
    folders.temp.reset();
    folders.programFiles.reset();
    folders.commonFiles.reset();
    const AnsiCodePage cp;
    EXPECT_EQ(ResolveEntry("<WinTemp>\\a", folders, cp), "C:\\Apps\\Demo\\a");
    EXPECT_EQ(ResolveEntry("<ProgramFiles>\\b", folders, cp), "C:\\Apps\\Demo\\b");
    EXPECT_EQ(ResolveEntry("<CommonFiles>\\c", folders, cp), "C:\\Apps\\Demo\\c");
}

// The join puts a backslash between a bare drive "C:" and the name, giving "C:\a.txt" rather than
// the drive-relative "C:a.txt".
TEST(ResolveEntry, UninstallerInADriveRootGetsItsBackslash) {
    FakeFolders folders;
    folders.uninstaller = "C:";
    EXPECT_EQ(ResolveEntry("a.txt", folders, AnsiCodePage()), "C:\\a.txt");
    EXPECT_EQ(ResolveEntry("<Exe>\\b.txt", folders, AnsiCodePage()), "C:\\b.txt");
}

// An empty uninstaller folder fails every form that depends on it, while macros for other folders
// and absolute paths still resolve.
TEST(ResolveEntry, NamesInAnUnknownFolderNameNothing) {
    FakeFolders folders;
    folders.uninstaller.clear();  // the executable's own path could not be had
    EXPECT_FALSE(ResolveEntry("a.txt", folders, AnsiCodePage()));
    EXPECT_FALSE(ResolveEntry("<InstallFolder>\\a.txt", folders, AnsiCodePage()));
    EXPECT_EQ(ResolveEntry("<Win>\\a.txt", folders, AnsiCodePage()), "C:\\WINDOWS\\a.txt");
    EXPECT_EQ(ResolveEntry("D:\\a.txt", folders, AnsiCodePage()), "D:\\a.txt");
}

TEST(ResolveEntry, PathsLongerThanTheLimitNameNothing) {
    FakeFolders folders;
    const std::string folder = folders.uninstaller + "\\";
    // Worked numbers: "C:\Apps\Demo\" is 13 characters, so an entry of MAX_PATH_LENGTH - 13
    // characters makes a path of exactly MAX_PATH_LENGTH, which is accepted, and one more
    // character is refused.
    const std::string fits(MAX_PATH_LENGTH - folder.size(), 'a');
    EXPECT_EQ(ResolveEntry(fits, folders, AnsiCodePage()), folder + fits);
    EXPECT_FALSE(ResolveEntry(fits + "a", folders, AnsiCodePage()));
    EXPECT_FALSE(ResolveEntry("D:\\" + std::string(MAX_PATH_LENGTH, 'b'), folders, AnsiCodePage()));
    // A macro text of 260 characters is unknown: the uninstaller folder.
    EXPECT_EQ(ResolveEntry("<" + std::string(259, 'm') + "\\c", folders, AnsiCodePage()), folder + "c");
}

// Each case turns on whether a byte is read on its own or as the trail byte after a lead byte.
TEST(ResolveEntry, DoubleByteTextInEntries) {
    FakeFolders folders;
    const AnsiCodePage sjis = ShiftJisLikeCodePage();
    // "<" as a trail byte (0x81 0x3C is not valid Shift JIS, but a lead byte takes any next
    // byte) doesn't make a macro entry.
    EXPECT_EQ(ResolveEntry("\x81<x", folders, sjis), "C:\\Apps\\Demo\\\x81<x");
    // A lead byte followed by ":" is one character, not a drive letter.
    EXPECT_EQ(ResolveEntry("\x81:y", folders, sjis), "C:\\Apps\\Demo\\\x81:y");
    // The macro ends at the first backslash byte, even a trail byte.
    EXPECT_EQ(ResolveEntry("<Win>\x95\\z", folders, sjis), "C:\\Apps\\Demo\\z");
}

// A separator is added only when the folder does not already end in one, and either backslash or
// slash counts; an empty folder gives the name alone.
TEST(JoinPath, AddsExactlyOneSeparator) {
    EXPECT_EQ(JoinPath("C:\\A", "b"), "C:\\A\\b");
    EXPECT_EQ(JoinPath("C:\\A\\", "b"), "C:\\A\\b");
    EXPECT_EQ(JoinPath("C:/A/", "b"), "C:/A/b");
    EXPECT_EQ(JoinPath("", "b"), "b");
}

// Only the text after the last dot counts, compared without case, so a dot in a folder name or a
// name ending ".exe.bak" doesn't make a program, and a name with no dot never does.
TEST(IsProgramPath, TextFromTheLastDot) {
    EXPECT_TRUE(IsProgramPath("C:\\A\\app.exe"));
    EXPECT_TRUE(IsProgramPath("C:\\A\\APP.EXE"));
    EXPECT_TRUE(IsProgramPath("C:\\A\\app.ExE"));
    EXPECT_FALSE(IsProgramPath("C:\\A\\app.exe.bak"));
    EXPECT_FALSE(IsProgramPath("C:\\A\\app.dll"));
    EXPECT_FALSE(IsProgramPath("C:\\A.exe\\readme"));
    EXPECT_FALSE(IsProgramPath("C:\\A\\exe"));
}

// The folder is everything before the last backslash, that backslash excluded, so a drive root
// gives "C:" and a bare name gives an empty string. In the double-byte case, the 0x5C after 0x95
// is a trail byte, so the last real backslash is the one after "C:".
TEST(FolderOfPath, CutsAtTheLastBackslash) {
    EXPECT_EQ(FolderOfPath("C:\\Apps\\Demo\\uninstall.exe", AnsiCodePage()), "C:\\Apps\\Demo");
    EXPECT_EQ(FolderOfPath("C:\\uninstall.exe", AnsiCodePage()), "C:");
    EXPECT_EQ(FolderOfPath("uninstall.exe", AnsiCodePage()), "");
    EXPECT_EQ(FolderOfPath("C:\\A\x95\\b", ShiftJisLikeCodePage()), "C:");
}

// Only full HKEY_ root names count, matched without case. The subkey runs from after the first
// backslash to the first ";" and must not be empty, and everything after that ";" is the value, so
// "a;b" stays one value. A missing ";" or a missing backslash after the root rejects the entry.
TEST(ParseRegistryEntry, FormsThatCountAndFormsThatAreIgnored) {
    const AnsiCodePage cp;
    struct Case {
        std::string_view entry;
        std::optional<RegistryRoot> root;
        std::string_view subkey;
        std::string_view value;
    };
    const Case cases[] = {
        {"HKEY_LOCAL_MACHINE\\Software\\Maker\\App;", RegistryRoot::LocalMachine, "Software\\Maker\\App", ""},
        {"hkey_current_user\\Software\\App;Size", RegistryRoot::CurrentUser, "Software\\App", "Size"},
        {"HKEY_CLASSES_ROOT\\.demo;a;b", RegistryRoot::ClassesRoot, ".demo", "a;b"},
        {"HKEY_USERS\\x;", RegistryRoot::Users, "x", ""},
        {"HKEY_CURRENT_CONFIG\\x;", RegistryRoot::CurrentConfig, "x", ""},
        {"HKEY_DYN_DATA\\x;", RegistryRoot::DynData, "x", ""},
        {"HKCU\\Software\\App;", std::nullopt, "", ""},
        {"HKEY_CURRENT_USER\\Software\\App", std::nullopt, "", ""},
        {"HKEY_CURRENT_USER;Software\\App", std::nullopt, "", ""},
        {"HKEY_CURRENT_USER\\;", std::nullopt, "", ""},
        {"HKEY_CURRENT_USER\\;Value", std::nullopt, "", ""},
        {"", std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        const auto entry = ParseRegistryEntry(c.entry, cp);
        ASSERT_EQ(entry.has_value(), c.root.has_value()) << c.entry;
        if (!entry) continue;
        EXPECT_EQ(entry->root, *c.root) << c.entry;
        EXPECT_EQ(entry->subkey, c.subkey) << c.entry;
        EXPECT_EQ(entry->value, c.value) << c.entry;
    }
}

TEST(ParseRegistryEntry, DoubleByteSubkeys) {
    // 0x95 0x5C: the trail byte is not the backslash; 0x83 0x3B: nor a ";".
    const auto entry = ParseRegistryEntry("HKEY_CURRENT_USER\\A\x95\\B\x83;C;v", ShiftJisLikeCodePage());
    ASSERT_TRUE(entry);
    // The first ";" outside a double-byte character ends the subkey, so the 0x95 backslash pair
    // and the 0x83 ";" pair both stay inside it.
    EXPECT_EQ(entry->subkey, "A\x95\\B\x83;C");
    EXPECT_EQ(entry->value, "v");
}

TEST(ComposeRemovalBatch, SixQuietLinesEndedByCrLf) {
    const auto text = ComposeRemovalBatch("C:\\TEMP\\X\\uninstall.exe", "C:\\TEMP\\X", REMOVAL_BATCH_PATH);
    ASSERT_TRUE(text);
    // The batch loops on deleting the program until the file is gone, then removes its folder, and
    // last deletes itself at REMOVAL_BATCH_PATH; each command's output and errors go to nul.
    EXPECT_EQ(*text,
              "@echo off\r\n"
              ":Repeat\r\n"
              "del \"C:\\TEMP\\X\\uninstall.exe\" >nul 2>&1\r\n"
              "if exist \"C:\\TEMP\\X\\uninstall.exe\" goto Repeat\r\n"
              "rmdir \"C:\\TEMP\\X\" >nul 2>&1\r\n"
              "del \"\\btremov.bat\" >nul 2>&1\r\n");
}

// Each "%" is doubled because the command interpreter reads a single "%" in a batch file as the
// start of a variable.
TEST(ComposeRemovalBatch, PercentSignsReachTheCommandInterpreterAsWritten) {
    const auto text = ComposeRemovalBatch("C:\\50%\\u.exe", "C:\\50%", REMOVAL_BATCH_PATH);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("del \"C:\\50%%\\u.exe\" >nul 2>&1\r\n"), std::string::npos);
    EXPECT_NE(text->find("rmdir \"C:\\50%%\" >nul 2>&1\r\n"), std::string::npos);
}

TEST(ComposeRemovalBatch, LongestPathsFitAndLongerTextIsRefused) {
    // "C:\" plus MAX_PATH_LENGTH - 3 characters is a path of exactly MAX_PATH_LENGTH, and with it
    // as both program and folder the text still fits. A 500-character program name makes text the
    // function refuses.
    const std::string program = "C:\\" + std::string(MAX_PATH_LENGTH - 3, 'p');
    EXPECT_TRUE(ComposeRemovalBatch(program, program, REMOVAL_BATCH_PATH));
    EXPECT_FALSE(ComposeRemovalBatch(std::string(500, 'p'), "C:", REMOVAL_BATCH_PATH));
}

// The folders an installation created above the uninstaller's own, deepest first, each a line
// after the program's folder; when the text would not fit, the topmost are left out first.
TEST(ComposeRemovalBatch, CreatedParentsFollowTheProgramsFolderAsFarAsTheyFit) {
    // The parents are given deepest first; their lines must follow the program's own folder and
    // come before the batch deletes itself.
    const std::vector<std::string> parents = {"C:\\My Apps\\Acme", "C:\\My Apps"};
    const auto text = ComposeRemovalBatch("C:\\My Apps\\Acme\\Bin\\uninstall.exe", "C:\\My Apps\\Acme\\Bin",
                                          REMOVAL_BATCH_PATH, {}, parents);
    ASSERT_TRUE(text);
    const size_t own = text->find("rmdir \"C:\\My Apps\\Acme\\Bin\" >nul 2>&1\r\n");
    const size_t acme = text->find("rmdir \"C:\\My Apps\\Acme\" >nul 2>&1\r\n");
    const size_t top = text->find("rmdir \"C:\\My Apps\" >nul 2>&1\r\n");
    ASSERT_NE(own, std::string::npos) << *text;
    ASSERT_NE(top, std::string::npos) << *text;
    EXPECT_LT(own, acme);
    EXPECT_LT(acme, top);
    EXPECT_LT(top, text->find("del \"\\btremov.bat\""));

    // With a 200-character folder, the program's folder plus three parent lines would pass
    // REMOVAL_BATCH_CAPACITY. The check is that the deepest parent stays while the topmost, deep
    // itself, is dropped.
    const std::string deep = "C:\\" + std::string(200, 'd');
    const std::vector<std::string> longParents = {deep + "\\a\\b", deep + "\\a", deep};
    const std::string program = deep + "\\a\\b\\c\\uninstall.exe";
    const auto cut = ComposeRemovalBatch(program, deep + "\\a\\b\\c", REMOVAL_BATCH_PATH, {}, longParents);
    ASSERT_TRUE(cut);
    EXPECT_LT(cut->size(), REMOVAL_BATCH_CAPACITY);
    EXPECT_NE(cut->find("rmdir \"" + deep + "\\a\\b\" >nul"), std::string::npos);
    EXPECT_EQ(cut->find("rmdir \"" + deep + "\" >nul"), std::string::npos) << "the topmost goes first";
}
