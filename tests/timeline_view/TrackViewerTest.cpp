/*
 * Drives a CTrackViewer window through layout, scrolling, zoom, playback, waveform updates,
 * cursors and accelerator keys. The fixture fills four tracks with clips that log their own
 * drawing and then makes the viewer; the tests act on it by direct calls, by SendMessage, or by
 * PostMessage followed by PumpMessages. Results are read from the document's scroll and handles,
 * the scroll bar, the offsets the frame received and the paints the viewer recorded. Tests that
 * count repaints empty the queue and the records first, since a leftover paint would count too.
 */
#include "TimelineWindowFixture.h"
#include "document/AlignmentManager.h"
#include "document/TAudioStream.h"
#include "document/TimelineItems.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/ScrollBar.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using namespace rf::mfc::test;

// Puts sixteen clips into the window fixture, stored track by track: clip i of track t is clips[(t
// - 1) * 4 + i]. So clips[5] is the second clip of track 2, from second 3 to 5.
class TrackViewerTest : public TimelineWindowTest {
protected:
    void SetUp() override {
        TimelineWindowTest::SetUp();
        AddTracks(5);
        // Clips last two seconds and start every three, one second later on odd tracks. Track 1
        // holds 1-3, 4-6, 7-9 and 10-12, track 2 holds 0-2, 3-5, 6-8 and 9-11. The clip counts in
        // the playhead strip test depend on this pattern.
        for (int t = 1; t < 5; ++t)
            for (int i = 0; i < 4; ++i)
                clips.push_back(AddCounted(t, i * 3 + t % 2, i * 3 + t % 2 + 2));
        MakeViewer();
    }
    std::shared_ptr<CTCaption> AddCounted(int track, int begin, int end) {
        auto clip = std::make_shared<CountingCaption>(Track(track).get(), &document, drawn);
        clip->SetBegin(CTimeStamp(begin, 0, 0, 30));
        clip->SetEnd(CTimeStamp(end, 0, 0, 30));
        Track(track)->AddChild(clip);
        return clip;
    }
    // Reads the scroll bar itself, not the document, so a test can notice when the two disagree.
    int ScrollPos() {
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
        viewer.GetScrollBar().GetScrollInfo(&info, SIF_ALL);
        return info.nPos;
    }
    // Takes a position in frames, 30 to the second, so 45 means 1 second 15 frames. SendMessage
    // returns after the handling, so the paints recorded afterwards belong to this message. The
    // tests expect 1 for a repaint in place and 0 when the view pages, jumps back or is stopped.
    LRESULT Playhead(int frames) {
        viewer.paints.clear();
        return viewer.SendMessage(kMsgPlayheadMoved, static_cast<WPARAM>(frames), 0);
    }
    // The document takes its content height from a new view size, as after tracks were added.
    void Relayout() {
        // A move to the same size brings no WM_SIZE, so the height grows by one pixel and then
        // goes back.
        viewer.MoveWindow(kTitleWidth, 0, kViewWidth, kViewHeight + 1);
        viewer.MoveWindow(kTitleWidth, 0, kViewWidth, kViewHeight);
    }
    // The playhead's x counts from the content's start; less the scroll it is a window position,
    // as in the paint rectangles.
    int PlayheadViewX() const { return document.GetPlayhead()->GetX() - document.GetScrollX(); }

    std::vector<std::shared_ptr<CTCaption>> clips;
    // Gets one entry for each drawing of a clip, so a clip drawn twice is listed twice. The
    // pointers are not owned; clips keeps the objects alive.
    std::vector<const CTElement*> drawn;
};

// True when the region covers some of the rectangle.
bool Meets(const CRgn& region, const CRect& rect) {
    CRgn box, both;
    box.CreateRectRgnIndirect(&rect);
    // CombineRgn needs a destination region that already exists, hence the empty one. Right and
    // bottom edges are exclusive, so a box that merely touches the region does not meet it.
    both.CreateRectRgn(0, 0, 0, 0);
    return both.CombineRgn(&region, &box, RGN_AND) != NULLREGION;
}

