/*
 * Drives the track header column and the strip below it with simulated mouse input, window
 * messages and drags, then checks the tracks, the undo history and the pixels shown. The header
 * tests send screen points through a press, move and release sequence and pump messages after each
 * step, so the window has reacted before the assertions run. The drop tests add shell services and
 * queue the answer to a drag before starting it. The strip tests build their window inside each
 * test, because its starting state depends on the current document. The windows share the
 * fixture's document, current-document pointer and command history, so setup and teardown order
 * matters.
 */
#include "timeline_view/TrackTitleWnd.h"

#include "DropTestSupport.h"
#include "TimelineWindowFixture.h"
#include "app/AppShellServices.h"
#include "document/MediaInfo.h"
#include "document/MediaInfoManager.h"
#include "document/TTrackTitle.h"
#include "platform/mfc/DragDrop.h"
#include "platform/mfc/ModalAnswers.h"
#include "timeline_view/TrackViewerAccessory.h"

#include <gtest/gtest.h>

namespace {

using namespace rf::mfc::test;

class TrackTitleWndTest : public TimelineWindowTest {
protected:
    // Tracks are added before the windows exist, and the history is destroyed last so that undo
    // counts in the tests start at zero whatever the setup recorded.
    void SetUp() override {
        TimelineWindowTest::SetUp();
        AddTracks(4);
        MakeViewer();
        ASSERT_TRUE(title.Create(&frame, RECT{0, 0, kTitleWidth, kViewHeight}));
        PumpMessages();
        CCommandHistory::Destroy();
    }
    // Called from the base TearDown while the document is still current and the frame still
    // exists. The column goes first, then the base destroys the viewer.
    void DestroyWindows() override {
        title.DestroyWindow();
        TimelineWindowTest::DestroyWindows();
    }
    static CCommandHistory& History() { return CCommandHistory::Instance(); }

