#include "editing/FreezeFrameCommands.h"

#include "TimedCommandTestSupport.h"
#include "properties/AudioProperty.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FreezeFramePropertyController.h"

#include <algorithm>

namespace {

using FreezeFrame = std::shared_ptr<CFreezeFrameProperty>;

// Videos with sound: one over [0 s, 10 s] and one over [20 s, 28 s], both playing from 1 s.
class FreezeFrameCommandsTest : public TimedCommandTest {
protected:
    void SetUp() override {
        TimedCommandTest::SetUp();
        one = AddVideo(Sec(0), Sec(10), Sec(1));
        two = AddVideo(Sec(20), Sec(28), Sec(1));
        for (const auto& clip : {one, two})
            clip->GetAudioProperty()->SetEnvelopeEditing(1);
    }
    // A freeze frame made for the clip, not yet in its list.
    static FreezeFrame NewFreeze(CTElement& clip, CTimeStamp from, CTimeStamp to) {
        auto freeze =
            std::dynamic_pointer_cast<CFreezeFrameProperty>(CPropertyController::CreateProperty(
                clip.GetPropertyController(), kFreezeFrameType, -1));
        freeze->SetRange(from, to);
        return freeze;
    }
    static const FreezeFrameList& Held(const CTElement& clip) {
        return clip.GetPropertyController()->m_freezeFrameController->GetFreezeFrames();
    }
    static std::vector<std::pair<CTimeStamp, CTimeStamp>> Spans(const CTElement& clip) {
        std::vector<std::pair<CTimeStamp, CTimeStamp>> spans;
        for (const auto& freeze : Held(clip))
            spans.emplace_back(freeze->m_begin, freeze->m_end);
        return spans;
    }
    // Whether the freeze frame's two envelope points are in its clip's envelope.
    static bool PointsIn(const CTAudioStream& clip, const FreezeFrame& freeze) {
        const AudioControlPointList& points = clip.GetAudioProperty()->GetPoints();
        const auto in = [&](const std::shared_ptr<CAudioControlPoint>& point) {
            return point && std::find(points.begin(), points.end(), point) != points.end();
        };
        const bool begin = in(freeze->GetBeginControlPoint());
        EXPECT_EQ(begin, in(freeze->GetEndControlPoint())) << "the two points go together";
        return begin;
    }
    static int Editing(const CTAudioStream& clip) {
        return clip.GetAudioProperty()->IsEnvelopeEditing();
    }

    std::shared_ptr<CTVideo> one;
    std::shared_ptr<CTVideo> two;
};

TEST_F(FreezeFrameCommandsTest, FreezeFramesAddedToTwoClipsAreUndoneAndRedone) {
    const FreezeFrame first = NewFreeze(*one, Sec(4), Sec(5));
    const FreezeFrame second = NewFreeze(*two, Sec(22), Sec(24));
    auto lines = Step([&] { IssueAddFreezeFramePropertyCommand({first, second}); });
    EXPECT_EQ(lines, (std::vector<std::string>{"59"}));
    EXPECT_EQ(one->GetEnd(), Sec(11));
    EXPECT_EQ(two->GetEnd(), Sec(30));
    EXPECT_EQ(Held(*one), (FreezeFrameList{first}));
    ASSERT_NE(first->GetBeginControlPoint(), nullptr);
    EXPECT_TRUE(PointsIn(*one, first));
    EXPECT_TRUE(PointsIn(*two, second));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        lines = Undo();
        EXPECT_EQ(lines, (std::vector<std::string>{"60", "17"}));
        EXPECT_EQ(one->GetEnd(), Sec(10));
        EXPECT_EQ(two->GetEnd(), Sec(28));
        EXPECT_EQ(one->GetInternalEnd(), Sec(11));
        EXPECT_TRUE(Held(*one).empty());
        EXPECT_TRUE(Held(*two).empty());
        EXPECT_FALSE(PointsIn(*one, first));
        EXPECT_FALSE(PointsIn(*two, second));
        EXPECT_EQ(Editing(*one), 0);
        EXPECT_EQ(Editing(*two), 0);
        one->GetAudioProperty()->SetEnvelopeEditing(1);
        lines = Redo();
        EXPECT_EQ(lines, (std::vector<std::string>{"59"}));
        EXPECT_EQ(one->GetEnd(), Sec(11));
        EXPECT_EQ(two->GetEnd(), Sec(30));
        EXPECT_EQ(Held(*two), (FreezeFrameList{second}));
        EXPECT_TRUE(PointsIn(*one, first));
        EXPECT_TRUE(PointsIn(*two, second));
        EXPECT_EQ(Editing(*one), 0);
    }
}

