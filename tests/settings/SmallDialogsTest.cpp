/*
 * Drives the track rename dialog and the sub-menu button with simulated keys and mouse, then
 * checks what they leave behind. The dialog tests hand a script to Answer and call DoModal; the
 * script runs while the dialog is open, and the result and name are read once it has returned. The
 * button tests set the answer to the next pop-up menu before they press, because the menu opens
 * and is answered within the press. They then pump messages and read the posted commands from the
 * parent's log.
 */
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "settings/RenameTrackDlg.h"
#include "settings/SubMenuButton.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/settings/DialogFixture.h"

namespace {

using namespace rf::mfc;

using RenameTrackDlgTest = DialogTest;

TEST_F(RenameTrackDlgTest, EndsWithTheTypedNameOnOkAndTheGivenNameOtherwise) {
    const struct {
        const char* what;
        // The user's last action, which has to end the dialog, since DoModal returns only then.
        std::function<void(CRenameTrackDlg&)> end;
        int result;
        const wchar_t* name;
    } cases[] = {
        {"Enter in the entry", [](CRenameTrackDlg&) { Key(VK_RETURN); }, IDOK, L"Voice over"},
        {"OK clicked", [this](CRenameTrackDlg& d) { Click(d.OkButton()); }, IDOK, L"Voice over"},
        {"Cancel clicked", [this](CRenameTrackDlg& d) { Click(d.CancelButton()); }, IDCANCEL,
         L"Track 2"},
        {"Enter on Cancel",
         [](CRenameTrackDlg& d) {
             // With the focus on Cancel, Enter presses that button instead of OK.
             d.CancelButton().SetFocus();
             Key(VK_RETURN);
         },
         IDCANCEL, L"Track 2"},
        {"close button", [this](CRenameTrackDlg& d) { Click(d.CloseButton()); }, IDCANCEL,
         L"Track 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CRenameTrackDlg dialog(L"Track 2");
        Answer(dialog, [&] {
            CRFNumberEdit& entry = dialog.NameEdit();
            entry.SetFocus();
            // Selects the whole text, so typing replaces "Track 2" instead of adding to it.
            entry.SetSel(0, -1);
            Type(L"Voice over");
            EXPECT_EQ(TextOf(entry), CString(L"Voice over"));
            c.end(dialog);
        });
        EXPECT_EQ(dialog.DoModal(), c.result);
        // After a cancel the name is still the one given to the constructor, although the entry
        // held "Voice over" when the dialog closed.
        EXPECT_EQ(dialog.GetName(), CString(c.name));
    }
}

TEST_F(RenameTrackDlgTest, OpensWithOkFocusedSoEnterKeepsTheNameAndTheTitleIsSet) {
    CRenameTrackDlg dialog(L"");
    bool okFocused = false;
    CString title;
    Answer(dialog, [&] {
        // Focus and title are copied into locals because the windows exist only while DoModal
        // runs.
        okFocused = ::GetFocus() == dialog.OkButton().GetSafeHwnd();
        title = TextOf(dialog);
        Key(VK_RETURN);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(okFocused);
    EXPECT_EQ(title, CString(L"Rename Track"));
    EXPECT_EQ(dialog.GetName(), CString(L"")); // an empty name is the caller's to judge
}

// A button on a recording parent, with a menu of three commands, 5100 to 5102, which is exactly
// the range the button may post.
class SubMenuButtonTest : public DialogTest {
protected:
    static constexpr UINT kFirst = 5100;
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(parent.CreatePopup(CRect(100, 100, 400, 300)));
        // The button is 120 wide and 24 high; the layout and pixel checks in the drawing test rest
        // on this size.
        ASSERT_TRUE(button.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 130, 34),
                                  &parent, 77));
        button.m_strText = L"Ease in";
        HMENU bar = ::CreateMenu();
        HMENU popup = ::CreatePopupMenu();
        ::AppendMenu(popup, MF_STRING, kFirst, L"Linear");
        ::AppendMenu(popup, MF_STRING, kFirst + 1, L"Ease in");
        ::AppendMenu(popup, MF_STRING, kFirst + 2, L"Ease out");
        ::AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), L"Easing");
        // The button's menu takes over the bar, and the bar owns the pop-up. The bar has one entry
        // and the pop-up three, so a count of 3 shows that the pop-up was opened.
        button.m_menu.Attach(bar);
        button.m_nFirstCommand = kFirst;
        button.m_nLastCommand = kFirst + 2;
        test::PumpMessages();
    }
    // The log is never emptied here, so the result covers every command since the parent was made.
    // Posted messages reach it only once they have been pumped.
    std::vector<WPARAM> Posted() const {
        std::vector<WPARAM> commands;
        for (const Received& r : parent.log)
            if (r.message == WM_SUBMENU_COMMAND) {
                EXPECT_EQ(r.lParam, 0);
                commands.push_back(r.wParam);
            }
        return commands;
    }
    // The next pop-up menu answers with the command; counts the menus shown.
    void AnswerMenu(UINT command) {
        // Returning 0 stands for a menu dismissed without a choice.
        test::AnswerNextPopupMenu([this, command](HMENU menu) {
            ++menus;
            menuItems = ::GetMenuItemCount(menu);
            return command;
        });
    }
    void Press() {
        // The clock jumps by 1000 before each press, so two presses in a row are not taken for a
        // double click.
        test::PressMouse(test::Button::Left, CentreOf(button), clock += 1000);
        test::ReleaseMouse(test::Button::Left, CentreOf(button), clock += 10);
        test::PumpMessages();
    }

    RecordingWnd parent;
    CSubMenuButton button;
    int menus = 0;
    int menuItems = 0;
};

