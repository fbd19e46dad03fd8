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

TEST_F(ThemedButtonTest, OtherThemesKeepTheStandardLook) {
    CThemedButton b;
    Make(b, BS_PUSHBUTTON, L"OK");
    b.SetTheme(0);
    EXPECT_NE(Pixel(b.GetSafeHwnd(), 3, 3), CThemedButton::kFace);
}