TEST_F(FreezeFrameCommandsTest, AFreezeFrameTheListRefusesIsLeftOutOfTheCommand) {
    const FreezeFrame held = NewFreeze(*one, Sec(4), Sec(5));
    Step([&] { IssueAddFreezeFramePropertyCommand({held}); });
    const FreezeFrame same = NewFreeze(*one, Sec(4), Sec(6));
    const FreezeFrame other = NewFreeze(*two, Sec(22), Sec(23));
    Step([&] { IssueAddFreezeFramePropertyCommand({same, other}); });
    EXPECT_EQ(one->GetEnd(), Sec(11)) << "no retiming for the refused one";
    EXPECT_EQ(two->GetEnd(), Sec(29));
    EXPECT_EQ(same->GetBeginControlPoint(), nullptr);
    Undo();
    EXPECT_EQ(Held(*one), (FreezeFrameList{held}));
    EXPECT_EQ(one->GetEnd(), Sec(11));
    EXPECT_EQ(two->GetEnd(), Sec(28));
    Redo();
    EXPECT_EQ(Held(*one), (FreezeFrameList{held}));
    EXPECT_EQ(one->GetEnd(), Sec(11));
}

TEST_F(FreezeFrameCommandsTest, UndoingARemovalPutsANeighbourThatBeganAtItsEndBack) {
    const FreezeFrame removed = NewFreeze(*one, Sec(4), Sec(5));
    const FreezeFrame neighbour = NewFreeze(*one, Sec(5), Sec(6));
    Step([&] { IssueAddFreezeFramePropertyCommand({removed}); });
    Step([&] { IssueAddFreezeFramePropertyCommand({neighbour}); });
    CCommandHistory::Destroy();
    const auto spans = Spans(*one);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(one->GetEnd(), Sec(12));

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
        EXPECT_EQ(Held(*one), (FreezeFrameList{removed, neighbour}));
        EXPECT_EQ(neighbour->GetPositionInClip(), Sec(5));
        EXPECT_EQ(one->GetEnd(), Sec(12));
        EXPECT_TRUE(PointsIn(*one, removed));
        lines = Redo();
        EXPECT_EQ(lines, (std::vector<std::string>{"60", "17"}));
        EXPECT_EQ(Held(*one), (FreezeFrameList{neighbour}));
        EXPECT_EQ(neighbour->m_begin, Sec(4));
        EXPECT_EQ(one->GetEnd(), Sec(11));
        EXPECT_FALSE(PointsIn(*one, removed));
    }
}

TEST_F(FreezeFrameCommandsTest, RemoveAllTakesEveryFreezeFrameAndSparesAClipWithout) {
    FreezeFrameList three;
    for (int at : {2, 5, 8}) {
        three.push_back(NewFreeze(*one, Sec(at), Sec(at + 1)));
        Step([&] { IssueAddFreezeFramePropertyCommand({three.back()}); });
    }
    CCommandHistory::Destroy();
    const auto spans = Spans(*one);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(one->GetEnd(), Sec(13));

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
        for (const auto& freeze : three)
            EXPECT_TRUE(PointsIn(*one, freeze));
        EXPECT_EQ(two->GetEnd(), Sec(28));
        EXPECT_EQ(two->GetInternalEnd(), Sec(9));
        lines = Redo();
        EXPECT_EQ(lines, (std::vector<std::string>{"60", "17"}));
        EXPECT_TRUE(Held(*one).empty());
        EXPECT_EQ(one->GetEnd(), Sec(10));
        EXPECT_EQ(two->GetEnd(), Sec(28));
    }
}

