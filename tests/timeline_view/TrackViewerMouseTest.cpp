// Pointer sequences on the track viewer: presses, drags, releases, clicks and the wheel.
#include "TimelineWindowFixture.h"
#include "controls/ToolTipDlg.h"
#include "document/AlignmentManager.h"
#include "document/AppServices.h"
#include "document/TAudio.h"
#include "document/TImage.h"
#include "document/TimelineItems.h"
#include "editing/Command.h"
#include "editing/DragMoveData.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/TipWindow.h"
#include "platform/mfc/WinUser.h"
#include "properties/AnimationProperty.h"
#include "properties/AudioProperty.h"
#include "properties/FilterProperty.h"
#include "properties/PropertyController.h"
#include "properties/PropertyTypes.h"
#include "properties/TransitionProperty.h"
#include "properties/TransitionPropertyController.h"
#include "settings/TipWindowText.h"

#include <gtest/gtest.h>

namespace {

using namespace rf::mfc::test;

// The wheel test matches this number against the messages its pane logs. It has to equal the
// message the viewer sends to its parent for a wheel step.
constexpr UINT kMsgTrackWheel = 0x0400 + 223;

// The edit pane's part: it takes the wheel messages of the track area.
class PaneStandIn : public RecordingWnd {};

// Fixture that drives a real viewer window with synthetic mouse messages. SetUp places one caption
// on each of tracks 1 to 3: 2 s to 5 s, 4 s to 7 s and 6 s to 9 s. At 100 pixels a second and
// scroll 0 they start at x = 200, 400 and 600, which is where the pixel distances in the tests
// come from. Tests press, drag and release through the helpers, then read the document, the undo
// history and the messages the frame logged.
class TrackViewerMouseTest : public TimelineWindowTest {
protected:
    void SetUp() override {
        TimelineWindowTest::SetUp();
        AddTracks(4);
        // Neighbouring clips overlap in time but sit on different tracks, so the end of one can
        // serve as a snap point for another without the two colliding.
        for (int t = 1; t < 4; ++t)
            clips.push_back(AddCaption(t, 2 * t, 2 * t + 3));
        document.SetSelected(0);
        MakeViewer();
        ASSERT_TRUE(tip.Create(CToolTipDlg::IDD, nullptr));
        // The main frame keeps only a pointer to this dialog, so the registration has to be taken
        // back before the window goes away.
        SetMainFrameToolTip(&tip);
        Settle();
    }
    void TearDown() override {
        // Unregister first. Otherwise the main frame would still point at a destroyed window while
        // the base class tears down the rest.
        SetMainFrameToolTip(nullptr);
        tip.DestroyWindow();
        TimelineWindowTest::TearDown();
    }
    // Brings handles, viewer layout and snap points in line with the document after a direct
    // change to it, then empties the frame's records. Horizontal scroll goes back to 0 while the
    // vertical position stays, so client x equals content x afterwards. Call it after changing
    // clips, handles or zoom and before computing rectangles to click on.
    void Settle() {
        document.SetScroll(0, document.GetScrollY());
        document.RelayoutHandles();
        viewer.LayoutDocument();
        document.RebuildSnapPoints();
        // Posted messages have to be delivered before the logs are cleared, or leftovers of the
        // setup would be counted against the next gesture.
        PumpMessages();
        frame.log.clear();
        frame.offsets.clear();
        frame.growFlags.clear();
    }
    // SendMessage returns only after the viewer has handled the event, so direct effects can be
    // checked at once, while anything posted waits for PumpMessages. Each coordinate is packed
    // into 16 bits, so a negative one such as x = -40 survives only if it is read back as signed.
    LRESULT Send(UINT message, WPARAM flags, POINT p) {
        return viewer.SendMessage(message, flags, MAKELPARAM(p.x, p.y));
    }
    void Press(POINT p, WPARAM flags = 0) { Send(WM_LBUTTONDOWN, flags | MK_LBUTTON, p); }
    void Drag(POINT p, WPARAM flags = 0) { Send(WM_MOUSEMOVE, flags | MK_LBUTTON, p); }
    // The left button flag is left out because the button is already up when this message arrives.
    // Press and Drag add it themselves.
    void Release(POINT p, WPARAM flags = 0) { Send(WM_LBUTTONUP, flags, p); }
    // The clip's rectangle in the viewer's client coordinates.
    static CRect ClientRectOf(const CTElement& clip) { return clip.GetClientRect(); }
    static POINT Middle(const CRect& r) {
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Delivers what is still queued and then counts in the frame's log. The count runs from the
    // last time the log was cleared, so a test that repeats a gesture has to clear it in between.
    int Posted1256() {
        PumpMessages();
        return frame.Count(kMsgDocumentChanged);
    }
    static size_t UndoCount() { return CCommandHistory::Instance().GetUndoCount(); }
    // Counts the alignments whose highlight is set, which stand for the guide lines shown during a
    // snap.
    int HighlightedGuides() const {
        int n = 0;
        for (const auto& alignment : document.GetSnapManager()->GetAlignments())
            n += alignment->highlight != 0;
        return n;
    }

    // Index 0 holds the caption of track 1, index 1 that of track 2 and so on. The shared pointers
    // keep a clip alive even after a test has removed it from its track.
    std::vector<std::shared_ptr<CTCaption>> clips;
    CToolTipDlg tip;
};

TEST_F(TrackViewerMouseTest, APressAndReleaseWithoutMovingIssuesNoCommandAndPosts1256) {
    const CTCaption& clip = *clips[0];
    const CTimeStamp begin = clip.GetBegin();
    const POINT at = Middle(ClientRectOf(clip));
    // The press alone already selects the clip, and selecting adds nothing to the undo history.
    Press(at);
    EXPECT_TRUE(clip.IsSelected());
    Release(at);
    EXPECT_EQ(UndoCount(), 0u);
    EXPECT_EQ(Posted1256(), 1);
    EXPECT_EQ(clip.GetBegin(), begin);
    EXPECT_EQ(viewer.GetDragExtent(), document.GetWidth()) << "set on the press, kept";

    // The same on the ruler and on empty track space.
    for (const POINT p : {POINT{300, 20}, POINT{790, viewer.GetViewRect().bottom - 3}}) {
        // The count of posted messages is cumulative, so without this the second gesture would
        // report 2.
        frame.log.clear();
        Press(p);
        Release(p);
        EXPECT_EQ(UndoCount(), 0u);
        EXPECT_EQ(Posted1256(), 1);
    }
}

TEST_F(TrackViewerMouseTest, ARulerClickSnapsThePlayheadToAFrameWhenFramesAreWiderThanAPixel) {
    // Expected positions are the nearest frame boundary, cut to whole pixels. At level 48, x = 14
    // is 1.4 frames and goes to frame 1 at 10, while 16 is 1.6 frames and goes to frame 2 at 20.
    // At level 40 a frame is 3.33 pixels, so 14 is 4.2 frames and goes to frame 4 at 13.33,
    // reported as 13.
    struct Case {
        int level;
        int x;
        int expectedX;
    };
    // Level 48: 10 pixels a frame.
    // Level 40: 3 frames in 10 pixels; level 21: 3.75 frames a pixel (no snapping).
    for (const Case c : {Case{48, 14, 10}, Case{48, 16, 20}, Case{48, 333, 330}, Case{40, 14, 13},
                         Case{21, 14, 14}}) {
        CTimeline::GetInstance().SetZoomLevel(c.level);
        // Positions depend on the zoom level, so the layout must be redone before the click.
        Settle();
        const POINT p{c.x, 30};
        Press(p);
        EXPECT_EQ(document.GetPlayhead()->GetX(), c.expectedX) << c.level << " " << c.x;
        EXPECT_TRUE(document.GetPlayhead()->IsActive());
        Release(p);
        EXPECT_FALSE(document.GetPlayhead()->IsActive());
        EXPECT_EQ(document.GetPlayheadCoupling(), 7) << "the handles went along";
    }
    CTimeline::GetInstance().SetZoomLevel(48);
    Settle();
    Press(POINT{14, 30});
    // The time has to be snapped as well as the pixel position: exactly frame 1, not the 1.4
    // frames that x = 14 stands for.
    EXPECT_EQ(document.GetPlayhead()->GetTime(), CTimeStamp(0, 1, 0, 30));
    Release(POINT{14, 30});
}

// Follows one handle through a whole drag, then drags it past its partner. The playhead is parked
// at 6 s so that it covers neither handle and the press reaches the right one.
TEST_F(TrackViewerMouseTest, HandleDragsShowAndMoveTheTooltip) {
    // A time selection from 1 s to 3 s (100 px a second), the playhead elsewhere.
    document.GetPlayhead()->SetTime(CTimeStamp(6, 0, 0, 30));
    document.GetLeftHandle()->SetTime(CTimeStamp(1, 0, 0, 30));
    document.GetRightHandle()->SetTime(CTimeStamp(3, 0, 0, 30));
    document.UpdateStackedHandles();
    Settle();
    const CRect image = document.GetRightHandle()->GetImageRect();
    const POINT grab = Middle(image);
    Press(grab);
    ASSERT_TRUE(document.GetRightHandle()->IsActive());
    EXPECT_TRUE(tip.IsWindowVisible());
    CRect before;
    tip.GetWindowRect(&before);
    // 50 pixels are half a second, or 15 frames, so the handle goes from 3 s to 3 s 15. With the
    // left handle at 1 s the selection becomes 2 s 15 long, which is the text looked for in the
    // tooltip.
    Drag(POINT{grab.x + 50, grab.y});
    EXPECT_EQ(document.GetRightHandle()->GetTime(), CTimeStamp(3, 15, 0, 30));
    EXPECT_TRUE(tip.IsWindowVisible());
    CRect after;
    tip.GetWindowRect(&after);
    EXPECT_EQ(after.left - before.left, 50) << "the tooltip follows the handle";
    EXPECT_NE(std::wstring(tip.GetTipText()).find(L"0:00:02;15"), std::wstring::npos)
        << "the selection's new duration";
    Release(POINT{grab.x + 50, grab.y});
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_FALSE(document.GetRightHandle()->IsActive());

    // A right handle dragged before the left one swaps the two on release.
    const POINT again = Middle(document.GetRightHandle()->GetImageRect());
    Press(again);
    // 300 pixels to the left take the right handle from 3 s 15 to 0 s 15, half a second before the
    // left handle at 1 s. After the swap the right handle therefore stands at 1 s.
    Drag(POINT{again.x - 300, again.y});
    Release(POINT{again.x - 300, again.y});
    EXPECT_TRUE(document.GetLeftHandle()->GetTime().IsBefore(document.GetRightHandle()->GetTime()));
    EXPECT_EQ(document.GetRightHandle()->GetTime(), CTimeStamp(1, 0, 0, 30));
}

// Runs the same trim twice, first with Ctrl and then without, to show that Ctrl turns snapping
// off. The edge is changed live during the drag, while the history is checked for its single
// command after the release.
TEST_F(TrackViewerMouseTest, ATrimWithCtrlShowsNoGuidesAndWithoutCtrlSnapsAndSticks) {
    // The clip on track 1 ends at 5 s; the one on track 3 begins at 6 s.
    const CTCaption& clip = *clips[0];
    // Subtracting the scroll offset turns the content position into the client coordinate that the
    // mouse messages use.
    const int snapX = clips[2]->GetX() - document.GetScrollX(); // 6 s
    const CRect rect = ClientRectOf(clip);
    // Two pixels inside the right edge is within the trim handle. The point is computed once and
    // serves both cases, which works because each round ends with the clip back at 5 s and the
    // scroll at 0.
    const POINT grab{rect.right - 2, (rect.top + rect.bottom) / 2};
    struct Case {
        WPARAM flags;
        int guides;
    };
    for (const Case c : {Case{MK_CONTROL, 0}, Case{0, 1}}) {
        Press(grab, c.flags);
        ASSERT_TRUE(clip.IsRightHandleGrabbed());
        // 4 pixels short of 6 s: within the snapping distance.
        Drag(POINT{snapX - 4, grab.y}, c.flags);
        EXPECT_EQ(HighlightedGuides(), c.guides) << c.flags;
        if (c.guides) {
            EXPECT_EQ(clip.GetEnd(), CTimeStamp(6, 0, 0, 30));
            // Sticky: a step that stays within the distance keeps the edge on the point.
            Drag(POINT{snapX - 7, grab.y}, c.flags);
            EXPECT_EQ(clip.GetEnd(), CTimeStamp(6, 0, 0, 30));
            EXPECT_EQ(HighlightedGuides(), 1);
        } else {
            // With Ctrl the edge follows the pointer at 596 and is not pulled to the neighbour's
            // begin at 600.
            EXPECT_TRUE(clip.GetEnd().IsBefore(CTimeStamp(6, 0, 0, 30)));
        }
        EXPECT_TRUE(tip.IsWindowVisible()) << "the trim's times";
        EXPECT_EQ(std::wstring(tip.GetTipText()), std::wstring(clip.GetTooltipTimes()));
        Release(POINT{snapX - 7, grab.y}, c.flags);
        EXPECT_EQ(HighlightedGuides(), 0) << "the release clears the guides";
        EXPECT_EQ(UndoCount(), 1u) << "one resize command";
        CCommandHistory::Instance().Undo();
        EXPECT_EQ(clip.GetEnd(), CTimeStamp(5, 0, 0, 30)) << "undo restores";
        // Empties the history so that the next case can again expect exactly one command.
        CCommandHistory::Destroy();
        Settle();
    }
}

// Dragging beyond the client area makes the viewer ask the frame to scroll. The pointer is 20
// pixels outside, so the requested offset is 20 + 45 = 65.
TEST_F(TrackViewerMouseTest, ATrimPastTheRightEdgeScrollsAndKeepsTheDragExtent) {
    const CTCaption& clip = *clips[0];
    const CRect rect = ClientRectOf(clip);
    const POINT grab{rect.right - 2, (rect.top + rect.bottom) / 2};
    Press(grab);
    const int extent = viewer.GetDragExtent();
    const int right = viewer.GetClientRect().right;
    const POINT past{right + 20, grab.y};
    // Ctrl keeps snapping out of this drag, so the offset depends on the pointer position alone.
    Drag(past, MK_CONTROL);
    ASSERT_EQ(frame.offsets.size(), 1u);
    EXPECT_EQ(frame.offsets[0], past.x + 45 - right) << "the overshoot + 45 pixels";
    ASSERT_EQ(frame.growFlags.size(), 1u);
    EXPECT_EQ(frame.growFlags[0], 1) << "the content may grow";
    EXPECT_GE(viewer.GetDragExtent(), extent) << "the extent never shrinks during the drag";
    EXPECT_GE(viewer.GetDragExtent(), document.GetWidth());
    Release(past, MK_CONTROL);
    // A finished trim resets the extent to 0, whereas a click without movement leaves it at the
    // document's width.
    EXPECT_EQ(viewer.GetDragExtent(), 0);
    EXPECT_EQ(UndoCount(), 1u);
}

// The clip changes its parent track and its time while the button is still down. The release turns
// the whole gesture into one command, and a single undo has to bring back both.
TEST_F(TrackViewerMouseTest, AMoveAcrossTracksSnaps) {
    // The clip of track 1 (2 s to 5 s) goes down to track 2, its begin near the end of the clip
    // there (4 s to 7 s; its end at 7 s is the snap point).
    const CTCaption& clip = *clips[0];
    const CRect from = ClientRectOf(clip);
    const CRect target = ClientRectOf(*clips[1]);
    // Grabbing 30 pixels inside the clip keeps clear of the left trim handle and sets the distance
    // between the pointer and the clip's begin for the rest of the move.
    const POINT grab{from.left + 30, (from.top + from.bottom) / 2};
    Press(grab);
    ASSERT_TRUE(clip.IsSelected());
    // Begin 4 pixels after 7 s: 700 + 4 + 30 on the second track's row.
    const POINT drop{700 - document.GetScrollX() + 4 + 30, (target.top + target.bottom) / 2};
    // A short first step stays on the clip's own row, so the change of track happens in the second
    // one.
    Drag(POINT{grab.x + 5, grab.y});
    Drag(drop);
    EXPECT_EQ(clip.GetParent(), clips[1]->GetParent()) << "on the other track";
    // Unsnapped, the begin would be at x = 704. The neighbour's end at 700 lies within the
    // snapping distance and pulls it to 7 s.
    EXPECT_EQ(clip.GetBegin(), CTimeStamp(7, 0, 0, 30)) << "snapped to the neighbour's end";
    EXPECT_EQ(viewer.HasDragMoved(), 1);
    Release(drop);
    EXPECT_EQ(UndoCount(), 1u);
    EXPECT_EQ(viewer.HasDragMoved(), 0);
    CCommandHistory::Instance().Undo();
    EXPECT_EQ(clip.GetBegin(), CTimeStamp(2, 0, 0, 30));
    EXPECT_EQ(clip.GetParent(), Track(1).get());
}

TEST_F(TrackViewerMouseTest, ARubberBandAboveTheViewScrollsUpAndRepaintsTheTitleColumn) {
    RecordingWnd title;
    // The title column is found as a child of the frame by its control id, so the recording window
    // takes that id to receive the repaint.
    ASSERT_TRUE(title.CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE,
                               RECT{0, 46, kTitleWidth, kViewHeight}, &frame, kTrackTitleId));
    AddTracks(10);
    // A move to the size a window already has sends no WM_SIZE. Growing by one pixel and going
    // back makes the viewer process its size again, now with the ten extra tracks in the content.
    viewer.MoveWindow(kTitleWidth, 0, kViewWidth, kViewHeight + 1);
    viewer.MoveWindow(kTitleWidth, 0, kViewWidth, kViewHeight);
    viewer.SetVerticalScroll(100);
    Settle();
    ASSERT_EQ(document.GetScrollY(), 100);
    const POINT empty{790, viewer.GetViewRect().top + 5};
    // The press must land on a track and not on a clip, or it would start a clip move instead of a
    // rubber band.
    ASSERT_TRUE(document.ElementFromPoint(viewer.ClientToContent(empty))->IsContainer());
    Press(empty);
    // Drops paints from before the drag. No messages are pumped between the drag and the count, so
    // the repaint has to arrive while the drag itself is being handled.
    title.log.clear();
    Drag(POINT{700, viewer.GetViewRect().top - 30});
    // The pointer is 30 pixels above the view, so the scroll position goes from 100 to 70.
    EXPECT_EQ(document.GetScrollY(), 70) << "scrolled up by the distance";
    EXPECT_GE(title.Count(WM_PAINT), 1) << "the title column repainted";
    Release(POINT{700, viewer.GetViewRect().top - 30});
    title.DestroyWindow();
}

// The band runs from x = 20 to x = 410. It overlaps the second clip, which begins at 400, by 10
// pixels and ends well short of the third at 600. Touching a clip is enough to select it, and the
// selection adds no command.
TEST_F(TrackViewerMouseTest, ARubberBandSelectsTheClipsItMeets) {
    const POINT empty{20, viewer.GetViewRect().bottom - 4};
    Press(empty);
    const CRect second = ClientRectOf(*clips[1]);
    Drag(POINT{second.left + 10, second.top + 5});
    EXPECT_TRUE(clips[1]->IsSelected());
    EXPECT_FALSE(clips[2]->IsSelected());
    Release(POINT{second.left + 10, second.top + 5});
    EXPECT_EQ(UndoCount(), 0u);
}

TEST_F(TrackViewerMouseTest, ARightClickOutsideTheTimeSelectionCollapsesItAndInsideKeepsIt) {
    struct Case {
        int x;
        bool keeps;
    };
    // The selection covers x = 100 to 300. 150 lies inside and 450 outside. 100 is exactly on the
    // begin and counts as outside, so the selection collapses there too.
    for (const Case c : {Case{150, true}, Case{450, false}, Case{100, false}}) {
        document.GetPlayhead()->SetTime(CTimeStamp(0, 0, 0, 30));
        document.GetLeftHandle()->SetTime(CTimeStamp(1, 0, 0, 30));
        document.GetRightHandle()->SetTime(CTimeStamp(3, 0, 0, 30));
        document.UpdateStackedHandles();
        // The selection is rebuilt in each round because a collapsing click destroys it. Settling
        // also clears the frame's log, so one posted message per click can be expected.
        Settle();
        const POINT p{c.x, viewer.GetViewRect().bottom - 4};
        Send(WM_RBUTTONDOWN, MK_RBUTTON, p);
        // The menu opens while the button release is being handled and would block the test, so
        // its answer must be prepared beforehand. Returning 0 means that no command was chosen.
        AnswerNextPopupMenu([](HMENU) { return 0u; });
        Send(WM_RBUTTONUP, 0, p);
        EXPECT_EQ(document.HasTimeSelection(), c.keeps) << c.x;
        EXPECT_EQ(Posted1256(), 1);
        EXPECT_EQ(viewer.GetRightClickPoint().x, c.x);
        EXPECT_NE(viewer.GetMenuElement(), nullptr) << "the track under the point";
    }
    // On a clip the clip becomes the menu element.
    const POINT on = Middle(ClientRectOf(*clips[2]));
    Send(WM_RBUTTONDOWN, MK_RBUTTON, on);
    AnswerNextPopupMenu([](HMENU) { return 0u; });
    Send(WM_RBUTTONUP, 0, on);
    EXPECT_EQ(viewer.GetMenuElement(), clips[2].get());
    EXPECT_TRUE(clips[2]->IsSelected());
}

TEST_F(TrackViewerMouseTest, TheWheelSendsOneMessagePerFullStepThenTheEnd) {
    PaneStandIn pane;
    ASSERT_TRUE(pane.CreatePopup(RECT{0, 0, 900, 400}));
    // The viewer sends the wheel steps to its parent, so the pane has to be the parent to record
    // them.
    viewer.SetParent(&pane);
    struct Case {
        short delta;
        std::vector<WPARAM> sent;
    };
    // One step is a delta of 120. In the sent values 0 is a step up, 1 a step down and 8 the end
    // marker, which is left out if there was no full step. -250 gives two steps and drops the
    // remaining 10. Remainders do not carry over between messages: if they did, 60 - 119 + 120 =
    // 61 would give no step in the third case.
    const std::vector<Case> cases = {{60, {}},         {-119, {}},        {120, {0, 8}},
                                     {240, {0, 0, 8}}, {-250, {1, 1, 8}}, {-120, {1, 8}}};
    for (const Case& c : cases) {
        pane.log.clear();
        // The signed delta is cast to an unsigned word so that a negative value keeps its bits in
        // the upper half of wParam and does not spill into anything else.
        viewer.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(c.delta)),
                           MAKELPARAM(10, 10));
        std::vector<WPARAM> sent;
        for (const Received& r : pane.log)
            if (r.message == kMsgTrackWheel) {
                sent.push_back(r.wParam);
                EXPECT_EQ(r.lParam, static_cast<LPARAM>(MK_CONTROL));
            }
        EXPECT_EQ(sent, c.sent) << c.delta;
        // The default window procedure would forward an unhandled wheel message to the parent, so
        // a count of zero shows that the viewer consumed it.
        EXPECT_EQ(pane.Count(WM_MOUSEWHEEL), 0) << "the viewer does not pass the wheel on";
    }
    // Destroying a window destroys its children as well, so the viewer goes back to the frame
    // first.
    viewer.SetParent(&frame);
    pane.DestroyWindow();
}