TEST_F(TrackViewerTest, CreationMakesTheViewerTheDocumentsView) {
    EXPECT_EQ(document.GetView(), static_cast<CTrackViewerLink*>(&viewer));
    EXPECT_EQ(viewer.GetDlgCtrlID(), static_cast<int>(kTrackViewerId));
    EXPECT_TRUE(viewer.GetScrollBar().GetSafeHwnd());
    EXPECT_EQ(viewer.GetScrollBar().GetDlgCtrlID(), static_cast<int>(kTrackViewerScrollBarId));
    const CRect view = viewer.GetViewRect();
    EXPECT_EQ(view.top, CTrackViewer::RulerHeight());
    EXPECT_EQ(view.bottom, kViewHeight);
    EXPECT_EQ(CTrackViewer::RulerHeight(), 46);
}

// Paints the whole client once, then several parts on canvases of their own, and compares the
// pixels. A layer that placed itself by the canvas instead of the client would show up as a
// difference.
TEST_F(TrackViewerTest, APartialRepaintGivesTheFullRepaintsPixels) {
    // A time selection, a rubber band and two snap guides, so that every layer shows.
    document.GetLeftHandle()->SetTime(CTimeStamp(1, 0, 0, 30));
    document.GetRightHandle()->SetTime(CTimeStamp(4, 0, 0, 30));
    document.GetPlayhead()->SetTime(CTimeStamp(2, 15, 0, 30));
    document.RebuildSnapPoints();
    int guides = 0;
    // Markers are passed over and the first two other alignments are lit by hand. The assert below
    // ends the test if the document offers fewer.
    for (const auto& alignment : document.GetSnapManager()->GetAlignments())
        if (!alignment->marker && guides < 2) {
            alignment->highlight = 1;
            ++guides;
        }
    ASSERT_EQ(guides, 2);
    viewer.SetRubberBand(1, CRect(150, 20, 420, 140));
    viewer.LayoutDocument();

    const CRect client = viewer.GetClientRect();
    Canvas full(client.Width(), client.Height());
    viewer.PaintArea(full.dc, client);

    const CRect band = clips[2]->GetClientRect();
    const CRect parts[] = {
        band,                             // one element's band
        CRect(90, 0, 333, 80),            // ruler, handles and the rubber band's edge
        CRect(0, 120, client.right, 170), // a strip across the tracks
        CRect(client.right - 50, 200, client.right, client.bottom),
    };
    for (CRect part : parts) {
        // The first part's clip runs from second 7 to 9, past the client's right edge. Cropping
        // keeps the comparison on pixels that the full canvas has.
        part.IntersectRect(&part, &client);
        Canvas partial(part.Width(), part.Height());
        viewer.PaintArea(partial.dc, part);
        int differing = 0;
        // Looks at every third pixel both ways. Pixel (0, 0) of the partial canvas is the part's
        // top left corner, hence the offsets into the full one.
        for (int y = 0; y < part.Height(); y += 3)
            for (int x = 0; x < part.Width(); x += 3)
                differing +=
                    partial.dc.GetPixel(x, y) != full.dc.GetPixel(part.left + x, part.top + y);
        EXPECT_EQ(differing, 0) << "part " << part.left << "," << part.top << " " << part.Width()
                                << "x" << part.Height();
    }
    // The guides and the rubber band were drawn at all.
    const int guideX = [&] {
        for (const auto& alignment : document.GetSnapManager()->GetAlignments())
            if (alignment->highlight)
                return alignment->x - document.GetScrollX();
        // No pixel has this x, so the colour check below fails when no guide is lit.
        return -1;
    }();
    EXPECT_EQ(full.dc.GetPixel(guideX, 250), CUITheme::GetColor072());
    // The rubber band's rectangle counts from below the ruler, so its top of 20 lies at 20 + 46 =
    // 66 in the client.
    EXPECT_EQ(full.dc.GetPixel(410, 20 + CTrackViewer::RulerHeight()), CUITheme::GetColor072())
        << "the rubber band's top border";
}

// WM_SIZE is sent by hand with a zero width, a zero height or both, while the window keeps its
// real size. A layout for such a size would disturb the content height, the scroll and the clip
// rectangles.
TEST_F(TrackViewerTest, AZeroSizeResizeChangesNothing) {
    viewer.SetVerticalScroll(40);
    const int height = document.GetHeight();
    const int position = ScrollPos();
    const int offset = document.GetScrollY();
    const CRect clip = clips[0]->GetClientRect();
    for (const SIZE size : {SIZE{0, kViewHeight}, SIZE{kViewWidth, 0}, SIZE{0, 0}}) {
        viewer.SendMessage(WM_SIZE, 0, MAKELPARAM(size.cx, size.cy));
        EXPECT_EQ(document.GetHeight(), height);
        EXPECT_EQ(ScrollPos(), position);
        EXPECT_EQ(document.GetScrollY(), offset);
        EXPECT_EQ(clips[0]->GetClientRect(), clip);
    }
}

