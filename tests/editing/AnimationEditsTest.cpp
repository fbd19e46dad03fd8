/*
 * Exercises the live drags, removal and easing of animation ranges on two still clips that lie on
 * different tracks. A test adds ranges, anchors their present times, moves edges or bars through
 * the document's drag calls, and then closes the drag with an End call inside Step. Closing turns
 * the whole drag into one undo entry that leads back to the anchors, so anchors must be taken
 * before the first move. Results are compared as "seconds:frames" text, at 30 frames to the
 * second.
 */
#include "EffectEditTestSupport.h"
#include "properties/AnimationPropertyController.h"

namespace {

using Range = std::shared_ptr<CAnimationProperty>;

// Stills over [0 s, 10 s]: "near" on the fixture's track, "far" on the top track.
class AnimationEditsTest : public EffectEditTest {
protected:
    void SetUp() override {
        EffectEditTest::SetUp();
        near = Named(Add(Sec(0), Sec(10)), "near", 1);
        far = Named(AddOn(*At(1), Sec(0), Sec(10)), "far", 1);
    }
    // A selected range with its drag anchor at its present times.
    static Range Selected(CTImage& clip, CTimeStamp from, CTimeStamp to) {
        // The order matters: the anchor copies the times that AddAnimation has just given the
        // range.
        Range range = AddAnimation(clip, from, to);
        range->SetSelected(1);
        Anchor(*range);
        return range;
    }
    // Plays the part of the press that starts a drag. Undoing a finished drag returns to these two
    // times, so a test that resets a range has to anchor it again before moving it.
    static void Anchor(CAnimationProperty& range) {
        range.m_dragStartBegin = range.m_begin;
        range.m_dragStartEnd = range.m_end;
    }
    // Grabs the range's begin or end handle, as the track view's press does.
    static void Grab(CAnimationProperty& range, const CTElement& clip, bool beginEdge) {
        // The layout comes first so that the handle rectangles match the range's present times,
        // which the table-driven test changes before each grab.
        range.CalcLayout(clip.GetBodyRect());
        RECT handle;
        if (beginEdge)
            range.GetStartHandleRect(handle);
        else
            range.GetEndHandleRect(handle);
        // The point is on the handle's left border at half height; a RECT includes its left column
        // but not its right one, so this still hits.
        range.HitTestEdges(POINT{handle.left, (handle.top + handle.bottom) / 2});
        // A failed ASSERT leaves only this helper, not the calling test; it is allowed here
        // because the function returns void.
        ASSERT_EQ(range.IsLeftEdgeGrabbed(), beginEdge ? 1 : 0);
    }
    // A range from 1 s to 3 s reads "1:0-3:0".
    static std::string Span(const Range& range) {
        return Show(range->m_begin) + "-" + Show(range->m_end);
    }
    std::string Playhead() const { return Show(document.GetPlayhead()->GetTime()); }
    // Moves both side handles along with the playhead, so that the three start from the same time.
    void MovePlayhead(CTimeStamp t) {
        document.GetPlayhead()->SetTime(t);
        document.GetLeftHandle()->SetTime(t);
        document.GetRightHandle()->SetTime(t);
    }

