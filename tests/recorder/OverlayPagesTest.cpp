// The overlay pages of the Options dialog (time stamp, caption, watermark, webcam) as the user
// meets them: what they load and correct, what a click writes at once, what apply writes, and
// the font, colour and file dialogs answered by script.
#include "platform/mfc/CommonDialogs.h"
#include "platform/mfc/FontDialog.h"
#include "recorder/AnnotationOptions.h"
#include "recorder/WebCamOptions.h"
#include "tests/recorder/OptionDialogFixture.h"

#include <ctime>

using namespace recorder;

namespace {

// Drives the overlay pages through real clicks and key presses, and checks both what the controls
// show and what the option groups hold. A typical test seeds a group through Annotation or Webcam,
// opens the dialog, acts on a page and reads the group back. Tests that depend on OK or Cancel run
// a local COptionDlg through RunModal, with the user's actions in a callback that ends by clicking
// one of those buttons; the others use the fixture's dialog after Open. Seeding has to come before
// the dialog is opened, because the pages take their values from the groups. Answers for font,
// colour and file dialogs are likewise queued before the click that opens them.
class OverlayPagesTest : public OptionDialogTest {
protected:
    // Runs the callback on the annotation group that COptions::GetAnnotationOptions yields. The
    // same helper serves for seeding and for reading back, so callers copy out what they need
    // through captured variables.
    template <typename Use>
    void Annotation(Use&& use) {
        With<CAnnotationOptions>(&COptions::GetAnnotationOptions, use);
    }
    // The counterpart of Annotation for the webcam group, which holds the size and the position of
    // the camera picture.
    template <typename Use>
    void Webcam(Use&& use) {
        With<CWebCamOptions>(&COptions::GetWebCamOptions, use);
    }
    // Reads the history from the group rather than from the combo box, so a test sees what was
    // stored and not what the page displays.
    std::vector<CString> StoredCaptions() {
        CStringArray lines;
        Annotation([&](CAnnotationOptions& g) { g.GetCaptionLines(lines); });
        return lines;
    }
    // The checked position buttons of a block, 1 to 9.
    static std::vector<int> Checked(CPositionBlock& block) {
        // Collecting every checked button, instead of stopping at the first, lets a comparison
        // with {5} prove two things: button 5 is checked and no other button is.
        std::vector<int> checked;
        for (int n = 1; n <= 9; ++n)
            if (block.Button(n).IsChecked())
                checked.push_back(n);
        return checked;
    }
    // The slider pressed at a point of its client area and let go there.
    void PressSlider(CRFSlider& slider, int x) {
        // x is in client coordinates of the slider. The press lands at half the height, so it
        // stays inside the control whatever its height is.
        CRect client;
        slider.GetClientRect(&client);
        Click(ScreenPoint(slider, x, client.Height() / 2));
    }
    static LOGFONTW Font(const wchar_t* face, LONG height, BYTE underline, BYTE strikeOut) {
        // The structure starts zeroed and at most LF_FACESIZE - 1 characters are copied, so the
        // face name stays terminated even when a longer one is passed.
        LOGFONTW font{};
        font.lfHeight = height;
        font.lfWeight = FW_BOLD;
        font.lfUnderline = underline;
        font.lfStrikeOut = strikeOut;
        wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
        return font;
    }
};

// --- caption history ----------------------------------------------------------------------------

TEST_F(OverlayPagesTest, AnAppliedCaptionMovesToTheFrontOfTheHistory) {
    // Each row gives the history before, the text applied with OK and the history after. The match
    // is case-sensitive: "demo" is put in front of "Demo" and both stay. Every earlier copy of the
    // applied text goes, so X, X, Y becomes X, Y. An empty caption counts as an entry of its own
    // and takes the front place like any other text.
    const struct {
        std::vector<CString> history;
        const wchar_t* applied;
        std::vector<CString> expected;
    } cases[] = {
        {{L"A", L"B"}, L"B", {L"B", L"A"}},
        {{L"B", L"A"}, L"C", {L"C", L"B", L"A"}},
        {{L"Demo"}, L"demo", {L"demo", L"Demo"}},
        {{L"X", L"X", L"Y"}, L"X", {L"X", L"Y"}},
        {{L"A"}, L"", {L"", L"A"}},
        {{}, L"first", {L"first"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.applied)));
        // The history is replaced before the dialog of this case exists, so nothing from the
        // previous row reaches the box.
        Annotation([&](CAnnotationOptions& g) { g.SetCaptionLines(c.history); });
        COptionDlg modal;
        ASSERT_EQ(RunModal(modal,
                           [&] {
                               CRFComboBox& box = modal.CaptionPage().CaptionBox();
                               EXPECT_EQ(box.GetCount(), static_cast<int>(c.history.size()));
                               // With a history the newest entry is selected at load; an empty
                               // history leaves the box without a selection, which is -1.
                               EXPECT_EQ(box.GetCurSel(), c.history.empty() ? -1 : 0);
                               // The text is set directly and no list entry is chosen, so even a
                               // caption that is already in the history arrives as typed text.
                               box.SetWindowText(c.applied);
                               Click(modal.OkButton());
                           }),
                  IDOK);
        EXPECT_EQ(StoredCaptions(), c.expected);
    }
}

