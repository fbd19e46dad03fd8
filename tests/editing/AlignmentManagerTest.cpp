/*
 * Drives the document's snap manager through the calls a drag makes and checks where edges land
 * and how many points are highlighted. Clips are placed first, then Rebuild collects the snap
 * points. A trim calls MatchElementAlignment to see whether the grabbed edge already lies on a
 * point, then SaveElementTimes and SnapTrimEdge. Moves go through CollectDocks and FindMoveSnap,
 * drops through FindDropAnchors and SnapDropRange. In all three, an edge found on a point holds
 * there until it is proposed a full threshold away.
 */
#include "document/AlignmentManager.h"

#include "NotificationTestSupport.h"
#include "controls/DpiScale.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"

#include <gtest/gtest.h>

namespace {

using ElementList = CTContainer::ElementList;
constexpr unsigned kAlignNoSnap = CAlignmentManager::kNoSnapKey;

// A clip whose trim handles the test grabs.
class TrimClip : public NotifyTestClip {
public:
    using NotifyTestClip::NotifyTestClip;
    // Exactly one flag is set, and it decides which edge SnapTrimEdge works on: the begin for
    // true, the end for false.
    void Grab(bool left) {
        m_leftHandleGrabbed = left ? 1 : 0;
        m_rightHandleGrabbed = left ? 0 : 1;
    }
};

// Zoom level 48: a frame is 10 pixels, so the 12-pixel threshold holds one frame and not two.
class AlignmentManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        CDpiScale::SetScreenDpi(96, 96);
        CTimeline::GetInstance().SetZoomLevel(48);
        SetCurrentDocument(&document);
        document.NewDocument();
        document.AddChild(CreateTrackElement(&document, 0));
        document.SetPlayheadCoupling(0);
        // The playhead and both handles wait at 50 s, beyond every clip placed here, because the
        // playhead attracts edges too and would otherwise add a target.
        document.SetPlayheadTime(CTimeStamp(50, 0));
        document.GetLeftHandle()->SetTime(CTimeStamp(50, 0));
        document.GetRightHandle()->SetTime(CTimeStamp(50, 0));
    }
    void TearDown() override {
        // The document is a member and is destroyed after this, so it must stop being the current
        // document first.
        SetCurrentDocument(nullptr);
        CTimeline::GetInstance().SetZoomLevel(40);
    }
    CTTrack& Track(int index) {
        // The child at index must be a CTTrack, as a failed cast would give a null pointer to
        // dereference. The document keeps the track alive once the temporary pointer is gone.
        return *std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(index));
    }
    std::shared_ptr<TrimClip> Place(int track, CTimeStamp begin, CTimeStamp end) {
        auto clip = std::make_shared<TrimClip>(&document, begin, end);
        Track(track).AddChild(clip);
        Layout(*clip);
        return clip;
    }
    static void Layout(CTElement& clip) { clip.LayoutOnTrack(CRect(0, 0, 100000, 60)); }
    void Rebuild() { document.RebuildSnapPoints(); }
    CAlignmentManager& Snaps() { return *document.GetSnapManager(); }
    int HighlightCount() {
        int count = 0;
        for (const auto& point : Snaps().GetAlignments())
            count += point->highlight;
        return count;
    }

    CTDocument document;
};

