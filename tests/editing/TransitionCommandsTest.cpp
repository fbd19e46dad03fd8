/*
 * Runs the transition commands on two adjoining clips and checks what each leaves in the clips'
 * transition slots after the first run, an undo and a redo. Step, Undo and Redo also return the
 * notifications recorded meanwhile, which are compared as text or by kind. Direction 0 is a clip's
 * begin side and 1 its end side, so the end half of the first clip meets the begin half of the
 * second. Two such halves with the same connection key find each other as partners. The commands
 * work on the halves the test holds, so the same objects must return to the slots on undo and
 * redo.
 */
#include "editing/TransitionCommands.h"

#include "TimedCommandTestSupport.h"
#include "properties/TransitionPropertyController.h"

namespace {

using Half = std::shared_ptr<CTransitionProperty>;

// Two stills end to end: first [0 s, 4 s], second [4 s, 10 s].
class TransitionCommandsTest : public TimedCommandTest {
protected:
    void SetUp() override {
        TimedCommandTest::SetUp();
        // The clips touch at 4 s, which is what lets the halves on either side of the cut pair up.
        // The names given to the observer are those that appear in the expected lines.
        first = Add(Sec(0), Sec(4));
        second = Add(Sec(4), Sec(10));
        observer.Name(first.get(), "first");
        observer.Name(second.get(), "second");
    }
    // A committed half on the clip's side with a connection key.
    Half KeyedHalf(CTImage& clip, int direction, CTimeStamp duration, const wchar_t* key) {
        Half half = AddTransition(clip, direction, duration);
        half->SetConnectionKey(CString(key));
        return half;
    }
    // A half made for the clip but not in its slots, as a drop commits it.
    Half LooseHalf(CTImage& clip, int direction, int type) {
        auto half =
            std::dynamic_pointer_cast<CTransitionProperty>(CPropertyController::CreateProperty(
                clip.GetPropertyController(), kTransitionPropertyType, type));
        // The half looks committed, with its side, no pending flag and a length of one second, but
        // Slot does not return it until an add command has run.
        half->SetDirection(direction);
        half->SetPending(0);
        half->ApplyDuration(Sec(1));
        return half;
    }
    // Gives null for a side without a transition, which the undo checks rely on.
    static Half Slot(const CTElement& clip, int direction) {
        return clip.GetPropertyController()->GetTransitionAt(direction);
    }

    std::shared_ptr<CTImage> first;
    std::shared_ptr<CTImage> second;
};

TEST_F(TransitionCommandsTest, UndoOfAnAddPutsTheReplacedHalfBackAndEmptiesAnEmptySide) {
    const Half old = AddTransition(*second, 0, Sec(2));
    const Half newBegin = LooseHalf(*second, 0, 12);
    const Half newEnd = LooseHalf(*second, 1, 12);
    auto lines = Step([&] {
        // The first two lists go together by position: old is replaced by newBegin, and the null
        // beside newEnd records that the end side was empty. Undo therefore restores one half and
        // clears the other side.
        IssueCommand<CCommandTransitionAdd>(TransitionList{old, nullptr},
                                            TransitionList{newBegin, newEnd},
                                            TransitionClipList{second});
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"52 objects=[second]", "17"}));
    EXPECT_EQ(Slot(*second, 0), newBegin);
    EXPECT_EQ(Slot(*second, 1), newEnd);
    lines = Undo();
    EXPECT_EQ(Kinds(lines), (std::vector<int>{53, 17, 7}));
    EXPECT_EQ(Slot(*second, 0), old);
    EXPECT_EQ(Slot(*second, 1), nullptr);
    Redo();
    EXPECT_EQ(Slot(*second, 0), newBegin);
    EXPECT_EQ(Slot(*second, 1), newEnd);
}

TEST_F(TransitionCommandsTest, ADropThatPairedTwoHalvesIsUndoneAsOne) {
    const Half left = LooseHalf(*first, 1, 12);
    const Half right = LooseHalf(*second, 0, 12);
    left->SetConnectionKey(CString(L"pair"));
    right->SetConnectionKey(CString(L"pair"));
    auto lines = Step([&] {
        // Both halves travel in a single command, one per clip, so one Undo empties both slots and
        // one Redo fills them and pairs the halves again.
        IssueCommand<CCommandTransitionAdd>(TransitionList{nullptr, nullptr},
                                            TransitionList{left, right},
                                            TransitionClipList{first, second});
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"52 objects=[first,second]", "17"}));
    EXPECT_EQ(left->FindPartnerTransition(), right.get());
    Undo();
    EXPECT_EQ(Slot(*first, 1), nullptr);
    EXPECT_EQ(Slot(*second, 0), nullptr);
    Redo();
    EXPECT_EQ(Slot(*first, 1), left);
    EXPECT_EQ(right->FindPartnerTransition(), left.get());
}