// The limit of three applies to what survives a restart, not to the running application. Applying
// D to C, B, A leaves four entries in memory, and after the restart the oldest one, A, is gone.
TEST_F(OverlayPagesTest, OnlyTheFirstThreeCaptionsAreKeptAcrossRuns) {
    Annotation([&](CAnnotationOptions& g) { g.SetCaptionLines({L"C", L"B", L"A"}); });
    COptionDlg modal;
    ASSERT_EQ(RunModal(modal,
                       [&] {
                           modal.CaptionPage().CaptionBox().SetWindowText(L"D");
                           Click(modal.OkButton());
                       }),
              IDOK);
    EXPECT_EQ(StoredCaptions(), (std::vector<CString>{L"D", L"C", L"B", L"A"}));
    // Stopping and starting the application forces the captions through storage, so the second
    // read cannot be answered from the group still in memory.
    StopApplication();
    StartApplication();
    EXPECT_EQ(StoredCaptions(), (std::vector<CString>{L"D", L"C", L"B"}));
}

// The preview has to follow two separate paths, a selection in the list and typing in the edit
// part. The prompt box is different from the caption text in that its value reaches the group at
// the click.
TEST_F(OverlayPagesTest, TheCaptionPreviewFollowsTypingAndTheListAndThePromptIsWrittenAtTheClick) {
    Annotation([&](CAnnotationOptions& g) {
        g.SetCaptionLines({L"Intro", L"Outro"});
        g.SetCaptionPrompt(0);
    });
    Open();
    CCaptionDlg& page = dialog->CaptionPage();
    dialog->ShowPage(COptionDlg::kCaptionPage);
    EXPECT_EQ(page.Preview().GetText(), CString(L"Intro"));
    Choose(page.CaptionBox(), 1);
    EXPECT_EQ(page.Preview().GetText(), CString(L"Outro"));
    // The box is emptied first so that the typed letters are the whole text; otherwise they would
    // be mixed with "Outro". The focus then goes to child 1001, the edit control inside a
    // drop-down combo box, since key presses go to the window with the focus.
    page.CaptionBox().SetWindowText(L"");
    page.CaptionBox().GetDlgItem(1001)->SetFocus();
    Type(L"live");
    EXPECT_EQ(page.Preview().GetText(), CString(L"live"));
    Click(page.PromptBox());
    int prompt = 0;
    Annotation([&](CAnnotationOptions& g) { prompt = g.GetCaptionPrompt(); });
    EXPECT_EQ(prompt, 1) << "written at the click, before any OK";
    // Enter on the box toggles it (and writes it, as its click does); the page stays open.
    page.PromptBox().SetFocus();
    // The click before left the prompt at 1, so a toggle by Enter has to bring it back to 0. An
    // Enter that reached the default button would close the dialog instead, which the visibility
    // check below would show.
    Key(VK_RETURN);
    Annotation([&](CAnnotationOptions& g) { prompt = g.GetCaptionPrompt(); });
    EXPECT_EQ(prompt, 0);
    EXPECT_TRUE(dialog->IsWindowVisible());
}

