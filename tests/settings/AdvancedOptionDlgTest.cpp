// The Advanced page driven as the user drives it: the interval field by keys and spin, the
// check boxes by mouse and Enter, the encoder list from a fake engine, the folder browser
// through scripted answers; and what OK, Cancel and "Reset to Default" leave in the group.
#include "settings/AdvancedOptionDlg.h"

#include "platform/win/TextConversion.h"
#include "settings/OptionFolderBrowser.h"
#include "settings/OptionPageText.h"
#include "shell/MultiLanguage.h"
#include "tests/settings/OptionPageFixture.h"

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

using namespace rf::mfc;

// Page() belongs to the fixture's own dialog, which a test shows with Open(). Tests that run a
// modal COptionDlg of their own must ask that one for its page instead.
class AdvancedPageTest : public OptionPageTest {
protected:
    CAdvancedOptionDlg& Page() { return dialog.AdvancedPage(); }
    // Three encoders: kinds 2 and 3 twice; the group lists them 2, 3, 3.
    void OfferEncoders() {
        // The kinds are out of order on purpose, so a position in the list differs from the
        // position in this answer: the H.264 entry comes second here and first in the list.
        engine.Answer(true, {{3, L"VA-API HEVC"}, {2, L"VA-API H.264"}, {3, L"Second HEVC"}});
    }
    static CString ComboText(CRFComboBox& box, int index) {
        CString text;
        box.GetLBText(index, text);
        return text;
    }
    // Reads the group and not the controls, so a test can tell what is stored from what the page
    // shows.
    int Advanced(int CAdvancedOptions::*field) {
        return Read<CAdvancedOptions>(options->GetAdvancedOptions(), field);
    }
};

TEST_F(AdvancedPageTest, ShowsTheGroupAndTheEnginesEncodersWithTheLastOfTheStoredKindSelected) {
    OfferEncoders();
    StoreDword(L"GPUType", 3);
    StoreDword(L"UseGPU", 0);
    StoreDword(L"AutoSaveInterval", 7);
    StoreDword(L"AutoSaveEnable", 0);
    Open(COptionDlg::kPageAdvanced);
    EXPECT_TRUE(Page().IsWindowVisible());
    CRFComboBox& box = Page().EncoderCombo();
    ASSERT_EQ(box.GetCount(), 3);
    EXPECT_EQ(ComboText(box, 0), CString(L"VA-API H.264"));
    // Within kind 3 the engine's order is kept: VA-API HEVC was offered before Second HEVC.
    EXPECT_EQ(ComboText(box, 1), CString(L"VA-API HEVC"));
    EXPECT_EQ(ComboText(box, 2), CString(L"Second HEVC"));
    EXPECT_EQ(box.GetCurSel(), 2) << "two entries of kind 3: the later one";
    EXPECT_TRUE(Page().HardwareCheck().IsWindowEnabled());
    EXPECT_FALSE(Page().HardwareCheck().IsChecked());
    EXPECT_FALSE(box.IsWindowEnabled()) << "the disabled look while hardware is off";
    EXPECT_EQ(TextOf(Page().IntervalEdit()), CString(L"7"));
    EXPECT_FALSE(Page().AutoSaveCheck().IsChecked());
    EXPECT_FALSE(Page().IntervalEdit().IsWindowEnabled());
    EXPECT_FALSE(Page().IntervalSpin().IsWindowEnabled());
    WithGroup<CAdvancedOptions>(options->GetAdvancedOptions(), [&](CAdvancedOptions& advanced) {
        EXPECT_EQ(TextOf(Page().FolderEdit()), advanced.tempFolder);
    });
    EXPECT_EQ(TextOf(Page().TempGroup()), CString(L"Temporary Storage Folder"));
    EXPECT_EQ(TextOf(Page().MinutesLabel()), CString(L"minute(s)"));

    // The check boxes by mouse: hardware on gives the list its normal look back.
    Click(Page().HardwareCheck());
    EXPECT_TRUE(Page().HardwareCheck().IsChecked());
    EXPECT_TRUE(box.IsWindowEnabled());
    // The box was stored as off, so one click turns it on and enables the field and its spin
    // together.
    Click(Page().AutoSaveCheck());
    EXPECT_TRUE(Page().IntervalEdit().IsWindowEnabled());
    EXPECT_TRUE(Page().IntervalSpin().IsWindowEnabled());
}

