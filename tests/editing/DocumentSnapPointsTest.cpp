/*
 * Checks the list of snap points a document builds, along with its element counts, its list of
 * clips with layers and its total track height. The snap tests put clips on tracks, call
 * RebuildSnapPoints and compare the complete list as text, so order, times, pixels and flags are
 * checked together. Times are seconds and frames, 30 frames to the second. The list is a snapshot,
 * so the tests rebuild it after changing clips, playhead or handles.
 */
#include "NotificationTestSupport.h"
#include "controls/DpiScale.h"
#include "document/AlignmentManager.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "properties/FilterProperty.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

using ElementList = CTContainer::ElementList;

// A new project (the virtual track, then "Track 1") with a second track below, at 100 % and the
// default zoom: 100 pixels a second.
class DocumentSnapPointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CDpiScale::SetScreenDpi(96, 96);
        CTimeline::GetInstance().SetZoomLevel(40);
        SetCurrentDocument(&document);
        document.NewDocument();
        document.AddChild(CreateTrackElement(&document, 0));
        // Index 0 is the virtual track, 1 is Track 1 and 2 the track added here; the tests address
        // tracks by these numbers.
        ASSERT_EQ(document.GetChildCount(), 3);
    }
    // The document is a member of the fixture and is destroyed after this call, so the global
    // pointer to it must be cleared first.
    void TearDown() override { SetCurrentDocument(nullptr); }

    // The index must be that of a track, since the cast gives null for anything else.
    CTTrack& Track(int index) {
        return *std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(index));
    }
    std::shared_ptr<NotifyTestClip> Place(int trackIndex, CTimeStamp begin, CTimeStamp end) {
        auto clip = std::make_shared<NotifyTestClip>(&document, begin, end);
        Track(trackIndex).AddChild(clip);
        clip->LayoutOnTrack(CRect(0, 0, 10000, 60));
        return clip;
    }
    // Each point as "owner time x begin-edge highlight marker".
    std::vector<std::string> Points() const {
        std::vector<std::string> out;
        for (const auto& point : document.GetSnapManager()->GetAlignments()) {
            const auto found = names.find(point->element);
            // A point without an element prints "-". A clip missing from names prints "?", so a
            // point left over from an unnamed clip makes the comparison fail instead of passing
            // unnoticed.
            const std::string owner = !point->element        ? "-"
                                      : found != names.end() ? found->second
                                                             : "?";
            out.push_back(owner + " " + std::to_string(point->time.seconds) + ":" +
                          std::to_string(point->time.frames) + " " + std::to_string(point->x) +
                          " " + std::to_string(point->beginEdge) + " " +
                          std::to_string(point->highlight) + " " + std::to_string(point->marker));
        }
        return out;
    }

    CTDocument document;
    // The addresses serve as keys only; the tests' own pointers keep the clips alive.
    std::map<const CTElement*, std::string> names;
};

TEST_F(DocumentSnapPointsTest, AnEmptyDocumentHasTheThreeMarkersOnly) {
    // With the handles coupled to the playhead all three stand at its time.
    document.SetPlayheadTime(CTimeStamp(2, 15));
    document.RebuildSnapPoints();
    // 2.5 s at 100 pixels a second: x 250.
    EXPECT_EQ(Points(), (std::vector<std::string>{"- 2:15 250 1 0 1", "- 2:15 250 1 0 1",
                                                  "- 2:15 250 1 0 1"}));
}

TEST_F(DocumentSnapPointsTest, ElementEdgesTrackByTrackThenPlayheadAndBothHandles) {
    const auto a = Place(1, CTimeStamp(3, 0), CTimeStamp(5, 0));
    const auto b = Place(1, CTimeStamp(1, 0), CTimeStamp(2, 0)); // sorted before a on its track
    const auto c = Place(2, CTimeStamp(0, 0), CTimeStamp(1, 15));
    names = {{a.get(), "a"}, {b.get(), "b"}, {c.get(), "c"}};
    // Uncoupled first, because coupled handles stand at the playhead's time and the three points
    // would be the same.
    document.SetPlayheadCoupling(0);
    document.SetPlayheadTime(CTimeStamp(4, 0));
    document.GetLeftHandle()->SetTime(CTimeStamp(1, 0));
    document.GetRightHandle()->SetTime(CTimeStamp(6, 0));
    document.RebuildSnapPoints();
    // Tracks come in document order and the clips of a track by begin time. A clip gives its begin
    // edge (flag 1), then its end (flag 0); c ends at 1:15, which is 1.5 s and so x 150.
    EXPECT_EQ(Points(), (std::vector<std::string>{
                            "b 1:0 100 1 0 0", "b 2:0 200 0 0 0", "a 3:0 300 1 0 0",
                            "a 5:0 500 0 0 0", "c 0:0 0 1 0 0", "c 1:15 150 0 0 0",
                            "- 4:0 400 1 0 1", // playhead
                            "- 1:0 100 1 0 1", // left handle
                            "- 6:0 600 1 0 1", // right handle
                        }));
}

