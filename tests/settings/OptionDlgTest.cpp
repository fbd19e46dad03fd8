/*
 * Drives the Options dialog through its windows with simulated keys and clicks, then compares
 * field texts, the page shown, dialog results and the timing values. Tests that look at the dialog
 * between steps open it modeless; those about closing it hand a script to Answer and then call
 * DoModal. Field edits reach the timing group only through OK, and the registry only through
 * SaveAll, so the tests look at these places separately. Values that a page should show are set
 * before its dialog is created.
 */
#include "settings/OptionDlg.h"

#include "settings/OptionPageText.h"
#include "shell/MultiLanguage.h"
#include "tests/settings/DialogFixture.h"

#include <clocale>
#include <fstream>
#include <vector>

namespace {

using namespace rf::mfc;

// Rows of the Duration page, top to bottom.
enum Row { kTransition, kImage, kCaption, kAnimation, kFreezeFrame, kMosaic };

// Holds one modeless dialog and helpers that address a field by its Row number. The helpers need
// live windows, so a test calls Open before using them; modal tests leave this member unopened and
// make their own dialog.
class OptionDlgTest : public DialogTest {
protected:
    // The dialog made modeless, so that a test can drive it between its own steps.
    void Open() {
        // A failed assertion here returns from Open only; the calling test carries on.
        ASSERT_TRUE(dialog.Create(COptionDlg::IDD, nullptr));
        dialog.ShowWindow(SW_SHOW);
        test::PumpMessages();
    }
    void TearDown() override {
        // The handle is null in tests that never called Open. The window is destroyed before the
        // base fixture is taken down.
        if (dialog.GetSafeHwnd())
            dialog.DestroyWindow();
        DialogTest::TearDown();
    }
    CTimingOptionDlg& Page() { return dialog.DurationPage(); }
    // Focus into the row's field, select its text and type over it.
    void TypeInto(int row, const wchar_t* text) {
        CRFNumberEdit& edit = Page().Edit(row);
        edit.SetFocus();
        edit.SetSel(0, -1);
        // The number field swallows Delete: Backspace clears the selection.
        Type(*text ? text : L"\b");
    }
    // Leaves the field by moving the focus to the next row's (or the first) field.
    void Leave(int row) {
        // Losing the focus is what makes a field check its value, so any other field serves as the
        // target. The last row has no field below it and goes to the first.
        Page().Edit(row == kMosaic ? kTransition : row + 1).SetFocus();
        test::PumpMessages();
    }
    void ClickSpin(int row, bool up) {
        CSpinButton& spin = Page().Spin(row);
        CRect client;
        spin.GetClientRect(&client);
        // Aims at the middle of the button, 3 pixels inside its top or bottom edge, to hit the up
        // or the down arrow.
        Click(ScreenPoint(spin, client.Width() / 2, up ? 3 : client.Height() - 3));
    }
    // Changes one timing value of the group in memory, picked by member pointer. Tests that also
    // need it in the registry call SaveAll afterwards.
    void SetDuration(double CTimingDefaults::*field, double seconds) {
        WithGroup<CTimingOptions>(options->GetTimingOptions(),
                                  [&](CTimingOptions& timing) { timing.*field = seconds; });
    }
    double Duration(double CTimingDefaults::*field) {
        // No valid duration is negative, so a value that was never read shows up as -1 in the
        // comparison.
        double seconds = -1;
        WithGroup<CTimingOptions>(options->GetTimingOptions(),
                                  [&](CTimingOptions& timing) { seconds = timing.*field; });
        return seconds;
    }

