/*
 * Checks how controls look and how edit fields exchange text, mostly by reading back single pixels
 * of the painted window. The fixture's parent window answers colour requests with a green brush
 * and red text, or leaves them to the base class when its flag is off, and records the kind of
 * each request. Tests create controls under that parent, read pixels and compare them with the
 * expected colour. The clipboard tests go through two helpers that put text on the clipboard and
 * read it back, and others cover fonts, caption placement, the dropped list's width and cursors.
 */
#include "platform/mfc/Button.h"
#include "platform/mfc/Clipboard.h"
#include "platform/mfc/ComboBox.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/Edit.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/ListBox.h"
#include "platform/mfc/Static.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/platform/mfc/TestResources.h"

#include <algorithm>
#include <cstring>
#include <memory>

using namespace rf::mfc;

namespace {

constexpr RECT kControlRect{10, 10, 130, 40};
constexpr COLORREF kLookGreen = RGB(0, 128, 0);
// What WindowPixel gives for a colour: opaque 0xAARRGGBB.
constexpr DWORD Argb(COLORREF c) {
    // A COLORREF keeps red in its lowest byte, so red and blue trade places here: RGB(255, 0, 0)
    // is 0x000000FF and becomes 0xFFFF0000.
    return 0xFF000000u | (DWORD{GetRValue(c)} << 16) | (DWORD{GetGValue(c)} << 8) | GetBValue(c);
}

// Paints its children green with red text when asked, and writes down which kind asked.
class ColouringParent : public RecordingWnd {
public:
    bool colour = true;
    std::vector<UINT> kinds;

protected:
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override {
        // The kind is recorded before the decision below, so requests passed on to the base class
        // are listed too.
        kinds.push_back(ctlColor);
        if (!colour || !wnd)
            return CWnd::OnCtlColor(dc, wnd, ctlColor);
        dc->SetTextColor(RGB(255, 0, 0));
        dc->SetBkMode(TRANSPARENT);
        return m_brush;
    }

private:
    // A member, because the caller goes on using the returned brush after OnCtlColor has ended. A
    // local brush would be deleted by then.
    CBrush m_brush{kLookGreen};
};

class ControlLookTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(parent.CreatePopup(kParentRect));
    }
    ColouringParent parent;
};

void SetClipboardText(const wchar_t* text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // The extra character is the terminating zero, which CF_UNICODETEXT requires.
    const std::size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(GlobalLock(block), text, bytes);
    GlobalUnlock(block);
    // Once this succeeds the system owns the block, so it is not freed here.
    EXPECT_NE(SetClipboardData(CF_UNICODETEXT, block), nullptr);
    CloseClipboard();
}

std::wstring ClipboardText() {
    std::wstring text;
    // A clipboard that cannot be opened and one that holds no text both give an empty string.
    if (!OpenClipboard(nullptr))
        return text;
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
        // The block still belongs to the clipboard, so its text is copied before the unlock and
        // the close, and the block is not freed.
        text = static_cast<const wchar_t*>(GlobalLock(block));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return text;
}

CString TextOf(const CWnd& wnd) {
    CString text;
    wnd.GetWindowText(text);
    return text;
}

} // namespace

