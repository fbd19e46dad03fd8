/*
 * Runs the freeze-frame commands on two clips and checks that undo and redo bring each clip back
 * exactly. A test builds freeze frames outside the clips, issues a command through Step, Undo or
 * Redo, and compares the notices these return with literal codes. It then reads the clips through
 * the fixture's helpers: the held list, its spans, the audio envelope and the clip ends. Values
 * recorded before and after the command are compared again in two undo and redo rounds, because a
 * record that swaps its state could be right once and wrong the second time. A freeze frame makes
 * its clip longer by its own length, and the expected ends follow from that.
 */
#include "editing/FreezeFrameCommands.h"

#include "TimedCommandTestSupport.h"
#include "properties/AudioProperty.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FilterProperty.h"
#include "properties/FreezeFramePropertyController.h"
#include "properties/LayerProperty.h"

#include <algorithm>

namespace {

using FreezeFrame = std::shared_ptr<CFreezeFrameProperty>;
using AnimationList = std::vector<std::shared_ptr<CAnimationProperty>>;

// Videos with sound: one over [0 s, 10 s] and one over [20 s, 28 s], both playing from 1 s.
class FreezeFrameCommandsTest : public TimedCommandTest {
protected:
    void SetUp() override {
        TimedCommandTest::SetUp();
        one = AddVideo(Sec(0), Sec(10), Sec(1));
        two = AddVideo(Sec(20), Sec(28), Sec(1));
        // Envelope editing starts switched on for both clips, so a later reading of 0 shows that a
        // command switched it off and not that it was never on.
        for (const auto& clip : {one, two})
            clip->GetAudioProperty()->SetEnvelopeEditing(1);
    }
    // A freeze frame made for the clip, not yet in its list.
    static FreezeFrame NewFreeze(CTElement& clip, CTimeStamp from, CTimeStamp to) {
        // The factory returns a general property, so it is cast to the freeze-frame type. A null
        // result would be dereferenced by the SetRange below, so the type constant has to stay one
        // that yields a CFreezeFrameProperty.
        auto freeze =
            std::dynamic_pointer_cast<CFreezeFrameProperty>(CPropertyController::CreateProperty(
                clip.GetPropertyController(), kFreezeFrameType, -1));
        freeze->SetRange(from, to);
        return freeze;
    }
    // Gives the controller's live list and not a copy, so what a caller sees changes with the next
    // command. Comparing it with a list of the expected pointers checks both identity and order.
    static const FreezeFrameList& Held(const CTElement& clip) {
        return clip.GetPropertyController()->m_freezeFrameController->GetFreezeFrames();
    }
    // Copies the begin and end times out of the live list. A result stored before a command
    // therefore keeps the old times even when the command moves the same freeze frame objects.
    static std::vector<std::pair<CTimeStamp, CTimeStamp>> Spans(const CTElement& clip) {
        std::vector<std::pair<CTimeStamp, CTimeStamp>> spans;
        for (const auto& freeze : Held(clip))
            spans.emplace_back(freeze->m_begin, freeze->m_end);
        return spans;
    }
    // Whether the freeze frame's two envelope points are in its clip's envelope.
    static bool PointsIn(const CTAudioStream& clip, const FreezeFrame& freeze) {
        // The search compares pointers, so an equal point at the same time does not count as this
        // freeze frame's own. A null point counts as absent.
        const AudioControlPointList& points = clip.GetAudioProperty()->GetPoints();
        const auto in = [&](const std::shared_ptr<CAudioControlPoint>& point) {
            return point && std::find(points.begin(), points.end(), point) != points.end();
        };
        // Only the begin point's answer is returned. The expectation below reports a failure when
        // the end point disagrees, so one call covers both.
        const bool begin = in(freeze->GetBeginControlPoint());
        EXPECT_EQ(begin, in(freeze->GetEndControlPoint())) << "the two points go together";
        return begin;
    }
    // The envelope as "seconds:frames.thousandths=percent" per point.
    static std::vector<std::string> Envelope(const CTAudioStream& clip) {
        // Text keeps the values and leaves out the identity of the points, so envelopes from
        // different moments can be compared with ==. A point at 3 s and 5 frames with 80 percent
        // reads "3:5.0=80".
        std::vector<std::string> points;
        for (const auto& point : clip.GetAudioProperty()->GetPoints())
            points.push_back(std::to_string(point->time.seconds) + ":" +
                             std::to_string(point->time.frames) + "." +
                             std::to_string(point->time.thousandths) + "=" +
                             std::to_string(point->percent));
        return points;
    }
    // Returned as a number, since the tests compare the switch with 0.
    static int Editing(const CTAudioStream& clip) {
        return clip.GetAudioProperty()->IsEnvelopeEditing();
    }

