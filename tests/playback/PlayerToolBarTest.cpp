// The transport strip above the timeline, offscreen, over a document of its own and a preview
// that records what it is asked.
#include "app/AppShellServices.h"
#include "canvas/RFLayerView.h"
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "effects/Direct2DManager.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/TipWindow.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "playback/PlayerToolBarWnd.h"
#include "playback/PreviewPresenter.h"
#include "playback/RFEditablePreviewController.h"
#include "properties/PropertyController.h"
#include "settings/CustomMsgBox.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "settings/SnapshotOptions.h"
#include "tests/document/PaintTestSupport.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/playback/PreviewFakes.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

namespace test = rf::mfc::test;

// Keeps the callbacks and their owner so a test can fire them as a player would, and logs requests
// as text. The play state and the stopped flag are independent here: setting the first leaves the
// second alone, so a test changes the flag itself.
class RecordingPreview final : public IPlayerToolbarPreview {
public:
    void SetCallbacks(PlayCallback play, PlayCallback stop, PositionCallback position,
                      void* owner) override {
        onPlay = play, onStop = stop, onPosition = position, user = owner;
    }
    void StepForward() override { calls.push_back("forward"); }
    void StepBack() override { calls.push_back("back"); }
    void SeekToPlayhead() override { calls.push_back("playhead"); }
    // The frame rate is not part of the logged text, so a comparison covers seconds and frames
    // alone.
    void SeekTo(const CTimeStamp& time) override {
        calls.push_back("seek " + std::to_string(time.seconds) + ":" + std::to_string(time.frames));
    }
    void SetPlayState(int state) override { playState = state; }
    int IsStopped() const override { return stopped; }

    std::vector<std::string> calls;
    int playState = 0;
    int stopped = 1;
    PlayCallback onPlay = nullptr;
    PlayCallback onStop = nullptr;
    PositionCallback onPosition = nullptr;
    void* user = nullptr;
};

class BarClip : public CTElement {
public:
    BarClip(CTDocument* document, int begin, int end) : CTElement(nullptr, document) {
        m_type = kElementImage;
        m_begin = CTimeStamp(begin, 0);
        m_end = CTimeStamp(end, 0);
    }
};

class PlayerToolBarTest : public ::testing::Test {
protected:
    // The toolbar is registered after NewDocument, so it has seen no notification when a test
    // begins and still shows its state from creation. The pump at the end clears messages queued
    // while the windows were made.
    void SetUp() override {
        EnsurePaintTheme();
        CTimeline::GetInstance().SetZoomLevel(40);
        SetCurrentDocument(&document);
        document.NewDocument();
        ASSERT_TRUE(parent.CreatePopup(CRect(0, 0, 1000, 100)));
        // The shared tip window is the main frame's.
        app.m_pMainWnd = &parent;
        ASSERT_TRUE(toolbar.Create(&parent, CRect(0, 0, 1000, 46), 2044));
        toolbar.SetPreview(preview);
        document.Register(&toolbar);
        test::PumpMessages();
    }
    // Both globals point at fixture members, so they are cleared before those are destroyed.
    void TearDown() override {
        app.m_pMainWnd = nullptr;
        SetCurrentDocument(nullptr);
    }

    // Clips add up within a test, as nothing is removed; a second call with a later end makes the
    // document longer.
    void Place(int begin, int end) {
        auto track = std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(1));
        auto clip = std::make_shared<BarClip>(&document, begin, end);
        track->AddChild(clip);
        clip->LayoutOnTrack(CRect(0, 0, 100000, 60));
        document.MoveTo(CTimeStamp());
        document.RebuildSnapPoints();
    }
    // Hands kind 25 straight to the toolbar, which then reads the document again for the range,
    // the position, both time texts and the button states.
    void NotifyLayout() {
        CObserverNotificationData data;
        data.kind = 25;
        toolbar.OnDocumentNotify(&document, &data);
    }
    CRect Placed(CWnd& control) {
        CRect rc;
        control.GetWindowRect(&rc);
        toolbar.ScreenToClient(&rc);
        return rc;
    }
    std::string TimeText() { return WideToUtf8(toolbar.TimeText().GetText().GetString()); }
    std::string DurationText() { return WideToUtf8(toolbar.DurationText().GetText().GetString()); }
    CTimeStamp Playhead() const { return document.GetPlayhead()->GetTime(); }

    // Members are destroyed in reverse order: the toolbar goes before its parent window and before
    // the document it is registered with, and the application object goes last.
    CWinApp app{L"test_playback"};
    CTDocument document;
    RecordingWnd parent;
    CPlayerToolBarWnd toolbar;
    std::shared_ptr<RecordingPreview> preview = std::make_shared<RecordingPreview>();
};