TEST_F(ControlLookTest, EachControlAsksItsParentForItsColoursAndFillsWithTheBrush) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CWnd>(CWnd*)> make;
        UINT kind;
        bool filled; // push buttons keep their face
    };
    // The kind follows the control's behaviour and not just its class: a read-only edit and a
    // check box both ask as CTLCOLOR_STATIC. The push button asks as well, but does not fill
    // itself with the brush it gets.
    const Case cases[] = {
        {"edit",
         [](CWnd* p) {
             auto e = std::make_unique<CEdit>();
             e->Create(WS_CHILD | WS_VISIBLE, kControlRect, p, 1);
             return e;
         },
         CTLCOLOR_EDIT, true},
        {"read-only edit",
         [](CWnd* p) {
             auto e = std::make_unique<CEdit>();
             e->Create(WS_CHILD | WS_VISIBLE | ES_READONLY, kControlRect, p, 1);
             return e;
         },
         CTLCOLOR_STATIC, true},
        {"static",
         [](CWnd* p) {
             auto s = std::make_unique<CStatic>();
             s->Create(L"", WS_CHILD | WS_VISIBLE, kControlRect, p, 1);
             return s;
         },
         CTLCOLOR_STATIC, true},
        {"check box",
         [](CWnd* p) {
             auto b = std::make_unique<CButton>();
             b->Create(L"", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, kControlRect, p, 1);
             return b;
         },
         CTLCOLOR_STATIC, true},
        {"push button",
         [](CWnd* p) {
             auto b = std::make_unique<CButton>();
             b->Create(L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, kControlRect, p, 1);
             return b;
         },
         CTLCOLOR_BTN, false},
        {"list box",
         [](CWnd* p) {
             auto l = std::make_unique<CListBox>();
             l->Create(WS_CHILD | WS_VISIBLE, kControlRect, p, 1);
             return l;
         },
         CTLCOLOR_LISTBOX, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parent.kinds.clear();
        std::unique_ptr<CWnd> control = c.make(&parent);
        ASSERT_NE(control->GetSafeHwnd(), nullptr);
        // (100, 15) lies right of the check box's square and of any text.
        const DWORD pixel = test::WindowPixel(*control, 100, 15);
        // Controls ask for their colours while painting, so the list is looked at only after a
        // pixel has been read.
        ASSERT_FALSE(parent.kinds.empty());
        // A control may ask more than once, so only its latest request is compared.
        EXPECT_EQ(parent.kinds.back(), c.kind);
        // Compares two truths, so the push button row fails if its pixel does turn green.
        EXPECT_EQ(pixel == Argb(kLookGreen), c.filled);
        // Each control uses the same id and rectangle, so it is removed before the next one is
        // made.
        control->DestroyWindow();
    }
}

TEST_F(ControlLookTest, WithoutAnAnswerFieldsAreWindowColouredAndReadOnlyOnesButtonFaced) {
    parent.colour = false;
    CEdit field, readOnly;
    ASSERT_TRUE(field.Create(WS_CHILD | WS_VISIBLE, kControlRect, &parent, 1));
    ASSERT_TRUE(
        readOnly.Create(WS_CHILD | WS_VISIBLE | ES_READONLY, RECT{10, 50, 130, 80}, &parent, 2));
    EXPECT_EQ(test::WindowPixel(field, 100, 15), Argb(GetSysColor(COLOR_WINDOW)));
    EXPECT_EQ(test::WindowPixel(readOnly, 100, 15), Argb(GetSysColor(COLOR_BTNFACE)));
}

TEST_F(ControlLookTest, TheParentsTextColourReachesTheText) {
    CStatic label;
    ASSERT_TRUE(label.Create(L"MMMM", WS_CHILD | WS_VISIBLE, kControlRect, &parent, 1));
    int red = 0;
    // Counts pure red pixels in the top left 60 by 30 area. Blended pixels at the edges of letters
    // do not match, hence a low threshold instead of an exact count.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            red += test::WindowPixel(label, x, y) == Argb(RGB(255, 0, 0));
    EXPECT_GT(red, 10);
}

TEST_F(ControlLookTest, AControlDrawsWithTheFontItWasGiven) {
    // Ink in the row 30 pixels down: only a text about 40 pixels high reaches it.
    auto inkInRow = [](CWnd& wnd, int y) {
        int ink = 0;
        // The 200 columns are the full width of the label below, and any pixel that is not the
        // button face colour counts as ink.
        for (int x = 0; x < 200; ++x)
            ink += test::WindowPixel(wnd, x, y) != Argb(GetSysColor(COLOR_BTNFACE));
        return ink;
    };
    parent.colour = false;
    CStatic label;
    ASSERT_TRUE(label.Create(L"MMMM", WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 60}, &parent, 1));
    // A control that was never given a font reports none, yet it still draws its text, too small
    // to reach row 30.
    EXPECT_EQ(label.GetFont(), nullptr);
    EXPECT_EQ(inkInRow(label, 30), 0);
    CFont big;
    // A negative height asks for a character height of 40 pixels, not a cell height that includes
    // internal leading.
    ASSERT_TRUE(big.CreateFont(-40, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, L"Arial"));
    label.SetFont(&big);
    ASSERT_NE(label.GetFont(), nullptr);
    // Comparing handles shows that the control uses the very font it was given and not a copy of
    // it.
    EXPECT_EQ(label.GetFont()->GetSafeHandle(), big.GetSafeHandle());
    EXPECT_GT(inkInRow(label, 30), 0);
}