    std::shared_ptr<CTVideo> one;
    std::shared_ptr<CTVideo> two;
};

// One command covers two clips with freezes of different lengths: 1 s takes the first from 10 s to
// 11 s, and 2 s takes the second from 28 s to 30 s. Undo has to restore ends, lists and envelopes,
// and redo has to bring back the very same freeze frame objects.
TEST_F(FreezeFrameCommandsTest, FreezeFramesAddedToTwoClipsAreUndoneAndRedone) {
    const FreezeFrame first = NewFreeze(*one, Sec(4), Sec(5));
    const FreezeFrame second = NewFreeze(*two, Sec(22), Sec(24));
    // A point after the freeze frame moves with the media behind it.
    one->GetAudioProperty()->AddControlPoint(
        one->GetAudioProperty()->MakeControlPoint(Sec(8), 60, 0, 0));
    // Taken after the extra point is added and before the command, so this is the state that undo
    // must reach. The frozen copy below is the one for redo.
    const auto envelope = Envelope(*one);
    auto lines = Step([&] { IssueAddFreezeFramePropertyCommand({first, second}); });
    const auto frozen = Envelope(*one);
    // A single notice stands for the whole command although two clips changed.
    EXPECT_EQ(lines, (std::vector<std::string>{"59"}));
    EXPECT_EQ(one->GetEnd(), Sec(11));
    EXPECT_EQ(two->GetEnd(), Sec(30));
    EXPECT_EQ(Held(*one), (FreezeFrameList{first}));
    // Stops the test if no control point was made, as the checks on the points would then have
    // nothing to look for.
    ASSERT_NE(first->GetBeginControlPoint(), nullptr);
    EXPECT_TRUE(PointsIn(*one, first));
    EXPECT_TRUE(PointsIn(*two, second));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        lines = Undo();
        EXPECT_EQ(lines, (std::vector<std::string>{"60", "17"}));
        EXPECT_EQ(one->GetEnd(), Sec(10));
        EXPECT_EQ(two->GetEnd(), Sec(28));
        // The media end is checked apart from the timeline end: the clip plays from 1 s for 10 s,
        // which gives 11 s.
        EXPECT_EQ(one->GetInternalEnd(), Sec(11));
        EXPECT_EQ(Envelope(*one), envelope);
        EXPECT_TRUE(Held(*one).empty());
        EXPECT_TRUE(Held(*two).empty());
        EXPECT_FALSE(PointsIn(*one, first));
        EXPECT_FALSE(PointsIn(*two, second));
        EXPECT_EQ(Editing(*one), 0);
        EXPECT_EQ(Editing(*two), 0);
        // Undo has just left the switch at 0. Setting it to 1 again is what lets the check after
        // the redo show that redo clears it too.
        one->GetAudioProperty()->SetEnvelopeEditing(1);
        lines = Redo();
        EXPECT_EQ(lines, (std::vector<std::string>{"59"}));
        EXPECT_EQ(one->GetEnd(), Sec(11));
        EXPECT_EQ(two->GetEnd(), Sec(30));
        EXPECT_EQ(Held(*two), (FreezeFrameList{second}));
        EXPECT_EQ(Envelope(*one), frozen);
        EXPECT_TRUE(PointsIn(*one, first));
        EXPECT_TRUE(PointsIn(*two, second));
        EXPECT_EQ(Editing(*one), 0);
    }
}

// Each clip has a 2 s begin transition and a freeze that starts 1 s into the clip, so 1 s of the
// transition is left. Both clips change in one command, and undo must give each transition its own
// 2 s back.
TEST_F(FreezeFrameCommandsTest, EachClipsTransitionsAlternateWithItsRecord) {
    // A freeze frame inside a begin transition cuts it at the freeze point.
    const auto oneBegin = AddTransition(*one, CTransitionProperty::kBegin, Sec(2));
    const auto twoBegin = AddTransition(*two, CTransitionProperty::kBegin, Sec(2));
    Step([&] {
        IssueAddFreezeFramePropertyCommand(
            {NewFreeze(*one, Sec(1), Sec(3)), NewFreeze(*two, Sec(21), Sec(23))});
    });
    EXPECT_EQ(oneBegin->GetDuration(), Sec(1));
    EXPECT_EQ(twoBegin->GetDuration(), Sec(1));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Undo();
        EXPECT_EQ(oneBegin->GetDuration(), Sec(2));
        EXPECT_EQ(twoBegin->GetDuration(), Sec(2));
        Redo();
        EXPECT_EQ(oneBegin->GetDuration(), Sec(1));
        EXPECT_EQ(twoBegin->GetDuration(), Sec(1));
    }
}