TEST_F(AlignmentManagerTest, TheThresholdIsTwelvePixelsAtTheScreensStep) {
    struct Case {
        int dpi;
        int frames; // the edge's distance before the point, at 13 pixels per 15 frames
        bool snaps;
    } cases[] = {
        {96, 13, true},   // 11.3 pixels
        {96, 14, false},  // 12.1
        {144, 20, true},  // 17.3 of 18
        {144, 21, false}, // 18.2
        {192, 27, true},  // 23.4 of 24
        {192, 28, false}, // 24.3
    };
    // The fixture's 10 pixels a frame are too coarse here. At 13 / 15 pixel a frame, each pair of
    // cases lies closely on both sides of the threshold, which is 12 * dpi / 96 pixels.
    CTimeline::GetInstance().SetZoomLevel(29);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.frames << " frames");
        CDpiScale::SetScreenDpi(c.dpi, c.dpi);
        auto target = Place(2, CTimeStamp(10, 0), CTimeStamp(12, 0));
        auto trimmed = Place(1, CTimeStamp(5, 0), CTimeStamp(8, 0));
        Rebuild();
        trimmed->Grab(false);
        Snaps().MatchElementAlignment(*trimmed);
        // No match may exist yet, since a matched edge is held in place instead of being searched
        // for a new point.
        ASSERT_EQ(Snaps().GetTrimMatch(), nullptr);
        Snaps().SaveElementTimes(*trimmed);
        const CTimeStamp end = CTimeStamp(10, 0).Minus(CTimeStamp::FromKey(c.frames * 1000LL, 30));
        trimmed->SetEnd(end);
        Snaps().SnapTrimEdge(*trimmed);
        EXPECT_EQ(trimmed->GetEnd(), c.snaps ? CTimeStamp(10, 0) : end);
        EXPECT_EQ(HighlightCount(), c.snaps ? 1 : 0);
        Track(1).RemoveChild(trimmed);
        Track(2).RemoveChild(target);
    }
}

TEST_F(AlignmentManagerTest, ATrimStaysOnItsPointUntilAFullThresholdAway) {
    auto other = Place(2, CTimeStamp(10, 0), CTimeStamp(12, 0));
    auto clip = Place(1, CTimeStamp(5, 0), CTimeStamp(10, 0));
    Rebuild();
    clip->Grab(false);
    clip->SetMark(1);
    Snaps().MatchElementAlignment(*clip);
    ASSERT_NE(Snaps().GetTrimMatch(), nullptr) << "the grabbed end lies on the other's begin";
    EXPECT_EQ(Snaps().GetTrimMatch()->element, other.get());

    // One frame out: within the threshold, the step is undone.
    Snaps().SaveElementTimes(*clip);
    clip->SetEnd(CTimeStamp(10, 1));
    Snaps().SnapTrimEdge(*clip);
    EXPECT_EQ(clip->GetEnd(), CTimeStamp(10, 0));
    EXPECT_EQ(HighlightCount(), 1);

    // Two frames out: the match lets go and the edge follows the pointer.
    Snaps().SaveElementTimes(*clip);
    clip->SetEnd(CTimeStamp(10, 2));
    Snaps().SnapTrimEdge(*clip);
    EXPECT_EQ(clip->GetEnd(), CTimeStamp(10, 2));
    EXPECT_EQ(Snaps().GetTrimMatch(), nullptr);
    EXPECT_EQ(HighlightCount(), 0);

    // Free again, the next step may snap to a point.
    Snaps().SaveElementTimes(*clip);
    // 12:1 is 10 pixels past the other clip's end at 12:0, so the freed edge goes there.
    clip->SetEnd(CTimeStamp(12, 1));
    Snaps().SnapTrimEdge(*clip);
    EXPECT_EQ(clip->GetEnd(), CTimeStamp(12, 0));
    ASSERT_NE(Snaps().GetTrimMatch(), nullptr);
}

TEST_F(AlignmentManagerTest, OwnEdgesAndDragMarkedElementsNeverAttractMarkersAlways) {
    auto marked = Place(2, CTimeStamp(20, 0), CTimeStamp(21, 0));
    auto clip = Place(1, CTimeStamp(5, 0), CTimeStamp(40, 0));
    marked->SetMark(1);
    document.SetPlayheadTime(CTimeStamp(30, 0));
    Rebuild();
    clip->Grab(true);
    struct Case {
        CTimeStamp proposed;
        CTimeStamp expected;
    } cases[] = {
        {CTimeStamp(5, 1), CTimeStamp(5, 1)},    // its own begin
        {CTimeStamp(20, 1), CTimeStamp(20, 1)},  // a drag-marked element's begin
        {CTimeStamp(29, 29), CTimeStamp(30, 0)}, // the playhead
    };
    for (const Case& c : cases) {
        // Each proposed begin is one frame, 10 pixels, from a candidate, so by distance alone it
        // would snap. The first two stay put only because their candidate is excluded. Matching
        // again after SetBegin makes sure that the edge starts out free.
        clip->SetBegin(c.proposed);
        Snaps().MatchElementAlignment(*clip);
        Snaps().SaveElementTimes(*clip);
        Snaps().SnapTrimEdge(*clip);
        EXPECT_EQ(clip->GetBegin(), c.expected);
    }
}