// On a clip, the playhead and both handles go to the clip's begin, here 6 s, which also ends the
// old selection from 1 s to 3 s.
TEST_F(TrackViewerMouseTest, ADoubleClickMovesThePlayheadToTheClip) {
    document.GetLeftHandle()->SetTime(CTimeStamp(1, 0, 0, 30));
    document.GetRightHandle()->SetTime(CTimeStamp(3, 0, 0, 30));
    document.UpdateStackedHandles();
    Settle();
    const POINT at = Middle(ClientRectOf(*clips[2]));
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    EXPECT_EQ(document.GetPlayhead()->GetTime(), clips[2]->GetBegin());
    EXPECT_EQ(document.GetLeftHandle()->GetTime(), clips[2]->GetBegin());
    EXPECT_EQ(document.GetRightHandle()->GetTime(), clips[2]->GetBegin());

    // On the ruler the selection collapses onto the playhead, which stays.
    document.GetLeftHandle()->SetTime(CTimeStamp(1, 0, 0, 30));
    document.UpdateStackedHandles();
    // x = 700 is 7 s, while the playhead stands at 6 s. Its unchanged time shows that the double
    // click did not place it under the pointer.
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, POINT{700, 20});
    EXPECT_FALSE(document.HasTimeSelection());
    EXPECT_EQ(document.GetPlayhead()->GetTime(), clips[2]->GetBegin());
}

