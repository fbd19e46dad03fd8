// The media preview's transport bar, seek bar and player window, offscreen at 96 dpi.
#include "playback/PreviewToolbar.h"

#include "controls/UITheme.h"
#include "platform/mfc/TestSupport.h"
#include "platform/win/Clock.h"
#include "platform/win/ManualClock.h"
#include "playback/PreviewPlayerWnd.h"
#include "tests/document/PaintTestSupport.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <gtest/gtest.h>

namespace {

using rf::mfc::test::Button;

// Fractions are cut off, not rounded: 3725.4 is 1 h, 2 min and 5 s, and 59.99 stays at 59. Hours
// are not padded, minutes and seconds are.
TEST(PreviewTimeTest, FormatsWholeHoursMinutesAndSeconds) {
    const struct {
        double seconds;
        const wchar_t* text;
    } cases[] = {{0, L"0:00:00"}, {3725.4, L"1:02:05"}, {59.99, L"0:00:59"}, {36000, L"10:00:00"}};
    for (const auto& c : cases)
        EXPECT_STREQ(FormatPreviewTime(c.seconds).GetString(), c.text) << c.seconds;
    // The duration text carries its own leading slash and is available before any window is
    // created.
    EXPECT_STREQ(CPreviewToolbar(3725.4).GetDurationText().GetString(), L"/1:02:05");
    EXPECT_STREQ(CPreviewToolbar(0).GetDurationText().GetString(), L"/0:00:00");
}

// A 600 by 50 toolbar along the bottom of a 600 by 300 popup. The popup stands in for the preview
// dialog and records the messages the toolbar sends it, which the tests then count or inspect.
class PreviewToolbarTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsurePaintTheme();
        ASSERT_TRUE(dialog.CreatePopup(CRect(0, 0, 600, 300)));
        ASSERT_TRUE(toolbar.Create(&dialog));
        toolbar.MoveWindow(0, 250, 600, 50);
        rf::mfc::test::PumpMessages();
    }
    // Goes through screen coordinates, so the result is relative to the toolbar's client area
    // whatever the control's own parent is.
    CRect Placed(CWnd& control) {
        CRect rc;
        control.GetWindowRect(&rc);
        toolbar.ScreenToClient(&rc);
        return rc;
    }
    // Plays a full move, press and release at the control's centre in screen coordinates, then
    // pumps so that posted messages have arrived before the caller checks. Play and pause share
    // one rectangle, so tests click the one currently visible.
    void Click(CWnd& control) {
        CRect rc;
        control.GetWindowRect(&rc);
        const POINT centre{rc.CenterPoint().x, rc.CenterPoint().y};
        rf::mfc::test::MoveMouse(centre);
        rf::mfc::test::PressMouse(Button::Left, centre);
        rf::mfc::test::ReleaseMouse(Button::Left, centre);
        rf::mfc::test::PumpMessages();
    }

    // Declared before the toolbar, its child window, so that the toolbar object is destroyed
    // first.
    RecordingWnd dialog;
    CPreviewToolbar toolbar{65.0};
};

TEST_F(PreviewToolbarTest, LaysOutItsControlsFromTheBand) {
    EXPECT_EQ(Placed(toolbar.PlayButton()), CRect(0, 0, 60, 50));
    EXPECT_EQ(Placed(toolbar.PauseButton()), CRect(0, 0, 60, 50));
    EXPECT_EQ(Placed(toolbar.FullScreenButton()), CRect(540, 0, 600, 50));
    // 66 to (600 - 60) - 1 - 110 = 429.
    EXPECT_EQ(Placed(toolbar.Progress()), CRect(66, 0, 429, 50));
    // The text is 60 wide and 10 high, centred vertically in the band: (50 - 10) / 2 = 20.
    EXPECT_EQ(Placed(toolbar.TimeText()), CRect(419, 20, 479, 30));
    EXPECT_TRUE(toolbar.PlayButton().IsWindowVisible());
    EXPECT_FALSE(toolbar.PauseButton().IsWindowVisible());
    EXPECT_FALSE(toolbar.ExitFullScreenButton().IsWindowVisible());
    EXPECT_STREQ(toolbar.GetCurrentTimeText().GetString(), L"0:00:00");
}

