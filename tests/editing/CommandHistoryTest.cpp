/*
 * Tests the undo history with small commands that edit plain values, so that the order of calls
 * and the merging can be read from the results. IssueCommand runs a command and puts it on the
 * undo list; Undo moves the last entry to the redo list and Redo moves it back. A caption or image
 * edit that continues the last entry is folded into it, which leaves the undo count as it was. The
 * history is one shared instance, so the fixture destroys it before and after a test.
 */
#include "editing/CommandHistory.h"

#include "editing/Command.h"
#include "editing/MergeableEdits.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// The model the test commands edit: one value, with the trail of what ran.
struct Model {
    int value = 0;
    std::vector<std::string> trail;
};

// Sets the model's value; Undo puts the old one back. With refuse set, Execute stops early.
class SetValue : public CCommand {
public:
    SetValue(Model& model, int value, bool refuse = false)
        : m_model(model), m_new(value), m_refuse(refuse) {}
    void Execute() override {
        m_model.trail.push_back("execute " + std::to_string(m_new));
        if (m_refuse)
            return;
        // Recorded at execution, not in the constructor, so Undo returns to the value the command
        // really replaced. A refused command returns before this line and keeps the initial 0.
        m_old = m_model.value;
        m_model.value = m_new;
    }
    void Undo() override {
        m_model.trail.push_back("undo " + std::to_string(m_new));
        m_model.value = m_old;
    }
    void Redo() override {
        m_model.trail.push_back("redo " + std::to_string(m_new));
        m_model.value = m_new;
    }
    CString GetName() const override { return L"COMMAND:SET_VALUE"; }

private:
    Model& m_model;
    int m_old = 0;
    int m_new;
    bool m_refuse;
};

// A caption-text edit of a plain text.
class CaptionEdit : public CCaptionTextEdit {
public:
    // The old text is copied while the edit is being built, so the edit has to be built before the
    // caption changes. The caption itself is held by reference and must still exist whenever
    // Execute, Undo or Redo runs.
    CaptionEdit(CString& caption, CString newText, int kind, CString name = kCaptionEditName)
        : m_caption(caption), m_old(caption), m_new(std::move(newText)), m_kind(kind),
          m_name(std::move(name)) {}
    void Execute() override { m_caption = m_new; }
    void Undo() override { m_caption = m_old; }
    void Redo() override { m_caption = m_new; }
    CString GetName() const override { return m_name; }
    // The address identifies the target, so two captions with equal text still count as different
    // targets.
    const void* GetEditTarget() const override { return &m_caption; }
    int GetEditKind() const override { return m_kind; }
    CString GetNewPlainText() const override { return m_new; }
    // Replaces the new text and leaves m_old alone, so a merged entry spans both edits. With "Hi"
    // to "Hi!" followed by "Hi!!", the entry then goes from "Hi" straight to "Hi!!".
    void TakeNewTextOf(const CCaptionTextEdit& newer) override { m_new = newer.GetNewPlainText(); }

private:
    CString& m_caption;
    CString m_old;
    CString m_new;
    int m_kind;
    CString m_name;
};

// An image-property edit of one number, made by one of the stepped boxes (or none: -1).
class ImageStep : public CImagePropertyStepEdit {
public:
    ImageStep(int& angle, int newAngle, int box)
        : m_angle(angle), m_old(angle), m_new(newAngle), m_box(box) {}
    void Execute() override { m_angle = m_new; }
    void Undo() override { m_angle = m_old; }
    void Redo() override { m_angle = m_new; }
    CString GetName() const override { return kImagePropertyEditName; }
    const void* GetEditTarget() const override { return &m_angle; }
    // An edit built with box -1 answers 0 for any box numbered from 0 up, which is how it says
    // that no stepped box made it.
    int GetStepFlag(int box) const override { return box == m_box ? 1 : 0; }
    void TakeNewImageOf(const CImagePropertyStepEdit& newer) override {
        // The unchecked cast holds because ImageStep is the one class derived from
        // CImagePropertyStepEdit in these tests. A second such class would need a way to tell them
        // apart first.
        m_new = static_cast<const ImageStep&>(newer).m_new;
    }

private:
    int& m_angle;
    int m_old;
    int m_new;
    int m_box;
};

