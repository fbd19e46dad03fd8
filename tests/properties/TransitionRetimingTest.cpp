/*
 * Checks how a clip's begin and end transitions are refitted when the clip changes length, either
 * through a speed edit or through freeze frames being added, removed or resized. The tests attach
 * transition halves with AddHalf, set the clip's new range themselves, and then call the
 * transition controller, which fits the halves to the range it finds. The order matters: the
 * controller is told about a change that the clip already shows. The freeze frame calls fill a
 * pair with the begin and end durations from before the change, and SwapDurations exchanges that
 * pair with the current durations for undo and redo. Expected values count 30 frames to the
 * second.
 */
#include "TransitionTestSupport.h"
#include "properties/FreezeFramePropertyController.h"

namespace {

using Durations = CTransitionPropertyController::DurationPair;

// Sets the interval alone; the other members keep what the default constructor gives them. The
// tests pass intervals in the clip's own time, with the clip beginning at 0.
CFreezeFrameProperty FreezeAt(CTimeStamp begin, CTimeStamp end) {
    CFreezeFrameProperty freeze;
    freeze.m_begin = begin;
    freeze.m_end = end;
    return freeze;
}

// One clip alone on its track, [0, 4 s] unless a test sets it otherwise.
class TransitionRetimingTest : public PropertyTest {
protected:
    // The base fixture is set up first, then the clip joins the track. No neighbour is added, so
    // the transitions have no partner clip to follow.
    void SetUp() override {
        PropertyTest::SetUp();
        track.AddChild(clip);
    }
    CTransitionPropertyController& Transitions() { return clip->Transitions(); }
    // The speed edit: anchors kept, the clip set to its new range, then the retiming.
    void ChangeSpeed(CTimeStamp newBegin, CTimeStamp newEnd, int keepBegin) {
        // The anchors are saved while the clip still has its old range and the halves their full
        // lengths. Saved after SetRange, they would no longer describe the state before the edit.
        Transitions().SaveAnchor();
        clip->SetRange(newBegin, newEnd);
        // The old range is written out as 0 to 4 s, so this helper suits a clip that still has its
        // starting range when the edit begins.
        clip->Controller().OnElementSpeedChanged(Sec(0), Sec(4), newBegin, newEnd, 1.0, 1.0,
                                                 keepBegin);
    }

