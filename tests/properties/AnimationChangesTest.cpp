/*
 * Checks what happens to an element's animation ranges when freeze frames are inserted, removed or
 * resized, and when the element itself is moved, trimmed or sped up. The table tests build a fresh
 * clip through Fill, hand the animation controller a freeze made on the spot, and compare the
 * resulting range list with the expected one as text. The calls that deal with freezes also fill a
 * removed and an added list, and several tests check that these agree with the change in the range
 * list.
 */
#include "AnimationTestSupport.h"
#include "properties/FreezeFramePropertyController.h"

namespace {

using Ranges = CAnimationPropertyController::Ranges;

struct ChangeSpan {
    int begin; // milliseconds
    int end;
};

// Builds the expected text from milliseconds in the form that Now gives for the real list, one
// span after another, so that order and times are compared in one step. No spans give an empty
// string, which is what a case expects when its only range vanishes.
std::string SpansOf(const std::vector<ChangeSpan>& spans) {
    std::string out;
    for (const ChangeSpan& s : spans)
        out += SpanOf(Ms(s.begin), Ms(s.end));
    return out;
}

// The freeze only serves as an argument for the calls under test; it is not added to the clip
// here.
std::shared_ptr<CFreezeFrameProperty> Freeze(CTimeStamp begin, CTimeStamp end) {
    auto freeze = std::make_shared<CFreezeFrameProperty>();
    freeze->m_begin = begin;
    freeze->m_end = end;
    return freeze;
}

class AnimationChangesTest : public PropertyTest {
protected:
    // Replaces the clip, so nothing from an earlier case is left over. References obtained from
    // animations() before the call belong to the old clip and must be fetched again.
    void Fill(const std::vector<ChangeSpan>& spans) {
        clip = std::make_unique<TestElement>(1, Sec(0), Sec(20));
        for (const ChangeSpan& s : spans)
            animations().AddRange(MakeRange(clip->Controller(), Ms(s.begin), Ms(s.end)));
    }
    CAnimationPropertyController& animations() {
        return *clip->Controller().GetAnimationController();
    }
    std::string Now() { return Spans(animations().GetRanges()); }

    std::unique_ptr<TestElement> clip = std::make_unique<TestElement>(1, Sec(0), Sec(20));
};

struct FreezeCase {
    const char* name;
    std::vector<ChangeSpan> ranges;
    std::vector<ChangeSpan> after;
    // Expected size of the removed list. A range that only changes its times counts as well,
    // because a new object takes its place: 3-4 s moved to 5-6 s gives 1.
    size_t removed;
};

TEST_F(AnimationChangesTest, InsertingAFreezeHoldsTheImageAndShiftsWhatFollows) {
    const FreezeCase cases[] = {
        {"split around the freeze point", {{2000, 4000}}, {{2000, 3000}, {5000, 6000}}, 1},
        {"shifted by the freeze length", {{3000, 4000}}, {{5000, 6000}}, 1},
        {"ends at the freeze point", {{1000, 3000}}, {{1000, 3000}}, 0},
    };
    for (const FreezeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(c.ranges);
        Ranges removed;
        Ranges added;
        // The freeze takes 2 s from 3 s on. It cuts 2-4 s at 3 s, leaves 2-3 s in place and moves
        // the second half to 5-6 s. A range that ends exactly at 3 s is not touched.
        animations().InsertFreezeFrame(*Freeze(Sec(3), Sec(5)), removed, added);
        EXPECT_EQ(Now(), SpansOf(c.after));
        EXPECT_EQ(removed.size(), c.removed);
        // Ranges that were not removed must still be in the list, so the rest of it has to be new:
        // 2 - (1 - 1) = 2 for the split, and 1 - (1 - 0) = 0 for the untouched range.
        EXPECT_EQ(added.size(), c.after.size() - (c.ranges.size() - c.removed));
        // No range may be in both lists: a changed range is reported as the old object removed and
        // a different object added.
        for (const auto& range : added)
            EXPECT_EQ(std::count(removed.begin(), removed.end(), range), 0);
    }
}

TEST_F(AnimationChangesTest, ASplitByAFreezeKeepsTheImageOfTheFreezePoint) {
    Fill({{2000, 4000}});
    const auto old = animations().GetRanges()[0];
    old->SetEasingId(1);
    old->GetEndImageProperty()->m_opacity = 0;
    // Has to be read before the freeze goes in, because the insertion replaces the range. 3 s is
    // the middle of 2-4 s, so the opacity is halfway down to 0.
    const int atThree = animations().GetImagePropertyAt(Sec(3))->m_opacity;
    ASSERT_EQ(atThree, 50);
    Ranges removed;
    Ranges added;
    animations().InsertFreezeFrame(*Freeze(Sec(3), Sec(5)), removed, added);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0]->GetEndImageProperty()->m_opacity, 50);
    EXPECT_EQ(added[1]->GetStartImageProperty()->m_opacity, 50);
    EXPECT_EQ(added[1]->GetEndImageProperty()->m_opacity, 0);
    EXPECT_EQ(added[0]->GetEasingId(), 1);
    EXPECT_NE(added[0]->GetID(), old->GetID());
    // 4 s lies in the gap between the parts at 2-3 s and 5-6 s, where the end image of the first
    // part stays in effect.
    EXPECT_EQ(animations().GetImagePropertyAt(Sec(4))->m_opacity, 50) << "frozen";
}

