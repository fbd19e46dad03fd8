/*
 * Follows a transition drop from preview to commit, and checks what the stored transitions do when
 * their clip moves, is trimmed or is copied. PreviewTransition makes pending halves on the target
 * clip, PreviewPartners adds the matching halves on its neighbours, and CommitPending moves a
 * clip's pending halves into lists and gives matching ones a common key text. Committed halves
 * reach their slots only through a later SetBegin or SetEnd. Direction 0 means the clip's begin, 1
 * its end and 2 both ends. Unless a test moves them, the clips a, b and c lie end to end at [0 s,
 * 2 s], [2 s, 6 s] and [6 s, 9 s].
 */
#include "TransitionTestSupport.h"
#include "document/DragKinds.h"
#include "document/TransitionLibraryStore.h"
#include "properties/ImageProperty.h"

#include <regex>
#include <string>

namespace {

// The rectangle handed to direct PreviewTransition calls; pending bars are laid out on it.
const RECT kTrack{0, 0, 1000, 40};

class TransitionControllerTest : public TransitionTest {
protected:
    // Moves the clips so that a is 1 s long before a 3 s long b: a [1 s, 2 s], b [2 s, 5 s].
    void ShortBeforeLongClip() {
        a->SetRange(Sec(1), Sec(2));
        b->SetRange(Sec(2), Sec(5));
        // c starts two seconds after b ends, so nothing touches the end of b in this arrangement.
        c->SetRange(Sec(7), Sec(9));
    }
};

TEST_F(TransitionControllerTest, TheFactoryMakesPendingTransitionsOfTheType) {
    // The 2 selects the property type and the 17 the kind of transition. The new half has neither
    // key nor range until a direction and a duration are applied.
    const auto made = std::dynamic_pointer_cast<CTransitionProperty>(
        CPropertyController::CreateProperty(&b->Controller(), 2, 17));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetType(), 2);
    EXPECT_EQ(made->GetTransitionType(), 17);
    EXPECT_EQ(made->IsPending(), 1);
    EXPECT_EQ(made->GetConnectionKey(), nullptr);
    EXPECT_EQ(made->GetBegin(), CTimeStamp());
    EXPECT_EQ(made->GetEnd(), CTimeStamp());
    // Integer division drops the counter, so the check does not depend on how many properties the
    // clip has already made.
    EXPECT_EQ(made->GetID() / 1000, 2) << "the clip's id x 1000 + the counter";
    EXPECT_EQ(made->GetName(), CString(L"Transition"));
}

// A clip without a picture has no transition controller at all, so the property controller's own
// methods must answer null instead of passing the call on.
TEST_F(TransitionControllerTest, OnlyClipsWithAPictureHaveTransitions) {
    TestElement sound{9, Sec(0), Sec(1), 0};
    EXPECT_EQ(sound.Controller().GetTransitionController(), nullptr);
    EXPECT_EQ(sound.Controller().GetTransitionAt(0), nullptr);
    EXPECT_EQ(sound.Controller().HitTestTransition(POINT{0, 0}), nullptr);
    // The drop marks the clip as a target even though there is nothing to preview on it.
    sound.Controller().PreviewTransitionDrop(1, 0, Sec(2));
    EXPECT_EQ(sound.IsDropTarget(), 1);
    EXPECT_NE(b->Controller().GetTransitionController(), nullptr);
}