// --- positions ----------------------------------------------------------------------------------

TEST_F(OverlayPagesTest, AStoredPositionOutsideTheGridShowsTheCentreAndStaysUntilAClick) {
    // 0 and 10 are the nearest values on either side of the valid positions 1 to 9.
    for (const int stored : {0, 10}) {
        SCOPED_TRACE(stored);
        Annotation([&](CAnnotationOptions& g) {
            g.SetCaptionPosition(stored);
            g.SetTimeStampPosition(stored);
            g.SetWatermarkPosition(stored);
        });
        Webcam([&](CWebCamOptions& g) { g.SetPosition(stored); });
        Open();
        EXPECT_EQ(Checked(dialog->CaptionPage().PositionBlock()), std::vector<int>{5});
        EXPECT_EQ(dialog->CaptionPage().Preview().GetPosition(), 5);
        EXPECT_EQ(Checked(dialog->TimeStampPage().PositionBlock()), std::vector<int>{5});
        EXPECT_EQ(Checked(dialog->WatermarkPage().PositionBlock()), std::vector<int>{5});
        EXPECT_EQ(Checked(dialog->WebcamPage().PositionBlock()), std::vector<int>{5});
        int caption = -1;
        int webcam = -1;
        Annotation([&](CAnnotationOptions& g) { caption = g.GetCaptionPosition(); });
        Webcam([&](CWebCamOptions& g) { webcam = g.GetPosition(); });
        // Showing the centre is a matter of display: the group still holds 0 or 10 after loading.
        // This differs from the opacity and the webcam size, which are corrected in the group
        // itself when the dialog opens.
        EXPECT_EQ(caption, stored);
        EXPECT_EQ(webcam, stored);
        // The dialog is closed inside the loop so that the next pass opens one that loads the next
        // stored value.
        dialog->DestroyWindow();
    }
}

// Position clicks go straight to the group, so Cancel does not take them back. Each page gets a
// different button, 7, 1, 3 and 9, so a page that wrote into another page's setting would be
// noticed.
TEST_F(OverlayPagesTest, APositionClickedOnEachPageStaysAfterCancel) {
    COptionDlg modal;
    ASSERT_EQ(RunModal(modal,
                       [&] {
                           modal.ShowPage(COptionDlg::kTimeStampPage);
                           // The page is brought to the front before its button is clicked,
                           // because the click is aimed at a place on the screen and a hidden page
                           // would not receive it.
                           Click(modal.TimeStampPage().PositionBlock().Button(7));
                           EXPECT_EQ(Checked(modal.TimeStampPage().PositionBlock()),
                                     std::vector<int>{7});
                           EXPECT_EQ(modal.TimeStampPage().Preview().GetPosition(), 7);
                           modal.ShowPage(COptionDlg::kCaptionPage);
                           Click(modal.CaptionPage().PositionBlock().Button(1));
                           modal.ShowPage(COptionDlg::kWatermarkPage);
                           Click(modal.WatermarkPage().PositionBlock().Button(3));
                           modal.ShowPage(COptionDlg::kWebcamPage);
                           Click(modal.WebcamPage().PositionBlock().Button(9));
                           Click(modal.CancelButton());
                       }),
              IDCANCEL);
    // 0 is not a button number, so a value that was not read back cannot pass for a clicked
    // position.
    int timeStamp = 0, caption = 0, watermark = 0, webcam = 0;
    Annotation([&](CAnnotationOptions& g) {
        timeStamp = g.GetTimeStampPosition();
        caption = g.GetCaptionPosition();
        watermark = g.GetWatermarkPosition();
    });
    Webcam([&](CWebCamOptions& g) { webcam = g.GetPosition(); });
    EXPECT_EQ(timeStamp, 7);
    EXPECT_EQ(caption, 1);
    EXPECT_EQ(watermark, 3);
    EXPECT_EQ(webcam, 9);
}

// --- time stamp ---------------------------------------------------------------------------------

