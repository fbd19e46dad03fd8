/*
 * Exercises the calls that reach a child control through its parent and an id, then point mapping
 * and the system menu. The fixture makes a popup parent and then one edit field inside it, in that
 * order because the field needs a live parent. Text goes in through the parent and is read back
 * the same way, so the edit's own text is the state that both directions share.
 */
#include "platform/mfc/DialogItems.h"

#include "platform/mfc/Button.h"
#include "platform/mfc/Edit.h"
#include "platform/mfc/Menu.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <climits>

using namespace rf::mfc;

namespace {

constexpr int kField = 11;

class DialogItemsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(parent.CreatePopup(kParentRect));
        ASSERT_TRUE(field.Create(WS_CHILD | WS_VISIBLE, RECT{10, 20, 110, 40}, &parent, kField));
    }
    RecordingWnd parent;
    CEdit field;
};

} // namespace

TEST_F(DialogItemsTest, NumbersAreReadFromTheLeadingDigitsAndRefusedWhenTheyDoNotFit) {
    // The last four cases sit on the limits: 4294967295 is UINT_MAX and one more is refused, while
    // -2147483648 fits a signed int and 2147483648 does not. A refused text gives 0 and a false
    // flag, so only the flag tells it from a real zero.
    struct Case {
        const wchar_t* text;
        BOOL isSigned;
        UINT value;
        BOOL translated;
    } cases[] = {
        {L"42", FALSE, 42, TRUE},
        {L"  -17", TRUE, static_cast<UINT>(-17), TRUE},
        {L"-17", FALSE, 0, FALSE},
        {L"12 frames", FALSE, 12, TRUE},
        {L"frames", FALSE, 0, FALSE},
        {L"", TRUE, 0, FALSE},
        {L"4294967295", FALSE, UINT_MAX, TRUE},
        {L"4294967296", FALSE, 0, FALSE},
        {L"-2147483648", TRUE, static_cast<UINT>(INT_MIN), TRUE},
        {L"2147483648", TRUE, 0, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        parent.SetDlgItemText(kField, c.text);
        // Starts as the opposite of the expected flag, so a call that leaves it unwritten fails
        // the check.
        BOOL translated = !c.translated;
        EXPECT_EQ(parent.GetDlgItemInt(kField, &translated, c.isSigned), c.value);
        EXPECT_EQ(translated, c.translated);
    }
    CString text;
    // The same bits go in twice and the last argument decides how they are written: -5 when
    // signed, 2^32 - 5 = 4294967291 when not.
    parent.SetDlgItemInt(kField, static_cast<UINT>(-5), TRUE);
    parent.GetDlgItemText(kField, text);
    EXPECT_EQ(text, CString(L"-5"));
    parent.SetDlgItemInt(kField, static_cast<UINT>(-5), FALSE);
    parent.GetDlgItemText(kField, text);
    EXPECT_EQ(text, CString(L"4294967291"));
    EXPECT_EQ(GetDlgItem(parent, 999), nullptr);
    EXPECT_FALSE(SetDlgItemText(parent, 999, L"x"));
}

TEST_F(DialogItemsTest, CheckRadioButtonChecksOneOfTheRange) {
    CButton radios[3];
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(radios[i].Create(L"r", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON,
                                     RECT{10, 50 + 20 * i, 110, 68 + 20 * i}, &parent, 20 + i));
    // Gives the range call a mark to clear: button 20 must lose its check when 22 gains one.
    parent.CheckDlgButton(20, BST_CHECKED);
    parent.CheckRadioButton(20, 22, 22);
    const UINT expected[] = {BST_UNCHECKED, BST_UNCHECKED, BST_CHECKED};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parent.IsDlgButtonChecked(20 + i), expected[i]);
    }
}

TEST_F(DialogItemsTest, MapWindowPointsMovesPointsBetweenClientAreasAndTheScreen) {
    POINT points[2] = {{0, 0}, {5, 6}};
    // The field's client area starts at (10, 20) in the parent's, which starts at (100, 100).
    const int offset = MapWindowPoints(field, nullptr, points, 2);
    EXPECT_EQ(points[0].x, 110);
    EXPECT_EQ(points[1].y, 126);
    // The return value packs the shift that was applied, x in the low word (100 + 10) and y in the
    // high word (100 + 20).
    EXPECT_EQ(LOWORD(offset), 110);
    EXPECT_EQ(HIWORD(offset), 120);
    POINT back{110, 120};
    parent.MapWindowPoints(&field, &back, 1);
    EXPECT_EQ(back.x, 110 - 10);
    EXPECT_EQ(back.y, 120 - 20);
}

TEST_F(DialogItemsTest, TheSystemMenuIsTheWindowsOwnCopyUntilReverted) {
    CMenu* menu = parent.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(parent.GetSystemMenu(FALSE), menu);
    const HMENU h = menu->GetSafeHmenu();
    // The 0 stands for the separator, which has no command id.
    const UINT ids[] = {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE};
    ASSERT_EQ(GetMenuItemCount(h), 7);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GetMenuItemID(h, i), ids[i]);
    }
    // A window in its normal state has nothing to restore.
    EXPECT_NE(GetMenuState(h, SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(GetMenuState(h, SC_MAXIMIZE, MF_BYCOMMAND) & MF_GRAYED, 0u);
    // Reverting destroys the copy and returns null, which is why the handle was saved beforehand.
    EXPECT_EQ(parent.GetSystemMenu(TRUE), nullptr);
    EXPECT_FALSE(IsMenu(h));
    EXPECT_NE(GetSystemMenu(parent, FALSE), nullptr);
}