// Fractions are cut, not rounded, so 59.99 stays at 00:59. Exactly 3600 seconds still reads 60:00
// and the hour form is in use at 3601. 3725.4 is one hour, 2 minutes and 5 seconds.
TEST(PlayerTimeTest, FormatsMinutesUpToAnHourThenHours) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "00:00"},      {1.5, "00:01"},      {59.99, "00:59"},
                 {61, "01:01"},     {3599.9, "59:59"},   {3600, "60:00"},
                 {3601, "1:00:01"}, {3725.4, "1:02:05"}, {36000.5, "10:00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(WideToUtf8(FormatPlayerTime(c.seconds).GetString()), c.text) << c.seconds;
    // Two seconds at 30 frames plus 5 give 65; the same time at 25 frames gives 55, so the stamp's
    // own rate counts.
    EXPECT_EQ(PlayerFrameCount(CTimeStamp(2, 5, 999, 30)), 65) << "thousandths dropped";
    EXPECT_EQ(PlayerFrameCount(CTimeStamp(2, 5, 0, 25)), 55);
}

// Plain replacement, not printf formatting: a formatter would act on the %n and %d and look for
// arguments that were not passed, and would shorten the doubled percent sign.
TEST(PlayerTimeTest, OnlyTheFirstStringTokenIsFilledAndTheRestStaysLiteral) {
    const struct {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"\"%s\" has been added to the Media Library.",
         L"\"shot_1.png\" has been added to the Media Library."},
        {L"%s%s%n %d", L"shot_1.png%s%n %d"},
        {L"no token", L"no token"},
        {L"100%% %s", L"100%% shot_1.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InsertIntoText(c.text, L"shot_1.png"), CString(c.expected));
}

// The bar starts 8 pixels left of the middle, 500 - 8 = 492, and 12 at the larger scale, 750 - 12
// = 738. Buttons are centred in the band with the half pixel cut: (42 - 28) / 2 = 7 and (63 - 42)
// / 2 = 10. The time texts lose their half too, 55 * 1.5 becoming 82.
TEST_F(PlayerToolBarTest, LaysOutRightToLeftFromTheMiddleAtTwoScales) {
    const struct Case {
        int dpi;
        int width;
        CRect bar, volumeSlot, nextMedia, previousMedia, play, nextFrame, previousFrame, snapshot,
            time, duration;
    } cases[] = {
        // Band 42; x0 = 492; 28-pixel frames 10 apart, 36 before the bar.
        {96,
         1000,
         {492, 6, 822, 36},
         {428, 7, 456, 35},
         {390, 7, 418, 35},
         {352, 7, 380, 35},
         {314, 7, 342, 35},
         {276, 7, 304, 35},
         {238, 7, 266, 35},
         {200, 7, 228, 35},
         {822, 18, 877, 29},
         {877, 18, 932, 29}},
        // Band 63; x0 = 738; 42-pixel frames 15 apart, 54 before the bar.
        {144,
         1500,
         {738, 9, 1233, 54},
         {642, 10, 684, 52},
         {585, 10, 627, 52},
         {528, 10, 570, 52},
         {471, 10, 513, 52},
         {414, 10, 456, 52},
         {357, 10, 399, 52},
         {300, 10, 342, 52},
         {1233, 27, 1315, 43},
         {1315, 27, 1397, 43}},
    };
    for (const Case& c : cases) {
        // The scale and the images come before the new toolbar, so that it is created and laid out
        // with both already in place.
        CDpiScale::SetScreenDpi(c.dpi, c.dpi);
        CUITheme::LoadImages();
        CPlayerToolBarWnd scaled;
        ASSERT_TRUE(scaled.Create(&parent, CRect(0, 0, 0, 0), 2044));
        // The toolbar is created with an empty rectangle, so the layout comes from this move. The
        // expected bands are 42 and 63 pixels high whatever the 40 given here.
        scaled.MoveWindow(0, 0, c.width, 40);
        const auto at = [&](CWnd& w) {
            CRect rc;
            w.GetWindowRect(&rc);
            scaled.ScreenToClient(&rc);
            return rc;
        };
        EXPECT_EQ(at(scaled.PositionBar()), c.bar) << c.dpi;
        EXPECT_EQ(at(scaled.NextMediaButton()), c.nextMedia) << c.dpi;
        EXPECT_EQ(at(scaled.PreviousMediaButton()), c.previousMedia) << c.dpi;
        EXPECT_EQ(at(scaled.PlayButton()), c.play) << c.dpi;
        // Pause takes the same rectangle as Play, because one replaces the other on screen.
        EXPECT_EQ(at(scaled.PauseButton()), c.play) << c.dpi;
        EXPECT_EQ(at(scaled.NextFrameButton()), c.nextFrame) << c.dpi;
        EXPECT_EQ(at(scaled.PreviousFrameButton()), c.previousFrame) << c.dpi;
        EXPECT_EQ(at(scaled.SnapshotButton()), c.snapshot) << c.dpi;
        EXPECT_EQ(at(scaled.TimeText()), c.time) << c.dpi;
        EXPECT_EQ(at(scaled.DurationText()), c.duration) << c.dpi;
        EXPECT_EQ(at(scaled.VolumeButton()), c.volumeSlot) << c.dpi;
    }
    // The scale and the images are shared by the whole process; left at 144 they would shift the
    // pixels of later tests.
    CDpiScale::SetScreenDpi(96, 96);
    CUITheme::LoadImages();
}

TEST_F(PlayerToolBarTest, StartsDisabledAndTheEmptyDocumentEnablesOnlyPause) {
    for (CRoundButton* b : {&toolbar.PlayButton(), &toolbar.PauseButton(),
                            &toolbar.SnapshotButton(), &toolbar.NextFrameButton()})
        EXPECT_FALSE(b->IsEnabledLook());
    EXPECT_FALSE(toolbar.PositionBar().IsWindowEnabled());
    EXPECT_TRUE(toolbar.PlayButton().IsWindowVisible());
    EXPECT_FALSE(toolbar.PauseButton().IsWindowVisible());

    // An empty document still gives the bar a range, 0 to 1000, and not one of zero length. Pause
    // becomes enabled here although it is hidden.
    NotifyLayout();
    int low = -1, high = -1;
    toolbar.PositionBar().GetRange(low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 1000);
    EXPECT_EQ(toolbar.PositionBar().GetPos(), 0);
    EXPECT_EQ(TimeText(), "00:00");
    EXPECT_EQ(DurationText(), "/00:00");
    EXPECT_FALSE(toolbar.PlayButton().IsEnabledLook());
    EXPECT_FALSE(toolbar.PositionBar().IsWindowEnabled());
    EXPECT_TRUE(toolbar.PauseButton().IsEnabledLook());
    EXPECT_FALSE(toolbar.SnapshotButton().IsEnabledLook());
}

// The next buttons follow the before-end state, the previous buttons the within-timeline state and
// the snapshot button the presence of a frame. That is why at 10 going on is off while a snapshot
// is still possible, and at 11 all three are off.
TEST_F(PlayerToolBarTest, TheButtonsFollowThePlayheadAsTheTableSays) {
    Place(0, 10);
    const struct Case {
        int playhead;
        bool next, previous, snapshot;
    } cases[] = {{0, true, false, true},
                 {5, true, true, true},
                 {10, false, true, true},
                 {11, false, false, false}};
    for (const Case& c : cases) {
        document.SetPlayheadTime(CTimeStamp(c.playhead, 0));
        toolbar.UpdateButtonStates();
        EXPECT_EQ(toolbar.NextFrameButton().IsEnabledLook() != 0, c.next) << c.playhead;
        EXPECT_EQ(toolbar.NextMediaButton().IsEnabledLook() != 0, c.next) << c.playhead;
        EXPECT_EQ(toolbar.PreviousFrameButton().IsEnabledLook() != 0, c.previous) << c.playhead;
        EXPECT_EQ(toolbar.PreviousMediaButton().IsEnabledLook() != 0, c.previous) << c.playhead;
        EXPECT_EQ(toolbar.SnapshotButton().IsEnabledLook() != 0, c.snapshot) << c.playhead;
        EXPECT_TRUE(toolbar.PlayButton().IsEnabledLook());
        EXPECT_TRUE(toolbar.PauseButton().IsEnabledLook());
        EXPECT_TRUE(toolbar.PositionBar().IsWindowEnabled());
    }
}

// The range counts frames at 30 per second: 3600 * 30 = 108000, and one second more gives 108030.
// The position follows the same rule, 2 * 30 + 3 = 63. The second clip lies over the first, and
// the later end decides the length.
TEST_F(PlayerToolBarTest, TheDurationTextAndTheBarRangeFollowTheLength) {
    const struct Case {
        int seconds;
        const char* duration;
        int range;
    } cases[] = {{3600, "/60:00", 108000}, {3601, "/1:00:01", 108030}};
    for (const Case& c : cases) {
        Place(0, c.seconds);
        document.SetPlayheadTime(CTimeStamp(2, 3));
        NotifyLayout();
        EXPECT_EQ(DurationText(), c.duration);
        int low = -1, high = -1;
        toolbar.PositionBar().GetRange(low, high);
        EXPECT_EQ(high, c.range);
        EXPECT_EQ(toolbar.PositionBar().GetPos(), 63);
        EXPECT_EQ(TimeText(), "00:02");
    }
}

TEST_F(PlayerToolBarTest, PlayheadKindsBecomeSeeksOfThePreview) {
    Place(0, 10);
    Place(12, 20);
    document.SetPlayheadTime(CTimeStamp(5, 0));
    // The document's own moves notify during the call, and the toolbar shows where they went.
    const struct Case {
        UINT command;
        std::vector<std::string> calls;
    } cases[] = {
        {kPlayerNextFrameId, {"forward"}},
        {kPlayerPreviousFrameId, {"back"}},
        {kPlayerNextMediaId, {"playhead"}},
        {kPlayerPreviousMediaId, {"playhead"}},
    };
    // The playhead is not reset between rows, so each command starts from the place the last one
    // reached. Frame steps go to the preview as steps, media jumps as a seek to wherever the
    // document has put the playhead.
    for (const Case& c : cases) {
        preview->calls.clear();
        const CTimeStamp before = Playhead();
        toolbar.SendMessage(WM_COMMAND, c.command, 0);
        EXPECT_EQ(preview->calls, c.calls) << c.command;
        EXPECT_NE(Playhead(), before) << c.command;
        EXPECT_EQ(TimeText(), WideToUtf8(FormatPlayerTime(Playhead().seconds).GetString()))
            << c.command;
    }
    // Back to a known place, as the seeks below carry the playhead's time.
    document.SetPlayheadTime(CTimeStamp(5, 0));
    const struct Kind {
        int kind;
        std::vector<std::string> calls;
    } kinds[] = {{22, {"seek 5:0"}},
                 {23, {"seek 5:0"}},
                 {26, {"seek 5:0"}},
                 {27, {"seek 5:0"}},
                 {24, {}},
                 {8, {}},
                 {1, {}}};
    // The document sends kind 24 when it takes over a position from the player. Answering it with
    // a seek would send the player back to a time it has just reported, so no call is expected.
    for (const Kind& k : kinds) {
        preview->calls.clear();
        CObserverNotificationData data;
        data.kind = k.kind;
        toolbar.OnDocumentNotify(&document, &data);
        EXPECT_EQ(preview->calls, k.calls) << k.kind;
        // The seeking flag must be down again once the notification returns.
        EXPECT_EQ(toolbar.IsSeeking(), 0);
    }
    // The real operations notify during the call: the playhead at the end queues a seek.
    preview->calls.clear();
    document.PlayheadToEnd();
    EXPECT_EQ(preview->calls, std::vector<std::string>{"seek 20:0"});
    EXPECT_EQ(TimeText(), "00:20");
    // At the end there is no next frame: the command does nothing.
    preview->calls.clear();
    toolbar.SendMessage(WM_COMMAND, kPlayerNextFrameId, 0);
    EXPECT_TRUE(preview->calls.empty());
}

TEST_F(PlayerToolBarTest, ThePositionBarMovesThePlayheadAndTheHandlesWithIt) {
    Place(0, 10);
    NotifyLayout();
    // The bar sends a frame number: 45 at 30 per second is 1 second and 15 frames. The checks
    // follow without pumping messages, so the playhead, the text and the seek are all done inside
    // the call.
    EXPECT_EQ(toolbar.SendMessage(WM_RFPROGRESS_POSITION, 45, 0), 1);
    EXPECT_EQ(TimeText(), "00:01");
    EXPECT_EQ(Playhead(), CTimeStamp(1, 15));
    EXPECT_EQ(document.GetLeftHandle()->GetTime(), CTimeStamp(1, 15));
    EXPECT_EQ(document.GetRightHandle()->GetTime(), CTimeStamp(1, 15));
    EXPECT_EQ(preview->calls, std::vector<std::string>{"seek 1:15"});
    EXPECT_EQ(toolbar.IsSeeking(), 0);

    // With a time selection the handles stay; an empty document is not sought.
    document.SetPlayheadCoupling(0);
    toolbar.SendMessage(WM_RFPROGRESS_POSITION, 90, 0);
    EXPECT_EQ(Playhead(), CTimeStamp(3, 0));
    EXPECT_EQ(document.GetLeftHandle()->GetTime(), CTimeStamp(1, 15));

    CTDocument empty;
    // The toolbar stays registered with the fixture's document, yet the bar moves the playhead of
    // whichever document is current. Frame 30 becomes one second here, without a seek.
    SetCurrentDocument(&empty);
    empty.NewDocument();
    preview->calls.clear();
    toolbar.SendMessage(WM_RFPROGRESS_POSITION, 30, 0);
    EXPECT_EQ(empty.GetPlayhead()->GetTime(), CTimeStamp(1, 0));
    EXPECT_TRUE(preview->calls.empty());
    // Put back before the local document goes out of scope, or the global pointer would be left
    // dangling.
    SetCurrentDocument(&document);
}

TEST_F(PlayerToolBarTest, CallbacksSwapPlayAndPauseAndTheCanvasTools) {
    Place(0, 10);
    // The owner handed over in SetPreview comes back as the first argument of the callbacks, and
    // they find the toolbar through it.
    ASSERT_EQ(preview->user, &toolbar);
    CRFLayerView view;
    toolbar.SetLayerView(&view);
    // Playing sets state 2 and turns the canvas tools off; stopping sets state 1 and turns them on
    // again, unless the view is in pan mode.
    preview->onPlay(preview->user);
    EXPECT_EQ(preview->playState, 2);
    EXPECT_FALSE(toolbar.PlayButton().IsWindowVisible());
    EXPECT_TRUE(toolbar.PauseButton().IsWindowVisible());
    EXPECT_EQ(view.IsToolEnabled(), 0);

    preview->onStop(preview->user);
    EXPECT_EQ(preview->playState, 1);
    EXPECT_TRUE(toolbar.PlayButton().IsWindowVisible());
    EXPECT_FALSE(toolbar.PauseButton().IsWindowVisible());
    EXPECT_EQ(view.IsToolEnabled(), 1);

    // In pan mode the tools stay off; a stop from the frame clock's thread lands on the main
    // thread.
    preview->onPlay(preview->user);
    view.SetPanMode(1);
    // The play state changes on the calling thread, so it is already 1 after the join. Swapping
    // the buttons touches windows and waits until the main thread pumps its messages.
    std::thread clock([this] { preview->onStop(preview->user); });
    clock.join();
    EXPECT_EQ(preview->playState, 1) << "set at once";
    test::PumpMessages();
    EXPECT_TRUE(toolbar.PlayButton().IsWindowVisible());
    EXPECT_EQ(view.IsToolEnabled(), 0);
    // The view is local and is destroyed before the toolbar, so it has to be detached here.
    toolbar.SetLayerView(nullptr);
}

TEST_F(PlayerToolBarTest, PositionsMoveTheTimeWhilePlayingAndALatePostIsIgnored) {
    Place(0, 100);
    NotifyLayout();
    // The toolbar asks the preview whether it is stopped when a posted position arrives, so the
    // flag must say playing before the first one.
    preview->stopped = 0;
    const CTimeStamp at(2, 10);
    // The third argument asks for an update of the time, the fourth for delivery at once instead
    // of by a posted message. With 1 and 0 the text changes at the pump, and the bar then stands
    // at 2 * 30 + 10 = 70.
    preview->onPosition(preview->user, &at, 1, 0);
    EXPECT_EQ(TimeText(), "00:00") << "posted";
    test::PumpMessages();
    EXPECT_EQ(TimeText(), "00:02");
    EXPECT_EQ(toolbar.PositionBar().GetPos(), 70);

    // A position posted just before Stop arrives after it.
    const CTimeStamp late(1, 0);
    preview->onPosition(preview->user, &late, 1, 0);
    // Stopped after the post but before the pump: the message is still delivered, and the toolbar
    // drops it so that the time does not jump back to 00:01.
    preview->stopped = 1;
    test::PumpMessages();
    EXPECT_EQ(TimeText(), "00:02");

    // The end of the range is sent: shown at once.
    preview->stopped = 0;
    const CTimeStamp end(100, 0);
    // Sent and not posted, so 100 seconds read as 01:40 without a pump.
    preview->onPosition(preview->user, &end, 1, 1);
    EXPECT_EQ(TimeText(), "01:40");

    // No update flag: the time stays.
    const CTimeStamp quiet(5, 0);
    // Even a position delivered at once leaves the text alone when the update argument is 0.
    preview->onPosition(preview->user, &quiet, 0, 1);
    EXPECT_EQ(TimeText(), "01:40");
}

TEST_F(PlayerToolBarTest, AButtonTipShowsBelowRightAndGoesOnLeave) {
    CTipWindow tip;
    ASSERT_TRUE(tip.Create(&parent));
    SetMainFrameTipWindow(&tip);
    toolbar.MoveWindow(0, 0, 1000, 46);
    const struct {
        CRoundButton* button;
        const wchar_t* text;
    } cases[] = {{&toolbar.PlayButton(), L"Play (Spacebar)"},
                 {&toolbar.PreviousMediaButton(), L"Previous Media (Ctrl+Shift+Left)"},
                 {&toolbar.SnapshotButton(), L"Snapshot (S)"}};
    for (const auto& c : cases) {
        // The message carries the button's address, which selects the text. The tip is then
        // pending and not yet on screen, so a leave that comes first cancels it.
        EXPECT_EQ(toolbar.SendMessage(WM_ROUNDBUTTON_HOVER, reinterpret_cast<WPARAM>(c.button), 0),
                  1);
        EXPECT_EQ(tip.GetText(), CString(c.text));
        EXPECT_TRUE(tip.IsShowPending()) << "after half a second";
        EXPECT_EQ(toolbar.SendMessage(WM_ROUNDBUTTON_LEAVE, 0, 0), 1);
        EXPECT_FALSE(tip.IsShowPending());
    }
    // The volume button's tip follows its muted state; Alt+M toggles it as a click does.
    CPlayerVolumeControlButton& volume = toolbar.VolumeButton();
    ASSERT_EQ(volume.IsMuted(), 0);
    toolbar.SendMessage(WM_VOLUMEBUTTON_HOVER, reinterpret_cast<WPARAM>(&volume), 0);
    EXPECT_EQ(tip.GetText(), CString(L"Mute (Alt+M)"));
    toolbar.ToggleMute();
    EXPECT_EQ(volume.IsMuted(), 1);
    // A second hover is sent because the state has changed in between, and the text now has to
    // offer the opposite action.
    toolbar.SendMessage(WM_VOLUMEBUTTON_HOVER, reinterpret_cast<WPARAM>(&volume), 0);
    EXPECT_EQ(tip.GetText(), CString(L"Unmute (Alt+M)"));
    EXPECT_EQ(toolbar.SendMessage(WM_VOLUMEBUTTON_LEAVE, reinterpret_cast<WPARAM>(&volume), 0), 1);
    EXPECT_FALSE(tip.IsShowPending());
    toolbar.ToggleMute();
    EXPECT_EQ(volume.IsMuted(), 0);

    // The address belongs to none of the toolbar's buttons, so the hover must leave the tip as it
    // was and not treat the pointer as a button.
    int stranger = 0;
    tip.SetTipText(L"", L"before");
    toolbar.SendMessage(WM_ROUNDBUTTON_HOVER, reinterpret_cast<WPARAM>(&stranger), 0);
    EXPECT_EQ(tip.GetText(), CString(L"before"));
    // The tip is a local window; the shared pointer has to be cleared before it goes.
    SetMainFrameTipWindow(nullptr);
}

// Collects the paths of successive imports, so the size of the list counts imported files over a
// whole test. The three switches are ignored here.
class BarRecordingShell : public IAppShellServices {
public:
    void ImportMediaFiles(const std::vector<CString>& paths, int, int, int) override {
        imported.insert(imported.end(), paths.begin(), paths.end());
    }
    CString GetThemeSoundFolder() const override { return L"/nonexistent-theme/sounds"; }
    void RefreshCanvasDisplayArea() override {}
    std::vector<CString> imported;
};

class PlayerSnapshotTest : public PlayerToolBarTest {
protected:
    // The base set-up comes first because the tip window needs its parent. The clip from 0 to 10
    // comes last and leaves the playhead on a frame, which a snapshot needs.
    void SetUp() override {
        PlayerToolBarTest::SetUp();
        RegistryCloseStore();
        env = std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", registry.File("registry.sqlite3"));
        settings = std::make_unique<COptions>(L"Software\\Qor Systems\\Kestra Reelforge\\40");
        SetOptions(settings.get());
        {
            // The extra block releases the options group before the remaining steps run.
            LockedHolderGuard<CSnapshotOptions> guard(settings->GetSnapshotOptions());
            guard.LockOptionsGroup()->snapshotFolder =
                CString(Utf8ToWide(folder.File("shots")).c_str());
        }
        SetAppShellServices(&shell);
        ASSERT_TRUE(tip.Create(&parent));
        SetMainFrameTipWindow(&tip);
        // Kept in a member so that the drawing manager stays alive for the whole test and not just
        // for one snapshot.
        manager = CDirect2DManager::GetOrCreateInstance();
        Place(0, 10);
    }
    // Undoes the set-up from the outside in: the player and the global pointers first, then the
    // options and their store, and the base fixture last, since the tip belongs to its parent
    // window.
    void TearDown() override {
        SetPreviewPlayer(nullptr);
        SetMainFrameTipWindow(nullptr);
        SetAppShellServices(nullptr);
        SetOptions(nullptr);
        settings.reset();
        RegistryCloseStore();
        PlayerToolBarTest::TearDown();
    }
    // Installs a real preview controller with a faked audio backend as the shared player. It is
    // separate from the recording preview that the toolbar was given, and snapshots are taken from
    // this one.
    void UsePlayer() {
        SetPreviewPlayer(
            std::make_shared<CRFEditablePreviewController>(std::make_shared<fake::AudioBackend>()));
    }
    // The next box: its text is kept, the do-not-show box ticked when asked, then OK.
    void Answer(bool doNotShowAgain) {
        test::AnswerNextDialog([this, doNotShowAgain](HWND hwnd) {
            test::PumpMessages();
            auto* box = dynamic_cast<CCustomMsgBox*>(CWnd::FromHandle(hwnd));
            // An unexpected dialog is closed as well as reported; left open, it would keep its
            // modal loop running and the test would hang.
            if (!box) {
                ADD_FAILURE() << "not the message box";
                ::SendMessage(hwnd, WM_CLOSE, 0, 0);
                return;
            }
            ++boxes;
            text = box->m_strText;
            caption = box->m_strCaption;
            buttons = box->m_nButtonSet;
            showAgainOffered = box->m_bShowAgainOption;
            if (doNotShowAgain)
                box->m_bDontShowAgain = 1;
            box->EndDialog(IDOK);
        });
    }
    int ShowMessage() {
        LockedHolderGuard<CSnapshotOptions> guard(settings->GetSnapshotOptions());
        return guard.LockOptionsGroup()->snapshotShowMessage;
    }
    void SetAddToMediaBin(int add) {
        LockedHolderGuard<CSnapshotOptions> guard(settings->GetSnapshotOptions());
        guard.LockOptionsGroup()->snapshotAddFilesToMediaBin = add;
    }
    std::string Shot(int n) const {
        return folder.File("shots") + "/Snapshot_" + std::to_string(n) + ".png";
    }

    TempFolder registry;
    TempFolder folder;
    std::unique_ptr<ScopedEnv> env;
    std::unique_ptr<COptions> settings;
    BarRecordingShell shell;
    CTipWindow tip;
    D2DManagerRef manager;
    // Counts the message boxes shown, so an unchanged number proves that a snapshot asked nothing.
    int boxes = 0;
    CString text, caption;
    int buttons = -1;
    int showAgainOffered = -1;
};

TEST_F(PlayerSnapshotTest, ASavedSnapshotSaysWhereAndTheTipNamesTheFile) {
    UsePlayer();
    Answer(false);
    // Two separate messages result: the box names the full path, while the tip names the bare file
    // and appears because the file went to the media bin.
    toolbar.OnSnapshot();
    ASSERT_TRUE(std::filesystem::exists(Shot(0)));
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(caption, CString(L"Kestra Reelforge 4"));
    EXPECT_EQ(text, CString(L"The captured file is saved to:\n\n") +
                        CString(Utf8ToWide(Shot(0)).c_str()));
    EXPECT_EQ(buttons, CCustomMsgBox::kOK);
    EXPECT_EQ(showAgainOffered, 1);
    EXPECT_EQ(ShowMessage(), 1);
    ASSERT_EQ(shell.imported.size(), 1u);
    EXPECT_EQ(tip.GetText(), CString(L"\"Snapshot_0.png\" has been added to the Media Library."));
    EXPECT_EQ(tip.GetTitle(), CString());

    // "Do not show again." ticked: the switch goes off and the next snapshot shows only the tip.
    Answer(true);
    toolbar.SendMessage(WM_COMMAND, kPlayerSnapshotId, 0);
    EXPECT_EQ(boxes, 2);
    EXPECT_EQ(ShowMessage(), 0);
    // Emptied first, so the text found below can come from nothing but the third snapshot.
    tip.SetTipText(L"", L"");
    // No answer is queued this time, as no box is expected. The second snapshot took number 1, so
    // this one gets 2.
    toolbar.OnSnapshot();
    EXPECT_EQ(boxes, 2);
    EXPECT_TRUE(std::filesystem::exists(Shot(2)));
    EXPECT_EQ(tip.GetText(), CString(L"\"Snapshot_2.png\" has been added to the Media Library."));
    test::ClearAnswers();
}

TEST_F(PlayerSnapshotTest, TheVolumeButtonStartsMutedAtVolumeZero) {
    // A new toolbar is made for each volume because the button takes its muted state at creation.
    // The limit lies between 0 and 1: a volume of 1 is already not muted.
    for (const int volume : {0, 1, 100}) {
        WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& g) {
            g.applicationVolume = volume;
        });
        CPlayerToolBarWnd made;
        ASSERT_TRUE(made.Create(&parent, CRect(0, 0, 1000, 46), 2044));
        EXPECT_EQ(made.VolumeButton().IsMuted(), volume < 1 ? 1 : 0) << volume;
        EXPECT_EQ(made.VolumeButton().GetDlgCtrlID(), 32826);
    }
}

TEST_F(PlayerSnapshotTest, WithoutTheMediaBinSwitchNoTipAndWithoutAPlayerNothing) {
    // The switch governs both the import and the tip that announces it; the box with the saved
    // path still appears.
    SetAddToMediaBin(0);
    UsePlayer();
    Answer(false);
    toolbar.OnSnapshot();
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(shell.imported.empty());
    EXPECT_EQ(tip.GetText(), CString());

    // No player: the snapshot fails, and nothing is said.
    SetPreviewPlayer(nullptr);
    // The switch goes on again, so that the missing tip below is due to the missing player and not
    // to this option.
    SetAddToMediaBin(1);
    // Queued in case a box does appear: it would be counted and closed, not block the test. It
    // stays unused and is dropped by ClearAnswers at the end, before it could reach another test's
    // dialog.
    Answer(false);
    toolbar.OnSnapshot();
    EXPECT_EQ(boxes, 1);
    // Number 0 was written above, so 1 is the name a second file would have taken.
    EXPECT_FALSE(std::filesystem::exists(Shot(1)));
    EXPECT_EQ(tip.GetText(), CString());
    test::ClearAnswers();
}

} // namespace