TEST_F(AnimationChangesTest, AFreezeLengthCountsInWholeFrames) {
    Fill({{6000, 7000}});
    Ranges removed;
    Ranges added;
    // 1 s and 600 thousandths of a frame count as 1 s and 1 frame.
    animations().InsertFreezeFrame(*Freeze(Sec(3), CTimeStamp(4, 0, 600)), removed, added);
    EXPECT_EQ(Now(), SpanOf(Sec(7, 1), Sec(8, 1)));
}

TEST_F(AnimationChangesTest, RemovingAFreezeClosesItsGap) {
    const FreezeCase cases[] = {
        {"ends inside", {{2000, 4000}}, {{2000, 3000}}, 1},
        {"spans it", {{2000, 6000}}, {{2000, 4000}}, 1},
        {"begins inside", {{4000, 6000}}, {{3000, 4000}}, 1},
        {"wholly inside", {{3500, 4500}}, {}, 1},
        {"after it", {{6000, 7000}}, {{4000, 5000}}, 1},
        {"before it", {{1000, 2000}}, {{1000, 2000}}, 0},
    };
    for (const FreezeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(c.ranges);
        Ranges removed;
        Ranges added;
        // The time from 3 s to 5 s is cut out and what follows moves 2 s earlier. 4-6 s loses its
        // first second, and the remaining 5-6 s lands on 3-4 s.
        animations().RemoveFreezeFrame(*Freeze(Sec(3), Sec(5)), removed, added);
        EXPECT_EQ(Now(), SpansOf(c.after));
        EXPECT_EQ(removed.size(), c.removed);
    }
}

TEST_F(AnimationChangesTest, RemovingAllFreezesTakesOutTheirTime) {
    // The freezes meet at 2 s, so together they take out 1-3 s. Of a range at 2.5-4 s only 3-4 s
    // is left, which moves back by 2 s to 1-2 s.
    const std::vector<std::shared_ptr<CFreezeFrameProperty>> freezes = {Freeze(Sec(1), Sec(2)),
                                                                        Freeze(Sec(2), Sec(3))};
    const FreezeCase cases[] = {
        {"inside touching freezes", {{1500, 2500}}, {}, 1},
        {"after both", {{4000, 5000}}, {{2000, 3000}}, 1},
        {"inside one", {{1200, 1800}}, {}, 1},
        {"from inside into the free time", {{2500, 4000}}, {{1000, 2000}}, 1},
        {"before both", {{0, 500}}, {{0, 500}}, 0},
    };
    for (const FreezeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(c.ranges);
        Ranges removed;
        Ranges added;
        animations().RemoveAllFreezeFrames(freezes, removed, added);
        EXPECT_EQ(Now(), SpansOf(c.after));
        EXPECT_EQ(removed.size(), c.removed);
    }

    // Freezes with a gap between them: a range across the gap keeps the gap's time.
    const std::vector<std::shared_ptr<CFreezeFrameProperty>> apart = {Freeze(Sec(1), Sec(2)),
                                                                      Freeze(Sec(3), Sec(4))};
    Fill({{1500, 3500}});
    Ranges removed;
    Ranges added;
    // Of 1.5-3.5 s only the gap at 2-3 s is left. It moves back by the 1 s of the first freeze;
    // the second freeze lies behind it and shifts nothing.
    animations().RemoveAllFreezeFrames(apart, removed, added);
    EXPECT_EQ(Now(), SpanOf(Sec(1), Sec(2)));
}

