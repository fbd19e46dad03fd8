/*
 * Checks the caption commands: text edits, character styles and the attributes shared through the
 * caption options. The caller makes a text or style change first and then issues the command,
 * which records it for undo and redo. Attribute commands likewise leave the options alone when
 * issued and write them on undo and redo. The tests also count the notifications, as each execute,
 * undo and redo sends one even where nothing was changed.
 */
#include "editing/CaptionCommands.h"

#include "CommandTestSupport.h"
#include "document/ElementFactories.h"
#include "document/ParagraphInfo.h"
#include "document/TCaption.h"
#include "document/TextInfo.h"
#include "settings/CaptionOptions.h"

#include <functional>

namespace {

class CaptionCommandsTest : public CommandTest {
protected:
    // The text is set directly and not by a command, so the new caption adds no undo step. Every
    // caption gets the same name in the observer.
    std::shared_ptr<CTCaption> AddCaption(const wchar_t* text) {
        auto caption = CreateCaptionElement(&document, track.get());
        Place(caption, CTimeStamp(0, 0), CTimeStamp(4, 0));
        caption->GetTextInfo().SetText(text);
        observer.Name(caption.get(), "caption");
        return caption;
    }
    // The editor's part of an edit: the caption's text becomes the new one, then the command.
    static void Edit(const std::shared_ptr<CTCaption>& caption, const wchar_t* text, int kind) {
        // The old text has to be copied before the caption is cleared, or the command would have
        // nothing to go back to. By the time the command is issued, the caption already shows the
        // new text.
        CTextInfo before;
        before.Assign(caption->GetTextInfo());
        caption->GetTextInfo().RemoveAllChildren();
        caption->GetTextInfo().SetText(text);
        IssueEditCaptionInfoCommand(caption, before, caption->GetTextInfo(), kind);
    }
    // This reading leaves off the closing line break: text set as "abc\r\n" comes back as "abc".
    static CString TextOf(const CTCaption& caption) { return caption.GetTextInfo().GetText(); }

