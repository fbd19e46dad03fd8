/*
 * Exercises a timeline track through its document: how it orders its clips, finds the neighbours
 * of one, reports which clips meet a range of columns or of time, and how it is written and
 * cloned. Each test starts from a new document and puts clips on that document's second child with
 * Add. Pixel positions exist only after LayoutOnTrack, so the span tests lay the track out before
 * they query. The span queries take the track's child list and answer with half-open index ranges
 * into it.
 */
#include "TestElements.h"
#include "document/ClipSpans.h"
#include "document/ElementFactories.h"

#include <algorithm>
#include <vector>

namespace {

class TrackTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        document.NewDocument();
        // The cast is unchecked, so child 1 of a new document has to be a CTTrack. Child 0 is the
        // virtual track.
        track = std::static_pointer_cast<CTTrack>(document.GetChildAt(1));
    }
    // Times are whole seconds with zero frames. The clip is returned so that a test can compare
    // pointers with what the track answers.
    std::shared_ptr<TestClip> Add(int from, int to) {
        auto clip = MakeClip(&document, {from, 0}, {to, 0});
        track->AddChild(clip);
        return clip;
    }
    CTDocument document;
    // Declared after the document, so this reference is released before the document is destroyed.
    std::shared_ptr<CTTrack> track;
};

TEST_F(TrackTest, FindsNeighboursAcrossGapsAndNoneAtTheEnds) {
    // Added out of time order, so the neighbours must come from the clips' times and not from the
    // order of the calls.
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
    // One hundred hours are 360000 s, so this clip ends one second past the limit. It begins after
    // the last clip and would otherwise be its next neighbour.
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
    // Sorts a copy of added afresh at each step. Clips with equal begins keep the order they have
    // in added, which is what the track must reproduce.
    const auto expectStableOrder = [&](const char* step) {
        std::vector<std::shared_ptr<CTElement>> expected = added;
        std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            return a->GetBegin().IsBefore(b->GetBegin());
        });
        EXPECT_EQ(track->GetChildren(), expected) << step;
    };
    // The begins 5 and 3 repeat to make ties, 0 has to go to the front of the list and 12 to its
    // end.
    for (const int begin : {5, 3, 5, 9, 0, 3, 7, 5, 12, 1}) {
        added.push_back(Add(begin, begin + 1));
        expectStableOrder("added");
    }
    // Moved without a sort: the next change puts the whole list in order again.
    track->GetChildren()[2]->SetBegin(CTimeStamp(11, 0));
    // The begins now read 0, 1, 11, 3, 5, 5, 5, 7, 9, 12. This unsorted list becomes the new
    // baseline, because a stable sort settles ties by the order it finds.
    std::vector<std::shared_ptr<CTElement>> listed = track->GetChildren();
    added = listed;
    added.push_back(Add(6, 7));
    expectStableOrder("added after a move");
    track->RemoveChild(added.front());
    added.erase(added.begin());
    expectStableOrder("removed");
}

// The range a track's spans give holds every clip a test of each clip finds meeting the
// columns, on a track with gaps, touching clips and a long clip under shorter ones.
TEST_F(TrackTest, TheClipsMeetingColumnsAreWithinTheRangeTheSpansGive) {
    // The eight clips already stand in order of begin, so their indices are 0 to 7. The clip from
    // 1 s to 30 s has index 1 and overlaps those at 2 to 6.
    for (const auto& [from, to] :
         {std::pair{0, 2}, {2, 4}, {5, 6}, {1, 30}, {8, 9}, {12, 13}, {14, 16}, {31, 33}})
        Add(from, to);
    track->LayoutOnTrack(CRect(0, 0, 4000, 60));
    const auto& clips = track->GetChildren();
    // Both ranges are half-open: a clip whose right edge equals from, or whose left edge equals
    // to, does not meet the columns.
    const auto meets = [](const CTElement& clip, int from, int to) {
        const CRect rect = clip.GetTrackRect();
        return rect.right > from && rect.left < to;
    };
    CClipSpans spans;
    const int end = clips.back()->GetTrackRect().right + 20;
    size_t tested = 0;
    // Starting at -20 includes queries wholly left of column 0, such as -20 to -7 with width 13.
    for (int from = -20; from < end; from += 7)
        for (const int width : {1, 13, 90, 400}) {
            const auto [first, last] = spans.Meeting(clips, from, from + width);
            ASSERT_LE(first, last);
            ASSERT_LE(last, clips.size());
            for (size_t i = 0; i < clips.size(); ++i)
                if (meets(*clips[i], from, from + width)) {
                    // Checked in one direction: a clip that meets must be in the range, while the
                    // range may also hold clips that do not meet.
                    EXPECT_TRUE(i >= first && i < last)
                        << "clip " << i << " meets [" << from << ", " << from + width << ")";
                    ++tested;
                }
        }
    // Without this the test would pass even if the loops found no clip meeting any columns.
    EXPECT_GT(tested, 100u);
    // Past the long clip the range is the clips that meet, no more.
    const int last = clips.back()->GetTrackRect().left;
    EXPECT_EQ(spans.Meeting(clips, last, last + 1), (std::pair<size_t, size_t>{7, 8}))
        << "the clip from 31 s alone";
    const auto [none, noneEnd] = spans.Meeting(clips, end, end + 100);
    EXPECT_EQ(none, noneEnd) << "nothing after the last clip";
}

