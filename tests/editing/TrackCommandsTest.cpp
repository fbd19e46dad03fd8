/*
 * Issues the track commands directly and checks the document, the command history and the notices
 * an observer receives. Step, Undo and Redo return the notices of one action, and Kinds reduces
 * them to their numbers, so both the choice and the order of the notices are fixed. Adding,
 * inserting, removing, enabling and locking can be undone; height changes apply at once and stay
 * out of the history. Tracks are compared by pointer, because undo and redo have to bring back the
 * same objects and not copies.
 */
#include "editing/TrackCommands.h"

#include "TimedCommandTestSupport.h"
#include "controls/DpiScale.h"
#include "document/ElementFactories.h"

namespace {

class TrackCommandsTest : public ThreeTrackCommandTest {
protected:
    // The track belongs to no position yet; the command under test puts it into the document.
    std::shared_ptr<CTTrack> Fresh() { return CreateTrackElement(&document, 0); }
    static CCommandHistory& History() { return CCommandHistory::Instance(); }
};

TEST_F(TrackCommandsTest, AddInsertAndRemoveOneTrackEachUndoInPlace) {
    const int tracks = document.GetChildCount();
    const auto added = Fresh();
    auto lines = Step([&] { IssueTrackAddCommand(added); });
    // Undo announces itself as the opposite edit: adding sends 32, taking the track out again
    // sends 33, and a redo sends 32 once more.
    EXPECT_EQ(Kinds(lines), (std::vector<int>{32, 25}));
    EXPECT_EQ(At(1), added) << "a new track goes directly below the drop row";
    EXPECT_EQ(Kinds(Undo()), (std::vector<int>{33, 25}));
    EXPECT_EQ(document.GetChildCount(), tracks);
    EXPECT_EQ(Kinds(Redo()), (std::vector<int>{32, 25}));
    EXPECT_EQ(At(1), added) << "the same track comes back";

    const auto below = Fresh();
    // The position is the index the new track ends up at, whatever the last argument says; that
    // flag only shows in the notice, 35 for 0 and 34 for 1.
    lines = Step([&] { IssueTrackInsertCommand(below, 3, 0); });
    EXPECT_EQ(Kinds(lines), (std::vector<int>{35, 25}));
    EXPECT_EQ(At(3), below);
    const auto above = Fresh();
    lines = Step([&] { IssueTrackInsertCommand(above, 2, 1); });
    EXPECT_EQ(Kinds(lines), (std::vector<int>{34, 25}));
    EXPECT_EQ(At(2), above);
    EXPECT_EQ(Kinds(Undo()), (std::vector<int>{33, 25}));
    // The insertion at 2 had pushed this track to 4; undoing it brings the track back to 3.
    EXPECT_EQ(At(3), below);

    const auto middle = At(2);
    // The command takes the track together with its index, and undo relies on that index to put it
    // back.
    lines = Step([&] { IssueTrackRemoveCommand(middle, 2); });
    EXPECT_EQ(Kinds(lines), (std::vector<int>{33, 25}));
    EXPECT_EQ(document.IndexOfChild(middle.get()), -1);
    Undo();
    EXPECT_EQ(At(2), middle) << "the removed track returns where it stood";
}

TEST_F(TrackCommandsTest, RefusedInsertSendsNothingAndStillUndoes) {
    const auto track = Fresh();
    // Clears the modified flag and the notices gathered so far, so that the checks below see the
    // refused insertion alone.
    document.SetModified(0);
    observer.Take();
    IssueTrackInsertCommand(track, -1, 0);
    EXPECT_TRUE(observer.Take().empty()) << "the refused insertion announces nothing";
    EXPECT_EQ(document.IsModified(), 0);
    EXPECT_EQ(History().GetUndoCount(), 1u) << "the command is kept all the same";
    // Undo runs its removal, which the document refuses in turn: nothing again.
    History().Undo();
    EXPECT_TRUE(observer.Take().empty());
    EXPECT_EQ(document.IsModified(), 0);
    // Even the refused removal moves the command over to the redo side.
    EXPECT_EQ(History().GetRedoCount(), 1u);
}

TEST_F(TrackCommandsTest, RemovingNonAdjacentEmptyTracksPutsThemBackInPlace) {
    // Positions 1 to 5, of which 2, 4 and 5 stay empty.
    document.InsertChildAt(Fresh(), 4);
    document.InsertChildAt(Fresh(), 5);
    AddVideo(Sec(0), Sec(2)); // on the fixture's track, now at 3
    At(1)->AddChild(std::make_shared<CTVideo>(At(1).get(), &document, video.get()));
    // These indices count from before the removal. Once 2 is gone, the track from 4 stands at 3,
    // so the positions cannot simply be worked through from the front as they stand.
    const std::vector<int> positions{2, 4, 5};
    TrackList tracks;
    int heights = 0;
    for (int position : positions) {
        tracks.push_back(At(position));
        heights += At(position)->GetHeight();
    }
    const int count = document.GetChildCount();
    auto lines = Step([&] { IssueTracksRemoveCommand(tracks, positions); });
    // Three tracks go with a single notice that carries their total height, not with one notice
    // for each.
    EXPECT_EQ(lines.front(), "33 value=" + std::to_string(heights)) << "the heights summed";
    EXPECT_EQ(Kinds(lines), (std::vector<int>{33, 25}));
    EXPECT_EQ(document.GetChildCount(), count - 3);
    lines = Undo();
    EXPECT_EQ(Kinds(lines), (std::vector<int>{32, 25}));
    for (std::size_t i = 0; i < positions.size(); ++i)
        EXPECT_EQ(At(positions[i]), tracks[i]) << positions[i];
    Redo();
    EXPECT_EQ(document.GetChildCount(), count - 3);
}

TEST_F(TrackCommandsTest, HeightChangesNeverEnterTheHistory) {
    // Serves as a marker: this is the one entry in the history, so the count has to stay at 1 and
    // the later Undo must reach it.
    const auto earlier = Fresh();
    IssueTrackAddCommand(earlier);
    const auto track = At(2);
    const int old = track->GetHeight();
    observer.Take();
    IssueAdjustTrackHeightCommand(track.get(), old + 20);
    EXPECT_EQ(track->GetHeight(), old + 20);
    ASSERT_EQ(observer.received.size(), 1u);
    EXPECT_EQ(observer.received[0].kind, 36);
    // The notice carries the change in height, not the new height.
    EXPECT_EQ(observer.received[0].value, 20);
    EXPECT_EQ(History().GetUndoCount(), 1u);

    // The slider's level 30 gives the minimum height, level 0 the maximum.
    const int minimum = CDpiScale::ScaleXByStep(55);
    const int step = CDpiScale::ScaleYByStep(5);
    for (const auto& [level, height] :
         {std::pair{30, minimum}, std::pair{0, minimum + 30 * step}}) {
        observer.Take();
        // Each level below 30 adds one step to the minimum. With an unscaled 55 and 5, level 30
        // gives 55 and level 0 gives 55 + 30 * 5 = 205.
        IssueAdjustAllTrackHeightsCommand(minimum + (30 - level) * step);
        EXPECT_EQ(Kinds(observer.Take()), (std::vector<int>{37}));
        // Starts at 1 because the drop row at 0 is not one of the tracks being resized.
        for (int i = 1; i < document.GetChildCount(); ++i)
            EXPECT_EQ(At(i)->GetHeight(), height) << level;
    }
    EXPECT_EQ(History().GetUndoCount(), 1u);
    History().Undo();
    EXPECT_EQ(document.IndexOfChild(earlier.get()), -1) << "Undo reaches the edit before";
    EXPECT_EQ(track->GetHeight(), minimum + 30 * step) << "the height change stays";
}

TEST_F(TrackCommandsTest, DisablingDeselectsAndEnablingDoesNotReselect) {
    const auto clip = AddVideo(Sec(0), Sec(2));
    clip->SetSelected(1);
    // Kind 38 marks the enable change and 39 the lock change; the three notices after it are the
    // same for both, and undo sends the same list again.
    auto lines = Step([&] { IssueSetTrackEnableCommand(track, 0); });
    EXPECT_EQ(Kinds(lines), (std::vector<int>{38, 15, 30, 7}));
    EXPECT_EQ(track->IsEnabled(), 0);
    EXPECT_EQ(clip->IsEnabled(), 0);
    EXPECT_EQ(clip->IsSelected(), 0);
    EXPECT_EQ(Kinds(Undo()), (std::vector<int>{38, 15, 30, 7}));
    EXPECT_EQ(track->IsEnabled(), 1);
    EXPECT_EQ(clip->IsSelected(), 0) << "enabling does not reselect";
    Redo();
    EXPECT_EQ(track->IsEnabled(), 0);
    // Leaves the track enabled again, so that the lock checks start from an editable track.
    Undo();

    clip->SetSelected(1);
    lines = Step([&] { IssueSetTrackLockCommand(At(1), 1); });
    EXPECT_EQ(Kinds(lines), (std::vector<int>{39, 15, 30, 7}));
    EXPECT_EQ(At(1)->IsLocked(), 1);
    EXPECT_EQ(clip->IsSelected(), 1) << "another track's clip keeps its selection";
    Undo();
    EXPECT_EQ(At(1)->IsLocked(), 0);
    lines = Step([&] { IssueSetTrackLockCommand(track, 1); });
    // The clip takes over the lock of its track, and as in the disabled case its selection is
    // dropped.
    EXPECT_EQ(clip->IsLocked(), 1);
    EXPECT_EQ(clip->IsSelected(), 0) << "locking deselects";
}

} // namespace
