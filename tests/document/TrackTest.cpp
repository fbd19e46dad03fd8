#include "TestElements.h"
#include "document/ElementFactories.h"

namespace {

class TrackTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        document.NewDocument();
        track = std::static_pointer_cast<CTTrack>(document.GetChildAt(1));
    }
    std::shared_ptr<TestClip> Add(int from, int to) {
        auto clip = MakeClip(&document, {from, 0}, {to, 0});
        track->AddChild(clip);
        return clip;
    }
    CTDocument document;
    std::shared_ptr<CTTrack> track;
};

TEST_F(TrackTest, FindsNeighboursAcrossGapsAndNoneAtTheEnds) {
    auto middle = Add(10, 12);
    auto last = Add(20, 30);
    auto first = Add(0, 2);
    EXPECT_EQ(track->GetNextChild(first.get()), middle);
    EXPECT_EQ(track->GetNextChild(middle.get()), last);
    EXPECT_EQ(track->GetPreviousChild(last.get()), middle);
    EXPECT_EQ(track->GetPreviousChild(first.get()), nullptr);
    EXPECT_EQ(track->GetNextChild(last.get()), nullptr);
}

TEST_F(TrackTest, PrefersTheLaterClipOnEqualTimesAndIgnoresClipsEndingAfterAHundredHours) {
    auto first = Add(0, 2);
    Add(5, 8);
    auto later = Add(5, 8);
    auto last = Add(10, 12);
    EXPECT_EQ(track->GetNextChild(first.get()), later);
    EXPECT_EQ(track->GetPreviousChild(last.get()), later);
    Add(20, 360001);
    EXPECT_EQ(track->GetNextChild(last.get()), nullptr);
}

TEST_F(TrackTest, KeepsClipsSortedByBeginWithTiesInInsertionOrder) {
    auto late = Add(9, 10);
    auto tieA = Add(3, 4);
    auto tieB = Add(3, 5);
    auto early = Add(1, 2);
    const std::vector<std::shared_ptr<CTElement>> expected = {early, tieA, tieB, late};
    EXPECT_EQ(track->GetChildren(), expected);
}

TEST_F(TrackTest, CollectsClipsInARangeOnlyOnEnabledUnlockedTracks) {
    Add(0, 2);
    auto inside = Add(3, 6);
    Add(6, 8);
    CTContainer::ElementList found;
    track->CollectInRange(found, {4, 0}, {6, 0});
    EXPECT_EQ(found, (CTContainer::ElementList{inside}));
    for (const auto& [locked, enabled] : {std::pair{1, 1}, std::pair{0, 0}}) {
        SCOPED_TRACE(locked);
        track->SetLocked(locked);
        track->SetEnabled(enabled);
        found.clear();
        track->CollectInRange(found, {0, 0}, {9, 0});
        EXPECT_TRUE(found.empty());
        EXPECT_EQ(inside->IsLocked(), locked);
        EXPECT_EQ(inside->IsEnabled(), enabled);
    }
}

TEST_F(TrackTest, WritesAnEmptyTrackWithCountZeroAndAnEmptyElementArray) {
    Json::Value object;
    track->WriteJson(object, 0);
    EXPECT_EQ(object["count"].asInt(), 0);
    EXPECT_TRUE(object["telements"].isArray());
    EXPECT_EQ(object["telements"].size(), 0u);
    EXPECT_EQ(object["index"].asInt(), 1);
    EXPECT_EQ(object["isvirtual"].asInt(), 0);
    EXPECT_FALSE(object["isdisable"].asBool());
}

TEST_F(TrackTest, ClonesAsAnEmptyOrdinaryTrackOfTheSameDocument) {
    Add(0, 1);
    track->SetName(L"Music");
    const auto clone = std::dynamic_pointer_cast<CTTrack>(track->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetDocument(), &document);
    EXPECT_EQ(clone->GetChildCount(), 0);
    EXPECT_EQ(clone->IsVirtual(), 0);
    EXPECT_NE(clone->GetName(), CString(L"Music"));
}

} // namespace
