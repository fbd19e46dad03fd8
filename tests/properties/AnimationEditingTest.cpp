/*
 * Checks the edits a user makes to animation ranges on the timeline: dropping a preset, splitting,
 * resizing, moving and pasting. Most are table tests that lay ranges out in milliseconds on a
 * clip, run one edit and compare the resulting spans or limits. The common rules are that ranges
 * do not overlap, that a resize keeps three frames, and that an edit with no room is refused.
 * Where a time or a delta is passed by reference, the call corrects it and the test checks the
 * corrected value.
 */
#include "AnimationTestSupport.h"

namespace {

using Ranges = CAnimationPropertyController::Ranges;

struct EditSpan {
    int begin; // milliseconds
    int end;
};

class AnimationEditingTest : public PropertyTest {
protected:
    // Adds to the current clip without replacing it. A test that needs other clip times must
    // therefore set the clip before calling Fill.
    void Fill(std::initializer_list<EditSpan> spans) {
        for (const EditSpan& s : spans)
            animations().AddRange(MakeRange(clip->Controller(), Ms(s.begin), Ms(s.end)));
    }
    void MakeClip(int beginMs, int endMs) {
        clip = std::make_unique<TestElement>(1, Ms(beginMs), Ms(endMs));
    }
    CAnimationPropertyController& animations() {
        return *clip->Controller().GetAnimationController();
    }
    // The indexes refer to the sorted list, not to the order in which the ranges were added. The
    // ranges are flagged as selected and returned as the list to be moved.
    Ranges Selected(std::initializer_list<int> indexes) {
        Ranges out;
        for (int i : indexes) {
            const auto& range = animations().GetRanges()[static_cast<size_t>(i)];
            range->SetSelected(1);
            out.push_back(range);
        }
        return out;
    }

