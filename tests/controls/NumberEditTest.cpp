/*
 * Tests a number field with integer, decimal and free-text modes: which characters and keys it
 * accepts, how the arrow keys step within a range, and how clicks, Enter and losing the focus
 * change its state. Make sets the mode, creates the window, fills it and gives it the focus, so
 * tests about a first click move the focus to the parent beforehand. Input comes either as
 * simulated keys and mouse buttons, which pass the key filter, or as messages sent straight to the
 * window, which skip it. Options such as the separator and range are mostly set after Make.
 */
#include "controls/RFNumberEdit.h"
#include "tests/controls/ControlFixture.h"

#include <string>
#include <vector>

using namespace rf::mfc;

namespace {

constexpr UINT kNumberEditId = 901;

class NumberEditTest : public ControlTest {
protected:
    void Make(CRFNumberEdit& edit, int mode, const wchar_t* text = L"") {
        edit.SetMode(mode);
        ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                                RECT{20, 20, 140, 44}, &parent, kNumberEditId));
        edit.SetWindowText(text);
        edit.SetFocus();
        test::PumpMessages();
    }
    static std::wstring Text(const CWnd& w) {
        CString t;
        w.GetWindowText(t);
        return t.str();
    }
    // Presses and releases one key. The typed text is the character the key produces; without it
    // only the key itself is simulated.
    static void Key(UINT vk, const wchar_t* typed = nullptr) {
        test::PressKey(vk, typed);
        test::ReleaseKey(vk);
        test::PumpMessages();
    }
    void ClickAt(const CWnd& edit, test::Button button = test::Button::Left) {
        const POINT p = Screen(edit, 10, 8);
        // The clock jumps by 1000 before each press, so two calls count as separate clicks and not
        // as a double click.
        test::PressMouse(button, p, clock += 1000);
        test::ReleaseMouse(button, p, clock += 10);
        test::PumpMessages();
    }
    int Enters() const { return parent.Count(WM_RFNUMBEREDIT_ENTER); }
};

} // namespace

TEST(NumberEditSeparator, GroupsEveryThreeDigits) {
    // Grouping counts only the digits before the point: the sign and the decimals are left alone,
    // so -1234567.25 becomes -1,234,567.25. Three digits stay as they are and a fourth brings the
    // first comma. Text that already has a comma, such as 12,34, is not regrouped.
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"", L""},
        {L"999", L"999"},
        {L"1000", L"1,000"},
        {L"-20000", L"-20,000"},
        {L"1234567", L"1,234,567"},
        {L"-1234567.25", L"-1,234,567.25"},
        {L"12,34", L"12,34"},
        {L"20000.0", L"20,000.0"},
        {L"-", L"-"},
        {L".5", L".5"},
    };
    for (const auto& c : cases) {
        CString text(c.in);
        // The text is changed in place, so each row works on its own copy.
        CRFNumberEdit::InsertThousandsSeparator(text);
        EXPECT_EQ(text.str(), std::wstring(c.out)) << "from " << CString(c.in).ToUtf8();
    }
}

TEST_F(NumberEditTest, CharactersPerMode) {
    // A decimal field takes a minus sign if negatives are allowed or if the separator is on:
    // "-1.5" loses its sign with both off and keeps it with only the separator on. An integer
    // field drops the point even when negatives are allowed, and free text takes everything typed.
    const struct {
        int mode;
        int negative;
        int separator;
        const wchar_t* typed;
        const wchar_t* shown;
    } cases[] = {
        {CRFNumberEdit::kInteger, 0, 0, L"1a-2.3", L"123"},
        {CRFNumberEdit::kInteger, 1, 0, L"-12.", L"-12"},
        {CRFNumberEdit::kDecimal, 0, 0, L"-1.5x", L"1.5"},
        {CRFNumberEdit::kDecimal, 0, 1, L"-1.5", L"-1.5"},
        {CRFNumberEdit::kDecimal, 1, 0, L"-0.25", L"-0.25"},
        {CRFNumberEdit::kFreeText, 0, 0, L"ab-1.,", L"ab-1.,"},
    };
    for (const auto& c : cases) {
        CRFNumberEdit edit;
        Make(edit, c.mode);
        // Both options come after Make but before the first character, since they decide what is
        // accepted.
        edit.SetAllowNegative(c.negative);
        edit.SetThousandsSeparator(c.separator);
        for (const wchar_t* p = c.typed; *p; ++p) {
            // The characters go straight to the window: the key filter is tested on its own.
            edit.SendMessage(WM_CHAR, *p, 1);
        }
        EXPECT_EQ(Text(edit), std::wstring(c.shown)) << "mode " << c.mode;
        edit.DestroyWindow();
    }
}