    CTTrack track{nullptr};
    std::shared_ptr<TransitionClip> clip = std::make_shared<TransitionClip>(1, Sec(0), Sec(4));
};

// One speed edit: the lengths before it, the clip's new range, which side stays in place, and the
// ranges expected afterwards. An expected range for an absent transition is left empty and not
// compared.
struct SpeedCase {
    const char* name;
    CTimeStamp beginLength; // zero: no begin transition
    CTimeStamp endLength;   // zero: no end transition
    CTimeStamp newBegin;
    CTimeStamp newEnd;
    int keepBegin;
    std::pair<CTimeStamp, CTimeStamp> begin; // expected ranges
    std::pair<CTimeStamp, CTimeStamp> end;
};

class TransitionSpeedTest : public TransitionRetimingTest,
                            public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(TransitionSpeedTest, TransitionsFitTheNewLength) {
    const SpeedCase& p = GetParam();
    // A zero length stands for an absent transition. The null pointer then skips the comparison
    // below, while the controller still has to cope with the empty slot.
    const Transition begin =
        p.beginLength != CTimeStamp() ? AddHalf(*clip, 0, p.beginLength) : nullptr;
    const Transition end = p.endLength != CTimeStamp() ? AddHalf(*clip, 1, p.endLength) : nullptr;
    ChangeSpeed(p.newBegin, p.newEnd, p.keepBegin);
    if (begin) {
        EXPECT_EQ(Range(begin), p.begin);
    }
    if (end) {
        EXPECT_EQ(Range(end), p.end);
    }
}

// When both transitions no longer fit, the excess is split between them. Two of 2 s in a 3 s clip
// are 1 s too long, so each gives up 15 frames and they meet at 1 s 15 f, or at 2 s 15 f when the
// clip runs from 1 to 4 s. With 2 s and 1 s in 2 s 29 f, 90 frames must fit in 89: each loses half
// a frame, which puts the meeting point at 1 s 29 f and 500 thousandths. With enough room both
// keep their length and follow their own edge; a lone transition that is too long covers the whole
// clip.
INSTANTIATE_TEST_SUITE_P(
    Speeds, TransitionSpeedTest,
    ::testing::Values(
        SpeedCase{"FasterKeepingTheBegin",
                  Sec(2),
                  Sec(2),
                  Sec(0),
                  Sec(3),
                  1,
                  {Sec(0), Sec(1, 15)},
                  {Sec(1, 15), Sec(3)}},
        SpeedCase{"FasterKeepingTheEnd",
                  Sec(2),
                  Sec(2),
                  Sec(1),
                  Sec(4),
                  0,
                  {Sec(1), Sec(2, 15)},
                  {Sec(2, 15), Sec(4)}},
        SpeedCase{"OddExcessGoesMostlyToTheMovedSide",
                  Sec(2),
                  Sec(1),
                  Sec(0),
                  Sec(2, 29),
                  1,
                  {Sec(0), CTimeStamp(1, 29, 500)},
                  {CTimeStamp(1, 29, 500), Sec(2, 29)}},
        SpeedCase{"SlowerKeepingTheBegin",
                  Sec(2),
                  Sec(2),
                  Sec(0),
                  Sec(5),
                  1,
                  {Sec(0), Sec(2)},
                  {Sec(3), Sec(5)}},
        SpeedCase{"SlowerKeepingTheEnd",
                  Sec(2),
                  Sec(1),
                  Sec(-1),
                  Sec(4),
                  0,
                  {Sec(-1), Sec(1)},
                  {Sec(3), Sec(4)}},
        SpeedCase{
            "OnlyABeginCoversAShortClip", Sec(2), {}, Sec(0), Sec(1), 1, {Sec(0), Sec(1)}, {}},
        SpeedCase{"OnlyABeginKeepsItsLength", Sec(2), {}, Sec(0), Sec(8), 1, {Sec(0), Sec(2)}, {}},
        SpeedCase{"OnlyAnEnd", {}, Sec(2), Sec(0), Sec(1, 10), 1, {}, {Sec(0), Sec(1, 10)}}),
    [](const auto& info) { return std::string(info.param.name); });

// SaveAnchor is called once, before the loop, because ChangeSpeed would save again at each step.
// At 3 s the halves shrink to 1 s 15 f each and at 2 s to 1 s each. At 6 s, with the begin side
// kept, the begin transition is expected to stay at 1 s while the end one regains its 2 s.
TEST_F(TransitionRetimingTest, TheSavedLengthsOutliveSeveralSpeedSteps) {
    const Transition begin = AddHalf(*clip, 0, Sec(2));
    const Transition end = AddHalf(*clip, 1, Sec(2));
    Transitions().SaveAnchor();
    for (const CTimeStamp& length : {Sec(3), Sec(2), Sec(6)}) {
        clip->SetRange(Sec(0), length);
        // Goes to the transition controller directly with the new range, after the clip has taken
        // it, and with the begin side kept.
        Transitions().OnSpeedChanged(Sec(0), length, 1);
    }
    EXPECT_EQ(Range(begin), std::make_pair(Sec(0), Sec(1)));
    EXPECT_EQ(Range(end), std::make_pair(Sec(4), Sec(6))) << "back to the saved 2 s";
}

// A proposed speed factor and the one the controller should let through, given the transitions on
// the clip. Zero lengths again mean that the side has none.
struct FactorCase {
    const char* name;
    CTimeStamp beginLength;
    CTimeStamp endLength;
    double proposed;
    double allowed;
};

class TransitionSpeedLimitTest : public TransitionRetimingTest,
                                 public ::testing::WithParamInterface<FactorCase> {};

// The clip is 4 s, 120 frames, at speed 1.
TEST_P(TransitionSpeedLimitTest, TheFactorLeavesRoomForTheTransitions) {
    const FactorCase& p = GetParam();
    if (p.beginLength != CTimeStamp())
        AddHalf(*clip, 0, p.beginLength);
    if (p.endLength != CTimeStamp())
        AddHalf(*clip, 1, p.endLength);
    // The allowed factor can be a quotient such as 120 / 32, so the comparison tolerates the last
    // bits of a double.
    EXPECT_DOUBLE_EQ(Transitions().LimitSpeedFactor(p.proposed), p.allowed);
}

// The limit is the clip's 120 frames divided by the fewest frames it may shrink to. One transition
// needs 1 frame, giving 120; two equal ones need 2, giving 60. For unequal ones the difference
// counts too: 60 and 30 frames need 30 + 2 = 32, giving 3.75. That follows from the even split: 90
// frames cut to 32 is an excess of 58, each side loses 29, and 31 and 1 remain. A proposal at or
// below the limit comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Factors, TransitionSpeedLimitTest,
    ::testing::Values(FactorCase{"NoTransitions", {}, {}, 500.0, 500.0},
                      FactorCase{"OneTransitionAboveAFrame", Sec(1), {}, 100.0, 100.0},
                      FactorCase{"OneTransitionDownToAFrame", Sec(1), {}, 200.0, 120.0},
                      FactorCase{"EqualTransitionsAllowTwoFrames", Sec(1), Sec(1), 100.0, 60.0},
                      FactorCase{"EqualTransitionsAtTwoFrames", Sec(1), Sec(1), 60.0, 60.0},
                      FactorCase{"EqualTransitionsAboveTwoFrames", Sec(1), Sec(1), 50.0, 50.0},
                      FactorCase{"UnequalTransitions", Sec(2), Sec(1), 10.0, 120.0 / 32.0}),
    [](const auto& info) { return std::string(info.param.name); });