class CommandHistoryTest : public ::testing::Test {
protected:
    // Destroying the history here and in TearDown keeps entries from passing between tests.
    // TearDown runs while the model member is still alive, so the commands that refer to it are
    // released first.
    void SetUp() override { CCommandHistory::Destroy(); }
    void TearDown() override { CCommandHistory::Destroy(); }
    CCommandHistory& History() { return CCommandHistory::Instance(); }
    Model model;
};

TEST_F(CommandHistoryTest, UndoAndRedoReverseAndReapplyTheEditInOrder) {
    IssueCommand<SetValue>(model, 1);
    IssueCommand<SetValue>(model, 2);
    History().Undo();
    EXPECT_EQ(model.value, 1);
    History().Undo();
    EXPECT_EQ(model.value, 0);
    History().Redo();
    History().Redo();
    EXPECT_EQ(model.value, 2);
    const std::vector<std::string> expected = {"execute 1", "execute 2", "undo 2",
                                               "undo 1",    "redo 1",    "redo 2"};
    EXPECT_EQ(model.trail, expected);
    EXPECT_EQ(History().GetUndoCount(), 2u);
    EXPECT_EQ(History().GetRedoCount(), 0u);
}

TEST_F(CommandHistoryTest, IssuingACommandAfterAnUndoEmptiesTheRedoList) {
    IssueCommand<SetValue>(model, 1);
    IssueCommand<SetValue>(model, 2);
    History().Undo();
    History().Undo();
    // Both undos have brought the value back to 0 and left two commands to redo. Issuing 3
    // discards them, so the Redo below finds nothing and the value stays 3.
    IssueCommand<SetValue>(model, 3);
    EXPECT_EQ(History().GetRedoCount(), 0u);
    History().Redo();
    EXPECT_EQ(model.value, 3);
    EXPECT_EQ(History().GetUndoCount(), 1u);
}

TEST_F(CommandHistoryTest, UndoAndRedoOnEmptyListsChangeNothing) {
    History().Undo();
    History().Redo();
    EXPECT_EQ(History().GetUndoCount(), 0u);
    EXPECT_EQ(History().GetRedoCount(), 0u);
    IssueCommand<SetValue>(model, 4);
    History().Redo();
    // The single entry is "execute 4". Any Undo or Redo that had reached a command would have
    // added another line to the trail.
    EXPECT_EQ(model.trail.size(), 1u);
}

TEST_F(CommandHistoryTest, KeepsACommandWhoseExecuteStoppedEarlyAndUndoesIt) {
    model.value = 7;
    IssueCommand<SetValue>(model, 1, true);
    EXPECT_EQ(model.value, 7);
    ASSERT_EQ(History().GetUndoCount(), 1u);
    History().Undo();
    // Its Undo runs as written: it puts back the old value it never recorded (0).
    EXPECT_EQ(model.trail.back(), "undo 1");
    EXPECT_EQ(model.value, 0);
}

TEST_F(CommandHistoryTest, The201stCommandDropsTheFirstAndUndoStopsAfterIt) {
    for (int i = 1; i <= 201; ++i)
        IssueCommand<SetValue>(model, i);
    EXPECT_EQ(History().GetUndoCount(), 200u);
    // One Undo more than there are entries: the last finds an empty list. The oldest entry left is
    // the one that set 2, and it recorded 1 as its old value, so the model ends at 1.
    for (int i = 0; i < 201; ++i)
        History().Undo();
    // Entries 2 to 201 were undone; the first was dropped, so its value stays.
    EXPECT_EQ(model.value, 1);
    EXPECT_EQ(History().GetRedoCount(), 200u);
}