TEST_F(NumberEditTest, KeysSwallowedInNumericModes) {
    // Each row: mode, the key, whether the edit sees it (Delete at the start removes a digit,
    // End moves the caret so that a typed digit lands at the end).
    const struct {
        int mode;
        UINT key;
        bool passes;
    } cases[] = {
        {CRFNumberEdit::kInteger, VK_DELETE, false}, {CRFNumberEdit::kDecimal, VK_DELETE, false},
        {CRFNumberEdit::kFreeText, VK_DELETE, true}, {CRFNumberEdit::kInteger, VK_END, false},
        {CRFNumberEdit::kFreeText, VK_END, true},
    };
    for (const auto& c : cases) {
        CRFNumberEdit edit;
        Make(edit, c.mode, L"123");
        // The caret starts at the front, where both keys have a visible effect if they get
        // through: Delete would leave 23 and End would move the caret to 3.
        edit.SetSel(0, 0);
        Key(c.key);
        const std::wstring after = Text(edit);
        if (c.key == VK_DELETE) {
            // Compares two truth values, so a swallowed key has to leave something other than 23.
            EXPECT_EQ(after == L"23", c.passes) << "mode " << c.mode;
        }
        if (c.key == VK_END) {
            int start = 0, end = 0;
            edit.GetSel(start, end);
            EXPECT_EQ(end == 3, c.passes) << "mode " << c.mode;
        }
        edit.DestroyWindow();
    }
}

TEST_F(NumberEditTest, TabAndEscapeDoNothingInIntegerField) {
    CRFNumberEdit edit;
    Make(edit, CRFNumberEdit::kInteger, L"42");
    Key(VK_TAB);
    Key(VK_ESCAPE);
    // Tab must not move the focus on, and Escape must neither leave the field nor clear it.
    EXPECT_EQ(CWnd::GetFocus(), &edit);
    EXPECT_EQ(Text(edit), L"42");
}

TEST_F(NumberEditTest, CtrlShortcutsInEveryMode) {
    for (int mode : {0, 1, 2}) {
        CRFNumberEdit edit;
        Make(edit, mode, L"321");
        // A caret in the middle, so that selecting everything changes both ends.
        edit.SetSel(1, 1);
        test::PressKey(VK_CONTROL);
        // Key runs the message queue while Ctrl is still down, so the field sees the combination
        // and not a plain letter.
        Key('A');
        test::ReleaseKey(VK_CONTROL);
        test::PumpMessages();
        int start = -1, end = -1;
        edit.GetSel(start, end);
        EXPECT_EQ(start, 0) << mode;
        EXPECT_EQ(end, 3) << mode;
        test::PressKey(VK_CONTROL);
        // Copies the selection that Ctrl+A has just made.
        Key('C');
        test::ReleaseKey(VK_CONTROL);
        // Once the field is empty, 321 can come back only from the clipboard.
        edit.SetWindowText(L"");
        test::PressKey(VK_CONTROL);
        Key('V');
        test::ReleaseKey(VK_CONTROL);
        test::PumpMessages();
        EXPECT_EQ(Text(edit), L"321") << "copied and pasted in mode " << mode;
        edit.DestroyWindow();
    }
}

