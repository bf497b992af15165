// How the wizard looks to a user, beyond its texts: no caret blinks in a read-only page text,
// whether it gets the focus from the page or from a click into it.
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
        // A click into the text gives it the focus, as a user's would.
        PostMessageA(text, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
        PostMessageA(text, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
        ASSERT_TRUE(WaitUntil([&] { return ThreadInfoOf(text).hwndFocus == text; })) << "slot " << slot;
        // The click has been handled once a message sent after it comes back.
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(text, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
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

}  // namespace
}  // namespace e2e
