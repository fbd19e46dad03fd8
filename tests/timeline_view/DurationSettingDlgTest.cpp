// The duration dialog: its conversions and range texts, then the dialog driven as the user
// drives it: the key filter, the range tip and OK's state, leaving the edit, the arrows at the
// bounds, OK's answer with and without the mixed flag, Enter, and the freeze-frame layout.
#include "timeline_view/DurationSettingDlg.h"

#include "document/AppServices.h"
#include "platform/mfc/WinApp.h"
#include "tests/settings/DialogFixture.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Leaves the frame rate at its default, which the expectations below take as 30: 15 frames are
// half a second.
CTimeStamp Seconds(int seconds, int frames = 0) {
    return CTimeStamp(seconds, frames);
}

TEST(DurationConversion, TypedNumbersBecomeNormalisedTimesAt30) {
    const struct {
        double typed;
        CTimeStamp expected;
    } cases[] = {
        {0.5, Seconds(0, 15)},      {2.99, Seconds(3)}, {3.99, Seconds(4)},
        {4.0, Seconds(4)},          {1.01, Seconds(1)}, {1.02, Seconds(1, 1)},
        {9.5, Seconds(9, 15)},      {0.0, Seconds(0)},  {-0.7, Seconds(0, -20)},
        {1e12, Seconds(INT32_MAX)},
    };
    for (const auto& c : cases) {
        const CTimeStamp got = CDurationSettingDlg::ToDuration(c.typed);
        EXPECT_EQ(got, c.expected) << c.typed << " gave " << got.seconds << " s " << got.frames;
    }
}

TEST(DurationConversion, ShownWithTwoDecimalsAndCheckedForForm) {
    EXPECT_EQ(CDurationSettingDlg::FormatDuration(Seconds(0, 15)), CString(L"0.50"));
    EXPECT_EQ(CDurationSettingDlg::FormatDuration(Seconds(4)), CString(L"4.00"));
    // The time's own rate counts: 12 frames at 25 a second are 0.48 s, where 30 would give 0.40.
    EXPECT_EQ(CDurationSettingDlg::FormatDuration(CTimeStamp(2, 12, 0, 25)), CString(L"2.48"));
    EXPECT_EQ(CDurationSettingDlg::FormatDuration(Seconds(0, 1)), CString(L"0.03"));
    // A trailing point passes, since it is what the edit holds halfway through typing "1.5"; a
    // leading point, a second point or no text does not.
    const struct {
        const wchar_t* text;
        bool wellFormed;
    } forms[] = {{L"", false},  {L".5", false}, {L"1.2.3", false},
                 {L"1.", true}, {L"12", true},  {L"0.50", true}};
    for (const auto& f : forms)
        EXPECT_EQ(CDurationSettingDlg::IsWellFormed(f.text), f.wellFormed) << f.text;
    EXPECT_DOUBLE_EQ(CDurationSettingDlg::ReadNumber(L"2.5"), 2.5);
    // Lengths are compared as time, not field by field: the rates may differ, and 3 s with 30
    // frames equals 4 s.
    EXPECT_TRUE(CDurationSettingDlg::IsSameLength(Seconds(4), CTimeStamp(4, 0, 0, 25)));
    EXPECT_TRUE(CDurationSettingDlg::IsSameLength(Seconds(3, 30), Seconds(4)));
    EXPECT_FALSE(CDurationSettingDlg::IsSameLength(Seconds(4), Seconds(4, 1)));
}