TEST_F(OverlayPagesTest, TheCurrentTimeReadsYearMonthDayAndTheTwentyFourHourClock) {
    // The rows cover padding of single digits, the last second of a year, midnight as 00 and a
    // year below 1000. Month, day and time are padded to two digits, while the year is not padded:
    // 999 stays "999".
    const struct {
        int year, month, day, hour, minute, second;
        const wchar_t* expected;
    } cases[] = {
        {2026, 3, 7, 9, 5, 3, L"2026-03-07 09:05:03"},
        {2026, 12, 31, 23, 59, 59, L"2026-12-31 23:59:59"},
        {2027, 1, 1, 0, 0, 0, L"2027-01-01 00:00:00"},
        {2026, 10, 10, 10, 10, 10, L"2026-10-10 10:10:10"},
        {999, 1, 9, 1, 9, 9, L"999-01-09 01:09:09"},
    };
    // No dialog is opened here; the page object is given a clock and asked for the text directly.
    CSystemTimeStampDlg page;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.expected)));
        std::tm local{};
        // std::tm counts years from 1900 and months from 0, so 7 March 2026 becomes year 126,
        // month 2, day 7. The year 999 gives -901.
        local.tm_year = c.year - 1900;
        local.tm_mon = c.month - 1;
        local.tm_mday = c.day;
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_sec = c.second;
        // A negative value lets mktime work out whether daylight saving time applies on that date.
        // A fixed 0 or 1 could shift the hour by one in some time zones.
        local.tm_isdst = -1;
        const std::time_t moment = std::mktime(&local);
        // mktime takes the fields as local time, so the page has to convert the moment back to
        // local time for the text to match. The clock holds its own copy of the moment.
        page.SetClock([moment] { return moment; });
        EXPECT_EQ(page.FormatCurrentTime(), CString(c.expected));
    }
}

// Follows one font choice from the dialog's answer to the preview and, after OK, to the group. A
// cancelled dialog comes first to show that the starting values stay, and underline and strike-out
// start at 0 so that the later 1 can come only from the answer.
TEST_F(OverlayPagesTest, AFontWithUnderlineAndStrikeOutReachesThePreviewAndTheGroup) {
    Annotation([&](CAnnotationOptions& g) {
        g.SetTimeStampFontColor(0x00FF00);
        g.SetTimeStampFontUnderline(0);
        g.SetTimeStampFontStrikeout(0);
    });
    COptionDlg modal;
    ASSERT_EQ(RunModal(modal,
                       [&] {
                           CSystemTimeStampDlg& page = modal.TimeStampPage();
                           modal.ShowPage(COptionDlg::kTimeStampPage);
                           // Cancelled first: nothing changes.
                           rf::mfc::test::AnswerNextFontDialog(std::nullopt);
                           Click(page.TextStyle().FontButton());
                           LOGFONTW shown{};
                           ASSERT_TRUE(page.Preview().GetTextFont(shown));
                           EXPECT_EQ(shown.lfUnderline, 0);
                           const rf::mfc::test::ShownFontDialog* opened =
                               rf::mfc::test::LastFontDialog();
                           ASSERT_NE(opened, nullptr);
                           EXPECT_EQ(opened->color, COLORREF(0x00FF00)) << "the colour box";
                           // The flags are masked before the comparison, so the dialog may carry
                           // further flags without failing the test. CF_EFFECTS matters most here:
                           // it is what offers underline, strike-out and colour in the font
                           // dialog.
                           EXPECT_EQ(opened->flags & (CF_SCREENFONTS | CF_EFFECTS | CF_NOSCRIPTSEL),
                                     CF_SCREENFONTS | CF_EFFECTS | CF_NOSCRIPTSEL);
                           // A COLORREF keeps red in its lowest byte, so 0x0000FF is red, while
                           // the seeded 0x00FF00 is green. The negative height asks for a
                           // character height of 40, which the group later reports as size 40.
                           rf::mfc::test::AnswerNextFontDialog(rf::mfc::test::FontDialogAnswer{
                               Font(L"Liberation Serif", -40, 1, 1), 0x0000FF});
                           // Enter on the focused button acts as its click.
                           page.TextStyle().FontButton().SetFocus();
                           Key(VK_RETURN);
                           ASSERT_TRUE(page.Preview().GetTextFont(shown));
                           EXPECT_EQ(shown.lfUnderline, 1);
                           EXPECT_EQ(shown.lfStrikeOut, 1);
                           EXPECT_EQ(page.Preview().GetTextColor(), COLORREF(0x0000FF));
                           // The background comes from a colour dialog of its own, so it needs its
                           // own queued answer and must leave the text colour alone.
                           rf::mfc::test::AnswerNextColorDialog(0x112233);
                           Click(page.TextStyle().BackgroundButton());
                           EXPECT_EQ(page.Preview().GetBkColor(), COLORREF(0x112233));
                           Click(modal.OkButton());
                       }),
              IDOK);
    int underline = 0, strikeout = 0, size = 0, color = 0, background = 0;
    CString face;
    Annotation([&](CAnnotationOptions& g) {
        underline = g.GetTimeStampFontUnderline();
        strikeout = g.GetTimeStampFontStrikeout();
        size = g.GetTimeStampFontSize();
        face = g.GetTimeStampFontName();
        color = g.GetTimeStampFontColor();
        background = g.GetTimeStampBkColor();
    });
    EXPECT_EQ(underline, 1);
    EXPECT_EQ(strikeout, 1);
    EXPECT_EQ(size, 40);
    EXPECT_EQ(face, CString(L"Liberation Serif"));
    EXPECT_EQ(color, 0x0000FF);
    EXPECT_EQ(background, 0x112233);
}