    COptionDlg dialog;
};

// Whole numbers are written without decimals and others with two, so 1.999999999 becomes "2.00"
// and not "2". Reading skips leading blanks, takes the longest number at the start and gives 0
// when there is none: "  -1.25x" reads as -1.25 and "abc" as 0.
TEST_F(OptionDlgTest, NumbersAreWrittenAndReadTheSameWayInEveryLocale) {
    // A locale with a decimal comma, when the system has one, must change nothing.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the next setlocale call may overwrite the text behind the returned
    // pointer.
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const struct {
        double value;
        const wchar_t* text;
    } written[] = {
        {2.0, L"2"}, {2.5, L"2.50"}, {0.1, L"0.10"}, {60, L"60"}, {1.999999999, L"2.00"}};
    for (const auto& c : written) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FormatOptionNumber(c.value), CString(c.text));
    }
    const struct {
        const wchar_t* text;
        double value;
    } read[] = {{L"2.5", 2.5}, {L"  -1.25x", -1.25}, {L"7", 7},  {L"", 0},
                {L"abc", 0},   {L".5", 0.5},         {L"+3", 3}, {L"1e1", 10}};
    for (const auto& c : read) {
        SCOPED_TRACE(WideToUtf8(c.text));
        EXPECT_DOUBLE_EQ(ParseOptionNumber(c.text), c.value);
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(OptionDlgTest, OpensOnTheDurationPageWithDurationSelectedAndTheStoredValues) {
    // Set before Open, so that the page is created with these values: 2.0 should show as "2" and
    // 2.5 as "2.50".
    SetDuration(&CTimingDefaults::transitionDuration, 2.0);
    SetDuration(&CTimingDefaults::captionDuration, 2.5);
    Open();
    EXPECT_TRUE(Page().IsWindowVisible());
    CLinkGroupList& tree = dialog.TreePane().TaskPanel();
    ASSERT_EQ(tree.GetGroupCount(), 2);
    ASSERT_EQ(tree.GetAt(0)->GetItemCount(), 4);
    ASSERT_EQ(tree.GetAt(1)->GetItemCount(), 1);
    const struct {
        int group, item;
        const wchar_t* caption;
        int identifier;
    } links[] = {{0, 0, L"Duration", COptionDlg::kPageDuration},
                 {0, 1, L"Advanced", COptionDlg::kPageAdvanced},
                 {0, 2, L"Watermark", COptionDlg::kPageWatermark},
                 {0, 3, L"Snapshots", COptionDlg::kPageSnapshots},
                 {1, 0, L"Default Display Area Settings", COptionDlg::kPageDisplayArea}};
    for (const auto& link : links) {
        SCOPED_TRACE(WideToUtf8(link.caption));
        const CLinkGroupItem* item = tree.GetAt(link.group)->GetAt(link.item);
        EXPECT_EQ(item->GetCaption(), CString(link.caption));
        EXPECT_EQ(item->GetID(), link.identifier);
        EXPECT_EQ(item->IsItemSelected(), link.group == 0 && link.item == 0);
    }
    // Walks the first group's pages by number, which relies on their identifiers being consecutive
    // from Duration to Snapshots.
    for (int id = COptionDlg::kPageDuration; id <= COptionDlg::kPageSnapshots; ++id)
        EXPECT_EQ(dialog.PageWindow(id)->IsWindowVisible(), id == COptionDlg::kPageDuration);
    EXPECT_EQ(tree.GetAt(1)->GetCaption(), CString(L"Display"));
    EXPECT_EQ(TextOf(Page().Edit(kTransition)), CString(L"2"));
    EXPECT_EQ(TextOf(Page().Edit(kCaption)), CString(L"2.50"));
    EXPECT_EQ(TextOf(Page().Edit(kImage)), CString(L"5"));
    EXPECT_EQ(TextOf(Page().Label(kFreezeFrame)), CString(L"Freeze Frames:"));
    EXPECT_EQ(TextOf(dialog), CString(L"Options"));
}

TEST_F(OptionDlgTest, SizesFollowTheScale) {
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        UseScale(dpi);
        // The factor is 1 at 96 dpi and 2 at 192, so the expected sizes below are the 96 dpi ones
        // multiplied: a width of 545 becomes 1090.
        const int k = dpi / 96;
        // A fresh dialog in each round, created after the scale is set, so that its layout is
        // worked out at that scale.
        COptionDlg scaled;
        ASSERT_TRUE(scaled.Create(COptionDlg::IDD, nullptr));
        scaled.ShowWindow(SW_SHOW);
        test::PumpMessages();
        CRect window, pane, page, row1, row6;
        scaled.GetWindowRect(&window);
        scaled.TreePane().GetWindowRect(&pane);
        scaled.DurationPage().GetWindowRect(&page);
        // Window rectangles come in screen coordinates. The pane and the page are converted to the
        // dialog's client area, the two fields further down to the page's own.
        scaled.ScreenToClient(&pane);
        scaled.ScreenToClient(&page);
        scaled.DurationPage().Edit(kTransition).GetWindowRect(&row1);
        scaled.DurationPage().Edit(kMosaic).GetWindowRect(&row6);
        scaled.DurationPage().ScreenToClient(&row1);
        scaled.DurationPage().ScreenToClient(&row6);
        EXPECT_EQ(window.Width(), 545 * k);
        EXPECT_EQ(window.Height(), 419 * k);
        EXPECT_EQ(pane.Width(), 180 * k);
        EXPECT_EQ(pane.left, 15 * k);
        EXPECT_EQ(pane.top, 45 * k);
        // Pages from under the title strip, right of the tree: 15 + 180 + 15.
        EXPECT_EQ(page.top, 30 * k);
        EXPECT_EQ(page.left, 210 * k);
        // The right edge leaves the same margin of 15 as the left side: 545 - 15 = 530, which
        // makes the page 320 wide.
        EXPECT_EQ(page.right, 530 * k);
        // Row fields at x 22 + 100 + 9, 50 wide; tops 43 and 223.
        EXPECT_EQ(row1, CRect(131 * k, 43 * k, 181 * k, 67 * k));
        // The rows are 36 apart, so the sixth starts at 43 + 5 * 36 = 223.
        EXPECT_EQ(row6.top, 223 * k);
        scaled.DestroyWindow();
    }
}