    // Returns a copy made while the options are locked, so the result can be read after the lock
    // is gone but does not follow later changes.
    CCaptionAttributes Attributes() {
        LockedHolderGuard<CCaptionOptions> guard(settings->GetCaptionOptions());
        return *guard.LockOptionsGroup();
    }
    // The change runs while the lock is held, and its reference to the options must not be kept
    // beyond the call.
    void WithOptions(const std::function<void(CCaptionOptions&)>& change) {
        LockedHolderGuard<CCaptionOptions> guard(settings->GetCaptionOptions());
        change(*guard.LockOptionsGroup());
    }
};

TEST_F(CaptionCommandsTest, ClearCaptionTextIsOneStepUndoneAndRedone) {
    auto caption = AddCaption(L"ab\r\ncd\r\n");
    Settle();
    caption->ClearText();
    ASSERT_EQ(UndoCount(), 1u);
    EXPECT_EQ(TextOf(*caption), CString());
    History().Undo();
    // GetCaptionText keeps the line breaks, so this compares the full text, including the last
    // "\r\n".
    EXPECT_EQ(caption->GetCaptionText(), CString(L"ab\r\ncd\r\n"));
    History().Redo();
    EXPECT_EQ(TextOf(*caption), CString());
    ExpectEpilogue(3);
    const std::string rect = RecordingObserver::Rect(caption->GetHitRect());
    const std::string line = "1 rect=" + rect + " objects=[caption]";
    // One line each for the clear, the undo and the redo, all with the same rectangle.
    EXPECT_EQ(observer.Take(), (std::vector<std::string>{line, line, line}));
    // A caption without text has nothing to clear: no step.
    caption->ClearText();
    EXPECT_EQ(UndoCount(), 1u);
}

TEST_F(CaptionCommandsTest, AttributeEditsWriteTheGroupOnUndoAndRedo) {
    struct Case {
        const char* what;
        std::function<void()> issue;
        std::function<int(const CCaptionAttributes&)> read;
        // The command receives both values from its caller. Undo writes the old one whatever the
        // options held before, so they need not start at it.
        int oldValue, newValue;
        int kind;
    };
    const Case cases[] = {
        {"alignment", [] { IssueEditCaptionAlignmentCommand(2, 7); },
         [](const CCaptionAttributes& a) { return a.alignmentPreset; }, 2, 7, 2},
        {"font size", [] { IssueEditCaptionFontSizeCommand(36, 48); },
         [](const CCaptionAttributes& a) { return a.fontSize; }, 36, 48, 2},
        {"background", [] { IssueEditCaptionBkColorCommand(0x102030, 0x405060); },
         [](const CCaptionAttributes& a) { return static_cast<int>(a.bkgColor); }, 0x102030,
         0x405060, 2},
        {"text colour", [] { IssueEditCaptionTextColorCommand(0xFFFFFF, 0x00FF00); },
         [](const CCaptionAttributes& a) { return static_cast<int>(a.textColor); }, 0xFFFFFF,
         0x00FF00, 2},
        {"opacity", [] { IssueEditCaptionOpacityCommand(100, 40); },
         [](const CCaptionAttributes& a) { return a.opacity; }, 100, 40, 2},
        {"position", [] { IssueEditCaptionPositionCommand(0, 3); },
         [](const CCaptionAttributes& a) { return a.position; }, 0, 3, 17},
    };
    AddCaption(L"x\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With the history emptied, the undo below can only reach the step of this case.
        CCommandHistory::Destroy();
        Settle();
        c.issue(); // the panel wrote nothing here: Execute must not write either
        // Relies on the options not already holding the new value, so the new values in the table
        // have to differ from the starting ones.
        EXPECT_NE(c.read(Attributes()), c.newValue);
        History().Undo();
        EXPECT_EQ(c.read(Attributes()), c.oldValue);
        History().Redo();
        EXPECT_EQ(c.read(Attributes()), c.newValue);
        History().Undo();
        EXPECT_EQ(c.read(Attributes()), c.oldValue);
        // Four notifications: the issue, the undo, the redo and the second undo.
        EXPECT_EQ(Kinds(), (std::vector<int>(4, c.kind)));
        ExpectEpilogue(4);
    }
}

TEST_F(CaptionCommandsTest, AFontNoLongerInstalledIsLeftAloneButTheCaptionsRefresh) {
    AddCaption(L"x\r\n");
    WithOptions([](CCaptionOptions& o) {
        // "Gone Sans" is missing from this list, so the undo below has no installed font to return
        // to and leaves the current one.
        o.InstalledFonts = {L"Liberation Serif"};
        o.fontType = L"Liberation Serif";
    });
    Settle();
    IssueEditCaptionFontTypeCommand(L"Gone Sans", L"Liberation Serif");
    History().Undo();
    EXPECT_EQ(Attributes().fontType, CString(L"Liberation Serif"));
    // Without this change the redo could do nothing and the check would still pass, as the font
    // was already the new one.
    WithOptions([](CCaptionOptions& o) { o.fontType = L"Other"; });
    History().Redo();
    EXPECT_EQ(Attributes().fontType, CString(L"Liberation Serif"))
        << "installed, letter case aside";
    EXPECT_EQ(Kinds(), (std::vector<int>{2, 2, 2}));
    ExpectEpilogue(3);
}

TEST_F(CaptionCommandsTest, TypingAndBackspaceRunsMakeOneStepEach) {
    auto caption = AddCaption(L"");
    // Three typed edits in a row fold into one step, so a single undo goes back to the empty text
    // before the first of them.
    for (const wchar_t* text : {L"a\r\n", L"ab\r\n", L"abc\r\n"})
        Edit(caption, text, kCaptionEditTyped);
    ASSERT_EQ(UndoCount(), 1u);
    History().Undo();
    EXPECT_EQ(TextOf(*caption), CString());
    History().Redo();
    EXPECT_EQ(TextOf(*caption), CString(L"abc"));

    CCommandHistory::Destroy();
    // Emptied without a command, so the second run starts from no text and no steps.
    caption->GetTextInfo().RemoveAllChildren();
    Edit(caption, L"x\r\n", kCaptionEditTyped);
    Edit(caption, L"xy\r\n", kCaptionEditTyped);
    // A change of kind ends the run. Typing "x" and "xy" is the first step, the two backspaces are
    // the second and typing "z" is the third, so the undos show "", "xy" and "".
    Edit(caption, L"x\r\n", kCaptionEditBackspace);
    Edit(caption, L"\r\n", kCaptionEditBackspace);
    Edit(caption, L"z\r\n", kCaptionEditTyped);
    ASSERT_EQ(UndoCount(), 3u);
    History().Undo();
    EXPECT_EQ(TextOf(*caption), CString());
    History().Undo();
    EXPECT_EQ(TextOf(*caption), CString(L"xy"));
    History().Undo();
    EXPECT_EQ(TextOf(*caption), CString());
}

TEST_F(CaptionCommandsTest, EditsOfTwoCaptionsNeverMergeAndRedoKeepsEachToItsOwn) {
    auto first = AddCaption(L"");
    auto second = AddCaption(L"");
    Edit(first, L"a\r\n", kCaptionEditTyped);
    // By its text alone this could continue the first edit, "a" to "ab". Only the caption differs,
    // and that must be enough to keep the steps apart.
    Edit(second, L"ab\r\n", kCaptionEditTyped);
    ASSERT_EQ(UndoCount(), 2u);
    History().Undo();
    History().Undo();
    EXPECT_EQ(TextOf(*first), CString());
    EXPECT_EQ(TextOf(*second), CString());
    History().Redo();
    History().Redo();
    EXPECT_EQ(UndoCount(), 2u) << "a redone edit folds only where it folded first";
    EXPECT_EQ(TextOf(*first), CString(L"a"));
    EXPECT_EQ(TextOf(*second), CString(L"ab"));
    // Takes back the second caption's edit alone; the first keeps its "a".
    History().Undo();
    EXPECT_EQ(TextOf(*second), CString());
    EXPECT_EQ(TextOf(*first), CString(L"a"));
}

TEST_F(CaptionCommandsTest, StyleUndoRestylesTheCharactersTheEditStyled) {
    const struct {
        int style;
        // Points to the getter for the style under test, so the same checks serve all three.
        int (CParagraphInfo::*read)(int) const;
    } cases[] = {{kCaptionStyleBold, &CParagraphInfo::GetBoldAt},
                 {kCaptionStyleItalic, &CParagraphInfo::GetItalicAt},
                 {kCaptionStyleUnderline, &CParagraphInfo::GetUnderlineAt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        CCommandHistory::Destroy();
        auto caption = AddCaption(L"abcd\r\n");
        CTextInfo& text = caption->GetTextInfo();
        const auto style = [&](int on) {
            if (c.style == kCaptionStyleBold)
                text.SetBold(on);
            else if (c.style == kCaptionStyleItalic)
                text.SetItalic(on);
            else
                text.SetUnderline(on);
        };
        // Reads the style of the four characters as text, counting from 1, so "0011" means that
        // only c and d carry it.
        const auto flags = [&] {
            std::string s;
            for (int k = 1; k <= 4; ++k)
                s += (text.ParagraphAt(1)->*c.read)(k) ? '1' : '0';
            return s;
        };
        // The end position is not included: 3 to 5 covers c and d, and 1 to 3 covers a and b.
        text.SelectRange(1, 3, 1, 5); // c and d carry the style from before
        style(1);
        text.SetSelected(0);
        text.SelectRange(1, 1, 1, 3); // the editor styles a and b, then issues
        style(1);
        // Issued while a and b are still selected; the selection is moved afterwards, so undo
        // cannot rely on the current one.
        IssueEditCharacterInfoCommand(caption, 1, c.style);
        ASSERT_EQ(flags(), "1111");
        text.SetSelected(0);
        text.SelectRange(1, 3, 1, 5); // the user selects c and d
        History().Undo();
        // Had undo used the current selection, the result would be "1100". It must clear a and b
        // and leave the style c and d had before the edit.
        EXPECT_EQ(flags(), "0011");
        EXPECT_EQ(text.GetSelectedText(), CString(L"cd")) << "the selection comes back";
        History().Redo();
        EXPECT_EQ(flags(), "1111");
    }
    // A style beyond the three changes nothing and still tells the views.
    auto caption = AddCaption(L"ab\r\n");
    Settle();
    IssueEditCharacterInfoCommand(caption, 1, 3);
    History().Undo();
    EXPECT_EQ(caption->GetTextInfo().ParagraphAt(1)->GetBoldAt(1), 0);
    EXPECT_EQ(Kinds(), (std::vector<int>{1, 1}));
    ExpectEpilogue(2);
}

} // namespace
