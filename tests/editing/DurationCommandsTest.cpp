/*
 * Runs two timeline edits, a duration change and a time insertion, each through execution, undo
 * and redo. Step and Undo return what was reported while they ran, and the kinds and order of
 * those reports are compared beside the clip times. Times are compared as text, so a failed check
 * prints seconds and frames.
 */
#include "editing/DurationCommands.h"

#include "TimedCommandTestSupport.h"
#include "document/TImage.h"

namespace {

std::string SecondsFrames(const CTimeStamp& t) {
    return std::to_string(t.seconds) + ":" + std::to_string(t.frames);
}

using DurationCommandsTest = TimedCommandTest;

TEST_F(DurationCommandsTest, ADurationStopsAtTheNextClipAndTheLastClipTakesItInFull) {
    const auto image = Add(Sec(0), Sec(3));
    const auto next = AddVideo(Sec(4), Sec(6));
    const auto last = Add(Sec(10), Sec(11));
    // Ten seconds from 0 s would end the image at 10 s, but the next clip begins at 4 s, so it
    // ends there. The last clip has nothing after it and runs from 10 s to 20 s, which also moves
    // the document's end.
    auto lines = Step([&] { IssueAdjustDurationCommand({image, last}, Sec(10)); });
    EXPECT_EQ(Kinds(lines), (std::vector<int>{63, 25}));
    EXPECT_EQ(SecondsFrames(image->GetEnd()), SecondsFrames(Sec(4))) << "up to its neighbour";
    EXPECT_EQ(SecondsFrames(last->GetEnd()), SecondsFrames(Sec(20)));
    EXPECT_EQ(SecondsFrames(document.GetEnd()), SecondsFrames(Sec(20)));
    EXPECT_EQ(Kinds(Undo()), (std::vector<int>{63, 25}));
    EXPECT_EQ(SecondsFrames(image->GetEnd()), SecondsFrames(Sec(3)));
    EXPECT_EQ(SecondsFrames(last->GetEnd()), SecondsFrames(Sec(11)));
    EXPECT_EQ(SecondsFrames(last->GetBegin()), SecondsFrames(Sec(10)));
    Redo();
    EXPECT_EQ(SecondsFrames(image->GetEnd()), SecondsFrames(Sec(4)));
}

TEST_F(DurationCommandsTest, InsertTimeSplitsTheSpanningClipAndShiftsTheLaterOnes) {
    // A two-second gap at 3 s: the clip over it splits, the later clip moves, the clip ending
    // exactly at 3 s on the other track stays.
    const auto spanning = AddVideo(Sec(1), Sec(6));
    const auto later = AddVideo(Sec(8), Sec(9));
    auto other = std::make_shared<CTTrack>(&document);
    document.InsertChildAt(other, 1);
    const auto before = std::make_shared<CTVideo>(other.get(), &document, video.get());
    before->SetBegin(Sec(0));
    before->SetEnd(Sec(3));
    other->AddChild(before);
    // Selected first, so that the later check for unselected pieces can fail.
    spanning->SetSelected(1);
    ElementList pieces;
    // The pieces are made before the command, which receives them ready. The first ends at 3 s and
    // the second begins at 5 s, matching the 2 s handed over as the shift for the later clip.
    spanning->SplitAtAndMove(pieces, Sec(3), Sec(5));
    ASSERT_EQ(pieces.size(), 2u);
    auto lines = Step([&] {
        IssueCommand<CCommandInsertTime>(ElementList{spanning}, pieces, ElementList{later}, Sec(2));
    });
    EXPECT_EQ(Kinds(lines), (std::vector<int>{66, 25}));
    EXPECT_EQ(track->GetChildren(), (ElementList{pieces[0], pieces[1], later}));
    EXPECT_EQ(SecondsFrames(pieces[0]->GetEnd()), SecondsFrames(Sec(3)));
    EXPECT_EQ(SecondsFrames(pieces[1]->GetBegin()), SecondsFrames(Sec(5)));
    EXPECT_EQ(SecondsFrames(later->GetBegin()), SecondsFrames(Sec(10)));
    EXPECT_EQ(SecondsFrames(before->GetEnd()), SecondsFrames(Sec(3)));
    for (const auto& piece : pieces)
        EXPECT_EQ(piece->IsSelected(), 0);
    EXPECT_EQ(Kinds(Undo()), (std::vector<int>{66, 25}));
    EXPECT_EQ(track->GetChildren(), (ElementList{spanning, later}));
    EXPECT_EQ(SecondsFrames(later->GetBegin()), SecondsFrames(Sec(8)));
    Redo();
    EXPECT_EQ(SecondsFrames(later->GetBegin()), SecondsFrames(Sec(10)));
    EXPECT_EQ(track->GetChildCount(), 3);
    while (other->GetChildCount() > 0)
        other->RemoveChildAt(0);
}

} // namespace