// Retiming puts new filter and animation objects in place of those behind the freeze, and does not
// edit the old ones. Undo must therefore bring back the original objects, and redo the same
// replacements as the first time, which is why pointers are compared.
TEST_F(FreezeFrameCommandsTest, ReplacedFiltersAndAnimationsAreSwappedBackAndForth) {
    CPropertyController& controller = *one->GetPropertyController();
    auto filter = CPropertyController::CreateFilterProperty(&controller, 1);
    filter->SetRange(Sec(6), Sec(8));
    controller.AddLayerProperty(filter, -1);
    auto range = std::make_shared<CAnimationProperty>(&controller, 0);
    range->SetRange(Sec(6), Sec(7));
    range->UpdateRelativeTimes();
    controller.AddAnimation(range);
    // Both lambdas read the controller anew at each call and return a list of shared pointers. The
    // stored results keep the replaced objects alive, so a later pointer comparison cannot match a
    // new object at a reused address.
    const auto layers = [&] {
        std::vector<std::shared_ptr<CLayerProperty>> out;
        controller.CollectNonSpeedLayerProperties(out);
        return out;
    };
    const auto ranges = [&] { return controller.GetAnimationController()->GetRanges(); };

    Step([&] { IssueAddFreezeFramePropertyCommand({NewFreeze(*one, Sec(4), Sec(6))}); });
    const auto movedLayers = layers();
    const auto movedRanges = ranges();
    // The sizes are asserted because the lines below index the first entry.
    ASSERT_EQ(movedLayers.size(), 1u);
    ASSERT_EQ(movedRanges.size(), 1u);
    EXPECT_NE(movedLayers[0], filter) << "the retiming replaced the filter after the freeze";
    // The freeze lasts from 4 s to 6 s, so what began at 6 s begins 2 s later, at 8 s.
    EXPECT_EQ(movedLayers[0]->m_begin, Sec(8));
    EXPECT_NE(movedRanges[0], range);
    EXPECT_EQ(movedRanges[0]->m_begin, Sec(8));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Undo();
        EXPECT_EQ(layers(), (std::vector<std::shared_ptr<CLayerProperty>>{filter}));
        EXPECT_EQ(ranges(), (AnimationList{range}));
        // The original filter still has its old begin, which shows that the retiming left it
        // untouched while it was out of the list.
        EXPECT_EQ(filter->m_begin, Sec(6));
        Redo();
        EXPECT_EQ(layers(), movedLayers);
        EXPECT_EQ(ranges(), movedRanges);
    }
}

// One command gets a freeze frame that the list does not take and one that it does. The refused
// one must add no time and get no control points, and it must stay out of the record so that undo
// does not touch the clip on its account.
TEST_F(FreezeFrameCommandsTest, AFreezeFrameTheListRefusesIsLeftOutOfTheCommand) {
    const FreezeFrame held = NewFreeze(*one, Sec(4), Sec(5));
    Step([&] { IssueAddFreezeFramePropertyCommand({held}); });
    // Begins at 4 s as the held one does; only the length differs.
    const FreezeFrame same = NewFreeze(*one, Sec(4), Sec(6));
    const FreezeFrame other = NewFreeze(*two, Sec(22), Sec(23));
    Step([&] { IssueAddFreezeFramePropertyCommand({same, other}); });
    // Had the refused 2 s been applied, the clip would end at 13 s.
    EXPECT_EQ(one->GetEnd(), Sec(11)) << "no retiming for the refused one";
    EXPECT_EQ(two->GetEnd(), Sec(29));
    EXPECT_EQ(same->GetBeginControlPoint(), nullptr);
    // Only the 1 s freeze of the second clip is taken back, from 29 s to 28 s. The held one came
    // with an earlier step and stays.
    Undo();
    EXPECT_EQ(Held(*one), (FreezeFrameList{held}));
    EXPECT_EQ(one->GetEnd(), Sec(11));
    EXPECT_EQ(two->GetEnd(), Sec(28));
    Redo();
    EXPECT_EQ(Held(*one), (FreezeFrameList{held}));
    EXPECT_EQ(one->GetEnd(), Sec(11));
}