TEST_F(AlignmentManagerTest, AFreeMoveSnapsTheNearestEdgeAndCtrlHighlightsNothing) {
    auto still = Place(2, CTimeStamp(10, 0), CTimeStamp(12, 0));
    auto moving = Place(1, CTimeStamp(2, 0), CTimeStamp(3, 0));
    Rebuild();
    moving->SetMark(1);
    struct Case {
        CTimeStamp proposed;
        unsigned keys;
        CTimeStamp offset;
        // True when the edge lies after the point and has to go back by offset, false when it has
        // to go forward. A begin of 8:29 puts the end at 9:29, one frame short of 10:0, so
        // direction is false.
        bool direction;
        int highlighted;
    } cases[] = {
        {CTimeStamp(10, 1), 0, CTimeStamp(0, 1), true, 1},            // begin after the point
        {CTimeStamp(8, 29), 0, CTimeStamp(0, 1), false, 1},           // end one frame before 10 s
        {CTimeStamp(10, 1), kAlignNoSnap, CTimeStamp(0, 1), true, 0}, // Ctrl: nothing highlighted
        {CTimeStamp(15, 0), 0, CTimeStamp(), true, 0},                // nothing near
    };
    for (const Case& c : cases) {
        // A value no case expects, so the call must write offset even when nothing is near and the
        // result is zero.
        CTimeStamp offset(9, 9);
        bool direction = false;
        EXPECT_EQ(Snaps().FindMoveSnap({moving}, {c.proposed}, c.keys, offset, direction), 1);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(direction, c.direction);
        EXPECT_EQ(HighlightCount(), c.highlighted);
    }
    (void)still;
}

TEST_F(AlignmentManagerTest, ADockedEdgeHoldsUntilTheProposedEdgeIsAThresholdAway) {
    auto still = Place(2, CTimeStamp(10, 0), CTimeStamp(12, 0));
    auto moving = Place(1, CTimeStamp(12, 0), CTimeStamp(13, 0)); // begins on still's end
    Rebuild();
    Snaps().CollectDocks({moving});
    ASSERT_EQ(Snaps().GetDocks().size(), 1u);
    EXPECT_EQ(Snaps().GetDocks()[0]->edge, 1);
    EXPECT_FALSE(Snaps().AddDock(std::make_unique<CMoveDock>(*Snaps().GetDocks()[0])))
        << "one dock per element and point time";
    moving->SetMark(1);

    CTimeStamp offset;
    bool direction = false;
    // One frame off is 10 pixels, and the return of 0 means that the element stays on its dock.
    // Two frames are 20 pixels: the dock is dropped and the move goes on freely with offset zero.
    EXPECT_EQ(Snaps().FindMoveSnap({moving}, {CTimeStamp(12, 1)}, 0, offset, direction), 0);
    EXPECT_EQ(HighlightCount(), 1);
    EXPECT_EQ(Snaps().FindMoveSnap({moving}, {CTimeStamp(12, 2)}, 0, offset, direction), 1);
    EXPECT_EQ(offset, CTimeStamp());
    EXPECT_TRUE(Snaps().GetDocks().empty());
    (void)still;
}

