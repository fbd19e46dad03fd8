/*
 * Exercises the commands for moving, splitting, trimming, pasting and cutting clips. For a move or
 * a trim the edit is already done when the command is issued, as after a mouse drag, so the
 * command has to record the way back; split and cut receive finished pieces and put them in place.
 * Notifications are compared in order, and tracks by address, because later history entries keep
 * pointing to the same objects. Undo and redo are run twice where a command's saved state could
 * wear out after one round.
 */
#include "editing/ElementEditCommands.h"

#include "TimedCommandTestSupport.h"
#include "document/ElementFactories.h"
#include "document/TimelineItems.h"
#include "editing/ElementCommands.h"

namespace {

class ElementEditCommandsTest : public ThreeTrackCommandTest {
protected:
    // What the drag engine leaves: a temporary track at position 1 holding the clip at begin.
    std::shared_ptr<CTTrack> DragOntoNewTrack(const std::shared_ptr<CTElement>& clip,
                                              CTimeStamp begin) {
        // The clip leaves its old parent before it joins the new track, so it never has two. The
        // caller's shared pointer keeps it alive in between. Putting the track in at position 1
        // moves the tracks from there on down by one.
        const auto created = CreateTrackElement(&document, 0);
        created->SetTemporary(1);
        document.InsertChildAt(created, 1);
        clip->GetParent()->RemoveChild(clip);
        clip->MoveTo(begin);
        created->AddChild(clip);
        return created;
    }
};

TEST_F(ElementEditCommandsTest, MoveAcrossTracksThatCreatedOneUndoesAndRedoes) {
    const auto clip = AddVideo(Sec(0), Sec(2));
    const auto created = DragOntoNewTrack(clip, Sec(5));
    // The count is taken after the drag and includes the new track, so Undo has to end at one
    // less.
    const int tracks = document.GetChildCount();
    // The clip is at 5 s on the new track by now. Its former begin and a track position are passed
    // in because the clip itself no longer tells where it came from.
    auto lines = Step([&] { IssueMoveElementCommand({clip}, 1, {Sec(0)}, {3}); });
    EXPECT_EQ(Kinds(lines), (std::vector<int>{64, 25}));
    EXPECT_EQ(created->IsTemporary(), 0) << "the drag's flag is cleared";
    // The clip is two seconds long and now begins at 5 s, which puts the document's end at 7 s.
    EXPECT_EQ(document.GetEnd(), Sec(7));
    // The second round starts from what the first Undo and Redo left behind. It fails if the
    // command used up its record of the track or of the old begin.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(Kinds(Undo()), (std::vector<int>{64, 25}));
        EXPECT_EQ(clip->GetParent(), track.get()) << "back on its old track";
        EXPECT_EQ(Show(clip->GetBegin()), Show(Sec(0)));
        EXPECT_EQ(document.GetChildCount(), tracks - 1);
        EXPECT_EQ(document.IndexOfChild(created.get()), -1);
        EXPECT_EQ(Kinds(Redo()), (std::vector<int>{64, 25}));
        EXPECT_EQ(At(1), created) << "the very track comes back";
        EXPECT_EQ(clip->GetParent(), created.get());
        EXPECT_EQ(Show(clip->GetBegin()), Show(Sec(5)));
    }
}

TEST_F(ElementEditCommandsTest, AClipAddedOntoADragCreatedTrackSurvivesUndoAndRedo) {
    const auto clip = AddVideo(Sec(0), Sec(2));
    const auto created = DragOntoNewTrack(clip, Sec(5));
    IssueMoveElementCommand({clip}, 1, {Sec(0)}, {3});
    auto added = std::make_shared<CTVideo>(created.get(), &document, video.get());
    added->SetBegin(Sec(8));
    added->SetEnd(Sec(9));
    // This second command holds the created track as its target. Undoing both takes the track out
    // of the document, so redoing the move must insert the same object, or the added clip would
    // return to a track that is not shown.
    IssueAddMediaElementCommand(created, {added});
    auto& history = CCommandHistory::Instance();
    history.Undo();
    history.Undo();
    EXPECT_EQ(document.IndexOfChild(created.get()), -1);
    history.Redo();
    history.Redo();
    ASSERT_EQ(At(1), created);
    EXPECT_EQ(created->GetChildren(), (ElementList{clip, added}))
        << "the added clip is on the track the timeline shows";
    EXPECT_EQ(added->GetParent(), created.get());
}

