/*
 * Drives the masked numeric edit controls with window messages for characters, keys, clipboard and
 * focus, and checks the text, caret, beeps and reports that follow. A test usually constructs a
 * control with its digit limits, adjusts flags or symbols, creates the window through Make and
 * then acts on it. The starting text goes in through SetWindowText and so is normalised too, which
 * is why settings that affect it come before Make. Make also gives the field the focus, so that
 * Leave can set off the checks made on losing it.
 */
#include "controls/AMSNumericEdit.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/win/LocaleInfo.h"
#include "tests/controls/ControlFixture.h"

#include <cstdlib>
#include <string>

using namespace rf::mfc;

namespace {

constexpr UINT kMaskedEditId = 902;

class MaskedEditTest : public ControlTest {
protected:
    void Make(CAMSEdit& edit, const wchar_t* text = L"") {
        ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_RIGHT, RECT{20, 20, 160, 44}, &parent,
                                kMaskedEditId));
        edit.SetWindowText(text);
        edit.SetFocus();
        // Lets the messages from the focus change run before the test acts.
        test::PumpMessages();
    }
    static std::wstring Text(const CWnd& w) {
        CString t;
        w.GetWindowText(t);
        return t.str();
    }
    // Returns the start and end of the selection; they are equal when there is only a caret.
    static std::pair<int, int> Sel(const CEdit& e) {
        int s = 0, t = 0;
        e.GetSel(s, t);
        return {s, t};
    }
    // Sends the character alone, without a key press, so only the character handling is tested.
    static void Type(CWnd& edit, wchar_t ch) { edit.SendMessage(WM_CHAR, ch, 1); }
    // Leaves the field: the focus goes to the parent.
    void Leave() {
        parent.SetFocus();
        test::PumpMessages();
    }
};

} // namespace

TEST_F(MaskedEditTest, HandleCharByCaretPosition) {
    // A negative whole limit refuses the minus sign: with 9, typing it into 45 gives -45, with -9
    // the text stays 45. The 0x2000 flag lets a digit that no longer fits the whole part start the
    // decimals: 4 typed after 123 gives 123.4 with the caret at 5. Without the flag the digit is
    // dropped.
    const struct {
        int whole, decimals, flags;
        const wchar_t* start;
        // Start and end are equal in each row, so these cases deal with a bare caret.
        // SignToggleKeepsSelection covers a real selection.
        int selStart, selEnd;
        wchar_t typed;
        const wchar_t* shown;
        int caret;
    } cases[] = {
        // A full whole part: a digit at its end is dropped, one inside overtypes.
        {9, 0, 0, L"123456789", 9, 9, L'5', L"123456789", 9},
        {9, 0, 0, L"123456789", 3, 3, L'0', L"123056789", 4},
        // A partial whole part takes the digit.
        {9, 0, 0, L"12", 1, 1, L'7', L"172", 2},
        // A full decimal part: after the last digit dropped, right after the point overtypes.
        {9, 2, 0, L"12.34", 5, 5, L'9', L"12.34", 5},
        {9, 2, 0, L"12.34", 3, 3, L'9', L"12.94", 4},
        // A partial decimal part takes the digit.
        {9, 2, 0, L"12.3", 4, 4, L'5', L"12.35", 5},
        // The sign toggles at the front and the selection moves with it.
        {9, 2, 0, L"45", 1, 1, L'-', L"-45", 2},
        {9, 2, 0, L"-45", 2, 2, L'-', L"45", 1},
        {9, 2, 0, L"45", 0, 0, L'-', L"-45", 1},
        {-9, 2, 0, L"45", 1, 1, L'-', L"45", 1},
        // The point: inserted when there is none, else the caret jumps behind it.
        {9, 2, 0, L"12", 1, 1, L'.', L"1.2", 2},
        {9, 2, 0, L"12.5", 0, 0, L'.', L"12.5", 3},
        {9, 0, 0, L"12", 2, 2, L'.', L"12", 2},
        // The point before an overflowing whole digit.
        {3, 2, 0x2000, L"123", 3, 3, L'4', L"123.4", 5},
        {3, 2, 0, L"123", 3, 3, L'4', L"123", 3},
        // Letters never get in.
        {9, 2, 0, L"12", 2, 2, L'x', L"12", 2},
        // Backspace renormalises.
        {9, 2, 0, L"1.25", 2, 2, L'\b', L"125", 1},
    };
    for (const auto& c : cases) {
        CAMSNumericEdit edit(c.whole, c.decimals);
        // The row's flag is added to whatever the constructor set, and before Make, so it already
        // holds for the starting text.
        edit.flags |= c.flags;
        Make(edit, c.start);
        edit.SetSel(c.selStart, c.selEnd);
        Type(edit, c.typed);
        EXPECT_EQ(Text(edit), std::wstring(c.shown))
            << CString(c.start).ToUtf8() << " + " << static_cast<char>(c.typed);
        EXPECT_EQ(Sel(edit).first, c.caret) << CString(c.start).ToUtf8();
        // The window goes before the next row creates one in the same place with the same id.
        edit.DestroyWindow();
    }
}

