#include "controls/ThemedButton.h"

#include "tests/controls/ControlFixture.h"

using namespace rf::mfc;

namespace {

constexpr UINT kId = 901;

class ThemedButtonTest : public ControlTest {
protected:
    void Make(CThemedButton& b, DWORD type, const wchar_t* text) {
        ASSERT_TRUE(
            b.Create(text, WS_CHILD | WS_VISIBLE | type, RECT{10, 10, 130, 40}, &parent, kId));
        b.SetTheme(CThemedButton::kDarkTheme);
    }
    std::vector<WORD> Notes() const { return parent.Notifications(kId); }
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
    EXPECT_EQ(Notes().size(), 1u) << "released outside: no click";
    test::MoveMouse(Screen(b, 60, 15), clock += 10);
    test::PumpMessages();
    EXPECT_TRUE(b.IsHot());
    EXPECT_EQ(Pixel(b.GetSafeHwnd(), 0, 15), CThemedButton::kHotBorder);
}

TEST_F(ThemedButtonTest, AutomaticCheckBoxTogglesAndShowsItsMark) {
    CThemedButton b;
    Make(b, BS_AUTOCHECKBOX | BS_MULTILINE, L"Use hardware encoding when available");
    EXPECT_FALSE(b.IsChecked());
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
    ASSERT_TRUE(second.Create(L"New track", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON,
                              RECT{10, 50, 130, 80}, &parent, kId + 1));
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