TEST_F(OptionDlgTest, ShowPageShowsOnlyKnownPagesAndTheTreeLinkShowsDuration) {
    Open();
    dialog.ShowPage(COptionDlg::kPageAdvanced);
    EXPECT_FALSE(Page().IsWindowVisible());
    // The list highlights the page shown, and only it.
    const auto selected = [&] {
        // Gathers the selected links of all groups, so a highlight left behind on an earlier page
        // would show as a second number.
        std::vector<int> ids;
        CLinkGroupList& list = dialog.TreePane().TaskPanel();
        for (int g = 0; g < list.GetGroupCount(); ++g)
            for (int i = 0; i < list.GetAt(g)->GetItemCount(); ++i)
                if (list.GetAt(g)->GetAt(i)->IsItemSelected())
                    ids.push_back(list.GetAt(g)->GetAt(i)->GetID());
        return ids;
    };
    EXPECT_EQ(selected(), std::vector<int>{COptionDlg::kPageAdvanced});
    dialog.ShowPage(COptionDlg::kPageDisplayArea);
    EXPECT_EQ(selected(), std::vector<int>{COptionDlg::kPageDisplayArea});
    // Neither 7 nor -1 names a page, and asking for them must not bring the Duration page back.
    dialog.ShowPage(7);
    EXPECT_FALSE(Page().IsWindowVisible());
    dialog.ShowPage(-1);
    EXPECT_FALSE(Page().IsWindowVisible());
    CLinkGroupList& tree = dialog.TreePane().TaskPanel();
    // The link's rectangle is relative to the tree, so ScreenPoint turns its centre into the point
    // to click.
    const CRect link = tree.GetAt(0)->GetAt(0)->GetRect();
    Click(ScreenPoint(tree, link.CenterPoint().x, link.CenterPoint().y));
    EXPECT_TRUE(Page().IsWindowVisible());
    EXPECT_EQ(selected(), std::vector<int>{COptionDlg::kPageDuration});
}