// Each click must both swap the visible button of its pair and send the dialog one message.
TEST_F(PreviewToolbarTest, ButtonsSwapAndTellTheDialog) {
    Click(toolbar.PlayButton());
    EXPECT_FALSE(toolbar.PlayButton().IsWindowVisible());
    EXPECT_TRUE(toolbar.PauseButton().IsWindowVisible());
    EXPECT_EQ(dialog.Count(kPreviewPlayMessage), 1);
    Click(toolbar.PauseButton());
    EXPECT_TRUE(toolbar.PlayButton().IsWindowVisible());
    EXPECT_EQ(dialog.Count(kPreviewPauseMessage), 1);
    Click(toolbar.FullScreenButton());
    EXPECT_TRUE(toolbar.IsFullScreen());
    EXPECT_TRUE(toolbar.ExitFullScreenButton().IsWindowVisible());
    EXPECT_EQ(dialog.Count(kPreviewEnterFullScreenMessage), 1);
    Click(toolbar.ExitFullScreenButton());
    EXPECT_FALSE(toolbar.IsFullScreen());
    EXPECT_EQ(dialog.Count(kPreviewLeaveFullScreenMessage), 1);

    toolbar.SendMessage(WM_RFPROGRESS_POSITION, 42, 0); // the seek bar's drag
    ASSERT_TRUE(dialog.Last(kPreviewSeekMessage));
    // The position reaches the dialog unscaled, on the same 0 to 100 range the seek bar uses.
    EXPECT_EQ(dialog.Last(kPreviewSeekMessage)->wParam, 42u);
}

// Both modes are set on one toolbar in turn, so the image mode also has to give back the
// full-screen button that the audio mode disabled.
TEST_F(PreviewToolbarTest, AudioAndImageModesDisableWhatDoesNotApply) {
    toolbar.SetAudioMode();
    EXPECT_FALSE(toolbar.FullScreenButton().IsEnabledLook());
    // The click matters as well as the look: a greyed button must neither change the state nor
    // notify the dialog.
    Click(toolbar.FullScreenButton());
    EXPECT_EQ(dialog.Count(kPreviewEnterFullScreenMessage), 0);
    EXPECT_FALSE(toolbar.IsFullScreen());
    EXPECT_TRUE(toolbar.Progress().IsWindowEnabled());

    toolbar.SetImageMode();
    EXPECT_FALSE(toolbar.PlayButton().IsEnabledLook());
    Click(toolbar.PlayButton());
    EXPECT_EQ(dialog.Count(kPreviewPlayMessage), 0);
    EXPECT_FALSE(toolbar.Progress().IsWindowEnabled());
    EXPECT_TRUE(toolbar.FullScreenButton().IsEnabledLook());
}

// The channel is inset by half the head at both ends, so the head's centre can reach either end
// without leaving the bar. The bar is 429 - 66 = 363 wide; a head of 20 would give a channel from
// 10 to 353.
TEST_F(PreviewToolbarTest, TheSeekHeadSitsOnTheChannelEnds) {
    CPreviewProgress& progress = toolbar.Progress();
    const CRect channel = progress.ChannelRect();
    const int head = CUITheme::GetPreviewSliderHeadImage()->GetSize().cx;
    EXPECT_EQ(channel.left, head / 2);
    EXPECT_EQ(channel.right, 363 - head / 2);
    progress.SetPosition(0);
    EXPECT_EQ(progress.ThumbRect().left + head / 2, channel.left);
    EXPECT_EQ(progress.FilledLength(), 0);
    progress.SetPosition(100);
    EXPECT_EQ(progress.ThumbRect().left + head / 2, channel.right);
    EXPECT_EQ(progress.FilledLength(), channel.Width());
}

