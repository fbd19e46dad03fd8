// The Default Display Area Settings page driven as the user drives it: presets chosen from the
// list by mouse, sizes typed and stepped with the ratio locked or free, the lock clicked, and
// what OK and "Reset to Default" leave in the canvas group; stored sizes no field can hold.
#include "settings/CanvasSettingOptionDlg.h"

#include "platform/win/TextConversion.h"
#include "settings/CanvasOptions.h"
#include "shell/MultiLanguage.h"
#include "tests/settings/OptionPageFixture.h"

#include <fstream>

namespace {

using namespace rf::mfc;

// The list's entries, top to bottom.
enum Entry { k4K, k1080, k720, k480, kGif, kCustom };

// Two ways to drive the page: Open with Page() works on the dialog that the fixture keeps, for
// checks made while the page is showing, and OkAfter runs a separate modal dialog through to OK,
// for checks on what ends up in the group. Stored values must be written before either one opens
// the page.
class CanvasPageTest : public OptionPageTest {
protected:
    CCanvasSettingOptionDlg& Page() { return dialog.DisplayAreaPage(); }
    // The casts let a negative size through unchanged in its bits: -3 is stored as 0xFFFFFFFD.
    // Only the stored values are written here, so a test that stores again after an OK sets the
    // group's own fields through WithGroup as well.
    void Store(int width, int height, int lock) {
        StoreDword(L"Width", static_cast<DWORD>(width));
        StoreDword(L"Height", static_cast<DWORD>(height));
        StoreDword(L"LockRatio", static_cast<DWORD>(lock));
    }
    // The values are copied inside the callback, so callers compare a snapshot and do not hold on
    // to the group while they check it.
    CCanvasDefaults Group() {
        CCanvasDefaults values;
        WithGroup<CCanvasOptions>(options->GetCanvasOptions(),
                                  [&](CCanvasOptions& canvas) { values = canvas; });
        return values;
    }
    CString Width() { return TextOf(Page().WidthEdit()); }
    CString Height() { return TextOf(Page().HeightEdit()); }
    static CString Entry(CRFComboBox& box, int index) {
        CString text;
        box.GetLBText(index, text);
        return text;
    }
    // Opens the page, then OK; the group's values after it.
    CCanvasDefaults OkAfter(const std::function<void(CCanvasSettingOptionDlg&)>& edit) {
        // A dialog of its own for each call, so that a loop over cases never starts from the
        // controls of the case before.
        COptionDlg modal;
        // The edit runs while the dialog is up and before the OK click. Whatever a test wants from
        // the controls must be read inside the edit, because the dialog is gone when OkAfter
        // returns.
        RunModal(modal, [&] {
            modal.ShowPage(COptionDlg::kPageDisplayArea);
            edit(modal.DisplayAreaPage());
            Click(modal.OkButton());
        });
        return Group();
    }
};

TEST_F(CanvasPageTest, AStoredPresetSizeShowsItsEntryWithTheSizeControlsOff) {
    // Nothing is stored first, so this is also the check of the size the page starts from: 1920 x
    // 1080, the second entry.
    Open(COptionDlg::kPageDisplayArea);
    CRFComboBox& box = Page().PresetCombo();
    ASSERT_EQ(box.GetCount(), 6);
    // The order must match the Entry enumeration, whose values are used as list indexes in all the
    // tests here.
    const wchar_t* names[] = {L"4K (3840x2160)",    L"1080p HD (1920x1080)", L"720p HD (1280x720)",
                              L"480p HD (854x480)", L"GIF Size (480x270)",   L"Custom"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Entry(box, i), CString(names[i]));
    EXPECT_EQ(box.GetCurSel(), k1080);
    EXPECT_EQ(Width(), CString(L"1920"));
    EXPECT_EQ(Height(), CString(L"1080"));
    EXPECT_FALSE(Page().WidthEdit().IsWindowEnabled());
    EXPECT_FALSE(Page().HeightSpin().IsWindowEnabled());
    EXPECT_FALSE(Page().LockButton().IsWindowVisible());
    EXPECT_TRUE(Page().PromptMatchCheck().IsChecked());
    EXPECT_TRUE(Page().AlwaysMatchCheck().IsChecked());
    // These two limits decide the clamping, the undone steps and the rejected stored sizes in the
    // tests below.
    int lower = 0, upper = 0;
    Page().WidthSpin().GetRange32(lower, upper);
    EXPECT_EQ(lower, 52);
    EXPECT_EQ(upper, 4096);
}

TEST_F(CanvasPageTest, ALockedCustomSizeShowsTheLockAndItsBracket) {
    // No preset has this size, so the selection falls to Custom. The ratio is width over height:
    // 1000 / 500 = 2.0.
    Store(1000, 500, 1);
    Open(COptionDlg::kPageDisplayArea);
    EXPECT_EQ(Page().PresetCombo().GetCurSel(), kCustom);
    EXPECT_TRUE(Page().LockButton().IsWindowVisible());
    EXPECT_TRUE(Page().LockButton().IsChecked());
    EXPECT_TRUE(Page().IsLocked());
    EXPECT_DOUBLE_EQ(Page().Ratio(), 2.0);
    EXPECT_TRUE(Page().WidthEdit().IsWindowEnabled());
    // The bracket's middle bar: 12 right of the spins' edge, from the width row's top + 7.
    const auto& layout = Page().GetLayout();
    const int x = layout.widthSpinRight + 12;
    EXPECT_EQ(Pixel(Page(), x, layout.widthTop + 9), CUITheme::GetColor087());
    // Three pixels to the right the background colour is back, so the pixel before belongs to a
    // thin bar and not to a filled area.
    EXPECT_EQ(Pixel(Page(), x + 3, layout.widthTop + 9), CUITheme::GetColor054());
    // Its top bar runs 8 wide from 5 right of the edge.
    EXPECT_EQ(Pixel(Page(), layout.widthSpinRight + 6, layout.widthTop + 6),
              CUITheme::GetColor087());

    // A preset takes the bracket and the lock away.
    ChooseEntry(Page().PresetCombo(), k720);
    EXPECT_FALSE(Page().LockButton().IsWindowVisible());
    // The same point that held the bar's colour before must now have the background colour, which
    // fails if the old bracket is left unpainted.
    EXPECT_EQ(Pixel(Page(), x, layout.widthTop + 9), CUITheme::GetColor054());
}

TEST_F(CanvasPageTest, UnderTheLockTypingOneSideSetsTheOther) {
    // The ratio is 2.0 for the whole test. It is taken from the stored size and is not recomputed
    // from the rounded results along the way.
    Store(1000, 500, 1);
    Open(COptionDlg::kPageDisplayArea);
    // 1, 10 and 100 wide would need heights below 52: each is undone until 1000 gives 500.
    TypeInto(Page().WidthEdit(), L"1000");
    EXPECT_EQ(Height(), CString(L"500"));
    TypeInto(Page().WidthEdit(), L"1500");
    // The digits arrive one at a time here too: 1 and 15 would need heights below 52, 150 gives
    // 75, and 1500 gives 750.
    EXPECT_EQ(Height(), CString(L"750"));
    // 300 high: 300 x 2.0 = 600 wide.
    TypeInto(Page().HeightEdit(), L"300");
    EXPECT_EQ(Width(), CString(L"600"));
    // 333 wide: 333 / 2 + 0.5 = 167 (rounded).
    TypeInto(Page().WidthEdit(), L"333");
    EXPECT_EQ(Height(), CString(L"167"));
    // Moving the focus must not run the ratio the other way. From 167 high it would make 167 x 2.0
    // = 334 wide, and the 333 that was typed would be lost.
    FocusTo(Page().HeightEdit());
    EXPECT_EQ(Page().Width(), 333);
    EXPECT_EQ(Page().Height(), 167);
}

TEST_F(CanvasPageTest, UnderTheLockASpinStepThatWouldLeaveTheRangeIsUndone) {
    // The width starts at its maximum, so a step up on either side has nowhere to go. Each click
    // below starts from the result of the one before, so their order matters.
    Store(4096, 2048, 1);
    Open(COptionDlg::kPageDisplayArea);
    ClickSpin(Page().HeightSpin(), true); // 2049 high would need 4098 wide
    EXPECT_EQ(Width(), CString(L"4096"));
    EXPECT_EQ(Height(), CString(L"2048"));
    ClickSpin(Page().WidthSpin(), true); // already at the maximum
    EXPECT_EQ(Width(), CString(L"4096"));
    // A spin step cuts the fraction off where typing rounds: 2047.5 becomes 2047 here, while the
    // typed rule with its added 0.5 would give 2048.
    ClickSpin(Page().WidthSpin(), false); // 4095 / 2.0 = 2047 (truncated)
    EXPECT_EQ(Width(), CString(L"4095"));
    EXPECT_EQ(Height(), CString(L"2047"));
    ClickSpin(Page().HeightSpin(), false); // 2046 x 2.0 = 4092
    EXPECT_EQ(Width(), CString(L"4092"));
    EXPECT_EQ(Height(), CString(L"2046"));
}

TEST_F(CanvasPageTest, FreeSpinsStepByOneAndStopAtTheEnds) {
    // Each side starts one step from an end. The first click reaches the end, the second must
    // change nothing, and the third shows that the spin still moves the other way.
    Store(53, 4095, 0);
    Open(COptionDlg::kPageDisplayArea);
    EXPECT_FALSE(Page().LockButton().IsChecked());
    const struct {
        bool width;
        bool up;
        const wchar_t* after;
    } steps[] = {{true, false, L"52"},   {true, false, L"52"},   {true, true, L"53"},
                 {false, true, L"4096"}, {false, true, L"4096"}, {false, false, L"4095"}};
    // The six clicks are one sequence on the same open page, so every expected text depends on the
    // steps before it.
    for (const auto& step : steps) {
        ClickSpin(step.width ? Page().WidthSpin() : Page().HeightSpin(), step.up);
        EXPECT_EQ(step.width ? Width() : Height(), CString(step.after));
    }
    EXPECT_EQ(Height(), CString(L"4095")) << "a free side leaves the other alone";
    EXPECT_EQ(Width(), CString(L"53"));
}

TEST_F(CanvasPageTest, OutOfRangeTypingShowsTheHintAndLeavingOrEnterClamps) {
    // The lock is off, so an out-of-range width cannot disturb the height that is checked later.
    Store(1000, 500, 0);
    Open(COptionDlg::kPageDisplayArea);
    TypeInto(Page().WidthEdit(), L"5000");
    EXPECT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(tip.GetText(), CString(L"Please enter a number between 52 and 4096"));
    CRect field, shown;
    Page().WidthEdit().GetWindowRect(&field);
    tip.GetWindowRect(&shown);
    // The hint's top left corner touches the field's top right corner, both in screen coordinates.
    EXPECT_EQ(shown.TopLeft(), CPoint(field.right, field.top));
    EXPECT_EQ(Page().Width(), 4096) << "the member is clamped while the text is not";
    EXPECT_EQ(Width(), CString(L"5000"));
    // Losing the focus is what replaces the text. Until then the field shows 5000 while the member
    // already holds 4096.
    FocusTo(Page().HeightEdit());
    EXPECT_EQ(Width(), CString(L"4096"));
    EXPECT_FALSE(tip.IsWindowVisible());

    TypeInto(Page().HeightEdit(), L"");
    EXPECT_TRUE(tip.IsWindowVisible()) << "an empty field is out of range";
    // The field needs the focus for the Enter key to reach it. Enter then clamps without the focus
    // moving, and the empty text becomes the lower limit, 52.
    Page().HeightEdit().SetFocus();
    Key(VK_RETURN);
    EXPECT_EQ(Height(), CString(L"52"));
    EXPECT_FALSE(tip.IsWindowVisible());
    TypeInto(Page().HeightEdit(), L"7x0.5");
    EXPECT_EQ(Height(), CString(L"705")) << "only digits can be typed";
    // Enter in a field is used up by the clamping and must not close the dialog as a default
    // button would.
    EXPECT_TRUE(dialog.IsWindowVisible());
}

TEST_F(CanvasPageTest, OkStoresAPresetsOwnSizeAndKeepsTheStoredLock) {
    // The starting size is a locked custom one, so a stored lock exists that choosing a preset
    // could wrongly clear.
    Store(1000, 500, 1);
    const struct {
        int entry;
        int width, height;
    } cases[] = {{k4K, 3840, 2160}, {kGif, 480, 270}, {k480, 854, 480}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const CCanvasDefaults stored = OkAfter([&](CCanvasSettingOptionDlg& page) {
            ChooseEntry(page.PresetCombo(), c.entry);
            EXPECT_FALSE(page.WidthEdit().IsWindowEnabled());
        });
        EXPECT_EQ(stored.width, c.width);
        EXPECT_EQ(stored.height, c.height);
        EXPECT_EQ(stored.lockRatio, 1);
        // OK has just left the preset's size behind. The stored values and the live group both go
        // back to 1000 x 500, so the next case opens on a custom size again. The group's lock
        // needs no reset, as the check above found it still 1.
        Store(1000, 500, 1);
        WithGroup<CCanvasOptions>(options->GetCanvasOptions(), [](CCanvasOptions& canvas) {
            canvas.width = 1000;
            canvas.height = 500;
        });
    }
}

TEST_F(CanvasPageTest, UnderTheLockAPresetRunsTheRuleOnItsSidesButOkStoresItsOwnSize) {
    Store(1000, 500, 1);
    CString width, height;
    // The field texts are taken inside the edit, after the preset is chosen and before OK closes
    // the dialog.
    const CCanvasDefaults stored = OkAfter([&](CCanvasSettingOptionDlg& page) {
        ChooseEntry(page.PresetCombo(), k720);
        width = TextOf(page.WidthEdit());
        height = TextOf(page.HeightEdit());
    });
    // 1280 wide makes 640 high; then 720 high makes 1440 wide.
    EXPECT_EQ(width, CString(L"1440"));
    EXPECT_EQ(height, CString(L"720"));
    // The fields show 1440 x 720 at this moment, so 1280 can only come from the preset entry and
    // not from the width field.
    EXPECT_EQ(stored.width, 1280);
    EXPECT_EQ(stored.height, 720);
}

TEST_F(CanvasPageTest, OkStoresTheCustomSizeTheLockAndBothAnswersCancelNothing) {
    Store(1920, 1080, 0);
    // Cancel has to come first. It leaves 1920 x 1080 in the group for the second round, whereas
    // OK would store 800 x 600 and the Cancel expectations would no longer hold.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        COptionDlg modal;
        RunModal(modal, [&] {
            modal.ShowPage(COptionDlg::kPageDisplayArea);
            CCanvasSettingOptionDlg& page = modal.DisplayAreaPage();
            ChooseEntry(page.PresetCombo(), kCustom);
            EXPECT_TRUE(page.LockButton().IsWindowVisible());
            TypeInto(page.WidthEdit(), L"800");
            TypeInto(page.HeightEdit(), L"600");
            // The lock is clicked after both sizes are typed. Locked earlier, typing the height
            // would have changed the width, and the ratio would not be 800 / 600.
            Click(page.LockButton());
            EXPECT_TRUE(page.IsLocked());
            EXPECT_NEAR(page.Ratio(), 800.0 / 600.0, 1e-12);
            // The box starts checked, so one click turns it off, and only the OK round may carry
            // that into showMatchDimMsgBox.
            Click(page.PromptMatchCheck());
            Click(ok ? modal.OkButton() : modal.CancelButton());
        });
        const CCanvasDefaults stored = Group();
        EXPECT_EQ(stored.width, ok ? 800 : 1920);
        EXPECT_EQ(stored.height, ok ? 600 : 1080);
        EXPECT_EQ(stored.lockRatio, ok ? 1 : 0);
        EXPECT_EQ(stored.showMatchDimMsgBox, ok ? 0 : 1);
        // Nobody clicked the other box, so its value must stay 1 in both rounds.
        EXPECT_EQ(stored.matchMediaDim, 1);
    }
}

