/*
 * Issues the animation range commands on one still and checks what Step, Undo and Redo do to its
 * ranges, the selection and the playhead. Each of the three hands back the notifications it caused
 * as lines starting with a kind number, which Kinds and Only pick apart. Ranges are compared as
 * shared pointers, so a test notices if Undo brings back another object than the one removed. Some
 * commands place or remove ranges themselves, while moves and resizes record a change that the
 * drag has already made.
 */
#include "editing/AnimationCommands.h"

#include "TimedCommandTestSupport.h"
#include "document/TimelineItems.h"
#include "properties/AnimationPropertyController.h"

namespace {

using Range = std::shared_ptr<CAnimationProperty>;

// A still over [0 s, 10 s].
class AnimationCommandsTest : public TimedCommandTest {
protected:
    void SetUp() override {
        TimedCommandTest::SetUp();
        still = Add(Sec(0), Sec(10));
        observer.Name(still.get(), "still");
    }
    // A range of the still over [from, to] that is not yet in its controller.
    Range NewRange(CTimeStamp from, CTimeStamp to) const {
        auto range = std::make_shared<CAnimationProperty>(still->GetPropertyController(), 0);
        range->SetRange(from, to);
        // Has to follow SetRange, as the relative times depend on the range. The still starts at 0
        // s, so relative and absolute times agree in these tests.
        range->UpdateRelativeTimes();
        return range;
    }
    CAnimationPropertyController& Ranges() const {
        return *still->GetPropertyController()->GetAnimationController();
    }
    static std::pair<CTimeStamp, CTimeStamp> Span(const Range& range) {
        return {range->m_begin, range->m_end};
    }
    CTimeStamp Playhead() const { return document.GetPlayhead()->GetTime(); }