TEST_F(MaskedEditTest, SignToggleKeepsSelection) {
    CAMSNumericEdit edit(9, 2);
    Make(edit, L"123");
    // The selection covers "23". The sign pushes it one place right, to 2 and 4 in "-123", and a
    // second minus brings it back.
    edit.SetSel(1, 3);
    Type(edit, L'-');
    EXPECT_EQ(Text(edit), L"-123");
    EXPECT_EQ(Sel(edit), std::make_pair(2, 4));
    Type(edit, L'-');
    EXPECT_EQ(Text(edit), L"123");
    EXPECT_EQ(Sel(edit), std::make_pair(1, 3));
}

TEST_F(MaskedEditTest, PasteAndSetTextNormalise) {
    CAMSNumericEdit edit(9, 2);
    Make(edit);
    // Letters are dropped and the second point is ignored, while the digits after it still count:
    // 1, 2, point, 3, 4.
    edit.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"a1b2.3.4c"));
    EXPECT_EQ(Text(edit), L"12.34") << "only the first point counts";
    // Emptied so that the next result cannot be left over from the first message.
    edit.SetWindowText(L"");
    CString clip(L"a1b2.3.4c");
    edit.SetWindowText(clip);
    EXPECT_EQ(Text(edit), L"12.34");
    CAMSIntegerEdit integer(9);
    ASSERT_TRUE(
        integer.Create(WS_CHILD | WS_VISIBLE, RECT{20, 60, 160, 84}, &parent, kMaskedEditId + 1));
    integer.SetWindowText(L"12345678901");
    EXPECT_EQ(Text(integer), L"123456789") << "the tenth digit and beyond are dropped";
    integer.SetWindowText(L"3.7");
    EXPECT_EQ(Text(integer), L"3") << "no point in an integer field";
}

TEST_F(MaskedEditTest, PasteThroughClipboard) {
    CAMSNumericEdit edit(9, 2);
    // This copy goes to the clipboard first and is replaced below. The text was normalised to
    // 12.34 on entry, so it could not show that pasting filters.
    Make(edit, L"x1b2.3.4c");
    edit.SetSel(0, -1);
    edit.SendMessage(WM_COPY);
    // The base class keeps its text as given, so it can put the raw characters on the clipboard.
    CAMSEdit plain;
    ASSERT_TRUE(
        plain.Create(WS_CHILD | WS_VISIBLE, RECT{20, 60, 160, 84}, &parent, kMaskedEditId + 1));
    plain.SetWindowText(L"a1b2.3.4c");
    plain.SetSel(0, -1);
    plain.SendMessage(WM_COPY);
    // The field already held 12.34, so it has to be emptied for the paste to prove anything.
    edit.SetWindowText(L"");
    edit.SendMessage(WM_PASTE);
    EXPECT_EQ(Text(edit), L"12.34");
}

