#include "platform/mfc/ComboBox.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/Edit.h"
#include "platform/mfc/ListBox.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

using namespace rf::mfc;

namespace {

constexpr RECT kBoxRect{10, 10, 110, 30};
constexpr DWORD kDropDown = WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_HASSTRINGS;
constexpr DWORD kOwnerDrawnDropDown = kDropDown | CBS_OWNERDRAWFIXED;

// A program's own list: it draws the box's items itself.
class OwnList : public CListBox {
public:
    std::vector<UINT> drawn;
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        drawn.push_back(dis->itemID);
        CDC::FromHandle(dis->hDC)->FillSolidRect(&dis->rcItem, RGB(0, 0, 255));
    }
};

// Counts the list rows it is asked to draw (not its selection field).
class CountingCombo : public CComboBox {
public:
    int drawn = 0;
    void DrawItem(LPDRAWITEMSTRUCT dis) override { drawn += !(dis->itemState & ODS_COMBOBOXEDIT); }
};

class ComboPartsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(parent.CreatePopup(kParentRect));
    }
    void Fill(CComboBox& combo) {
        for (const wchar_t* s : {L"one", L"two", L"three"})
            combo.AddString(s);
    }
    COMBOBOXINFO Info(const CComboBox& combo) {
        COMBOBOXINFO info{};
        info.cbSize = sizeof(info);
        EXPECT_TRUE(combo.GetComboBoxInfo(&info));
        return info;
    }
    void ClickAt(POINT screen) {
        test::PressMouse(test::Button::Left, screen);
        test::ReleaseMouse(test::Button::Left, screen);
    }
    RecordingWnd parent;
};

CString HwndTextOf(HWND hwnd) {
    CString text;
    CWnd::FromHandle(hwnd)->GetWindowText(text);
    return text;
}

} // namespace

TEST_F(ComboPartsTest, ADropDownBoxHasAnEditChildAndAListWhileADropDownListHasOnlyTheList) {
    CComboBox dropDown, dropDownList;
    ASSERT_TRUE(dropDown.Create(kDropDown, kBoxRect, &parent, 7));
    ASSERT_TRUE(dropDownList.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT{10, 40, 110, 60},
                                    &parent, 8));
    const COMBOBOXINFO a = Info(dropDown);
    EXPECT_EQ(a.hwndCombo, dropDown.m_hWnd);
    ASSERT_NE(a.hwndItem, nullptr);
    EXPECT_EQ(CWnd::FromHandle(a.hwndItem)->GetParent(), &dropDown);
    EXPECT_EQ(CWnd::FromHandle(a.hwndItem)->GetDlgCtrlID(), 1001);
    ASSERT_NE(a.hwndList, nullptr);
    EXPECT_FALSE(IsWindowVisible(a.hwndList));
    const COMBOBOXINFO b = Info(dropDownList);
    EXPECT_EQ(b.hwndItem, nullptr);
    EXPECT_NE(b.hwndList, nullptr);
    EXPECT_NE(b.hwndList, a.hwndList);

    COMBOBOXINFO wrongSize{};
    wrongSize.cbSize = sizeof(wrongSize) - 4;
    EXPECT_FALSE(dropDown.GetComboBoxInfo(&wrongSize));
}

TEST_F(ComboPartsTest, TheListAnswersForTheBoxsItems) {
    CComboBox combo;
    ASSERT_TRUE(combo.Create(kDropDown, kBoxRect, &parent, 7));
    Fill(combo);
    combo.SetItemHeight(0, 22);
    const HWND list = Info(combo).hwndList;
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 3);
    RECT row{};
    ASSERT_EQ(SendMessage(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row)), LB_OKAY);
    // Rows of 22 pixels: the third runs from 44 to 66.
    EXPECT_EQ(row.top, 44);
    EXPECT_EQ(row.bottom, 66);
    EXPECT_EQ(SendMessage(list, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&row)), LB_ERR);
    wchar_t text[8] = {};
    EXPECT_EQ(SendMessage(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text)), 3);
    EXPECT_STREQ(text, L"two");
}