TEST_F(CommandHistoryTest, DestroyReleasesEveryCommandAndTheNextInstanceIsEmpty) {
    // Weak pointers watch the commands without keeping them alive. The inner block ends the test's
    // own shared pointers, so from there on the history's ownership decides whether they expire.
    std::weak_ptr<CCommand> undone, applied;
    {
        auto a = std::make_shared<SetValue>(model, 1);
        auto b = std::make_shared<SetValue>(model, 2);
        applied = a, undone = b;
        History().Push(a);
        History().Push(b);
    }
    // Moves b to the redo list, so Destroy has to release a command from both lists.
    History().Undo();
    CCommandHistory::Destroy();
    EXPECT_TRUE(applied.expired());
    EXPECT_TRUE(undone.expired());
    EXPECT_EQ(History().GetUndoCount(), 0u);
    EXPECT_EQ(History().GetRedoCount(), 0u);
}

TEST_F(CommandHistoryTest, LeavesAnEmptyEntryWhereItIs) {
    // A null entry counts towards the undo list, yet Undo neither removes it nor passes it to the
    // redo list.
    History().Append(nullptr);
    History().Undo();
    EXPECT_EQ(History().GetUndoCount(), 1u);
    EXPECT_EQ(History().GetRedoCount(), 0u);
}

