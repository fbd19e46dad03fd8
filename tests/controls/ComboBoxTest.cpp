/*
 * Tests an owner-drawn combo box, its drop-down list and the notifications that reach its parent.
 * Make builds a box of fixed size with a three-frame arrow and numbered items, so that the tests
 * can look at known pixel positions. Mouse input goes through the fixture's clock and message
 * pump, while selection, icons and dropping are often set by direct calls. Painted state is read
 * as single pixels or, for text, as a count of pixels close to a colour.
 */
#include "controls/RFComboBox.h"
#include "controls/UITheme.h"
#include "platform/mfc/ResourcePictures.h"
#include "tests/controls/ControlFixture.h"

using namespace rf::mfc;

namespace {

constexpr RECT kBoxRect{10, 10, 210, 34}; // 200 x 24
constexpr UINT kComboId = 801;
const COLORREF kDim = RGB(0x64, 0x64, 0x64);

class ComboTest : public ControlTest {
protected:
    // The base goes first because it sets the screen DPI and creates the parent. The theme's
    // colours and fonts are then ready before a test makes a box.
    void SetUp() override {
        ControlTest::SetUp();
        CUITheme::FillColorTable();
        CUITheme::CreateFonts();
    }
    void Make(CRFComboBox& box, int items, bool readOnly = true) {
        ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN |
                                   CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                               kBoxRect, &parent, kComboId));
        box.SetArrowImage(MakeStrip(12, 12, {kRed, kGreen, kBlue}), CSize(36, 12), 3, 1);
        // Sets the exact 200 x 24 size that ArrowPixel and kTextArea are laid out for.
        box.MoveWindow(kBoxRect.left, kBoxRect.top, 200, 24);
        for (int i = 0; i < items; ++i) {
            CString text;
            // The long text makes the list wider than the 200-pixel box. With short items the
            // minimum width would apply and hide the scroll bar's share in the dropped width test.
            text.Format(L"Item number %d of the presets in this long list", i);
            box.AddString(text);
        }
        if (readOnly)
            box.SetEditReadOnly();
    }
    // An icon of one colour.
    HICON MakeIcon(COLORREF color) {
        ICONINFO info{};
        // The strip stays on the fixture's list and is deleted in TearDown. CreateIconIndirect
        // copies its bitmaps, so the icon has a life of its own and somebody must destroy it.
        info.hbmColor = MakeStrip(16, 16, {color});
        return CreateIconIndirect(&info);
    }
    // Counts the pixels in the area whose red, green and blue each differ by less than 12 from the
    // colour. Smoothed text has few pixels of the exact colour; for kDim, channel values from 89
    // to 111 are accepted.
    static int Near(HWND hwnd, const RECT& area, COLORREF color) {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) {
                const COLORREF c = Pixel(hwnd, x, y);
                n += std::abs(GetRValue(c) - GetRValue(color)) < 12 &&
                     std::abs(GetGValue(c) - GetGValue(color)) < 12 &&
                     std::abs(GetBValue(c) - GetBValue(color)) < 12;
            }
        return n;
    }
    // The arrow's frame colour, in the middle of the arrow at the right edge.
    static COLORREF ArrowPixel(const CRFComboBox& box) {
        // The 12-pixel arrow covers x 188 to 199, so x = 194 is its middle, and y = 12 is half the
        // box height.
        return Pixel(box.GetSafeHwnd(), 200 - 6, 12);
    }
    // Stays clear of the border and of the arrow. Right and bottom are exclusive, as in the loops
    // of Near.
    static constexpr RECT kTextArea{4, 2, 170, 22};
};

} // namespace