    POINT Screen(POINT client) const {
        title.ClientToScreen(&client);
        return client;
    }
    // The middle of a header rectangle, in the column's coordinates.
    static POINT Middle(const CRect& rect) {
        return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    // Each press moves the clock on by 1000 while moves and releases add 10, so two presses on the
    // same button are at least 1000 apart and are not taken for a double-click.
    void Press(POINT client) {
        PressMouse(Button::Left, Screen(client), clock += 1000);
        PumpMessages();
    }
    void Move(POINT client) {
        MoveMouse(Screen(client), clock += 10);
        PumpMessages();
    }
    void Release(POINT client) {
        ReleaseMouse(Button::Left, Screen(client), clock += 10);
        PumpMessages();
    }

    // Created as a child of the frame, to the left of the viewer and with the same top and height,
    // so both show the same vertical range.
    CTrackTitleWnd title;
    DWORD clock = 1000;
};

TEST_F(TrackTitleWndTest, AButtonTogglesOnlyWhenPressedAndReleasedOnTheSameButton) {
    const auto a = Track(1);
    const auto b = Track(2);
    const POINT enableA = Middle(a->GetTitle().GetEnableToggleRect());
    const POINT enableB = Middle(b->GetTitle().GetEnableToggleRect());
    const POINT lockA = Middle(a->GetTitle().GetLockToggleRect());

    // Pressed on one track's button, released on another's.
    Press(enableA);
    // The mode is set by the press alone; the toggle waits for the release, which is why nothing
    // has changed on either track yet.
    EXPECT_EQ(title.GetPressMode(), CTrackTitleWnd::kPressEnable);
    Release(enableB);
    EXPECT_EQ(a->IsEnabled(), 1);
    EXPECT_EQ(b->IsEnabled(), 1);
    EXPECT_EQ(History().GetUndoCount(), 0u);

    // Pressed on the enable button, released on the same track's lock button.
    Press(enableA);
    Release(lockA);
    EXPECT_EQ(a->IsEnabled(), 1);
    EXPECT_EQ(a->IsLocked(), 0);
    EXPECT_EQ(History().GetUndoCount(), 0u);

    // The same button of one track: one undoable command each.
    Press(lockA);
    Release(lockA);
    EXPECT_EQ(a->IsLocked(), 1);
    EXPECT_EQ(History().GetUndoCount(), 1u);
    Press(lockA);
    Release(lockA);
    EXPECT_EQ(a->IsLocked(), 0);
    Press(enableA);
    Release(enableA);
    EXPECT_EQ(a->IsEnabled(), 0);
    EXPECT_EQ(History().GetUndoCount(), 3u);
    // The three commands are lock, unlock and disable. One undo takes back only the last, so the
    // track is enabled again.
    History().Undo();
    EXPECT_EQ(a->IsEnabled(), 1);
    EXPECT_EQ(title.GetPressMode(), CTrackTitleWnd::kPressNone);
}

TEST_F(TrackTitleWndTest, TheHeightDragStopsAtBothLimits) {
    const auto track = Track(2);
    const CRect grip = track->GetTitle().GetTopGripRect();
    Press(Middle(grip));
    ASSERT_EQ(title.GetPressMode(), CTrackTitleWnd::kPressHeight);
    EXPECT_EQ(title.GetPressedTrack(), track.get());
    // Taken after the press and used as the fixed edge: the height is the distance from the
    // pointer up to this bottom, so a pointer at bottom - 100 gives 100.
    const int bottom = track->GetTitle().GetTitleRect().bottom;

    Move(POINT{40, bottom - 100});
    EXPECT_EQ(track->GetHeight(), 100) << "the top follows the pointer";
    // Far above the column the distance would exceed 2000, and below the bottom edge it would be
    // negative; the two moves end at 205 and 55 instead.
    Move(POINT{40, -2000});
    EXPECT_EQ(track->GetHeight(), 205) << "the upper limit at 100 %";
    Move(POINT{40, bottom + 500});
    EXPECT_EQ(track->GetHeight(), 55) << "the lower limit";
    Release(POINT{40, bottom + 500});
    EXPECT_EQ(title.GetPressMode(), CTrackTitleWnd::kPressNone);
    EXPECT_EQ(History().GetUndoCount(), 0u) << "height drags stay out of the history";
    EXPECT_EQ(CTrackTitleWnd::MaximumTrackHeight(), 205);
    EXPECT_EQ(CTrackTitleWnd::MinimumTrackHeight(), 55);
}

TEST_F(TrackTitleWndTest, HoverMarksTheButtonAndLeavingClearsIt) {
    const auto track = Track(1);
    Move(Middle(track->GetTitle().GetEnableToggleRect()));
    EXPECT_EQ(track->IsEnableToggleHovered(), 1);
    Move(Middle(track->GetTitle().GetLockToggleRect()));
    EXPECT_EQ(track->IsLockToggleHovered(), 1);
    // A point in the column's corner, outside both buttons, so moving there has to clear whichever
    // hover mark is set.
    Move(POINT{4, 4});
    EXPECT_EQ(track->IsEnableToggleHovered(), 0);
    EXPECT_EQ(track->IsLockToggleHovered(), 0);
}

TEST_F(TrackTitleWndTest, ARightClickOnAHeaderOpensTheTrackMenuWithoutPaste) {
    // The track rectangles come from the viewer's layout, so it has to run before they are read.
    // They are then shifted up by the ruler's height to give a point in the column.
    viewer.LayoutDocument();
    CRect header = Track(2)->GetClientRect();
    header.OffsetRect(0, -CTrackViewer::RulerHeight());
    int shown = 0;
    // Starts as true so that the final check cannot pass merely because the menu handler was never
    // run.
    bool hasPaste = true;
    AnswerNextPopupMenu([&](HMENU menu) {
        ++shown;
        // GetMenuState returns 0xFFFFFFFF when the menu holds no item with that command id, so any
        // other value means the item is present, even if greyed.
        hasPaste = GetMenuState(menu, 2023, MF_BYCOMMAND) != 0xFFFFFFFF;
        return 0u;
    });
    const POINT at{20, (header.top + header.bottom) / 2};
    title.SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(hasPaste);
    EXPECT_EQ(viewer.GetMenuTrack(), Track(2).get());
    ClearAnswers();
}

TEST_F(TrackTitleWndTest, TheColumnPaintsItsBackgroundAndRightBorder) {
    PumpMessages();
    const DWORD border = WindowPixel(title.GetSafeHwnd(), kTitleWidth - 1, kViewHeight - 3);
    const COLORREF line = CUITheme::GetColor027();
    // The window pixel is 0xAARRGGBB while a COLORREF is 0x00BBGGRR, so red and blue change places
    // before comparing: RGB(1, 2, 3) is stored as 0x030201 and must match 0x010203. The mask drops
    // the alpha byte.
    EXPECT_EQ(border & 0xFFFFFF, static_cast<DWORD>((GetRValue(line) << 16) |
                                                    (GetGValue(line) << 8) | GetBValue(line)));
}

// --- drops on the headers -------------------------------------------------------------------

class TitleDropTest : public TrackTitleWndTest {
protected:
    // The shell services are installed once the base has the document and windows ready, and
    // TearDown removes them before the base takes those down.
    void SetUp() override {
        TrackTitleWndTest::SetUp();
        SetAppShellServices(&shell);
        rf::mfc::test::ClearAnswers();
    }
    void TearDown() override {
        SetAppShellServices(nullptr);
        TrackTitleWndTest::TearDown();
    }
    // Creates an empty file in the fixture's temporary folder and returns its path. If the file
    // cannot be opened the path is returned all the same.
    CString MediaFile(const char* name) {
        const std::string path = registry.File(name);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f)
            std::fclose(f);
        return CString(path.c_str());
    }
    // A point in the middle of a track's header, on the screen.
    POINT OnHeader(int track) const {
        return Screen(Middle(Track(track)->GetTitle().GetNameRect()));
    }
    // Has to stay declared above the shell, which is built from it: members are initialised in
    // declaration order.
    FixedProber prober;
    ImportingShell shell{document, prober};
};

TEST_F(TitleDropTest, MediaBinItemsDroppedOnAHeaderLandOnItsTrackAtTheVisibleStart) {
    shell.ImportMediaFiles({MediaFile("first.mp4")}, 1, 0, 0);
    CMediaInfoManager& bin = *document.GetMediaInfoManager();
    ASSERT_EQ(bin.GetCount(), 1);
    bin.GetAt(0)->m_selected = 1;
    document.SetScroll(200, 0); // two seconds at 100 pixels a second
    const auto target = Track(2);
    const int before = target->GetChildCount();
    // The answer is queued first because starting the drag runs it to its end before returning.
    AnswerNextDrag(title.GetSafeHwnd(), OnHeader(2));
    EXPECT_TRUE(bin.StartDrag(1));
    PumpMessages();
    // The old child count is also the index of the new clip, as it is appended after the existing
    // children.
    ASSERT_EQ(target->GetChildCount(), before + 1) << "the clip lands on the header's track";
    EXPECT_EQ(target->GetChildAt(before)->GetBegin().seconds, 2)
        << "at the left edge of the visible time";
    EXPECT_EQ(title.IsExternalDragActive(), 0);
    EXPECT_TRUE(document.GetDropPreviewElements().empty());
}

TEST_F(TitleDropTest, AFileDroppedOnAHeaderLandsAtTimeZeroOnItsTrack) {
    // An offset of 350 pixels is 3.5 seconds at 100 pixels a second. The clip must still begin at
    // zero, unlike an item from the media bin, which begins at the visible start.
    document.SetScroll(350, 0);
    const auto target = Track(3);
    const int before = target->GetChildCount();
    const CString path = MediaFile("dropped.mp4");
    COleDataSource source;
    HDROP list = CreateDropFiles({std::wstring(path.GetString())});
    // As in MFC, the cached block now belongs to the data source, so the test does not free it.
    source.CacheGlobalData(CF_HDROP, reinterpret_cast<HGLOBAL>(list));
    AnswerNextDrag(title.GetSafeHwnd(), OnHeader(3));
    source.DoDragDrop(DROPEFFECT_COPY);
    PumpMessages();
    ASSERT_EQ(target->GetChildCount(), before + 1);
    EXPECT_EQ(target->GetChildAt(before)->GetBegin().seconds, 0);
    EXPECT_EQ(target->GetChildAt(before)->GetBegin().frames, 0);
}

TEST_F(TitleDropTest, ATransitionIsRefused) {
    // Registering the same name again yields the same format id, so the column can recognise the
    // block by that name alone.
    const auto format = static_cast<CLIPFORMAT>(RegisterClipboardFormat(L"RF_DRAGDROP"));
    const std::int32_t words[] = {3, 1, 5};
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(words));
    std::memcpy(GlobalLock(block), words, sizeof(words));
    GlobalUnlock(block);
    COleDataSource source;
    source.CacheGlobalData(format, block);
    AnswerNextDrag(title.GetSafeHwnd(), OnHeader(2));
    // A refused drag reports DROPEFFECT_NONE even though copying was offered, and it must leave no
    // preview elements in the document.
    EXPECT_EQ(source.DoDragDrop(DROPEFFECT_COPY), DROPEFFECT_NONE);
    EXPECT_TRUE(document.GetDropPreviewElements().empty());
}