// The freeze frame begins at 1 s, inside the begin transition [0, 2 s], so the transition is cut
// to end there. The pair keeps the earlier 2 s, with zero for the end side that has no transition.
TEST_F(TransitionRetimingTest, AFreezeFrameInsideTheBeginTransitionCutsItAndUndoRestoresIt) {
    const Transition begin = AddHalf(*clip, 0, Sec(2));
    clip->SetRange(Sec(0), Sec(4, 15)); // the owner lengthened the clip
    Durations saved;
    Transitions().ApplyFreezeFrameAdded(FreezeAt(Sec(1), Sec(1, 15)), saved);
    EXPECT_EQ(Range(begin), std::make_pair(Sec(0), Sec(1)));
    EXPECT_EQ(saved, Durations(Sec(2), Sec(0)));

    // The swap works in place: the transition takes the stored 2 s and the pair receives the 1 s
    // it had. The same pair therefore serves the redo that follows.
    Transitions().SwapDurations(saved); // undo
    EXPECT_EQ(Range(begin), std::make_pair(Sec(0), Sec(2)));
    EXPECT_EQ(saved, Durations(Sec(1), Sec(0)));
    Transitions().SwapDurations(saved); // redo
    EXPECT_EQ(Range(begin), std::make_pair(Sec(0), Sec(1)));
}

// The freeze begins inside the end transition [2 s, 4 s]. Its begin of 2 s 29 f 500 counts as 3 s,
// so 1 s of the transition lies behind it, and that second now runs from the freeze's end at 4 s
// to the clip's new end at 5 s.
TEST_F(TransitionRetimingTest, AFreezeFrameInsideTheEndTransitionKeepsItsTailAtTheNewEnd) {
    const Transition end = AddHalf(*clip, 1, Sec(2)); // [2 s, 4 s]
    clip->SetRange(Sec(0), Sec(5));
    Durations saved;
    // Thousandths of 500 and more round up to the next frame.
    Transitions().ApplyFreezeFrameAdded(FreezeAt(CTimeStamp(2, 29, 500), Sec(4)), saved);
    EXPECT_EQ(Range(end), std::make_pair(Sec(4), Sec(5)));
    EXPECT_EQ(saved, Durations(Sec(0), Sec(2)));
}

// Here the thousandths are 499, so the begin rounds down to 2 s and the freeze lasts one second.
// It lies after the begin transition [0, 1 s] and before the end one, which keeps its second and
// moves from [3 s, 4 s] to [4 s, 5 s].
TEST_F(TransitionRetimingTest, AFreezeFrameBeforeTheEndTransitionMovesIt) {
    const Transition begin = AddHalf(*clip, 0, Sec(1));
    const Transition end = AddHalf(*clip, 1, Sec(1));
    clip->SetRange(Sec(0), Sec(5));
    Durations saved;
    Transitions().ApplyFreezeFrameAdded(FreezeAt(CTimeStamp(2, 0, 499), Sec(3)), saved);
    EXPECT_EQ(Range(begin), std::make_pair(Sec(0), Sec(1)));
    EXPECT_EQ(Range(end), std::make_pair(Sec(4), Sec(5)));
}