TEST_F(TrackViewerMouseTest, HoverHighlightsTheClipUnderThePointerAndLeavingRemovesIt) {
    const POINT over = Middle(ClientRectOf(*clips[0]));
    Send(WM_MOUSEMOVE, 0, over);
    EXPECT_TRUE(clips[0]->IsHighlighted());
    const POINT other = Middle(ClientRectOf(*clips[1]));
    Send(WM_MOUSEMOVE, 0, other);
    EXPECT_FALSE(clips[0]->IsHighlighted());
    EXPECT_TRUE(clips[1]->IsHighlighted());
    // Over a trim handle the cursor is the sizing one.
    const CRect rect = ClientRectOf(*clips[1]);
    // This is the same spot, two pixels inside the right edge, that the trim tests press.
    Send(WM_MOUSEMOVE, 0, POINT{rect.right - 2, (rect.top + rect.bottom) / 2});
    EXPECT_EQ(viewer.GetCursorKind(), CTrackViewer::kCursorSizeWE);
    viewer.SendMessage(WM_MOUSELEAVE);
    EXPECT_FALSE(clips[1]->IsHighlighted());
    // The ruler band resets the hover.
    Send(WM_MOUSEMOVE, 0, over);
    Send(WM_MOUSEMOVE, 0, POINT{over.x, 10});
    EXPECT_FALSE(clips[0]->IsHighlighted());
}

