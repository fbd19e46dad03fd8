/*
 * Drives a CEdit with synthetic mouse and key input and checks the caret, selection, colours, undo
 * and scrolling that result. The fixture puts a single-line field inside a popup, so input points
 * are screen points built from both rectangles' origins. Expected x positions are measured through
 * a DC of the field, so they follow the text's real width. Keys go to whichever window has the
 * focus, so typing tests focus the field first. The scrolling test makes a multi-line field of its
 * own under the same parent.
 */
#include "platform/mfc/Edit.h"

#include "platform/mfc/DC.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

using namespace rf::mfc;

namespace {

// In the parent's client coordinates: 200 wide and 30 high, which is where the 15 for half the
// height in At comes from.
constexpr RECT kEditRect{10, 10, 210, 40};

class EditTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The parent must have its window before the field can be created in it. A failed ASSERT
        // in SetUp also keeps the test body from running.
        ASSERT_TRUE(parent.CreatePopup(kParentRect));
        ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, kEditRect, &parent, 1));
    }
    // Screen point of client x in the middle of the field's height.
    POINT At(int x) const {
        // At(0) is (100 + 10 + 0, 100 + 10 + 15) = (110, 125). The sum holds because the popup's
        // client area is taken to start at its corner.
        return POINT{kParentRect.left + kEditRect.left + x, kParentRect.top + kEditRect.top + 15};
    }
    // Where the caret stands after the first count characters (the text starts at the left).
    int XAfter(const wchar_t* text, int count) {
        CClientDC dc(&edit);
        return dc.GetTextExtent(text, count).cx;
    }
    std::pair<int, int> Sel() const {
        int start = 0, end = 0;
        edit.GetSel(start, end);
        return {start, end};
    }
    void Type(const wchar_t* text) {
        for (const wchar_t* c = text; *c; ++c) {
            // The key's text is passed as a terminated string, so each character gets its own
            // two-element array. The key code is the upper-case letter, because virtual key codes
            // of letters equal their capitals.
            const wchar_t one[2] = {*c, 0};
            test::PressKey(static_cast<UINT>(std::towupper(*c)), one);
            test::ReleaseKey(static_cast<UINT>(std::towupper(*c)));
        }
    }
    CString Text() const {
        CString text;
        edit.GetWindowText(text);
        return text;
    }
    RecordingWnd parent;
    CEdit edit;
};

} // namespace