// Reading and removing treat the direction differently. GetTransitionAt takes 0 as the begin and
// every other tested value as the end, whereas RemoveAt acts on exactly 0 or 1.
TEST_F(TransitionControllerTest, SlotsAnswerByDirection) {
    const Transition begin = AddHalf(*b, 0, Sec(1));
    const Transition end = AddHalf(*b, 1, Sec(1));
    CTransitionPropertyController& transitions = b->Transitions();
    EXPECT_EQ(transitions.GetTransitionAt(0), begin);
    for (int direction : {1, 2, -1, 99})
        EXPECT_EQ(transitions.GetTransitionAt(direction), end) << direction;
    EXPECT_EQ(b->Controller().GetTransitionAt(1), end);
    // With the lenient rule for reading, either value would remove the end transition; both slots
    // must stay filled.
    for (int direction : {2, -1}) {
        transitions.RemoveAt(direction);
        EXPECT_EQ(transitions.GetBegin(), begin);
        EXPECT_EQ(transitions.GetEnd(), end);
    }
    // The total is the sum of the halves that exist, and an empty slot adds nothing.
    EXPECT_EQ(transitions.GetTotalDuration(), Sec(2));
    transitions.RemoveAt(1);
    EXPECT_EQ(transitions.GetEnd(), nullptr);
    EXPECT_EQ(transitions.GetTotalDuration(), Sec(1));
    transitions.RemoveAt(0);
    EXPECT_EQ(transitions.GetBegin(), nullptr);
    EXPECT_EQ(transitions.GetTotalDuration(), Sec(0));
}

TEST_F(TransitionControllerTest, CollectingSelectingAndHitTesting) {
    const Transition begin = AddHalf(*b, 0, Sec(1));
    const Transition end = AddHalf(*b, 1, Sec(1));
    std::vector<Transition> all;
    // The last argument restricts the result to selected transitions: 0 collects all of them, 1
    // only the selected ones.
    b->CollectTransitions(all, 0);
    EXPECT_EQ(all, (std::vector<Transition>{begin, end}));

    end->SetSelected(1);
    std::vector<Transition> selected;
    b->CollectTransitions(selected, 1);
    EXPECT_EQ(selected, (std::vector<Transition>{end}));

    b->Controller().SetAllSelected(1);
    EXPECT_EQ(begin->IsSelected(), 1);
    b->Controller().SetAllSelected(0);
    EXPECT_EQ(begin->IsSelected(), 0);
    EXPECT_EQ(end->IsSelected(), 0);

    std::vector<std::shared_ptr<CPropertyBase>> properties;
    b->Controller().CollectAllProperties(properties);
    // The order is fixed: the image property first, then the begin and the end transition.
    ASSERT_EQ(properties.size(), 3u);
    EXPECT_EQ(properties[0], b->Controller().GetImageProperty());
    EXPECT_EQ(properties[1], begin);
    EXPECT_EQ(properties[2], end);

    // The view lays the bars out on the body; the bar answers the controller's hit test, the
    // handle the property controller's.
    b->Place(200, 0, 400, 40);
    b->Controller().LayoutTransitions();
    const CRect body = b->GetBodyRect();
    EXPECT_EQ(begin->GetBarRect().left, body.left);
    EXPECT_EQ(end->GetBarRect().right, body.right);
    // Twenty pixels in from the clip's edge and two down from the top is on the bar but off its
    // handle, which tells the two hit tests apart.
    const POINT middle{begin->GetBarRect().left + 20, begin->GetBarRect().top + 2};
    EXPECT_EQ(b->Transitions().HitTest(middle), begin.get());
    EXPECT_EQ(b->Controller().HitTestTransition(middle), nullptr) << "not on the handle";
    const POINT handle{begin->GetHandleRect().left + 1, begin->GetHandleRect().top + 1};
    EXPECT_EQ(b->Controller().HitTestTransition(handle), begin.get());
    const POINT endHandle{end->GetHandleRect().left + 1, end->GetHandleRect().top + 1};
    EXPECT_EQ(b->Controller().HitTestTransition(endHandle), end.get());
    // The bars cover the first and the last 100 of the body's 400 pixels, so 150 falls between
    // them.
    EXPECT_EQ(b->Transitions().HitTest(POINT{body.left + 150, body.top + 2}), nullptr);
}