TEST_F(AdvancedPageTest, WithoutHardwareTheListSaysSoAndOkKeepsTheHardwareValues) {
    engine.Answer(false, {});
    StoreDword(L"GPUType", 2);
    COptionDlg modal;
    // These start with values other than the expected ones, so the checks after the dialog fail if
    // the callback did not run.
    bool checkEnabled = true;
    CString shown;
    int count = 0;
    EXPECT_EQ(RunModal(modal,
                       [&] {
                           CAdvancedOptionDlg& page = modal.AdvancedPage();
                           checkEnabled = page.HardwareCheck().IsWindowEnabled() != FALSE;
                           count = page.EncoderCombo().GetCount();
                           shown = ComboText(page.EncoderCombo(), 0);
                           Click(modal.OkButton());
                       }),
              IDOK);
    EXPECT_FALSE(checkEnabled);
    // The single line is a message and not an encoder. OK must not take it for a choice, which is
    // why gpuType is still the stored 2 below.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(shown, CString(L"No Hardware Device Detected."));
    // The probe turned UseGPU off at load; the page wrote neither value.
    EXPECT_EQ(Advanced(&CAdvancedOptions::useGPU), 0);
    EXPECT_EQ(Advanced(&CAdvancedOptions::gpuType), 2);
}

TEST_F(AdvancedPageTest, TypingOutsideTheIntervalShowsTheHintAndLeavingClamps) {
    Open(COptionDlg::kPageAdvanced);
    CRFNumberEdit& edit = Page().IntervalEdit();
    TypeInto(edit, L"75");
    EXPECT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(tip.GetText(), CString(L"Please enter a number between 1 and 60"));
    CRect field, shown;
    edit.GetWindowRect(&field);
    tip.GetWindowRect(&shown);
    // The hint sits to the right of the field: its top left corner is the field's top right
    // corner.
    EXPECT_EQ(shown.TopLeft(), CPoint(field.right, field.top));
    // Moving the focus away is what clamps: 75 becomes the upper bound 60, and the hint goes with
    // it.
    FocusTo(Page().FolderEdit());
    EXPECT_EQ(TextOf(edit), CString(L"60"));
    EXPECT_FALSE(tip.IsWindowVisible());

    // The order of the rows matters: "x" ends as 12 because the row before left 12 in the field.
    // An empty field shows no hint, yet leaving it puts the lower bound 1 there, while 0 shows the
    // hint and becomes 1 too. The minus sign is dropped like a letter, so "-5" is read as 5 and
    // not clamped to 1.
    const struct {
        const wchar_t* typed;
        const wchar_t* left;
        bool hint;
    } cases[] = {// Each row types over the row before; a dropped letter leaves that text.
                 {L"0", L"1", true},      {L"", L"1", false},   {L"45", L"45", false},
                 {L"a1b2", L"12", false}, {L"x", L"12", false}, {L"-5", L"5", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.typed));
        TypeInto(edit, c.typed);
        EXPECT_EQ(tip.IsWindowVisible() != FALSE, c.hint);
        FocusTo(Page().FolderEdit());
        EXPECT_EQ(TextOf(edit), CString(c.left));
        // The number the page reports has to agree with the text that clamping left in the field.
        EXPECT_EQ(Page().Interval(), LeadingOptionInteger(c.left));
    }
    // Enter in the field clamps as leaving it does, and the dialog stays open.
    TypeInto(edit, L"99");
    // Enter in a dialog would normally press the default button, so the field has to handle the
    // key itself for the dialog to stay open.
    Key(VK_RETURN);
    EXPECT_EQ(TextOf(edit), CString(L"60"));
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_TRUE(dialog.IsWindowVisible());
}

TEST_F(AdvancedPageTest, TheSpinStepsByOneAndStopsAtOneAndSixty) {
    Open(COptionDlg::kPageAdvanced);
    int lower = 0, upper = 0;
    Page().IntervalSpin().GetRange32(lower, upper);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 60);
    const struct {
        const wchar_t* start;
        bool up;
        const wchar_t* after;
    } cases[] = {{L"59", true, L"60"}, {L"60", true, L"60"}, {L"2", false, L"1"},
                 {L"1", false, L"1"},  {L"30", true, L"31"}, {L"12", false, L"11"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.start));
        // The start value is put in as text, so the spin has to step from what the field shows: 30
        // goes up to 31. At 60 and at 1 a further step leaves the text alone instead of wrapping
        // round.
        Page().IntervalEdit().SetWindowText(c.start);
        ClickSpin(Page().IntervalSpin(), c.up);
        EXPECT_EQ(TextOf(Page().IntervalEdit()), CString(c.after));
    }
}

