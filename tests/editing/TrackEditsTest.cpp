/*
 * Tests the document's own track operations: adding, inserting and removing tracks, row heights,
 * edge trims, placing clips with their sound jobs, and caption fonts. Most run inside
 * ExpectOneStep or ExpectNoStep, which compare the whole project text; pointers and notices are
 * checked where that text would not tell the difference. Index 0 is the drop row, a virtual track
 * that stays in place, so real tracks are counted from 1. Tests that loop over cases and count
 * steps drop the shared command history between them.
 */
#include "TimelineEditTestSupport.h"
#include "controls/DpiScale.h"
#include "document/ElementFactories.h"
#include "document/MediaInfoManager.h"
#include "document/TCaption.h"

#include <algorithm>
#include <future>
#include <string>

namespace {

class TrackEditsTest : public TimelineEditTest {
protected:
    // The real tracks as letters, top to bottom: F holds a clip, E is empty.
    std::string Layout() const {
        std::string letters;
        // Skips the drop row, so "FE" stands for a document with three children.
        for (int i = 1; i < document.GetChildCount(); ++i)
            letters += At(i)->GetChildCount() > 0 ? 'F' : 'E';
        return letters;
    }
    // Replaces the real tracks by the layout's.
    void Build(const std::string& layout) {
        // Removes at index 1 until only the drop row is left, since the tracks behind move up each
        // time.
        while (document.GetChildCount() > 1)
            document.RemoveChildAt(1);
        for (const char letter : layout) {
            const auto fresh = CreateTrackElement(&document, 0);
            document.AddChild(fresh);
            if (letter == 'F')
                AddStill(*fresh, Sec(0), Sec(2));
        }
        // Comes last: entries from the case before refer to tracks that were just thrown away.
        CCommandHistory::Destroy();
    }
};

TEST_F(TrackEditsTest, AddTrackGoesBelowTheDropRowAndUndoesInOneStep) {
    const auto first = At(1);
    ExpectOneStep([&] { document.AddTrack(); });
    EXPECT_EQ(document.GetChildCount(), 5);
    EXPECT_EQ(At(2), first) << "the new track stands between the drop row and the first one";
    // The new track must be a real one; IsVirtual is what sets the drop row apart.
    EXPECT_EQ(At(1)->IsVirtual(), 0);
    EXPECT_EQ(At(0)->IsVirtual(), 1);
}

TEST_F(TrackEditsTest, InsertTrackAboveBelowAndPastTheEnd) {
    // A position past the end is brought back to the end: with the drop row and three tracks, 99
    // becomes index 4. The flag decides between notice 34 (above) and 35 (below), not where the
    // track goes.
    const struct {
        int position;
        int above;
        int at;
        int kind;
    } cases[] = {{1, 1, 1, 34}, {2, 0, 2, 35}, {99, 0, 4, 35}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        CCommandHistory::Destroy();
        // A copy of the list, so the later comparison sees the old tracks and their order.
        const auto before = document.GetChildren();
        std::vector<std::string> lines;
        // Step sits inside the operation so that it collects only the notices of the first run,
        // not those of the undo and redo rounds that follow.
        ExpectOneStep([&] { lines = Step([&] { document.InsertTrack(c.position, c.above); }); });
        EXPECT_EQ(Kinds(lines).front(), c.kind);
        ASSERT_EQ(document.GetChildCount(), 5);
        EXPECT_EQ(std::count(before.begin(), before.end(), document.GetChildAt(c.at)), 0)
            << "the new track stands at " << c.at;
        // ExpectOneStep ends in the redone state. This undo checks that the very same tracks are
        // back, and it also gives the next case its four children.
        CCommandHistory::Instance().Undo();
        EXPECT_EQ(document.GetChildren(), before);
    }
}

TEST_F(TrackEditsTest, RemoveTrackTakesItsClipsAndIgnoresAStranger) {
    const auto middle = At(2);
    AddStill(*middle, Sec(1), Sec(3));
    // A track that is not in the document and a null pointer are both ignored without a step.
    ExpectNoStep([&] { document.RemoveTrack(CreateTrackElement(&document, 0)); });
    ExpectNoStep([&] { document.RemoveTrack(nullptr); });
    ExpectOneStep([&] { document.RemoveTrack(middle); });
    EXPECT_EQ(document.IndexOfChild(middle.get()), -1);
    CCommandHistory::Instance().Undo();
    EXPECT_EQ(At(2), middle);
    // The clip goes and returns with its track; it needs no undo step of its own.
    EXPECT_EQ(middle->GetChildCount(), 1);
}

TEST_F(TrackEditsTest, RemoveAllEmptyTracksCountsTheDropRow) {
    // Empty tracks go, but one real track has to remain: "EEE" keeps one of its three. "E" is left
    // alone, because the drop row and one track are the least a document holds.
    const struct {
        const char* layout;
        const char* left;
    } cases[] = {
        {"FEEF", "FF"},
        {"EEE", "E"},
        {"FEE", "F"},
        {"EE", "E"},
        // With the drop row there are three children: the empty track goes.
        {"FE", "F"},
        {"E", "E"},
        {"F", "F"},
        {"FF", "FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        Build(c.layout);
        // A layout that stays the same must record nothing, so the expected text also decides
        // which check applies.
        const bool removes = std::string(c.layout) != c.left;
        if (removes) {
            std::vector<std::string> lines;
            ExpectOneStep([&] { lines = Step([&] { document.RemoveEmptyTracks(); }); });
            EXPECT_EQ(Kinds(lines), (std::vector<int>{33, 25})) << "one removal notice";
        } else {
            ExpectNoStep([&] { document.RemoveEmptyTracks(); });
        }
        EXPECT_EQ(Layout(), c.left);
        EXPECT_EQ(At(0)->IsVirtual(), 1) << "the drop row always stays";
    }
}

TEST_F(TrackEditsTest, TheHeightLevelSetsEveryRealRowAndNeverEntersTheHistory) {
    const int dropRow = At(0)->GetHeight();
    const int minimum = CDpiScale::ScaleXByStep(55);
    const int step = CDpiScale::ScaleYByStep(5);
    for (const auto& [level, height] : {std::pair{30, minimum}, std::pair{0, minimum + 30 * step},
                                        std::pair{20, minimum + 10 * step}}) {
        SCOPED_TRACE(level);
        // Setting the level only stores it; the rows change when ApplyTrackHeightLevel runs. Level
        // 20 is 30 - 20 = 10 steps above the minimum.
        document.SetTrackHeightFactor(level);
        const auto lines = Step([&] { document.ApplyTrackHeightLevel(); });
        EXPECT_EQ(Kinds(lines), (std::vector<int>{37}));
        for (int i = 1; i < document.GetChildCount(); ++i)
            EXPECT_EQ(At(i)->GetHeight(), height) << i;
        // The drop row keeps its own height at whatever level.
        EXPECT_EQ(At(0)->GetHeight(), dropRow);
        EXPECT_EQ(UndoCount(), 0u);
    }
}

TEST_F(TrackEditsTest, AnEdgeTrimIsRecordedOnlyWhenTheEdgeMoved) {
    for (const bool left : {true, false}) {
        SCOPED_TRACE(left ? "left edge" : "right edge");
        CCommandHistory::Destroy();
        ClearTrack();
        const auto clip = AddVideo(Sec(2), Sec(8), Sec(1));
        const CRect grip = left ? clip->GetLeftHandleRect() : clip->GetRightHandleRect();
        ASSERT_TRUE(clip->HitTestTrimHandles({grip.left + 1, grip.top + 1}));
        // The anchor has to be saved before the edge moves, as the end of the resize must tell a
        // moved edge from one that is back where it began.
        clip->SaveTrimAnchor();
        ExpectNoStep([&] { document.EndElementResize(clip); });
        // Dragged away and back again: still nothing.
        if (left)
            clip->SetBegin(Sec(2));
        else
            clip->SetEnd(Sec(8));
        ExpectNoStep([&] { document.EndElementResize(clip); });
        // A drag changes the clip directly, and only EndElementResize turns that into a command.
        // The model is taken before the edge moves, so undo has to restore the clip from before
        // the drag. On the left, begin and in point both move by 1 second; on the right, 4 seconds
        // of length from in point 1 end at 5 in the source.
        ExpectOneStep([&] {
            if (left) {
                clip->SetBegin(Sec(3));
                clip->SetInPoint(Sec(2));
            } else {
                clip->SetEnd(Sec(6));
                clip->SetInternalEnd(Sec(5));
            }
            document.EndElementResize(clip);
        });
    }
}

TEST_F(TrackEditsTest, AddedClipsCollapseEveryRowAndQueueEachSoundOnce) {
    // Hold the decode worker on a job of its own so that the ones queued here stay waiting.
    CAudioInfoDecodeService& service = document.GetMediaInfoManager()->GetAudioDecodeService();
    std::promise<void> started, release;
    // A shared future can be copied, so the job can hold its own copy by value.
    auto held = release.get_future().share();
    ASSERT_TRUE(service.Queue([&started, held] {
        started.set_value();
        held.wait();
    }));
    // Waits until the worker has really taken the job; before that it could still count as pending
    // and spoil the numbers below.
    started.get_future().wait();
    ASSERT_EQ(service.GetPendingCount(), 0u);

    // This clip stands on another track than the one that receives the new clips, which shows that
    // the collapse reaches the whole document.
    const auto expanded = AddStill(*At(2), Sec(0), Sec(2));
    expanded->GetPropertyController()->m_rowsExpanded = 1;
    // Imported before the checked operations, because a new item in the media bin would change the
    // model as well.
    CMediaInfo* movie = Import("movie.mp4");
    ASSERT_TRUE(movie);
    const auto makeVideo = [&] {
        // The clip is made without a track; the operation that places it has to give it one.
        auto clip = std::make_shared<CTVideo>(nullptr, &document, movie);
        clip->SetBegin(Sec(4));
        clip->SetEnd(Sec(6));
        return clip;
    };
    auto still = std::make_shared<CTImage>(nullptr, &document, item.get());
    still->SetBegin(Sec(6));
    still->SetEnd(Sec(8));
    ExpectOneStep([&] { document.AddElementsToTrack(At(1), {makeVideo(), still}); });
    EXPECT_EQ(expanded->ArePropertyRowsExpanded(), false) << "every row is collapsed";
    EXPECT_EQ(At(1)->GetChildCount(), 2);
    // The still has no sound to decode, and the undo and redo rounds inside ExpectOneStep have not
    // queued the video's sound again.
    EXPECT_EQ(service.GetPendingCount(), 1u) << "one job, for the video's sound";

    const int tracks = document.GetChildCount();
    // The second clip uses the same movie, so its sound already waits in the queue and the count
    // stays at 1.
    ExpectOneStep([&] { document.AddElementsOnNewTrack({makeVideo()}); });
    EXPECT_EQ(document.GetChildCount(), tracks + 1);
    EXPECT_EQ(At(1)->GetChildCount(), 1) << "the new track stands below the drop row";
    EXPECT_EQ(service.GetPendingCount(), 1u) << "that sound is queued already";

    ExpectNoStep([&] { document.AddElementsToTrack(At(1), {}); });
    // An empty list must not leave a new empty track behind.
    ExpectNoStep([&] { document.AddElementsOnNewTrack({}); });
    // The jobs must not outlive the fixture's media items.
    release.set_value();
    // Has to come after the release: until then the worker is blocked inside the held job and
    // cannot finish.
    service.Stop();
}

TEST_F(TrackEditsTest, ACaptionFontChangeIsRecordedUnlessTheFamilyStays) {
    ExpectNoStep([&] { document.EditCaptionFontType(L"Arial", L"Arial"); });
    // The test puts no caption on the tracks, so the project text need not change and
    // ExpectOneStep would not fit; the step is counted directly. Two different family names are
    // enough to record it.
    const auto lines = Step([&] { document.EditCaptionFontType(L"Arial", L"Tahoma"); });
    EXPECT_EQ(Kinds(lines), (std::vector<int>{2}));
    EXPECT_EQ(UndoCount(), 1u);
    // The newest entry stands at the back of the undo list.
    EXPECT_EQ(CCommandHistory::Instance().GetUndoList().back()->GetName(),
              L"COMMAND:EDIT_CAPTION_FONT_TYPE");
}

} // namespace