// Nine more tracks make the content taller than the page, as the assert confirms. The highest
// position is content less page, so 100000 and -30 end at the two limits.
TEST_F(TrackViewerTest, VerticalScrollClampsAndStepsByTheScaledLine) {
    AddTracks(9);
    Relayout();
    const int content = document.GetHeight();
    const int page = viewer.GetViewRect().Height();
    ASSERT_GT(content, page);
    EXPECT_TRUE(viewer.GetScrollBar().IsWindowVisible());

    viewer.SetVerticalScroll(100000);
    EXPECT_EQ(ScrollPos(), content - page);
    EXPECT_EQ(document.GetScrollY(), content - page);
    viewer.SetVerticalScroll(-30);
    EXPECT_EQ(ScrollPos(), 0);

    const LPARAM bar = reinterpret_cast<LPARAM>(viewer.GetScrollBar().GetSafeHwnd());
    struct Case {
        int dpi;
        int step;
    };
    // A line is 20 pixels at 96 dpi and 40 at 192. The screen dpi is static state shared with
    // other code, so it goes back to 96 right after the message.
    for (const Case c : {Case{96, 20}, Case{192, 40}}) {
        viewer.SetVerticalScroll(0);
        CDpiScale::SetScreenDpi(c.dpi, c.dpi);
        viewer.SendMessage(WM_VSCROLL, SB_LINEDOWN, bar);
        CDpiScale::SetScreenDpi(96, 96);
        EXPECT_EQ(ScrollPos(), c.step) << c.dpi;
        EXPECT_EQ(document.GetScrollY(), c.step) << c.dpi;
    }
    viewer.SendMessage(WM_VSCROLL, SB_BOTTOM, bar);
    EXPECT_EQ(ScrollPos(), content - page) << "maximum less the page";
    viewer.SendMessage(WM_VSCROLL, SB_LINEDOWN, bar);
    EXPECT_EQ(ScrollPos(), content - page) << "never beyond the bottom";
    viewer.SendMessage(WM_VSCROLL, SB_PAGEUP, bar);
    // From content - page, one page up leads to content - 2 * page, or to 0 when the content is
    // shorter than two pages.
    EXPECT_EQ(ScrollPos(), content - 2 * page > 0 ? content - 2 * page : 0);
    viewer.SendMessage(WM_VSCROLL, SB_TOP, bar);
    EXPECT_EQ(ScrollPos(), 0);
}

TEST_F(TrackViewerTest, ContentLowerThanTheViewHidesTheBar) {
    viewer.MoveWindow(kTitleWidth, 0, kViewWidth, 1000);
    EXPECT_LT(document.GetTotalTrackHeight(), viewer.GetViewRect().Height());
    EXPECT_FALSE(viewer.GetScrollBar().IsWindowVisible());
    EXPECT_EQ(document.GetScrollY(), 0);
    EXPECT_EQ(document.GetHeight(), viewer.GetViewRect().Height()) << "the content fills the view";
}

// Were the position kept while the view grows by 50, the distance to the content's bottom would
// turn from 0 to -50, an empty strip under the tracks. The position has to come down with the
// growth.
TEST_F(TrackViewerTest, GrowingTheViewKeepsTheContentsBottom) {
    AddTracks(9);
    Relayout();
    viewer.SetVerticalScroll(100000);
    const int fromBottom = document.GetHeight() - ScrollPos() - viewer.GetViewRect().Height();
    EXPECT_EQ(fromBottom, 0);
    viewer.MoveWindow(kTitleWidth, 0, kViewWidth, kViewHeight + 50);
    EXPECT_EQ(document.GetHeight() - ScrollPos() - viewer.GetViewRect().Height(), 0);
}