// Checks for a pending tip and not for a visible one, so the test does not have to wait for the
// delay to run out.
TEST_F(TrackViewerMouseTest, TheHoverTipWaitsForItsDelayAndNeverShowsWhileAMenuIsOpen) {
    CTipWindow tipWindow;
    ASSERT_TRUE(tipWindow.Create(&frame));
    SetMainFrameTipWindow(&tipWindow);
    const POINT over = Middle(ClientRectOf(*clips[0]));
    Send(WM_MOUSEMOVE, 0, over);
    EXPECT_TRUE(tipWindow.IsShowPending()) << "shown after its delay";
    EXPECT_EQ(std::wstring(tipWindow.GetText()),
              std::wstring(MakeTipWindowBody(clips[0]->GetTooltipText())));
    // The same record again shows nothing new; the ruler band hides it.
    Send(WM_MOUSEMOVE, 0, POINT{over.x, 10});
    EXPECT_FALSE(tipWindow.IsShowPending());

    // The move over the ruler has already cancelled the earlier tip, so a pending one after the
    // next hover could only come from that hover.
    viewer.SetMenuOpen(1);
    Send(WM_MOUSEMOVE, 0, Middle(ClientRectOf(*clips[1])));
    EXPECT_FALSE(tipWindow.IsShowPending());
    EXPECT_TRUE(clips[1]->IsHighlighted()) << "the highlight still follows";
    viewer.SetMenuOpen(0);
    // A press hides the tip.
    Send(WM_MOUSEMOVE, 0, over);
    ASSERT_TRUE(tipWindow.IsShowPending());
    Press(over);
    EXPECT_FALSE(tipWindow.IsShowPending());
    Release(over);
    // The tip window is a local object, so the main frame must let go of it before it is
    // destroyed.
    SetMainFrameTipWindow(nullptr);
    tipWindow.DestroyWindow();
}