TEST_F(CanvasPageTest, TheLockClickTakesTheRatioAndASecondClickFreesIt) {
    // 1000 / 400 gives 2.5, a ratio that cannot be confused with the 1.0 that an unlocked page
    // reports.
    Store(1000, 400, 0);
    Open(COptionDlg::kPageDisplayArea);
    Click(Page().LockButton());
    EXPECT_TRUE(Page().IsLocked());
    EXPECT_DOUBLE_EQ(Page().Ratio(), 2.5);
    Click(Page().LockButton());
    EXPECT_FALSE(Page().IsLocked());
    EXPECT_DOUBLE_EQ(Page().Ratio(), 1.0);
    // The lock survives a preset and back.
    Click(Page().LockButton());
    // The preset hides the lock button but must keep its state, so that going back to Custom finds
    // the page still locked.
    ChooseEntry(Page().PresetCombo(), k1080);
    ChooseEntry(Page().PresetCombo(), kCustom);
    EXPECT_TRUE(Page().IsLocked());
    EXPECT_TRUE(Page().LockButton().IsChecked());
}

TEST_F(CanvasPageTest, ResetShowsTheDefaultPresetAndBothAnswersOn) {
    Store(1000, 500, 1);
    // Both answers are stored as off, so the reset has to change them before the checks can pass.
    StoreDword(L"ShowMatchDimMsgBox", 0);
    StoreDword(L"MatchMediaDim", 0);
    COptionDlg modal;
    // Each starting value is the opposite of, or at least different from, the expected one, so the
    // test fails if the code inside the modal run is never reached.
    int selected = -1;
    bool widthEnabled = true, lockShown = true, prompt = false, match = false;
    const CCanvasDefaults stored = [&] {
        RunModal(modal, [&] {
            CCanvasSettingOptionDlg& page = modal.DisplayAreaPage();
            Click(modal.ResetButton());
            // The second reset is there for the list: if a reset filled it again, the count
            // checked below would exceed 6.
            Click(modal.ResetButton());
            selected = page.PresetCombo().GetCurSel();
            widthEnabled = page.WidthEdit().IsWindowEnabled() != FALSE;
            lockShown = page.LockButton().IsWindowVisible() != FALSE;
            prompt = page.PromptMatchCheck().IsChecked() != FALSE;
            match = page.AlwaysMatchCheck().IsChecked() != FALSE;
            EXPECT_EQ(page.PresetCombo().GetCount(), 6) << "the list is not filled again";
            Click(modal.OkButton());
        });
        return Group();
    }();
    EXPECT_EQ(selected, k1080);
    EXPECT_FALSE(widthEnabled);
    EXPECT_FALSE(lockShown);
    EXPECT_TRUE(prompt);
    EXPECT_TRUE(match);
    EXPECT_EQ(stored.width, 1920);
    EXPECT_EQ(stored.height, 1080);
}