// A zoom moves the playhead within the content, so the scroll must shift equally to hold its place
// in the window. The frame hears of the offset once per level. Level 40 comes last and must
// restore the first x and the scroll of 250, so no rounding error may build up.
TEST_F(TrackViewerTest, AZoomChangeKeepsThePlayheadsViewX) {
    document.GetPlayhead()->SetTime(CTimeStamp(6, 0, 0, 30));
    document.SetScroll(250, 0);
    const int before = PlayheadViewX();
    const int oldX = document.GetPlayhead()->GetX();
    for (const int level : {38, 44, 40}) {
        frame.offsets.clear();
        CTimeline::GetInstance().SetZoomLevel(level);
        ASSERT_EQ(frame.offsets.size(), 1u) << level;
        EXPECT_EQ(PlayheadViewX(), before) << level;
        EXPECT_EQ(document.GetPlayhead()->GetX(),
                  CTimeline::GetInstance().GetCurrentUnit().TimeToPixel(CTimeStamp(6, 0, 0, 30)))
            << "the playhead took its x at the new level";
    }
    EXPECT_EQ(document.GetPlayhead()->GetX(), oldX);
    EXPECT_EQ(document.GetScrollX(), 250);
}

TEST_F(TrackViewerTest, OtherNotificationKindsOfTheZoomScaleAreIgnored) {
    CObserverNotificationData data;
    data.kind = 27;
    data.value = 500;
    viewer.Notify(nullptr, &data);
    EXPECT_TRUE(frame.offsets.empty());
}

// If the message were acted on, 45 frames would put the playhead at second 1; the time of 0 shows
// that it was dropped.
TEST_F(TrackViewerTest, PlayheadMessagesWhileStoppedChangeNothing) {
    stopped = true;
    EXPECT_EQ(Playhead(45), 0);
    EXPECT_EQ(document.GetPlayhead()->GetTime().seconds, 0);
    EXPECT_TRUE(frame.offsets.empty());
}

TEST_F(TrackViewerTest, DuringPlaybackOnlyTheHandleAreaRepaints) {
    document.SetPlayheadCoupling(0);
    document.GetRightHandle()->SetTime(CTimeStamp(6, 0, 0, 30));
    document.GetPlayhead()->SetTime(CTimeStamp(1, 0, 0, 30));
    document.SetScroll(10, 0);
    // The setup leaves invalid areas behind. Painting them now keeps them from merging into the
    // playhead's repaint and widening its rectangle.
    PumpMessages();
    EXPECT_EQ(Playhead(45), 1);
    EXPECT_EQ(document.GetPlayhead()->GetTime().seconds, 1);
    EXPECT_EQ(document.GetPlayhead()->GetTime().frames, 15);
    EXPECT_TRUE(frame.offsets.empty());
    ASSERT_EQ(viewer.paints.size(), 1u);
    const CRect painted = viewer.paints.front();
    EXPECT_EQ(painted.top, 0);
    EXPECT_EQ(painted.bottom, kViewHeight) << "the full client height";
    EXPECT_LT(painted.Width(), 300) << "not the whole width";
    EXPECT_LE(painted.left, PlayheadViewX());
    EXPECT_GE(painted.right, PlayheadViewX());
}

