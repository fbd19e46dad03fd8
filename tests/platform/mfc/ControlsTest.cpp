/*
 * Puts combo boxes, buttons, edits, statics and list boxes under a parent window, works them
 * through calls, sent messages and simulated input, and checks their state, their drawing and the
 * notification codes the parent gets. The fixture's parent logs messages, and a test reads the
 * codes of one control from that log by its id. Where setup could add codes of its own, the log is
 * cleared just before the action under test. Reading a pixel brings pending painting about, and
 * small subclasses record the DrawItem calls that follow.
 */
#include "platform/mfc/Button.h"
#include "platform/mfc/ComboBox.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/Edit.h"
#include "platform/mfc/ListBox.h"
#include "platform/mfc/Static.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

using namespace rf::mfc;

namespace {

// Uses the item data as the fill colour, so a test can compare the recorded calls with the pixels
// on screen.
class SwatchCombo : public CComboBox {
public:
    struct Drawn {
        UINT itemID;
        UINT itemState;
        ULONG_PTR itemData;
    };
    std::vector<Drawn> drawn;

    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        // Copies the fields instead of keeping dis, because the structure belongs to the sender
        // and is good only during the call.
        drawn.push_back({dis->itemID, dis->itemState, dis->itemData});
        CDC::FromHandle(dis->hDC)->FillSolidRect(&dis->rcItem,
                                                 static_cast<COLORREF>(dis->itemData));
    }
};

class ControlsTest : public WindowTest {
protected:
    // The base SetUp runs before the parent is made, and TearDown goes the other way round, so the
    // window exists only while the harness is up. If the ASSERT fails, the framework skips the
    // test body but still runs TearDown.
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(parent.CreatePopup(kParentRect));
    }
    void TearDown() override {
        parent.DestroyWindow();
        WindowTest::TearDown();
    }
    // Takes screen coordinates, so callers add the corner of kParentRect to a position inside the
    // parent.
    void ClickAt(POINT screen) {
        test::PressMouse(test::Button::Left, screen);
        test::ReleaseMouse(test::Button::Left, screen);
    }
    RecordingWnd parent;
};

// CBS_HASSTRINGS keeps the text in the control and leaves the item data free for a colour. Without
// it an owner-drawn combo box stores the AddString argument itself as the item data.
constexpr DWORD kOwnerDrawnList =
    WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;

} // namespace

TEST_F(ControlsTest, AnOwnerDrawnComboBoxDrawsEveryListItemAndItsFieldThroughDrawItem) {
    SwatchCombo combo;
    ASSERT_TRUE(combo.Create(kOwnerDrawnList, RECT{10, 10, 110, 30}, &parent, 7));
    // The two colour layouts differ: RGB(0, 0, 255) is the COLORREF 0x00FF0000, while the pixel
    // check below expects the same blue as 0xFF0000FF, in the order alpha, red, green, blue.
    const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
        combo.AddString(L"swatch");
        // The style has no CBS_SORT, so AddString appends and i is the index of the item just
        // added.
        combo.SetItemData(i, colours[i]);
    }
    combo.SetCurSel(1);
    combo.ShowDropDown(TRUE);
    CWnd* list = combo.GetDroppedList();
    ASSERT_NE(list, nullptr);
    // Forgets what was drawn while the list opened, so the three rows expected below come from the
    // pixel read that follows.
    combo.drawn.clear();
    // Row 2 of the list shows its item's own colour.
    EXPECT_EQ(test::WindowPixel(list->m_hWnd, 20, 2 * combo.GetItemHeight(0) + 5), 0xFF0000FFu);
    // The selection field may repaint alongside; the list's rows are the others.
    std::vector<SwatchCombo::Drawn> rows;
    for (const SwatchCombo::Drawn& d : combo.drawn)
        if (!(d.itemState & ODS_COMBOBOXEDIT))
            rows.push_back(d);
    ASSERT_EQ(rows.size(), 3u);
    for (UINT i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].itemID, i);
        EXPECT_EQ(rows[i].itemData, colours[i]);
        // Row 1 was chosen by SetCurSel(1), so it alone carries the selected flag.
        EXPECT_EQ((rows[i].itemState & ODS_SELECTED) != 0, i == 1);
    }
    combo.drawn.clear();
    // Invalidates the combo box but not the dropped list, which is a window of its own. One call
    // is expected, for the field showing item 1.
    combo.Invalidate();
    test::WindowPixel(combo.m_hWnd, 5, 5);
    ASSERT_EQ(combo.drawn.size(), 1u);
    EXPECT_EQ(combo.drawn[0].itemID, 1u);
    EXPECT_NE(combo.drawn[0].itemState & ODS_COMBOBOXEDIT, 0u);
}