// Covers the three ways of placing the tip: at the given point, following along, and above the
// anchor. Points and the anchor are passed in client coordinates, while the tip's own rectangle is
// in screen coordinates, hence the added origin.
TEST_F(TrackViewerMouseTest, TheToolTipGoesAboveItsAnchorNearTheMonitorsBottom) {
    MONITORINFO info{};
    // GetMonitorInfo fails unless the structure's size is filled in first.
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONEAREST), &info));
    POINT origin{0, 0};
    viewer.ClientToScreen(&origin);
    const CRect anchor(100, 100, 200, 120);
    // Well above the bottom: at the point.
    viewer.ShowToolTip(L"Start time:  0:00:01;00", POINT{100, 128}, anchor, 0);
    ASSERT_TRUE(tip.IsWindowVisible());
    CRect at;
    tip.GetWindowRect(&at);
    EXPECT_EQ(at.TopLeft(), CPoint(origin.x + 100, origin.y + 128));
    // Following moves a visible tip only.
    viewer.ShowToolTip(L"Start time:  0:00:01;00", POINT{140, 128}, anchor, 1);
    tip.GetWindowRect(&at);
    EXPECT_EQ(at.left, origin.x + 140);
    // A point whose tip would reach the monitor's bottom puts it above the anchor.
    const int nearBottom = info.rcMonitor.bottom - origin.y - 4;
    const CRect low(100, nearBottom - 20, 200, nearBottom);
    viewer.ShowToolTip(L"Start time:  0:00:01;00", POINT{100, nearBottom}, low, 0);
    tip.GetWindowRect(&at);
    // The tip's bottom ends up 8 pixels above the anchor's top, so it does not cover the anchor.
    EXPECT_EQ(at.top, origin.y + low.top - tip.GetTipHeight() - 8);
    EXPECT_LT(at.bottom, origin.y + low.top);
}

