/*
 * Tests the dark-themed push button, check box and radio button by simulating mouse input and
 * reading single pixels back. Make creates a 120 x 30 button and then turns the dark theme on;
 * clicks go through screen coordinates, and the fixture's parent window collects the notifications
 * that Notes returns. Pixels are picked where one part of the button must show, such as border,
 * face or mark.
 */
#include "controls/ThemedButton.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/ResourcePictures.h"
#include "platform/mfc/WindowClass.h"
#include "tests/controls/ControlFixture.h"

using namespace rf::mfc;

namespace {

constexpr UINT kThemedButtonId = 901;

class ThemedButtonTest : public ControlTest {
protected:
    void Make(CThemedButton& b, DWORD type, const wchar_t* text) {
        ASSERT_TRUE(b.Create(text, WS_CHILD | WS_VISIBLE | type, RECT{10, 10, 130, 40}, &parent,
                             kThemedButtonId));
        b.SetTheme(CThemedButton::kDarkTheme);
    }
    std::vector<WORD> Notes() const { return parent.Notifications(kThemedButtonId); }
};

} // namespace

TEST_F(ThemedButtonTest, PushButtonIsDarkAndClicksOnce) {
    CThemedButton b;
    Make(b, BS_PUSHBUTTON, L"OK");
    EXPECT_EQ(Pixel(b.GetSafeHwnd(), 3, 3), CThemedButton::kFace);
    EXPECT_EQ(Pixel(b.GetSafeHwnd(), 0, 15), CThemedButton::kBorder);
    Click(Screen(b, 60, 15), Screen(b, 60, 15));
    EXPECT_EQ(Notes(), std::vector<WORD>{BN_CLICKED});
    Click(Screen(b, 60, 15), Screen(b, 400, 300));
    // Notes is not emptied by reading, so the size is still 1 from the first click.
    EXPECT_EQ(Notes().size(), 1u) << "released outside: no click";
    // The pointer returns without a press; the messages must be pumped before the hot state can be
    // seen.
    test::MoveMouse(Screen(b, 60, 15), clock += 10);
    test::PumpMessages();
    EXPECT_TRUE(b.IsHot());
    EXPECT_EQ(Pixel(b.GetSafeHwnd(), 0, 15), CThemedButton::kHotBorder);
}

TEST_F(ThemedButtonTest, AutomaticCheckBoxTogglesAndShowsItsMark) {
    CThemedButton b;
    Make(b, BS_AUTOCHECKBOX | BS_MULTILINE, L"Use hardware encoding when available");
    EXPECT_FALSE(b.IsChecked());
    // The mark box is 13 pixels square at the left, columns 0 to 12 and rows 9 to 21, so 6,15 is
    // its centre: face when clear, mark when checked.
    EXPECT_EQ(Pixel(b.GetSafeHwnd(), 6, 15), CThemedButton::kFace);
    Click(Screen(b, 6, 15), Screen(b, 6, 15));
    EXPECT_TRUE(b.IsChecked());
    EXPECT_EQ(Pixel(b.GetSafeHwnd(), 6, 15), CThemedButton::kCheckMark);
    EXPECT_EQ(Notes(), std::vector<WORD>{BN_CLICKED});
    b.SetChecked(FALSE);
    EXPECT_EQ(Pixel(b.GetSafeHwnd(), 6, 15), CThemedButton::kFace);
    b.EnableWindow(FALSE);
    b.SetChecked(TRUE);
    EXPECT_EQ(Pixel(b.GetSafeHwnd(), 6, 15), CThemedButton::kDisabledText);
}

TEST_F(ThemedButtonTest, AutomaticRadioButtonsShowARoundMarkAndExcludeEachOther) {
    CThemedButton first;
    CThemedButton second;
    Make(first, BS_AUTORADIOBUTTON | WS_GROUP, L"Push back");
    // Without WS_GROUP this button stays in the group that the first one opened, and the system
    // clears the first when this one is clicked.
    ASSERT_TRUE(second.Create(L"New track", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON,
                              RECT{10, 50, 130, 80}, &parent, kThemedButtonId + 1));
    second.SetTheme(CThemedButton::kDarkTheme);
    // The 13-pixel box is round: its corner shows the dialog, its middle the face.
    const HWND hwnd = first.GetSafeHwnd();
    EXPECT_EQ(Pixel(hwnd, 6, 15), CThemedButton::kFace);
    EXPECT_NE(Pixel(hwnd, 0, 9), CThemedButton::kBorder) << "no square frame";
    EXPECT_NE(Pixel(hwnd, 0, 9), CThemedButton::kFace);
    Click(Screen(first, 6, 15), Screen(first, 6, 15));
    EXPECT_TRUE(first.IsChecked());
    EXPECT_EQ(Pixel(hwnd, 6, 15), CThemedButton::kCheckMark);
    Click(Screen(second, 6, 15), Screen(second, 6, 15));
    EXPECT_TRUE(second.IsChecked());
    EXPECT_FALSE(first.IsChecked());
    EXPECT_EQ(Pixel(hwnd, 6, 15), CThemedButton::kFace);
}

TEST_F(ThemedButtonTest, OtherThemesKeepTheStandardLook) {
    CThemedButton b;
    Make(b, BS_PUSHBUTTON, L"OK");
    b.SetTheme(0);
    EXPECT_NE(Pixel(b.GetSafeHwnd(), 3, 3), CThemedButton::kFace);
}