// --- the accessory strip ----------------------------------------------------------------------

class AccessoryTest : public TimelineWindowTest {
protected:
    // Leaves the strip uncreated, so that a test can change the current document before calling
    // MakeStrip.
    void SetUp() override {
        TimelineWindowTest::SetUp();
        AddTracks(4);
    }
    void DestroyWindows() override {
        strip.DestroyWindow();
        TimelineWindowTest::DestroyWindows();
    }
    void MakeStrip() {
        ASSERT_TRUE(strip.Create(&frame, RECT{0, kViewHeight, kTitleWidth, kViewHeight + 48}));
        PumpMessages();
    }
    CTrackViewerAccessory strip;
};

TEST_F(AccessoryTest, TheSliderAndTheTrackHeightsAgree) {
    MakeStrip();
    EXPECT_EQ(strip.GetSlider().GetDlgCtrlID(), static_cast<int>(kTrackHeightSliderId));
    EXPECT_EQ(strip.GetAddTrackButton().GetDlgCtrlID(), static_cast<int>(kAddTrackButtonId));
    EXPECT_EQ(strip.GetSlider().GetPos(), document.GetTrackHeightFactor());
    struct Case {
        int factor, height;
    };
    // The expected heights fall by 5 for each step of the factor from 205: factor 10 gives 205 -
    // 50 = 155, and 30 gives 55. The larger the factor, the lower the tracks.
    for (const Case c : {Case{0, 205}, Case{30, 55}, Case{10, 155}}) {
        // An lParam of 1 also moves the slider to the factor in wParam; with 0, as further down,
        // only the document and the tracks follow.
        EXPECT_EQ(strip.SendMessage(WM_RFSLIDER_POSITION, c.factor, 1), 1);
        EXPECT_EQ(document.GetTrackHeightFactor(), c.factor);
        EXPECT_EQ(strip.GetSlider().GetPos(), c.factor);
        for (int i = 1; i < document.GetChildCount(); ++i)
            EXPECT_EQ(Track(i)->GetHeight(), c.height) << c.factor;
        EXPECT_EQ(CTrackViewerAccessory::TrackHeightForFactor(c.factor), c.height);
    }
    // The slider's own message leaves the slider where the user put it.
    strip.GetSlider().SetPosition(12);
    // Sent with a factor different from the slider's 12 to tell the two apart: the tracks go to
    // 205 - 100 = 105 while the slider stays at 12.
    strip.SendMessage(WM_RFSLIDER_POSITION, 20, 0);
    EXPECT_EQ(strip.GetSlider().GetPos(), 12);
    EXPECT_EQ(Track(1)->GetHeight(), 105);
}