TEST_F(DocumentSnapPointsTest, ARebuildLeavesNoPointOfThePreviousOne) {
    const auto a = Place(1, CTimeStamp(1, 0), CTimeStamp(2, 0));
    const auto b = Place(2, CTimeStamp(3, 0), CTimeStamp(4, 0));
    names = {{a.get(), "a"}, {b.get(), "b"}};
    document.RebuildSnapPoints();
    const std::vector<std::string> first = Points();
    document.RebuildSnapPoints();
    EXPECT_EQ(Points(), first) << "the same document gives the same list";

    // A drag had snapped to a point; the rebuilt points start without highlight.
    document.GetSnapManager()->GetAlignments()[0]->highlight = 1;
    Track(2).RemoveChild(b);
    // Only the begin moves: the end stays at 2:0, so the rebuilt list must pair a new x of 50 with
    // the old 200.
    a->SetBegin(CTimeStamp(0, 15));
    a->LayoutOnTrack(CRect(0, 0, 10000, 60));
    document.RebuildSnapPoints();
    EXPECT_EQ(Points(),
              (std::vector<std::string>{"a 0:15 50 1 0 0", "a 2:0 200 0 0 0", "- 0:0 0 1 0 1",
                                        "- 0:0 0 1 0 1", "- 0:0 0 1 0 1"}));
}

TEST_F(DocumentSnapPointsTest, CountsIncludeLockedTracksAndTheLayerListSkipsClipsWithout) {
    const auto onFirst = Place(1, CTimeStamp(0, 0), CTimeStamp(1, 0));
    const auto withLayer = Place(1, CTimeStamp(2, 0), CTimeStamp(3, 0));
    const auto onLocked = Place(2, CTimeStamp(0, 0), CTimeStamp(1, 0));
    const auto lockedWithLayer = Place(2, CTimeStamp(2, 0), CTimeStamp(3, 0));
    // One clip on each of the two tracks gets a filter, which puts it on the layer list; the other
    // two stay plain.
    for (const auto& clip : {withLayer, lockedWithLayer}) {
        auto filter = CPropertyController::CreateFilterProperty(&clip->Controller(), 1);
        ASSERT_TRUE(clip->Controller().AddLayerProperty(filter, -1));
    }
    EXPECT_EQ(document.GetSelectedElementCount(), 0);
    EXPECT_EQ(document.GetTotalElementCount(), 4);

    // Selected first, then the track is locked: the selection stays and still counts.
    onLocked->SetSelected(1);
    lockedWithLayer->SetSelected(1);
    withLayer->SetSelected(1);
    Track(2).SetLocked(1);
    ASSERT_EQ(onLocked->IsLocked(), 1);
    EXPECT_EQ(document.GetSelectedElementCount(), 3);
    EXPECT_EQ(document.GetTotalElementCount(), 4) << "every clip of every track";

    ElementList withLayers{onFirst}; // appended to, not replaced
    document.CollectElementsWithLayers(withLayers);
    // onFirst has no layer and is in the result only because it was there before the call;
    // lockedWithLayer shows that a lock does not keep a clip off the list.
    EXPECT_EQ(withLayers, (ElementList{onFirst, withLayer, lockedWithLayer}));
}

TEST_F(DocumentSnapPointsTest, TotalTrackHeightAddsEveryTrackTheVirtualOneIncluded) {
    Track(0).SetHeight(20);
    Track(1).SetHeight(60);
    Track(2).SetHeight(75);
    // 20 + 60 + 75 = 155. The heights differ, so a track left out shows in the sum: without the
    // virtual one it would be 135.
    EXPECT_EQ(document.GetTotalTrackHeight(), 155);
}

} // namespace