TEST_F(ElementEditCommandsTest, SplitPiecesAreDeselectedAndTheClipComesBack) {
    const auto clip = AddVideo(Sec(0), Sec(10));
    clip->SetSelected(1);
    ElementList pieces;
    // Splitting only makes the two pieces, [0 s, 4 s] and [4 s, 10 s]. The original stays on the
    // track until the command exchanges them.
    clip->SplitAt(pieces, Sec(4));
    ASSERT_EQ(pieces.size(), 2u);
    for (const auto& piece : pieces)
        piece->SetSelected(1);
    auto lines = Step([&] { IssueSplitElementCommand({clip}, pieces); });
    EXPECT_EQ(Kinds(lines), (std::vector<int>{65}));
    EXPECT_EQ(track->GetChildren(), pieces);
    EXPECT_EQ(pieces[0]->IsSelected(), 1) << "the pieces come as the caller made them";
    EXPECT_EQ(Kinds(Undo()), (std::vector<int>{65}));
    EXPECT_EQ(track->GetChildren(), ElementList{clip});
    // The pieces are off the track after Undo but still held for Redo. Their selection is cleared,
    // so no hidden clip counts as selected, and the original comes back deselected as well.
    EXPECT_EQ(pieces[0]->IsSelected(), 0);
    EXPECT_EQ(pieces[1]->IsSelected(), 0);
    EXPECT_EQ(clip->IsSelected(), 0);
    Redo();
    EXPECT_EQ(track->GetChildren(), pieces);
}

TEST_F(ElementEditCommandsTest, TrimUndoRestoresTheEdgeAndTheMediaTime) {
    struct Case {
        const char* name;
        bool left;
    };
    for (const Case& c : {Case{"left edge", true}, Case{"right edge", false}}) {
        SCOPED_TRACE(c.name);
        CCommandHistory::Destroy();
        ClearTrack();
        // The clip shows six seconds of media from its in point at 1 s on, so its internal end is
        // 7 s. Those are the media times Undo must restore.
        const auto clip = AddVideo(Sec(2), Sec(8), Sec(1));
        const CRect grip = c.left ? clip->GetLeftHandleRect() : clip->GetRightHandleRect();
        // The point lies one pixel inside the grip. The command is later given nothing but the
        // clip, so the grabbed edge has to be known from this hit.
        ASSERT_TRUE(clip->HitTestTrimHandles({grip.left + 1, grip.top + 1}));
        // The anchor must be saved before an edge moves, since it holds the values to go back to.
        // Saved later, it would hold the trimmed ones, and Undo would change nothing.
        clip->SaveTrimAnchor();
        if (c.left) {
            // Timeline edge and media time move together: the left edge and the in point by one
            // second here, the right edge and the internal end by two seconds in the other case.
            clip->SetBegin(Sec(3));
            clip->SetInPoint(Sec(2));
        } else {
            clip->SetEnd(Sec(6));
            clip->SetInternalEnd(Sec(5));
        }
        const auto edge = [&] { return Show(c.left ? clip->GetBegin() : clip->GetEnd()); };
        const auto media = [&] {
            return Show(c.left ? clip->GetInPoint() : clip->GetInternalEnd());
        };
        auto lines = Step([&] { IssueResizeElementCommand(clip); });
        EXPECT_EQ(Kinds(lines), (std::vector<int>{63, 25}));
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(Kinds(Undo()), (std::vector<int>{63, 25}));
            EXPECT_EQ(edge(), Show(c.left ? Sec(2) : Sec(8)));
            EXPECT_EQ(media(), Show(c.left ? Sec(1) : Sec(7)));
            Redo();
            EXPECT_EQ(edge(), Show(c.left ? Sec(3) : Sec(6)));
            EXPECT_EQ(media(), Show(c.left ? Sec(2) : Sec(5)));
        }
    }
}