TEST_F(AccessoryTest, AddTrackAppendsOneUndoableTrack) {
    MakeStrip();
    // Setup has already added tracks, so the history is emptied here to count the button's command
    // alone.
    CCommandHistory::Destroy();
    const int tracks = document.GetChildCount();
    strip.SendMessage(WM_COMMAND, MAKEWPARAM(kAddTrackButtonId, BN_CLICKED),
                      reinterpret_cast<LPARAM>(strip.GetAddTrackButton().GetSafeHwnd()));
    EXPECT_EQ(document.GetChildCount(), tracks + 1);
    EXPECT_EQ(CCommandHistory::Instance().GetUndoCount(), 1u);
}

TEST_F(AccessoryTest, WithoutADocumentTheStripStartsAtThirtyAndAddTrackDoesNothing) {
    // Must come before MakeStrip, since the strip picks its starting factor when it is created.
    // The fixture's document still exists, so its child count can show that nothing was added to
    // it.
    SetCurrentDocument(nullptr);
    MakeStrip();
    EXPECT_EQ(strip.GetHeightFactor(), 30);
    EXPECT_EQ(strip.GetSlider().GetPos(), 30);
    const int tracks = document.GetChildCount();
    strip.SendMessage(WM_COMMAND, MAKEWPARAM(kAddTrackButtonId, BN_CLICKED),
                      reinterpret_cast<LPARAM>(strip.GetAddTrackButton().GetSafeHwnd()));
    EXPECT_EQ(document.GetChildCount(), tracks);
    // Without a document the message is still answered with 1 and still moves the slider; there
    // are just no tracks to resize.
    EXPECT_EQ(strip.SendMessage(WM_RFSLIDER_POSITION, 3, 1), 1);
    EXPECT_EQ(strip.GetSlider().GetPos(), 3);
}

TEST_F(AccessoryTest, TheLayoutPlacesSliderIconAndButtonInARow) {
    MakeStrip();
    CRect slider;
    strip.GetSlider().GetWindowRect(&slider);
    // GetWindowRect gives screen coordinates, so the rectangle is converted before it is compared
    // with positions inside the strip.
    strip.ScreenToClient(&slider);
    EXPECT_EQ(slider.left, 12);
    EXPECT_EQ(strip.GetIconRect().left, slider.right + 4);
    CRect button;
    strip.GetAddTrackButton().GetWindowRect(&button);
    strip.ScreenToClient(&button);
    EXPECT_EQ(button.left, strip.GetIconRect().right + 12);
    EXPECT_EQ(button.Width(), strip.GetAddTrackButton().GetFrameWidth());
    // The strip is 48 pixels high and the button is centred in it, rounding down: a button 25 high
    // would have its top at 11.
    EXPECT_EQ((48 - button.Height()) / 2, button.top);
}

} // namespace