TEST_F(AlignmentManagerTest, DropRangesPreferTheBeginAndStickToAnchors) {
    auto left = Place(1, CTimeStamp(0, 0), CTimeStamp(10, 0));
    auto right = Place(2, CTimeStamp(13, 2), CTimeStamp(14, 0));
    Rebuild();
    // A ghost of 3 s 1 frame, each edge one frame from a point: the begin wins the tie.
    CTimeStamp begin(10, 1);
    CTimeStamp end(13, 3);
    int stuck = 1;
    // Without anchors SnapDropRange searches for points. It finds 10:0 for the begin and 13:2 for
    // the end, both one frame away, and rewrites only begin.
    Snaps().SetDropAnchors(nullptr, nullptr);
    Snaps().SnapDropRange(begin, end, stuck);
    EXPECT_EQ(stuck, 0);
    EXPECT_EQ(begin, CTimeStamp(10, 0));
    EXPECT_EQ(end, CTimeStamp(13, 3)) << "the caller derives the other edge";

    // Sitting on a point, the ghost stays until the pointer is a threshold away.
    Snaps().FindDropAnchors(CTimeStamp(10, 0), CTimeStamp(13, 1));
    ASSERT_NE(Snaps().GetDropBeginAnchor(), nullptr);
    EXPECT_EQ(Snaps().GetDropEndAnchor(), nullptr);
    begin = CTimeStamp(10, 1);
    Snaps().SnapDropRange(begin, end, stuck);
    EXPECT_EQ(stuck, 1);
    begin = CTimeStamp(10, 2);
    Snaps().SnapDropRange(begin, end, stuck);
    EXPECT_EQ(stuck, 0);
    EXPECT_EQ(begin, CTimeStamp(10, 2)) << "no new search while anchored";
    (void)left;
    (void)right;
}

TEST_F(AlignmentManagerTest, NavigationGoesToElementBeginsOnly) {
    Place(1, CTimeStamp(0, 0), CTimeStamp(4, 0));
    Place(1, CTimeStamp(5, 0), CTimeStamp(9, 0));
    Place(2, CTimeStamp(10, 0), CTimeStamp(20, 0));
    document.MoveTo(CTimeStamp());
    Rebuild();
    // Both directions are strict: from 5:0 the clip starting there is skipped either way. From 7:0
    // the end edges at 4:0 and 9:0 are passed over. With no later begin, next becomes the
    // document's end, or the third argument if the caller gives one.
    struct Case {
        CTimeStamp from;
        CTimeStamp next;
        CTimeStamp previous;
    } cases[] = {
        {CTimeStamp(7, 0), CTimeStamp(10, 0), CTimeStamp(5, 0)},
        {CTimeStamp(0, 0), CTimeStamp(5, 0), CTimeStamp(0, 0)},
        {CTimeStamp(5, 0), CTimeStamp(10, 0), CTimeStamp(0, 0)}, // a clip start is not before
        {CTimeStamp(12, 0), document.GetEnd(), CTimeStamp(10, 0)},
        {CTimeStamp(0, 1), CTimeStamp(5, 0), CTimeStamp(0, 0)},
    };
    for (const Case& c : cases) {
        CTimeStamp next;
        CTimeStamp previous;
        Snaps().NextSnapTime(c.from, next);
        Snaps().PreviousSnapTime(c.from, previous);
        EXPECT_EQ(next, c.next) << c.from.seconds << ":" << c.from.frames;
        EXPECT_EQ(previous, c.previous) << c.from.seconds << ":" << c.from.frames;
    }
    // The playhead (50 s) and the end edges are never targets.
    CTimeStamp next;
    Snaps().NextSnapTime(CTimeStamp(21, 0), next, CTimeStamp(99, 0));
    EXPECT_EQ(next, CTimeStamp(99, 0));
}

TEST_F(AlignmentManagerTest, RebuildingThePointsDropsTheMatchAndTheDocks) {
    Place(2, CTimeStamp(10, 0), CTimeStamp(12, 0));
    auto clip = Place(1, CTimeStamp(5, 0), CTimeStamp(10, 0));
    Rebuild();
    clip->Grab(false);
    Snaps().MatchElementAlignment(*clip);
    Snaps().CollectDocks({clip});
    // The clip's end lies on the other's begin, so match and dock both exist before the rebuild;
    // otherwise the checks below would prove nothing. Code that rebuilds in mid-drag has to match
    // and collect again.
    ASSERT_NE(Snaps().GetTrimMatch(), nullptr);
    ASSERT_FALSE(Snaps().GetDocks().empty());
    Rebuild();
    EXPECT_EQ(Snaps().GetTrimMatch(), nullptr);
    EXPECT_TRUE(Snaps().GetDocks().empty());
}

} // namespace
