#include "TestElements.h"
#include "document/ElementFactories.h"

#include <algorithm>
#include <vector>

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

// Each change of the list gives the order a stable sort by begin gives, also after a clip
// was moved without the track knowing (its list out of order in the middle).
TEST_F(TrackTest, EveryChangeLeavesTheStableSortsOrder) {
    std::vector<std::shared_ptr<CTElement>> added;
    const auto expectStableOrder = [&](const char* step) {
        std::vector<std::shared_ptr<CTElement>> expected = added;
        std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            return a->GetBegin().IsBefore(b->GetBegin());
        });
        EXPECT_EQ(track->GetChildren(), expected) << step;
    };
    for (const int begin : {5, 3, 5, 9, 0, 3, 7, 5, 12, 1}) {
        added.push_back(Add(begin, begin + 1));
        expectStableOrder("added");
    }
    // Moved without a sort: the next change puts the whole list in order again.
    track->GetChildren()[2]->SetBegin(CTimeStamp(11, 0));
    std::vector<std::shared_ptr<CTElement>> listed = track->GetChildren();
    added = listed;
    added.push_back(Add(6, 7));
    expectStableOrder("added after a move");
    track->RemoveChild(added.front());
    added.erase(added.begin());
    expectStableOrder("removed");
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