TEST_F(NumberEditTest, ArrowStepsWithRanges) {
    // Up and Down move an integer by 1 and a decimal by 0.1: 19,999.9 becomes 20,000.0, and a
    // further Up stays there. With the separator on, the result is grouped again even if the start
    // was not, so -20000 is shown as -20,000.0.
    const struct {
        int mode;
        const wchar_t* start;
        bool setRange;
        double minimum, maximum;
        // Each limit can be switched off on its own: with no minimum, Down from -9999 gives -10000
        // although -9999 was passed in.
        int hasMinimum, hasMaximum;
        int separator;
        UINT key;
        const wchar_t* shown;
    } cases[] = {
        {1, L"19,999.9", true, -20000, 20000, 1, 1, 1, VK_UP, L"20,000.0"},
        {1, L"20,000.0", true, -20000, 20000, 1, 1, 1, VK_UP, L"20,000.0"},
        {1, L"1.5", true, -20000, 20000, 1, 1, 0, VK_DOWN, L"1.4"},
        {1, L"-20000", true, -20000, 20000, 1, 1, 1, VK_DOWN, L"-20,000.0"},
        {0, L"-9999", true, -9999, 9999, 1, 1, 0, VK_DOWN, L"-9999"},
        {0, L"-9999", true, -9999, 9999, 0, 1, 0, VK_DOWN, L"-10000"},
        {0, L"9999", true, -9999, 9999, 1, 1, 0, VK_UP, L"9999"},
        {0, L"9999", true, -9999, 9999, 1, 0, 0, VK_UP, L"10000"},
        {0, L"5", false, 0, 0, 1, 1, 0, VK_UP, L"0"},
        {0, L"5", false, 0, 0, 1, 1, 0, VK_DOWN, L"4"},
    };
    for (const auto& c : cases) {
        CRFNumberEdit edit;
        Make(edit, c.mode, c.start);
        edit.SetThousandsSeparator(c.separator);
        // The last two rows leave the range unset: Up from 5 then gives 0, while Down gives 4.
        // Code that wants to step up has to set a range first.
        if (c.setRange) {
            if (c.mode == 1)
                edit.SetDoubleRange(c.minimum, c.maximum, c.hasMinimum, c.hasMaximum);
            else
                edit.SetIntRange(static_cast<int>(c.minimum), static_cast<int>(c.maximum),
                                 c.hasMinimum, c.hasMaximum);
        }
        Key(c.key);
        EXPECT_EQ(Text(edit), std::wstring(c.shown)) << CString(c.start).ToUtf8();
        edit.DestroyWindow();
    }
}

TEST_F(NumberEditTest, DecimalPlacesOnlyInDecimalMode) {
    CRFNumberEdit edit;
    // A new field is in integer mode until Make changes it, so this call has no effect and the
    // single decimal place remains.
    edit.SetDecimalPlaces(3);
    EXPECT_EQ(edit.decimalPlaces, 1) << "ignored in integer mode";
    Make(edit, CRFNumberEdit::kDecimal, L"2");
    edit.SetDecimalPlaces(3);
    // Up is limited by the maximum, so a range that has room for 2.1 is needed before the key is
    // pressed.
    edit.SetDoubleRange(0, 10, 1, 1);
    Key(VK_UP);
    // Only the display gets three places; the step is still 0.1.
    EXPECT_EQ(Text(edit), L"2.100");
}

TEST_F(NumberEditTest, EnterPerMode) {
    for (int mode : {0, 1, 2}) {
        CRFNumberEdit edit;
        Make(edit, mode, L"12");
        // Enter is expected to move the caret to the end in all three modes, which would not show
        // if it were there already.
        edit.SetSel(0, 0);
        // Clears what creating and filling the field sent to the parent, so that the count covers
        // only the Enter key.
        parent.log.clear();
        Key(VK_RETURN, L"\r");
        EXPECT_EQ(Enters(), mode == 2 ? 0 : 1) << mode;
        if (mode != 2) {
            const Received* r = parent.Last(WM_RFNUMBEREDIT_ENTER);
            ASSERT_NE(r, nullptr);
            // The message carries the field's window handle, which tells a parent with several
            // fields which one sent it.
            EXPECT_EQ(r->wParam, reinterpret_cast<WPARAM>(edit.GetSafeHwnd()));
            EXPECT_EQ(r->lParam, 0);
        }
        int start = -1, end = -1;
        edit.GetSel(start, end);
        EXPECT_EQ(start, 2) << "caret at the end in mode " << mode;
        EXPECT_EQ(end, 2);
        edit.DestroyWindow();
    }
}

TEST_F(NumberEditTest, FirstClickSelectsAllAndStoresText) {
    CRFNumberEdit edit;
    Make(edit, CRFNumberEdit::kInteger, L"250");
    // Make left the focus in the field. It has to be elsewhere for the next click to count as the
    // first.
    parent.SetFocus();
    test::PumpMessages();
    ClickAt(edit);
    EXPECT_EQ(edit.active, 1);
    EXPECT_EQ(edit.IsEdited(), 1);
    // The first click stores the text as it was before editing.
    EXPECT_EQ(edit.GetEditedText().str(), L"250");
    EXPECT_EQ(CWnd::GetFocus(), &edit);
    // The click left everything selected, so one digit replaces all of 250.
    Key('5', L"5");
    EXPECT_EQ(Text(edit), L"5") << "typing replaces the whole text";
    ClickAt(edit);
    int start = -1, end = -1;
    edit.GetSel(start, end);
    // The field is active by now, so the click no longer selects the whole text.
    EXPECT_EQ(start, end) << "a later click places the caret";
    EXPECT_EQ(edit.GetEditedText().str(), L"5");
}