namespace {

constexpr COLORREF kIconColor = RGB(0xE0, 0x20, 0x20);

// An icon of the colour bitmap's picture.
HICON IconOf(HBITMAP colour) {
    ICONINFO icon{TRUE, 0, 0, nullptr, colour};
    return CreateIconIndirect(&icon);
}

// A panel that gives its buttons colours of its own.
class ColouringPanel : public CWnd {
public:
    static constexpr COLORREF kBackground = RGB(0x10, 0x60, 0x30);
    static constexpr COLORREF kLabel = RGB(0xF0, 0xE0, 0x10);

protected:
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override {
        if (ctlColor != CTLCOLOR_BTN)
            return CWnd::OnCtlColor(dc, wnd, ctlColor);
        dc->SetTextColor(kLabel);
        // The brush is used after this call returns, so it has to be a member that lives as long
        // as the panel.
        return static_cast<HBRUSH>(m_brush);
    }

private:
    CBrush m_brush{kBackground};
};

} // namespace

TEST_F(ThemedButtonTest, ACheckedPushButtonIsHeldDownAndNoClickChangesIt) {
    CThemedButton b;
    Make(b, BS_PUSHBUTTON, L"Gaussian");
    // For a push button the checked state is a flag of the control itself, which a click only
    // reports and does not toggle, unlike the automatic check box; the owner has to change it with
    // SetChecked.
    b.SetChecked(TRUE);
    EXPECT_TRUE(b.IsChecked());
    EXPECT_EQ(b.GetCheck(), BST_UNCHECKED) << "the standard button knows nothing of it";
    EXPECT_EQ(Pixel(b.GetSafeHwnd(), 3, 3), CThemedButton::kPressedFace);
    Click(Screen(b, 60, 15), Screen(b, 60, 15));
    EXPECT_EQ(Notes(), std::vector<WORD>{BN_CLICKED});
    EXPECT_TRUE(b.IsChecked());
    EXPECT_EQ(Pixel(b.GetSafeHwnd(), 3, 3), CThemedButton::kPressedFace);
    b.SetChecked(FALSE);
    EXPECT_EQ(Pixel(b.GetSafeHwnd(), 3, 3), CThemedButton::kFace);
}

TEST_F(ThemedButtonTest, TheIconStandsLeftOfTheCaptionAndTheButtonOwnsIt) {
    CThemedButton b;
    Make(b, BS_PUSHBUTTON, L"Blur");
    // Row 15 crosses the middle of the button. Counting its pixels of the icon's exact colour
    // gives the drawn width of the icon and where it starts and ends.
    const auto iconColumns = [&] {
        std::vector<int> columns;
        for (int x = 0; x < 120; ++x)
            if (Pixel(b.GetSafeHwnd(), x, 15) == kIconColor)
                columns.push_back(x);
        return columns;
    };
    EXPECT_TRUE(iconColumns().empty());
    const HICON first = IconOf(MakeStrip(16, 16, {kIconColor}));
    ASSERT_NE(first, nullptr);
    b.SetIcon(first, CSize(16, 16));
    const std::vector<int> columns = iconColumns();
    ASSERT_EQ(columns.size(), 16u);
    EXPECT_LT(columns.back(), 60) << "left of the middle, the caption to its right";
    EXPECT_GT(columns.front(), 0);

    // SetIcon with a new icon destroys the one held before, so a handle passed in must not be used
    // or destroyed by the caller. The 16-pixel picture is drawn at the given 8 pixels.
    b.SetIcon(IconOf(MakeStrip(16, 16, {kIconColor})), CSize(8, 8));
    EXPECT_FALSE(::DestroyIcon(first)) << "the button let its first icon go";
    EXPECT_EQ(iconColumns().size(), 8u);
    b.SetIcon(nullptr, CSize(16, 16));
    EXPECT_TRUE(iconColumns().empty());
}

TEST_F(ThemedButtonTest, ItsTipWaitsUnderARestingMouseAndAPressHidesIt) {
    CThemedButton b;
    Make(b, BS_PUSHBUTTON, L"Directional");
    Hover(Screen(b, 60, 15));
    EXPECT_FALSE(b.TipWindow().GetSafeHwnd()) << "no tooltip, no tip";
    // The mouse leaves first, so that the next hover enters the button anew with the tip text set.
    Hover(Screen(b, 400, 300));
    b.SetTooltip(L"Directional Blur");
    Hover(Screen(b, 60, 15));
    ASSERT_TRUE(b.TipWindow().GetSafeHwnd());
    // The tip window exists at this point but is still waiting to be shown; the press below
    // cancels that.
    EXPECT_TRUE(b.TipWindow().IsShowPending());
    EXPECT_EQ(b.TipWindow().GetText(), CString(L"Directional Blur"));
    Click(Screen(b, 60, 15), Screen(b, 60, 15));
    EXPECT_FALSE(b.TipWindow().IsShowPending());
}

TEST_F(ThemedButtonTest, ARadioButtonTakesItsParentsColours) {
    ColouringPanel panel;
    ASSERT_TRUE(panel.Create(AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE,
                             CRect(0, 0, 300, 200), &parent, 950));
    CThemedButton b;
    ASSERT_TRUE(b.Create(L"Vertical", WS_CHILD | WS_VISIBLE | BS_RADIOBUTTON, RECT{10, 10, 130, 40},
                         &panel, kThemedButtonId));
    b.SetTheme(CThemedButton::kDarkTheme);
    // Right of the short label and away from the box, so only the brush from the panel's
    // OnCtlColor can show.
    EXPECT_EQ(Pixel(b.GetSafeHwnd(), 115, 3), ColouringPanel::kBackground);
    EXPECT_EQ(Pixel(b.GetSafeHwnd(), 6, 15), CThemedButton::kFace) << "the box keeps its face";
}