TEST_F(ControlsTest, SetCurSelIsSilentWhileTheUsersPicksSendSelChange) {
    CComboBox combo;
    ASSERT_TRUE(
        combo.Create(kOwnerDrawnList & ~(CBS_OWNERDRAWFIXED), RECT{10, 10, 110, 30}, &parent, 7));
    for (const wchar_t* s : {L"one", L"two", L"three"})
        combo.AddString(s);
    parent.log.clear();

    struct Case {
        const char* what;
        int wanted;
        int result;
        int cursel;
    };
    // The rows share one combo box and run in order. Index 3 is one past the last of three items:
    // the call returns CB_ERR and drops the selection of 2 left by the row before. Asking for -1
    // clears as well and also returns CB_ERR, so that result alone does not mean a failure. The
    // last row leaves item 0 selected, where the key presses below start.
    const Case cases[] = {{"in range", 2, 2, 2},
                          {"past the end", 3, CB_ERR, -1},
                          {"cleared", -1, CB_ERR, -1},
                          {"first", 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(combo.SetCurSel(c.wanted), c.result);
        EXPECT_EQ(combo.GetCurSel(), c.cursel);
    }
    EXPECT_TRUE(parent.Notifications(7).empty());

    // The keyboard moves the selection; at the last item there is nothing to change.
    combo.SetFocus();
    // Taking the focus can notify the parent too, which would upset the exact comparison below.
    parent.log.clear();
    // From item 0 the first two presses move to 1 and 2 with one CBN_SELCHANGE each. The third
    // finds no further item, so three presses give two codes.
    for (int i = 0; i < 3; ++i) {
        test::PressKey(VK_DOWN);
        test::ReleaseKey(VK_DOWN);
    }
    EXPECT_EQ(combo.GetCurSel(), 2);
    EXPECT_EQ(parent.Notifications(7), (std::vector<WORD>{CBN_SELCHANGE, CBN_SELCHANGE}));

    // A click on a row of the dropped list picks it and closes the list.
    combo.ShowDropDown(TRUE);
    ASSERT_NE(combo.GetDroppedList(), nullptr);
    // Cleared after the list has opened, so that a code for the opening is not counted.
    parent.log.clear();
    CRect listRect;
    combo.GetDroppedList()->GetWindowRect(&listRect);
    // Aims at the middle of row 0, with 1 added for the list's edge: a row height of 16 would give
    // top + 9.
    ClickAt(POINT{listRect.left + 20, listRect.top + 1 + combo.GetItemHeight(0) / 2});
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_FALSE(combo.GetDroppedState());
    // The order is checked too: the parent hears that the list closed before it hears of the new
    // selection.
    EXPECT_EQ(parent.Notifications(7),
              (std::vector<WORD>{CBN_CLOSEUP, CBN_SELCHANGE, CBN_SELENDOK}));
}

TEST_F(ControlsTest, ComboItemsKeepTheirDataAndSortedListsOrderByText) {
    CComboBox combo;
    ASSERT_TRUE(
        combo.Create(WS_CHILD | CBS_DROPDOWNLIST | CBS_SORT, RECT{0, 0, 100, 20}, &parent, 8));
    // On a sorted list AddString returns the place where the item landed. "Alpha" goes in front of
    // "beta" at 0 and pushes it to 1, so "gamma" lands at 2.
    EXPECT_EQ(combo.AddString(L"beta"), 0);
    EXPECT_EQ(combo.AddString(L"Alpha"), 0);
    EXPECT_EQ(combo.AddString(L"gamma"), 2);
    combo.SetItemData(2, 0xDA7A);
    combo.SetCurSel(2);
    // InsertString ignores the sort order and uses the index given. "gamma" moves from 2 to 3, and
    // both the selection and the item data have to move with it.
    EXPECT_EQ(combo.InsertString(0, L"zulu"), 0);
    EXPECT_EQ(combo.GetCurSel(), 3);
    EXPECT_EQ(combo.GetItemData(3), 0xDA7Au);
    CString text;
    const wchar_t* expected[] = {L"zulu", L"Alpha", L"beta", L"gamma"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        combo.GetLBText(i, text);
        EXPECT_EQ(text, expected[i]);
    }
    // The result is the number of items left, 4 - 1 = 3, and not the index passed in. Deleting the
    // selected item leaves no selection.
    EXPECT_EQ(combo.DeleteString(3), 3);
    EXPECT_EQ(combo.GetCurSel(), -1);
    // CB_ERR is -1, which as a DWORD_PTR has all bits set, so an item holding that value could not
    // be told from a bad index.
    EXPECT_EQ(combo.GetItemData(9), static_cast<DWORD_PTR>(CB_ERR));
}

TEST_F(ControlsTest, AutoRadioButtonsUncheckTheOthersOfTheirGroupOnly) {
    CButton radios[4];
    const DWORD base = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
    // WS_GROUP starts a group that lasts until the next control with the flag: buttons 0 to 2 form
    // one group and button 3 begins another.
    const DWORD styles[] = {base | WS_GROUP, base, base, base | WS_GROUP};
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(radios[i].Create(L"r", styles[i], RECT{10, 10 + 20 * i, 80, 28 + 20 * i},
                                     &parent, 20 + i));
    radios[0].SetCheck(BST_CHECKED);
    radios[3].SetCheck(BST_CHECKED);
    parent.log.clear();
    // The vertical offset is 10 + 40 + 8 = 58, inside button 2, which spans 50 to 68 and has the
    // id 22.
    ClickAt(POINT{kParentRect.left + 20, kParentRect.top + 10 + 20 * 2 + 8});
    const int expected[] = {BST_UNCHECKED, BST_UNCHECKED, BST_CHECKED, BST_CHECKED};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(radios[i].GetCheck(), expected[i]);
    }
    EXPECT_EQ(parent.Notifications(22), (std::vector<WORD>{BN_CLICKED}));
}