// Each bound is formatted on its own: a whole number of seconds drops its decimals, any other
// keeps two, so one frame reads 0.03.
TEST(DurationConversion, TheRangeTipTextFollowsWhichBoundIsWhole) {
    const struct {
        CTimeStamp low, high;
        const wchar_t* text;
    } cases[] = {
        {Seconds(1), Seconds(10), L"Please enter a number between 1 and 10"},
        {Seconds(1), Seconds(9, 15), L"Please enter a number between 1 and 9.50"},
        {Seconds(0, 15), Seconds(10), L"Please enter a number between 0.50 and 10"},
        {Seconds(0, 1), Seconds(9, 15), L"Please enter a number between 0.03 and 9.50"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDurationSettingDlg::RangeTipText(c.low, c.high), CString(c.text));
}

// Runs the real dialog modally with a script acting on it from inside, and gives it a main window
// and tip window to show its range tip in.
class DurationDlgTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The tip window is the main frame's: the tip's owner stands in for the frame.
        app.m_pMainWnd = &tipOwner;
        SetMainFrameTipWindow(&tip);
    }
    // Takes back the shared tip pointer and the main window before the base class cleans up, so
    // neither is left set for the next test.
    void TearDown() override {
        SetMainFrameTipWindow(nullptr);
        app.m_pMainWnd = nullptr;
        DialogTest::TearDown();
    }
    // The dialog modal with the script run inside it; its result.
    INT_PTR Run(CDurationSettingDlg& dialog,
                const std::function<void(CDurationSettingDlg&)>& script) {
        // The script has to be in place first, because DoModal returns only once the dialog is
        // closed. For the same reason the scripts end with a click or a key that closes it.
        Answer(dialog, [&] { script(dialog); });
        return dialog.DoModal();
    }
    void ClickSpin(CSpinButton& spin, bool up) {
        CRect client;
        spin.GetClientRect(&client);
        // Aims 3 pixels inside the top or bottom edge, at mid-width, to land on the upper or the
        // lower arrow.
        Click(ScreenPoint(spin, client.Width() / 2, up ? 3 : client.Height() - 3));
    }
    static CRect RectOf(const CWnd& dlg, const CWnd& control) {
        CRect rect;
        control.GetWindowRect(&rect);
        // Window rectangles come in screen coordinates; in the dialog's own, the expected numbers
        // do not depend on where it opens.
        dlg.ScreenToClient(&rect);
        return rect;
    }

    CWinApp app{L"test_timeline_view"};
};