    std::shared_ptr<CTImage> still;
};

TEST_F(AnimationCommandsTest, UndoOfADropPutsThePlayheadBackWhereItStoodAtTheDrop) {
    document.SetPlayheadTime(Sec(1));
    const Range range = NewRange(Sec(2), Sec(5));
    range->SetSelected(1);
    auto lines = Step([&] {
        IssueCommand<CCommandAddAnimationProperty>(AnimationClipList{still}, AnimationList{range},
                                                   Sec(4));
    });
    EXPECT_EQ(Kinds(lines), (std::vector<int>{23, 48, 8, 69, 15, 30, 7, 17}));
    EXPECT_EQ(Only(lines, 23), (std::vector<std::string>{"23 time=5:0"}))
        << "the latest placed end, not the drop time";
    EXPECT_EQ(Ranges().GetRanges(), (AnimationList{range}));
    EXPECT_EQ(Playhead(), Sec(5));
    EXPECT_EQ(document.GetLeftHandle()->GetTime(), Sec(5)) << "the stacked handles follow";

    // Moving the playhead after the drop shows that Undo uses the time saved when the command was
    // issued, 1 s, and not a time derived from the current 8 s.
    document.SetPlayheadTime(Sec(8));
    lines = Undo();
    EXPECT_EQ(Only(lines, 23), (std::vector<std::string>{"23 time=1:0"}));
    EXPECT_TRUE(Ranges().GetRanges().empty());
    EXPECT_EQ(Playhead(), Sec(1));
    EXPECT_EQ(document.GetRightHandle()->GetTime(), Sec(1));
    EXPECT_TRUE(Ranges().GetSelected().empty());
    Redo();
    EXPECT_EQ(Ranges().GetRanges(), (AnimationList{range}));
    EXPECT_EQ(Ranges().GetSelected(), (AnimationList{range})) << "Redo selects the range";
    EXPECT_EQ(Playhead(), Sec(5));
}

TEST_F(AnimationCommandsTest, APasteEndsAtThePlacedGroupAndIsUndoneLikeADrop) {
    document.SetPlayheadTime(Sec(6));
    const Range range = NewRange(Sec(0), Sec(2));
    // The range is shifted so that its end meets the paste time: 0 to 2 s pasted at 6 s becomes 4
    // to 6 s and keeps its length.
    auto lines = Step([&] { IssueAnimationPasteCommand({still}, {range}, Sec(6)); });
    EXPECT_EQ(Only(lines, 23), (std::vector<std::string>{"23 time=6:0"}));
    EXPECT_EQ(Span(range), std::make_pair(Sec(4), Sec(6)));
    Undo();
    EXPECT_TRUE(Ranges().GetRanges().empty());
    EXPECT_EQ(Playhead(), Sec(6));
    Redo();
    EXPECT_EQ(Ranges().GetRanges(), (AnimationList{range}));
}

TEST_F(AnimationCommandsTest, MovesAndResizesAreUndoneAndRedoneExactly) {
    struct Case {
        const char* name;
        int kind; // 0 move, 1 resize of the begin edge, 2 of the end edge
        // Signed: a zero time stamp minus one second takes the begin edge from 2 s back to 1 s.
        CTimeStamp distance;
        std::pair<CTimeStamp, CTimeStamp> dragged;
    };
    const Case cases[] = {
        {"moved a second and a frame later", 0, Sec(1, 1), {Sec(3, 1), Sec(5, 1)}},
        {"begin edge dragged a second earlier", 1, CTimeStamp().Minus(Sec(1)), {Sec(1), Sec(4)}},
        {"end edge dragged two seconds later", 2, Sec(2), {Sec(2), Sec(6)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the history and the controller; without this reset, Undo could reach a
        // command of the case before.
        CCommandHistory::Destroy();
        Ranges().ClearRanges();
        const Range range = NewRange(Sec(2), Sec(4));
        const Range later = NewRange(Sec(7), Sec(8));
        Ranges().AddRange(range);
        Ranges().AddRange(later);
        // The drag already moved the range.
        range->SetRange(c.dragged.first, c.dragged.second);
        range->UpdateRelativeTimes();
        // Issuing the command moves nothing; Undo takes the distance off and Redo adds it again.
        // If the distance were applied on issue as well, the moved range would begin at 4:2
        // instead of 3:1.
        auto lines = Step([&] {
            if (c.kind == 0)
                IssueAnimationMoveCommand({range}, c.distance);
            else
                IssueAnimationResizeCommand({range}, c.distance, c.kind == 1 ? 1 : 0);
        });
        EXPECT_TRUE(lines.empty()) << "the drag told the views already";
        EXPECT_EQ(Span(range), c.dragged);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            lines = Undo();
            EXPECT_EQ(lines, (std::vector<std::string>{"70", "17"}));
            EXPECT_EQ(Span(range), std::make_pair(Sec(2), Sec(4)));
            // Undo has to refresh the relative times too, not just the absolute range.
            EXPECT_EQ(range->GetRelativeBegin(), Sec(2));
            lines = Redo();
            EXPECT_EQ(lines, (std::vector<std::string>{"70", "17"}));
            EXPECT_EQ(Span(range), c.dragged);
        }
        EXPECT_EQ(Span(later), std::make_pair(Sec(7), Sec(8)));
    }
}

TEST_F(AnimationCommandsTest, UndoOfARemovalReselectsTheRangeAndItsClipOnly) {
    auto other = Add(Sec(12), Sec(15));
    const Range range = NewRange(Sec(2), Sec(4));
    Ranges().AddRange(range);
    range->SetSelected(1);
    Ranges().UpdateSelection(range);
    auto lines = Step([&] { IssueAnimationRemoveCommand({range}); });
    EXPECT_EQ(Kinds(lines), (std::vector<int>{69, 15, 30, 7, 17}));
    EXPECT_TRUE(Ranges().GetRanges().empty());
    // The selection is reversed before Undo, so still can be selected afterwards only through Undo
    // itself.
    still->SetSelected(0);
    other->SetSelected(1);
    lines = Undo();
    EXPECT_EQ(Kinds(lines), (std::vector<int>{69, 15, 30, 7, 17}));
    EXPECT_EQ(Only(lines, 15), (std::vector<std::string>{"15 objects=[still]"}));
    EXPECT_EQ(Ranges().GetRanges(), (AnimationList{range}));
    EXPECT_EQ(Ranges().GetSelected(), (AnimationList{range}));
    EXPECT_EQ(still->IsSelected(), 1);
    EXPECT_EQ(other->IsSelected(), 0) << "Undo deselects the document first";
    Redo();
    EXPECT_TRUE(Ranges().GetRanges().empty());
}

TEST_F(AnimationCommandsTest, UndoOfASplitRestoresTheRangeWithItsKeyFrames) {
    const Range range = NewRange(Sec(2), Sec(6));
    range->GetEndImageProperty()->m_opacity = 40;
    Ranges().AddRange(range);
    // A copy, so the 70 set on it does not reach the original range, which must still end with 40
    // after Undo.
    auto edit = std::make_shared<CImageProperty>(*range->GetEndImageProperty());
    edit->m_opacity = 70;
    AnimationList removed;
    AnimationList added;
    // Split fills both lists, and the command needs both: Undo brings back what is in removed,
    // Redo what is in added.
    ASSERT_TRUE(Ranges().Split(Sec(4), removed, added, edit));
    auto lines = Step([&] { IssueAnimationSplitCommand(removed, added); });
    EXPECT_EQ(Kinds(lines), (std::vector<int>{71, 17, 7}));
    lines = Undo();
    EXPECT_EQ(Kinds(lines), (std::vector<int>{71, 17, 7}));
    // The same object comes back, not a newly built one, and so do its key frames.
    EXPECT_EQ(Ranges().GetRanges(), (AnimationList{range}));
    EXPECT_EQ(range->GetEndImageProperty()->m_opacity, 40);
    EXPECT_EQ(Span(range), std::make_pair(Sec(2), Sec(6)));
    Redo();
    EXPECT_EQ(Ranges().GetRanges(), added);
    EXPECT_EQ(added[0]->GetEndImageProperty()->m_opacity, 70);
}

TEST_F(AnimationCommandsTest, EasingChangesUndoneInTurnGiveEachRangeItsOwnId) {
    const Range one = NewRange(Sec(1), Sec(2));
    const Range two = NewRange(Sec(3), Sec(4));
    one->SetEasingId(0);
    two->SetEasingId(5);
    Ranges().AddRange(one);
    Ranges().AddRange(two);
    one->SetSelected(1);
    observer.Name(one.get(), "one");
    const auto ids = [&] { return std::make_pair(one->GetEasingId(), two->GetEasingId()); };

    auto lines = Step([&] { IssueAnimationChangeEasingFuncCommand({one, two}, 19); });
    // Both ranges change, but kind 10 lists just the selected one.
    EXPECT_EQ(lines, (std::vector<std::string>{"4", "10 objects=[one]", "17"}));
    Step([&] { IssueAnimationChangeEasingFuncCommand({one, two}, 27); });
    EXPECT_EQ(ids(), std::make_pair(27, 27));
    Undo();
    EXPECT_EQ(ids(), std::make_pair(19, 19));
    Undo();
    // Each range remembers the id it had before; a single saved value could not give back both 0
    // and 5.
    EXPECT_EQ(ids(), std::make_pair(0, 5));
    Redo();
    EXPECT_EQ(ids(), std::make_pair(19, 19));
    EXPECT_EQ(one->GetPreviousEasingId(), 0);
    EXPECT_EQ(two->GetPreviousEasingId(), 5);
    Redo();
    EXPECT_EQ(ids(), std::make_pair(27, 27));
    // The same id again is still an edit of its own.
    Step([&] { IssueAnimationChangeEasingFuncCommand({one, two}, 27); });
    Undo();
    EXPECT_EQ(ids(), std::make_pair(27, 27));
}

} // namespace