TEST_F(NumberEditTest, RightClickRule) {
    CRFNumberEdit edit;
    Make(edit, CRFNumberEdit::kDecimal, L"7.5");
    parent.SetFocus();
    test::PumpMessages();
    // The first right click acts like the first left click: it selects all three characters, takes
    // the focus and makes the field active.
    ClickAt(edit, test::Button::Right);
    int start = -1, end = -1;
    edit.GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
    EXPECT_EQ(edit.active, 1);
    EXPECT_EQ(CWnd::GetFocus(), &edit);
    ClickAt(edit, test::Button::Right);
    edit.GetSel(start, end);
    // A later right click sends the caret to the end wherever it lands.
    EXPECT_EQ(start, 3) << "the caret goes to the end once active";
    EXPECT_EQ(end, 3);
}

TEST_F(NumberEditTest, LeavingDecimalFieldSeparates) {
    CRFNumberEdit edit;
    Make(edit, CRFNumberEdit::kDecimal, L"20000");
    // Switched on after the text is in, so 20000 stays ungrouped until the field is left.
    edit.SetThousandsSeparator(1);
    // Set by hand in place of a click, so that leaving has something to reset.
    edit.active = 1;
    parent.SetFocus();
    test::PumpMessages();
    EXPECT_EQ(Text(edit), L"20,000");
    EXPECT_EQ(edit.active, 0);
    // The commas are only for display; code that needs the number reads the plain text.
    EXPECT_EQ(edit.GetPlainText().str(), L"20000");
    edit.StoreText();
    EXPECT_EQ(edit.GetEditedText().str(), L"20000");
    EXPECT_EQ(edit.editStartText.str(), L"20000") << "the stored copy loses its separators";
}

TEST_F(NumberEditTest, PastedTextIsNotFiltered) {
    CRFNumberEdit edit;
    Make(edit, CRFNumberEdit::kInteger, L"");
    // Only typed characters are filtered. Text set as a whole is kept even in integer mode, so a
    // reader of the field cannot count on finding digits.
    edit.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"abc"));
    EXPECT_EQ(Text(edit), L"abc");
}

TEST_F(NumberEditTest, FrameAndColoursByState) {
    CRFNumberEdit edit;
    // The field is empty so that the background pixel checked further down cannot fall on a digit.
    Make(edit, CRFNumberEdit::kInteger, L"");
    EXPECT_EQ(edit.GetStyle() & WS_BORDER, 0u) << "the system border is taken off";
    parent.SetFocus();
    test::PumpMessages();
    const HWND h = edit.GetSafeHwnd();
    auto frame = [&] {
        // The frame is drawn in the non-client area, so column 0 of the whole window is read. The
        // pixel has red in its third byte and is repacked to compare with RGB values.
        const DWORD argb = test::WindowPixelNonClient(h, 0, 5);
        return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
    };
    EXPECT_EQ(frame(), RGB(0x49, 0x5A, 0x69));
    ClickAt(edit);
    EXPECT_EQ(edit.CurrentBorderColor(), RGB(0x36, 0x8A, 0xD3));
    EXPECT_EQ(frame(), RGB(0x36, 0x8A, 0xD3)) << "active";
    EXPECT_EQ(Pixel(h, 40, 5), RGB(0x14, 0x1A, 0x20)) << "background";
    // The field was made active above, so this shows that read-only outweighs active when the
    // frame colour is chosen.
    edit.SetReadOnly(TRUE);
    edit.Invalidate();
    EXPECT_EQ(frame(), RGB(0x49, 0x5A, 0x69)) << "read-only shows the plain frame";
    edit.SetReadOnly(FALSE);
    edit.EnableWindow(FALSE);
    EXPECT_EQ(frame(), RGB(0x49, 0x5A, 0x69)) << "disabled shows the plain frame";

    CRect client, window;
    // The client area has to be smaller than the window: one column on each side goes to the
    // frame, and some height is taken away to centre the line of text.
    edit.GetClientRect(&client);
    edit.GetWindowRect(&window);
    EXPECT_EQ(client.Width(), window.Width() - 2) << "one pixel off each side";
    EXPECT_LT(client.Height(), window.Height()) << "the line is centred";
}