// The requested two seconds are halved because a has no transition facing the cut. The resulting
// second is exactly as long as a, so the partner covers all of a while b's half takes only [2 s, 3
// s].
TEST_F(TransitionControllerTest, AStartDropBesideAShortClipHalvesAndPairs) {
    ShortBeforeLongClip();
    CTransitionPropertyController& transitions = b->Transitions();
    transitions.PreviewTransition(10, 0, Sec(2), kTrack);
    // Partners are made in a separate step that needs the pending half of b, so PreviewTransition
    // has to run first.
    transitions.PreviewPartners(10, 0);
    const Transition pending = transitions.GetPendingBegin();
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(transitions.GetPendingEnd(), nullptr);
    EXPECT_EQ(pending->IsPending(), 1);
    EXPECT_EQ(pending->GetDirection(), 0);
    EXPECT_EQ(Range(pending), std::make_pair(Sec(2), Sec(3)));
    EXPECT_EQ(pending->GetBarRect().Width(), 100) << "laid out on the track rectangle";

    const Transition partner = a->Transitions().GetPendingEnd();
    ASSERT_NE(partner, nullptr);
    EXPECT_EQ(partner->GetDirection(), 1);
    EXPECT_EQ(partner->GetTransitionType(), 10);
    EXPECT_EQ(Range(partner), std::make_pair(Sec(1), Sec(2))) << "covers the whole clip";
    EXPECT_EQ(a->Transitions().GetPendingBegin(), nullptr);
}

// The two stored halves pair up because they share the key text k. A drop on one of them changes
// the type on both sides but ignores the requested two seconds and keeps the 20 frames.
TEST_F(TransitionControllerTest, ADropOnAnExistingTransitionKeepsItsLengthAndRetypesThePair) {
    const Transition before = AddHalf(*a, 1, Sec(0, 20), 10, L"k");
    const Transition existing = AddHalf(*b, 0, Sec(0, 20), 10, L"k");
    CTransitionPropertyController& transitions = b->Transitions();
    transitions.PreviewTransition(14, 0, Sec(2), kTrack);
    transitions.PreviewPartners(14, 0);
    ASSERT_NE(transitions.GetPendingBegin(), nullptr);
    EXPECT_EQ(transitions.GetPendingBegin()->GetDuration(), Sec(0, 20));
    const Transition partner = a->Transitions().GetPendingEnd();
    ASSERT_NE(partner, nullptr);
    EXPECT_EQ(partner->GetTransitionType(), 14);
    EXPECT_EQ(partner->GetDuration(), Sec(0, 20));

    // An unpaired existing begin transition gets no partner preview.
    a->Transitions().ClearPending();
    // A different key text breaks the pair. The half on a still touches the cut, but it no longer
    // belongs to the one on b and must not be retyped with it.
    before->SetConnectionKey(CString(L"other"));
    transitions.PreviewTransition(14, 0, Sec(2), kTrack);
    transitions.PreviewPartners(14, 0);
    EXPECT_EQ(a->Transitions().GetPendingEnd(), nullptr);
}

// The four-second end transition fills b completely and leaves no room for a begin half, so the
// drop is turned into a replacement of that end transition.
TEST_F(TransitionControllerTest, AStartDropOnAClipCoveredByItsEndTransitionMakesAnEnd) {
    AddHalf(*b, 1, Sec(4));
    CTransitionPropertyController& transitions = b->Transitions();
    transitions.PreviewTransition(3, 0, Sec(2), kTrack);
    EXPECT_EQ(transitions.GetPendingBegin(), nullptr);
    ASSERT_NE(transitions.GetPendingEnd(), nullptr);
    EXPECT_EQ(transitions.GetPendingEnd()->GetDuration(), Sec(4)) << "the existing length";
    // The direction passed is still 0, but the partner follows the half that was really made. That
    // is an end half, so c is its neighbour and a gets nothing.
    transitions.PreviewPartners(3, 0);
    // c has no begin transition: the end half gets its partner there.
    ASSERT_NE(c->Transitions().GetPendingBegin(), nullptr);
    EXPECT_EQ(a->Transitions().GetPendingEnd(), nullptr);
}