// The playhead goes from 1.5 to 5.5 seconds, 400 pixels, far enough for two separate strips. The
// update region is examined because its bounding box would also cover the gap between them.
TEST_F(TrackViewerTest, APlayheadMoveRepaintsItsTwoStripsAndOnlyTheClipsInThem) {
    document.SetPlayheadCoupling(0);
    document.GetRightHandle()->SetTime(CTimeStamp(7, 0, 0, 30));
    document.GetPlayhead()->SetTime(CTimeStamp(1, 15, 0, 30));
    viewer.Invalidate(TRUE);
    PumpMessages();
    const int oldX = PlayheadViewX();
    // Without their bars, the clips that repaint draw again.
    document.GetDrawnBars().Clear();
    drawn.clear();
    viewer.regions.clear();
    EXPECT_EQ(Playhead(5 * 30 + 15), 1);
    const int newX = PlayheadViewX();
    ASSERT_EQ(newX - oldX, 400);
    ASSERT_EQ(viewer.regions.size(), 1u);
    const CRgn& region = *viewer.regions.front();
    const CRect client = viewer.GetClientRect();
    for (const int x : {oldX, newX}) {
        EXPECT_TRUE(region.PtInRegion(x, client.bottom - 1)) << x;
        EXPECT_TRUE(region.PtInRegion(x, CTrackViewer::RulerHeight() + 1)) << x;
    }
    // The old time label reaches 150 pixels right of its playhead.
    EXPECT_FALSE(Meets(region, CRect(oldX + 200, 0, newX - 60, client.bottom)))
        << "nothing between the strips";
    EXPECT_FALSE(
        Meets(region, CRect(oldX + 30, CTrackViewer::RulerHeight(), newX - 30, client.bottom)))
        << "below the ruler, the strips alone";
    CRect bounds;
    region.GetRgnBox(&bounds);
    EXPECT_EQ(bounds.top, 0);
    EXPECT_EQ(bounds.bottom, client.bottom);

    // Each clip in a strip drew once; none of the others did, though most are in view.
    std::vector<const CTElement*> expected;
    int visible = 0;
    for (const auto& clip : clips) {
        CRect shown;
        const CRect rect = clip->GetClientRect();
        visible += shown.IntersectRect(&rect, &client) ? 1 : 0;
        if (Meets(region, rect))
            expected.push_back(clip.get());
    }
    // Drawing order does not matter here, so both lists are sorted by address. Duplicates stay, so
    // a clip drawn twice makes the lists differ.
    std::sort(drawn.begin(), drawn.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(drawn, expected);
    // Second 1.5 falls in a clip on all four tracks. Second 5.5 falls in the clips from 4 to 6 on
    // tracks 1 and 3, but in a gap on tracks 2 and 4. That makes 4 + 2 = 6.
    EXPECT_EQ(expected.size(), 6u);
    // Three clips on each of the four tracks start before second 8 and so are in view.
    EXPECT_GE(visible, 12);

    // What the strips show is what a whole repaint shows there.
    Canvas full(client.Width(), client.Height());
    viewer.PaintArea(full.dc, client);
    int differing = 0, inStrips = 0;
    for (int y = 0; y < client.bottom; ++y)
        for (int x = 0; x < client.right; ++x)
            if (region.PtInRegion(x, y)) {
                ++inStrips;
                differing += full.dc.GetPixel(x, y) != Pixel(viewer, x, y);
            }
    EXPECT_EQ(differing, 0);
    // Shows that the comparison covered a real area, more than two columns of full height.
    EXPECT_GT(inStrips, 2 * client.Height());
}

// Frame 300 is second 10, past the right edge, so the scroll becomes the playhead's x. Frame 30
// then lies left of the view, and the scroll returns to 0. Both answer 0, unlike a move within the
// view.
TEST_F(TrackViewerTest, PlaybackPagesAtTheRightEdgeAndJumpsBackOnALoop) {
    const int visible = viewer.GetClientRect().Width();
    // Ten seconds is beyond the 800 pixels shown at 100 pixels a second.
    EXPECT_EQ(Playhead(300), 0);
    ASSERT_EQ(frame.offsets.size(), 1u);
    const int x = document.GetPlayhead()->GetX();
    EXPECT_GE(x, visible);
    EXPECT_EQ(frame.offsets.back(), x) << "the playhead stands at the left edge";
    EXPECT_EQ(document.GetScrollX(), x);

    EXPECT_EQ(Playhead(30), 0);
    ASSERT_EQ(frame.offsets.size(), 2u);
    EXPECT_EQ(frame.offsets.back(), 0) << "looped back";
    EXPECT_EQ(document.GetScrollX(), 0);
}

// With coupling 7, 60 frames take both handles to second 2. With coupling 0 the selection from 1
// to 5 stays while the playhead goes to 3.
TEST_F(TrackViewerTest, StackedHandlesFollowThePlayheadAndASelectionStays) {
    document.SetPlayheadCoupling(7);
    Playhead(60);
    EXPECT_EQ(document.GetLeftHandle()->GetTime().seconds, 2);
    EXPECT_EQ(document.GetRightHandle()->GetTime().seconds, 2);

    document.SetPlayheadCoupling(0);
    document.GetLeftHandle()->SetTime(CTimeStamp(1, 0, 0, 30));
    document.GetRightHandle()->SetTime(CTimeStamp(5, 0, 0, 30));
    Playhead(90);
    EXPECT_EQ(document.GetPlayhead()->GetTime().seconds, 3);
    EXPECT_EQ(document.GetLeftHandle()->GetTime().seconds, 1);
    EXPECT_EQ(document.GetRightHandle()->GetTime().seconds, 5);
}

// A waveform message carries the clip's id in wParam and its document's stamp in lParam. Both must
// match before anything repaints; the stamp plus one plays the part of another document.
TEST_F(TrackViewerTest, AWaveformMessageOfAnotherDocumentIsIgnored) {
    PumpMessages();
    const auto& clip = clips[5];
    viewer.paints.clear();
    viewer.PostMessage(kMsgWaveformUpdated, static_cast<WPARAM>(clip->GetID()),
                       static_cast<LPARAM>(document.GetInstanceStamp() + 1));
    PumpMessages();
    EXPECT_TRUE(viewer.paints.empty());

    // An id that no clip has is ignored as well.
    viewer.PostMessage(kMsgWaveformUpdated, 987654,
                       static_cast<LPARAM>(document.GetInstanceStamp()));
    PumpMessages();
    EXPECT_TRUE(viewer.paints.empty());

    viewer.PostMessage(kMsgWaveformUpdated, static_cast<WPARAM>(clip->GetID()),
                       static_cast<LPARAM>(document.GetInstanceStamp()));
    PumpMessages();
    ASSERT_EQ(viewer.paints.size(), 1u);
    CRect expected = clip->GetClientRect();
    expected.InflateRect(1, 1);
    EXPECT_EQ(viewer.paints.front(), expected) << "the clip's band only";
}

// All three messages are posted before the queue runs. WM_PAINT comes only after the posted
// messages are taken, so one paint can cover all three bands.
TEST_F(TrackViewerTest, TheWaveformUpdatesOfAPassArePaintedTogether) {
    PumpMessages();
    viewer.paints.clear();
    for (const int i : {2, 5, 7})
        viewer.PostMessage(kMsgWaveformUpdated, static_cast<WPARAM>(clips[i]->GetID()),
                           static_cast<LPARAM>(document.GetInstanceStamp()));
    PumpMessages();
    ASSERT_EQ(viewer.paints.size(), 1u) << "one repaint for the three clips";
    CRect client;
    viewer.GetClientRect(&client);
    for (const int i : {2, 5, 7}) {
        CRect band = clips[i]->GetClientRect();
        band.InflateRect(1, 1);
        // A paint rectangle cannot leave the client, so the band is cut to it. Clip 7, from second
        // 9, could not match otherwise.
        band.IntersectRect(&band, &client);
        CRect both;
        both.IntersectRect(&viewer.paints.front(), &band);
        EXPECT_EQ(both, band) << "clip " << i << "'s band is in the repaint";
    }
}

TEST_F(TrackViewerTest, AReplacedDocumentIsTheOneTheViewerServes) {
    // The open flows put a new document in place and hand it the view.
    CTDocument next;
    next.NewDocument();
    auto track = std::dynamic_pointer_cast<CTTrack>(next.GetChildAt(1));
    auto clip = CreateCaptionElement(&next, track.get());
    clip->SetBegin(CTimeStamp(1, 0, 0, 30));
    clip->SetEnd(CTimeStamp(2, 0, 0, 30));
    track->AddChild(clip);
    const DWORD oldStamp = document.GetInstanceStamp();
    SetCurrentDocument(&next);
    next.SetView(&viewer);
    EXPECT_EQ(viewer.GetDocument(), &next);
    viewer.LayoutDocument();
    PumpMessages();

    viewer.paints.clear();
    // The stale message proves something only when the two documents have different stamps.
    if (oldStamp != next.GetInstanceStamp()) {
        viewer.PostMessage(kMsgWaveformUpdated, static_cast<WPARAM>(clip->GetID()),
                           static_cast<LPARAM>(oldStamp));
        PumpMessages();
        EXPECT_TRUE(viewer.paints.empty()) << "the old document's message";
    }
    viewer.PostMessage(kMsgWaveformUpdated, static_cast<WPARAM>(clip->GetID()),
                       static_cast<LPARAM>(next.GetInstanceStamp()));
    PumpMessages();
    EXPECT_EQ(viewer.paints.size(), 1u);
    // The local document dies with this test, so the fixture's own goes back while both exist. The
    // checks above are EXPECTs, which run on after a failure; an ASSERT would return before this
    // point.
    SetCurrentDocument(&document);
    document.SetView(&viewer);
}

TEST_F(TrackViewerTest, TheScrolledMessageRepaintsEverything) {
    PumpMessages();
    viewer.paints.clear();
    EXPECT_EQ(viewer.SendMessage(kMsgTimelineScrolled), 1);
    PumpMessages();
    ASSERT_FALSE(viewer.paints.empty());
    EXPECT_EQ(viewer.paints.back(), viewer.GetClientRect());
}

TEST_F(TrackViewerTest, TheScrollOperationsOfTheFrameClampToTheContent) {
    AddTracks(9);
    Relayout();
    const int last = document.GetHeight() - viewer.GetViewRect().Height();
    viewer.SetVerticalScroll(0);
    viewer.ScrollBy(30);
    EXPECT_EQ(ScrollPos(), 30);
    viewer.ScrollBy(-100);
    EXPECT_EQ(ScrollPos(), 0);
    viewer.ScrollBy(100000);
    EXPECT_EQ(ScrollPos(), last);
    viewer.ScrollAfterTrackInserted(1, 50);
    EXPECT_EQ(ScrollPos(), last) << "kept";
    viewer.SetVerticalScroll(10);
    // With 0 as first argument the position moves by the height: 10 + 50 = 60.
    viewer.ScrollAfterTrackInserted(0, 50);
    EXPECT_EQ(ScrollPos(), 60);
    viewer.ScrollForLayoutChange(0, 40);
    EXPECT_EQ(ScrollPos(), 60) << "mode 0 does nothing";
    viewer.ScrollForLayoutChange(1, 40);
    EXPECT_EQ(ScrollPos(), 60) << "without expanded rows the position stays";
}

TEST_F(TrackViewerTest, CursorKindsSetTheirCursors) {
    struct Case {
        int kind;
        LPCWSTR id;
    };
    for (const Case c : {Case{0, IDC_ARROW}, Case{1, IDC_HAND}, Case{2, IDC_SIZEWE},
                         Case{3, IDC_SIZENS}, Case{5, IDC_NO}}) {
        viewer.SetCursorKind(c.kind);
        viewer.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(viewer.GetSafeHwnd()),
                           MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        // LoadCursor gives the same handle for a cursor that is already loaded, so comparing
        // handles is enough.
        EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, c.id)) << c.kind;
    }
    viewer.SetCursorKind(CTrackViewer::kCursorSplit);
    viewer.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(viewer.GetSafeHwnd()),
                       MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    const HCURSOR split = ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(kSplitCursorId));
    ASSERT_TRUE(split) << "the program's cursor 205";
    EXPECT_EQ(::GetCursor(), split);
}