// One removal: the freeze's interval in the time of the 6 s clip, before the gap closes, and the
// ranges expected after it.
struct RemovedCase {
    const char* name;
    CTimeStamp freezeBegin;
    CTimeStamp freezeEnd;
    std::pair<CTimeStamp, CTimeStamp> begin; // after; the clip goes from 0 to 6 s less the gap
    std::pair<CTimeStamp, CTimeStamp> end;
};

class TransitionFreezeRemovedTest : public TransitionRetimingTest,
                                    public ::testing::WithParamInterface<RemovedCase> {};

// The 6 s clip has a 2 s begin transition and a 3 s end transition [3 s, 6 s].
TEST_P(TransitionFreezeRemovedTest, TransitionsLoseThePartTheyCovered) {
    const RemovedCase& p = GetParam();
    clip->SetRange(Sec(0), Sec(6));
    const Transition begin = AddHalf(*clip, 0, Sec(2));
    const Transition end = AddHalf(*clip, 1, Sec(3));
    // The clip is shortened by the freeze's length before the controller is called. For a freeze
    // from 4 to 5 s it ends at 5 s.
    clip->SetRange(Sec(0), Sec(6).Minus(p.freezeEnd.Minus(p.freezeBegin)));
    Durations saved;
    Transitions().ApplyFreezeFrameRemoved(FreezeAt(p.freezeBegin, p.freezeEnd), saved);
    // Both old durations are handed back in each case, including a side that the removal leaves
    // alone, so the swap below can restore both without knowing which one was cut.
    EXPECT_EQ(saved, Durations(Sec(2), Sec(3)));
    EXPECT_EQ(Range(begin), p.begin);
    EXPECT_EQ(Range(end), p.end);
    Transitions().SwapDurations(saved);
    EXPECT_EQ(begin->GetDuration(), Sec(2));
    EXPECT_EQ(end->GetDuration(), Sec(3));
}

// A transition loses the overlap between itself and the freeze. For [2 s 15 f, 3 s 15 f] the end
// transition [3 s, 6 s] overlaps by 15 frames, so 2 s 15 f remain before the new end at 5 s. For
// [1 s, 2 s 10 f] the begin transition loses its second half and keeps 1 s; the end one keeps its
// 3 s and moves back with the clip's end to 4 s 20 f.
INSTANTIATE_TEST_SUITE_P(
    Removals, TransitionFreezeRemovedTest,
    ::testing::Values(
        RemovedCase{"InsideTheEnd", Sec(4), Sec(5), {Sec(0), Sec(2)}, {Sec(3), Sec(5)}},
        RemovedCase{
            "AcrossTheEndsBegin", Sec(2, 15), Sec(3, 15), {Sec(0), Sec(2)}, {Sec(2, 15), Sec(5)}},
        RemovedCase{"EndingInsideTheBegin",
                    Sec(1),
                    Sec(1, 15),
                    {Sec(0), Sec(1, 15)},
                    {Sec(2, 15), Sec(5, 15)}},
        RemovedCase{
            "BeyondTheBeginsEnd", Sec(1), Sec(2, 10), {Sec(0), Sec(1)}, {Sec(1, 20), Sec(4, 20)}}),
    [](const auto& info) { return std::string(info.param.name); });

// The two freezes take 15 frames and 1 s, so the clip goes from 8 s to 6 s 15 f. The begin
// transition loses the whole first freeze and the 15 frames of the second that it reached into: 3
// s 15 f becomes 2 s 15 f. The end transition overlapped neither and keeps its 2 s.
TEST_F(TransitionRetimingTest, RemovingEveryFreezeFrameMovesTheInnerEdgesBack) {
    clip->SetRange(Sec(0), Sec(8));
    const Transition begin = AddHalf(*clip, 0, Sec(3, 15)); // edge 3 s 15 f, inside the second
    const Transition end = AddHalf(*clip, 1, Sec(2));       // edge 6 s, after both
    const CTransitionPropertyController::FreezeFrames freezes{
        std::make_shared<CFreezeFrameProperty>(FreezeAt(Sec(1), Sec(1, 15))),
        std::make_shared<CFreezeFrameProperty>(FreezeAt(Sec(3), Sec(4)))};
    clip->SetRange(Sec(0), Sec(6, 15));
    Durations saved;
    Transitions().ApplyAllFreezeFramesRemoved(freezes, saved);
    EXPECT_EQ(saved, Durations(Sec(3, 15), Sec(2)));
    EXPECT_EQ(Range(begin), std::make_pair(Sec(0), Sec(2, 15)));
    EXPECT_EQ(Range(end), std::make_pair(Sec(4, 15), Sec(6, 15)));
}

