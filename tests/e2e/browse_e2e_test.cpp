// The folder browser of the folder page, driven by the robot: the dialog opens at the install
// folder with the package's labels, follows the folders and drives the user moves to, hands
// back a folder or a drive root on OK, changes nothing on Cancel, and a path typed into the
// edit box afterwards wins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "install/resources/resource_ids.h"
#include "setup_harness.h"

namespace e2e {
namespace {

// These are control ids inside the dialog, used to read and drive its folder and drive lists.
constexpr int FOLDER_LIST = 1121, DRIVE_LIST = 1137;  // the common Save As dialog's own controls

// Gives each test's fixture its own name, for example
// "browse-CancelKeepsTheFolderAndATypedPathWins".
std::string TestName() {
    return std::string("browse-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

std::string Lower(std::string s) {
    // Converts through unsigned char, which keeps std::tolower defined for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The item's text. Asked in wide characters: Wine hands the ANSI form of these messages back
// across processes as wide text.
std::string ListItem(HWND list, int index, bool combo) {
    DWORD_PTR length = 0;
    // Asks for the length first and sizes the buffer one larger for the terminator. Each message
    // waits at most 2000 ms and gives up on a hung window. On a timeout the length stays 0 and the
    // text comes back empty.
    SendMessageTimeoutW(list, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, index, 0, SMTO_ABORTIFHUNG, 2000, &length);
    std::wstring text(length + 1, L'\0');
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(list, combo ? CB_GETLBTEXT : LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 2000, &ignored);
    std::string narrow;
    // Stops at the first NUL and turns each non-ASCII character into '?', so items can match only
    // by their ASCII text.
    for (wchar_t c : text) {
        if (c == L'\0') break;
        narrow += static_cast<char>(c < 128 ? c : '?');
    }
    return narrow;
}

std::vector<std::string> ListItems(HWND list, bool combo) {
    DWORD_PTR count = 0;
    // The count is a plain number, so the ANSI message is enough here.
    SendMessageTimeoutA(list, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &count);
    std::vector<std::string> items;
    for (int i = 0; i < static_cast<int>(count); ++i) items.push_back(ListItem(list, i, combo));
    return items;
}

// Used only in failure messages. For example, {"a", "b"} gives "[a] [b] ".
std::string Joined(const std::vector<std::string>& items) {
    std::string all;
    for (const std::string& i : items) all += "[" + i + "] ";
    return all;
}

std::string SetupFolder(const SetupFixture& fixture) { return fixture.root + "\\pick"; }

// The folder page of a setup whose install folder is <root>\pick, which holds two folders.
struct BrowseSetup {
    SetupFixture fixture{TestName()};
    SetupRun run;
    HWND page = nullptr;

    // Writes the package, makes the install folder with alpha and beta, then starts setup and
    // waits for the page. The folders exist before the run, so the browser lists them. Any failed
    // step returns false.
    bool Start() {
        fixture.AddFile("readme.txt", "browse\r\n");
        fixture.EnableOnly({SLOT_FOLDER, SLOT_PROGRESS});
        std::strcpy(fixture.package.settings.DefaultInstallFolder, SetupFolder(fixture).c_str());
        std::string error;
        if (!fixture.Write(error)) {
            ADD_FAILURE() << error;
            return false;
        }
        CreateDirectoryA(SetupFolder(fixture).c_str(), nullptr);
        CreateDirectoryA((SetupFolder(fixture) + "\\alpha").c_str(), nullptr);
        CreateDirectoryA((SetupFolder(fixture) + "\\beta").c_str(), nullptr);
        if (!run.Start(fixture) || !run.WaitForWizard()) return false;
        auto view = run.WaitForSlot(3);
        if (!view) return false;
        page = view->page;
        return true;
    }
    std::string EditText() { return robot::WindowText(GetDlgItem(page, IDC_FOLDER_EDIT)); }

    // Clicks the browse button; the dialog once shown.
    std::optional<robot::Window> OpenBrowser() {
        // Finds the dialog by the standard dialog class, its caption and the setup's process,
        // waiting up to 10 s.
        if (!robot::ClickControlId(page, IDC_BROWSE)) return std::nullopt;
        robot::WindowQuery query;
        query.className = "#32770";
        query.caption = "Choose a folder";
        query.processId = run.processId();
        return robot::WaitForWindow(query, 10000);
    }
};

std::string PathField(HWND dialog) { return robot::WindowText(GetDlgItem(dialog, IDC_BROWSE_PATH)); }

// Double-clicks the folder list's item whose text names folder (without regard to case).
bool EnterFolder(HWND dialog, const std::string& folder) {
    HWND list = GetDlgItem(dialog, FOLDER_LIST);
    const std::vector<std::string> items = ListItems(list, false);
    for (size_t i = 0; i < items.size(); ++i) {
        std::string item = Lower(items[i]);
        // Drops brackets and spaces and accepts a trailing backslash. The same test therefore
        // matches "alpha", "[alpha]" and "[..]".
        item.erase(std::remove_if(item.begin(), item.end(), [](char c) { return c == '[' || c == ']' || c == ' '; }),
                   item.end());
        if (item != Lower(folder) && item != Lower(folder) + "\\") continue;
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(list, LB_SETCURSEL, i, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
        // Posts the double-click notification the list itself would send. Posting, not sending,
        // keeps the robot free while the dialog works. The pause gives the dialog time to refill
        // its lists.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(FOLDER_LIST, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
        Sleep(500);
        return true;
    }
    ADD_FAILURE() << "no folder " << folder << " in " << Joined(items);
    return false;
}

// Picks the drive list's entry for a drive letter.
bool PickDrive(HWND dialog, char letter) {
    HWND combo = GetDlgItem(dialog, DRIVE_LIST);
    const std::vector<std::string> items = ListItems(combo, true);
    for (size_t i = 0; i < items.size(); ++i) {
        // A drive matches when its lowercased text holds either "c:" or "-c-".
        if (Lower(items[i]).find(std::string(1, static_cast<char>(std::tolower(letter))) + ":") == std::string::npos &&
            Lower(items[i]).find(std::string("-") + static_cast<char>(std::tolower(letter)) + "-") == std::string::npos)
            continue;
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(combo, CB_SETCURSEL, i, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(DRIVE_LIST, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        Sleep(500);
        return true;
    }
    ADD_FAILURE() << "no drive " << letter << " in " << Joined(items);
    return false;
}

TEST(Browse, OpensAtTheInstallFolderAndOkOnAFolderReturnsIt) {
    BrowseSetup setup;
    ASSERT_TRUE(setup.Start());
    auto dialog = setup.OpenBrowser();
    ASSERT_TRUE(dialog);
    HWND d = dialog->hwnd;
    EXPECT_EQ(Lower(PathField(d)), Lower(SetupFolder(setup.fixture)));
    EXPECT_EQ(robot::WindowText(GetDlgItem(d, 1281)), "Folders:");
    EXPECT_EQ(robot::WindowText(GetDlgItem(d, 1091)), "Drives:");
    EXPECT_EQ(robot::WindowText(GetDlgItem(d, IDOK)), "OK");
    // These two controls must stay hidden, yet PathField still reads the current path from the
    // second one.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 1152)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, IDC_BROWSE_PATH)));
    Screenshot(TestName() + "-open");

    ASSERT_TRUE(EnterFolder(d, "alpha"));
    EXPECT_EQ(Lower(PathField(d)), Lower(SetupFolder(setup.fixture) + "\\alpha"));
    ASSERT_TRUE(robot::ClickControlId(d, IDOK));
    ASSERT_TRUE(robot::WaitUntilGone(d, 10000));
    Sleep(300);
    const std::string chosen = setup.EditText();
    EXPECT_EQ(Lower(chosen), Lower(SetupFolder(setup.fixture) + "\\alpha"));
    // The returned folder must hold no "abc.abc" text and no trailing backslash.
    EXPECT_EQ(chosen.find("abc.abc"), std::string::npos);
    EXPECT_NE(chosen.back(), '\\');
}

TEST(Browse, MovesUpAndToAnotherDriveAndOkOnADriveRoot) {
    BrowseSetup setup;
    ASSERT_TRUE(setup.Start());
    auto dialog = setup.OpenBrowser();
    ASSERT_TRUE(dialog);
    HWND d = dialog->hwnd;
    ASSERT_TRUE(PickDrive(d, 'c'));
    const std::string onC = Lower(PathField(d));
    EXPECT_EQ(onC.rfind("c:\\", 0), 0u) << onC;
    // Up through the parent entries to the drive's root.
    HWND list = GetDlgItem(d, FOLDER_LIST);
    // Climbs at most 10 levels and stops once the path is 3 characters long, as "c:\" is.
    for (int up = 0; up < 10 && PathField(d).size() > 3; ++up) ASSERT_TRUE(EnterFolder(d, ".."));
    // On a failure the folder list is printed, to show where the climb stopped.
    EXPECT_EQ(Lower(PathField(d)), "c:\\") << Joined(ListItems(list, false));
    Screenshot(TestName() + "-root");
    ASSERT_TRUE(robot::ClickControlId(d, IDOK));
    ASSERT_TRUE(robot::WaitUntilGone(d, 10000));
    Sleep(300);
    EXPECT_EQ(Lower(setup.EditText()), "c:\\");
}

TEST(Browse, CancelKeepsTheFolderAndATypedPathWins) {
    BrowseSetup setup;
    ASSERT_TRUE(setup.Start());
    // Captured before the browser opens, so that Cancel can be checked against it.
    const std::string before = setup.EditText();
    auto dialog = setup.OpenBrowser();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(EnterFolder(dialog->hwnd, "beta"));
    ASSERT_TRUE(robot::ClickControlId(dialog->hwnd, IDCANCEL));
    ASSERT_TRUE(robot::WaitUntilGone(dialog->hwnd, 10000));
    Sleep(300);
    EXPECT_EQ(setup.EditText(), before);

    // Choose beta, then type another folder: Next takes the typed one.
    dialog = setup.OpenBrowser();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(EnterFolder(dialog->hwnd, "beta"));
    ASSERT_TRUE(robot::ClickControlId(dialog->hwnd, IDOK));
    ASSERT_TRUE(robot::WaitUntilGone(dialog->hwnd, 10000));
    Sleep(300);
    EXPECT_EQ(Lower(setup.EditText()), Lower(SetupFolder(setup.fixture) + "\\beta"));
    const std::string typed = setup.fixture.root + "\\typed";
    DWORD_PTR ignored = 0;
    // Sets the edit box directly after the browser has filled it, so the typed path replaces the
    // one chosen.
    SendMessageTimeoutA(GetDlgItem(setup.page, IDC_FOLDER_EDIT), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()),
                        SMTO_ABORTIFHUNG, 2000, &ignored);
    ASSERT_TRUE(setup.run.Press(NEXT));
    EXPECT_EQ(setup.run.WaitForExit(), 1u);
    // The file must land in the typed folder and not in beta.
    EXPECT_EQ(ReadFileText(typed + "\\readme.txt"), "browse\r\n");
    EXPECT_FALSE(FileExists(SetupFolder(setup.fixture) + "\\beta\\readme.txt"));
}

}  // namespace
}  // namespace e2e
