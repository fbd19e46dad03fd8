/*
 * Runs the commands that add and remove media clips and compares the timeline after execute, undo
 * and redo. Each test builds its clips and, for removals, the remaining pieces beforehand; the
 * command then exchanges them on the track, moves later clips in the ripple cases, sets the time
 * handles and sends its notifications. The fixture's document and the command history are shared
 * by the steps of a test, so a second scenario in the same test starts by clearing them or uses
 * another track.
 */
#include "editing/ElementCommands.h"

#include "TimedCommandTestSupport.h"
#include "document/CanvasDimensionSettings.h"
#include "document/ElementFactories.h"
#include "document/TimelineItems.h"

namespace {

// The notification kinds in the order in which they must arrive. The comparison covers length and
// order, so an extra, missing or swapped message fails; adding and removing share the list, in
// both directions.
const std::vector<int> kAnnounced{62, 25, 15, 30, 7};

class ElementCommandsTest : public ThreeTrackCommandTest {
protected:
    ElementList Children(const CTTrack& on) const { return on.GetChildren(); }
    // The three times are set one by one, and the stacked state of the handles is brought up to
    // date once at the end, when all of them have their final values.
    void SetHandles(CTimeStamp left, CTimeStamp right, CTimeStamp playhead) {
        document.GetLeftHandle()->SetTime(left);
        document.GetRightHandle()->SetTime(right);
        document.GetPlayhead()->SetTime(playhead);
        document.UpdateStackedHandles();
    }
    // Comparing the printed times instead of the raw stamps makes a failure show readable seconds
    // and frames.
    void ExpectHandles(CTimeStamp left, CTimeStamp right, CTimeStamp playhead) {
        EXPECT_EQ(Show(document.GetLeftHandle()->GetTime()), Show(left));
        EXPECT_EQ(Show(document.GetRightHandle()->GetTime()), Show(right));
        EXPECT_EQ(Show(document.GetPlayhead()->GetTime()), Show(playhead));
    }
    // The clip knows its future track but is not among that track's children; adding it is the
    // command's work. Its media runs from zero, so a clip from 3 s to 5 s gets an internal end of
    // 2 s.
    std::shared_ptr<CTVideo> Unplaced(CTimeStamp from, CTimeStamp to, CTTrack& on) {
        auto clip = std::make_shared<CTVideo>(&on, &document, video.get());
        clip->SetBegin(from);
        clip->SetEnd(to);
        clip->SetInternalEnd(to.Minus(from));
        return clip;
    }
};

TEST_F(ElementCommandsTest, MediaGoesOntoAnExistingAndOntoANewTrack) {
    const auto old = AddVideo(Sec(0), Sec(2));
    old->SetSelected(1);
    const auto target = At(1);
    const auto dropped = Unplaced(Sec(3), Sec(5), *target);
    dropped->SetSelected(1);
    auto lines = Step([&] { IssueAddMediaElementCommand(target, {dropped}); });
    EXPECT_EQ(Kinds(lines), kAnnounced);
    EXPECT_EQ(Children(*target), ElementList{dropped});
    EXPECT_EQ(old->IsSelected(), 0) << "the drop becomes the selection";
    EXPECT_EQ(dropped->IsSelected(), 1);
    // The document's end follows its clips: 5 s with the dropped one, and 2 s again after Undo,
    // when just the older clip is left.
    EXPECT_EQ(document.GetEnd(), Sec(5));
    EXPECT_EQ(Kinds(Undo()), kAnnounced);
    EXPECT_TRUE(Children(*target).empty());
    EXPECT_EQ(document.GetEnd(), Sec(2));
    Redo();
    EXPECT_EQ(Children(*target), ElementList{dropped});

    const int tracks = document.GetChildCount();
    // The track is made outside the document, and its clips are not on it yet. The command has to
    // do both insertions, and Undo has to reverse both, which is why the track must be empty
    // afterwards.
    const auto fresh = CreateTrackElement(&document, 0);
    const auto first = Unplaced(Sec(6), Sec(7), *fresh);
    const auto second = Unplaced(Sec(7), Sec(9), *fresh);
    lines = Step([&] { IssueAddMediaElementWithAddTrackCommand(fresh, {first, second}); });
    EXPECT_EQ(Kinds(lines), kAnnounced);
    EXPECT_EQ(At(1), fresh) << "the new track goes directly below the drop row";
    EXPECT_EQ(Children(*fresh), (ElementList{first, second}));
    Undo();
    EXPECT_EQ(document.GetChildCount(), tracks);
    EXPECT_TRUE(Children(*fresh).empty());
    Redo();
    EXPECT_EQ(At(1), fresh);
    EXPECT_EQ(Children(*fresh), (ElementList{first, second}));
}

TEST_F(ElementCommandsTest, RefusedNewTrackSendsNothingAndStillUndoes) {
    const int tracks = document.GetChildCount();
    document.SetModified(0);
    observer.Take();
    // The document refuses a missing track.
    IssueAddMediaElementWithAddTrackCommand(nullptr, {});
    // A refused insertion must stay silent and leave the document unmodified, although the history
    // still gets its entry.
    EXPECT_TRUE(observer.Take().empty());
    EXPECT_EQ(document.IsModified(), 0);
    EXPECT_EQ(document.GetChildCount(), tracks);
    EXPECT_EQ(CCommandHistory::Instance().GetUndoCount(), 1u) << "the command is kept";
    // Its Undo ignores the refused track removal and announces as written.
    EXPECT_EQ(Kinds(Undo()), kAnnounced);
}

TEST_F(ElementCommandsTest, RemovalWithPiecesRestoresHandlesOnUndo) {
    const auto clip = AddVideo(Sec(0), Sec(10));
    SetHandles(Sec(4), Sec(6), Sec(5));
    ElementList pieces;
    // The last argument 0 asks for pieces that leave the gap: [0 s, 4 s] and [6 s, 10 s]. With 1,
    // as in the ripple test, the second piece ends up starting at 4 s.
    clip->PiecesOutsideRipple(pieces, Sec(4), Sec(6), 0);
    ASSERT_EQ(pieces.size(), 2u);
    auto lines = Step([&] { IssueRemoveMediaElementCommand({clip}, pieces); });
    EXPECT_EQ(Kinds(lines), kAnnounced);
    EXPECT_EQ(Children(*track), pieces);
    EXPECT_EQ(pieces[0]->GetEnd(), Sec(4));
    EXPECT_EQ(pieces[1]->GetBegin(), Sec(6)) << "the gap stays";
    // The selection has lost its content, so both handles fall together on the playhead at 5 s. In
    // a ripple removal they meet at the selection's start instead.
    ExpectHandles(Sec(5), Sec(5), Sec(5));
    EXPECT_FALSE(document.HasTimeSelection());
    EXPECT_EQ(Kinds(Undo()), kAnnounced);
    EXPECT_EQ(Children(*track), ElementList{clip});
    ExpectHandles(Sec(4), Sec(6), Sec(5));
    Redo();
    EXPECT_EQ(Children(*track), pieces);
}

TEST_F(ElementCommandsTest, RippleRemovalsCloseTheGaps) {
    // With a selection over [4 s, 6 s] of a clip [0 s, 10 s] and a later clip at [12 s, 14 s].
    const auto clip = AddVideo(Sec(0), Sec(10));
    const auto later = AddVideo(Sec(12), Sec(14));
    SetHandles(Sec(4), Sec(6), Sec(8));
    ElementList pieces;
    clip->PiecesOutsideRipple(pieces, Sec(4), Sec(6), 1);
    ASSERT_EQ(pieces.size(), 2u);
    auto lines = Step([&] {
        IssueCommand<CCommandRippleRemoveMediaElementWithSelection>(ElementList{clip}, pieces,
                                                                    ElementList{later});
    });
    EXPECT_EQ(Kinds(lines), kAnnounced);
    EXPECT_EQ(pieces[1]->GetBegin(), Sec(4)) << "the pieces touch";
    // Two seconds are cut out, so the later clip moves from 12 s to 10 s and keeps its length.
    EXPECT_EQ(later->GetBegin(), Sec(10));
    EXPECT_EQ(later->GetEnd(), Sec(12));
    ExpectHandles(Sec(4), Sec(4), Sec(4));
    Undo();
    EXPECT_EQ(Children(*track), (ElementList{clip, later}));
    EXPECT_EQ(later->GetBegin(), Sec(12));
    ExpectHandles(Sec(4), Sec(6), Sec(8));
    // The second scenario needs an empty track and a fresh history. The old entries still refer to
    // clips that are cleared away here.
    CCommandHistory::Destroy();
    ClearTrack();

    // Without a selection: the second and fourth of five two-second clips.
    ElementList clips;
    for (int i = 0; i < 5; ++i)
        clips.push_back(AddVideo(Sec(2 * i), Sec(2 * i + 2)));
    // This clip lies at the same time as the fourth one but on another track, where a shift would
    // be noticed at once.
    const auto other = Unplaced(Sec(6), Sec(8), *At(1));
    At(1)->AddChild(other);
    lines = Step([&] {
        IssueRippleRemoveMediaElementWithoutSelectionCommand(
            {clips[1], clips[3]}, {clips[2], clips[4]}, {Sec(2), Sec(4)});
    });
    EXPECT_EQ(Kinds(lines), kAnnounced);
    EXPECT_EQ(Children(*track), (ElementList{clips[0], clips[2], clips[4]}));
    // The caller supplies the new begins, 2 s and 4 s. The third clip moves by one removed length,
    // from 4 s, and the fifth by two, from 8 s.
    EXPECT_EQ(clips[2]->GetBegin(), Sec(2));
    EXPECT_EQ(clips[4]->GetBegin(), Sec(4));
    EXPECT_EQ(other->GetBegin(), Sec(6)) << "other tracks do not move";
    Undo();
    EXPECT_EQ(Children(*track), clips);
    EXPECT_EQ(clips[4]->GetBegin(), Sec(8));
}

TEST_F(ElementCommandsTest, TheResolutionPromptsCanvasChangeIsUndoneWithTheDrop) {
    CCanvasDimensionSettings& canvas = document.GetCanvasSettings();
    canvas.width = 1280;
    canvas.height = 720;
    const SIZE before{640, 480};
    const auto dropped = Unplaced(Sec(0), Sec(2), *At(1));
    // The canvas already has its new size when the command is issued, and the old one is handed
    // over. The command must hold both: Undo needs 640 by 480, Redo needs 1280 by 720.
    IssueAddMediaElementCommand(At(1), {dropped}, before);
    EXPECT_EQ(canvas.width, 1280) << "the prompt's new size stays on Execute";
    Undo();
    EXPECT_EQ(canvas.width, 640);
    EXPECT_EQ(canvas.height, 480);
    Redo();
    EXPECT_EQ(canvas.width, 1280);
    EXPECT_EQ(canvas.height, 720);

    // Without a size from before, the canvas is not the command's business.
    IssueAddMediaElementCommand(At(2), {Unplaced(Sec(0), Sec(2), *At(2))});
    // The width changes after the command ran. Undo has to leave it at 800, since no former size
    // was given to return to.
    canvas.width = 800;
    Undo();
    EXPECT_EQ(canvas.width, 800);
}

} // namespace