TEST_F(TrackViewerMouseTest, ThePressPointInContentIsTheButtonDownPoint) {
    viewer.SetVerticalScroll(0);
    // Settle is not called after this because it would set the horizontal scroll back to 0. The
    // rectangle is read after scrolling, so the third clip is pressed where it now appears, from x
    // = 350 on.
    document.SetScroll(250, 0);
    const POINT at = Middle(ClientRectOf(*clips[2]));
    Press(at);
    const POINT content = viewer.GetPressPointInContent();
    EXPECT_EQ(content.x, at.x + 250);
    EXPECT_EQ(content.y, at.y - CTrackViewer::RulerHeight());
    EXPECT_EQ(content.x, viewer.GetButtonDownPoint().x);
    EXPECT_EQ(content.y, viewer.GetButtonDownPoint().y);
    Release(at);
}

// Presses a volume point at 50 percent on an audio clip and drags it up. Only the first of the two
// volume tooltips takes part when a single point is moved.
TEST_F(TrackViewerMouseTest, AControlPointDragShowsItsVolumeNextToThePoint) {
    auto sound = std::make_shared<CTAudio>(Track(1).get(), &document, nullptr);
    sound->SetBegin(CTimeStamp(1, 0, 0, 30));
    sound->SetEnd(CTimeStamp(6, 0, 0, 30));
    sound->SetInternalEnd(CTimeStamp(5, 0, 0, 30));
    // The caption at 2 s to 5 s would overlap the sound at 1 s to 6 s on the same track, so it
    // makes room.
    Track(1)->RemoveChild(clips[0]);
    Track(1)->AddChild(sound);
    CAudioProperty& audio = *sound->GetAudioProperty();
    audio.SetSoundOn(1);
    auto point = audio.MakeControlPoint(CTimeStamp(2, 0, 0, 30), 50, 0, 0);
    audio.AddControlPoint(point);
    sound->SetSelected(1);
    audio.SetEnvelopeEditing(1);
    Settle();
    // The point's x and y are read below to find where to press, so they have to be computed for
    // the settled layout.
    audio.LayoutControlPoints();
    CToolTipDlg first;
    CToolTipDlg second;
    ASSERT_TRUE(first.Create(CToolTipDlg::IDD, nullptr));
    ASSERT_TRUE(second.Create(CToolTipDlg::IDD, nullptr));
    viewer.SetVolumeToolTips(&first, &second);

    const CRect body = sound->GetBodyRect();
    // The point's x is measured on the same scale as the internal begin. Subtracting that begin
    // gives its distance from the left edge of the clip's body.
    const POINT content{body.left + point->x - sound->GetInternalBeginX(), body.top + point->y};
    const POINT at = viewer.ContentToClientPoint(content);
    Press(at);
    ASSERT_TRUE(first.IsWindowVisible());
    EXPECT_FALSE(second.IsWindowVisible());
    EXPECT_EQ(std::wstring(first.GetTipText()), L"50%");
    CRect placed;
    first.GetWindowRect(&placed);
    POINT expected{at.x + 8, at.y + 14};
    viewer.ClientToScreen(&expected);
    EXPECT_EQ(placed.TopLeft(), CPoint(expected));

    // Client y grows downwards, so moving up by 10 pixels raises the volume.
    Drag(POINT{at.x, at.y - 10});
    EXPECT_GT(point->percent, 50);
    EXPECT_EQ(std::wstring(first.GetTipText()), std::to_wstring(point->percent) + L"%");
    Release(POINT{at.x, at.y - 10});
    EXPECT_FALSE(first.IsWindowVisible());
    EXPECT_EQ(UndoCount(), 1u) << "the envelope's one command";
    // Both dialogs are locals of this test, so the viewer must not keep pointers to them.
    viewer.SetVolumeToolTips(nullptr, nullptr);
}

