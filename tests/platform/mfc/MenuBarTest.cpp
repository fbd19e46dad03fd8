/*
 * Checks a menu bar on a captioned window: the band it takes, the pop-up and command that a click
 * brings, its colours and its item states. SetUp builds the bar and the window but does not join
 * them, so a test that needs the bar in place calls SetMenu. Pop-ups are answered by a callback
 * set beforehand with AnswerNextPopupMenu.
 */
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/WinApp.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

using namespace rf::mfc;

namespace {

constexpr UINT kFirst = 41001;
constexpr UINT kSecond = 41002;

class MenuBarTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        test::ClearAnswers();
        bar.CreateMenu();
        CMenu file, help;
        file.CreatePopupMenu();
        file.AppendMenu(MF_STRING, kFirst, L"&First");
        help.CreatePopupMenu();
        help.AppendMenu(MF_STRING, kSecond, L"Second");
        // Detach hands the pop-up over to the bar; otherwise the local CMenu would destroy it when
        // SetUp returns.
        bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(file.Detach()), L"&File");
        bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(help.Detach()), L"Help");
        ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"Bar", WS_POPUP | WS_CAPTION,
                                 RECT{100, 100, 400, 300}, nullptr, 0));
    }
    void TearDown() override {
        test::ClearAnswers();
        // The colours are not tied to a window and would carry over into later tests.
        SetMenuBarColors(nullptr);
        WindowTest::TearDown();
    }
    // Counts from the window's outer corner, so y includes border and title.
    POINT Screen(int x, int y) const {
        CRect window;
        wnd.GetWindowRect(&window);
        return POINT{window.left + x, window.top + y};
    }

    // Declared before wnd and so destroyed after it, while the window may still be using the menu.
    CMenu bar;
    RecordingWnd wnd;
};

} // namespace

TEST_F(MenuBarTest, TheBarTakesItsBandFromTheClientAreaBelowTheTitle) {
    CRect before;
    wnd.GetClientRect(&before);
    ASSERT_TRUE(wnd.SetMenu(&bar));
    CRect after;
    wnd.GetClientRect(&after);
    EXPECT_EQ(before.Height() - after.Height(), GetSystemMetrics(SM_CYMENU));
    EXPECT_EQ(wnd.GetMenu()->GetSafeHmenu(), bar.GetSafeHmenu());
    // Border, title, then half the bar's height: the middle of the band.
    const int bandY = 1 + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) / 2;
    const POINT inBand = Screen(12, bandY);
    EXPECT_EQ(wnd.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(inBand.x, inBand.y)), HTMENU);
    const POINT inTitle = Screen(12, 5);
    EXPECT_EQ(wnd.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(inTitle.x, inTitle.y)), HTCAPTION);
    wnd.SetMenu(nullptr);
    CRect without;
    wnd.GetClientRect(&without);
    EXPECT_EQ(without.Height(), before.Height());
    EXPECT_EQ(wnd.GetMenu(), nullptr);
}

TEST_F(MenuBarTest, AClickOnATitleOpensItsPopUpAndThePickArrivesAsACommand) {
    wnd.SetMenu(&bar);
    HMENU shown = nullptr;
    test::AnswerNextPopupMenu([&](HMENU menu) {
        shown = menu;
        return kFirst;
    });
    const int bandY = 1 + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) / 2;
    const POINT onFile = Screen(12, bandY);
    wnd.SendMessage(WM_NCLBUTTONDOWN, HTMENU, MAKELPARAM(onFile.x, onFile.y));
    // The command is posted, so it arrives only now.
    test::PumpMessages();
    EXPECT_EQ(shown, bar.GetSubMenu(0)->GetSafeHmenu());
    ASSERT_EQ(wnd.Count(WM_COMMAND), 1);
    EXPECT_EQ(wnd.Notifications(kFirst).size(), 1u);
}

TEST_F(MenuBarTest, TheBarIsDrawnInTheColoursGivenAndAGrayedTitleOpensNothing) {
    const MenuBarColors colors{RGB(0x1E, 0x25, 0x2B), RGB(255, 255, 255), RGB(0xBC, 0xBC, 0xBC)};
    SetMenuBarColors(&colors);
    wnd.SetMenu(&bar);
    wnd.ShowWindow(SW_SHOW);
    const int bandY = 1 + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) / 2;
    // Far right of the band, where no title is.
    EXPECT_EQ(test::WindowPixelNonClient(wnd.m_hWnd, 280, bandY) & 0xFFFFFF, 0x1E252Bu);
    bar.EnableMenuItem(1, MF_BYPOSITION | MF_GRAYED);
    // Stays false only if no pop-up asks for its answer; TearDown clears the answer left over.
    bool asked = false;
    test::AnswerNextPopupMenu([&](HMENU) {
        asked = true;
        return 0u;
    });
    // The second title starts right of the first one; a point well inside it.
    const POINT onHelp = Screen(70, bandY);
    wnd.SendMessage(WM_NCLBUTTONDOWN, HTMENU, MAKELPARAM(onHelp.x, onHelp.y));
    EXPECT_FALSE(asked);
}

TEST_F(MenuBarTest, ACheckedItemWithACheckMarkBitmapKeepsItsCheckedState) {
    CBitmap mark;
    mark.CreateBitmap(16, 16, 1, 32, nullptr);
    CMenu* file = bar.GetSubMenu(0);
    ASSERT_TRUE(file->SetMenuItemBitmaps(kFirst, MF_BYCOMMAND, nullptr, &mark));
    file->CheckMenuItem(kFirst, MF_BYCOMMAND | MF_CHECKED);
    EXPECT_TRUE(file->GetMenuState(kFirst, MF_BYCOMMAND) & MF_CHECKED);
    // No item has this ID, so there is nothing to change.
    EXPECT_FALSE(file->SetMenuItemBitmaps(49999, MF_BYCOMMAND, nullptr, &mark));
}