TEST_F(OptionDlgTest, TypingOutOfRangeShowsTheHintAtTheFieldCornerAndLeavingClamps) {
    Open();
    // Puts the fixture's tip window in place of the dialog's own, so that the test can read its
    // text and position.
    dialog.SetTipWindow(&tip);
    // The row's range is 0.10 to 5, so 7 brings up the hint while the text is still being typed.
    // The field itself is corrected only on leaving.
    TypeInto(kTransition, L"7");
    EXPECT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(tip.GetText(), CString(L"Please enter a number between 0.10 and 5"));
    EXPECT_EQ(tip.GetTitle(), CString(L""));
    CRect field, shown;
    Page().Edit(kTransition).GetWindowRect(&field);
    tip.GetWindowRect(&shown);
    // The hint's top left corner sits on the field's top right corner.
    EXPECT_EQ(shown.TopLeft(), CPoint(field.right, field.top));
    Leave(kTransition);
    EXPECT_EQ(TextOf(Page().Edit(kTransition)), CString(L"5"));
    EXPECT_FALSE(tip.IsWindowVisible());

    // An empty field and ".." count as 0 and are raised to the minimum, 0.10. A value within the
    // range is kept but rewritten in the option format, so 12.5 comes back as "12.50".
    const struct {
        int row;
        const wchar_t* typed;
        const wchar_t* left;
    } cases[] = {{kImage, L"", L"0.10"},       {kImage, L"61", L"60"},
                 {kCaption, L"0.05", L"0.10"}, {kMosaic, L"12.5", L"12.50"},
                 {kAnimation, L"3", L"3"},     {kFreezeFrame, L"..", L"0.10"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "row " << c.row << " typed '" << WideToUtf8(c.typed) << "'");
        TypeInto(c.row, c.typed);
        Leave(c.row);
        EXPECT_EQ(TextOf(Page().Edit(c.row)), CString(c.left));
    }
}

TEST_F(OptionDlgTest, OnlyDigitsPointAndBackspaceCanBeTyped) {
    Open();
    // The letters, the minus sign and the comma are dropped one by one and the rest closes up: 1,
    // 2, point and 5 give "12.5".
    TypeInto(kImage, L"1a-b,2.5");
    EXPECT_EQ(TextOf(Page().Edit(kImage)), CString(L"12.5"));
}

// A click adds or subtracts one and then clamps to the row's range: 59.5 up would be 60.5 and
// becomes 60. A start already above the maximum is left alone rather than pulled down, so 70 stays
// 70.
TEST_F(OptionDlgTest, SpinArrowsStepByOneWithinTheRowsRange) {
    Open();
    const struct {
        int row;
        const wchar_t* start;
        bool up;
        const wchar_t* after;
    } cases[] = {
        {kAnimation, L"4.5", true, L"5"},     // 5.5 clamped
        {kAnimation, L"0.1", false, L"0.10"}, // -0.9 clamped
        {kAnimation, L"1.25", true, L"2.25"}, //
        {kImage, L"70", true, L"70"},         // above the maximum: nothing
        {kImage, L"59.5", true, L"60"},       //
        {kTransition, L"3", false, L"2"},     //
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " from " << WideToUtf8(c.start));
        // Sets the text without typing or leaving the field, so that an out-of-range start such as
        // 70 is still there when the arrow is clicked.
        Page().Edit(c.row).SetWindowText(c.start);
        ClickSpin(c.row, c.up);
        EXPECT_EQ(TextOf(Page().Edit(c.row)), CString(c.after));
    }
}