TEST_F(TrackViewerMouseTest, RulerDragsScrollAtTheEdgesAndCoupledItemsGoAlong) {
    // The playhead past the right edge's margin: with room to its right the view scrolls by the
    // overshoot beyond the 45-pixel margin; without, the content grows to 90 pixels beyond the
    // playhead and the view scrolls by the growth.
    const int right = viewer.GetViewRect().right;
    const POINT past{right - 20, 0};
    for (const bool room : {true, false}) {
        // Stacks all three items at 0 so that dragging the playhead takes both handles along. The
        // casts give the list one common element type, which the loop needs.
        for (CTimelineToolItemBase* item :
             {static_cast<CTimelineToolItemBase*>(document.GetPlayhead()),
              static_cast<CTimelineToolItemBase*>(document.GetLeftHandle()),
              static_cast<CTimelineToolItemBase*>(document.GetRightHandle())})
            item->SetTime(CTimeStamp(0, 0, 0, 30));
        document.UpdateStackedHandles();
        Settle();
        const POINT grab = Middle(document.GetPlayhead()->GetImageRect());
        Press(grab);
        ASSERT_TRUE(document.GetPlayhead()->IsActive());
        // The press fitted the width to the content; a wide one stands for content far right,
        // one of the view's width for content ending at the view's edge.
        document.SetWidth(room ? 5000 : kViewWidth);
        const int width = document.GetWidth();
        frame.offsets.clear();
        Drag(POINT{past.x, grab.y});
        ASSERT_EQ(frame.offsets.size(), 1u) << room;
        const int x = past.x; // content x: the offset was 0
        // With room, the pointer at right - 20 is 25 pixels past the margin line at right - 45, so
        // the view scrolls by 25. Without room, the content must reach x + 90 and the scroll
        // equals what was added to the old width.
        EXPECT_EQ(frame.offsets[0], room ? past.x - (right - 45) : x + 90 - width) << room;
        EXPECT_EQ(document.GetScrollX(), frame.offsets[0]);
        EXPECT_EQ(document.GetPlayhead()->GetX(), x) << "at the pointer";
        EXPECT_GE(document.GetWidth(), x + 90);
        EXPECT_EQ(document.GetLeftHandle()->GetX(), x) << "the stacked handles went along";
        Release(POINT{past.x, grab.y});
    }

    // Left of the view at offset 0 nothing scrolls.
    Settle();
    const POINT again = Middle(document.GetPlayhead()->GetImageRect());
    Press(again);
    Drag(POINT{-40, again.y});
    EXPECT_TRUE(frame.offsets.empty() || frame.offsets.back() == 0);
    // A pointer at -40 is limited to the start of the timeline.
    EXPECT_EQ(document.GetPlayhead()->GetX(), 0);
    Release(POINT{-40, again.y});

    // The left handle on the playhead takes it along; the right handle stays.
    document.GetPlayhead()->SetTime(CTimeStamp(1, 0, 0, 30));
    document.GetLeftHandle()->SetTime(CTimeStamp(1, 0, 0, 30));
    document.GetRightHandle()->SetTime(CTimeStamp(4, 0, 0, 30));
    document.UpdateStackedHandles();
    Settle();
    // With the left handle on the playhead and the right one apart the coupling is 5, compared
    // with 7 when all three move together.
    ASSERT_EQ(document.GetPlayheadCoupling(), 5);
    const CRect left = document.GetLeftHandle()->GetImageRect();
    // The two images overlap, and a point on the playhead would activate the playhead. One pixel
    // inside the left edge belongs to the handle alone, which the next line verifies.
    const POINT handle{left.left + 1, (left.top + left.bottom) / 2};
    ASSERT_FALSE(document.GetPlayhead()->HitTest(handle));
    Press(handle);
    ASSERT_TRUE(document.GetLeftHandle()->IsActive());
    Drag(POINT{handle.x + 100, handle.y});
    EXPECT_EQ(document.GetLeftHandle()->GetTime(), CTimeStamp(2, 0, 0, 30));
    EXPECT_EQ(document.GetPlayhead()->GetTime(), CTimeStamp(2, 0, 0, 30));
    EXPECT_EQ(document.GetRightHandle()->GetTime(), CTimeStamp(4, 0, 0, 30));
    Release(POINT{handle.x + 100, handle.y});
}