TEST_F(CanvasPageTest, AStoredSizeNoFieldCanHoldIsTheDefaultBeforeTheLock) {
    // Each case breaks a limit in a different way: a zero height alone, both sides zero, a width
    // over 4096, a height one below 52 and a negative width. One bad side is enough for both to be
    // replaced by the default.
    const struct {
        int width, height;
    } cases[] = {{1000, 0}, {0, 0}, {5000, 500}, {100, 51}, {-3, 700}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Store(c.width, c.height, 1);
        // The options object outlives each round and holds 1921 x 1081 after the previous OK, so
        // the live group gets the bad size as well as the stored values.
        WithGroup<CCanvasOptions>(options->GetCanvasOptions(), [&](CCanvasOptions& canvas) {
            canvas.width = c.width;
            canvas.height = c.height;
            canvas.lockRatio = 1;
        });
        CString width, height;
        int selected = -1;
        const CCanvasDefaults stored = OkAfter([&](CCanvasSettingOptionDlg& page) {
            width = TextOf(page.WidthEdit());
            height = TextOf(page.HeightEdit());
            selected = page.PresetCombo().GetCurSel();
            // The stored lock is read only for a custom size; locked now, the ratio comes from
            // the default size, 1920 / 1080.
            ChooseEntry(page.PresetCombo(), kCustom);
            // The stored lock is 1, yet the page opened on a preset and did not take it over.
            EXPECT_FALSE(page.IsLocked());
            Click(page.LockButton());
            EXPECT_NEAR(page.Ratio(), 1920.0 / 1080.0, 1e-12);
            // The step goes from 1080 to 1081 and the width follows with its fraction cut off.
            // Rounding would give 1922.
            ClickSpin(page.HeightSpin(), true); // 1081 x 1.777... = 1921.7 -> 1921
            EXPECT_EQ(TextOf(page.WidthEdit()), CString(L"1921"));
        });
        EXPECT_EQ(width, CString(L"1920"));
        EXPECT_EQ(height, CString(L"1080"));
        EXPECT_EQ(selected, k1080);
        // Custom is selected at OK, so the fields are stored this time, together with the lock
        // that was clicked.
        EXPECT_EQ(stored.width, 1921);
        EXPECT_EQ(stored.height, 1081);
        EXPECT_EQ(stored.lockRatio, 1);
    }
}