TEST_F(ComboPartsTest, ASubclassedListDrawsTheItemsItself) {
    CountingCombo combo;
    ASSERT_TRUE(combo.Create(kOwnerDrawnDropDown, kBoxRect, &parent, 7));
    Fill(combo);
    OwnList own;
    ASSERT_TRUE(own.SubclassWindow(Info(combo).hwndList));
    combo.ShowDropDown(TRUE);
    ASSERT_EQ(combo.GetDroppedList(), &own);
    combo.drawn = 0;
    own.drawn.clear();
    // Row 1 shows what the list painted.
    EXPECT_EQ(test::WindowPixel(own, 20, combo.GetItemHeight(0) + 5), 0xFF0000FFu);
    EXPECT_EQ(own.drawn, (std::vector<UINT>{0, 1, 2}));
    EXPECT_EQ(combo.drawn, 0);
    combo.ShowDropDown(FALSE);
}

TEST_F(ComboPartsTest, TheEditChildHoldsTheTextAndTypingInItIsAnEditChange) {
    CComboBox combo;
    ASSERT_TRUE(combo.Create(kDropDown, kBoxRect, &parent, 7));
    Fill(combo);
    const HWND edit = Info(combo).hwndItem;
    parent.log.clear();
    combo.SetCurSel(2);
    EXPECT_EQ(HwndTextOf(edit), CString(L"three"));
    EXPECT_TRUE(parent.Notifications(7).empty());
    CWnd::FromHandle(edit)->SetFocus();
    test::PressKey('S', L"s");
    test::ReleaseKey('S');
    EXPECT_EQ(parent.Notifications(7), (std::vector<WORD>{CBN_EDITUPDATE, CBN_EDITCHANGE}));
    CString text;
    combo.GetWindowText(text);
    EXPECT_EQ(text, HwndTextOf(edit));
    EXPECT_NE(text, CString(L"three"));
}

TEST_F(ComboPartsTest, TheListDropsBelowTheBoxAndAClickOutsideClosesIt) {
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, kBoxRect, &parent, 7));
    Fill(combo);
    combo.SetCurSel(1);
    combo.ShowDropDown(TRUE);
    ASSERT_NE(combo.GetDroppedList(), nullptr);
    CRect box, list;
    combo.GetWindowRect(&box);
    combo.GetDroppedList()->GetWindowRect(&list);
    // The box lies at (110, 110) on screen, 100 x 20.
    EXPECT_EQ(box.TopLeft(), CPoint(110, 110));
    EXPECT_EQ(list.left, box.left);
    EXPECT_EQ(list.top, box.bottom);
    parent.log.clear();
    ClickAt(POINT{list.right + 40, list.top + 5});
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_EQ(parent.Notifications(7), (std::vector<WORD>{CBN_CLOSEUP}));
}

TEST_F(ComboPartsTest, AListHeightTheProgramSetIsKeptWhenItDrops) {
    CComboBox combo;
    ASSERT_TRUE(combo.Create(kDropDown, kBoxRect, &parent, 7));
    Fill(combo);
    const HWND list = Info(combo).hwndList;
    combo.ShowDropDown(TRUE);
    CRect rc;
    GetWindowRect(list, &rc);
    // Three rows of the default 16 pixels and the frame.
    EXPECT_EQ(rc.Height(), 3 * 16 + 2);
    combo.ShowDropDown(FALSE);
    CWnd::FromHandle(list)->MoveWindow(rc.left, rc.top, 100, 154);
    combo.AddString(L"four");
    combo.ShowDropDown(TRUE);
    GetWindowRect(list, &rc);
    EXPECT_EQ(rc.Height(), 154);
    combo.ShowDropDown(FALSE);
}

namespace {

// A list that writes down its scroll messages.
class ScrollLoggingList : public CListBox {
public:
    std::vector<std::pair<WORD, WORD>> scrolls; // code, position
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_VSCROLL)
            scrolls.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return CListBox::WindowProc(message, wParam, lParam);
    }
};