TEST_F(ControlsTest, AButtonClicksOnlyWhenReleasedInsideIt) {
    CButton check;
    ASSERT_TRUE(check.Create(L"Loop", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, RECT{10, 10, 90, 30},
                             &parent, 30));
    const POINT inside{kParentRect.left + 20, kParentRect.top + 20};
    const POINT outside{kParentRect.left + 200, kParentRect.top + 150};
    test::PressMouse(test::Button::Left, inside);
    EXPECT_TRUE(check.GetState() & BST_PUSHED);
    // A release outside cancels the press: the check mark stays off and no BN_CLICKED is sent. The
    // single code expected at the end therefore comes from the full click below.
    test::ReleaseMouse(test::Button::Left, outside);
    EXPECT_EQ(check.GetCheck(), BST_UNCHECKED);
    ClickAt(inside);
    EXPECT_EQ(check.GetCheck(), BST_CHECKED);
    EXPECT_EQ(parent.Notifications(30), (std::vector<WORD>{BN_CLICKED}));
}

TEST_F(ControlsTest, OwnerDrawnButtonsPaintThroughDrawItemUnlessTheParentDrawsThem) {
    class Swatch : public CButton {
    public:
        int draws = 0;
        UINT lastState = 0;
        void DrawItem(LPDRAWITEMSTRUCT dis) override {
            ++draws;
            lastState = dis->itemState;
        }
    };
    // With draws set, it answers WM_DRAWITEM itself before the base class sees it. Otherwise the
    // message goes on to the base class and is expected to end in the button's DrawItem.
    class DrawingParent : public RecordingWnd {
    public:
        bool draws = false;

    protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message == WM_DRAWITEM && draws)
                return TRUE;
            return RecordingWnd::WindowProc(message, wParam, lParam);
        }
    };
    DrawingParent owner;
    ASSERT_TRUE(owner.CreatePopup(RECT{500, 100, 700, 200}));
    Swatch button;
    ASSERT_TRUE(
        button.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, RECT{0, 0, 50, 20}, &owner, 40));
    test::WindowPixel(button.m_hWnd, 1, 1);
    EXPECT_EQ(button.draws, 1);
    EXPECT_EQ(owner.Count(WM_DRAWITEM), 1);
    // Sets the pushed look without any mouse input; this alone has to cause one more draw, with
    // ODS_SELECTED.
    button.SetState(TRUE);
    test::WindowPixel(button.m_hWnd, 1, 1);
    EXPECT_EQ(button.draws, 2);
    EXPECT_NE(button.lastState & ODS_SELECTED, 0u);
    owner.draws = true;
    // The button does need painting again, yet its count stays at 2 because the parent now claims
    // the drawing.
    button.Invalidate();
    test::WindowPixel(button.m_hWnd, 1, 1);
    EXPECT_EQ(button.draws, 2);
}