TEST_F(OverlayPagesTest, TheTimeStampPageLoadsItsValuesAndEnterTogglesTheTransparentBox) {
    // The seeded values reach the page at load: the transparent flag has to show both in the box
    // and in the preview, and Enter later has to change the two together.
    Annotation([&](CAnnotationOptions& g) {
        g.SetTimeStampBkTransparent(1);
        g.SetTimeStampBkColor(0x445566);
        g.SetTimeStampPosition(3);
    });
    Open();
    CSystemTimeStampDlg& page = dialog->TimeStampPage();
    EXPECT_TRUE(page.TextStyle().TransparentBox().IsChecked());
    EXPECT_TRUE(page.Preview().IsTransparent());
    EXPECT_EQ(page.Preview().GetBkColor(), COLORREF(0x445566));
    EXPECT_EQ(page.Preview().GetPosition(), 3);
    EXPECT_EQ(TextOf(page.TextStyle().FontButton()), CString(L"Font"));
    EXPECT_EQ(TextOf(page.TextStyle().BackgroundButton()), CString(L"Background Color"));
    dialog->ShowPage(COptionDlg::kTimeStampPage);
    page.TextStyle().TransparentBox().SetFocus();
    Key(VK_RETURN);
    EXPECT_FALSE(page.TextStyle().TransparentBox().IsChecked());
    EXPECT_FALSE(page.Preview().IsTransparent());
    EXPECT_TRUE(dialog->IsWindowVisible()) << "Enter never reaches the dialog manager";
}

// --- watermark ----------------------------------------------------------------------------------

TEST_F(OverlayPagesTest, AnOpacityOutOfRangeBecomesAHundredAtLoadAndStaysAfterCancel) {
    for (const int stored : {150, -5, 101}) {
        SCOPED_TRACE(stored);
        Annotation([&](CAnnotationOptions& g) { g.SetWatermarkOpacity(stored); });
        COptionDlg modal;
        ASSERT_EQ(RunModal(modal,
                           [&] {
                               CWatermarkDlg& page = modal.WatermarkPage();
                               EXPECT_EQ(page.Slider().GetPos(), 100);
                               EXPECT_EQ(TextOf(page.PercentLabel()), CString(L"100%"));
                               EXPECT_EQ(page.OpacityPreview().GetOpacity(), 100);
                               Click(modal.CancelButton());
                           }),
                  IDCANCEL);
        int opacity = 0;
        Annotation([&](CAnnotationOptions& g) { opacity = g.GetWatermarkOpacity(); });
        EXPECT_EQ(opacity, 100);
    }
}