TEST_F(ControlLookTest, ADialogGivesItsTemplateFontToItselfAndEveryControl) {
    LoadTestResources();
    CDialog dialog(61100);
    ASSERT_TRUE(dialog.Create(61100));
    // The cast gives the first element the same type as the others, which the braced list needs
    // for its type to be deduced.
    for (CWnd* wnd : {static_cast<CWnd*>(&dialog), dialog.GetDlgItem(1001), dialog.GetDlgItem(1002),
                      dialog.GetDlgItem(IDOK)}) {
        ASSERT_NE(wnd, nullptr);
        SCOPED_TRACE(wnd->GetDlgCtrlID());
        CFont* font = wnd->GetFont();
        ASSERT_NE(font, nullptr);
        LOGFONTW lf{};
        font->GetLogFont(&lf);
        EXPECT_STREQ(lf.lfFaceName, L"MS Shell Dlg");
    }
    // The dialog was opened modeless with Create, so no modal loop ends it and the test has to
    // destroy it.
    dialog.DestroyWindow();
}

TEST_F(ControlLookTest, CopyCutAndPasteGoThroughTheClipboardsText) {
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, kControlRect, &parent, 1));
    edit.SetWindowText(L"clip one");
    // Selects characters 5 up to but not including 8, which is "one". The cut below works on this
    // same selection and leaves "clip " with its trailing space.
    edit.SetSel(5, 8);
    edit.SendMessage(WM_COPY);
    EXPECT_EQ(ClipboardText(), L"one");
    edit.SendMessage(WM_CUT);
    EXPECT_EQ(TextOf(edit), CString(L"clip "));
    // A single line takes the first line of what is pasted, within its limit.
    SetClipboardText(L"twenty\r\nthree");
    // The five characters of "clip " leave room for three more, so of the first line "twenty" only
    // "twe" fits.
    edit.SetLimitText(8);
    edit.SetSel(5, 5);
    edit.SendMessage(WM_PASTE);
    EXPECT_EQ(TextOf(edit), CString(L"clip twe"));
    edit.SetSel(0, 5);
    // WM_CLEAR deletes the selection, here the first five characters, without putting it on the
    // clipboard.
    edit.SendMessage(WM_CLEAR);
    EXPECT_EQ(TextOf(edit), CString(L"twe"));
}

TEST_F(ControlLookTest, TheClipboardKeysOfAFocusedEditCopyAndPaste) {
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, kControlRect, &parent, 1));
    edit.SetWindowText(L"abc");
    // Keys go to the window that has the focus, so this must come before the first key press.
    edit.SetFocus();
    test::PressKey('A', L"\x01"); // Ctrl+A selects everything
    test::ReleaseKey('A');
    // The second argument is the control character that the key gives with Ctrl held: 3 for C, and
    // 0x16 for V further down.
    test::PressKey('C', L"\x03");
    test::ReleaseKey('C');
    EXPECT_EQ(ClipboardText(), L"abc");
    // Ctrl+A left everything selected, and a paste would replace it and give "abc" again. With the
    // caret at the end, the paste appends and gives "abcabc".
    edit.SetSel(3, 3);
    test::PressKey('V', L"\x16");
    test::ReleaseKey('V');
    EXPECT_EQ(TextOf(edit), CString(L"abcabc"));
}

TEST_F(ControlLookTest, PasswordsAreNotCopiedAndReadOnlyFieldsTakeNoPaste) {
    // A known text goes in first, so that any copy out of the password field would show as a
    // change.
    SetClipboardText(L"kept");
    CEdit password, readOnly;
    ASSERT_TRUE(password.Create(WS_CHILD | WS_VISIBLE | ES_PASSWORD, kControlRect, &parent, 1));
    ASSERT_TRUE(
        readOnly.Create(WS_CHILD | WS_VISIBLE | ES_READONLY, RECT{10, 50, 130, 80}, &parent, 2));
    password.SetWindowText(L"secret");
    // From 0 to -1 selects the whole text, so there is something to copy and a refusal is not just
    // an empty selection.
    password.SetSel(0, -1);
    password.SendMessage(WM_COPY);
    password.SendMessage(WM_CUT);
    EXPECT_EQ(ClipboardText(), L"kept");
    EXPECT_EQ(TextOf(password), CString(L"secret"));
    // The clipboard still holds "kept" here, so the field stays empty because it refuses the paste
    // and not for lack of text.
    readOnly.SendMessage(WM_PASTE);
    EXPECT_EQ(TextOf(readOnly), CString(L""));
}

