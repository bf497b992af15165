// How the wizard looks to a user, beyond its texts: no caret blinks in a read-only page text,
// whether it gets the focus from the page or from a click into it; at 150% DPI the side
// picture fills its place.
#include <gtest/gtest.h>

#include "install/resources/resource_ids.h"
#include "setup_harness.h"

namespace e2e {
namespace {

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// The caret window of the thread that owns hwnd, and its focus.
GUITHREADINFO ThreadInfoOf(HWND hwnd) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &info);
    return info;
}

TEST(Looks, NoCaretInTheReadOnlyPageTexts) {
    SetupFixture fixture(TestName());
    fixture.AddFile("readme.txt", "Read me first.\r\n");
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;

    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    ASSERT_TRUE(run.WaitForWizard());
    for (const int slot : {0, 1}) {
        auto page = run.WaitForSlot(slot);
        ASSERT_TRUE(page);
        HWND text = GetDlgItem(page->page, IDC_PAGE_TEXT);
        ASSERT_TRUE(text);
        // A click into the text gives it the focus, as a user's would; the click has been
        // handled when the messages, sent, come back.
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(text, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20), SMTO_ABORTIFHUNG, 5000, &ignored);
        SendMessageTimeoutA(text, WM_LBUTTONUP, 0, MAKELPARAM(20, 20), SMTO_ABORTIFHUNG, 5000, &ignored);
        ASSERT_TRUE(WaitUntil([&] { return ThreadInfoOf(text).hwndFocus == text; })) << "slot " << slot;
        const GUITHREADINFO info = ThreadInfoOf(text);
        EXPECT_EQ(info.hwndCaret, nullptr) << "slot " << slot;
        EXPECT_EQ(info.flags & GUI_CARETBLINKING, 0u) << "slot " << slot;
        if (slot == 0) {
            ASSERT_TRUE(run.Press(NEXT));
        } else {
            ASSERT_TRUE(run.Press(IDCANCEL));
        }
    }
    auto question = run.WaitForMessage();
    ASSERT_TRUE(question);
    ASSERT_TRUE(run.Answer(*question, "Yes"));
    EXPECT_EQ(run.WaitForExit(), 1u);
}

// The screen's DPI for programs started while it lives (Wine reads it as a program starts).
class ScreenDpi {
public:
    explicit ScreenDpi(DWORD dpi) {
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                            nullptr, &key_, nullptr) != ERROR_SUCCESS) {
            key_ = nullptr;
            return;
        }
        DWORD size = sizeof earlier_, type = 0;
        had_ = RegQueryValueExA(key_, LOG_PIXELS, nullptr, &type, reinterpret_cast<BYTE*>(&earlier_), &size) ==
                   ERROR_SUCCESS && type == REG_DWORD;
        Set(dpi);
    }
    ~ScreenDpi() {
        if (!key_) return;
        if (had_) {
            Set(earlier_);
        } else {
            RegDeleteValueA(key_, LOG_PIXELS);
        }
        RegCloseKey(key_);
    }
    ScreenDpi(const ScreenDpi&) = delete;
    ScreenDpi& operator=(const ScreenDpi&) = delete;

private:
    static constexpr const char* LOG_PIXELS = "LogPixels";
    void Set(DWORD dpi) { RegSetValueExA(key_, LOG_PIXELS, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi); }
    HKEY key_ = nullptr;
    DWORD earlier_ = 0;
    bool had_ = false;
};

// The page's side picture: the bitmap static at its left.
HWND SidePicture(HWND page) {
    for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP) return child;
    return nullptr;
}

TEST(Looks, TheSidePictureFillsItsPlaceAt150Percent) {
    constexpr DWORD DPI_150_PERCENT = 144;
    // The page templates' height at 96 DPI, in pixels, with room to spare: a page taller than
    // this was laid out at a higher DPI.
    constexpr LONG PAGE_HEIGHT_AT_96_DPI = 260;
    SetupFixture fixture(TestName());
    fixture.AddFile("readme.txt", "Read me first.\r\n");
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    const ScreenDpi dpi(DPI_150_PERCENT);

    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    ASSERT_TRUE(run.WaitForWizard());
    auto page = run.WaitForSlot(0);
    ASSERT_TRUE(page);
    RECT pageArea{};
    GetClientRect(page->page, &pageArea);
    HWND picture = SidePicture(page->page);
    ASSERT_TRUE(picture);
    RECT pictureArea{};
    GetWindowRect(picture, &pictureArea);
    Screenshot("looks-dpi-150");
    ASSERT_TRUE(run.Press(IDCANCEL));
    auto question = run.WaitForMessage();
    ASSERT_TRUE(question);
    ASSERT_TRUE(run.Answer(*question, "Yes"));
    EXPECT_EQ(run.WaitForExit(), 1u);
    if (pageArea.bottom <= PAGE_HEIGHT_AT_96_DPI) GTEST_SKIP() << "this Wine did not take the DPI setting";
    // 148 of the page's 149 dialog units, within a pixel or two of rounding.
    const LONG expected = pageArea.bottom * 148 / 149;
    EXPECT_GE(pictureArea.bottom - pictureArea.top, expected - 2) << "page height " << pageArea.bottom;
    EXPECT_GT(pictureArea.right - pictureArea.left, (pictureArea.bottom - pictureArea.top) / 3);
}

}  // namespace
}  // namespace e2e