TEST_F(SubMenuButtonTest, ChoosingAnItemPostsItsCommandOnce) {
    AnswerMenu(kFirst + 2);
    Press();
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(menuItems, 3);
    EXPECT_EQ(Posted(), std::vector<WPARAM>{kFirst + 2});
    EXPECT_FALSE(button.IsMenuOpen());
}

TEST_F(SubMenuButtonTest, ACommandOutsideTheRangeIsNotPosted) {
    // 5103 and 5099 lie just outside the two ends of the range.
    button.SendMessage(WM_COMMAND, kFirst + 3, 0);
    button.SendMessage(WM_COMMAND, kFirst - 1, 0);
    test::PumpMessages();
    EXPECT_TRUE(Posted().empty());
}

TEST_F(SubMenuButtonTest, ADismissedMenuLeavesTheOpenFlagSoTheNextPressOnlyClearsIt) {
    AnswerMenu(0);
    Press();
    EXPECT_EQ(menus, 1);
    EXPECT_TRUE(button.IsMenuOpen());
    // No menu answer is set for this press, since none may open.
    Press(); // clears the flag, no menu
    EXPECT_EQ(menus, 1);
    EXPECT_FALSE(button.IsMenuOpen());
    AnswerMenu(kFirst);
    Press();
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(Posted(), std::vector<WPARAM>{kFirst});
}

TEST_F(SubMenuButtonTest, ADoubleClickIsOnePress) {
    AnswerMenu(kFirst + 1);
    // Sent on its own, with no press before it, so the one menu and one command must come from the
    // double-click message.
    button.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 10));
    test::PumpMessages();
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(Posted(), std::vector<WPARAM>{kFirst + 1});
}

TEST_F(SubMenuButtonTest, DrawsFaceFrameArrowAndHoverFrameAndNothingUnsized) {
    // Layout: the arrow frame right-aligned and centred, the text from 4 to the arrow.
    const CRect arrow = button.ArrowRect();
    EXPECT_EQ(arrow.right, 120);
    EXPECT_EQ(button.TextRect().left, 4);
    EXPECT_EQ(button.TextRect().right, arrow.left);
    EXPECT_EQ(Pixel(button, 60, 12), CSubMenuButton::kFace);
    EXPECT_EQ(Pixel(button, 0, 12), CSubMenuButton::kFrame);
    // The hover frame needs the mouse over the button and the repaint done, hence the move and the
    // pump before the pixel is read.
    test::MoveMouse(ScreenPoint(button, 60, 12), clock += 10);
    test::PumpMessages();
    EXPECT_TRUE(button.IsHover());
    EXPECT_EQ(Pixel(button, 0, 12), CSubMenuButton::kHoverFrame);

    // A button that was never sized paints nothing into the DC it is given.
    CSubMenuButton unsized;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, 20, 20);
    CBitmap* previous = dc.SelectObject(&bitmap);
    // A colour the button would not paint, so finding it unchanged shows that nothing was drawn.
    dc.FillSolidRect(0, 0, 20, 20, RGB(1, 2, 3));
    DRAWITEMSTRUCT dis{};
    dis.hDC = dc.GetSafeHdc();
    dis.rcItem = RECT{0, 0, 20, 20};
    unsized.DrawItem(&dis);
    EXPECT_EQ(dc.GetPixel(10, 10), RGB(1, 2, 3));
    // A bitmap cannot be deleted while it is selected into a DC, and bitmap is destroyed before
    // dc, so the old one goes back first.
    dc.SelectObject(previous);
}

} // namespace