TEST_F(ControlsTest, ANewCaptionRedrawsAnOwnerDrawnButton) {
    class Swatch : public CButton {
    public:
        int draws = 0;
        void DrawItem(LPDRAWITEMSTRUCT) override { ++draws; }
    };
    RecordingWnd owner;
    ASSERT_TRUE(owner.CreatePopup(RECT{500, 100, 700, 200}));
    Swatch button;
    ASSERT_TRUE(button.Create(L"Cancel", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, RECT{0, 0, 50, 20},
                              &owner, 40));
    test::WindowPixel(button.m_hWnd, 1, 1);
    // The second read lets any painting still pending finish before the baseline is taken.
    test::WindowPixel(button.m_hWnd, 1, 1);
    const int drawn = button.draws;
    // There is no Invalidate call here: setting the text has to ask for the repaint by itself.
    button.SetWindowText(L"Finish");
    test::WindowPixel(button.m_hWnd, 1, 1);
    EXPECT_EQ(button.draws, drawn + 1);
}

TEST_F(ControlsTest, TypingIntoAnEditHonoursItsLimitAndStyleAndReportsChanges) {
    struct Case {
        const char* what;
        DWORD style;
        UINT limit;
        const wchar_t* typed;
        const wchar_t* text;
        int changes;
    };
    // The last column counts EN_CHANGE, one for each character that altered the text. With a limit
    // of 3, "abcde" gives three; "1a2" gives two because the letter is refused; a backspace counts
    // as a change, so "ab", backspace, "c" gives four.
    const Case cases[] = {
        {"plain", 0, 0, L"clip", L"clip", 4},
        {"limited", 0, 3, L"abcde", L"abc", 3},
        {"digits only", ES_NUMBER, 0, L"1a2", L"12", 2},
        {"read-only", ES_READONLY, 0, L"xy", L"", 0},
        {"backspace", 0, 0, L"ab\bc", L"ac", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CEdit edit;
        ASSERT_TRUE(
            edit.Create(WS_CHILD | WS_VISIBLE | c.style, RECT{10, 10, 200, 30}, &parent, 50));
        // A limit of 0 in the table means that the control keeps its default.
        if (c.limit)
            edit.SetLimitText(c.limit);
        parent.log.clear();
        // Sends the characters straight to the window, so neither focus nor keyboard layout plays
        // a part.
        for (const wchar_t* ch = c.typed; *ch; ++ch)
            edit.SendMessage(WM_CHAR, static_cast<WPARAM>(*ch), 1);
        CString text;
        edit.GetWindowText(text);
        EXPECT_EQ(text, c.text);
        const std::vector<WORD> codes = parent.Notifications(50);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_CHANGE), c.changes);
        // The 2 fits the one limited row, where "d" and "e" are refused. Another limited row would
        // need exactly two characters over its limit.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_MAXTEXT), c.limit ? 2 : 0);
        edit.DestroyWindow();
    }
}