TEST_F(AdvancedPageTest, OkStoresEveryControlAndCancelNothing) {
    OfferEncoders();
    StoreDword(L"UseGPU", 0);
    const std::wstring typed = Path("data/not/yet/there");
    // Cancel has to run first: its checks expect the values from before any change, namely
    // interval 2, auto-save on and kind 2. The OK run then overwrites them.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        COptionDlg modal;
        EXPECT_EQ(RunModal(modal,
                           [&] {
                               CAdvancedOptionDlg& page = modal.AdvancedPage();
                               modal.ShowPage(COptionDlg::kPageAdvanced);
                               page.FolderEdit().SetWindowText(typed.c_str());
                               // UseGPU was stored as 0, so this click turns the hardware on. It
                               // comes before the choice of an encoder because the list is
                               // disabled while the hardware is off.
                               Click(page.HardwareCheck());
                               ChooseEntry(page.EncoderCombo(), 1);
                               // Off, yet the interval is stored.
                               Click(page.AutoSaveCheck());
                               page.IntervalEdit().SetWindowText(L"25");
                               // The field already says 25 while the group still holds 2, so the
                               // controls write nothing before OK.
                               EXPECT_EQ(Advanced(&CAdvancedOptions::autoSaveInterval), 2);
                               Click(ok ? modal.OkButton() : modal.CancelButton());
                           }),
                  ok ? IDOK : IDCANCEL);
        WithGroup<CAdvancedOptions>(options->GetAdvancedOptions(), [&](CAdvancedOptions& a) {
            // Comparing with ok lets one line serve both runs: the typed path must be in the group
            // after OK and must not be there after Cancel. That the folder does not exist is no
            // reason to refuse it.
            EXPECT_EQ(a.tempFolder == CString(typed.c_str()), ok) << "stored as typed";
            EXPECT_EQ(a.useGPU, ok ? 1 : 0);
            EXPECT_EQ(a.gpuType, ok ? 3 : 2) << "entry 1 of the list has kind 3";
            EXPECT_EQ(a.autoSaveEnable, ok ? 0 : 1);
            EXPECT_EQ(a.autoSaveInterval, ok ? 25 : 2);
        });
    }
    // The group asked the engine again before it took the kind.
    const int probes = engine.Probes();
    {
        COptionDlg modal;
        RunModal(modal, [&] { Click(modal.OkButton()); });
    }
    EXPECT_GT(engine.Probes(), probes);
}

TEST_F(AdvancedPageTest, AKindTheEngineNoLongerOffersIsNotTaken) {
    OfferEncoders();
    COptionDlg modal;
    RunModal(modal, [&] {
        modal.ShowPage(COptionDlg::kPageAdvanced);
        ChooseEntry(modal.AdvancedPage().EncoderCombo(), 1); // kind 3
        // The engine changes its answer while the dialog is open, so the list still shows kind 3
        // when OK is clicked. The group asks again, finds kind 2 alone and keeps the 2 it had.
        engine.Answer(true, {{2, L"VA-API H.264"}});
        Click(modal.OkButton());
    });
    EXPECT_EQ(Advanced(&CAdvancedOptions::gpuType), 2);
}

TEST_F(AdvancedPageTest, ResetThenOkStoresAnOfferedKindNeverKindZero) {
    OfferEncoders();
    StoreDword(L"GPUType", 3);
    StoreDword(L"AutoSaveInterval", 9);
    COptionDlg modal;
    CString interval;
    int selected = -1;
    RunModal(modal, [&] {
        CAdvancedOptionDlg& page = modal.AdvancedPage();
        page.FolderEdit().SetWindowText(L"/somewhere/else");
        // Reset changes the group at once and fills the controls again; it does not wait for OK.
        Click(modal.ResetButton());
        interval = TextOf(page.IntervalEdit());
        selected = page.EncoderCombo().GetCurSel();
        // Kind 0 stands in the group between the reset and OK. The list has no such entry and
        // falls back to entry 0, so OK stores that entry's kind, which is 2.
        EXPECT_EQ(Advanced(&CAdvancedOptions::gpuType), 0) << "the reset itself";
        Click(modal.OkButton());
    });
    EXPECT_EQ(interval, CString(L"2"));
    EXPECT_EQ(selected, 0) << "no entry has kind 0";
    EXPECT_EQ(Advanced(&CAdvancedOptions::gpuType), 2) << "the kind of entry 0";
    EXPECT_EQ(Advanced(&CAdvancedOptions::useGPU), 1);
    WithGroup<CAdvancedOptions>(options->GetAdvancedOptions(), [](CAdvancedOptions& a) {
        // The path typed before the reset is gone: the reset replaced the text in the field, and
        // OK stored the replacement.
        EXPECT_EQ(a.tempFolder, CAdvancedOptions::DefaultTempFolder());
    });
}