    std::shared_ptr<CTImage> near;
    std::shared_ptr<CTImage> far;
};

// The edge takes the time under the mouse, but is held by the neighbouring range or the clip's
// edge on one side and by its own opposite edge, less three frames, on the other.
TEST_F(AnimationEditsTest, AnEdgeDragStopsAtItsNeighboursTheClipsEdgesAndThreeFrames) {
    const Range first = AddAnimation(*near, Sec(1), Sec(3));
    const Range second = AddAnimation(*near, Sec(5), Sec(8));
    // For the range 5:0-8:0, a begin dragged to 2 s stops at 3:0, where the first range ends.
    // Dragged to 8 s it stops at 7:27, three frames short of its own end.
    const struct {
        Range range;
        bool beginEdge;
        int x;
        std::string span;
        std::string playhead;
    } cases[] = {
        {second, true, Px(4), "4:0-8:0", "4:0"},     {second, true, Px(2), "3:0-8:0", "3:0"},
        {second, true, Px(8), "7:27-8:0", "7:27"},   {second, false, Px(9), "5:0-9:0", "9:0"},
        {second, false, Px(11), "5:0-10:0", "10:0"}, {second, false, Px(5), "5:0-5:3", "5:3"},
        {first, true, -10, "0:0-3:0", "0:0"},        {first, false, Px(6), "1:0-5:0", "5:0"},
    };
    for (const auto& c : cases) {
        // Both ranges are put back on each pass because the case before moved one of them. Only
        // the case's own range is selected, since a drag moves the edges of other selected ranges
        // too.
        first->SetRange(Sec(1), Sec(3));
        second->SetRange(Sec(5), Sec(8));
        first->SetSelected(c.range == first);
        second->SetSelected(c.range == second);
        Grab(*c.range, *near, c.beginEdge);
        document.DragAnimation(c.range, c.x);
        EXPECT_EQ(Span(c.range), c.span) << c.beginEdge << " to " << c.x;
        EXPECT_EQ(Show(c.range->GetRelativeBegin()), Show(c.range->m_begin))
            << "relative times refreshed (the clip begins at 0)";
        EXPECT_EQ(Playhead(), c.playhead) << "the playhead stands on the dragged edge";
    }
}

TEST_F(AnimationEditsTest, SeveralSelectedEdgesMoveByTheSmallestLimitAmongThem) {
    const Range dragged = Selected(*near, Sec(1), Sec(3));
    const Range other = Selected(*far, Sec(1), Sec(5));
    // The end goes from 3 s towards 9 s, a shift of 6 s. The far range can grow only from 5 s to
    // 10 s, so both ends move by 5 s.
    Grab(*dragged, *near, false);
    document.DragAnimation(dragged, Px(9));
    EXPECT_EQ(Span(dragged), "1:0-8:0") << "the far range has 5 s of room, the near one 7 s";
    EXPECT_EQ(Span(other), "1:0-10:0");
    // Going back from 8:0 towards 1 s, the near range stops at its three-frame minimum, 1:3. That
    // is a shift of 6:27, and the far range's end follows by the same amount from 10:0 to 3:3.
    document.DragAnimation(dragged, Px(1));
    EXPECT_EQ(Span(dragged), "1:0-1:3");
    EXPECT_EQ(Span(other), "1:0-3:3");
}

TEST_F(AnimationEditsTest, StackedHandlesFollowThePlayheadOfAnEdgeDrag) {
    const Range range = Selected(*near, Sec(2), Sec(4));
    // With this coupling value the left and right handles take the time of the playhead, which
    // itself stands on the dragged begin edge.
    document.SetPlayheadCoupling(7);
    Grab(*range, *near, true);
    document.DragAnimation(range, Px(1));
    EXPECT_EQ(Playhead(), "1:0");
    EXPECT_EQ(Show(document.GetLeftHandle()->GetTime()), "1:0");
    EXPECT_EQ(Show(document.GetRightHandle()->GetTime()), "1:0");
}

TEST_F(AnimationEditsTest, AnEdgeDragWithoutASelectedRangeDoesNothing) {
    const Range range = AddAnimation(*near, Sec(2), Sec(4));
    // The playhead waits at 6 s, away from both the range and the drag's target, so that any move
    // of it would show.
    MovePlayhead(Sec(6));
    Grab(*range, *near, true);
    Quiet();
    document.DragAnimation(range, Px(1));
    EXPECT_EQ(Span(range), "2:0-4:0");
    EXPECT_EQ(Playhead(), "6:0");
    EXPECT_TRUE(observer.Take().empty());
}

// The shift passed in is a wish: the document cuts it to what all selected ranges can take and
// writes the applied amount back into the argument.
TEST_F(AnimationEditsTest, ABarDragMovesBySoMuchAsEveryClipAllows) {
    const Range atEnd = AddAnimation(*near, Sec(7), Sec(10));
    const Range atBegin = AddAnimation(*far, Sec(0), Sec(2));
    const Range free = AddAnimation(*near, Sec(3), Sec(5));
    // In the third case the free range ends at 5 s and the next one begins at 7 s, which leaves 2
    // s of the 3 s asked for. The range on the far clip has 8 s of room, yet moves by 2 s as well.
    const struct {
        std::vector<Range> selected;
        CTimeStamp shift;
        bool right;
        std::string applied;
    } cases[] = {
        {{atEnd}, Sec(1), true, "0:0"},               // touches the clip's end
        {{atBegin}, CTimeStamp(-1, 0), false, "0:0"}, // touches the clip's begin
        {{free, atBegin}, Sec(3), true, "2:0"},       // the free range runs into the one at the end
        {{free}, CTimeStamp(-2, 0), false, "-2:0"},
    };
    for (const auto& c : cases) {
        atEnd->SetRange(Sec(7), Sec(10));
        atBegin->SetRange(Sec(0), Sec(2));
        free->SetRange(Sec(3), Sec(5));
        // Anchors are taken after the reset, so that begin minus anchor below is the shift of this
        // case alone.
        for (const Range& range : {atEnd, atBegin, free})
            Anchor(*range);
        // Goes through all three ranges, not just the chosen ones, to clear the selection left by
        // the previous case.
        for (const Range& range : {atEnd, atBegin, free})
            range->SetSelected(std::find(c.selected.begin(), c.selected.end(), range) !=
                               c.selected.end());
        // A copy, because the call overwrites its argument and the table is const.
        CTimeStamp shift = c.shift;
        document.MoveSelectedAnimations(shift, c.right);
        EXPECT_EQ(Show(shift), c.applied) << Show(c.shift);
        for (const Range& range : c.selected)
            EXPECT_EQ(Show(range->m_begin.Minus(range->m_dragStartBegin)), c.applied)
                << "each selected range moved by the applied shift";
    }
}

TEST_F(AnimationEditsTest, ASelectedClipWithoutSelectedBarsTakesNoPartInABarDrag) {
    const Range moving = Selected(*near, Sec(2), Sec(4));
    // This range already touches its clip's end, so counting it in would hold the common shift at
    // zero.
    const Range idle = AddAnimation(*far, Sec(8), Sec(10)); // would refuse a move right
    CTimeStamp shift = Sec(1);
    document.MoveSelectedAnimations(shift, 1);
    EXPECT_EQ(Show(shift), "1:0");
    EXPECT_EQ(Span(moving), "3:0-5:0");
    EXPECT_EQ(Span(idle), "8:0-10:0");
    // The bar on the near clip stays selected here; it no longer counts once its clip is
    // deselected.
    near->SetSelected(0);
    far->SetSelected(0);
    shift = Sec(1);
    document.MoveSelectedAnimations(shift, 1);
    EXPECT_EQ(Show(shift), "0:0") << "no selected clip holds a selected bar";
}

TEST_F(AnimationEditsTest, TheBarsOwnDragStepMovesTheSelectionAndItsGrabTime) {
    const Range range = Selected(*near, Sec(2), Sec(4));
    const Range blocker = AddAnimation(*near, Sec(6), Sec(8));
    // The bar is grabbed at 3 s. Moving to 4 s shifts it by 1 s; moving on to 7 s asks for 3 s
    // more, but the blocker at 6 s allows only 1 s. The grab time therefore ends at 5 s, not 7 s,
    // and keeps its place on the bar.
    range->BeginMove(Px(3));
    range->OnBodyDrag(POINT{Px(4), 10});
    EXPECT_EQ(Span(range), "3:0-5:0");
    EXPECT_EQ(Show(range->GetGrabTime()), "4:0");
    range->OnBodyDrag(POINT{Px(7), 10});
    EXPECT_EQ(Span(range), "4:0-6:0") << "stopped by the range after it";
    EXPECT_EQ(Show(range->GetGrabTime()), "5:0") << "advanced by what was applied";
    EXPECT_EQ(Span(blocker), "6:0-8:0");
}

TEST_F(AnimationEditsTest, AFinishedEdgeDragIsOneStepThatMarksTheProject) {
    const Range range = Selected(*near, Sec(2), Sec(4));
    const Range other = Selected(*far, Sec(2), Sec(4));
    Grab(*range, *near, false);
    document.DragAnimation(range, Px(6));
    // Only one range is passed, yet the step covers the end edges of both selected ranges, as the
    // undo and redo below show.
    Step([&] { document.EndAnimationResize(range); });
    EXPECT_EQ(UndoCount(), 1u);
    EXPECT_EQ(Kinds(Undo()), (std::vector<int>{70, 17}));
    EXPECT_EQ(Span(range), "2:0-4:0");
    EXPECT_EQ(Span(other), "2:0-4:0");
    Redo();
    EXPECT_EQ(Span(range), "2:0-6:0");
    EXPECT_EQ(Span(other), "2:0-6:0");
}

TEST_F(AnimationEditsTest, AFinishedBeginEdgeDragIsUndoneToTheAnchor) {
    const Range range = Selected(*near, Sec(2), Sec(4));
    Grab(*range, *near, true);
    // Two live moves go by before the release; undo must skip the position at 1:0 and return to
    // the anchor at 2:0.
    document.DragAnimation(range, Px(1));
    document.DragAnimation(range, Px(0, 15));
    Step([&] { document.EndAnimationResize(range); });
    Undo();
    EXPECT_EQ(Span(range), "2:0-4:0");
    Redo();
    EXPECT_EQ(Span(range), "0:15-4:0");
}

TEST_F(AnimationEditsTest, AFinishedBarDragIsOneStepUndoneToTheAnchors) {
    const Range range = Selected(*near, Sec(2), Sec(4));
    const Range other = Selected(*far, Sec(5), Sec(6));
    for (int step = 0; step < 2; ++step) {
        // A fresh shift for each pass, since the call writes the applied amount into it. Two
        // passes of 1 s take the ranges to 4:0-6:0 and 7:0-8:0.
        CTimeStamp shift = Sec(1);
        document.MoveSelectedAnimations(shift, 1);
    }
    Step([&] { document.EndAnimationMove(range); });
    EXPECT_EQ(UndoCount(), 1u);
    Undo();
    EXPECT_EQ(Span(range), "2:0-4:0");
    EXPECT_EQ(Span(other), "5:0-6:0");
    Redo();
    EXPECT_EQ(Span(range), "4:0-6:0");
    EXPECT_EQ(Span(other), "7:0-8:0");
}

TEST_F(AnimationEditsTest, RemovalAndEasingOfNoRangeRecordNothing) {
    AddAnimation(*near, Sec(2), Sec(4)); // not selected
    Quiet();
    // Covers both ways of having nothing to edit: an empty list for the removal, and a range that
    // exists but is not selected for the easing.
    document.RemoveSelectedAnimations({});
    document.SetAnimationEasing(27);
    ExpectNoEdit(0);
}

TEST_F(AnimationEditsTest, RemovedRangesComeBackOnUndo) {
    const Range one = Selected(*near, Sec(2), Sec(4));
    const Range two = Selected(*far, Sec(2), Sec(4));
    Step([&] { document.RemoveSelectedAnimations({one, two}); });
    EXPECT_TRUE(near->GetPropertyController()->GetAnimationController()->GetRanges().empty());
    EXPECT_TRUE(far->GetPropertyController()->GetAnimationController()->GetRanges().empty());
    Undo();
    // Comparing shared pointers checks identity, so undo has to put back the very same range
    // object and not an equal copy.
    EXPECT_EQ(near->GetPropertyController()->GetAnimationController()->GetRanges().front(), one);
    EXPECT_EQ(far->GetPropertyController()->GetAnimationController()->GetRanges().front(), two);
}

TEST_F(AnimationEditsTest, EasingGoesToTheSelectedRangesOfTheSelectedStillsAndVideos) {
    const Range chosen = Selected(*near, Sec(2), Sec(4));
    const Range unchosen = AddAnimation(*near, Sec(5), Sec(7));
    const Range elsewhere = Selected(*far, Sec(2), Sec(4));
    far->SetSelected(0); // its range stays selected, the clip is not
    const struct { int easing; } cases[] = {{0}, {19}, {1}, {27}, {30}};
    // Holds the easing each undo should lead back to. The cases build on one another: after 19 is
    // redone, undoing the step to 1 must give 19 again.
    int before = chosen->GetEasingId();
    for (const auto& c : cases) {
        Step([&] { document.SetAnimationEasing(c.easing); });
        EXPECT_EQ(chosen->GetEasingId(), c.easing);
        EXPECT_EQ(unchosen->GetEasingId(), 0);
        EXPECT_EQ(elsewhere->GetEasingId(), 0);
        Undo();
        EXPECT_EQ(chosen->GetEasingId(), before);
        Redo();
        EXPECT_EQ(chosen->GetEasingId(), c.easing);
        before = c.easing;
    }
}

} // namespace