// A step starts from the text in the field, not from the spin's own position. The spin's limits
// are whole numbers, 0 and 5 for a field that runs from 0.10 to 5, so they cannot stand for the
// field's range.
TEST_F(OptionDlgTest, TheSpinsOwnLimitsNeverStopTheFieldsSteps) {
    Open();
    int lower = -1, upper = -1;
    Page().Spin(kTransition).GetRange32(lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 5);
    Page().Edit(kTransition).SetWindowText(L"1");
    // Up past the spin's own upper end: the field stops at its maximum.
    for (int i = 0; i < 8; ++i)
        ClickSpin(kTransition, true);
    EXPECT_EQ(TextOf(Page().Edit(kTransition)), CString(L"5"));
    // With the spin at its end, a smaller typed value still steps up.
    Page().Edit(kTransition).SetWindowText(L"1");
    // The eight clicks left the spin at its upper end. If the step came from the spin's position,
    // this click would do nothing.
    ClickSpin(kTransition, true);
    EXPECT_EQ(TextOf(Page().Edit(kTransition)), CString(L"2"));
    // And down past its lower end the field stops at the minimum.
    for (int i = 0; i < 8; ++i)
        ClickSpin(kTransition, false);
    // From 2 the clicks give 1, then 0 raised to 0.10, and the remaining ones stay there.
    EXPECT_EQ(TextOf(Page().Edit(kTransition)), CString(L"0.10"));
    Page().Edit(kTransition).SetWindowText(L"4");
    ClickSpin(kTransition, false);
    EXPECT_EQ(TextOf(Page().Edit(kTransition)), CString(L"3"));
}

TEST_F(OptionDlgTest, OkStoresThePagesAndCancelStoresNothing) {
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // The OK round leaves 2.5 in the group, so the caption duration is put back to 4 before
        // each round.
        SetDuration(&CTimingDefaults::captionDuration, 4);
        COptionDlg modal;
        // The script is handed over before DoModal, which does not return until the dialog is
        // closed. It therefore has to end with a click that closes it.
        Answer(modal, [&] {
            modal.DurationPage().Edit(kCaption).SetWindowText(L"2.5");
            modal.DurationPage().Edit(kImage).SetWindowText(L"12");
            EXPECT_DOUBLE_EQ(Duration(&CTimingDefaults::captionDuration), 4); // not yet
            Click(ok ? modal.OkButton() : modal.CancelButton());
        });
        EXPECT_EQ(modal.DoModal(), ok ? IDOK : IDCANCEL);
        EXPECT_DOUBLE_EQ(Duration(&CTimingDefaults::captionDuration), ok ? 2.5 : 4);
        EXPECT_DOUBLE_EQ(Duration(&CTimingDefaults::imageDuration), ok ? 12 : 5);
        if (ok) {
            options->SaveAll();
            DWORD stored = 0;
            ASSERT_TRUE(ReadDword(L"CaptionDuration", stored));
            // Durations are held in seconds but stored as whole milliseconds: 2.5 becomes 2500.
            EXPECT_EQ(stored, 2500u);
        }
        // Undoes the 12 stored by the OK round, since the Cancel round expects to find 5.
        SetDuration(&CTimingDefaults::imageDuration, 5);
    }
}