TEST_F(AnimationChangesTest, LocatingFindsTheFreezeAtOrBeforeEachEnd) {
    const std::vector<std::shared_ptr<CFreezeFrameProperty>> freezes = {Freeze(Sec(1), Sec(2)),
                                                                        Freeze(Sec(4), Sec(5))};
    struct Case {
        ChangeSpan range;
        // The index is that of the last freeze that begins at or before this end of the range, or
        // -1 if there is none. The inside value is 1 if that freeze also covers the end, with both
        // borders counted: 1 s and 2 s are inside the freeze at 1-2 s.
        int beginIndex, beginInside, endIndex, endInside;
        // One end with a freeze at or before it is enough: 0.5-1 s has none for its begin, but its
        // end touches the first freeze.
        bool found;
    };
    const Case cases[] = {
        {{0, 500}, -1, 0, -1, 0, false},  {{1500, 3000}, 0, 1, 0, 0, true},
        {{2000, 4500}, 0, 1, 1, 1, true}, {{6000, 7000}, 1, 0, 1, 0, true},
        {{500, 1000}, -1, 0, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SpanOf(Ms(c.range.begin), Ms(c.range.end)));
        auto range = MakeRange(clip->Controller(), Ms(c.range.begin), Ms(c.range.end));
        // 9 is not an expected result in any case, so an output that the call leaves unwritten
        // shows up, also when it returns false.
        int beginIndex = 9, beginInside = 9, endIndex = 9, endInside = 9;
        EXPECT_EQ(CAnimationPropertyController::LocateInFreezeFrames(
                      freezes, *range, beginIndex, beginInside, endIndex, endInside),
                  c.found);
        EXPECT_EQ(beginIndex, c.beginIndex);
        EXPECT_EQ(beginInside, c.beginInside);
        EXPECT_EQ(endIndex, c.endIndex);
        EXPECT_EQ(endInside, c.endInside);
    }
}

TEST_F(AnimationChangesTest, AChangedFreezeLengthMovesAndStretchesRanges) {
    struct Case {
        const char* name;
        std::vector<ChangeSpan> ranges;
        int newEnd;
        std::vector<ChangeSpan> after;
    };
    const Case cases[] = {
        {"spanning the old end grows", {{4000, 7000}}, 6000, {{4000, 8000}}},
        {"after the old end moves", {{5000, 6000}}, 6000, {{6000, 7000}}},
        {"before the old end stays", {{1000, 2000}}, 6000, {{1000, 2000}}},
        {"a shorter freeze shrinks a spanning range", {{4000, 7000}}, 4000, {{4000, 6000}}},
        {"never below three frames", {{4500, 5500}}, 3000, {{4500, 4600}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(c.ranges);
        // The freeze already carries its new end when the call is made; the old end, 5 s, is
        // passed separately, and the difference gives the change in length.
        auto freeze = Freeze(Sec(3), Ms(c.newEnd));
        Ranges removed;
        Ranges added;
        // A range that begins at or after the old end moves by the change, and one that spans it
        // moves only its end. With a change of -2 s, 4.5-5.5 s would end at 3.5 s, before its own
        // begin, so it is held at three frames, which is 0.1 s.
        animations().ChangeFreezeFrameDuration(*freeze, Sec(5), removed, added);
        EXPECT_EQ(Now(), SpansOf(c.after));
    }
}

TEST_F(AnimationChangesTest, RangesFollowMovesTrimsAndSpeed) {
    clip = std::make_unique<TestElement>(1, Sec(10), Sec(20));
    animations().AddRange(MakeRange(clip->Controller(), Sec(11), Sec(12)));
    const auto range = animations().GetRanges()[0];

    // The element goes from 10 s to 12 s and takes the range along by 2 s, so the time relative to
    // the element stays 1 s.
    clip->Controller().OnElementMoved(Sec(12), Sec(22));
    EXPECT_EQ(Span(*range), SpanOf(Sec(13), Sec(14)));
    EXPECT_EQ(range->GetRelativeBegin(), Sec(1));

    // A front trim leaves the range where it is, now before the begin.
    clip->Controller().OnElementTrimmed(Sec(13, 15), Sec(22));
    EXPECT_EQ(Span(*range), SpanOf(Sec(13), Sec(14)));
    EXPECT_EQ(range->GetRelativeBegin(), CTimeStamp().Minus(Sec(0, 15)));

    clip = std::make_unique<TestElement>(1, Sec(10), Sec(20));
    animations().AddRange(MakeRange(clip->Controller(), Sec(12), Sec(14)));
    // Doubling the speed halves both the distance from the element's begin and the length: 2 s
    // after the begin becomes 1 s, and 2 s long becomes 1 s.
    clip->Controller().OnElementSpeedChanged(Sec(10), Sec(20), Sec(10), Sec(15), 1.0, 2.0, 1);
    EXPECT_EQ(Span(*animations().GetRanges()[0]), SpanOf(Sec(11), Sec(12)));
}

TEST_F(AnimationChangesTest, WithoutRangesNothingIsListed) {
    Ranges removed;
    Ranges added;
    // Fill is not called here, so the clip has no ranges. The same two lists go through each call
    // and must still be empty at the end.
    animations().InsertFreezeFrame(*Freeze(Sec(1), Sec(2)), removed, added);
    animations().RemoveFreezeFrame(*Freeze(Sec(1), Sec(2)), removed, added);
    animations().RemoveAllFreezeFrames({Freeze(Sec(1), Sec(2))}, removed, added);
    animations().ChangeFreezeFrameDuration(*Freeze(Sec(1), Sec(3)), Sec(2), removed, added);
    EXPECT_TRUE(removed.empty());
    EXPECT_TRUE(added.empty());
}

} // namespace