// A still with a filter layer, a begin transition and an animation range on the first track;
// the track grows so that the shown property rows fit.
class TrackViewerBarDragTest : public TrackViewerMouseTest {
protected:
    void SetUp() override {
        TrackViewerMouseTest::SetUp();
        still = std::make_shared<CTImage>(Track(1).get(), &document, nullptr);
        still->SetBegin(CTimeStamp(1, 0, 0, 30));
        still->SetEnd(CTimeStamp(6, 0, 0, 30));
        Track(1)->RemoveChild(clips[0]);
        Track(1)->AddChild(still);
        Settle();
    }
    CPropertyController& Controller() const { return *still->GetPropertyController(); }
    POINT ClientOf(POINT content) const { return viewer.ContentToClientPoint(content); }
    // Press, two steps by dx, release; the point pressed is in content coordinates.
    void DragBy(POINT content, int dx) {
        const POINT at = ClientOf(content);
        Press(at);
        Drag(POINT{at.x + dx / 2, at.y});
        Drag(POINT{at.x + dx, at.y});
        Release(POINT{at.x + dx, at.y});
    }
    // One command that undo takes back to the range before.
    template <typename Range>
    void ExpectOneUndoableCommand(const Range& range, CTimeStamp begin, CTimeStamp end) {
        EXPECT_EQ(UndoCount(), 1u);
        EXPECT_FALSE(range.GetBegin() == begin && range.GetEnd() == end) << "the drag changed it";
        CCommandHistory::Instance().Undo();
        EXPECT_EQ(range.GetBegin(), begin);
        EXPECT_EQ(range.GetEnd(), end);
    }

    std::shared_ptr<CTImage> still;
};

TEST_F(TrackViewerBarDragTest, FilterBarResizeAndMoveEachEndInOneUndoableCommand) {
    auto filter = CPropertyController::CreateFilterProperty(&Controller(), 1);
    filter->SetRange(CTimeStamp(2, 0, 0, 30), CTimeStamp(4, 0, 0, 30));
    Controller().AddLayerProperty(filter, -1);
    still->SetSelected(1);
    // The filter's bar is laid out in the property rows, so the still is selected and its rows are
    // opened before the rectangle is read.
    still->SetPropertyRowsExpanded(1);
    Settle();
    ASSERT_TRUE(still->ArePropertyRowsExpanded());
    const CRect bar = filter->GetBarRect();
    ASSERT_FALSE(bar.IsRectEmpty());
    const int middle = (bar.top + bar.bottom) / 2;

    // The right edge.
    DragBy(POINT{bar.right - 1, middle}, -50);
    ExpectOneUndoableCommand(*filter, CTimeStamp(2, 0, 0, 30), CTimeStamp(4, 0, 0, 30));

    // The whole bar.
    CCommandHistory::Destroy();
    Settle();
    const CRect again = filter->GetBarRect();
    // Pressing halfway between the edges moves the bar as a whole instead of resizing it.
    DragBy(POINT{(again.left + again.right) / 2, middle}, 60);
    ExpectOneUndoableCommand(*filter, CTimeStamp(2, 0, 0, 30), CTimeStamp(4, 0, 0, 30));
}

TEST_F(TrackViewerBarDragTest, ATransitionEdgeDragEndsInOneUndoableCommand) {
    CPropertyController& controller = Controller();
    // The factory returns the general property type, so the cast is checked before the
    // transition's own methods are used.
    auto half = std::dynamic_pointer_cast<CTransitionProperty>(
        CPropertyController::CreateProperty(&controller, kTransitionPropertyType, 10));
    ASSERT_TRUE(half);
    half->SetDirection(CTransitionProperty::kBegin);
    half->SetPending(0);
    half->ApplyDuration(CTimeStamp(1, 0, 0, 30));
    controller.GetTransitionController()->SetBegin(half);
    Settle();
    const CRect bar = half->GetBarRect();
    ASSERT_FALSE(bar.IsRectEmpty());
    const POINT edge{bar.right - 1, (bar.top + bar.bottom) / 2};
    ASSERT_NE(controller.HitTestTransition(edge), nullptr) << "the draggable edge";
    // The times are read from the property because ApplyDuration set them. They are saved before
    // the drag as the values undo has to restore.
    const CTimeStamp begin = half->GetBegin();
    const CTimeStamp end = half->GetEnd();
    DragBy(edge, 40);
    ExpectOneUndoableCommand(*half, begin, end);
}

TEST_F(TrackViewerBarDragTest, AnimationResizeAndMoveEachEndInOneUndoableCommand) {
    auto range = std::make_shared<CAnimationProperty>(&Controller(), 0);
    range->SetRange(CTimeStamp(2, 0, 0, 30), CTimeStamp(3, 0, 0, 30));
    range->UpdateRelativeTimes();
    Controller().AddAnimation(range);
    Settle();
    CRect end;
    range->GetEndHandleRect(end);
    ASSERT_FALSE(end.IsRectEmpty());
    const POINT handle{(end.left + end.right) / 2, (end.top + end.bottom) / 2};
    // Makes sure the point really hits this range, so that a failed drag cannot be blamed on a
    // press that missed.
    ASSERT_EQ(still->GetAnimationAt(handle), range);

    DragBy(handle, 50);
    ExpectOneUndoableCommand(*range, CTimeStamp(2, 0, 0, 30), CTimeStamp(3, 0, 0, 30));

    // The first drag's command has to go before the second one is counted, and the bar is laid out
    // again after the undo.
    CCommandHistory::Destroy();
    Settle();
    const CRect bar = range->GetBarRect();
    const POINT body{(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2};
    ASSERT_EQ(still->GetAnimationAt(body), range);
    DragBy(body, 40);
    ExpectOneUndoableCommand(*range, CTimeStamp(2, 0, 0, 30), CTimeStamp(3, 0, 0, 30));
}

} // namespace