TEST_F(OptionDlgTest, EnterOnOkOrCancelActsAsTheButtonAndEscapeCancels) {
    const struct {
        const char* what;
        UINT key;
        int focus; // 0 OK, 1 Cancel, 2 Reset
        int result;
    } cases[] = {{"Enter on OK", VK_RETURN, 0, IDOK},
                 {"Enter on Cancel", VK_RETURN, 1, IDCANCEL},
                 {"Escape on Reset", VK_ESCAPE, 2, IDCANCEL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        COptionDlg modal;
        Answer(modal, [&] {
            // The changed field shows which way the dialog ended: 9 reaches the group only if the
            // key acted as OK.
            modal.DurationPage().Edit(kImage).SetWindowText(L"9");
            CWnd* focus = c.focus == 0   ? static_cast<CWnd*>(&modal.OkButton())
                          : c.focus == 1 ? static_cast<CWnd*>(&modal.CancelButton())
                                         : static_cast<CWnd*>(&modal.ResetButton());
            focus->SetFocus();
            Key(c.key);
        });
        EXPECT_EQ(modal.DoModal(), c.result);
        EXPECT_DOUBLE_EQ(Duration(&CTimingDefaults::imageDuration), c.result == IDOK ? 9 : 5);
        SetDuration(&CTimingDefaults::imageDuration, 5);
    }
}

TEST_F(OptionDlgTest, EnterAndEscapeInAFieldCloseNothingAndTheCloseButtonCancels) {
    COptionDlg modal;
    bool openAfterEnter = false;
    bool openAfterEscape = false;
    Answer(modal, [&] {
        modal.DurationPage().Edit(kImage).SetFocus();
        Key(VK_RETURN);
        // Noted inside the script and checked after DoModal. ContinueModal stays true until
        // something asks the modal loop to end, so it tells whether the key closed the dialog.
        openAfterEnter = modal.ContinueModal() != FALSE;
        // The number field keeps Escape to itself, as it keeps Tab and Delete.
        Key(VK_ESCAPE);
        openAfterEscape = modal.ContinueModal() != FALSE;
        Click(modal.CloseButton());
    });
    EXPECT_EQ(modal.DoModal(), IDCANCEL);
    EXPECT_TRUE(openAfterEnter);
    EXPECT_TRUE(openAfterEscape);
}

TEST_F(OptionDlgTest, ResetReloadsTheDefaultsInMemoryOnlyAndTwiceIsOnce) {
    SetDuration(&CTimingDefaults::transitionDuration, 3);
    SetDuration(&CTimingDefaults::annotationDuration, 20);
    // Puts 3 seconds into the registry, so that the last check can tell a reset in memory from one
    // that was saved.
    options->SaveAll();
    COptionDlg modal;
    CString afterOnce, afterTwice, mosaic;
    Answer(modal, [&] {
        // An edit not yet taken over. Reset must replace it with the default 2, not with the
        // stored 3.
        modal.DurationPage().Edit(kTransition).SetWindowText(L"4");
        Click(modal.ResetButton());
        afterOnce = TextOf(modal.DurationPage().Edit(kTransition));
        Click(modal.ResetButton());
        afterTwice = TextOf(modal.DurationPage().Edit(kTransition));
        mosaic = TextOf(modal.DurationPage().Edit(kMosaic));
        // Reset leaves the dialog open, so the script still has to cancel it. Cancelling does not
        // undo the reset: the group holds 2 afterwards.
        EXPECT_TRUE(modal.ContinueModal());
        Click(modal.CancelButton());
    });
    EXPECT_EQ(modal.DoModal(), IDCANCEL);
    EXPECT_EQ(afterOnce, CString(L"2"));
    EXPECT_EQ(afterTwice, CString(L"2"));
    EXPECT_EQ(mosaic, CString(L"5"));
    // Reset in memory, not written until the next save.
    EXPECT_DOUBLE_EQ(Duration(&CTimingDefaults::transitionDuration), 2);
    DWORD stored = 0;
    ASSERT_TRUE(ReadDword(L"TransitionDuration", stored));
    EXPECT_EQ(stored, 3000u);
}

// The two limits are put into the text at "%.2f" and "%d", and everything else is copied as it
// stands. Given to a printf function, the spare "%s" and "%n" would read and write through
// arguments nobody passed.
TEST_F(OptionDlgTest, RangeHintsFromTheLanguageFileAreNeverFormats) {
    const std::string path = folder.File("hints.ini");
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // language module reads it.
    std::ofstream(path) << "[OptionTiming]\n"
                           "IDS_TIMING_TOOLTIP_FLOAT_INT=Von %.2f bis %d %s %n 100%\n";
    auto language = std::make_shared<CMultiLanguage>();
    language->UseTextFile(CString(Utf8ToWide(path).c_str()));
    SetMultiLanguage(language);
    EXPECT_EQ(CTimingOptionDlg::RangeHint(kImage), CString(L"Von 0.10 bis 60 %s %n 100%"));
    // The module is shared by the application. Null puts the built-in one back, which the next
    // check relies on for the English text and later tests need as well.
    SetMultiLanguage(nullptr);
    EXPECT_EQ(CTimingOptionDlg::RangeHint(kTransition),
              CString(L"Please enter a number between 0.10 and 5"));
}

} // namespace