// Two freezes touch at 5 s. Removing the first pulls the second from 5 s to 4 s, where the removed
// one began, so on undo both would claim the same begin unless the neighbour goes back to 5 s. The
// checks cover order, spans and envelope for that reason.
TEST_F(FreezeFrameCommandsTest, UndoingARemovalPutsANeighbourThatBeganAtItsEndBack) {
    const FreezeFrame removed = NewFreeze(*one, Sec(4), Sec(5));
    const FreezeFrame neighbour = NewFreeze(*one, Sec(5), Sec(6));
    Step([&] { IssueAddFreezeFramePropertyCommand({removed}); });
    Step([&] { IssueAddFreezeFramePropertyCommand({neighbour}); });
    // Clearing the history drops the two additions, so the removal is the only step that undo and
    // redo can reach.
    CCommandHistory::Destroy();
    const auto spans = Spans(*one);
    ASSERT_EQ(spans.size(), 2u);
    // The clip's 10 s plus two freezes of 1 s each.
    EXPECT_EQ(one->GetEnd(), Sec(12));
    const auto envelope = Envelope(*one);

    auto lines = Step([&] { IssueRemoveFreezeFramePropertyCommand(removed); });
    EXPECT_EQ(lines, (std::vector<std::string>{"60", "17"}));
    EXPECT_EQ(one->GetEnd(), Sec(11));
    EXPECT_EQ(Held(*one), (FreezeFrameList{neighbour}));
    EXPECT_EQ(neighbour->m_begin, Sec(4)) << "it closed up onto the removed begin";
    EXPECT_FALSE(PointsIn(*one, removed));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        lines = Undo();
        EXPECT_EQ(lines, (std::vector<std::string>{"59"}));
        EXPECT_EQ(Spans(*one), spans);
        // The order matters here: the returning freeze frame has to stand before its neighbour,
        // not at the end of the list.
        EXPECT_EQ(Held(*one), (FreezeFrameList{removed, neighbour}));
        EXPECT_EQ(neighbour->GetPositionInClip(), Sec(5));
        EXPECT_EQ(one->GetEnd(), Sec(12));
        EXPECT_EQ(Envelope(*one), envelope);
        EXPECT_TRUE(PointsIn(*one, removed));
        lines = Redo();
        EXPECT_EQ(lines, (std::vector<std::string>{"60", "17"}));
        EXPECT_EQ(Held(*one), (FreezeFrameList{neighbour}));
        EXPECT_EQ(neighbour->m_begin, Sec(4));
        EXPECT_EQ(one->GetEnd(), Sec(11));
        EXPECT_FALSE(PointsIn(*one, removed));
    }
}

// Three freezes leave one clip in a single step while a second clip without any is passed along.
// The first goes from 13 s back to 10 s, and the second must keep its end and its media end
// through each round.
TEST_F(FreezeFrameCommandsTest, RemoveAllTakesEveryFreezeFrameAndSparesAClipWithout) {
    FreezeFrameList three;
    // The times refer to the clip as already lengthened by the earlier steps. The freeze at 5 s
    // follows one frozen second and so holds the picture that stood at 4 s at first; the one at 8
    // s holds that of 6 s.
    for (int at : {2, 5, 8}) {
        three.push_back(NewFreeze(*one, Sec(at), Sec(at + 1)));
        Step([&] { IssueAddFreezeFramePropertyCommand({three.back()}); });
    }
    CCommandHistory::Destroy();
    const auto spans = Spans(*one);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(one->GetEnd(), Sec(13));
    const auto envelope = Envelope(*one);

    auto lines = Step([&] { IssueRemoveAllFreezeFramePropertiesCommand({one, two}); });
    EXPECT_EQ(lines, (std::vector<std::string>{"60", "17"}));
    EXPECT_EQ(one->GetEnd(), Sec(10));
    EXPECT_TRUE(Held(*one).empty());
    EXPECT_EQ(two->GetEnd(), Sec(28));
    for (const auto& freeze : three)
        EXPECT_FALSE(PointsIn(*one, freeze));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        lines = Undo();
        EXPECT_EQ(lines, (std::vector<std::string>{"59"}));
        EXPECT_EQ(Held(*one), three) << "in begin order";
        EXPECT_EQ(Spans(*one), spans);
        EXPECT_EQ(one->GetEnd(), Sec(13));
        EXPECT_EQ(Envelope(*one), envelope);
        for (const auto& freeze : three)
            EXPECT_TRUE(PointsIn(*one, freeze));
        EXPECT_EQ(two->GetEnd(), Sec(28));
        // The clip plays 8 s from 1 s on, so its media end stays at 9 s.
        EXPECT_EQ(two->GetInternalEnd(), Sec(9));
        lines = Redo();
        EXPECT_EQ(lines, (std::vector<std::string>{"60", "17"}));
        EXPECT_TRUE(Held(*one).empty());
        EXPECT_EQ(one->GetEnd(), Sec(10));
        EXPECT_EQ(two->GetEnd(), Sec(28));
    }
}