// Arrow frames are 0 for the disabled look, 1 for hot and 2 for normal. The cue shows while
// nothing is selected, in the same dim colour as disabled text; a selection replaces it with white
// text.
TEST_F(ComboTest, CueAndDisabledTextAreDim) {
    CRFComboBox box;
    Make(box, 3);
    box.SetCueText(L"Choose a preset");
    box.Invalidate();
    EXPECT_EQ(box.CurrentTextColor(), kDim);
    EXPECT_GT(Near(box.GetSafeHwnd(), kTextArea, kDim), 5) << "the cue is shown";
    EXPECT_EQ(ArrowPixel(box), kBlue) << "normal arrow";

    box.SetCurSel(1);
    box.Invalidate();
    EXPECT_EQ(box.CurrentTextColor(), RGB(255, 255, 255));
    EXPECT_GT(Near(box.GetSafeHwnd(), kTextArea, RGB(255, 255, 255)), 5);

    box.SetDisabledLook(TRUE);
    // The disabled look of this box also disables the window itself.
    EXPECT_FALSE(box.IsWindowEnabled());
    EXPECT_EQ(box.CurrentTextColor(), kDim);
    EXPECT_EQ(Near(box.GetSafeHwnd(), kTextArea, RGB(255, 255, 255)), 0);
    EXPECT_EQ(ArrowPixel(box), kRed) << "frame 0 with the disabled look";
    EXPECT_EQ(Pixel(box.GetSafeHwnd(), 0, 12), RGB(0x49, 0x5A, 0x69)) << "border";
}

TEST_F(ComboTest, ReadOnlyOpensAnywhereEditableOnlyFromTheArrow) {
    CRFComboBox readOnly;
    Make(readOnly, 3);
    EXPECT_TRUE(readOnly.EditChild().IsReadOnly());
    EXPECT_FALSE(readOnly.EditChild().IsWindowVisible()) << "the edit child stays hidden";
    // No release follows: the list opens on the press.
    test::PressMouse(test::Button::Left, Screen(readOnly, 40, 12), clock += 1000);
    test::PumpMessages();
    EXPECT_TRUE(readOnly.GetDroppedState());
    readOnly.ShowDropDown(FALSE);
    readOnly.DestroyWindow();

    CRFComboBox editable;
    Make(editable, 3, false);
    // Gives the box a text it could draw; without a selection, finding no white pixels would prove
    // nothing.
    editable.SetCurSel(0);
    editable.Invalidate();
    EXPECT_EQ(Near(editable.GetSafeHwnd(), kTextArea, RGB(255, 255, 255)), 0)
        << "an editable box draws no text";
    test::PressMouse(test::Button::Left, Screen(editable, 40, 12), clock += 1000);
    test::ReleaseMouse(test::Button::Left, Screen(editable, 40, 12), clock += 10);
    test::PumpMessages();
    EXPECT_FALSE(editable.GetDroppedState());
    EXPECT_TRUE(editable.ArrowHitTest(CPoint(195, 12)));
    EXPECT_FALSE(editable.ArrowHitTest(CPoint(40, 12)));
    test::PressMouse(test::Button::Left, Screen(editable, 195, 12), clock += 1000);
    test::PumpMessages();
    EXPECT_TRUE(editable.GetDroppedState());
    editable.ShowDropDown(FALSE);
}

// The list shows seven rows, yet the extra width begins only with the 31st item. Items 10 to 30
// have texts of equal length, so the added item itself should not widen the list.
TEST_F(ComboTest, DroppedWidthCountsAScrollBarPastThirtyItems) {
    CRFComboBox thirty, thirtyOne;
    Make(thirty, 30);
    const int w30 = thirty.ComputeDroppedWidth();
    thirty.DestroyWindow();
    Make(thirtyOne, 31);
    const int w31 = thirtyOne.ComputeDroppedWidth();
    EXPECT_EQ(w31 - w30, GetSystemMetrics(SM_CXVSCROLL));

    CRFComboBox narrow;
    thirtyOne.DestroyWindow();
    ASSERT_TRUE(
        narrow.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                      kBoxRect, &parent, kComboId));
    // One letter is far narrower than the box, so the result is the lower limit of 200. Opening
    // the list must then apply that computed width.
    narrow.AddString(L"a");
    EXPECT_EQ(narrow.ComputeDroppedWidth(), 200) << "never narrower than the box";
    narrow.ShowDropDown(TRUE);
    EXPECT_EQ(narrow.GetDroppedWidth(), 200);
    narrow.ShowDropDown(FALSE);
}