TEST_F(TransitionCommandsTest, AnEmptyDropStillCountsAsAnEdit) {
    const auto lines = Step([] {
        IssueCommand<CCommandTransitionAdd>(TransitionList{}, TransitionList{},
                                            TransitionClipList{});
    });
    // With no clips the first line carries no object list, but the closing 17 is still sent.
    EXPECT_EQ(lines, (std::vector<std::string>{"52", "17"}));
}

TEST_F(TransitionCommandsTest, RemovingOneHalfLeavesItsPartnerToPairAgainOnUndo) {
    const Half left = KeyedHalf(*first, 1, Sec(1), L"k");
    const Half right = KeyedHalf(*second, 0, Sec(1), L"k");
    ASSERT_EQ(left->FindPartnerTransition(), right.get());
    // Selected beforehand so that the check after the command shows that removal clears the
    // selection.
    right->SetSelected(1);
    auto lines = Step([&] { IssueTransitionRemoveCommand({right}); });
    EXPECT_EQ(Kinds(lines), (std::vector<int>{53, 17, 7}));
    EXPECT_EQ(Slot(*second, 0), nullptr);
    EXPECT_EQ(Slot(*first, 1), left) << "only the listed half goes";
    EXPECT_EQ(left->FindPartnerTransition(), nullptr);
    EXPECT_EQ(right->IsSelected(), 0);
    lines = Undo();
    EXPECT_EQ(lines, (std::vector<std::string>{"52 objects=[second]", "17"}));
    EXPECT_EQ(Slot(*second, 0), right);
    // Nothing in the test links the halves again; being back in its slot with the same key is
    // enough for the partner to be found.
    EXPECT_EQ(left->FindPartnerTransition(), right.get());
    lines = Redo();
    EXPECT_EQ(Kinds(lines), (std::vector<int>{53, 17, 7}));
    EXPECT_EQ(Slot(*second, 0), nullptr);
}

TEST_F(TransitionCommandsTest, AnEdgeDragExchangesTheDurationsOnEveryUndoAndRedo) {
    struct Case {
        const char* name;
        bool partnered;
        const char* retimed; // kind 54's line
    };
    const Case cases[] = {
        {"with its partner", true, "54 objects=[first,second]"},
        {"whose partner was removed", false, "54 objects=[first]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the commands of the previous case, so that Undo below reaches the command of this
        // one.
        CCommandHistory::Destroy();
        const Half left = KeyedHalf(*first, 1, Sec(1), L"k");
        Half right;
        if (c.partnered)
            right = KeyedHalf(*second, 0, Sec(1), L"k");
        else
            second->GetPropertyController()->GetTransitionController()->RemoveAt(0);
        // The drag: the anchor first, then the new length on both halves.
        left->SaveAnchor(0);
        // The half already has its new length when the command is issued. The old length comes
        // from the anchor saved just before, so the anchor must be saved first.
        left->ApplyDuration(Sec(1, 15));
        if (right)
            right->ApplyDuration(Sec(1, 15));
        // A reference into the left half's key, which that half keeps alive, so each check below
        // reads the current flag.
        CTransitionConnectionKey& key = *left->GetConnectionKey();

        auto lines = Step([&] { IssueTransitionUpdateTimestampCommand(left); });
        EXPECT_EQ(lines, (std::vector<std::string>{c.retimed, "17"}));
        EXPECT_EQ(key.m_detached, c.partnered ? 0 : 1);
        // Undo and redo swap the saved and the current length. The second round shows that the
        // first swap lost neither of them.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            lines = Undo();
            EXPECT_EQ(lines, (std::vector<std::string>{c.retimed, "17"}));
            EXPECT_EQ(left->GetDuration(), Sec(1));
            // The first clip ends at 4 s, so an end half of 1 s begins at 3 s.
            EXPECT_EQ(left->GetBegin(), Sec(3));
            if (right) {
                EXPECT_EQ(right->GetDuration(), Sec(1));
            }
            EXPECT_EQ(key.m_detached, 0);
            Redo();
            EXPECT_EQ(left->GetDuration(), Sec(1, 15));
            if (right) {
                EXPECT_EQ(right->GetDuration(), Sec(1, 15));
            }
            EXPECT_EQ(key.m_detached, c.partnered ? 0 : 1);
        }
    }
}

TEST_F(TransitionCommandsTest, ATypeChangeReachesThePartner) {
    const Half left = KeyedHalf(*first, 1, Sec(1), L"k");
    const Half right = KeyedHalf(*second, 0, Sec(1), L"k");
    observer.Name(left.get(), "left");
    auto lines = Step([&] { IssueTransitionChangeTypeCommand(left, 10, 21); });
    // Both halves change type, but the notification of kind 12 names the left one, on which the
    // change was issued.
    EXPECT_EQ(lines, (std::vector<std::string>{"55", "12 subject=left", "17"}));
    EXPECT_EQ(left->GetTransitionType(), 21);
    EXPECT_EQ(right->GetTransitionType(), 21);
    Undo();
    EXPECT_EQ(left->GetTransitionType(), 10);
    EXPECT_EQ(right->GetTransitionType(), 10);
    Redo();
    EXPECT_EQ(right->GetTransitionType(), 21);
}

} // namespace