TEST_F(ControlLookTest, TheDroppedListIsAtLeastTheDroppedWidthAndNeverNarrowerThanTheBox) {
    CComboBox combo;
    ASSERT_TRUE(
        combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT{10, 10, 110, 30}, &parent, 3));
    combo.AddString(L"one");
    // Before any width is set, the list is as wide as the box: 110 - 10 = 100.
    EXPECT_EQ(combo.GetDroppedWidth(), 100);
    // SetDroppedWidth returns the width in effect, not the one asked for. 50 is below the box's
    // width and gives 100, while 240 is taken as it is.
    EXPECT_EQ(combo.SetDroppedWidth(50), 100);
    EXPECT_EQ(combo.SetDroppedWidth(240), 240);
    EXPECT_EQ(combo.GetDroppedWidth(), 240);
    combo.ShowDropDown(TRUE);
    // The list is measured while it is dropped, so that the real window and not just the stored
    // number is checked.
    ASSERT_NE(combo.GetDroppedList(), nullptr);
    CRect list;
    combo.GetDroppedList()->GetWindowRect(&list);
    EXPECT_EQ(list.Width(), 240);
    combo.ShowDropDown(FALSE);
}

TEST_F(ControlLookTest, AButtonPlacesItsCaptionByItsAlignmentAndWrapsItWhenMultiLine) {
    parent.colour = false;
    const DWORD face = Argb(GetSysColor(COLOR_BTNFACE));
    // The columns (or rows) of the client area where the caption left ink.
    auto inkSpan = [&](CWnd& wnd, bool columns) {
        CRect rc;
        wnd.GetClientRect(&rc);
        // Both stay at -1 if nothing was drawn. The pair is then (-1, -1), and the check that from
        // is less than to fails for a blank button.
        int first = -1, last = -1;
        const int outer = columns ? rc.Width() : rc.Height();
        const int inner = columns ? rc.Height() : rc.Width();
        for (int a = 0; a < outer; ++a)
            for (int b = 0; b < inner; ++b)
                if (test::WindowPixel(wnd, columns ? a : b, columns ? b : a) != face) {
                    first = first < 0 ? a : first;
                    last = a;
                    // One pixel is enough to count this column or row, so the rest of it is
                    // skipped.
                    break;
                }
        return std::make_pair(first, last);
    };
    struct Case {
        const char* name;
        DWORD align;
        int inkFrom, inkTo; // the caption's ink must lie within these columns of 200
    } cases[] = {
        {"left", BS_LEFT, 0, 60},
        {"centred (the default)", 0, 70, 130},
        {"right", BS_RIGHT, 140, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CButton button;
        ASSERT_TRUE(button.Create(L"Go on", WS_CHILD | WS_VISIBLE | c.align, RECT{0, 0, 200, 40},
                                  &parent, 1));
        const auto [from, to] = inkSpan(button, true);
        EXPECT_GE(from, c.inkFrom);
        EXPECT_LE(to, c.inkTo);
        EXPECT_LT(from, to);
    }
    CButton single, wrapped;
    // Too long for the 60 pixels of either button. The two differ only in BS_MULTILINE and
    // position, so any extra height of the ink comes from wrapping.
    const wchar_t* caption = L"one two three four five six";
    ASSERT_TRUE(single.Create(caption, WS_CHILD | WS_VISIBLE, RECT{0, 0, 60, 90}, &parent, 2));
    ASSERT_TRUE(wrapped.Create(caption, WS_CHILD | WS_VISIBLE | BS_MULTILINE, RECT{70, 0, 130, 90},
                               &parent, 3));
    const auto [top1, bottom1] = inkSpan(single, false);
    const auto [top2, bottom2] = inkSpan(wrapped, false);
    // Wrapped, the caption takes several lines, centred in the 90-pixel height.
    EXPECT_GT(bottom2 - top2, 2 * (bottom1 - top1));
    // The middle of the ink must lie between 37 and 53. The tolerance allows for letters that do
    // not fill their line evenly above and below.
    EXPECT_NEAR((top2 + bottom2) / 2, 45, 8);
}

TEST_F(ControlLookTest, TextFieldsShowTheTextCursor) {
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, kControlRect, &parent, 1));
    WNDCLASS wc{};
    ASSERT_TRUE(GetClassInfo(nullptr, L"Edit", &wc));
    // With a null instance LoadCursor returns the shared system cursor, so the same cursor gives
    // the same handle and the two can be compared directly.
    EXPECT_EQ(wc.hCursor, LoadCursor(nullptr, IDC_IBEAM));
    ASSERT_TRUE(GetClassInfo(nullptr, L"Button", &wc));
    EXPECT_EQ(wc.hCursor, LoadCursor(nullptr, IDC_ARROW));
}
