/*
 * Checks when two transitions on either side of a cut count as partners, and how partners are
 * brought to one duration. A partner is the facing half on the neighbouring clip: the clips' times
 * must meet field by field, the neighbour must take transitions, and both halves need equal,
 * undetached keys. The lookup follows the current ranges, so tests move a clip and ask again.
 * CanPairWith and IsPairableWith answer a separate question, whether two halves match in type,
 * direction and duration. Syncing uses the partner lookup and gives both halves the shorter
 * duration.
 */
#include "TransitionTestSupport.h"

namespace {

using TransitionPairingTest = TransitionTest;

TEST_F(TransitionPairingTest, HalvesWithEqualKeysAcrossATouchingCutArePartners) {
    const Transition before = AddHalf(*a, 1, Sec(1), 10, L"2:100:1");
    const Transition after = AddHalf(*b, 0, Sec(1), 10, L"2:100:1");
    // a ends at 2 s, where b begins, so a's end half and b's begin half face each other. The
    // lookup has to give the same pair from either side.
    EXPECT_EQ(after->FindPartnerTransition(), before.get());
    EXPECT_EQ(before->FindPartnerTransition(), after.get());
    EXPECT_EQ(before->FindPartnerShared(), before->FindPartnerShared());
}

// Keys for the two halves at the cut between a and b, and whether the halves then find each other.
struct KeyCase {
    const char* name;
    const wchar_t* beforeKey; // null: no key
    // Nonzero marks the key as detached, which takes the half out of pairing even when the texts
    // are equal.
    int beforeDetached;
    const wchar_t* afterKey;
    int afterDetached;
    bool partners;
};

class TransitionKeyTest : public TransitionTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(TransitionKeyTest, OnlyExactUndetachedKeysPair) {
    const KeyCase& c = GetParam();
    const Transition before = AddHalf(*a, 1, Sec(1));
    const Transition after = AddHalf(*b, 0, Sec(1));
    // The halves are added without a key, so a null in the case leaves them with none.
    if (c.beforeKey)
        before->SetConnectionKey(CString(c.beforeKey), c.beforeDetached);
    if (c.afterKey)
        after->SetConnectionKey(CString(c.afterKey), c.afterDetached);
    // These comparisons alone would accept a wrong transition as "not partners"; the block below
    // therefore also asks for null.
    EXPECT_EQ(after->FindPartnerTransition() == before.get(), c.partners);
    EXPECT_EQ(before->FindPartnerTransition() == after.get(), c.partners);
    if (!c.partners) {
        EXPECT_EQ(after->FindPartnerTransition(), nullptr);
        EXPECT_EQ(before->FindPartnerTransition(), nullptr);
    }
}

// The texts are compared exactly: a different case or one trailing blank is enough to keep the
// halves apart. A detached or absent key on one side alone also breaks the pair, whichever side it
// is.
INSTANTIATE_TEST_SUITE_P(
    Keys, TransitionKeyTest,
    ::testing::Values(KeyCase{"Equal", L"2:5:1", 0, L"2:5:1", 0, true},
                      KeyCase{"Different", L"2:5:1", 0, L"2:6:1", 0, false},
                      KeyCase{"CaseOnly", L"a:b", 0, L"A:b", 0, false},
                      KeyCase{"TrailingBlank", L"2:5:1", 0, L"2:5:1 ", 0, false},
                      KeyCase{"BeforeDetached", L"2:5:1", 1, L"2:5:1", 0, false},
                      KeyCase{"AfterDetached", L"2:5:1", 0, L"2:5:1", 1, false},
                      KeyCase{"BeforeWithoutKey", nullptr, 0, L"2:5:1", 0, false},
                      KeyCase{"AfterWithoutKey", L"2:5:1", 0, nullptr, 0, false},
                      KeyCase{"EmptyEqualTexts", L"", 0, L"", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransitionPairingTest, OnlyTheFacingHalfOfATouchingNeighbourIsAPartner) {
    // a's begin transition does not face b.
    AddHalf(*a, 0, Sec(1), 10, L"k");
    // The key matches that of a's begin transition, so it is the position at the far end of a that
    // rules it out.
    const Transition after = AddHalf(*b, 0, Sec(1), 10, L"k");
    EXPECT_EQ(after->FindPartnerTransition(), nullptr);

    // A gap of one frame separates the clips.
    const Transition before = AddHalf(*a, 1, Sec(1), 10, L"k");
    // Shows that the pair exists before b is moved, so the null results afterwards come from the
    // gap and not from the keys.
    ASSERT_EQ(after->FindPartnerTransition(), before.get());
    b->SetRange(Sec(2, 1), Sec(6));
    EXPECT_EQ(after->FindPartnerTransition(), nullptr);
    EXPECT_EQ(before->FindPartnerTransition(), nullptr);
}

TEST_F(TransitionPairingTest, NeighboursAreFoundByFieldEqualityOfTheirTimes) {
    const Transition before = AddHalf(*a, 1, Sec(1), 10, L"k");
    const Transition after = AddHalf(*b, 0, Sec(1), 10, L"k");
    // The same instant at 25 per second is not the same time field by field.
    a->SetRange(Sec(0), CTimeStamp(2, 0, 0, 25));
    // a still ends at 2 s, but its end now carries the rate 25 while b begins at a time with the
    // rate 30, so neither side finds a neighbour.
    EXPECT_EQ(after->FindPartnerTransition(), nullptr);
    EXPECT_EQ(before->FindPartnerTransition(), nullptr);
    a->SetRange(Sec(0), Sec(2));
    // Restoring the range is enough to bring the pair back; nothing has to be connected anew.
    EXPECT_EQ(after->FindPartnerTransition(), before.get());
}

TEST_F(TransitionPairingTest, AClipThatTakesNoTransitionsIsNoNeighbour) {
    CTTrack other{nullptr};
    // The last argument, 0, makes this a clip that takes no transitions. It ends at 2 s, exactly
    // where the other clip begins.
    auto plain = std::make_shared<TransitionClip>(7, Sec(0), Sec(2), 0);
    auto clip = std::make_shared<TransitionClip>(8, Sec(2), Sec(4));
    other.AddChild(plain);
    other.AddChild(clip);
    // The half is added all the same and has the matching key, so touching times and equal keys
    // are both given and cannot explain the null results.
    AddHalf(*plain, 1, Sec(1), 10, L"k");
    const Transition after = AddHalf(*clip, 0, Sec(1), 10, L"k");
    EXPECT_EQ(clip->GetNeighbourElement(1), nullptr);
    EXPECT_EQ(after->FindPartnerTransition(), nullptr);
}

// Type, direction and duration of the half that is compared with a one-second begin transition of
// type 10.
struct PairCase {
    const char* name;
    int type;
    int direction;
    CTimeStamp duration;
    bool pairable;
};

class TransitionPairableTest : public TransitionTest,
                               public ::testing::WithParamInterface<PairCase> {};

TEST_P(TransitionPairableTest, SameTypeOppositeDirectionsAndEqualFields) {
    const PairCase& c = GetParam();
    const Transition mine = AddHalf(*b, 0, Sec(1), 10);
    // Neither half gets a key, since these checks do not depend on one.
    const Transition other = AddHalf(*a, c.direction, Sec(1), c.type);
    // The duration keeps its own fields, rate included.
    other->SetRange(CTimeStamp(0, 0, 0, c.duration.rate), c.duration);
    EXPECT_EQ(mine->CanPairWith(*other), c.pairable);
    EXPECT_EQ(mine->IsPairableWith(*other), c.pairable);
}

// The durations are compared field by field: 1 s at 25 per second is as long as 1 s at 30 but does
// not match, and neither does a difference in the thousandths alone.
INSTANTIATE_TEST_SUITE_P(
    Pairs, TransitionPairableTest,
    ::testing::Values(PairCase{"Pairable", 10, 1, Sec(1), true},
                      PairCase{"OtherType", 11, 1, Sec(1), false},
                      PairCase{"SameDirection", 10, 0, Sec(1), false},
                      PairCase{"OneFrameLonger", 10, 1, Sec(1, 1), false},
                      PairCase{"SameInstantOtherRate", 10, 1, CTimeStamp(1, 0, 0, 25), false},
                      PairCase{"Thousandths", 10, 1, CTimeStamp(1, 0, 1), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransitionPairingTest, SyncingGivesBothHalvesTheShorterDuration) {
    const Transition before = AddHalf(*a, 1, Sec(1, 15), 10, L"k");
    const Transition after = AddHalf(*b, 0, Sec(1), 10, L"k");
    // The call comes from the longer half, which gives way itself: 1 s 15 f becomes 1 s, and the
    // partner keeps its 1 s.
    before->SyncPartnerDuration();
    EXPECT_EQ(before->GetDuration(), Sec(1));
    EXPECT_EQ(before->GetEnd(), Sec(2)) << "the end transition keeps ending at its clip's end";
    EXPECT_EQ(after->GetDuration(), Sec(1));

    // Now the calling half is the shorter one, so the partner has to change. It still ends at 2 s,
    // and 20 frames back from there is 1 s 10 f.
    after->ApplyDuration(Sec(0, 20));
    after->SyncPartnerDuration();
    EXPECT_EQ(after->GetDuration(), Sec(0, 20));
    EXPECT_EQ(Range(before), std::make_pair(Sec(1, 10), Sec(2)));

    // Equal durations: the partner takes this one's, which changes nothing.
    after->SyncPartnerDuration();
    EXPECT_EQ(Range(after), std::make_pair(Sec(2), Sec(2, 20)));
    EXPECT_EQ(Range(before), std::make_pair(Sec(1, 10), Sec(2)));
}

TEST_F(TransitionPairingTest, SyncingWithoutAPartnerChangesNothing) {
    const Transition after = AddHalf(*b, 0, Sec(1), 10, L"k");
    // This half touches the cut as well, but its key differs, so the shorter duration of 10 frames
    // is not passed on.
    const Transition before = AddHalf(*a, 1, Sec(0, 10), 10, L"other");
    after->SyncPartnerDuration();
    EXPECT_EQ(after->GetDuration(), Sec(1));
    EXPECT_EQ(before->GetDuration(), Sec(0, 10));
}

TEST_F(TransitionPairingTest, ControllerSyncRunsOverBothEnds) {
    const Transition aEnd = AddHalf(*a, 1, Sec(0, 20), 10, L"ab");
    const Transition bBegin = AddHalf(*b, 0, Sec(1), 10, L"ab");
    const Transition bEnd = AddHalf(*b, 1, Sec(0, 5), 12, L"bc");
    const Transition cBegin = AddHalf(*c, 0, Sec(2), 12, L"bc");
    // One call on b settles both cuts. At 2 s a's 20 frames are shorter than b's 1 s, so b gives
    // way; at 6 s b's 5 frames are shorter than c's 2 s, so c does.
    b->Transitions().SyncPartnerDurations();
    EXPECT_EQ(bBegin->GetDuration(), Sec(0, 20));
    EXPECT_EQ(aEnd->GetDuration(), Sec(0, 20));
    EXPECT_EQ(bEnd->GetDuration(), Sec(0, 5));
    EXPECT_EQ(Range(cBegin), std::make_pair(Sec(6), Sec(6, 5)));
}

TEST_F(TransitionPairingTest, ApplyDurationPlacesEachSideAtItsEdge) {
    const Transition begin = AddHalf(*b, 0, Sec(1));
    const Transition end = AddHalf(*b, 1, Sec(1));
    // A begin transition is held at its clip's begin and grows to the right; an end transition is
    // held at the clip's end and grows to the left, so 3 s before 6 s begins at 3 s.
    begin->ApplyDuration(Sec(0, 12));
    end->ApplyDuration(Sec(3));
    EXPECT_EQ(Range(begin), std::make_pair(Sec(2), Sec(2, 12)));
    EXPECT_EQ(Range(end), std::make_pair(Sec(3), Sec(6)));
    EXPECT_EQ(begin->GetRelativeBegin(), Sec(0));
    EXPECT_EQ(begin->GetRelativeEnd(), Sec(0, 12));
    // Relative times count from the clip's begin for both sides. b begins at 2 s, so 3 s to 6 s
    // becomes 1 s to 4 s.
    EXPECT_EQ(end->GetRelativeBegin(), Sec(1));
    EXPECT_EQ(end->GetRelativeEnd(), Sec(4));
    // Hours, minutes and seconds are followed by the frames after a semicolon.
    EXPECT_EQ(end->GetDurationText(), CString(L"0:00:03;00"));
}

} // namespace