// The mirror case: a begin transition that fills the clip turns an end drop into a begin half.
TEST_F(TransitionControllerTest, AnEndDropOnAClipCoveredByItsBeginTransitionMakesABegin) {
    AddHalf(*b, 0, Sec(4));
    b->Transitions().PreviewTransition(3, 1, Sec(2), kTrack);
    EXPECT_EQ(b->Transitions().GetPendingEnd(), nullptr);
    ASSERT_NE(b->Transitions().GetPendingBegin(), nullptr);
}

TEST_F(TransitionControllerTest, ABothEndsDropWithoutNeighboursOverlapsTheTwo) {
    // A track with a single clip, so there is no neighbour that could halve or limit the duration.
    CTTrack alone{nullptr};
    auto clip = std::make_shared<TransitionClip>(5, Sec(10), Sec(13));
    alone.AddChild(clip);
    CTransitionPropertyController& transitions = clip->Transitions();
    transitions.PreviewTransition(1, 2, Sec(2), kTrack);
    transitions.PreviewPartners(1, 2);
    ASSERT_NE(transitions.GetPendingBegin(), nullptr);
    ASSERT_NE(transitions.GetPendingEnd(), nullptr);
    // Both halves keep the full two seconds on a three-second clip, so they share the second from
    // 11 s to 12 s; the two sides are not fitted against each other.
    EXPECT_EQ(Range(transitions.GetPendingBegin()), std::make_pair(Sec(10), Sec(12)));
    EXPECT_EQ(Range(transitions.GetPendingEnd()), std::make_pair(Sec(11), Sec(13)));
}

// The first two flags say which stored transitions fill the clip, the last two which pending
// halves a both-ends drop should then make.
struct BothEndsCase {
    const char* name;
    bool beginCovers;
    bool endCovers;
    bool pendingBegin;
    bool pendingEnd;
};

class TransitionBothEndsTest : public TransitionControllerTest,
                               public ::testing::WithParamInterface<BothEndsCase> {};

TEST_P(TransitionBothEndsTest, CoveringTransitionsDecideTheSides) {
    const BothEndsCase& p = GetParam();
    // Four seconds is the whole length of b, which is what makes a transition a covering one here.
    if (p.beginCovers)
        AddHalf(*b, 0, Sec(4));
    if (p.endCovers)
        AddHalf(*b, 1, Sec(4));
    b->Transitions().PreviewTransition(2, 2, Sec(1), kTrack);
    EXPECT_EQ(b->Transitions().GetPendingBegin() != nullptr, p.pendingBegin);
    EXPECT_EQ(b->Transitions().GetPendingEnd() != nullptr, p.pendingEnd);
}