TEST_F(MaskedEditTest, DeleteBesideSeparator) {
    CAMSNumericEdit edit(9, 2);
    edit.digitsInGroup = 3; // grouping is never switched on in the program; it still holds
    Make(edit, L"1234567");
    EXPECT_EQ(Text(edit), L"1,234,567");
    // The caret stands between the 1 and the first comma. Deleting the comma and the 2 leaves
    // 134567, which is grouped again as 134,567.
    edit.SetSel(1, 1);
    edit.SendMessage(WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(Text(edit), L"134,567") << "the separator and the next digit go";
}

TEST_F(MaskedEditTest, CutAndClear) {
    CAMSNumericEdit edit(9, 2);
    Make(edit, L"12.34");
    edit.SetSel(0, 2);
    edit.SendMessage(WM_CUT);
    // A number may lose its whole part: no zero is put in front of the point.
    EXPECT_EQ(Text(edit), L".34");
    // Position 1 is now the 3, since the point is at 0.
    edit.SetSel(1, 2);
    edit.SendMessage(WM_CLEAR);
    EXPECT_EQ(Text(edit), L".4");
}

TEST_F(MaskedEditTest, ArrowStepsClampToRange) {
    CAMSNumericEdit edit(9, 2);
    edit.flags |= CAMSEdit::NumericBehavior::kAlwaysPadDecimals;
    Make(edit, L"4.5");
    // A step that would pass a limit stops on it, at both ends of the range. The added flag then
    // pads the result to two decimals.
    edit.SetValueRange(-5, 5);
    edit.SendMessage(WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(Text(edit), L"5.00");
    edit.SetWindowText(L"-4.5");
    edit.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(Text(edit), L"-5.00");
}

TEST_F(MaskedEditTest, FocusLossPerFlag) {
    // The rows separate the flag bits. With 150 in a range of 0 to 100, 0x0001 only beeps, while
    // 0x0005 also replaces the value with 100. 0x0050 reports without changing the text, and
    // 0x0040 alone does nothing. For an empty field 0x0002 beeps, unless 0x0400 is set with it.
    // 0x0200 pads the decimals, 0x0100 fills the whole part to nine digits, and 0x0800 strips
    // leading zeros.
    const struct {
        int flags;
        // The largest double, with either sign, means no limit on that side. An empty field under
        // 0x00FF becomes 0 if the range includes it, else the nearest limit, here 3.
        double minimum, maximum;
        int decimals;
        // A lone sign counts as zero when padded, so "-" becomes 0.00. Stripping keeps one zero
        // and the sign, so "-000" becomes "-0".
        const wchar_t* start;
        const wchar_t* after;
        int beeps;
        int reports;
    } cases[] = {
        {0x00FF, -1.7976931348623157e308, 1.7976931348623157e308, 0, L"", L"0", 1, 1},
        {0x00FF, 3, 9, 0, L"", L"3", 1, 1},
        {0x0001, 0, 100, 0, L"150", L"150", 1, 0},
        {0x0005, 0, 100, 0, L"150", L"100", 1, 0},
        {0x0050, 0, 100, 0, L"150", L"150", 0, 1},
        {0x0040, 0, 100, 0, L"150", L"150", 0, 0},
        {0x0002, 0, 100, 0, L"", L"", 1, 0},
        {0x0402, 0, 100, 0, L"", L"", 0, 0},
        {0x0000, 0, 100, 0, L"150", L"150", 0, 0},
        {0x0200, 0, 100, 2, L"5", L"5.00", 0, 0},
        {0x0200, 0, 100, 2, L"-", L"0.00", 0, 0},
        {0x0100, 0, 100, 0, L"5", L"000000005", 0, 0},
        {0x0800, 0, 100, 2, L"007", L"7", 0, 0},
        {0x0800, 0, 100, 2, L"00.5", L"0.5", 0, 0},
        {0x0800, -100, 100, 2, L"-000", L"-0", 0, 0},
    };
    for (const auto& c : cases) {
        CAMSNumericEdit edit(9, c.decimals);
        // Keeps a rejected value from pulling the focus back, which is tested in
        // RefocusWhenAllowed.
        edit.refocusAllowed = 0;
        edit.ChangeFlags(c.flags, 0);
        Make(edit, c.start);
        edit.SetValueRange(c.minimum, c.maximum);
        int reports = 0;
        CString reported;
        // With a handler set, a report arrives here and no message box opens.
        edit.SetMessageHandler([&](CWnd* from, const CString& text) {
            EXPECT_EQ(from, &edit);
            reported = text;
            ++reports;
        });
        // The counter runs on from earlier rows, so only the difference belongs to this one.
        const int beeps = test::BeepCount();
        Leave();
        EXPECT_EQ(Text(edit), std::wstring(c.after)) << std::hex << c.flags;
        EXPECT_EQ(test::BeepCount() - beeps, c.beeps) << std::hex << c.flags;
        EXPECT_EQ(reports, c.reports) << std::hex << c.flags;
        // The handler refers to locals declared after edit, which are destroyed before it, so the
        // window is closed while they still exist.
        edit.DestroyWindow();
    }
}

TEST_F(MaskedEditTest, ReportTexts) {
    // The wording depends on which sides are limited: neither, both, only the lower or only the
    // upper. Limits are printed without trailing zeros.
    const struct {
        double minimum, maximum;
        const wchar_t* text;
    } cases[] = {
        {-1.7976931348623157e308, 1.7976931348623157e308, L"Please enter a valid number."},
        {0, 100, L"Please enter a number between 0 and 100."},
        {0.5, 1.7976931348623157e308, L"Please enter a number of at least 0.5."},
        {-1.7976931348623157e308, 12.25, L"Please enter a number of at most 12.25."},
    };
    for (const auto& c : cases) {
        CAMSNumericEdit edit(9, 2);
        Make(edit, L"1");
        edit.SetValueRange(c.minimum, c.maximum);
        CString reported;
        edit.SetMessageHandler([&](CWnd*, const CString& text) { reported = text; });
        // Called directly while the field holds 1, so the text is chosen by the range alone and
        // not by the value.
        edit.ReportInvalidValue();
        EXPECT_EQ(reported.str(), std::wstring(c.text));
        edit.DestroyWindow();
    }
}

TEST_F(MaskedEditTest, ReportWithoutHandlerShowsMessageBox) {
    CAMSNumericEdit edit(9, 0);
    edit.refocusAllowed = 0;
    edit.ChangeFlags(0x00FF, 0);
    Make(edit, L"");
    edit.SetValueRange(1, 5);
    // The answer has to be arranged before Leave, because the box opens and closes inside that
    // call.
    test::AnswerNextMessageBox(IDOK);
    Leave();
    const test::ShownMessageBox* shown = test::LastMessageBox();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->caption, L"Kestra Reelforge");
    EXPECT_EQ(shown->text, L"Please enter a number between 1 and 5.");
    // The empty field is filled as well as reported: 0 lies outside 1 to 5, so the nearest limit
    // is used.
    EXPECT_EQ(Text(edit), L"1");
}

TEST_F(MaskedEditTest, RefocusWhenAllowed) {
    CAMSNumericEdit edit(9, 0);
    edit.ChangeFlags(0x0010, 0);
    Make(edit, L"150");
    edit.SetValueRange(0, 100);
    // Leave gives the focus to the parent and runs the messages; by the time it returns, the field
    // has to have it back.
    Leave();
    EXPECT_EQ(CWnd::GetFocus(), &edit);
}

TEST_F(MaskedEditTest, CommaLocaleSymbols) {
    const char* saved = std::getenv("LC_ALL");
    // A copy is needed, since changing the variable can invalidate the pointer from getenv. The
    // pointer itself is used later only to tell an unset variable from an empty one.
    const std::string keep = saved ? saved : "";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    wchar_t point[4]{};
    // The returned length includes the terminator, so 2 means exactly one character. This is how
    // the test finds out whether the German locale is installed.
    const bool german =
        GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, point, 4) == 2 && point[0] == L',';
    if (german) {
        // The control takes its symbols when it is constructed, so the locale has to be switched
        // first.
        CAMSNumericEdit edit(9, 2);
        EXPECT_EQ(edit.decimalPoint, L',');
        EXPECT_EQ(edit.groupSeparator, L'.');
        Make(edit, L"12,5");
        EXPECT_EQ(Text(edit), L"12,5");
        EXPECT_DOUBLE_EQ(edit.GetValue(), 12.5) << "read in standard form";
        edit.SetWindowText(L"3.25");
        EXPECT_EQ(Text(edit), L"325") << "'.' is no point here";
    }
    // The clash rule: a locale whose point and separator agree.
    setenv("LC_ALL", "C", 1);
    {
        CAMSNumericEdit edit(9, 2);
        EXPECT_EQ(edit.decimalPoint, L'.');
        EXPECT_EQ(edit.groupSeparator, L',') << "C has no separator: the default stays";
    }
    // The environment belongs to the whole process, so later tests would otherwise run under the C
    // locale.
    if (saved)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
    // The skip comes last because it leaves the test at once: the C check and the restoring above
    // have to run in either case.
    if (!german)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
}