namespace {
// A dialog-like parent that answers the box's notifications through its message map.
class NotifiedParent : public RecordingWnd {
public:
    // They count only what arrives at the parent, so zero means that the box kept the notification
    // to itself.
    int dropDowns = 0, focusGains = 0, focusLosses = 0;

protected:
    void OnDropDown() { ++dropDowns; }
    void OnFocusGain() { ++focusGains; }
    void OnFocusLoss() { ++focusLosses; }
    DECLARE_MESSAGE_MAP()
};
// The entries match on kComboId, so a box created with another id would leave the counters at
// zero.
BEGIN_MESSAGE_MAP(NotifiedParent, RecordingWnd)
ON_CBN_DROPDOWN(kComboId, OnDropDown)
ON_CBN_SETFOCUS(kComboId, OnFocusGain)
ON_CBN_KILLFOCUS(kComboId, OnFocusLoss)
END_MESSAGE_MAP()
} // namespace

// Opening the list is reported to the parent. Gaining and losing focus changes only the box's own
// flag, so a parent cannot rely on its focus handlers for this control.
TEST_F(ComboTest, DropDownReachesTheParentButTheFocusNotificationsStayWithTheBox) {
    NotifiedParent owner;
    ASSERT_TRUE(owner.CreatePopup(RECT{100, 100, 500, 400}));
    CRFComboBox box;
    ASSERT_TRUE(
        box.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                   kBoxRect, &owner, kComboId));
    box.AddString(L"one");
    box.SetEditReadOnly();
    test::PressMouse(test::Button::Left, Screen(box, 40, 12), clock += 1000);
    test::PumpMessages();
    EXPECT_TRUE(box.GetDroppedState());
    EXPECT_TRUE(box.HasFocusFlag());
    EXPECT_EQ(owner.dropDowns, 1);
    EXPECT_EQ(owner.focusGains, 0);
    box.ShowDropDown(FALSE);
    // Moving the focus to the owner takes it from the box, which clears the flag without a call to
    // OnFocusLoss.
    owner.SetFocus();
    test::PumpMessages();
    EXPECT_FALSE(box.HasFocusFlag());
    EXPECT_EQ(owner.focusLosses, 0);
}

TEST_F(ComboTest, ListIsSevenRowsHighWhateverTheCount) {
    for (int items : {2, 40}) {
        SCOPED_TRACE(items);
        CRFComboBox box;
        Make(box, items);
        box.ShowDropDown(TRUE);
        test::PumpMessages();
        CRect list;
        box.ListChild().GetWindowRect(&list);
        // 7 rows of 22 pixels make 154, with two items as well as with forty. A short list
        // therefore has empty space below its last item.
        EXPECT_EQ(list.Height(), 7 * 22);
        EXPECT_GE(list.Width(), 200);
        box.ShowDropDown(FALSE);
        box.DestroyWindow();
    }
}

TEST_F(ComboTest, RightClickOnTheListReportsTheItem) {
    CRFComboBox box;
    Make(box, 3);
    box.ShowDropDown(TRUE);
    test::PumpMessages();
    CRFComboBox_ListBox& list = box.ListChild();
    CRect row;
    ASSERT_NE(list.GetItemRect(1, &row), LB_ERR);
    // GetItemRect gives client coordinates of the list, while the mouse helpers take screen
    // points, hence the conversion.
    POINT onRow{row.left + 20, (row.top + row.bottom) / 2};
    list.ClientToScreen(&onRow);
    test::PressMouse(test::Button::Right, onRow, clock += 1000);
    test::ReleaseMouse(test::Button::Right, onRow, clock += 10);
    test::PumpMessages();
    const Received* report = parent.Last(WM_RFCOMBO_RCLICK);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(static_cast<int>(report->wParam), 1);

    // Five rows below item 1 is the place of row 6, the last of the seven shown. The three items
    // end with row 2, so no item is there.
    POINT below{row.left + 20, row.top + 5 * row.Height()};
    list.ClientToScreen(&below);
    test::PressMouse(test::Button::Right, below, clock += 1000);
    test::ReleaseMouse(test::Button::Right, below, clock += 10);
    test::PumpMessages();
    // wParam is unsigned, so it goes through the signed INT_PTR to be compared with -1.
    EXPECT_EQ(static_cast<int>(static_cast<INT_PTR>(parent.Last(WM_RFCOMBO_RCLICK)->wParam)), -1)
        << "the empty part of the list";
    EXPECT_EQ(parent.Count(WM_RFCOMBO_RCLICK), 2);

    // The list's frame and items in the list's colours.
    EXPECT_EQ(rf::mfc::test::WindowPixelNonClient(list.GetSafeHwnd(), 0, 10) & 0xFFFFFF, 0x368AD3u);
    box.ShowDropDown(FALSE);
    EXPECT_FALSE(box.IsHot()) << "closing the list clears the hot look";
}