TEST_F(EditTest, AClickPlacesTheCaretAtTheNearestCharacterBoundary) {
    edit.SetWindowText(L"MMMM");
    // One pixel past a boundary still lies nearest to that boundary, so the second case gives 2.
    // The third clicks inside the 200-pixel field but beyond the four letters, so the caret stops
    // at 4.
    struct Case {
        const char* where;
        int x;
        int caret;
    } cases[] = {
        {"before the text", 0, 0},
        {"just past the second character", XAfter(L"MMMM", 2) + 1, 2},
        {"far right of the text", 190, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        test::PressMouse(test::Button::Left, At(c.x));
        test::ReleaseMouse(test::Button::Left, At(c.x));
        // An equal start and end is an empty selection, which is the caret's position.
        EXPECT_EQ(Sel(), std::make_pair(c.caret, c.caret));
    }
    EXPECT_EQ(CWnd::GetFocus(), &edit);
}

TEST_F(EditTest, DraggingOrShiftWithTheArrowsSelects) {
    edit.SetWindowText(L"abcdef");
    test::PressMouse(test::Button::Left, At(0));
    test::MoveMouse(At(XAfter(L"abcdef", 3)));
    test::ReleaseMouse(test::Button::Left, At(XAfter(L"abcdef", 3)));
    EXPECT_EQ(Sel(), std::make_pair(0, 3));
    // Drops the dragged selection and anchors the caret at 1, so that two steps right with Shift
    // held select 1 to 3.
    edit.SetSel(1, 1);
    test::PressKey(VK_SHIFT);
    for (int i = 0; i < 2; ++i) {
        test::PressKey(VK_RIGHT);
        test::ReleaseKey(VK_RIGHT);
    }
    // Shift has to be up before the next arrow key, or that key would extend the selection instead
    // of collapsing it.
    test::ReleaseKey(VK_SHIFT);
    EXPECT_EQ(Sel(), std::make_pair(1, 3));
    test::PressKey(VK_RIGHT); // without Shift the selection collapses past its end
    test::ReleaseKey(VK_RIGHT);
    EXPECT_EQ(Sel(), std::make_pair(3, 3));
}

TEST_F(EditTest, AFocusedFieldShowsItsSelectionHighlighted) {
    edit.SetWindowText(L"abcdef");
    edit.SetFocus();
    edit.SetSel(0, 6);
    // Above the glyphs, inside the selection band (which starts one pixel below the top):
    // the highlight, RGB(0, 120, 215).
    EXPECT_EQ(test::WindowPixel(edit, XAfter(L"abcdef", 3), 2), 0xFF0078D7u);
    // With the selection empty at the end of the text, the same pixel must show the white
    // background again.
    edit.SetSel(6, 6);
    EXPECT_EQ(test::WindowPixel(edit, XAfter(L"abcdef", 3), 2), 0xFFFFFFFFu);
}

TEST_F(EditTest, UndoTakesBackAWholeRunOfTypingAndUndoingAgainRedoesIt) {
    edit.SetFocus();
    Type(L"ab");
    ASSERT_EQ(Text(), CString(L"ab"));
    EXPECT_TRUE(edit.CanUndo());
    // One call removes both letters, since they were typed as one run. The undo can itself be
    // undone, so repeated calls switch between "ab" and the empty text.
    EXPECT_TRUE(edit.Undo());
    EXPECT_EQ(Text(), CString(L""));
    EXPECT_TRUE(edit.Undo());
    EXPECT_EQ(Text(), CString(L"ab"));
    // Ctrl+Z is the same.
    test::PressKey('Z', L"\x1a");
    test::ReleaseKey('Z');
    EXPECT_EQ(Text(), CString(L""));
}

TEST_F(EditTest, OnlyUndoableReplacementsCanBeTakenBackAndSettingTheTextForgetsThem) {
    edit.SetWindowText(L"x");
    EXPECT_FALSE(edit.CanUndo());
    edit.SetSel(1, 1);
    // Inserts "y" without recording it. The next call inserts "z" with a record, so "xyz" goes
    // back to "xy" and no further.
    edit.ReplaceSel(L"y", FALSE);
    EXPECT_FALSE(edit.CanUndo());
    edit.ReplaceSel(L"z", TRUE);
    ASSERT_TRUE(edit.CanUndo());
    EXPECT_TRUE(edit.Undo());
    EXPECT_EQ(Text(), CString(L"xy"));
    edit.SetWindowText(L"new");
    EXPECT_FALSE(edit.CanUndo());
    EXPECT_FALSE(edit.Undo());
}

TEST_F(EditTest, AMultiLineFieldWithABarScrollsByLine) {
    CEdit log;
    ASSERT_TRUE(log.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_VSCROLL,
                           RECT{10, 50, 210, 150}, &parent, 2));
    // Forty numbered lines, far more than fit in a field 100 pixels high, so there is something to
    // scroll.
    std::wstring text;
    for (int i = 0; i < 40; ++i)
        text += L"line " + std::to_wstring(i) + L"\r\n";
    log.SetWindowText(text.c_str());
    test::PumpMessages();
    EXPECT_EQ(log.SendMessage(EM_GETFIRSTVISIBLELINE), 0);
    // The field is 200 by 100, so (192, 95) lies in the bar at its right edge, near the bottom.
    // The colour is kept while the thumb is at the top, to compare after scrolling down.
    const DWORD trackTop = test::WindowPixel(log, 192, 95);

    // The point is 60, 80 inside the parent: within the log (10 to 210 by 50 to 150) and below the
    // single-line field, which ends at 40. A negative turn scrolls down.
    test::TurnWheel(POINT{kParentRect.left + 60, kParentRect.top + 80}, -WHEEL_DELTA);
    test::PumpMessages();
    EXPECT_EQ(log.SendMessage(EM_GETFIRSTVISIBLELINE), 3) << "three lines a notch";
    // A hundred lines is more than the text has, so the position stops at the last possible first
    // line. The -1000 below tests the same limit at the top.
    EXPECT_TRUE(log.SendMessage(EM_LINESCROLL, 0, 100));
    test::PumpMessages();
    const LRESULT last = log.SendMessage(EM_GETFIRSTVISIBLELINE);
    EXPECT_GT(last, 30) << "as far as the text goes";
    EXPECT_LT(last, 40);
    EXPECT_NE(test::WindowPixel(log, 192, 95), trackTop) << "the thumb moved to the bottom";
    log.SendMessage(EM_LINESCROLL, 0, -1000);
    EXPECT_EQ(log.SendMessage(EM_GETFIRSTVISIBLELINE), 0);

    log.SendMessage(EM_LINESCROLL, 0, 5);
    log.SetWindowText(L"short");
    EXPECT_EQ(log.SendMessage(EM_GETFIRSTVISIBLELINE), 0) << "new text starts at the top";
    EXPECT_FALSE(edit.SendMessage(EM_LINESCROLL, 0, 1)) << "a single-line field does not";
}