// A single covering transition keeps its side and suppresses the other one. When both cover, the
// end wins, so only an end half is made.
INSTANTIATE_TEST_SUITE_P(Sides, TransitionBothEndsTest,
                         ::testing::Values(BothEndsCase{"Neither", false, false, true, true},
                                           BothEndsCase{"BeginCovers", true, false, true, false},
                                           BothEndsCase{"EndCovers", false, true, false, true},
                                           BothEndsCase{"BothCover", true, true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Repeated partner previews must not pile up or swap objects, since a drag can ask for the same
// preview again and again.
TEST_F(TransitionControllerTest, ABothEndsDropSkipsNeighboursThatAlreadyHoldAPendingHalf) {
    b->Transitions().PreviewTransition(2, 2, Sec(1), kTrack);
    b->Transitions().PreviewPartners(2, 2);
    const Transition first = c->Transitions().GetPendingBegin();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(a->Transitions().GetPendingEnd(), nullptr);
    b->Transitions().PreviewPartners(2, 2);
    // Compares pointers, so even an equal new half in place of the first would fail.
    EXPECT_EQ(c->Transitions().GetPendingBegin(), first) << "not replaced";
}

// In the middle four lengths a default timestamp means that the transition is absent, so this
// table cannot describe a stored transition of zero length.
struct LimitCase {
    const char* name;
    int direction;
    CTimeStamp requested;
    CTimeStamp neighbourFar;  // the neighbour's transition on its far side (0: none)
    CTimeStamp neighbourNear; // its transition facing this clip (0: none)
    CTimeStamp ownOther;      // this clip's transition on the other side (0: none)
    CTimeStamp ownSame;       // this clip's transition on that side (0: none)
    CTimeStamp expected;
};

class TransitionLimitTest : public TransitionControllerTest,
                            public ::testing::WithParamInterface<LimitCase> {};

// b [2 s, 6 s] between a [0, 2 s] and c [6 s, 9 s].
TEST_P(TransitionLimitTest, DurationsAreLimitedByBothClips) {
    const LimitCase& p = GetParam();
    // The sides mirror: for a begin drop the neighbour is a and its facing side is its end, for an
    // end drop the neighbour is c and its facing side is its begin.
    const bool atBegin = p.direction == 0;
    TransitionClip& neighbour = atBegin ? *a : *c;
    if (p.neighbourFar != CTimeStamp())
        AddHalf(neighbour, atBegin ? 0 : 1, p.neighbourFar);
    if (p.neighbourNear != CTimeStamp())
        AddHalf(neighbour, atBegin ? 1 : 0, p.neighbourNear);
    if (p.ownOther != CTimeStamp())
        AddHalf(*b, atBegin ? 1 : 0, p.ownOther);
    if (p.ownSame != CTimeStamp())
        AddHalf(*b, p.direction, p.ownSame);
    CTimeStamp duration = p.requested;
    // The duration goes in as the request and comes back limited in the same variable.
    b->Transitions().LimitDuration(p.direction, duration);
    EXPECT_EQ(duration, p.expected);
}

// The request is first halved if the neighbour has no facing transition, then cut to the
// neighbour's free length: 3 s becomes 1 s 15 frames, and a's 2 s less 1 s 10 frames leaves 20
// frames. With a facing transition neither step applies and only b's own free length counts: 4 s
// less 2 s 15 frames leaves 1 s 15 frames. An existing transition on the same side overrides all
// of this with its own length.
INSTANTIATE_TEST_SUITE_P(
    Limits, TransitionLimitTest,
    ::testing::Values(
        LimitCase{"Halved", 0, Sec(2), {}, {}, {}, {}, Sec(1)},
        LimitCase{"HalvedInThousandths", 0, Sec(0, 1), {}, {}, {}, {}, CTimeStamp(0, 0, 500)},
        LimitCase{"ByTheNeighboursFarTransition", 0, Sec(3), Sec(1, 10), {}, {}, {}, Sec(0, 20)},
        LimitCase{"NotHalvedBesideAFacingTransition", 0, Sec(3), {}, Sec(0, 5), {}, {}, Sec(3)},
        LimitCase{"ByTheOwnOtherTransition", 0, Sec(8), {}, Sec(0, 5), Sec(2, 15), {}, Sec(1, 15)},
        LimitCase{"TheExistingLengthWins", 0, Sec(3), {}, {}, Sec(3, 29), Sec(0, 7), Sec(0, 7)},
        LimitCase{"EndHalved", 1, Sec(2), {}, {}, {}, {}, Sec(1)},
        LimitCase{"EndByTheNextClipsLength", 1, Sec(8), {}, {}, {}, {}, Sec(3)},
        LimitCase{"EndByTheNextClipsFarTransition", 1, Sec(8), Sec(2), {}, {}, {}, Sec(1)}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a neighbour nothing is halved: two seconds are cut to the clip's one second and not to
// half of the request.
TEST_F(TransitionControllerTest, ALoneClipLimitsOnlyByItsOwnLength) {
    CTTrack alone{nullptr};
    auto clip = std::make_shared<TransitionClip>(5, Sec(10), Sec(11));
    alone.AddChild(clip);
    CTimeStamp duration = Sec(2);
    clip->Transitions().LimitDuration(0, duration);
    EXPECT_EQ(duration, Sec(1));
}

TEST_F(TransitionControllerTest, CommittingPairsTheHalvesWithOneKey) {
    ShortBeforeLongClip();
    b->Transitions().PreviewTransition(10, 0, Sec(2), kTrack);
    b->Transitions().PreviewPartners(10, 0);
    const Transition mine = b->Transitions().GetPendingBegin();
    const Transition theirs = a->Transitions().GetPendingEnd();

    std::vector<Transition> replaced;
    std::vector<Transition> added;
    // Each added half gets an entry at the same index in replaced; it is null here because b had
    // no begin transition.
    b->Transitions().CommitPending(replaced, added);
    EXPECT_EQ(added, (std::vector<Transition>{mine}));
    EXPECT_EQ(replaced, (std::vector<Transition>{nullptr}));
    EXPECT_EQ(mine->IsPending(), 0);
    EXPECT_EQ(b->Transitions().GetPendingBegin(), nullptr);
    EXPECT_EQ(b->Transitions().GetBegin(), nullptr) << "the command stores it";
    ASSERT_NE(mine->GetConnectionKey(), nullptr);
    ASSERT_NE(theirs->GetConnectionKey(), nullptr);
    // Each half has its own key object and only the text is shared, so the two must be compared by
    // text and not by pointer.
    EXPECT_NE(mine->GetConnectionKey(), theirs->GetConnectionKey()) << "two key objects";
    const CString text = mine->GetConnectionKey()->m_text;
    EXPECT_EQ(theirs->GetConnectionKey()->m_text, text);
    // The committing clip's id comes first, then the tick count, then the neighbour's id. The tick
    // count may print as negative, so the pattern allows a sign.
    EXPECT_TRUE(std::regex_match(text.GetString(), std::wregex(L"2:-?[0-9]+:1")));

    // The other clip finds its half keyed and makes no new key.
    a->Transitions().CommitPending(replaced, added);
    // CommitPending appends to the lists without clearing them, which lets one command gather the
    // halves of several clips.
    EXPECT_EQ(added.size(), 2u);
    EXPECT_EQ(added[1], theirs);
    EXPECT_EQ(theirs->GetConnectionKey()->m_text, text);

    // Both halves must be in their slots before the partner search can succeed, because committing
    // leaves the slots as they were.
    b->Transitions().SetBegin(mine);
    a->Transitions().SetEnd(theirs);
    EXPECT_EQ(mine->FindPartnerTransition(), theirs.get());
}

// The old transition at index 1 belongs to the new end half at index 1, and the null at index 0
// keeps the two lists aligned. Begin halves are listed before end halves.
TEST_F(TransitionControllerTest, CommittingKeepsTheListsParallel) {
    const Transition old = AddHalf(*b, 1, Sec(1));
    b->Transitions().PreviewTransition(4, 2, Sec(1), kTrack);
    std::vector<Transition> replaced;
    std::vector<Transition> added;
    b->Transitions().CommitPending(replaced, added);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(replaced, (std::vector<Transition>{nullptr, old}));
    EXPECT_EQ(added[0]->GetDirection(), 0);
    EXPECT_EQ(added[1]->GetDirection(), 1);
    // A fresh one-second request at this cut would be halved to 15 frames, since c has no facing
    // transition; the full second therefore comes from the old one.
    EXPECT_EQ(added[1]->GetDuration(), Sec(1)) << "the existing length";
}

// A key is made only when the two pending halves at a cut agree in both length and type. Here each
// clip previews its own half and PreviewPartners is never called, so nothing makes them match.
TEST_F(TransitionControllerTest, HalvesThatDifferMakeNoKey) {
    // Both clips previewed their own halves at the common cut, of other lengths.
    b->Transitions().PreviewTransition(10, 0, Sec(1), kTrack);
    a->Transitions().PreviewTransition(10, 1, Sec(2), kTrack);
    ASSERT_NE(a->Transitions().GetPendingEnd()->GetDuration(),
              b->Transitions().GetPendingBegin()->GetDuration());
    std::vector<Transition> replaced;
    std::vector<Transition> added;
    b->Transitions().CommitPending(replaced, added);
    a->Transitions().CommitPending(replaced, added);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0]->GetConnectionKey(), nullptr);
    EXPECT_EQ(added[1]->GetConnectionKey(), nullptr);

    // Equal lengths but other types: no key either.
    b->Transitions().PreviewTransition(10, 0, Sec(2), kTrack);
    // The lengths are now equal and only the type, 11 against 10, keeps the halves apart.
    a->Transitions().PreviewTransition(11, 1, Sec(2), kTrack);
    // The clips commit in the opposite order this time, so the result does not depend on which
    // side goes first. The lists still hold the first two halves, hence the indexes 2 and 3 below.
    a->Transitions().CommitPending(replaced, added);
    b->Transitions().CommitPending(replaced, added);
    EXPECT_EQ(added[2]->GetConnectionKey(), nullptr);
    EXPECT_EQ(added[3]->GetConnectionKey(), nullptr);
}

TEST_F(TransitionControllerTest, ClearingTheDragPreviewDropsBothPendingHalves) {
    b->Controller().PreviewTransitionDrop(5, 2, Sec(1));
    EXPECT_EQ(b->IsDropTarget(), 1);
    ASSERT_NE(b->Transitions().GetPendingBegin(), nullptr);
    // The controller clears transitions only for its own drag kind, so ending a filter preview
    // must leave the pending halves in place.
    b->Controller().ClearDropPreview(kDragKindFilter);
    ASSERT_NE(b->Transitions().GetPendingBegin(), nullptr) << "another kind's preview";
    // This call goes through the clip and not its controller, and must reach the pending halves
    // all the same.
    b->ClearDropPreview(kDragKindTransition);
    EXPECT_EQ(b->Transitions().GetPendingBegin(), nullptr);
    EXPECT_EQ(b->Transitions().GetPendingEnd(), nullptr);
}

// Pending bars use the track rectangle, unlike stored bars, which LayoutTransitions places on the
// clip's body.
TEST_F(TransitionControllerTest, PreviewsAreLaidOutOnTheTrackRectangle) {
    b->Place(200, 0, 400, 40);
    const CRect track = b->GetTrackRect();
    EXPECT_EQ(b->Controller().GetTransitionPreviewRect(), track);
    b->Controller().PreviewTransitionDrop(5, 0, Sec(1));
    EXPECT_EQ(b->Transitions().GetPendingBegin()->GetBarRect().bottom, track.bottom);
}

TEST_F(TransitionControllerTest, MovesAndTrimsKeepTheTransitionsAtTheirEdges) {
    const Transition begin = AddHalf(*b, 0, Sec(1));
    const Transition end = AddHalf(*b, 1, Sec(3));
    // The clip gets its new range before the controller is told of it, both here and for the trim
    // below.
    b->SetRange(Sec(10), Sec(14));
    b->Controller().OnElementMoved(Sec(10), Sec(14));
    EXPECT_EQ(Range(begin), std::make_pair(Sec(10), Sec(11)));
    // Lengths survive a move: the end half stays three seconds long and is measured back from the
    // new end at 14 s.
    EXPECT_EQ(Range(end), std::make_pair(Sec(11), Sec(14)));

    b->SetRange(Sec(12), Sec(14));
    b->Controller().OnElementTrimmed(Sec(12), Sec(14));
    EXPECT_EQ(Range(begin), std::make_pair(Sec(12), Sec(13)));
    // The clip is now two seconds long, so the three-second half is cut to two. The begin half
    // still fits and keeps its second, although the two now overlap.
    EXPECT_EQ(Range(end), std::make_pair(Sec(12), Sec(14))) << "shortened to the clip";
}

// The copy takes over durations and not positions. The source's begin half at [2 s, 3 s] becomes
// [20 s, 21 s], and its ten frames at the end are measured back from 24 s to 23 s 20 frames.
TEST_F(TransitionControllerTest, ACopyPlacesEachDurationOnItsOwnSide) {
    // The second call sets the same text again with the detached flag, so the copy can be checked
    // for both the text and the flag.
    AddHalf(*b, 0, Sec(1), 6, L"ab")->SetConnectionKey(CString(L"ab"), 1);
    AddHalf(*b, 1, Sec(0, 10), 7, L"bc");
    TransitionClip copy{9, Sec(20), Sec(24)};
    copy.Controller().CopyFrom(b->Controller());
    const Transition begin = copy.Transitions().GetBegin();
    const Transition end = copy.Transitions().GetEnd();
    ASSERT_NE(begin, nullptr);
    ASSERT_NE(end, nullptr);
    EXPECT_NE(begin, b->Transitions().GetBegin());
    EXPECT_EQ(Range(begin), std::make_pair(Sec(20), Sec(21))) << "at the clip's begin";
    EXPECT_EQ(Range(end), std::make_pair(Sec(23, 20), Sec(24)));
    EXPECT_EQ(begin->GetTransitionType(), 6);
    EXPECT_EQ(begin->IsPending(), 0);
    EXPECT_EQ(begin->GetConnectionKey()->m_text, CString(L"ab"));
    EXPECT_EQ(begin->GetConnectionKey()->m_detached, 1);
    EXPECT_EQ(end->GetConnectionKey()->m_text, CString(L"bc"));
    EXPECT_EQ(end->GetConnectionKey()->m_detached, 0);
    // The key must be a new object; a shared one would let a change on the copy reach the source's
    // transition.
    EXPECT_NE(end->GetConnectionKey(), b->Transitions().GetEnd()->GetConnectionKey());

    // A side the source lacks is left alone.
    TransitionClip other{10, Sec(0), Sec(2)};
    // With its begin half removed below, the source has nothing for this side, so the target's own
    // half must remain while the end is still copied over.
    const Transition kept = AddHalf(other, 0, Sec(0, 3));
    b->Transitions().RemoveAt(0);
    other.Controller().CopyFrom(b->Controller());
    EXPECT_EQ(other.Transitions().GetBegin(), kept);
    ASSERT_NE(other.Transitions().GetEnd(), nullptr);
}

// A negative id keeps its sign in the text, so the key can end in a colon followed by a minus.
TEST_F(TransitionControllerTest, TheKeyTextJoinsTheTwoIdsAroundTheTickCount) {
    const CString text = CTransitionPropertyController::MakeConnectionKeyText(12, -3);
    EXPECT_TRUE(std::regex_match(text.GetString(), std::wregex(L"12:-?[0-9]+:-3")));
}

TEST_F(TransitionControllerTest, TheTooltipListsNameStartDurationAndKind) {
    // The names come from the transition library's items, made with its list window.
    CTransitionLibraryStore::Instance()->Build(nullptr);
    // One second and 15 frames back from the end of b at 6 s gives the start time 4 s 15 frames.
    const Transition half = AddHalf(*b, 1, Sec(1, 15), 10);
    EXPECT_EQ(half->GetTooltip(), CString(L"Name:        Fade\n"
                                          L"Start time:  0:00:04;15\n"
                                          L"Duration:    0:00:01;15\n"
                                          L"Media type:  Transition"));
    half->SetTransitionType(30);
    // A type that the library has no name for leaves the name empty but keeps the line: 13
    // characters of label and padding plus the line break make 14.
    EXPECT_EQ(half->GetTooltip().Left(14), CString(L"Name:        \n"));
    // The store is a single shared instance, so it is destroyed here to keep its items out of
    // later tests.
    CTransitionLibraryStore::DestroyInstance();
}

} // namespace