TEST_F(ControlsTest, EditSelectionIsReplacedByWhatIsTypedNext) {
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 200, 30}, &parent, 51));
    edit.SetWindowText(L"timeline");
    edit.SetSel(0, -1);
    int start = -1, end = -1;
    edit.GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 8);
    edit.ReplaceSel(L"track");
    // A position past the end is cut back to the text length, here 5 for "track", so the next
    // typed character is appended.
    edit.SetSel(65535, 65535);
    edit.GetSel(start, end);
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 5);
    edit.SendMessage(WM_CHAR, L's', 1);
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, L"tracks");
    EXPECT_TRUE(edit.GetModify());
}

TEST_F(ControlsTest, AStaticReportsClicksOnlyWithNotifyAndOwnerDrawnOnesPaintThroughDrawItem) {
    class Swatch : public CStatic {
    public:
        int draws = 0;
        void DrawItem(LPDRAWITEMSTRUCT dis) override {
            ++draws;
            CDC::FromHandle(dis->hDC)->FillSolidRect(&dis->rcItem, RGB(0, 255, 0));
        }
    };
    Swatch swatch;
    // SS_NOTIFY is what lets a static report clicks. The label below lacks it, so the same kind of
    // click on it must leave no code.
    ASSERT_TRUE(swatch.Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY,
                              RECT{10, 10, 60, 40}, &parent, 60));
    CStatic label;
    ASSERT_TRUE(label.Create(L"Speed", WS_CHILD | WS_VISIBLE, RECT{10, 50, 60, 70}, &parent, 61));
    EXPECT_EQ(test::WindowPixel(swatch.m_hWnd, 20, 15), 0xFF00FF00u);
    EXPECT_GE(swatch.draws, 1);
    ClickAt(POINT{kParentRect.left + 20, kParentRect.top + 20});
    ClickAt(POINT{kParentRect.left + 20, kParentRect.top + 60});
    EXPECT_EQ(parent.Notifications(60), (std::vector<WORD>{STN_CLICKED}));
    EXPECT_TRUE(parent.Notifications(61).empty());
}

TEST_F(ControlsTest, AnOwnerDrawnListBoxDrawsItsRowsAndOnlyTheUsersClicksNotify) {
    class Rows : public CListBox {
    public:
        std::vector<std::pair<UINT, bool>> drawn; // item, selected
        void DrawItem(LPDRAWITEMSTRUCT dis) override {
            drawn.emplace_back(dis->itemID, (dis->itemState & ODS_SELECTED) != 0);
        }
    };
    Rows list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_NOTIFY,
                            RECT{10, 10, 110, 110}, &parent, 70));
    // Fixes the row height, on which the positions below rest: row 2 spans 40 to 60.
    list.SetItemHeight(0, 20);
    for (const wchar_t* s : {L"a", L"b", L"c"})
        list.AddString(s);
    EXPECT_EQ(list.SetCurSel(2), 2);
    // An index past the end fails and also drops the selection of item 2.
    EXPECT_EQ(list.SetCurSel(3), LB_ERR);
    EXPECT_EQ(list.GetCurSel(), -1);
    list.SetCurSel(1);
    EXPECT_TRUE(parent.Notifications(70).empty());

    test::WindowPixel(list.m_hWnd, 1, 1);
    EXPECT_EQ(list.drawn, (std::vector<std::pair<UINT, bool>>{{0, false}, {1, true}, {2, false}}));
    RECT row{};
    EXPECT_EQ(list.GetItemRect(2, &row), LB_OKAY);
    EXPECT_EQ(row.top, 40);
    EXPECT_EQ(row.bottom, 60);
    EXPECT_EQ(list.GetItemRect(5, &row), LB_ERR);

    // The list starts at 10 in the parent, so this is 45 within the list and falls in row 2.
    ClickAt(POINT{kParentRect.left + 20, kParentRect.top + 10 + 45});
    EXPECT_EQ(list.GetCurSel(), 2);
    EXPECT_EQ(parent.Notifications(70), (std::vector<WORD>{LBN_SELCHANGE}));
}
