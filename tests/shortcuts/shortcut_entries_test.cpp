#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "install/actions/shortcut_entries.h"

namespace {

class FixedFolders : public SystemFolders {
public:
    bool WindowsFolder(char* out) override { return Give(out, "C:\\WINDOWS"); }
    bool SystemFolder(char* out) override { return Give(out, "C:\\WINDOWS\\System"); }
    bool TempFolder(char* out) override { return Give(out, "C:\\TEMP\\"); }
    bool ProgramFilesFolder(char* out) override { return Give(out, "C:\\Program Files"); }
    bool CommonFilesFolder(char* out) override { return Give(out, "C:\\Program Files\\Common Files"); }

private:
    static bool Give(char* out, const char* value) {
        std::strcpy(out, value);
        return true;
    }
};

class ShortcutEntriesTest : public testing::Test {
protected:
    void SetUp() override { std::strcpy(state.InstallFolder, "C:\\Program Files\\Demo App"); }
    FixedFolders folders;
    RunState state;
    PathMacros macros{folders, state};
};

TEST(ParseShortcutEntry, FieldsEndedBySemicolonsAbsentAfterAMissingOne) {
    const ShortcutEntry full = ParseShortcutEntry("x;t;a;n;i;1;w;D;3;");
    for (int f = 0; f < SHORTCUT_FIELD_COUNT; ++f) EXPECT_TRUE(full.Present(f)) << f;
    EXPECT_EQ(full.Text(FIELD_NAME), "n");
    EXPECT_EQ(full.Text(FIELD_SHOW_COMMAND), "3");

    const ShortcutEntry empties = ParseShortcutEntry(";;;;;;;;;");
    for (int f = 0; f < SHORTCUT_FIELD_COUNT; ++f) {
        EXPECT_TRUE(empties.Present(f));
        EXPECT_FALSE(empties.Given(f));
    }
    const ShortcutEntry cut = ParseShortcutEntry("x;t;a;name");  // "name" lacks its ";"
    EXPECT_TRUE(cut.Present(FIELD_ARGUMENTS));
    for (int f = FIELD_NAME; f < SHORTCUT_FIELD_COUNT; ++f) EXPECT_FALSE(cut.Present(f)) << f;
    EXPECT_FALSE(ParseShortcutEntry("").Present(0));
    // Text after the ninth ";" is not a field.
    EXPECT_EQ(ParseShortcutEntry("0;1;2;3;4;5;6;7;8;9;").Text(8), "8");
}

TEST_F(ShortcutEntriesTest, ExpandedPathsOnlyForAMacroAtTheStart) {
    EXPECT_EQ(ExpandEntryPath(macros, "<InstallFolder>\\demo.exe"), "C:\\Program Files\\Demo App\\demo.exe");
    EXPECT_EQ(ExpandEntryPath(macros, "<Win>\\notepad.exe"), "C:\\WINDOWS\\notepad.exe");
    EXPECT_EQ(ExpandEntryPath(macros, "<win>"), "C:\\WINDOWS");
    EXPECT_EQ(ExpandEntryPath(macros, "<Nothing>\\a.txt"), "C:\\Program Files\\Demo App\\a.txt");
    // A macro later in the text: the head is unknown, so the install folder, and /x is lost.
    EXPECT_EQ(ExpandEntryPath(macros, "/x <InstallFolder>\\a.txt"), "C:\\Program Files\\Demo App\\a.txt");
    EXPECT_EQ(ExpandEntryPath(macros, "C:\\plain\\x.exe"), "C:\\plain\\x.exe");
    EXPECT_EQ(ExpandEntryPath(macros, "/s /q"), "/s /q");
    EXPECT_EQ(ExpandEntryPath(macros, "<InstallFolder>\\" + std::string(300, 'x')), "");  // does not fit
}

TEST_F(ShortcutEntriesTest, WorkingFolderIsTheMacroAlone) {
    bool isMacro = false;
    EXPECT_EQ(EntryWorkingFolder(macros, "<InstallFolder>\\bin", &isMacro), "C:\\Program Files\\Demo App");
    EXPECT_TRUE(isMacro);
    EXPECT_EQ(EntryWorkingFolder(macros, "<Sys>\\x", &isMacro), "C:\\WINDOWS\\System");
    EXPECT_EQ(EntryWorkingFolder(macros, "D:\\work", &isMacro), "D:\\work");
    EXPECT_FALSE(isMacro);
}

TEST(ShortcutHotkey, CtrlAltWithALetterOrF1ToF9) {
    const struct {
        const char* field;
        uint16_t hotkey;
    } cases[] = {{"D", 0x0644}, {"7", 0x0637}, {"F5", 0x0674}, {"F1", 0x0670}, {"F9", 0x0678},
                 {"F12", 0},    {"F10", 0},    {"", 0},         {"DD", 0},      {"f5", 0}};
    for (const auto& c : cases) {
        const std::string entry = std::string("x;t;;n;;;;") + c.field + ";;";
        EXPECT_EQ(ShortcutHotkey(ParseShortcutEntry(entry.c_str())), c.hotkey) << c.field;
    }
    EXPECT_EQ(ShortcutHotkey(ParseShortcutEntry("x;t;;n;;;;")), 0);  // absent
}

TEST_F(ShortcutEntriesTest, PlanOfTheSimplestDesktopEntry) {
    ShortcutPlan plan;
    ASSERT_TRUE(PlanShortcut(macros, "x;<InstallFolder>\\demo.exe;;Demo;;;;;;", "C:\\Desktop", plan));
    EXPECT_EQ(plan.linkPath, "C:\\Desktop\\Demo.lnk");
    EXPECT_EQ(plan.target, "C:\\Program Files\\Demo App\\demo.exe");
    EXPECT_EQ(plan.description, "Demo");
    EXPECT_FALSE(plan.setArguments);
    EXPECT_FALSE(plan.setIcon);
    EXPECT_FALSE(plan.setWorkingFolder);
    EXPECT_EQ(plan.hotkey, 0);
    EXPECT_LT(plan.showCommand, 0);
}

TEST_F(ShortcutEntriesTest, PlanWithEveryField) {
    ShortcutPlan plan;
    ASSERT_TRUE(PlanShortcut(macros, "x;<InstallFolder>\\demo.exe;<Win>\\readme.txt;Demo;<Sys>\\icons.dll;3;"
                                     "<InstallFolder>\\bin;F5;0;",
                             "D:\\Menu", plan));
    EXPECT_EQ(plan.arguments, "C:\\WINDOWS\\readme.txt");
    EXPECT_TRUE(plan.setArguments);
    EXPECT_EQ(plan.iconPath, "C:\\WINDOWS\\System\\icons.dll");
    EXPECT_EQ(plan.iconIndex, 3);
    EXPECT_TRUE(plan.setIcon);
    EXPECT_EQ(plan.workingFolder, "C:\\Program Files\\Demo App");
    EXPECT_EQ(plan.hotkey, 0x0674);
    EXPECT_EQ(plan.showCommand, 0);  // 0 is set: hidden
}

TEST_F(ShortcutEntriesTest, PlanSkipsAndIconRules) {
    ShortcutPlan plan;
    EXPECT_FALSE(PlanShortcut(macros, "x;demo.exe;;;;;;;;", "F", plan));  // empty name
    EXPECT_FALSE(PlanShortcut(macros, "x;demo.exe;", "F", plan));          // no name field
    EXPECT_FALSE(PlanShortcut(macros, "x;;;Demo;;;;;;", "F", plan));       // empty target
    EXPECT_FALSE(PlanShortcut(macros, ("x;<InstallFolder>\\" + std::string(300, 'y') + ";;Demo;;;;;;").c_str(), "F",
                              plan));  // a target that can't be expanded
    // An icon field that is a macro without a backslash sets no icon.
    ASSERT_TRUE(PlanShortcut(macros, "x;a.exe;;A;<InstallFolder>;2;;;;", "F", plan));
    EXPECT_FALSE(plan.setIcon);
    // An icon without an index gets index 0; a literal working folder is used as written.
    ASSERT_TRUE(PlanShortcut(macros, "x;a.exe;;A;C:\\i.ico;;C:\\w;;;", "F", plan));
    EXPECT_TRUE(plan.setIcon);
    EXPECT_EQ(plan.iconIndex, 0);
    EXPECT_EQ(plan.workingFolder, "C:\\w");
    // Fields cut off after the name: nothing else is set.
    ASSERT_TRUE(PlanShortcut(macros, "x;a.exe;-v;A;C:\\i.ico", "F", plan));
    EXPECT_TRUE(plan.setArguments);
    EXPECT_FALSE(plan.setIcon);
}

std::string Upper(const std::string& path) {
    std::string s = path;
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "~" + s;  // marks the short form
}

TEST_F(ShortcutEntriesTest, GroupIniHeaderAndLines) {
    EXPECT_EQ(GroupIniHeader("Demo Group"), "[progman.groups]\r\ngroupX=Demo Group\r\n[groupX]\r\n");
    const struct {
        const char* entry;
        const char* line;  // without the line end; null: no line
    } cases[] = {
        // No icon, no arguments: the short target is the icon, then ,0, and nothing after.
        {"x;<InstallFolder>\\demo.exe;;Demo;;;;;;",
         R"("Demo","~C:\PROGRAM FILES\DEMO APP\DEMO.EXE",,"~C:\PROGRAM FILES\DEMO APP\DEMO.EXE",0,)"},
        // Every field: arguments after a blank, icon and index as written, macro working
        // folder in short form; hotkey and show command are not used.
        {"x;<InstallFolder>\\demo.exe;<Win>\\r.txt;Demo;<Sys>\\i.dll;07;<InstallFolder>\\bin;D;3;",
         R"("Demo","~C:\PROGRAM FILES\DEMO APP\DEMO.EXE" "C:\WINDOWS\r.txt",,"C:\WINDOWS\System\i.dll",07,"~C:\PROGRAM FILES\DEMO APP")"},
        // A literal working folder as written; an index without an icon is dropped.
        {"x;C:\\a.exe;;A;;5;D:\\Work;;;", R"("A","~C:\A.EXE",,"~C:\A.EXE",0,"D:\Work")"},
        // An empty name is still a line.
        {"x;C:\\a.exe;;;;;;;;", R"("","~C:\A.EXE",,"~C:\A.EXE",0,)"},
        // Fields cut off after the icon: the index is 0.
        {"x;C:\\a.exe;;A;C:\\i.ico;", R"("A","~C:\A.EXE",,"C:\i.ico",0,)"},
        {"x;C:\\a.exe;", nullptr},
        {"x;;;A;;;;;;", nullptr},
    };
    for (const auto& c : cases) {
        const auto line = GroupIniLine(macros, c.entry, Upper);
        if (!c.line) {
            EXPECT_FALSE(line.has_value()) << c.entry;
            continue;
        }
        ASSERT_TRUE(line.has_value()) << c.entry;
        EXPECT_EQ(*line, std::string(c.line) + "\r\n") << c.entry;
    }
}

}  // namespace