    std::unique_ptr<TestElement> clip = std::make_unique<TestElement>(1, Sec(0), Sec(10));
};

TEST_F(AnimationEditingTest, DroppedPresetsLandBetweenTheRanges) {
    struct Case {
        const char* name;
        std::vector<EditSpan> ranges;
        // Time at which the dropped preset should end. With enough room the preset is 1 s long, so
        // an end of 1.5 s gives 0.5-1.5 s.
        int end;
        bool accepted;
        // Where the preview must lie. An end that falls inside a range moves the preset behind it:
        // 3 s in 2-4 s gives 4-5 s. In the gap at 4-4.5 s only half of the preset fits, so it is
        // shortened to that. Without any range the place is not limited, and the preset may begin
        // before zero.
        EditSpan lands;
    };
    const Case cases[] = {
        {"end inside a range moves to its end", {{2000, 4000}}, 3000, true, {4000, 5000}},
        {"before the first range", {{2000, 4000}}, 1500, true, {500, 1500}},
        {"shortened to the gap", {{2000, 4000}, {4500, 6000}}, 4200, true, {4000, 4500}},
        {"no room after a range at the clip's end", {{8000, 10000}}, 9000, false, {0, 0}},
        {"in front of that range", {{8000, 10000}}, 5000, true, {4000, 5000}},
        {"pushed past the clip's begin", {{1500, 3000}}, 500, true, {0, 1000}},
        {"after the last range", {{2000, 3000}}, 9600, true, {8600, 9600}},
        {"after the last range, shortened to the end", {{2000, 9500}}, 9700, true, {9500, 10000}},
        {"no ranges: anywhere, even before the begin", {}, 500, true, {-500, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clip = std::make_unique<TestElement>(1, Sec(0), Sec(10));
        // The preview's bar is laid out inside the element's rectangle, so the element needs its
        // place before the drop.
        clip->Place(0, 0, 1000, 40);
        for (const EditSpan& s : c.ranges)
            animations().AddRange(MakeRange(clip->Controller(), Ms(s.begin), Ms(s.end)));
        const bool accepted = clip->Controller().PreviewAnimationDrop(0, Ms(c.end));
        EXPECT_EQ(accepted, c.accepted);
        const auto& preview = animations().GetPreview();
        EXPECT_EQ(bool(preview), c.accepted);
        if (!preview)
            continue;
        // Only the case without ranges lands before zero; its begin is built as zero minus 500 ms.
        const CTimeStamp begin =
            c.lands.begin < 0 ? CTimeStamp().Minus(Ms(-c.lands.begin)) : Ms(c.lands.begin);
        EXPECT_EQ(Span(*preview), SpanOf(begin, Ms(c.lands.end)));
        EXPECT_FALSE(preview->GetBarRect().IsRectEmpty()) << "laid out in the body";
    }
}

TEST_F(AnimationEditingTest, AFailedDropKeepsTheEarlierPreview) {
    Fill({{8000, 10000}});
    ASSERT_TRUE(clip->Controller().PreviewAnimationDrop(2, Sec(5)));
    const auto preview = animations().GetPreview();
    // 9 s is inside the range that reaches the clip's end, so there is no room behind it. The
    // refused drop must leave the very same preview object in place.
    EXPECT_FALSE(clip->Controller().PreviewAnimationDrop(2, Sec(9)));
    EXPECT_EQ(animations().GetPreview(), preview);
}

TEST_F(AnimationEditingTest, DroppedPresetsStartFromTheImageThere) {
    clip->Controller().GetImageProperty()->m_opacity = 80;
    auto earlier = MakeRange(clip->Controller(), Sec(1), Sec(2), 30);
    animations().AddRange(earlier);
    // Restore after a range goes back to what that range started from.
    ASSERT_TRUE(clip->Controller().PreviewAnimationDrop(1, Sec(4)));
    // The earlier range fades from the base's 80 to 30. The preset starts from the 30 in effect at
    // that time and returns to 80.
    EXPECT_EQ(animations().GetPreview()->GetStartImageProperty()->m_opacity, 30);
    EXPECT_EQ(animations().GetPreview()->GetEndImageProperty()->m_opacity, 80);
    // Scale up multiplies the start's scale.
    earlier->GetEndImageProperty()->m_transform.xscale = 2;
    ASSERT_TRUE(clip->Controller().PreviewAnimationDrop(6, Sec(4)));
    // The factor applies to the scale in effect at the start, not to 1: 2 * 1.48 = 2.96.
    EXPECT_FLOAT_EQ(animations().GetPreview()->GetEndImageProperty()->m_transform.xscale, 2.96f);
    EXPECT_EQ(animations().GetPreview()->GetKind(), 6);
}

TEST_F(AnimationEditingTest, SplitCutsTheRangeThatHoldsTheTime) {
    Fill({{2000, 4000}});
    const auto old = animations().GetRanges()[0];
    old->SetEasingId(13);
    old->SetPreviousEasingId(4);
    old->GetEndImageProperty()->m_opacity = 20;
    auto image = std::make_shared<CImageProperty>();
    image->m_opacity = 60;
    Ranges removed;
    Ranges added;
    // A time on either border would leave a part without length, so only times strictly inside a
    // range split it. The refused calls must not add to the lists.
    EXPECT_FALSE(animations().Split(Sec(2), removed, added, image));
    EXPECT_FALSE(animations().Split(Sec(4), removed, added, image));
    EXPECT_FALSE(animations().Split(Sec(7), removed, added, image));
    EXPECT_TRUE(removed.empty());
    ASSERT_TRUE(animations().Split(Sec(3), removed, added, image));
    ASSERT_EQ(removed, Ranges{old});
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(Spans(animations().GetRanges()), Span(*added[0]) + Span(*added[1]));
    EXPECT_EQ(Span(*added[0]), SpanOf(Sec(2), Sec(3)));
    EXPECT_EQ(Span(*added[1]), SpanOf(Sec(3), Sec(4)));
    for (const auto& part : added) {
        EXPECT_EQ(part->GetKind(), 33);
        EXPECT_EQ(part->GetEasingId(), 13);
        // Both parts take over the easing in use, 13, but not the remembered earlier one: 4
        // becomes 0.
        EXPECT_EQ(part->GetPreviousEasingId(), 0);
    }
    // The image passed in becomes the key at the cut, as the end of the first part and the start
    // of the second, so the picture does not jump there.
    EXPECT_EQ(added[0]->GetEndImageProperty()->m_opacity, 60);
    EXPECT_EQ(added[1]->GetStartImageProperty()->m_opacity, 60);
    EXPECT_EQ(added[1]->GetEndImageProperty()->m_opacity, 20);
    // The second part needs its own copy of the end image. If it shared the object, editing the
    // part would also change the old range in the removed list.
    EXPECT_NE(added[1]->GetEndImageProperty(), old->GetEndImageProperty());
}

TEST_F(AnimationEditingTest, ResizeLimitsReachTheNeighboursAndKeepThreeFrames) {
    Fill({{2000, 3000}, {5000, 6000}});
    const auto first = animations().GetRanges()[0];
    const auto second = animations().GetRanges()[1];
    struct Case {
        std::shared_ptr<CAnimationProperty> range;
        bool left;
        int earlier;
        int later;
    };
    // Limits are distances from the edge being dragged. For the first range's right edge at 3 s,
    // the way back is 1 s minus three frames, 900 ms, and the way on is 2 s up to the next range
    // at 5 s. Where there is no neighbour, the clip's begin or end is the limit: 6 s to 10 s gives
    // 4000.
    const Case cases[] = {{first, false, 900, 2000},
                          {first, true, 2000, 900},
                          {second, true, 2000, 900},
                          {second, false, 900, 4000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Span(*c.range) << (c.left ? " left" : " right"));
        // A value that none of the cases expects, so a limit left unwritten is noticed.
        CTimeStamp earlier(99, 0);
        CTimeStamp later(99, 0);
        animations().GetResizeLimits(c.range, earlier, later, c.left);
        EXPECT_EQ(earlier, Ms(c.earlier));
        EXPECT_EQ(later, Ms(c.later));
    }
    CTimeStamp untouched(7, 0);
    CTimeStamp alsoUntouched(7, 0);
    // This range was never added to the controller. For such a range both outputs must keep what
    // they held.
    animations().GetResizeLimits(MakeRange(clip->Controller(), Sec(1), Sec(2)), untouched,
                                 alsoUntouched, true);
    EXPECT_EQ(untouched, Sec(7));
    EXPECT_EQ(alsoUntouched, Sec(7));
}

TEST_F(AnimationEditingTest, MovesStopAtTheClipAndAtOtherRanges) {
    struct Case {
        const char* name;
        int clipBegin;
        int inPoint;
        std::vector<EditSpan> ranges;
        std::vector<int> moving;
        int delta;
        bool accepted;
        // The delta after the call. If the move is refused, it must still be the delta that was
        // passed in.
        int applied;
    };
    // A move that is too long is cut to the room left: from 3 s to the clip's end at 10 s that is
    // 7 s. A range already at the border in its direction is refused. To the left the cut goes by
    // the clip's begin minus its in-point, 5 - 3 = 2 s, so a range at 6 s can go back by 4 s.
    const Case cases[] = {
        {"free move right", 0, 0, {{2000, 3000}}, {0}, 1000, true, 1000},
        {"shortened at the clip's end", 0, 0, {{2000, 3000}}, {0}, 9000, true, 7000},
        {"refused at the clip's end", 0, 0, {{8000, 10000}}, {0}, 500, false, 500},
        {"stopped by the next range", 0, 0, {{2000, 3000}, {4000, 5000}}, {0}, 2000, true, 1000},
        {"stopped by the previous range",
         0,
         0,
         {{2000, 3000}, {4000, 5000}},
         {1},
         -2000,
         true,
         -1000},
        {"touching selected ranges block each other",
         0,
         0,
         {{2000, 3000}, {3000, 4000}},
         {0, 1},
         1000,
         true,
         0},
        {"refused at the clip's begin", 5000, 3000, {{5000, 6000}}, {0}, -500, false, -500},
        {"leftward to the begin minus the in-point",
         5000,
         3000,
         {{6000, 7000}},
         {0},
         -9000,
         true,
         -4000},
        {"nothing moving", 0, 0, {{2000, 3000}}, {}, 1000, false, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clip = std::make_unique<TestElement>(1, Ms(c.clipBegin), Ms(c.clipBegin + 10000));
        for (const EditSpan& s : c.ranges)
            animations().AddRange(MakeRange(clip->Controller(), Ms(s.begin), Ms(s.end)));
        clip->SetInPoint(Ms(c.inPoint));
        Ranges moving;
        for (int i : c.moving)
            moving.push_back(animations().GetRanges()[static_cast<size_t>(i)]);
        CTimeStamp delta = c.delta < 0 ? CTimeStamp().Minus(Ms(-c.delta)) : Ms(c.delta);
        const bool rightward = c.delta > 0;
        EXPECT_EQ(animations().ClampMoveDelta(moving, delta, rightward), c.accepted);
        const CTimeStamp expected =
            c.applied < 0 ? CTimeStamp().Minus(Ms(-c.applied)) : Ms(c.applied);
        EXPECT_EQ(delta.Key(), expected.Key());
    }
}

TEST_F(AnimationEditingTest, ShiftRangesMovesAndRefreshesRelativeTimes) {
    clip = std::make_unique<TestElement>(1, Sec(1), Sec(10));
    Fill({{2000, 3000}, {5000, 6000}});
    const Ranges moving = Selected({0});
    // Only the ranges passed in are moved. The clip begins at 1 s, so the new begin of 3 s must
    // give a relative begin of 2 s; without the refresh it would still be 1 s.
    animations().ShiftRanges(moving, Sec(1));
    EXPECT_EQ(Span(*moving[0]), SpanOf(Sec(3), Sec(4)));
    EXPECT_EQ(moving[0]->GetRelativeBegin(), Sec(2));
}

TEST_F(AnimationEditingTest, PastedBlocksEndAtThePlayheadOrStartTheGap) {
    struct Case {
        const char* name;
        std::vector<EditSpan> existing;
        // The copied ranges' own times matter only for their lengths and distances. 5-6 s and
        // 6.5-7 s form a block of 2 s that lands as 4-5 s and 5.5-6 s, with the half second
        // between them kept.
        std::vector<EditSpan> pasted;
        int playhead;
        bool fits;
        std::vector<EditSpan> lands;
        int playheadAfter;
    };
    // Normally the block ends at the playhead. If that would put its begin before the clip, or if
    // the playhead is on a range, it goes to the start of the free gap. A gap must be longer than
    // the block: 2 s do not fit into the 2 s before a range.
    const Case cases[] = {
        {"before the clip's begin", {}, {{5000, 7000}}, 1000, true, {{0, 2000}}, 2000},
        {"ends at the playhead",
         {},
         {{5000, 6000}, {6500, 7000}},
         6000,
         true,
         {{4000, 5000}, {5500, 6000}},
         6000},
        {"the start of the gap before a range under the playhead",
         {{4000, 6000}},
         {{0, 1000}},
         5000,
         true,
         {{0, 1000}},
         1000},
        {"ends at the playhead after a range",
         {{4000, 6000}},
         {{0, 1000}},
         8000,
         true,
         {{7000, 8000}},
         8000},
        {"an exact fit is refused", {{2000, 4000}}, {{0, 2000}}, 1000, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clip = std::make_unique<TestElement>(1, Sec(0), Sec(10));
        for (const EditSpan& s : c.existing)
            animations().AddRange(MakeRange(clip->Controller(), Ms(s.begin), Ms(s.end)));
        Ranges pasted;
        for (const EditSpan& s : c.pasted)
            pasted.push_back(MakeRange(clip->Controller(), Ms(s.begin), Ms(s.end)));
        EXPECT_EQ(animations().CanPaste(pasted, Ms(c.playhead)), c.fits);
        if (!c.fits)
            continue;
        CTimeStamp t = Ms(c.playhead);
        // Writes the new end of the block back into t, so the playhead can follow it: from 1 s to
        // 2 s in the first case.
        animations().Paste(pasted, t);
        EXPECT_EQ(t, Ms(c.playheadAfter));
        std::string expected;
        for (const EditSpan& s : c.lands)
            expected += SpanOf(Ms(s.begin), Ms(s.end));
        std::string seen;
        for (const auto& range : pasted)
            seen += Span(*range);
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(animations().GetRanges().size(), c.existing.size() + c.pasted.size());
    }
    // Pasting nothing fits anywhere, and the span of an empty list is zero.
    EXPECT_TRUE(animations().CanPaste({}, Sec(1)));
    EXPECT_EQ(CAnimationPropertyController::GetSpan({}), CTimeStamp());
}

TEST_F(AnimationEditingTest, PastedPresetsAreAppliedAgainWhereTheyLand) {
    clip->Controller().GetImageProperty()->m_opacity = 70;
    auto scale = MakeRange(clip->Controller(), Sec(5), Sec(6), 10, 7);
    auto custom = MakeRange(clip->Controller(), Sec(6), Sec(7), 10, 0);
    // The block is 2 s long and ends at 3 s, so scale lands on 1-2 s and custom on 2-3 s.
    CTimeStamp t = Sec(3);
    animations().Paste({scale, custom}, t);
    EXPECT_EQ(scale->GetStartImageProperty()->m_opacity, 70);
    // A pasted preset is computed anew from the image at its new place: it starts from the base,
    // whose scale is 1, and ends at 0.74.
    EXPECT_FLOAT_EQ(scale->GetEndImageProperty()->m_transform.xscale, 0.74f);
    EXPECT_EQ(custom->GetEndImageProperty()->m_opacity, 10) << "custom keeps its copied end";
}

} // namespace
