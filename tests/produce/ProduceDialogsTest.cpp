// The detailed and GIF produce settings dialogs and the dimension warning, driven as the user
// drives them: the entry texts of every list, the Custom entry and its edits, what may be typed,
// the range tip and the clamp, the warning on a changed size only, and what OK stores.
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "platform/mfc/WinApp.h"
#include "produce/DlgProduceDetailedSetting.h"
#include "produce/DlgProduceDimensionWarning.h"
#include "produce/DlgProduceGIFDetailedSetting.h"
#include "produce/ProduceSettings.h"
#include "settings/ProduceOptions.h"
#include "tests/settings/DialogFixture.h"

#include <gtest/gtest.h>

namespace {

// Makes a list whose current entry is 0 whatever the default is. Where the default is another
// index, a dialog that started from the current entry would show the wrong selection, and a pick
// written back to current can be seen.
CProfileParamList List(std::vector<CString> values, int defaultIndex = 0) {
    CProfileParamList list;
    list.values = std::move(values);
    list.defaultIndex = defaultIndex;
    list.current = 0;
    return list;
}

// Reads the texts as the list shows them, with units and names added, which may differ from the
// profile's values. A list without entries gives an empty vector.
std::vector<std::wstring> Entries(const CComboBox& box) {
    std::vector<std::wstring> texts;
    for (int i = 0; i < box.GetCount(); ++i) {
        CString text;
        box.GetLBText(i, text);
        texts.push_back(text.str());
    }
    return texts;
}

// Gives the dialogs what they reach through globals: a main window, the range tip and a current
// document. The canvas is 1280x720 and the stored frame size 1920x1080, kept different so that a
// test can tell which of the two a dialog used.
class ProduceDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        app.m_pMainWnd = &tipOwner;
        SetMainFrameTipWindow(&tip);
        document.NewDocument();
        document.GetCanvasSettings().width = 1280;
        document.GetCanvasSettings().height = 720;
        SetCurrentDocument(&document);
        // This is also the default size of Mp4(), so OK on an untouched detailed dialog raises no
        // warning.
        Produce([](CProduceOptions& o) { o.outputVideoFrameSize = L"1920x1080"; });
    }
    void TearDown() override {
        // The globals point at members of this fixture, so they are cleared before those members
        // go away.
        SetCurrentDocument(nullptr);
        SetMainFrameTipWindow(nullptr);
        app.m_pMainWnd = nullptr;
        DialogTest::TearDown();
    }
    // Runs the function on the produce options under their group's lock. Keep the functions short
    // and do not open a dialog from one.
    void Produce(const std::function<void(CProduceOptions&)>& use) {
        WithGroup<CProduceOptions>(options->GetProduceOptions(), use);
    }
    // The produce options' values, copied out under the group's lock.
    struct Values {
        int outputType = 0, outputLoopCount = 0;
        CString outputFormat, outputVideoCodec, outputVideoFrameSize, outputVideoBitrate,
            outputVideoFrameRate, outputAudioCodec, outputAudioSampleRate, outputAudioChannel,
            outputAudioBitrate;
    };
    // Takes a new copy at each call, so a test can look at the store while a dialog is open and
    // again after it has closed, without holding the lock during its checks.
    Values Stored() {
        Values copy;
        Produce([&copy](CProduceOptions& o) {
            copy.outputType = o.outputType;
            copy.outputLoopCount = o.outputLoopCount;
            copy.outputFormat = o.outputFormat;
            copy.outputVideoCodec = o.outputVideoCodec;
            copy.outputVideoFrameSize = o.outputVideoFrameSize;
            copy.outputVideoBitrate = o.outputVideoBitrate;
            copy.outputVideoFrameRate = o.outputVideoFrameRate;
            copy.outputAudioCodec = o.outputAudioCodec;
            copy.outputAudioSampleRate = o.outputAudioSampleRate;
            copy.outputAudioChannel = o.outputAudioChannel;
            copy.outputAudioBitrate = o.outputAudioBitrate;
        });
        return copy;
    }
    // A format with every kind of entry.
    static CProfileParams Mp4() {
        CProfileParams p;
        p.fileExt = L"mp4";
        // Two of these have no usable value, one written in small letters and one empty; both are
        // to appear as N/A. The bitrates below do the same with "N/A" and "0".
        p.videoCodecs = List({L"H264", L"n/a", L""}, 0);
        p.frameSizes = List({L"1280x720", L"1920x1080"}, 1);
        p.videoBitrates = List({L"3000", L"8000", L"20000", L"40000", L"80000", L"N/A", L"0"}, 2);
        p.frameRates = List({L"25", L"30", L"N/A"}, 1);
        p.audioCodecs = List({L"AAC", L"AC3"}, 0);
        p.audioSampleRates = List({L"44100", L"48000"}, 0);
        p.audioChannels = List({L"1", L"2", L"5.1"}, 1);
        p.audioBitrates = List({L"128", L"192"}, 1);
        return p;
    }
    // A small GIF format with the given loop count, where 0 stands for looping forever. The second
    // size has a suffix, which belongs to the value and is stored with it.
    static CProfileParams Gif(int loops) {
        CProfileParams p;
        p.fileExt = L"gif";
        p.videoCodecs = List({L"GIF"}, 0);
        p.frameSizes = List({L"320x180", L"480x270(GIF)"}, 1);
        p.frameRates = List({L"10", L"", L"N/A"}, 0);
        p.loopCount = loops;
        return p;
    }
    void ClickSpin(CSpinButton& spin, bool up) {
        CRect client;
        spin.GetClientRect(&client);
        // Clicks three pixels inside the upper or lower edge, in the middle of the width, so that
        // the point falls on the wanted arrow at any height of the control.
        Click(ScreenPoint(spin, client.Width() / 2, up ? 3 : client.Height() - 3));
    }
    // The next dimension warning counted and answered with the button given.
    void AnswerWarning(UINT button) {
        // Has to be queued before the click on OK, because the warning opens and ends within that
        // click. The button is captured by value, as the function returns long before the answer
        // runs.
        rf::mfc::test::AnswerNextDialog([this, button](HWND hwnd) {
            rf::mfc::test::PumpMessages();
            // Counted before the click, so the number is already right when the click ends the
            // warning and the test goes on.
            ++warnings;
            Click(*CWnd::FromHandle(hwnd)->GetDlgItem(static_cast<int>(button)));
        });
    }
    // Queues the script, opens the dialog modally and returns its result. The script has to end
    // the dialog by a button or a key, or DoModal does not return.
    template <typename Dialog>
    INT_PTR Run(Dialog& dialog, const std::function<void(Dialog&)>& script) {
        Answer(dialog, [&] { script(dialog); });
        const INT_PTR result = dialog.DoModal();
        // Tests that expect no warning queue an answer for one all the same. It is still waiting
        // when the dialog closes and must not reach the next dialog that opens.
        rf::mfc::test::ClearAnswers();
        return result;
    }

    CWinApp app{L"test_produce"};
    CTDocument document;
    // How many dimension warnings have been answered. It adds up over a test, so a second warning
    // in the same test makes it 2.
    int warnings = 0;
};