TEST_F(ElementEditCommandsTest, PasteOfTwoTracksOntoTheTopTrackCreatesOne) {
    const int tracks = document.GetChildCount();
    // The clips have no track yet; the paste gives them their parents.
    const auto top = std::make_shared<CTVideo>(nullptr, &document, video.get());
    const auto bottom = std::make_shared<CTVideo>(nullptr, &document, video.get());
    for (const auto& clip : {top, bottom}) {
        clip->SetBegin(Sec(1));
        clip->SetEnd(Sec(3));
    }
    // The track is kept by pointer because the paste puts a new one at position 1 and moves this
    // one to position 2.
    const auto old = At(1);
    auto lines = Step([&] { IssuePasteElementCommand(1, 1, {top, bottom}, {1, 0}); });
    EXPECT_EQ(Kinds(lines), (std::vector<int>{62, 25, 15, 30, 7}));
    ASSERT_EQ(document.GetChildCount(), tracks + 1);
    const auto created = At(1);
    EXPECT_EQ(top->GetParent(), created.get());
    // The lower clip lands on the existing top track. There is none above it for the upper clip,
    // so one is created.
    EXPECT_EQ(bottom->GetParent(), old.get());
    EXPECT_EQ(top->IsSelected(), 1);
    Undo();
    EXPECT_EQ(document.GetChildCount(), tracks);
    EXPECT_TRUE(old->GetChildren().empty());
    Redo();
    EXPECT_EQ(At(1), created) << "the very track comes back";
    EXPECT_EQ(top->GetParent(), created.get());
}

TEST_F(ElementEditCommandsTest, CutWithAndWithoutASelection) {
    const auto clip = AddVideo(Sec(0), Sec(10));
    const auto later = AddVideo(Sec(12), Sec(14));
    document.GetLeftHandle()->SetTime(Sec(4));
    document.GetRightHandle()->SetTime(Sec(6));
    document.GetPlayhead()->SetTime(Sec(8));
    ElementList pieces;
    // The two seconds from 4 s to 6 s are cut. The later clip closes up from 12 s to 10 s, and the
    // playhead goes from 8 s to the cut at 4 s.
    clip->PiecesOutsideRipple(pieces, Sec(4), Sec(6), 1);
    auto lines = Step([&] { IssueCutElementCommand({clip}, pieces, {later}, Sec(4), Sec(6)); });
    EXPECT_EQ(Kinds(lines), (std::vector<int>{67, 25, 7}));
    EXPECT_EQ(Show(later->GetBegin()), Show(Sec(10)));
    EXPECT_EQ(Show(document.GetPlayhead()->GetTime()), Show(Sec(4)));
    EXPECT_FALSE(document.HasTimeSelection());
    Undo();
    EXPECT_EQ(track->GetChildren(), (ElementList{clip, later}));
    EXPECT_EQ(Show(later->GetBegin()), Show(Sec(12)));
    EXPECT_EQ(Show(document.GetRightHandle()->GetTime()), Show(Sec(6)));
    EXPECT_EQ(Show(document.GetPlayhead()->GetTime()), Show(Sec(8)));

    // Without a selection the playhead goes to the handles' time.
    CCommandHistory::Destroy();
    // Both handles at the same time mean that there is no selection, so the whole clip is cut and
    // no pieces are passed. The playhead stands at 8 s from the Undo before, which is where the
    // last Undo must return it.
    document.GetLeftHandle()->SetTime(Sec(3));
    document.GetRightHandle()->SetTime(Sec(3));
    IssueCutElementCommand({later}, {}, {}, Sec(3), Sec(3));
    EXPECT_EQ(track->GetChildren(), ElementList{clip});
    EXPECT_EQ(Show(document.GetPlayhead()->GetTime()), Show(Sec(3)));
    Undo();
    EXPECT_EQ(Show(document.GetPlayhead()->GetTime()), Show(Sec(8)));
}

} // namespace