TEST_F(OverlayPagesTest, TheWatermarkPageShowsTheStoredPictureAndOpacityAndTheSliderWritesAtApply) {
    // The picture is taken from the theme folder, so there is a real file to load and both
    // previews can report a picture.
    const CString picture = app->GetThemeFolder() + CAnnotationOptions::kDemoWatermarkName;
    Annotation([&](CAnnotationOptions& g) {
        g.SetWatermarkOpacity(40);
        g.SetWatermarkPath(picture);
    });
    COptionDlg modal;
    ASSERT_EQ(RunModal(modal,
                       [&] {
                           CWatermarkDlg& page = modal.WatermarkPage();
                           modal.ShowPage(COptionDlg::kWatermarkPage);
                           EXPECT_EQ(page.Slider().GetPos(), 40);
                           EXPECT_EQ(TextOf(page.PercentLabel()), CString(L"40%"));
                           EXPECT_EQ(page.OpacityPreview().GetOpacity(), 40);
                           EXPECT_TRUE(page.OpacityPreview().HasPicture());
                           EXPECT_TRUE(page.PositionPreviewWnd().HasPicture());
                           EXPECT_EQ(TextOf(page.PathField()), picture);
                           // The left end of the slider is 0 percent, since its position is the
                           // percentage itself: 40 stored gives position 40 and "40%". The label
                           // and the preview follow at once, before OK.
                           PressSlider(page.Slider(), 0);
                           EXPECT_EQ(TextOf(page.PercentLabel()), CString(L"0%"));
                           EXPECT_EQ(page.OpacityPreview().GetOpacity(), 0);
                           Click(modal.OkButton());
                       }),
              IDOK);
    // The start value is -1 because 0 is the expected result, so a read that did not happen would
    // fail the test.
    int opacity = -1;
    Annotation([&](CAnnotationOptions& g) { opacity = g.GetWatermarkOpacity(); });
    EXPECT_EQ(opacity, 0);
}

TEST_F(OverlayPagesTest, ShortcutsAreRefusedInAnyCaseAndOtherPicturesAreTaken) {
    const CString start = L"/pictures/marks/old.png";
    Annotation([&](CAnnotationOptions& g) { g.SetWatermarkPath(start); });
    // The refusal looks at the extension and ignores its case. "lnk.gif" is taken although its
    // name contains the letters, because its extension is gif.
    const struct {
        const wchar_t* chosen;
        bool taken;
    } cases[] = {
        {L"/pictures/mark.lnk", false}, {L"/pictures/MARK.LNK", false},
        {L"/pictures/Mark.Lnk", false}, {L"/pictures/mark.PNG", true},
        {L"/pictures/lnk.gif", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.chosen)));
        COptionDlg modal;
        ASSERT_EQ(RunModal(modal,
                           [&] {
                               CWatermarkDlg& page = modal.WatermarkPage();
                               modal.ShowPage(COptionDlg::kWatermarkPage);
                               rf::mfc::test::AnswerNextFileDialog({c.chosen});
                               Click(page.BrowseButton());
                               // A refused choice has to leave the field and both previews on the
                               // old path together; a taken one has to reach all three.
                               const CString expected = c.taken ? CString(c.chosen) : start;
                               EXPECT_EQ(TextOf(page.PathField()), expected);
                               EXPECT_EQ(page.PositionPreviewWnd().GetImageFile(), expected);
                               EXPECT_EQ(page.OpacityPreview().GetImageFile(), expected);
                               Click(modal.OkButton());
                           }),
                  IDOK);
        CString stored;
        Annotation([&](CAnnotationOptions& g) { stored = g.GetWatermarkPath(); });
        EXPECT_EQ(stored, c.taken ? CString(c.chosen) : start);
        // Puts the old path back, so each row starts from the same field text. A row that was
        // taken would otherwise change what the next one expects to keep.
        Annotation([&](CAnnotationOptions& g) { g.SetWatermarkPath(start); });
    }
    const rf::mfc::test::ShownFileDialog* shown = rf::mfc::test::LastFileDialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->open);
    // With OFN_NODEREFERENCELINKS the dialog returns a shortcut's own path instead of the path of
    // its target, which is how a .lnk name can reach the page at all. The flags are compared as a
    // whole, so an added flag fails here too.
    EXPECT_EQ(shown->flags, DWORD(OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST |
                                  OFN_NODEREFERENCELINKS));
    EXPECT_EQ(shown->title, L"Choose Watermark File");
    EXPECT_EQ(shown->filter, L"Supported Watermark Formats (*.png;*.bmp;*.gif)|*.png;*.bmp;*.gif|");
    // The folder comes from the path seeded for the last row, "/pictures/marks/old.png", with the
    // file name and the separator before it cut off.
    EXPECT_EQ(shown->initialFolder, L"/pictures/marks");
}