// Thirty items of 20 pixels in a list whose client area is 100 pixels high: five rows in view.
// The lower arrow covers 83 to 100; at first row t the thumb's top lies at 17 + 55 x t / 25.
// The bar is 17 wide with 17-pixel arrows, so its track is 100 - 2 x 17 = 66 pixels, the thumb
// max(8, 66 x 5 / 30) = 11 long, and it travels 55 pixels over the 25 first rows possible.
class ScrollingListTest : public ComboPartsTest {
protected:
    void SetUp() override {
        ComboPartsTest::SetUp();
        ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, kBoxRect, &parent, 7));
        for (int i = 0; i < 30; ++i)
            combo.AddString(std::to_wstring(i).c_str());
        combo.SetItemHeight(0, 20);
        ASSERT_TRUE(list.SubclassWindow(Info(combo).hwndList));
        list.MoveWindow(0, 0, 100, 102); // a 1-pixel frame around 100 pixels
        combo.ShowDropDown(TRUE);
        CRect rc;
        list.GetWindowRect(&rc);
        origin = CPoint(rc.left + 1, rc.top + 1);
    }
    void TearDown() override {
        combo.ShowDropDown(FALSE);
        ComboPartsTest::TearDown();
    }
    POINT At(int x, int y) const { return POINT{origin.x + x, origin.y + y}; }
    int Top() const { return list.GetTopIndex(); }
    CComboBox combo;
    ScrollLoggingList list;
    CPoint origin;
};

} // namespace

TEST_F(ScrollingListTest, TheBarTakesTheRightOfTheRowsAndTheWheelArrowsAndTrackScroll) {
    RECT row{};
    ASSERT_EQ(list.GetItemRect(0, &row), LB_OKAY);
    // The list is as wide as the box, 100, so its client area 98.
    EXPECT_EQ(row.right, 98 - 17);
    EXPECT_EQ(Top(), 0);
    test::TurnWheel(At(40, 50), -WHEEL_DELTA);
    EXPECT_EQ(Top(), 3); // three rows a notch
    ClickAt(At(91, 95)); // the lower arrow
    EXPECT_EQ(Top(), 4);
    ClickAt(At(91, 70)); // the track below the thumb (25 to 36 now): a page of five rows
    EXPECT_EQ(Top(), 9);
    EXPECT_EQ(list.scrolls,
              (std::vector<std::pair<WORD, WORD>>{
                  {SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}, {SB_PAGEDOWN, 0}, {SB_ENDSCROLL, 0}}));
    // A click on the second row shown picks the tenth item and closes the list.
    ClickAt(At(40, 30));
    EXPECT_EQ(combo.GetCurSel(), 10);
    EXPECT_FALSE(combo.GetDroppedState());
}

TEST_F(ScrollingListTest, DraggingTheThumbTracksAndEndsAtThePositionUnderIt) {
    // The thumb starts at 17; grabbed 5 pixels down it.
    test::PressMouse(test::Button::Left, At(91, 22));
    // 22 pixels down: (22 x 25 + 27) / 55 = 10 (rounded); 55 down reaches the last row, 25;
    // further down changes nothing.
    test::MoveMouse(At(91, 44));
    EXPECT_EQ(Top(), 10);
    test::MoveMouse(At(91, 77));
    test::MoveMouse(At(91, 99));
    test::ReleaseMouse(test::Button::Left, At(91, 99));
    EXPECT_EQ(Top(), 25);
    EXPECT_EQ(
        list.scrolls,
        (std::vector<std::pair<WORD, WORD>>{
            {SB_THUMBTRACK, 10}, {SB_THUMBTRACK, 25}, {SB_THUMBPOSITION, 25}, {SB_ENDSCROLL, 0}}));
    EXPECT_TRUE(combo.GetDroppedState());
}

TEST_F(ScrollingListTest, TheListOpensWithTheSelectionInView) {
    combo.ShowDropDown(FALSE);
    combo.SetCurSel(20);
    combo.ShowDropDown(TRUE);
    EXPECT_EQ(Top(), 20);
    combo.ShowDropDown(FALSE);
    combo.SetCurSel(29);
    combo.ShowDropDown(TRUE);
    EXPECT_EQ(Top(), 25); // never past the last full page
}