TEST_F(MaskedEditTest, CommaPointRules) {
    // The rules under a locale whose point is a comma, set directly where no such locale is
    // installed.
    CAMSNumericEdit edit(9, 2);
    // Both symbols are set before Make, since the starting text is normalised with them and "12,5"
    // needs the comma as its point.
    edit.decimalPoint = L',';
    edit.groupSeparator = L'.';
    Make(edit, L"12,5");
    EXPECT_EQ(Text(edit), L"12,5");
    EXPECT_DOUBLE_EQ(edit.GetValue(), 12.5);
    edit.SetWindowText(L"3.25");
    EXPECT_EQ(Text(edit), L"325");
    edit.SetSel(1, 1);
    Type(edit, L',');
    EXPECT_EQ(Text(edit), L"3,25");
    edit.SetValueRange(0, 2.5);
    EXPECT_EQ(edit.FormatNumber(2.5, true).str(), L"2,5");
    // 3,25 is already above the new maximum, so stepping up brings it down to 2,5.
    edit.SendMessage(WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(Text(edit), L"2,50") << "stepped, clamped and cut to two decimals";
}

TEST(MaskedEditColours, LightenCaps) {
    // Each channel is raised on its own: 10 becomes 110, 200 stops at 255 instead of reaching 300,
    // and 155 lands exactly on 255.
    EXPECT_EQ(LightenColor(RGB(10, 200, 155), 100), RGB(110, 255, 255));
    EXPECT_EQ(LightenColor(RGB(0, 0, 0), 100), RGB(100, 100, 100));
}

TEST_F(MaskedEditTest, DisabledIsLighterAndReadOnly) {
    CAMSNumericEdit edit(9, 0);
    edit.textColor = RGB(20, 30, 40);
    edit.SetFillColor(RGB(50, 60, 70));
    Make(edit, L"8888");
    // The text is right-aligned, so this corner shows only the fill colour.
    EXPECT_EQ(Pixel(edit.GetSafeHwnd(), 3, 3), RGB(50, 60, 70));
    edit.EnableWindow(FALSE);
    EXPECT_EQ(edit.enabled, 0);
    EXPECT_TRUE(edit.GetStyle() & ES_READONLY);
    // Windows asks the parent for a read-only or disabled edit's colours with this message.
    // Sending it by hand leaves the chosen colour in the context, where it can be read: each
    // channel of the text colour plus 100.
    CDC* dc = edit.GetDC();
    parent.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc->GetSafeHdc()),
                       reinterpret_cast<LPARAM>(edit.GetSafeHwnd()));
    EXPECT_EQ(dc->GetTextColor(), RGB(120, 130, 140));
    edit.ReleaseDC(dc);
    // A message sent directly reaches even a disabled window, so it is the read-only style that
    // has to stop the digit.
    Type(edit, L'1');
    EXPECT_EQ(Text(edit), L"8888") << "read-only";
}