// An empty list still makes a command with the same notices as a real removal, and that command
// can be undone and redone.
TEST_F(FreezeFrameCommandsTest, RemoveAllOfNoClipsStillCountsAsAnEdit) {
    EXPECT_EQ(Step([] { IssueRemoveAllFreezeFramePropertiesCommand({}); }),
              (std::vector<std::string>{"60", "17"}));
    EXPECT_EQ(Undo(), (std::vector<std::string>{"59"}));
    EXPECT_EQ(Redo(), (std::vector<std::string>{"60", "17"}));
}

// Two freezes of 1 s and 15 frames both get 2 s in one step. Undo cannot use one common old
// length, as each has to return to its own.
TEST_F(FreezeFrameCommandsTest, NewDurationsAreUndoneToEachFreezeFramesOwn) {
    const FreezeFrame first = NewFreeze(*one, Sec(2), Sec(3));
    const FreezeFrame second = NewFreeze(*one, Sec(5), Sec(5, 15));
    Step([&] { IssueAddFreezeFramePropertyCommand({first}); });
    Step([&] { IssueAddFreezeFramePropertyCommand({second}); });
    CCommandHistory::Destroy();
    const auto spans = Spans(*one);
    // The clip's 10 s plus 1 s plus 15 frames.
    EXPECT_EQ(one->GetEnd(), Sec(11, 15));
    const auto envelope = Envelope(*one);

    auto lines = Step([&] {
        IssueAdjustFreezeFramePropertiesDurationCommand({first, second}, Sec(2));
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"61", "17"}));
    // The first grows by 1 s and pushes the second from 5 s to 6 s; the second then reaches 8 s.
    // The clip ends at 14 s, its own 10 s plus twice 2 s.
    EXPECT_EQ(Spans(*one),
              (std::vector<std::pair<CTimeStamp, CTimeStamp>>{{Sec(2), Sec(4)}, {Sec(6), Sec(8)}}));
    EXPECT_EQ(one->GetEnd(), Sec(14));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(Undo(), (std::vector<std::string>{"61", "17"}));
        EXPECT_EQ(Spans(*one), spans);
        EXPECT_EQ(one->GetEnd(), Sec(11, 15));
        EXPECT_EQ(Envelope(*one), envelope);
        EXPECT_EQ(Editing(*one), 0);
        EXPECT_EQ(Redo(), (std::vector<std::string>{"61", "17"}));
        EXPECT_EQ(one->GetEnd(), Sec(14));
        EXPECT_TRUE(PointsIn(*one, first));
    }
}

// The speed factor and the media end must come back from recorded values, because working them out
// from rounded frame counts gives a slightly different factor.
TEST_F(FreezeFrameCommandsTest, UndoGivesASpedUpClipItsExactFactorAndMediaEndBack) {
    // 1.5 times: the clip's 301 frames play 451.5 frames, rounded to 452, so the factor worked
    // out again from the spans after an undo would be 452 / 301.
    one->SetEnd(Sec(10, 1));
    // Made after the clip's end was moved by one frame, so that the speed range covers the whole
    // clip.
    auto speed = std::make_shared<CClipSpeedProperty>(one->GetPropertyController());
    speed->SetRange(one->GetBegin(), one->GetEnd());
    speed->m_speedFactor = 1.5;
    one->GetPropertyController()->AddLayerProperty(speed, -1);
    one->SetInternalEnd(Sec(1).Plus(CTElement::ScaleTimeBySpeed(Sec(10, 1), 1.5, 1)));
    const CTimeStamp internalEnd = one->GetInternalEnd();

    const FreezeFrame freeze = NewFreeze(*one, Sec(4), Sec(4, 7));
    Step([&] { IssueAddFreezeFramePropertyCommand({freeze}); });
    // Redo is compared with what the first run gave and not with a number fixed here, so the test
    // asks only that redo repeats it.
    const double applied = speed->m_speedFactor;
    const CTimeStamp appliedEnd = one->GetInternalEnd();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Undo();
        // An exact comparison of doubles is intended: 452 / 301 is about 1.5017, and even that
        // small drift must fail.
        EXPECT_EQ(speed->m_speedFactor, 1.5);
        EXPECT_EQ(one->GetInternalEnd(), internalEnd);
        EXPECT_EQ(one->GetEnd(), Sec(10, 1));
        Redo();
        EXPECT_EQ(speed->m_speedFactor, applied);
        EXPECT_EQ(one->GetInternalEnd(), appliedEnd);
    }
}

} // namespace