TEST_F(PreviewToolbarTest, FullScreenLookIsTranslucentAndTheTimeRedraws) {
    toolbar.SetFullScreenLook(true);
    BYTE alpha = 0;
    // This call succeeds only for a layered window whose attributes were set, so its result is
    // asserted before alpha is read.
    ASSERT_TRUE(GetLayeredWindowAttributes(toolbar.GetSafeHwnd(), nullptr, &alpha, nullptr));
    EXPECT_EQ(alpha, 125);
    EXPECT_EQ(toolbar.TimeText().m_backgroundColor, RGB(0, 0, 0));
    toolbar.SetFullScreenLook(false);
    // Leaving the look keeps the window layered and raises alpha to opaque; otherwise this second
    // query would fail.
    ASSERT_TRUE(GetLayeredWindowAttributes(toolbar.GetSafeHwnd(), nullptr, &alpha, nullptr));
    EXPECT_EQ(alpha, 255);
    EXPECT_EQ(toolbar.TimeText().m_backgroundColor, CUITheme::GetColor003());

    // 83 s lies past the 65 s duration given to the toolbar; the time is shown as passed, not
    // clamped.
    toolbar.SetCurrentTime(83.0);
    EXPECT_STREQ(toolbar.TimeText().GetText().GetString(), L"0:01:23");
    // Frames within the second leave the text; the next second shows.
    toolbar.SetCurrentTime(83.6);
    EXPECT_STREQ(toolbar.TimeText().GetText().GetString(), L"0:01:23");
    toolbar.SetCurrentTime(84.0);
    // Rounding would already have shown 0:01:24 at 83.6; with truncation it first appears at 84.0.
    EXPECT_STREQ(toolbar.TimeText().GetText().GetString(), L"0:01:24");
    EXPECT_STREQ(toolbar.GetCurrentTimeText().GetString(), L"0:01:24");
}

// Runs on the manual clock, so each slide value depends only on the time advanced here. The slide
// offset is the number of pixels taken off the toolbar's height of 50.
TEST_F(PreviewToolbarTest, SlidesAwayAcceleratingAndANewSlideStartsFromItsOwnValue) {
    rf::mfc::test::UseManualClock(true);
    auto heightNow = [&] {
        CRect rc;
        toolbar.GetWindowRect(&rc);
        dialog.ScreenToClient(&rc);
        EXPECT_EQ(rc.bottom, 300); // the bottom edge stays
        return rc.Height();
    };
    toolbar.SetSlideOffset(0);
    toolbar.SlideTo(50);
    rf::mfc::test::AdvanceClock(350);
    // The last update before half the time (336 ms of 700): about a quarter of the way.
    EXPECT_EQ(toolbar.GetSlideValue(), 12);
    EXPECT_EQ(heightNow(), 38);
    // Shown again before the first slide ended: from 50, not from 12.
    toolbar.SetSlideOffset(50);
    toolbar.SlideTo(0);
    rf::mfc::test::AdvanceClock(20);
    // A slide that had gone on from the old value would be at 12 or less here.
    EXPECT_GE(toolbar.GetSlideValue(), 49);
    // 720 ms in total, past the 700 ms a slide lasts, so it must have landed exactly on its target
    // and stopped.
    rf::mfc::test::AdvanceClock(700);
    EXPECT_EQ(toolbar.GetSlideValue(), 0);
    EXPECT_FALSE(toolbar.IsSliding());
    EXPECT_EQ(heightNow(), 50);
    // The checks above are all EXPECTs, which do not leave the test early, so the real clock is
    // restored for later tests even after a failure.
    rf::mfc::test::UseManualClock(false);
}

// The window sits between player and dialog: it passes sound positions on under another message
// and keeps the ended state itself.
TEST(PreviewPlayerWndTest, TurnsThePlayersMessagesIntoTheDialogs) {
    EnsurePaintTheme();
    RecordingWnd dialog;
    ASSERT_TRUE(dialog.CreatePopup(CRect(0, 0, 320, 240)));
    CPreviewPlayerWnd window(L"/tmp/none.mp4");
    ASSERT_TRUE(window.Create(&dialog));
    ASSERT_TRUE(window.GetPlayer());
    EXPECT_EQ(window.GetDlgCtrlID(), int(kPreviewPlayerWndId));
    window.SendMessage(kPreviewSoundUsedMessage, 3, 95);
    ASSERT_TRUE(dialog.Last(kPreviewSoundPositionMessage));
    // Both parameters are forwarded unchanged.
    EXPECT_EQ(dialog.Last(kPreviewSoundPositionMessage)->wParam, 3u);
    EXPECT_EQ(dialog.Last(kPreviewSoundPositionMessage)->lParam, 95);
    window.SendMessage(kPreviewEndMessage, 0, 0);
    // The end message sets the flag and leaves the player stopped; the cleared message resets the
    // flag.
    EXPECT_TRUE(window.IsEnded());
    EXPECT_TRUE(window.GetPlayer()->IsStopped());
    window.SendMessage(kPreviewEndClearedMessage, 0, 0);
    EXPECT_FALSE(window.IsEnded());
    // The window object lives on the stack and outlasts its handle, so it can still be asked for
    // its player afterwards.
    window.DestroyWindow();
    EXPECT_FALSE(window.GetPlayer()); // closed and deleted with its window
}

} // namespace