TEST_F(OverlayPagesTest, TheFileDialogStartsInTheFieldsFolderCutAtTheLastSeparator) {
    // Both slashes count as separators and the last of either kind decides, so
    // "/pictures\mixed/old.png" is cut before "old.png". The separator is dropped with the name,
    // which makes "/mark.png" an empty folder, the same result as for a name with no separator.
    const struct {
        const wchar_t* field;
        const wchar_t* folder;
    } cases[] = {
        {L"/pictures/marks/old.png", L"/pictures/marks"},
        {L"D:\\Images\\mark.png", L"D:\\Images"},
        {L"/pictures\\mixed/old.png", L"/pictures\\mixed"},
        {L"mark.png", L""},
        {L"", L""},
        {L"/mark.png", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.field)));
        EXPECT_EQ(CWatermarkDlg::InitialFolderOf(c.field), CString(c.folder));
    }
    // A bare name leaves the dialog to pick its own folder; Cancel changes nothing.
    Annotation([&](CAnnotationOptions& g) { g.SetWatermarkPath(L"mark.png"); });
    Open();
    CWatermarkDlg& page = dialog->WatermarkPage();
    dialog->ShowPage(COptionDlg::kWatermarkPage);
    // An empty list of files stands for Cancel in the file dialog.
    rf::mfc::test::AnswerNextFileDialog({});
    page.BrowseButton().SetFocus();
    Key(VK_RETURN);
    ASSERT_NE(rf::mfc::test::LastFileDialog(), nullptr) << "Enter on the button browses";
    EXPECT_EQ(rf::mfc::test::LastFileDialog()->initialFolder, L"");
    EXPECT_EQ(TextOf(page.PathField()), CString(L"mark.png"));
}

// --- webcam -------------------------------------------------------------------------------------

TEST_F(OverlayPagesTest, TheWebcamPageOpensOnItsDefaults) {
    Open();
    CWebcamDlg& page = dialog->WebcamPage();
    // Nothing is seeded before the page opens, so these are the values a user without stored
    // webcam settings gets: position 4 and the smallest size.
    EXPECT_EQ(Checked(page.PositionBlock()), std::vector<int>{4});
    EXPECT_EQ(page.Slider().GetPos(), 0);
    EXPECT_EQ(TextOf(page.SizeLabel()), CString(L"10%"));
    EXPECT_EQ(page.Preview().GetSizePercent(), 10);
    EXPECT_TRUE(page.Preview().HasPicture()) << "the sample camera frame";
}

// The allowed sizes run from 10 to 50, and 9 and 51 are the nearest values outside. Too large and
// too small both become 10, and because the page writes the correction when it opens, Cancel
// leaves 10 in the group.
TEST_F(OverlayPagesTest, AStoredWebcamSizeOutOfRangeBecomesTenAsThePageOpens) {
    for (const int stored : {60, 5, 51, 9}) {
        SCOPED_TRACE(stored);
        Webcam([&](CWebCamOptions& g) { g.SetSize(stored); });
        COptionDlg modal;
        ASSERT_EQ(RunModal(modal,
                           [&] {
                               EXPECT_EQ(modal.WebcamPage().Slider().GetPos(), 0);
                               EXPECT_EQ(TextOf(modal.WebcamPage().SizeLabel()), CString(L"10%"));
                               Click(modal.CancelButton());
                           }),
                  IDCANCEL);
        int size = 0;
        Webcam([&](CWebCamOptions& g) { size = g.GetSize(); });
        EXPECT_EQ(size, 10);
    }
}