TEST_F(MaskedEditTest, RunTimeClasses) {
    CAMSIntegerEdit edit;
    EXPECT_STREQ(edit.GetRuntimeClass()->m_lpszClassName, "CAMSIntegerEdit");
    EXPECT_TRUE(edit.IsKindOf(RUNTIME_CLASS(CQorEdit)));
    EXPECT_TRUE(edit.IsKindOf(RUNTIME_CLASS(CEdit)));
    EXPECT_TRUE(edit.IsKindOf(RUNTIME_CLASS(CWnd)));
    CWnd plain;
    EXPECT_FALSE(plain.IsKindOf(RUNTIME_CLASS(CEdit)));
    EXPECT_EQ(CRuntimeClass::FromName("CQorEdit"), RUNTIME_CLASS(CQorEdit));
    // The class can be found by name but not created through its runtime class, so the result is
    // null.
    EXPECT_EQ(RUNTIME_CLASS(CQorEdit)->CreateObject(), nullptr);
    // The caller owns what the factory returns. The two factories differ in the decimals they
    // allow, 0 and 4.
    std::unique_ptr<CAMSIntegerEdit> made(CreateIntegerValueEdit());
    EXPECT_EQ(made->wholeDigitLimit, 9);
    EXPECT_EQ(made->decimalDigitLimit, 0);
    std::unique_ptr<CAMSNumericEdit> decimal(CreateDecimalValueEdit());
    EXPECT_EQ(decimal->decimalDigitLimit, 4);
}