TEST_F(DurationDlgTest, OpensWithItsTextsSizeAndTheCurrentDuration) {
    // The arguments are the mixed-durations flag, the current duration, and the lowest and highest
    // allowed.
    CDurationSettingDlg dialog(0, Seconds(4), Seconds(0, 15), Seconds(9, 15));
    const INT_PTR result = Run(dialog, [&](CDurationSettingDlg& dlg) {
        EXPECT_EQ(TextOf(dlg), CString(L"Duration Setting"));
        EXPECT_EQ(TextOf(dlg.DurationEdit()), CString(L"4.00"));
        EXPECT_EQ(TextOf(dlg.OkButton()), CString(L"OK"));
        EXPECT_EQ(TextOf(dlg.CancelButton()), CString(L"Cancel"));
        EXPECT_EQ(::GetFocus(), dlg.OkButton().GetSafeHwnd());
        CRect window;
        dlg.GetWindowRect(&window);
        EXPECT_EQ(window.Width(), 266);
        EXPECT_EQ(window.Height(), 121);
        int low = -1, high = -1;
        dlg.Spin().GetRange32(low, high);
        // The spin's range is in whole seconds and wider than the real one: 0.5 s goes down to 0.
        // The exact bounds still hold for the text, as the arrow test shows.
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, 10) << "9.5 s rounds the top up";
        EXPECT_EQ(dlg.Spin().GetBuddy(), &dlg.DurationEdit());
        // The label ends left of the centre (later when its text needs more room), the edit
        // 16 further with the spin beside it; OK and Cancel around the centre.
        const CRect label = RectOf(dlg, dlg.Label());
        const CRect edit = RectOf(dlg, dlg.DurationEdit());
        EXPECT_GE(label.left, 8);
        // 133 is half the window's width of 266.
        EXPECT_GE(label.right, 133 - 8);
        // Left and right are taken from the label itself, so this checks only its top and bottom.
        EXPECT_EQ(CRect(label.left, 46, label.right, 70), label);
        EXPECT_EQ(edit.left, label.right + 16);
        // The edit is 74 wide unless a long label pushes it right; its right edge then stops at
        // 219, which leaves room for the 20-pixel spin.
        EXPECT_EQ(edit.right, std::min(edit.left + 74, 266 - 47));
        EXPECT_EQ(CRect(edit.left, 46, edit.right, 70), edit);
        EXPECT_EQ(RectOf(dlg, dlg.Spin()), CRect(edit.right, 46, edit.right + 20, 70));
        // OK and Cancel are 75 wide with 16 between them, so the middle of the gap, from 125 to
        // 141, is 133.
        EXPECT_EQ(RectOf(dlg, dlg.OkButton()), CRect(50, 86, 125, 106));
        EXPECT_EQ(RectOf(dlg, dlg.CancelButton()), CRect(141, 86, 216, 106));
        Click(dlg.CancelButton());
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(DurationDlgTest, LettersAreDroppedAndAnOutOfRangeNumberShowsTheTipUntilTheEditIsLeft) {
    CDurationSettingDlg dialog(0, Seconds(4), Seconds(0, 15), Seconds(10));
    Run(dialog, [&](CDurationSettingDlg& dlg) {
        // The letters never reach the text, so what remains is a number in range and brings no
        // tip.
        TypeInto(dlg.DurationEdit(), L"a1b.5");
        EXPECT_EQ(TextOf(dlg.DurationEdit()), CString(L"1.5"));
        EXPECT_FALSE(dlg.IsRangeTipShown());
        EXPECT_TRUE(dlg.OkButton().IsWindowEnabled());

        TypeInto(dlg.DurationEdit(), L"12");
        EXPECT_TRUE(dlg.IsRangeTipShown());
        // OK is off while the number is out of range, so a click cannot confirm it.
        EXPECT_FALSE(dlg.OkButton().IsWindowEnabled());
        EXPECT_EQ(tip.GetText(), CString(L"Please enter a number between 0.50 and 10"));
        EXPECT_TRUE(tip.GetTitle().IsEmpty());
        TypeInto(dlg.DurationEdit(), L"");
        EXPECT_TRUE(dlg.IsRangeTipShown()) << "an empty text is out of range";

        // Leaving the edit puts the initial duration back.
        TypeInto(dlg.DurationEdit(), L"0.2");
        EXPECT_FALSE(dlg.OkButton().IsWindowEnabled());
        // Any other control would do: it is the edit losing the focus that restores or rewrites
        // the text.
        dlg.CancelButton().SetFocus();
        rf::mfc::test::PumpMessages();
        EXPECT_EQ(TextOf(dlg.DurationEdit()), CString(L"4.00"));
        EXPECT_FALSE(dlg.IsRangeTipShown());
        EXPECT_TRUE(dlg.OkButton().IsWindowEnabled());
        // A number in range is written back with two decimals.
        TypeInto(dlg.DurationEdit(), L"2.99");
        dlg.CancelButton().SetFocus();
        rf::mfc::test::PumpMessages();
        // 2.99 s rounds to 90 frames, so the edit shows the time that will be used and not the
        // number typed.
        EXPECT_EQ(TextOf(dlg.DurationEdit()), CString(L"3.00"));
        Click(dlg.CancelButton());
    });
}

TEST_F(DurationDlgTest, TheArrowsStepBySecondsAndStopAtTheBounds) {
    CDurationSettingDlg dialog(0, Seconds(4), Seconds(0, 15), Seconds(10));
    Run(dialog, [&](CDurationSettingDlg& dlg) {
        // A second more than 9.5 would be 10.5, past the upper bound, so the first click gives
        // 10.00 and the second changes nothing.
        TypeInto(dlg.DurationEdit(), L"9.5");
        ClickSpin(dlg.Spin(), true);
        EXPECT_EQ(TextOf(dlg.DurationEdit()), CString(L"10.00"));
        EXPECT_EQ(::GetFocus(), dlg.Spin().GetSafeHwnd());
        ClickSpin(dlg.Spin(), true);
        EXPECT_EQ(TextOf(dlg.DurationEdit()), CString(L"10.00"));
        ClickSpin(dlg.Spin(), false);
        EXPECT_EQ(TextOf(dlg.DurationEdit()), CString(L"9.00"));
        // A second less than 0.8 would be negative; the text stops at the lower bound of 0.50, not
        // at the spin's own 0.
        TypeInto(dlg.DurationEdit(), L"0.8");
        ClickSpin(dlg.Spin(), false);
        EXPECT_EQ(TextOf(dlg.DurationEdit()), CString(L"0.50"));
        Click(dlg.OkButton());
    });
    // The duration is read after the dialog has closed: the object keeps its answer when the
    // window is gone.
    EXPECT_EQ(dialog.GetResultDuration(), Seconds(0, 15));
}

// IDOK tells the caller there is something to apply. 3.99 rounds to the initial 4 s, so it counts
// as unchanged and answers IDCANCEL. With the mixed flag, even the same 4 s is an answer, as the
// durations it would replace are not all alike. 2.02 s is 60.6 frames, rounded to 61: 2 s and 1
// frame.
TEST_F(DurationDlgTest, OkAnswersIdokOnlyForAChangedLengthOrMixedDurations) {
    const struct {
        int mixed;
        const wchar_t* typed; // null: untouched
        INT_PTR result;
        CTimeStamp duration;
    } cases[] = {
        {0, nullptr, IDCANCEL, Seconds(4)}, {1, nullptr, IDOK, Seconds(4)},
        {0, L"3.99", IDCANCEL, Seconds(4)}, {1, L"3.99", IDOK, Seconds(4)},
        {0, L"5.5", IDOK, Seconds(5, 15)},  {0, L"2.02", IDOK, Seconds(2, 1)},
    };
    for (const auto& c : cases) {
        CDurationSettingDlg dialog(c.mixed, Seconds(4), Seconds(1), Seconds(10));
        const INT_PTR result = Run(dialog, [&](CDurationSettingDlg& dlg) {
            if (c.typed)
                TypeInto(dlg.DurationEdit(), c.typed);
            Click(dlg.OkButton());
        });
        EXPECT_EQ(result, c.result) << c.mixed << " " << (c.typed ? c.typed : L"-");
        EXPECT_EQ(dialog.GetResultDuration(), c.duration) << (c.typed ? c.typed : L"-");
    }
}

// Enter acts by where the focus is and what the edit holds. On the edit, "6" is confirmed and an
// empty text cancels; "60" is replaced by the initial 4 s, which is no change, so it cancels too.
TEST_F(DurationDlgTest, EnterConfirmsAWellFormedTextAndCancelsOnCancelOrAnEmptyEdit) {
    const struct {
        const wchar_t* typed;
        bool onCancel;
        INT_PTR result;
        CTimeStamp duration;
    } cases[] = {
        {L"6", false, IDOK, Seconds(6)},
        {L"", false, IDCANCEL, Seconds(4)},
        {L"60", false, IDCANCEL, Seconds(4)}, // out of range: the initial value comes back
        {L"6", true, IDCANCEL, Seconds(4)},
    };
    for (const auto& c : cases) {
        CDurationSettingDlg dialog(0, Seconds(4), Seconds(1), Seconds(10));
        const INT_PTR result = Run(dialog, [&](CDurationSettingDlg& dlg) {
            TypeInto(dlg.DurationEdit(), c.typed);
            // The edit is left with a valid 6 in it, yet Enter on Cancel discards that, and the
            // result stays at 4 s.
            if (c.onCancel)
                dlg.CancelButton().SetFocus();
            Key(VK_RETURN);
        });
        EXPECT_EQ(result, c.result) << c.typed << " " << c.onCancel;
        EXPECT_EQ(dialog.GetResultDuration(), c.duration) << c.typed;
    }
}

TEST_F(DurationDlgTest, FreezeFrameModeHidesCancelAndCentresOk) {
    // The range runs from one frame to an hour, so the 3 s typed below is well inside it.
    CDurationSettingDlg dialog(0, Seconds(2), Seconds(0, 1), Seconds(3600));
    // Set before the dialog is run, so that it opens in this layout.
    dialog.SetFreezeFrameMode(1);
    const INT_PTR result = Run(dialog, [&](CDurationSettingDlg& dlg) {
        EXPECT_FALSE(dlg.CancelButton().IsWindowVisible());
        const CRect ok = RectOf(dlg, dlg.OkButton());
        // With an even width the halving below is exact, and the button's middle can fall right on
        // 133.
        EXPECT_EQ(ok.Width() % 2, 0);
        EXPECT_EQ(ok.left + ok.Width() / 2, 133);
        TypeInto(dlg.DurationEdit(), L"3");
        Click(dlg.OkButton());
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.GetResultDuration(), Seconds(3));
}

} // namespace
