// The media details dialogs on items whose facts a probe gave: the values of every row, the
// "N/A" of a video without sound, the hidden bitrate row, and the sizes at exact scale.
#include "library/MediaDetailsDialogs.h"

#include "document/MediaInfo.h"
#include "platform/mfc/WinApp.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/settings/DialogFixture.h"

#include <fstream>

namespace {

// Each id names one row of a dialog. The control at id + 1 belongs to the same row, which the
// hidden bitrate check relies on.
constexpr UINT kDuration = 326, kSize = 328, kSourceFile = 324, kAudioRate = 333,
               kAudioBitrate = 335, kChannels = 337, kAudioFormat = 339, kWidth = 342,
               kVideoBitrate = 346, kVideoRate = 348, kVideoFormat = 350, kDimension = 355,
               kColors = 357, kImageFormat = 359;

class MediaDetailsTest : public DialogTest {
protected:
    // The file holds exactly the asked number of 'x' bytes and is no real media, so only its size
    // and name mean anything. The temporary stream closes at the end of its statement, so the
    // bytes are on disk before the path is returned.
    CString File(const std::string& name, size_t bytes) {
        const std::string path = folder.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        return CString(path.c_str());
    }
    // Bit rates are in bits per second: 2500000 shows as 2500 kbps. The sound part is filled in
    // even when hasAudio is false, so an "N/A" has to come from the flag and not from empty
    // fields.
    static CMediaProbeResult VideoFacts(int bitRate, bool sound, int channels = 2) {
        CMediaProbeResult facts;
        facts.duration = 12.5;
        facts.width = 1280;
        facts.height = 720;
        facts.frameRate = 29.97;
        facts.bitRate = bitRate;
        facts.format = L"h264";
        facts.hasAudio = sound;
        facts.sound = {12.5, 48000, 128000, channels, L"aac"};
        return facts;
    }
    // The dialog's window size and the top of a row's label control, after it initialised.
    template <typename Dialog>
    void Show(Dialog& dialog, const std::function<void(Dialog&)>& check) {
        // The answer has to be registered before DoModal, which blocks until the dialog ends. The
        // checks then run on the open dialog, and EndDialog lets DoModal return the IDOK expected
        // below.
        Answer(dialog, [&] {
            check(dialog);
            dialog.EndDialog(IDOK);
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        // The stored answer refers to this call's dialog and check, so it is dropped before they
        // go out of scope.
        rf::mfc::test::ClearAnswers();
    }
    static CSize SizeOf(CWnd& window) {
        CRect rect;
        window.GetWindowRect(&rect);
        return rect.Size();
    }
    // Gives the control's top in client coordinates, so the result does not depend on where the
    // window stands. A missing control gives -1, which no expected row position equals.
    int LabelTop(CWnd& dialog, UINT id) {
        CWnd* label = dialog.GetDlgItem(int(id));
        if (!label)
            return -1;
        CRect rect;
        label->GetWindowRect(&rect);
        dialog.ScreenToClient(&rect);
        return rect.top;
    }
    // googletest builds a new fixture for each test, so the application object and the folder are
    // fresh every time and exist before the test body opens a dialog.
    CWinApp app{L"test_library"};
    TempFolder folder;
};

TEST_F(MediaDetailsTest, TheVideoDialogShowsEveryFactAndItsSoundPart) {
    CVideoInfo video(File("clip.mp4", 5000));
    // The qualified name picks the base class's version, whatever CVideoInfo itself declares. The
    // probe facts are then handed over directly, as the 'x' bytes could not supply them.
    video.CMediaInfo::RefreshFileState();
    video.TakeProbeResult(VideoFacts(2500000, true));
    CVideoDetailsDialog dialog;
    dialog.SetMediaInfo(&video);
    Show<CVideoDetailsDialog>(dialog, [&](CVideoDetailsDialog& dlg) {
        CString title;
        dlg.GetWindowText(title);
        EXPECT_EQ(title, CString(L"Media Details"));
        EXPECT_EQ(SizeOf(dlg), CSize(480, 440));
        EXPECT_EQ(dlg.ValueOf(kSourceFile), video.GetPath());
        // 12.5 seconds is 12 whole seconds and half a second, which at 29.97 fps is 14.985 frames,
        // shown as 15.
        EXPECT_EQ(dlg.ValueOf(kDuration), CString(L"0:00:12;15"));
        // 5000 / 1024 is 4.883, cut to two decimals, with the exact count grouped by thousands.
        EXPECT_EQ(dlg.ValueOf(kSize), CString(L"4.88 KB (5,000 bytes)"));
        EXPECT_EQ(dlg.ValueOf(kWidth), CString(L"1280 pixels"));
        EXPECT_EQ(dlg.ValueOf(kVideoBitrate), CString(L"2500 kbps"));
        EXPECT_EQ(dlg.ValueOf(kVideoRate), CString(L"29.97 fps"));
        EXPECT_EQ(dlg.ValueOf(kVideoFormat), CString(L"h264"));
        EXPECT_EQ(dlg.ValueOf(kAudioRate), CString(L"48000 Hz"));
        EXPECT_EQ(dlg.ValueOf(kAudioBitrate), CString(L"128 kbps"));
        EXPECT_EQ(dlg.ValueOf(kChannels), CString(L"2 (stereo)"));
        EXPECT_EQ(dlg.ValueOf(kAudioFormat), CString(L"aac"));
        // Rows at their places below the 30-unit title strip.
        EXPECT_EQ(LabelTop(dlg, kVideoFormat), 30 + 145);
        // The rate row stands at 225 while the bitrate row is shown; the next test finds it 20
        // units higher when that row is hidden.
        EXPECT_EQ(LabelTop(dlg, kVideoRate), 30 + 225);
        EXPECT_TRUE(dlg.GetDlgItem(int(kVideoBitrate))->IsWindowVisible());
    });
}

TEST_F(MediaDetailsTest, AVideoWithoutSoundAndBelowOneKbpsHidesItsBitrateAndShowsNA) {
    CVideoInfo video(File("quiet.mp4", 100));
    video.CMediaInfo::RefreshFileState();
    // 999 bits per second is less than one whole kbps, the largest value that still hides the row.
    video.TakeProbeResult(VideoFacts(999, false));
    CVideoDetailsDialog dialog;
    dialog.SetMediaInfo(&video);
    Show<CVideoDetailsDialog>(dialog, [&](CVideoDetailsDialog& dlg) {
        for (UINT id : {kAudioRate, kAudioBitrate, kChannels, kAudioFormat})
            EXPECT_EQ(dlg.ValueOf(id), CString(L"N/A")) << id;
        // Both controls of the row have to vanish, or half of it would lie under the rate row that
        // moves up into its place.
        EXPECT_FALSE(dlg.GetDlgItem(int(kVideoBitrate))->IsWindowVisible());
        EXPECT_FALSE(dlg.GetDlgItem(int(kVideoBitrate + 1))->IsWindowVisible());
        EXPECT_EQ(LabelTop(dlg, kVideoRate), 30 + 205) << "where the bitrate would be";
    });
}

TEST_F(MediaDetailsTest, TheAudioDialogWordsChannelCounts) {
    // One and two channels get a word after the number; six stands for the counts that show as a
    // bare number.
    struct Case {
        int channels;
        const wchar_t* text;
    } const cases[] = {{1, L"1 (mono)"}, {2, L"2 (stereo)"}, {6, L"6"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        CAudioInfo audio(File("song.wav", 1023));
        audio.CMediaInfo::RefreshFileState();
        CMediaProbeResult facts;
        facts.duration = 3.0;
        // 800 bits per second comes to 0 whole kbps. Unlike the video dialog, this one still shows
        // the row, as "0 kbps".
        facts.sound = {3.0, 44100, 800, c.channels, L""};
        audio.TakeProbeResult(facts);
        CAudioDetailsDialog dialog;
        dialog.SetMediaInfo(&audio);
        Show<CAudioDetailsDialog>(dialog, [&](CAudioDetailsDialog& dlg) {
            EXPECT_EQ(SizeOf(dlg), CSize(480, 310));
            EXPECT_EQ(dlg.ValueOf(kChannels), CString(c.text));
            EXPECT_EQ(dlg.ValueOf(kAudioBitrate), CString(L"0 kbps"));
            EXPECT_EQ(dlg.ValueOf(kAudioFormat), CString()) << "only the video dialog says N/A";
            // 1023 is one byte short of a kilobyte, so the size has no KB part and no thousands
            // separator.
            EXPECT_EQ(dlg.ValueOf(kSize), CString(L"1023 bytes"));
        });
    }
}

TEST_F(MediaDetailsTest, TheImageDialogCountsColoursByBitDepth) {
    // Depths of 24 and 48 are shown as the bits themselves with a "b", while small depths are
    // shown as a number of colours: 2^8 = 256 and 2^1 = 2.
    struct Case {
        int depth;
        const wchar_t* colors;
    } const cases[] = {{48, L"48b"}, {24, L"24b"}, {8, L"256"}, {1, L"2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        CImageInfo image(File("still.png", 64));
        image.CMediaInfo::RefreshFileState();
        CMediaProbeResult facts;
        facts.width = 640;
        facts.height = 480;
        facts.bitDepth = c.depth;
        // The bytes are not a PNG, so the "PNG Image" expected below has to come from the file's
        // name.
        facts.format = ImageFormatText(image.GetPath());
        image.TakeProbeResult(facts);
        CImageDetailsDialog dialog;
        dialog.SetMediaInfo(&image);
        Show<CImageDetailsDialog>(dialog, [&](CImageDetailsDialog& dlg) {
            EXPECT_EQ(SizeOf(dlg), CSize(480, 265));
            EXPECT_EQ(dlg.ValueOf(kColors), CString(c.colors));
            EXPECT_EQ(dlg.ValueOf(kDimension), CString(L"640x480"));
            EXPECT_EQ(dlg.ValueOf(kImageFormat), CString(L"PNG Image"));
            // Asking for a row the dialog does not have yields an empty string.
            EXPECT_EQ(dlg.ValueOf(kDuration), CString()) << "stills have no duration row";
        });
    }
}

TEST_F(MediaDetailsTest, SizesFollowTheExactScale) {
    // The scale is set before the dialog is created, so its whole layout is made at that scale. No
    // probe facts are given, since only sizes are checked.
    UseScale(144);
    CImageInfo image(File("still.png", 64));
    image.CMediaInfo::RefreshFileState();
    CImageDetailsDialog dialog;
    dialog.SetMediaInfo(&image);
    Show<CImageDetailsDialog>(dialog, [&](CImageDetailsDialog& dlg) {
        EXPECT_EQ(SizeOf(dlg), CSize(CDpiScale::ScaleX(480), CDpiScale::ScaleY(265)));
        // The two parts are scaled separately and then added. Scaling 155 in one go could differ
        // from this sum, because the strip and the rows follow different rules.
        EXPECT_EQ(LabelTop(dlg, kImageFormat), CDpiScale::ScaleYByStep(30) + CDpiScale::ScaleY(125))
            << "title strip by step, rows exact";
    });
}

} // namespace