// A layout, a move and a clip added are seen; a list out of order is searched whole.
TEST_F(TrackTest, TheSpansFollowTheLayoutAndTheChildren) {
    auto a = Add(0, 1);
    auto b = Add(10, 11);
    const CRect row(0, 0, 4000, 60);
    track->LayoutOnTrack(row);
    CClipSpans spans;
    // One spans object serves all the queries, so whatever it keeps from an earlier call must not
    // outlive a change of the layout or the list. The query is the first column of the clip.
    const auto around = [&](const std::shared_ptr<TestClip>& clip) {
        const CRect rect = clip->GetTrackRect();
        return spans.Meeting(track->GetChildren(), rect.left, rect.left + 1);
    };
    using Range = std::pair<size_t, size_t>;
    EXPECT_EQ(around(b), (Range{1, 2}));
    b->SetBegin(CTimeStamp(20, 0));
    b->SetEnd(CTimeStamp(21, 0));
    track->LayoutOnTrack(row);
    EXPECT_EQ(around(b), (Range{1, 2})) << "the moved clip at its new place";
    // The new clip sorts between the other two, which moves b from index 1 to index 2.
    auto c = Add(15, 16);
    track->LayoutOnTrack(row);
    EXPECT_EQ(around(c), (Range{1, 2}));
    EXPECT_EQ(around(b), (Range{2, 3}));
    // Moved and laid out without the track sorting its list: every clip is a candidate.
    a->SetBegin(CTimeStamp(30, 0));
    a->SetEnd(CTimeStamp(31, 0));
    track->LayoutOnTrack(row);
    // The list still reads a, c, b with begins 30, 15 and 20, so no part of it can be ruled out by
    // order.
    EXPECT_EQ(around(c), (Range{0, 3}));
    track->SortChildren();
    EXPECT_EQ(around(a), (Range{2, 3})) << "sorted again";
}

TEST_F(TrackTest, CollectsClipsInARangeOnlyOnEnabledUnlockedTracks) {
    Add(0, 2);
    auto inside = Add(3, 6);
    Add(6, 8);
    CTContainer::ElementList found;
    // The middle clip starts before the range and is still taken, so overlap is enough. The clip
    // from 6 s only touches the range's end and is left out.
    track->CollectInRange(found, {4, 0}, {6, 0});
    EXPECT_EQ(found, (CTContainer::ElementList{inside}));
    // The first pair fails only by being locked, the second only by being disabled, so each
    // condition is tested by itself.
    for (const auto& [locked, enabled] : {std::pair{1, 1}, std::pair{0, 0}}) {
        SCOPED_TRACE(locked);
        track->SetLocked(locked);
        track->SetEnabled(enabled);
        found.clear();
        // The range covers all three clips, so an empty result can only come from the track's
        // state.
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
    // A null Json value has size 0 too, so the type is checked apart from the size.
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
    // The source track has one clip and a name, and neither is carried over to the clone.
    EXPECT_EQ(clone->GetChildCount(), 0);
    EXPECT_EQ(clone->IsVirtual(), 0);
    EXPECT_NE(clone->GetName(), CString(L"Music"));
}

} // namespace