TEST_F(AdvancedPageTest, EnterTogglesACheckBoxOrBrowsesAndNeverClosesTheDialog) {
    OfferEncoders();
    const std::wstring picked = Path("picked");
    std::filesystem::create_directories(WideToUtf8(picked));
    COptionDlg modal;
    bool open = false;
    CString afterCancel, afterPick;
    bool autoSave = true, hardware = false, listEnabled = false;
    RunModal(modal, [&] {
        CAdvancedOptionDlg& page = modal.AdvancedPage();
        modal.ShowPage(COptionDlg::kPageAdvanced);
        // Both check boxes start as on, so one Enter on each must turn it off. Turning the
        // hardware off disables the encoder list as well.
        page.AutoSaveCheck().SetFocus();
        Key(VK_RETURN);
        autoSave = page.AutoSaveCheck().IsChecked() != FALSE;
        page.HardwareCheck().SetFocus();
        Key(VK_RETURN);
        hardware = page.HardwareCheck().IsChecked() != FALSE;
        listEnabled = page.EncoderCombo().IsWindowEnabled() != FALSE;
        const CString before = TextOf(page.FolderEdit());
        // An empty answer stands for a browser closed without a choice, and the field must then
        // keep its text. The answer is set before the key press because the browser opens and
        // closes within it.
        test::AnswerNextFileDialog({});
        page.BrowseButton().SetFocus();
        Key(VK_RETURN);
        afterCancel = TextOf(page.FolderEdit());
        EXPECT_EQ(afterCancel, before);
        test::AnswerNextFileDialog({picked});
        // The first browse went through Enter and this one goes through the mouse; both must lead
        // to the same browser.
        Click(page.BrowseButton());
        afterPick = TextOf(page.FolderEdit());
        // Read before Cancel is clicked, since that click ends the modal loop and would hide an
        // earlier end caused by Enter.
        open = modal.ContinueModal() != FALSE;
        Click(modal.CancelButton());
    });
    EXPECT_TRUE(open);
    EXPECT_FALSE(autoSave);
    EXPECT_EQ(hardware, false) << "UseGPU defaults to 1; Enter turned it off";
    EXPECT_FALSE(listEnabled);
    EXPECT_EQ(afterPick, CString(picked.c_str()));
}

TEST_F(AdvancedPageTest, EscapeOnTheFolderFieldCancelsTheDialog) {
    COptionDlg modal;
    EXPECT_EQ(RunModal(modal,
                       [&] {
                           modal.ShowPage(COptionDlg::kPageAdvanced);
                           modal.AdvancedPage().FolderEdit().SetFocus();
                           // Changes the field first, so that there is an edit for Escape to throw
                           // away. The key is pressed while the field has the focus and must still
                           // reach the dialog.
                           modal.AdvancedPage().FolderEdit().SetWindowText(L"/x");
                           Key(VK_ESCAPE);
                       }),
              IDCANCEL);
    WithGroup<CAdvancedOptions>(options->GetAdvancedOptions(), [](CAdvancedOptions& a) {
        EXPECT_NE(a.tempFolder, CString(L"/x"));
    });
}

TEST_F(AdvancedPageTest, TheBrowserStartsAtTheNearestExistingFolder) {
    std::filesystem::create_directories(folder.File("media/clips"));
    const std::wstring base = Path("media");
    const struct {
        std::wstring text;
        std::wstring start;
    } cases[] = {
        {base + L"/clips", base + L"/clips"},
        {base + L"/clips/", base + L"/clips"},           // one trailing separator goes
        {base + L"/gone/deeper", base},                  // two missing levels
        {base + L"/clips/../clips/x", base + L"/clips"}, // made absolute first
        {L"/", L"/"},                                    // the root keeps its separator
        {L"/no-such-top-folder/a", L"/"},
        {L"", L""},
        {L"/" + std::wstring(300, L'a'), L""}, // longer than a path may be
    };
    // An empty result means that the text is no usable path, as with the empty text or the one of
    // 301 characters. It differs from "/", which is the answer when nothing below the root exists.
    // In "/gone/deeper" the search drops "deeper", then "gone", and stops at the media folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.text));
        EXPECT_EQ(NearestExistingFolder(CString(c.text.c_str())), CString(c.start.c_str()));
    }
}