// Compares the entry texts of every list with the values of Mp4(), then follows the Custom entry
// as it shows and hides the size edits.
TEST_F(ProduceDialogTest, DetailedListsShowTheProfileValuesAsEntryTexts) {
    CDlgProduceDetailedSetting dialog;
    dialog.GetProfileParams() = Mp4();
    // The dialog type is written out because a lambda does not let the compiler deduce it from a
    // std::function parameter.
    Run<CDlgProduceDetailedSetting>(dialog, [&](CDlgProduceDetailedSetting& dlg) {
        EXPECT_EQ(TextOf(dlg), CString(L"Detailed Settings"));
        EXPECT_EQ(dlg.FormatName().GetText(), CString(L"mp4"));
        EXPECT_EQ(Entries(dlg.VideoCodecList()),
                  (std::vector<std::wstring>{L"H264", L"N/A", L"N/A"}));
        // Custom comes after the profile's own sizes, so its index equals their number, here 2.
        EXPECT_EQ(Entries(dlg.SizeList()),
                  (std::vector<std::wstring>{L"1280x720", L"1920x1080", L"Custom"}));
        EXPECT_EQ(Entries(dlg.VideoBitrateList()),
                  (std::vector<std::wstring>{L"Low (3000 kbps)", L"Medium (8000 kbps)",
                                             L"High (20000 kbps)", L"Super (40000 kbps)",
                                             L"Extreme (80000 kbps)", L"N/A", L"N/A"}));
        EXPECT_EQ(Entries(dlg.FrameRateList()),
                  (std::vector<std::wstring>{L"25 fps", L"30 fps", L"N/A"}));
        EXPECT_EQ(Entries(dlg.AudioCodecList()), (std::vector<std::wstring>{L"AAC", L"AC3"}));
        EXPECT_EQ(Entries(dlg.SampleRateList()),
                  (std::vector<std::wstring>{L"44100 Hz", L"48000 Hz"}));
        // Only one and two channels get a name added; 5.1 is shown as it stands.
        EXPECT_EQ(Entries(dlg.ChannelList()),
                  (std::vector<std::wstring>{L"1(mono)", L"2(stereo)", L"5.1"}));
        EXPECT_EQ(Entries(dlg.AudioBitrateList()),
                  (std::vector<std::wstring>{L"128 kbps", L"192 kbps"}));
        // Each list at the profile's default, not at its current entry.
        EXPECT_EQ(dlg.SizeList().GetCurSel(), 1);
        // The current entry of each list is 0, so 2 here and 1 in the lines around it can only
        // come from the default index.
        EXPECT_EQ(dlg.VideoBitrateList().GetCurSel(), 2);
        EXPECT_EQ(dlg.ChannelList().GetCurSel(), 1);
        EXPECT_FALSE(dlg.AreCustomEditsShown());
        CRect window;
        dlg.GetWindowRect(&window);
        EXPECT_EQ(window.Size(), CSize(522, 430));

        // Entry 2 is Custom. The edits start with the canvas size from SetUp and not with the
        // stored 1920x1080.
        ChooseEntry(dlg.SizeList(), 2);
        EXPECT_TRUE(dlg.AreCustomEditsShown());
        EXPECT_EQ(TextOf(dlg.WidthEdit()), CString(L"1280")) << "the canvas size";
        EXPECT_EQ(TextOf(dlg.HeightEdit()), CString(L"720"));
        // Going back to a listed size has to hide the edits again.
        ChooseEntry(dlg.SizeList(), 0);
        EXPECT_FALSE(dlg.AreCustomEditsShown());
        Click(dlg.CancelButton());
    });
}