TEST_F(TrackViewerTest, TheAcceleratorTableCarriesTheTrackAreasKeys) {
    const HACCEL table =
        LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(kTrackViewerAccelerators));
    ASSERT_TRUE(table);
    RecordingWnd target;
    ASSERT_TRUE(target.CreatePopup(RECT{0, 0, 50, 50}));
    struct Case {
        UINT key;
        bool control, alt;
        WORD command;
    };
    const Case cases[] = {
        {VK_DELETE, false, false, 399}, {VK_DELETE, true, false, 403}, {'A', true, false, 400},
        {'A', false, true, 3002},       {'S', false, true, 3004},      {'C', false, true, 3031},
        {'F', false, true, 3033},       {'E', true, true, 3042},       {'2', true, false, 3000}};
    for (const Case& c : cases) {
        // TranslateAccelerator takes Ctrl and Alt from the key state, not from the message, so
        // they go down before the call. Left down, they would change the next row's command:
        // Delete alone is 399, with Ctrl 403.
        if (c.control)
            PressKey(VK_CONTROL);
        if (c.alt)
            PressKey(VK_MENU);
        MSG msg{target.GetSafeHwnd(), c.alt ? WM_SYSKEYDOWN : WM_KEYDOWN, c.key, 0, 0, {}};
        target.log.clear();
        EXPECT_TRUE(TranslateAccelerator(target.GetSafeHwnd(), table, &msg)) << c.command;
        // TranslateAccelerator sends WM_COMMAND directly, so it is in the log without pumping
        // messages.
        const Received* command = target.Last(WM_COMMAND);
        ASSERT_TRUE(command) << c.command;
        EXPECT_EQ(LOWORD(command->wParam), c.command);
        if (c.alt)
            ReleaseKey(VK_MENU);
        if (c.control)
            ReleaseKey(VK_CONTROL);
    }
    target.DestroyWindow();
}

} // namespace