TEST_F(CommandHistoryTest, MergesCaptionEditsByTheirKindsAndTexts) {
    // In these rows typing merges with earlier typing when the new text, case aside, equals the
    // last text or adds one character to it. "ab" then "aBx" merges because "aB" matches "ab";
    // "xyz" has the right length but starts with "xy", so it stays apart. Two backspaces merge
    // whatever their texts, while typing and backspace do not mix.
    const struct {
        int lastKind;
        const wchar_t* lastText;
        int newKind;
        const wchar_t* newText;
        bool merges;
    } cases[] = {
        {kCaptionEditTyped, L"ab", kCaptionEditTyped, L"abc", true},              // one more
        {kCaptionEditTypedOverSelection, L"ab", kCaptionEditTyped, L"abc", true}, // after a replace
        {kCaptionEditTyped, L"abc", kCaptionEditTyped, L"ABC", true},             // case aside
        {kCaptionEditTyped, L"ab", kCaptionEditTyped, L"aBx", true},              // aB + x
        {kCaptionEditTyped, L"ab", kCaptionEditTyped, L"xyz", false},
        {kCaptionEditBackspace, L"abc", kCaptionEditBackspace, L"zz", true}, // texts aside
        {kCaptionEditTyped, L"abc", kCaptionEditBackspace, L"ab", false},    // typing, then BS
        {kCaptionEditBackspace, L"ab", kCaptionEditTyped, L"abc", false},
        {2, L"ab", kCaptionEditTyped, L"abc", false}, // other edit
        {kCaptionEditTyped, L"", kCaptionEditTyped, L"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.lastText) + L" -> " + c.newText);
        // Clears the previous row's edits, so the count covers this pair alone. The new caption
        // may also get the same address as the last one, which would make an old entry look like
        // an edit of the same target.
        CCommandHistory::Destroy();
        CString caption;
        IssueCommand<CaptionEdit>(caption, c.lastText, c.lastKind);
        IssueCommand<CaptionEdit>(caption, c.newText, c.newKind);
        EXPECT_EQ(History().GetUndoCount(), c.merges ? 1u : 2u);
    }
}

TEST_F(CommandHistoryTest, ThreeTypedCharactersMakeOneStepThatUndoesToTheTextBeforeThem) {
    CString caption = L"Hi";
    // The first edit keeps "Hi" as its old text, and the two later ones only move its new text on,
    // to "Hi!!" and then "Hi!!!".
    for (const wchar_t* text : {L"Hi!", L"Hi!!", L"Hi!!!"})
        IssueCommand<CaptionEdit>(caption, text, kCaptionEditTyped);
    ASSERT_EQ(History().GetUndoCount(), 1u);
    History().Undo();
    EXPECT_EQ(caption, L"Hi");
    History().Redo();
    EXPECT_EQ(caption, L"Hi!!!");
}

TEST_F(CommandHistoryTest, NeverMergesEditsWhoseNamesAreNotBothTheCaptionEditName) {
    CString caption;
    // The texts and kinds alone would merge. Two equal but empty names are not enough, and the
    // third edit, though properly named, follows an entry that is not.
    IssueCommand<CaptionEdit>(caption, L"a", kCaptionEditTyped, L"");
    IssueCommand<CaptionEdit>(caption, L"ab", kCaptionEditTyped, L"");
    IssueCommand<CaptionEdit>(caption, L"abc", kCaptionEditTyped);
    EXPECT_EQ(History().GetUndoCount(), 3u);
}

TEST_F(CommandHistoryTest, AMergingEditOnAFullHistoryKeepsEveryEntry) {
    CString caption;
    // 199 values and one caption edit fill the history to its limit of 200. The second caption
    // edit folds into the last entry and needs no room; the final SetValue cannot merge, so the
    // oldest entry gives way to it.
    for (int i = 0; i < 199; ++i)
        IssueCommand<SetValue>(model, i);
    IssueCommand<CaptionEdit>(caption, L"a", kCaptionEditTyped);
    ASSERT_EQ(History().GetUndoCount(), 200u);
    IssueCommand<CaptionEdit>(caption, L"ab", kCaptionEditTyped);
    EXPECT_EQ(History().GetUndoCount(), 200u);
    IssueCommand<SetValue>(model, 500);
    EXPECT_EQ(History().GetUndoCount(), 200u);
}

TEST_F(CommandHistoryTest, MergesImageEditsOnlyWhenTheSameSteppedBoxMadeBoth) {
    // The last row has equal box numbers and still must not merge, because -1 means that neither
    // edit came from a stepped box.
    const struct {
        int lastBox;
        int newBox;
        bool merges;
    } cases[] = {{0, 0, true},  {1, 1, true},  {2, 2, true},
                 {0, 1, false}, {2, 0, false}, {-1, -1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lastBox) + " then " + std::to_string(c.newBox));
        CCommandHistory::Destroy();
        int angle = 0;
        IssueCommand<ImageStep>(angle, 5, c.lastBox);
        IssueCommand<ImageStep>(angle, 10, c.newBox);
        EXPECT_EQ(History().GetUndoCount(), c.merges ? 1u : 2u);
        History().Undo();
        // Merged: one Undo goes back to 0; otherwise to the first edit's 5.
        EXPECT_EQ(angle, c.merges ? 0 : 5);
    }
}

TEST_F(CommandHistoryTest, EditsOfTwoTargetsNeverMerge) {
    CString first = L"a";
    CString second = L"a";
    // Kind, name and text would let the second caption edit merge, and the image edits below share
    // box 0. Just the target addresses keep the pairs apart.
    IssueCommand<CaptionEdit>(first, L"ab", kCaptionEditTyped);
    IssueCommand<CaptionEdit>(second, L"ab", kCaptionEditTyped);
    int left = 0;
    int right = 0;
    IssueCommand<ImageStep>(left, 5, 0);
    IssueCommand<ImageStep>(right, 5, 0);
    EXPECT_EQ(History().GetUndoCount(), 4u);
    for (int i = 0; i < 4; ++i)
        History().Undo();
    EXPECT_EQ(first, L"a");
    EXPECT_EQ(second, L"a");
    // Redone in order, each edit lands where it folded first: into nothing.
    for (int i = 0; i < 4; ++i)
        History().Redo();
    EXPECT_EQ(History().GetUndoCount(), 4u);
    EXPECT_EQ(right, 5);
}

} // namespace