// The search gives the last freeze frame that begins at or before the edge, and tells whether the
// edge lies within it. An edge at 1 s is inside the first, as the begin belongs to the interval; 2
// s 10 f, between the two, still gives the first but not inside; an edge before the first finds
// nothing.
TEST_F(TransitionRetimingTest, FindingTheFreezeFrameAtAnEdge) {
    const CTransitionPropertyController::FreezeFrames freezes{
        std::make_shared<CFreezeFrameProperty>(FreezeAt(Sec(1), Sec(2))),
        std::make_shared<CFreezeFrameProperty>(FreezeAt(Sec(3), Sec(4)))};
    struct Case {
        CTimeStamp edge;
        bool found;
        int index;
        bool inside;
    };
    for (const Case& c : {Case{Sec(0, 10), false, -1, false}, Case{Sec(1), true, 0, true},
                          Case{Sec(2, 10), true, 0, false}, Case{Sec(3, 5), true, 1, true},
                          Case{Sec(9), true, 1, false}}) {
        SCOPED_TRACE(c.edge.Key());
        int index = -1;
        bool inside = false;
        EXPECT_EQ(CTransitionPropertyController::FindFreezeFramesInTransition(freezes, c.edge,
                                                                              index, inside),
                  c.found);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(inside, c.inside);
    }
}

TEST_F(TransitionRetimingTest, ResizingAFreezeFrameMovesOnlyTheEndTransition) {
    clip->SetRange(Sec(0), Sec(6));
    const Transition begin = AddHalf(*clip, 0, Sec(2));
    const Transition end = AddHalf(*clip, 1, Sec(2)); // [4 s, 6 s]
    // [1 s, 3 s] grows to [1 s, 3 s 15 f]: the end transition, after it, moves by 15 frames.
    clip->SetRange(Sec(0), Sec(6, 15));
    Durations saved;
    // The freeze frame carries its new end, and the old end of 3 s is passed beside it; the
    // difference of 15 frames is how far a later transition has to move.
    Transitions().ApplyFreezeFrameResized(FreezeAt(Sec(1), Sec(3, 15)), Sec(3), saved);
    EXPECT_EQ(Range(begin), std::make_pair(Sec(0), Sec(2)));
    EXPECT_EQ(Range(end), std::make_pair(Sec(4, 15), Sec(6, 15)));
    EXPECT_EQ(saved, Durations(Sec(2), Sec(2)));

    // [4 s 5 f, 5 s] ends later; the end transition began inside it and now begins at its end.
    clip->SetRange(Sec(0), Sec(7));
    // The end transition stood at [4 s 15 f, 6 s 15 f], so its begin was inside the freeze. Pushed
    // to the freeze's new end, it is left with 1 s 20 f before the clip's end at 7 s.
    Transitions().ApplyFreezeFrameResized(FreezeAt(Sec(4, 5), Sec(5, 10)), Sec(5), saved);
    EXPECT_EQ(Range(end), std::make_pair(Sec(5, 10), Sec(7)));

    // Beginning before the interval, it only follows the clip's end.
    clip->SetRange(Sec(0), Sec(7, 5));
    Transitions().ApplyFreezeFrameResized(FreezeAt(Sec(6), Sec(6, 10)), Sec(6, 5), saved);
    EXPECT_EQ(Range(end), std::make_pair(Sec(5, 10), Sec(7, 5)));
    // The pair is overwritten by each call, so it now holds the durations from just before the
    // last resize. The swap brings back 1 s 20 f, not the 2 s of the start.
    Transitions().SwapDurations(saved);
    EXPECT_EQ(end->GetDuration(), Sec(1, 20));
}

} // namespace