// A list without values still gets one entry, made of the empty value and its unit. What is stored
// must be the empty value, without that unit.
TEST_F(ProduceDialogTest, AFormatWithoutSoundShowsEmptyAudioEntriesAndStoresThem) {
    CProfileParams p = Mp4();
    p.frameSizes = List({L"1920x1080"}, 0);
    for (CProfileParamList* list :
         {&p.audioCodecs, &p.audioChannels, &p.audioBitrates, &p.audioSampleRates})
        list->Reset();
    CDlgProduceDetailedSetting dialog;
    dialog.GetProfileParams() = p;
    const INT_PTR result = Run<CDlgProduceDetailedSetting>(dialog, [&](auto& dlg) {
        EXPECT_EQ(Entries(dlg.AudioCodecList()), std::vector<std::wstring>{L""});
        // The unit is added to an empty value too, hence the leading space.
        EXPECT_EQ(Entries(dlg.SampleRateList()), std::vector<std::wstring>{L" Hz"});
        EXPECT_EQ(Entries(dlg.ChannelList()), std::vector<std::wstring>{L""});
        EXPECT_EQ(Entries(dlg.AudioBitrateList()), std::vector<std::wstring>{L" kbps"});
        // One size: no Custom entry, no edits, and OK stores the size itself.
        EXPECT_EQ(Entries(dlg.SizeList()), std::vector<std::wstring>{L"1920x1080"});
        EXPECT_FALSE(dlg.AreCustomEditsShown());
        // Cancel is queued on purpose: if a warning did come up, the dialog would stay open and
        // the result could not be IDOK.
        AnswerWarning(CDlgProduceDimensionWarning::kCancelId);
        Click(dlg.OkButton());
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(warnings, 0) << "the stored size was chosen";
    const Values stored = Stored();
    EXPECT_EQ(stored.outputVideoFrameSize, CString(L"1920x1080"));
    EXPECT_EQ(stored.outputAudioCodec, CString());
    EXPECT_EQ(stored.outputAudioSampleRate, CString());
    EXPECT_EQ(stored.outputAudioChannel, CString());
    EXPECT_EQ(stored.outputAudioBitrate, CString());
}

// Follows each pick to the three places it ends up: the stored text, the list's current index and
// its default index. Some picks equal the default and others differ, so both cases are covered.
TEST_F(ProduceDialogTest, OkStoresTheValueTextsAndIndexesOfEveryPick) {
    // None of these three has a control in the detailed dialog. They are set to recognizable
    // values so that a store that touched them would show below.
    Produce([](CProduceOptions& o) {
        o.outputFormat = L"MP4";
        o.outputType = 2;
        o.outputLoopCount = 7;
    });
    CDlgProduceDetailedSetting dialog;
    dialog.GetProfileParams() = Mp4();
    const INT_PTR result = Run<CDlgProduceDetailedSetting>(dialog, [&](auto& dlg) {
        ChooseEntry(dlg.VideoBitrateList(), 2);
        ChooseEntry(dlg.ChannelList(), 1);
        ChooseEntry(dlg.FrameRateList(), 0);
        ChooseEntry(dlg.SampleRateList(), 1);
        ChooseEntry(dlg.AudioCodecList(), 1);
        ChooseEntry(dlg.AudioBitrateList(), 0);
        // The size is left at the profile's default, which equals the stored one, so this answer
        // should stay unused.
        AnswerWarning(CDlgProduceDimensionWarning::kCancelId);
        Click(dlg.OkButton());
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(warnings, 0);
    const Values stored = Stored();
    EXPECT_EQ(stored.outputVideoCodec, CString(L"H264"));
    EXPECT_EQ(stored.outputVideoFrameSize, CString(L"1920x1080"));
    EXPECT_EQ(stored.outputVideoBitrate, CString(L"20000")) << "the value, not High (...)";
    // As with the bitrate, the unit seen in the list is not stored: entry 0 reads "25 fps" and
    // gives "25".
    EXPECT_EQ(stored.outputVideoFrameRate, CString(L"25"));
    EXPECT_EQ(stored.outputAudioChannel, CString(L"2"));
    EXPECT_EQ(stored.outputAudioCodec, CString(L"AC3"));
    EXPECT_EQ(stored.outputAudioSampleRate, CString(L"48000"));
    EXPECT_EQ(stored.outputAudioBitrate, CString(L"128"));
    // The format, type and loop count have to come through OK as they were set above.
    EXPECT_EQ(stored.outputFormat, CString(L"MP4"));
    EXPECT_EQ(stored.outputType, 2);
    EXPECT_EQ(stored.outputLoopCount, 7);
    // The picks are written back into the profile as well. The frame rate's default moves from 1
    // to 0, the sample rate's current entry from 0 to 1, and the untouched size gets current 1,
    // the entry that was selected.
    const CProfileParams& p = dialog.GetProfileParams();
    EXPECT_EQ(p.frameRates.current, 0);
    EXPECT_EQ(p.frameRates.defaultIndex, 0);
    EXPECT_EQ(p.audioSampleRates.current, 1);
    EXPECT_EQ(p.frameSizes.current, 1);
}

// Presses OK twice in one dialog: first the warning is cancelled, then it is accepted with a size
// of one's own.
TEST_F(ProduceDialogTest, AChangedSizeAsksFirstAndCancelThereStoresNothing) {
    CDlgProduceDetailedSetting dialog;
    dialog.GetProfileParams() = Mp4();
    const INT_PTR result = Run<CDlgProduceDetailedSetting>(dialog, [&](auto& dlg) {
        // Entry 0 is 1280x720 and the store holds 1920x1080, so OK has to ask.
        ChooseEntry(dlg.SizeList(), 0);
        ChooseEntry(dlg.AudioCodecList(), 1);
        AnswerWarning(CDlgProduceDimensionWarning::kCancelId);
        Click(dlg.OkButton());
        EXPECT_EQ(warnings, 1);
        EXPECT_TRUE(dlg.ContinueModal()) << "the dialog stays open";
        EXPECT_EQ(Stored().outputVideoFrameSize, CString(L"1920x1080"));
        // The codec was changed along with the size. Both the store and the profile's index must
        // be as before, so nothing may be written until the warning is answered with Continue.
        EXPECT_EQ(Stored().outputAudioCodec, CString(L"AAC")) << "nothing is stored";
        EXPECT_EQ(dlg.GetProfileParams().audioCodecs.current, 0);

        // A size of one's own, typed out of range, is clamped when it is taken.
        ChooseEntry(dlg.SizeList(), 2);
        // Only the width is typed; the height stays at the canvas's 720. OK limits 9000 to 4096,
        // which gives "4096x720" below.
        TypeInto(dlg.WidthEdit(), L"9000");
        AnswerWarning(CDlgProduceDimensionWarning::kContinueId);
        Click(dlg.OkButton());
        EXPECT_EQ(warnings, 2);
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(Stored().outputVideoFrameSize, CString(L"4096x720"));
    EXPECT_EQ(Stored().outputAudioCodec, CString(L"AC3"));
    // A custom size has no place in the profile's list, so both indexes are set to -1. The next
    // test starts from that value.
    EXPECT_EQ(dialog.GetProfileParams().frameSizes.current, -1);
    EXPECT_EQ(dialog.GetProfileParams().frameSizes.defaultIndex, -1);
}

// Goes through what typing does to an edit: other characters are dropped at once, the tip follows
// each change of the text, but the number is corrected only when the focus leaves.
TEST_F(ProduceDialogTest, OnlyDigitsReachTheSizeEditsAndLeavingOneClampsIt) {
    CDlgProduceDetailedSetting dialog;
    dialog.GetProfileParams() = Mp4();
    dialog.GetProfileParams().frameSizes.defaultIndex = -1; // a custom size chosen before
    Run<CDlgProduceDetailedSetting>(dialog, [&](auto& dlg) {
        // An index of -1 selects the entry behind the two listed sizes, which is Custom, and so
        // the edits are shown from the start.
        EXPECT_EQ(dlg.SizeList().GetCurSel(), 2);
        ASSERT_TRUE(dlg.AreCustomEditsShown());
        // At the screen's top left, so that the tip at the edit's corner fits on the screen.
        dlg.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // The minus sign and the letters are dropped and 12 remains. That is below 52, so the tip
        // comes up although each accepted character was a digit.
        TypeInto(dlg.WidthEdit(), L"-1a2b");
        EXPECT_EQ(TextOf(dlg.WidthEdit()), CString(L"12"));
        EXPECT_TRUE(tip.IsWindowVisible());
        EXPECT_EQ(tip.GetText(), CString(L"Please enter a number between 52 and 4096"));
        CRect edit, shown;
        dlg.WidthEdit().GetWindowRect(&edit);
        tip.GetWindowRect(&shown);
        // The tip's upper left corner sits on the edit's upper right corner.
        EXPECT_EQ(shown.TopLeft(), CPoint(edit.right, edit.top));
        TypeInto(dlg.WidthEdit(), L"800");
        EXPECT_FALSE(tip.IsWindowVisible()) << "back in range";
        // 30 is left in the edit while typing goes on, since it may be the start of a longer
        // number; only the tip tells of it.
        TypeInto(dlg.WidthEdit(), L"30");
        EXPECT_TRUE(tip.IsWindowVisible());
        // Moving the focus is what raises the number to 52, and with a valid number the tip goes.
        dlg.HeightEdit().SetFocus();
        rf::mfc::test::PumpMessages();
        EXPECT_EQ(TextOf(dlg.WidthEdit()), CString(L"52"));
        EXPECT_FALSE(tip.IsWindowVisible());
        // An empty edit is treated like a number that is too small: it shows the tip and becomes
        // 52 when it is left.
        TypeInto(dlg.HeightEdit(), L"");
        EXPECT_TRUE(tip.IsWindowVisible()) << "an empty edit is out of range";
        dlg.WidthEdit().SetFocus();
        rf::mfc::test::PumpMessages();
        EXPECT_EQ(TextOf(dlg.HeightEdit()), CString(L"52"));
        Click(dlg.CancelButton());
    });
    // The tip belongs to the main window and not to the dialog, so it has to be hidden by the time
    // the dialog is gone.
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_EQ(Stored().outputVideoFrameSize, CString(L"1920x1080")) << "Cancel stores nothing";
}

// The label widths depend on the font, so the test takes them from the dialog and works out the
// columns from there, instead of fixing pixel positions for them.
TEST_F(ProduceDialogTest, DetailedLayoutFollowsTheLabelGrid) {
    CDlgProduceDetailedSetting dialog;
    dialog.GetProfileParams() = Mp4();
    Run<CDlgProduceDetailedSetting>(dialog, [&](auto& dlg) {
        // Gives a control's rectangle in the dialog's client coordinates, so the checks do not
        // depend on where the window is.
        const auto rectOf = [&dlg](const CWnd& control) {
            CRect rect;
            control.GetWindowRect(&rect);
            dlg.ScreenToClient(&rect);
            return rect;
        };
        // The 106 pixels are two margins of 48 and two gaps of 5. What the labels leave is split
        // into five units: two for each list and one between the columns. With labels of 80 and 86
        // that is (522 - 106 - 166) / 5 = 50.
        const int unit = static_cast<int>(
            std::lround((522 - 106 - dlg.GetLeftLabelWidth() - dlg.GetRightLabelWidth()) / 5.0));
        const int leftList = 48 + dlg.GetLeftLabelWidth() + 5;
        // Three units lie between the two list columns' left edges besides the right label and its
        // gap. With the widths above, the left list starts at 133 and the right one at 374; the
        // latter ends at 474, which is 48 from the window's edge.
        const int rightList = leftList + 3 * unit + dlg.GetRightLabelWidth() + 5;
        EXPECT_EQ(rectOf(dlg.VideoCodecList()), CRect(leftList, 146, leftList + 2 * unit, 168));
        EXPECT_EQ(rectOf(dlg.SizeList()), CRect(rightList, 146, rightList + 2 * unit, 168));
        EXPECT_EQ(rectOf(dlg.AudioBitrateList()), CRect(rightList, 328, rightList + 2 * unit, 350));
        // The two edits share the width of the size list above them: the width edit starts at its
        // left edge and the height edit ends at its right edge.
        EXPECT_EQ(rectOf(dlg.WidthEdit()).left, rightList);
        EXPECT_EQ(rectOf(dlg.WidthEdit()).top, 176);
        EXPECT_EQ(rectOf(dlg.HeightEdit()).right, rightList + 2 * unit);
        // Both buttons are 64 by 20 with 15 between them; Cancel ends 24 from the right edge and
        // 20 from the bottom of the 522 by 430 window.
        EXPECT_EQ(rectOf(dlg.OkButton()), CRect(355, 390, 419, 410));
        EXPECT_EQ(rectOf(dlg.CancelButton()), CRect(434, 390, 498, 410));
        Click(dlg.CancelButton());
    });
}

// Starts with looping forever, unchecks it, counts with the spin and stores the count.
TEST_F(ProduceDialogTest, GifLoopsForeverUntilUncheckedThenCountsWithinItsBounds) {
    CDlgProduceGIFDetailedSetting dialog;
    dialog.GetProfileParams() = Gif(0);
    // Spelled with other letter case than the profile's "480x270(GIF)". The comparison must treat
    // the two as equal, so no warning is expected at OK.
    Produce([](CProduceOptions& o) { o.outputVideoFrameSize = L"480X270(gif)"; });
    const INT_PTR result = Run<CDlgProduceGIFDetailedSetting>(dialog, [&](auto& dlg) {
        EXPECT_EQ(dlg.FormatName().GetText(), CString(L"gif"));
        EXPECT_EQ(Entries(dlg.VideoCodecList()), std::vector<std::wstring>{L"GIF"});
        EXPECT_EQ(Entries(dlg.SizeList()),
                  (std::vector<std::wstring>{L"320x180", L"480x270(GIF)", L"Custom"}));
        // Unlike the detailed dialog, this one adds the unit to every rate, the empty one and N/A
        // included.
        EXPECT_EQ(Entries(dlg.FrameRateList()),
                  (std::vector<std::wstring>{L"10 fps", L" fps", L"N/A fps"}));
        EXPECT_FALSE(dlg.AreCustomEditsShown());
        // A loop count of 0 checks the box and turns off the edit and its spin. The edit shows 1
        // and not 0, so there is a valid count to start from once the box is cleared.
        EXPECT_TRUE(dlg.LoopForeverCheck().IsChecked());
        EXPECT_FALSE(dlg.LoopEdit().IsWindowEnabled());
        EXPECT_FALSE(dlg.LoopSpin().IsWindowEnabled());
        EXPECT_EQ(TextOf(dlg.LoopEdit()), CString(L"1"));
        // Starting from -1 makes sure the bounds read below were really filled in.
        int low = -1, high = -1;
        dlg.LoopSpin().GetRange32(low, high);
        // The spin's own range starts at 0, yet the count must not go below 1. That lower limit is
        // therefore not kept by the range, and the click down further on checks it.
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, 100);

        Click(dlg.LoopForeverCheck());
        EXPECT_FALSE(dlg.LoopForeverCheck().IsChecked());
        EXPECT_TRUE(dlg.LoopEdit().IsWindowEnabled());
        EXPECT_TRUE(dlg.LoopSpin().IsWindowEnabled());
        // One click down from 1 must leave 1. The two clicks up that follow then give 3, so the
        // refused step was not remembered either.
        ClickSpin(dlg.LoopSpin(), false);
        EXPECT_EQ(TextOf(dlg.LoopEdit()), CString(L"1")) << "never below 1";
        ClickSpin(dlg.LoopSpin(), true);
        ClickSpin(dlg.LoopSpin(), true);
        EXPECT_EQ(TextOf(dlg.LoopEdit()), CString(L"3"));
        AnswerWarning(CDlgProduceDimensionWarning::kCancelId);
        Click(dlg.OkButton());
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(warnings, 0) << "the stored size, compared without case";
    EXPECT_EQ(Stored().outputLoopCount, 3);
    EXPECT_EQ(dialog.GetProfileParams().loopCount, 3);
    // OK writes the profile's spelling over the one that was stored.
    EXPECT_EQ(Stored().outputVideoFrameSize, CString(L"480x270(GIF)"));
    EXPECT_EQ(Stored().outputVideoFrameRate, CString(L"10"));
    EXPECT_EQ(Stored().outputVideoCodec, CString(L"GIF"));
}

// Covers the other end of the count, and that the check box wins over the number in the edit.
TEST_F(ProduceDialogTest, GifSpinStopsAtAHundredAndLoopForeverStoresZero) {
    CDlgProduceGIFDetailedSetting dialog;
    dialog.GetProfileParams() = Gif(99);
    Produce([](CProduceOptions& o) { o.outputVideoFrameSize = L"480x270(GIF)"; });
    const INT_PTR result = Run<CDlgProduceGIFDetailedSetting>(dialog, [&](auto& dlg) {
        EXPECT_FALSE(dlg.LoopForeverCheck().IsChecked());
        EXPECT_EQ(TextOf(dlg.LoopEdit()), CString(L"99"));
        ClickSpin(dlg.LoopSpin(), true);
        // The first click reaches 100 and the second has to stay there.
        ClickSpin(dlg.LoopSpin(), true);
        EXPECT_EQ(TextOf(dlg.LoopEdit()), CString(L"100"));
        // The edit still held 100 when the box was checked, but OK must store 0, the value for
        // looping forever.
        Click(dlg.LoopForeverCheck());
        AnswerWarning(CDlgProduceDimensionWarning::kCancelId);
        Click(dlg.OkButton());
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(warnings, 0);
    EXPECT_EQ(Stored().outputLoopCount, 0);
    EXPECT_EQ(dialog.GetProfileParams().loopCount, 0);
}

// The profile's default size is 480x270(GIF) and the store has 1920x1080 from SetUp, so OK asks
// even though nothing was picked.
TEST_F(ProduceDialogTest, GifWarnsOnAChangedSizeAndCancelKeepsItOpen) {
    CDlgProduceGIFDetailedSetting dialog;
    dialog.GetProfileParams() = Gif(5);
    // Differs from the profile's 5, so a store made before the warning was answered would be seen.
    Produce([](CProduceOptions& o) { o.outputLoopCount = 9; });
    Run<CDlgProduceGIFDetailedSetting>(dialog, [&](auto& dlg) {
        AnswerWarning(CDlgProduceDimensionWarning::kCancelId);
        Click(dlg.OkButton());
        EXPECT_EQ(warnings, 1);
        EXPECT_TRUE(dlg.ContinueModal());
        Click(dlg.CancelButton());
    });
    EXPECT_EQ(Stored().outputLoopCount, 9);
    EXPECT_EQ(Stored().outputVideoFrameSize, CString(L"1920x1080"));
}

// Enter is tried once on each button. The results differ, so the key follows the focus and not one
// fixed default button.
TEST_F(ProduceDialogTest, TheWarningSaysItsTextAndEnterPressesTheFocusedButton) {
    {
        CDlgProduceDimensionWarning warning;
        const INT_PTR result = Run<CDlgProduceDimensionWarning>(warning, [&](auto& dlg) {
            EXPECT_EQ(TextOf(dlg), CString(L"Warning"));
            EXPECT_EQ(TextOf(dlg.ContinueButton()), CString(L"Continue"));
            EXPECT_EQ(TextOf(dlg.CancelButton()), CString(L"Cancel"));
            const CString text = dlg.Message().GetText();
            // The first search wants position 0, the start of the text. The others only want their
            // piece somewhere, and each spans a line break, so they fix where the paragraphs and
            // lines divide.
            EXPECT_EQ(text.Find(L"If the Display Area Dimensions are larger"), 0);
            EXPECT_NE(text.Find(L"scaled down during production.\n\nIf the Display"), -1);
            EXPECT_NE(text.Find(L"upscaled during production.\nPlease note"), -1);
            EXPECT_NE(text.Find(L"output.\n\nClick \"Continue\""), -1);
            CRect window, cancel, go;
            dlg.GetWindowRect(&window);
            EXPECT_EQ(window.Size(), CSize(500, 250));
            dlg.CancelButton().GetWindowRect(&cancel);
            dlg.ContinueButton().GetWindowRect(&go);
            // Cancel sits 24 from the right edge and 12 from the bottom; Continue is to its left
            // with a gap of 12.
            EXPECT_EQ(cancel.right, window.right - 24);
            EXPECT_EQ(cancel.bottom, window.bottom - 12);
            EXPECT_EQ(go.right, cancel.left - 12);
            dlg.CancelButton().SetFocus();
            Key(VK_RETURN);
        });
        EXPECT_EQ(result, IDCANCEL);
    }
    // A new dialog, as the first one has already ended with its own result.
    CDlgProduceDimensionWarning warning;
    const INT_PTR result = Run<CDlgProduceDimensionWarning>(warning, [&](auto& dlg) {
        dlg.ContinueButton().SetFocus();
        Key(VK_RETURN);
    });
    EXPECT_EQ(result, IDOK);
}

// Copies a fully filled object into a fresh one, then copies that onto itself and compares again
// with the untouched source.
TEST(ProduceSettings, CopyFromTakesEveryFieldAndOntoItselfChangesNothing) {
    CProduceSettings source;
    source.container = L"gif";
    source.audioCodec = L"aac";
    source.outputPath = L"/tmp/a.gif";
    source.videoCodec = L"gif";
    source.frameRate = L"10";
    // The numbers are all different, so a value copied into the wrong field would not go
    // unnoticed.
    source.loopCount = 3;
    source.audioChannels = 6;
    source.audioBitrate = 192;
    source.audioSampleRate = 44100;
    source.videoBitrate = 8000;
    source.width = 480;
    source.height = 270;
    CProduceSettings copy;
    // The target starts out empty, so its later equality has to come from the copy.
    EXPECT_TRUE(copy.container.IsEmpty() && copy.outputPath.IsEmpty());
    copy.CopyFrom(source);
    // Compares field by field. A field added to the settings has to be added here and given a
    // value above, or the test will not notice when CopyFrom leaves it out.
    const auto same = [](const CProduceSettings& a, const CProduceSettings& b) {
        return a.container == b.container && a.audioCodec == b.audioCodec &&
               a.outputPath == b.outputPath && a.videoCodec == b.videoCodec &&
               a.frameRate == b.frameRate && a.loopCount == b.loopCount &&
               a.audioChannels == b.audioChannels && a.audioBitrate == b.audioBitrate &&
               a.audioSampleRate == b.audioSampleRate && a.videoBitrate == b.videoBitrate &&
               a.width == b.width && a.height == b.height;
    };
    EXPECT_TRUE(same(copy, source));
    // Copying an object onto itself must not empty its strings on the way, as code that clears the
    // target first would do.
    copy.CopyFrom(copy);
    EXPECT_TRUE(same(copy, source));
}

} // namespace