TEST_F(ComboTest, ListDrawsSelectedItemsAndIcons) {
    CRFComboBox box;
    Make(box, 3);
    box.SetHasIcons(TRUE);
    box.SetItemIcon(2, MakeIcon(kGreen));
    box.SetCurSel(1);
    box.ShowDropDown(TRUE);
    test::PumpMessages();
    CRFComboBox_ListBox& list = box.ListChild();
    CRect row1, row2;
    list.GetItemRect(1, &row1);
    list.GetItemRect(2, &row2);
    // Sampled near the right end and top of the row, away from text and icon, so it shows the
    // row's background: one colour for the selected item, another for the rest.
    EXPECT_EQ(Pixel(list.GetSafeHwnd(), row1.right - 3, row1.top + 2), RGB(0x33, 0x3C, 0x43));
    EXPECT_EQ(Pixel(list.GetSafeHwnd(), row2.right - 3, row2.top + 2), RGB(0x14, 0x1A, 0x20));
    // A 16-pixel icon starting at x = 4 has its middle at x = 12. The closed box uses the same
    // offset.
    EXPECT_EQ(Pixel(list.GetSafeHwnd(), 4 + 8, (row2.top + row2.bottom) / 2), kGreen);
    box.ShowDropDown(FALSE);
    box.SetCurSel(2);
    box.Invalidate();
    EXPECT_EQ(Pixel(box.GetSafeHwnd(), 4 + 8, 12), kGreen) << "the box shows the icon too";
}

// SetItemIcon hands the icon over to the box, so callers must not destroy it or go on using it.
// DestroyIcon fails on a handle that is already destroyed, which is how the test detects it.
TEST_F(ComboTest, IconsAreDestroyedWhenReplacedClearedOrWithTheBox) {
    HICON first = MakeIcon(kRed), second = MakeIcon(kGreen), third = MakeIcon(kBlue);
    {
        CRFComboBox box;
        Make(box, 2);
        box.SetItemIcon(0, first);
        box.SetItemIcon(0, second);
        EXPECT_FALSE(DestroyIcon(first)) << "replaced: already destroyed";
        box.ClearItemIcons();
        EXPECT_FALSE(DestroyIcon(second)) << "cleared: already destroyed";
        box.SetItemIcon(1, third);
    }
    EXPECT_FALSE(DestroyIcon(third)) << "the box's end destroys the rest";
}

TEST_F(ComboTest, HoverMakesTheBorderHot) {
    CRFComboBox box;
    Make(box, 2);
    test::MoveMouse(Screen(box, 40, 12), clock += 10);
    test::PumpMessages();
    EXPECT_TRUE(box.IsHot());
    EXPECT_EQ(Pixel(box.GetSafeHwnd(), 0, 12), RGB(0x36, 0x8A, 0xD3));
    EXPECT_EQ(ArrowPixel(box), kGreen) << "hot arrow";
    // Screen (450, 350) is over the parent but off the box, which covers x 110 to 309 and y 110 to
    // 133.
    test::MoveMouse(POINT{450, 350}, clock += 10);
    test::PumpMessages();
    EXPECT_FALSE(box.IsHot());
    EXPECT_EQ(Pixel(box.GetSafeHwnd(), 0, 12), RGB(0x49, 0x5A, 0x69));
}