// The slider position is the size minus 10, so the stored 25 shows as position 15 and the right
// end, 40, stands for 50 percent. The same drag is run once with Cancel and once with OK, which
// leaves 25 and 50.
TEST_F(OverlayPagesTest, TheSliderAtItsRightEndShowsFiftyPercentAndOnlyOkStoresIt) {
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        // Seeded on each pass, so the second run does not depend on what the first one stored.
        Webcam([&](CWebCamOptions& g) { g.SetSize(25); });
        COptionDlg modal;
        const INT_PTR result = RunModal(modal, [&] {
            CWebcamDlg& page = modal.WebcamPage();
            modal.ShowPage(COptionDlg::kWebcamPage);
            EXPECT_EQ(page.Slider().GetPos(), 15);
            EXPECT_EQ(TextOf(page.SizeLabel()), CString(L"25%"));
            CRect client;
            page.Slider().GetClientRect(&client);
            // The right edge of a client rectangle lies just outside it, so the last point that
            // can be pressed is right - 1.
            PressSlider(page.Slider(), client.right - 1);
            EXPECT_EQ(page.Slider().GetPos(), 40);
            EXPECT_EQ(TextOf(page.SizeLabel()), CString(L"50%"));
            EXPECT_EQ(page.Preview().GetSizePercent(), 50);
            int during = 0;
            Webcam([&](CWebCamOptions& g) { during = g.GetSize(); });
            EXPECT_EQ(during, 25) << "the group changes only at apply";
            Click(confirm ? modal.OkButton() : modal.CancelButton());
        });
        EXPECT_EQ(result, confirm ? IDOK : IDCANCEL);
        int size = 0;
        Webcam([&](CWebCamOptions& g) { size = g.GetSize(); });
        EXPECT_EQ(size, confirm ? 50 : 25);
    }
}

// --- layout -------------------------------------------------------------------------------------

TEST_F(OverlayPagesTest, ThePagesPlaceTheirControlsByTheirTables) {
    Open();
    // Turns a control's screen rectangle into coordinates of its direct parent, so the expected
    // numbers do not depend on where the dialog stands on the screen.
    const auto where = [](CWnd& control) {
        CRect rect;
        control.GetWindowRect(&rect);
        control.GetParent()->ScreenToClient(&rect);
        return rect;
    };
    CSystemTimeStampDlg& timeStamp = dialog->TimeStampPage();
    // The two corner buttons fix the whole grid: each button is 24 by 24 and the step is 27, so
    // the third column starts at 41 + 2 * 27 = 95 and the third row at 54 + 2 * 27 = 108.
    EXPECT_EQ(where(timeStamp.PositionBlock().Button(1)), CRect(41, 54, 65, 78));
    EXPECT_EQ(where(timeStamp.PositionBlock().Button(9)), CRect(95, 108, 119, 132));
    // For the preview, and for the caption box below, just the top left corner is fixed; their
    // size is left open.
    EXPECT_EQ(where(timeStamp.Preview()).TopLeft(), CPoint(21, 160));
    CCaptionDlg& caption = dialog->CaptionPage();
    EXPECT_EQ(where(caption.CaptionBox()).TopLeft(), CPoint(21, 38));
    EXPECT_EQ(where(caption.PromptBox()), CRect(21, 343, 179, 358));
    CWatermarkDlg& watermark = dialog->WatermarkPage();
    EXPECT_EQ(where(watermark.Slider()), CRect(39, 251, 128, 265));
    EXPECT_EQ(where(watermark.OpacityPreview()), CRect(194, 211, 326, 304));
    CWebcamDlg& webcam = dialog->WebcamPage();
    // The webcam rectangles are written as an offset of 5 on both axes plus the control's own
    // numbers, so button 5 starts at 91, 80. Its size of 24 by 24 matches the time stamp buttons,
    // and the slider has the same 89 by 14 as the one on the watermark page.
    EXPECT_EQ(where(webcam.PositionBlock().Button(5)), CRect(5 + 86, 5 + 75, 5 + 110, 5 + 99));
    EXPECT_EQ(where(webcam.Slider()), CRect(5 + 205, 5 + 73, 5 + 294, 5 + 87));
    EXPECT_EQ(where(webcam.SizeLabel()), CRect(5 + 298, 5 + 73, 5 + 324, 5 + 87));
}

} // namespace
