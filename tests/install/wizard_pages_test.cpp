/*
 * Tests the wizard's page logic and the launch of the program after setup. It covers when the
 * folder page is wanted, which buttons each slot shows and disables given the enabled slots, and
 * where the window is placed. It also covers how macros at the head of a launch command resolve,
 * and how a command is split into a program path and a quoted command line. FixedFolders answers
 * every folder query with a fixed path, so resolved commands can be compared exactly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "install/core/launch_command.h"
#include "install/wizard/wizard_pages.h"

namespace {

TEST(WizardPages, FolderPageNeedsTheMacroInExactCase) {
    // The match is case-sensitive and needs this exact macro; another macro or an empty list means
    // no folder page.
    EXPECT_TRUE(FolderPageWanted("a.exe;<InstallFolder>\\a.exe|"));
    EXPECT_FALSE(FolderPageWanted("a.exe;<installfolder>\\a.exe|"));
    EXPECT_FALSE(FolderPageWanted("a.exe;<Win>\\a.exe|"));
    EXPECT_FALSE(FolderPageWanted(""));
}

struct ButtonCase {
    const char* name;
    int32_t enabled[PAGE_SLOT_COUNT];
    int slot;
    unsigned shown;
    unsigned disabled;
    bool startInstall;
};

TEST(WizardPages, ButtonsFollowThePositionOfEachPage) {
    constexpr unsigned B = WIZ_BACK, N = WIZ_NEXT, F = WIZ_FINISH;
    // As the cases show, a page shows Next if an enabled page follows and Finish if it is last,
    // with Back unless it is first. A page that is both first and last counts as last. Slot 4
    // starts the install and disables its buttons unless pages follow it as first. Slot 5 shows no
    // Back, and slot 6 shows Back only after slot 5 and always disables Cancel.
    const ButtonCase cases[] = {
        {"welcome first", {1, 1, 1, 1, 1, 1, 1}, 0, N, 0, false},
        {"licence middle", {1, 1, 1, 1, 1, 1, 1}, 1, B | N, 0, false},
        {"folder last", {1, 0, 0, 1, 0, 0, 0}, 3, B | F, 0, false},
        {"progress middle", {1, 1, 1, 1, 1, 1, 1}, 4, B | N, B | N, true},
        {"progress first of 4 and 6", {0, 0, 0, 0, 1, 0, 1}, 4, N, 0, true},
        {"progress alone", {0, 0, 0, 0, 1, 0, 0}, 4, B | F, B | F, true},
        {"progress last", {1, 0, 0, 0, 1, 0, 0}, 4, B | F, B | F, true},
        {"after with complete", {1, 0, 0, 0, 1, 1, 1}, 5, N, 0, false},
        {"after without complete", {1, 0, 0, 0, 1, 1, 0}, 5, F, 0, false},
        {"complete after 5", {1, 0, 0, 0, 1, 1, 1}, 6, B | F, WIZ_CANCEL, false},
        {"complete without 5", {0, 0, 0, 0, 1, 0, 1}, 6, F, WIZ_CANCEL, false},
        {"welcome alone counts as last", {1, 0, 0, 0, 0, 0, 0}, 0, B | F, 0, false},
    };
    for (const ButtonCase& c : cases) {
        const PageRange pages = ShownPages(c.enabled);
        const PageButtons b = ButtonsForSlot(c.slot, pages, c.enabled);
        EXPECT_EQ(b.shown, c.shown) << c.name;
        EXPECT_EQ(b.disabled, c.disabled) << c.name;
        EXPECT_EQ(b.startInstall, c.startInstall) << c.name;
    }
}

TEST(WizardPages, ShownPagesOfAnEmptyWizard) {
    const int32_t none[PAGE_SLOT_COUNT] = {};
    // With nothing enabled both ends are -1, so no slot counts as first or last.
    EXPECT_EQ(ShownPages(none).first, -1);
    EXPECT_EQ(ShownPages(none).last, -1);
}

TEST(WizardPages, CentredPositionIsAMultipleOfEightAcross) {
    // Only x is snapped to eight. y is the plain half-difference, (768 - 400) / 2 = 184.
    EXPECT_EQ(CentredPosition(1024, 768, 500, 400).x, 264);  // (262 + 4) & ~7
    EXPECT_EQ(CentredPosition(1024, 768, 500, 400).y, 184);
    EXPECT_EQ(CentredPosition(800, 600, 801, 601).y, 0);     // -0.5 rounds toward zero
    // (640 - 1000) / 2 = -180, and (-180 + 4) & ~7 gives -176, still a multiple of eight though
    // negative.
    EXPECT_EQ(CentredPosition(640, 480, 1000, 200).x % 8, 0);
}

class FixedFolders : public SystemFolders {
public:
    bool WindowsFolder(char* out) override { return Put(out, "C:\\windows"); }
    bool SystemFolder(char* out) override { return Put(out, "C:\\windows\\system32"); }
    bool TempFolder(char* out) override { return Put(out, "C:\\temp\\"); }
    bool ProgramFilesFolder(char* out) override { return Put(out, "C:\\Program Files"); }
    bool CommonFilesFolder(char* out) override { return Put(out, "C:\\Program Files\\Common Files"); }

private:
    static bool Put(char* out, const char* s) {
        std::strcpy(out, s);
        return true;
    }
};

TEST(LaunchCommand, MacroHeadsResolveAndOtherTextsStayAsWritten) {
    FixedFolders folders;
    RunState state;
    std::strcpy(state.InstallFolder, "C:\\Apps\\Demo");
    // The install folder comes from RunState and every other folder from FixedFolders.
    PathMacros macros(folders, state);
    const struct {
        const char* launch;
        const char* expected;
    } cases[] = {
        {"<InstallFolder>\\demo.exe", "C:\\Apps\\Demo\\demo.exe"},
        {"<win>\\notepad.exe readme.txt", "C:\\windows\\notepad.exe readme.txt"},
        {"<WinTemp>\\x.exe", "C:\\temp\\x.exe"},
        {"<Unknown>\\x.exe", "C:\\Apps\\Demo\\x.exe"},
        {"<InstallFolder>", "C:\\Apps\\Demo"},
        {"notepad.exe <arg>", "C:\\Apps\\Demo"},
        {"C:\\Tools\\run.exe -x", "C:\\Tools\\run.exe -x"},
    };
    // <win> resolves though written in lower case, unlike the folder-page check. The temp folder's
    // trailing backslash is not doubled, and an unknown macro gives the install folder. A command
    // with a macro after plain text yields the install folder alone, while one with no macro is
    // kept.
    for (const auto& c : cases) {
        char out[PATH_BUFFER_SIZE];
        ASSERT_TRUE(ResolveLaunchCommand(c.launch, macros, out)) << c.launch;
        EXPECT_STREQ(out, c.expected) << c.launch;
    }
}

// The program is started by its full path, quoted: a blank in a folder's name never lets a
// shorter path ("C:\My.exe", "C:\My Tools\App.exe") be taken for it.
TEST(LaunchCommand, TheProgramIsQuotedAndItsArgumentsKept) {
    const std::set<std::string> files = {"C:\\My Tools\\App\\app.exe", "C:\\My.exe", "C:\\My Tools\\App.exe",
                                         "C:\\Tools\\run.exe"};
    // C:\My.exe and C:\My Tools\App.exe also exist, so a split that took a shorter name with .exe
    // added would pick them. The expected results show it never does.
    const auto isFile = [&](const std::string& path) { return files.count(path) != 0; };
    const struct {
        const char* command;
        const char* application;
        const char* line;
    } cases[] = {
        {"C:\\My Tools\\App\\app.exe", "C:\\My Tools\\App\\app.exe", "\"C:\\My Tools\\App\\app.exe\""},
        {"C:\\My Tools\\App\\app.exe /first run", "C:\\My Tools\\App\\app.exe",
         "\"C:\\My Tools\\App\\app.exe\" /first run"},
        {"C:\\Tools\\run.exe -x", "C:\\Tools\\run.exe", "\"C:\\Tools\\run.exe\" -x"},
        {"\"C:\\Other\\x.exe\" -y", "C:\\Other\\x.exe", "\"C:\\Other\\x.exe\" -y"},
        {"\"C:\\Open quote.exe", "C:\\Open quote.exe", "\"C:\\Open quote.exe\""},
        // Nothing there: the whole text is the program, which then does not start.
        {"C:\\My Tools\\Gone\\gone.exe", "C:\\My Tools\\Gone\\gone.exe", "\"C:\\My Tools\\Gone\\gone.exe\""},
        {"C:\\My Tools\\Gone\\gone.exe /x", "C:\\My Tools\\Gone\\gone.exe /x",
         "\"C:\\My Tools\\Gone\\gone.exe /x\""},
        // A program without a folder is searched for by Windows: its first word, quoted.
        {"cmd.exe /c \"C:\\a b\\x.bat\"", "", "\"cmd.exe\" /c \"C:\\a b\\x.bat\""},
        {"notepad.exe", "", "\"notepad.exe\""},
        {"\"my tool.exe\" -q", "", "\"my tool.exe\" -q"},
        {"\\\\server\\share\\My.exe", "\\\\server\\share\\My.exe", "\"\\\\server\\share\\My.exe\""},
    };
    for (const auto& c : cases) {
        // A leading quote names the program directly, even when unclosed. A name with no folder
        // leaves application empty and quotes only its first word. A UNC path is kept whole like
        // any full path.
        const ProgramCommand split = SplitProgramCommand(c.command, isFile);
        EXPECT_EQ(split.application, c.application) << c.command;
        EXPECT_EQ(split.commandLine, c.line) << c.command;
    }
}

}  // namespace