TEST_F(CanvasPageTest, TheGifNameAndTheHintFromTheLanguageFileAreNeverFormats) {
    const std::string path = folder.File("dimension.ini");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the language object reads it.
    std::ofstream(path) << "[DimensionDlg]\n"
                           "IDS_DIMENSION_GIF_SIZE=GIF %s %n\n"
                           "IDS_DIMENSION_CUSTOM=Eigene %d\n"
                           "IDS_DIMENSION_TOOLTIP=Zwischen %d und %d %s\n";
    auto language = std::make_shared<CMultiLanguage>();
    language->UseTextFile(CString(Utf8ToWide(path).c_str()));
    // Set before the page opens, so that the list is filled with these texts.
    SetMultiLanguage(language);
    Open(COptionDlg::kPageDisplayArea);
    EXPECT_EQ(Entry(Page().PresetCombo(), kGif), CString(L"GIF %s %n (480x270)"));
    EXPECT_EQ(Entry(Page().PresetCombo(), kCustom), CString(L"Eigene %d"));
    // The two number places take the limits, and the surplus %s stays as plain text. Handed to a
    // printf-style call, it would read an argument that does not exist.
    EXPECT_EQ(CCanvasSettingOptionDlg::RangeHint(), CString(L"Zwischen 52 und 4096 %s"));
    // The dialog goes first, while its texts are still there. Clearing the language afterwards
    // keeps these strings out of the tests that follow.
    dialog.DestroyWindow();
    SetMultiLanguage(nullptr);
}

} // namespace