TEST_F(AdvancedPageTest, ATypedFolderIsMadeWithNormalPermissionsWhenTheGroupNextLoads) {
    const std::wstring typed = Path("data/typed/deeper");
    COptionDlg modal;
    RunModal(modal, [&] {
        modal.AdvancedPage().FolderEdit().SetWindowText(typed.c_str());
        Click(modal.OkButton());
    });
    // Writes the typed path to the store, from which the new COptions below reads it as the next
    // run would.
    options->SaveAll();
    EXPECT_FALSE(std::filesystem::exists(WideToUtf8(typed))) << "nothing is made on OK";
    // The global pointer is cleared first, because the assignment below destroys the object it
    // points to.
    SetOptions(nullptr);
    options = std::make_unique<COptions>(kProductKey);
    SetOptions(options.get());
    WithGroup<CAdvancedOptions>(options->GetAdvancedOptions(), [&](CAdvancedOptions& a) {
        EXPECT_EQ(a.tempFolder, CString(typed.c_str()));
    });
    struct stat status {};
    // Loading the group made the missing levels "typed" and "deeper"; the dialog and SaveAll had
    // made neither.
    ASSERT_EQ(::stat(WideToUtf8(typed).c_str(), &status), 0);
    // umask() gives the old mask only by setting a new one, so it is set to 0 and put back at
    // once. With a mask of 022 the folder must have mode 0755.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(status.st_mode & 0777, 0777 & ~mask);
}

TEST_F(AdvancedPageTest, IntegersAreReadWholeOrLeadingWhateverTheLocale) {
    // A later setlocale() call may overwrite the returned string, so it is copied before the
    // locale changes.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // German writes a dot between thousands, so "1.000" could be read as 1000 here; the expected
    // leading value is 1. If the system lacks this locale, the call fails and leaves the current
    // one in place.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // The two readers differ on text after the digits: "12ab" is refused as a whole but has the
    // leading value 12. Spaces around the number are accepted. A number too large for an int still
    // counts as accepted and stops at INT32_MAX or INT32_MIN instead of wrapping.
    const struct {
        const wchar_t* text;
        bool whole;       // ParseOptionInteger accepts it
        int wholeValue;   // what it reads then
        int leadingValue; // LeadingOptionInteger
    } cases[] = {
        {L"42", true, 42, 42},
        {L" -7 ", true, -7, -7},
        {L"+3", true, 3, 3},
        {L"", false, 0, 0},
        {L"12ab", false, 0, 12},
        {L"1.000", false, 0, 1},
        {L"abc", false, 0, 0},
        {L"99999999999", true, INT32_MAX, INT32_MAX},
        {L"-99999999999", true, INT32_MIN, INT32_MIN},
        {L"\x0663", false, 0, 0}, // an Arabic-Indic digit is no digit here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.text));
        // No row expects -123, so a refused text that still wrote to the variable would show.
        int value = -123;
        EXPECT_EQ(ParseOptionInteger(c.text, value), c.whole);
        EXPECT_EQ(value, c.whole ? c.wholeValue : -123) << "unchanged when refused";
        EXPECT_EQ(LeadingOptionInteger(c.text), c.leadingValue);
    }
    // The locale belongs to the whole process and would otherwise stay German for the tests that
    // follow.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(AdvancedPageTest, TheRangeHintFromTheLanguageFileIsNeverAFormat) {
    const std::string path = folder.File("advance.ini");
    // The stream is a temporary: it closes the file at the end of this statement, before
    // UseTextFile() reads it.
    std::ofstream(path) << "[OptionAdvance]\n"
                           "IDS_ADVANCE_OPTION_AUTOSAVE_TOOLTIP=Von %d bis %d: %s %n 100%\n";
    auto language = std::make_shared<CMultiLanguage>();
    language->UseTextFile(CString(Utf8ToWide(path).c_str()));
    SetMultiLanguage(language);
    // The first %d becomes 1 and the second 60; the rest stays as written. Passed to a printf
    // function, %s and %n would ask for arguments that nobody supplied, and %n would even write
    // through one.
    EXPECT_EQ(CAdvancedOptionDlg::RangeHint(), CString(L"Von 1 bis 60: %s %n 100%"));
    // The language is global, so it is taken out again before the next test.
    SetMultiLanguage(nullptr);
}

} // namespace