TEST_F(FreezeFrameCommandsTest, RemoveAllOfNoClipsStillCountsAsAnEdit) {
    EXPECT_EQ(Step([] { IssueRemoveAllFreezeFramePropertiesCommand({}); }),
              (std::vector<std::string>{"60", "17"}));
    EXPECT_EQ(Undo(), (std::vector<std::string>{"59"}));
    EXPECT_EQ(Redo(), (std::vector<std::string>{"60", "17"}));
}

TEST_F(FreezeFrameCommandsTest, NewDurationsAreUndoneToEachFreezeFramesOwn) {
    const FreezeFrame first = NewFreeze(*one, Sec(2), Sec(3));
    const FreezeFrame second = NewFreeze(*one, Sec(5), Sec(5, 15));
    Step([&] { IssueAddFreezeFramePropertyCommand({first}); });
    Step([&] { IssueAddFreezeFramePropertyCommand({second}); });
    CCommandHistory::Destroy();
    const auto spans = Spans(*one);
    EXPECT_EQ(one->GetEnd(), Sec(11, 15));

    auto lines = Step([&] {
        IssueAdjustFreezeFramePropertiesDurationCommand({first, second}, Sec(2));
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"61", "17"}));
    EXPECT_EQ(Spans(*one),
              (std::vector<std::pair<CTimeStamp, CTimeStamp>>{{Sec(2), Sec(4)}, {Sec(6), Sec(8)}}));
    EXPECT_EQ(one->GetEnd(), Sec(14));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(Undo(), (std::vector<std::string>{"61", "17"}));
        EXPECT_EQ(Spans(*one), spans);
        EXPECT_EQ(one->GetEnd(), Sec(11, 15));
        EXPECT_EQ(Editing(*one), 0);
        EXPECT_EQ(Redo(), (std::vector<std::string>{"61", "17"}));
        EXPECT_EQ(one->GetEnd(), Sec(14));
        EXPECT_TRUE(PointsIn(*one, first));
    }
}

TEST_F(FreezeFrameCommandsTest, UndoGivesASpedUpClipItsExactFactorAndMediaEndBack) {
    // 1.5 times: the clip's 301 frames play 451.5 frames, rounded to 452, so the factor worked
    // out again from the spans after an undo would be 452 / 301.
    one->SetEnd(Sec(10, 1));
    auto speed = std::make_shared<CClipSpeedProperty>(one->GetPropertyController());
    speed->SetRange(one->GetBegin(), one->GetEnd());
    speed->m_speedFactor = 1.5;
    one->GetPropertyController()->AddLayerProperty(speed, -1);
    one->SetInternalEnd(Sec(1).Plus(CTElement::ScaleTimeBySpeed(Sec(10, 1), 1.5, 1)));
    const CTimeStamp internalEnd = one->GetInternalEnd();

    const FreezeFrame freeze = NewFreeze(*one, Sec(4), Sec(4, 7));
    Step([&] { IssueAddFreezeFramePropertyCommand({freeze}); });
    const double applied = speed->m_speedFactor;
    const CTimeStamp appliedEnd = one->GetInternalEnd();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Undo();
        EXPECT_EQ(speed->m_speedFactor, 1.5);
        EXPECT_EQ(one->GetInternalEnd(), internalEnd);
        EXPECT_EQ(one->GetEnd(), Sec(10, 1));
        Redo();
        EXPECT_EQ(speed->m_speedFactor, applied);
        EXPECT_EQ(one->GetInternalEnd(), appliedEnd);
    }
}

} // namespace
