/*
 * Checks the editing model of a caption without layout or drawing: paragraphs of characters, a
 * caret, an anchor, a selection and the styles. A text is filled from strings, given a caret and
 * perhaps a selection, changed by one operation, and then compared as a short dump together with
 * the caret. Paragraphs and positions count from 1, and position n stands before the nth
 * character, so "ab" has positions 1 to 3. Caret paragraph 0 means that there is none.
 */
#include "document/CharacterInfo.h"
#include "document/TextInfo.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Paragraphs joined by "|", bold characters in upper case.
std::string Dump(const CTextInfo& text) {
    // Only the first code unit of a character is read and bold shows as a capital, so the texts
    // dumped here are plain lower-case letters. An empty text and one empty paragraph both give an
    // empty string; tests that care compare the count too.
    std::string out;
    for (int p = 1; p <= text.GetParagraphCount(); ++p) {
        if (p > 1)
            out += '|';
        const CParagraphInfo& paragraph = *text.ParagraphAt(p);
        for (int i = 0; i < paragraph.GetCount(); ++i) {
            const CCharacterInfo& c = *paragraph.CharacterAt(i);
            const wchar_t ch = c.GetText()[0];
            out += c.GetBold() ? static_cast<char>(std::toupper(static_cast<int>(ch)))
                               : static_cast<char>(ch);
        }
    }
    return out;
}

// A text of the given paragraphs ("" for an empty one).
void Fill(CTextInfo& text, const std::vector<std::wstring>& paragraphs) {
    // The break is added after the last paragraph as well, because SetText drops text that no
    // break ends. An empty list gives a text without paragraphs, a list with one empty string
    // gives one empty paragraph.
    std::wstring all;
    for (const std::wstring& p : paragraphs)
        all += p + L"\r\n";
    text.SetText(CString(all));
}

enum class Key { Enter, Type, TypeBold, Backspace, Delete, DeleteSelection, Left, Right, End };

// A range between two caret positions, the second one excluded: 1,2 to 1,4 covers the second and
// third character of paragraph 1. As paragraphs start at 1, a p1 of 0 means that nothing is to be
// selected.
struct Selection {
    int p1 = 0, k1 = 0, p2 = 0, k2 = 0;
};

// One edit: the text, caret and selection before it, the key, and the dump and caret expected
// after it.
struct EditCase {
    const char* what;
    std::vector<std::wstring> before;
    int caretParagraph, caretPosition;
    Selection selection;
    Key key;
    const char* after;
    int afterParagraph, afterPosition;
};

// Maps a key to the call on the text that carries it out. The prototype is a local that is gone
// when the text is dumped, so the text has to hold a character of its own.
void Press(CTextInfo& text, Key key) {
    CCharacterInfo prototype(nullptr);
    prototype.SetText(L"x");
    switch (key) {
    case Key::Enter:
        text.SplitParagraph();
        break;
    case Key::TypeBold:
        // The first argument is bold. The style has to be set before the character goes in, hence
        // the fall into the plain typing case.
        text.SetTypingStyle(1, 0, 0);
        [[fallthrough]];
    case Key::Type:
        text.InsertCharacter(prototype);
        break;
    case Key::Backspace:
        text.Backspace();
        break;
    case Key::Delete:
        text.DeleteCharacterAfterCaret();
        break;
    case Key::DeleteSelection:
        text.DeleteSelection();
        break;
    case Key::Left:
        text.MoveCaretLeft();
        break;
    case Key::Right:
        text.MoveCaretRight();
        break;
    case Key::End:
        text.MoveCaretToEnd();
        break;
    }
}

TEST(CaptionText, EditingKeysChangeParagraphsAndCaret) {
    // Deleting a whole selection depends on what it covers. One whole later paragraph disappears
    // and the caret goes to the end of the one before. Paragraph 1 is kept empty, and of several
    // whole paragraphs the first stays as an empty one. A partial range joins what is left: 1,2 to
    // 2,2 in "abc|def" removes "bc" and "d" and leaves "aef", with the caret at the joint,
    // position 2. Backspace joins paragraphs at position 1, while Delete at a paragraph's end does
    // not.
    const EditCase cases[] = {
        {"Enter at a paragraph's end adds an empty one after it",
         {L"ab"},
         1,
         3,
         {},
         Key::Enter,
         "ab|",
         2,
         1},
        {"Enter at position 1 moves the paragraph down",
         {L"ab"},
         1,
         1,
         {},
         Key::Enter,
         "|ab",
         2,
         1},
        {"Enter inside splits", {L"abc", L"d"}, 1, 2, {}, Key::Enter, "a|bc|d", 2, 1},
        {"typing inserts at the caret", {L"ab"}, 1, 2, {}, Key::Type, "axb", 1, 3},
        {"typing takes the typing style", {L"ab"}, 1, 3, {}, Key::TypeBold, "abX", 1, 4},
        {"Backspace removes the character before the caret",
         {L"abc"},
         1,
         3,
         {},
         Key::Backspace,
         "ac",
         1,
         2},
        {"Backspace at position 1 joins with the previous paragraph",
         {L"ab", L"cd"},
         2,
         1,
         {},
         Key::Backspace,
         "abcd",
         1,
         3},
        {"Backspace in an empty later paragraph removes it",
         {L"ab", L""},
         2,
         1,
         {},
         Key::Backspace,
         "ab",
         1,
         3},
        {"Backspace at the very start does nothing",
         {L"ab", L"cd"},
         1,
         1,
         {},
         Key::Backspace,
         "ab|cd",
         1,
         1},
        {"Backspace keeps an empty first paragraph", {L""}, 1, 1, {}, Key::Backspace, "", 1, 1},
        {"Delete removes the character after the caret",
         {L"abc"},
         1,
         2,
         {},
         Key::Delete,
         "ac",
         1,
         2},
        {"Delete at a paragraph's end never joins",
         {L"ab", L"cd"},
         1,
         3,
         {},
         Key::Delete,
         "ab|cd",
         1,
         3},
        {"a selection inside one paragraph",
         {L"abcd"},
         1,
         1,
         {1, 2, 1, 4},
         Key::DeleteSelection,
         "ad",
         1,
         2},
        {"all of a later paragraph removes it",
         {L"ab", L"cd"},
         2,
         3,
         {2, 1, 2, 3},
         Key::DeleteSelection,
         "ab",
         1,
         3},
        {"all of paragraph 1 leaves it empty",
         {L"ab", L"cd"},
         1,
         3,
         {1, 1, 1, 3},
         Key::DeleteSelection,
         "|cd",
         1,
         1},
        {"all of paragraphs 2 and 3 leave paragraph 2 empty",
         {L"ab", L"cd", L"ef"},
         3,
         3,
         {2, 1, 3, 3},
         Key::DeleteSelection,
         "ab|",
         2,
         1},
        {"across paragraphs the tail joins the head",
         {L"abc", L"def", L"g"},
         2,
         2,
         {1, 2, 2, 2},
         Key::DeleteSelection,
         "aef|g",
         1,
         2},
        {"nothing selected deletes nothing", {L"ab"}, 1, 2, {}, Key::DeleteSelection, "ab", 1, 2},
        {"Left at position 1 goes to the previous paragraph's end",
         {L"ab", L"c"},
         2,
         1,
         {},
         Key::Left,
         "ab|c",
         1,
         3},
        {"Left at the very start stays", {L"ab"}, 1, 1, {}, Key::Left, "ab", 1, 1},
        {"Right at a paragraph's end goes to the next one",
         {L"ab", L"c"},
         1,
         3,
         {},
         Key::Right,
         "ab|c",
         2,
         1},
        {"Right at the text's end stays", {L"ab", L"c"}, 2, 2, {}, Key::Right, "ab|c", 2, 2},
        {"End goes after the last character", {L"ab", L"cde"}, 1, 1, {}, Key::End, "ab|cde", 2, 4},
    };
    // Every case gets a text of its own, so neither caret, selection nor typing style passes from
    // one to the next.
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        CTextInfo text;
        Fill(text, c.before);
        text.SetCaret(c.caretParagraph, c.caretPosition);
        if (c.selection.p1)
            text.SelectRange(c.selection.p1, c.selection.k1, c.selection.p2, c.selection.k2);
        Press(text, c.key);
        EXPECT_EQ(Dump(text), c.after);
        EXPECT_EQ(text.GetCaretParagraph(), c.afterParagraph);
        EXPECT_EQ(text.GetCaretPosition(), c.afterPosition);
    }
}

TEST(CaptionText, WithoutACaretParagraphEditsDoNothing) {
    CTextInfo text;
    Fill(text, {L"ab"});
    // The text has a paragraph, but the caret is in none. One text serves all keys, so a change
    // made by one of them would also fail the checks after it.
    text.SetCaret(0, 1);
    for (Key key : {Key::Type, Key::Backspace, Key::Delete, Key::Left, Key::Right}) {
        Press(text, key);
        EXPECT_EQ(Dump(text), "ab");
    }
    EXPECT_FALSE(text.HasCharacterAfterCaret());
    EXPECT_FALSE(text.HasCharacterAtCaret());
}

TEST(CaptionText, TheFirstEnterOfAnEmptyTextMakesItsFirstParagraph) {
    CTextInfo text;
    EXPECT_EQ(text.GetCaretParagraph(), 0);
    EXPECT_EQ(text.GetAnchorParagraph(), -1);
    // Splitting with no paragraph at all creates the first one and moves the caret into it, so a
    // new text can be typed into after one Enter.
    text.SplitParagraph();
    EXPECT_EQ(text.GetParagraphCount(), 1);
    EXPECT_EQ(text.GetCaretParagraph(), 1);
    text.MoveCaretToEnd();
    // In an empty paragraph the end is position 1, the only position it has.
    EXPECT_EQ(text.GetCaretPosition(), 1);
}

TEST(CaptionText, SetTextMakesOneParagraphPerLineBreak) {
    // A paragraph counts once a break ends it: "ab" alone gives none, and the "cd" after the last
    // break of "ab\r\ncd" is dropped. The count is needed beside the dump, which is empty for no
    // paragraph as well as for one empty paragraph.
    const struct Case {
        const wchar_t* text;
        const char* paragraphs;
        int count;
    } cases[] = {
        {L"ab\r\ncd\r\n", "ab|cd", 2},
        {L"ab", "", 0},
        {L"", "", 0},
        {L"\r\n", "", 1},
        {L"ab\r\ncd", "ab", 1},
        {L"a\nb\n", "ab|", 2},
        {L"\r\n\r\nx\r\n", "||x", 3},
    };
    for (const Case& c : cases) {
        // Printing the string through gtest escapes the line breaks, so the trace stays readable.
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        CTextInfo text;
        text.SetText(c.text);
        EXPECT_EQ(text.GetParagraphCount(), c.count);
        EXPECT_EQ(Dump(text), c.paragraphs);
    }
}

TEST(CaptionText, ACharacterOutsideTheBasicPlaneIsOneCharacter) {
    CTextInfo text;
    text.SetText(L"a\U0001F600b\r\n");
    // Both checks must end the test on failure, since the lines below reach into the paragraph and
    // its second character.
    ASSERT_EQ(text.GetParagraphCount(), 1);
    // In UTF-16 the character U+1F600 takes two code units; counting units would give 4 here.
    // Splitting the pair would also let the caret or Backspace stop in its middle.
    ASSERT_EQ(text.ParagraphAt(1)->GetCount(), 3);
    EXPECT_EQ(text.ParagraphAt(1)->CharacterAt(1)->GetText(), CString(L"\U0001F600"));
    EXPECT_EQ(text.GetTextWithBreaks(), CString(L"a\U0001F600b\r\n"));
}

TEST(CaptionText, TextWithBreaksEndsEveryParagraph) {
    CTextInfo text;
    EXPECT_EQ(text.GetTextWithBreaks(), CString());
    // The split leaves one empty paragraph, whose text with breaks is a single break. This is the
    // form that SetText reads back in full.
    text.SplitParagraph();
    EXPECT_EQ(text.GetTextWithBreaks(), CString(L"\r\n"));
    CTextInfo two;
    Fill(two, {L"ab", L"", L"c"});
    EXPECT_EQ(two.GetTextWithBreaks(), CString(L"ab\r\n\r\nc\r\n"));
    // The plain text has no breaks, so the empty paragraph leaves no trace in it.
    EXPECT_EQ(two.GetText(), CString(L"abc"));
}

TEST(CaptionText, AttributeRangesUseGlobalPositionsClippedToTheText) {
    // Global positions run on through the paragraphs and do not count breaks: in "ab|cd" the c is
    // 3 and the d is 4. A range of 2 to 4 includes both ends and makes b, c and d bold. The part
    // past the last character is ignored, and a kind that is not known changes nothing.
    const struct Case {
        const char* what;
        int kind, first, last;
        const char* bold;
    } cases[] = {
        {"2 to 4 over two paragraphs", kCaptionAttributeBold, 2, 4, "aB|CD"},
        {"one character", kCaptionAttributeBold, 3, 3, "ab|Cd"},
        {"past the end", kCaptionAttributeBold, 4, 40, "ab|cD"},
        {"wholly past the end", kCaptionAttributeBold, 9, 12, "ab|cd"},
        {"another kind", 7, 1, 4, "ab|cd"},
        {"italic leaves bold alone", kCaptionAttributeItalic, 1, 4, "ab|cd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTextInfo text;
        Fill(text, {L"ab", L"cd"});
        int first = c.first, last = c.last;
        text.ApplyAttributeRange(c.kind, first, last);
        EXPECT_EQ(Dump(text), c.bold);
    }
    CTextInfo text;
    // The empty paragraph takes no global position, so 1 to 4 covers both "ab" and "cd"
    // completely.
    Fill(text, {L"ab", L"", L"cd"});
    int first = 1, last = 4;
    text.ApplyAttributeRange(kCaptionAttributeUnderline, first, last);
    std::vector<int> positions;
    text.CollectUnderlinePositions(positions);
    EXPECT_EQ(positions, (std::vector<int>{1, 2, 3, 4}));
    positions.clear();
    text.CollectBoldPositions(positions);
    EXPECT_TRUE(positions.empty());
}

TEST(CaptionText, SelectedTextJoinsParagraphsOnceBegun) {
    CTextInfo text;
    Fill(text, {L"abc", L"de"});
    text.SetCaret(1, 1);
    text.SelectRange(1, 2, 1, 4);
    // The selection ends with paragraph 1, yet a break follows: once text has been collected,
    // going on to the next paragraph adds one even if nothing is selected there.
    EXPECT_EQ(text.GetSelectedText(), CString(L"bc\r\n"));
    // Clears the marks of the range before, so that each check sees one range alone.
    text.SetSelected(0);
    text.SelectRange(1, 3, 2, 2);
    EXPECT_EQ(text.GetSelectedText(), CString(L"c\r\nd"));
    text.SetSelected(0);
    // Given backwards, the range selects the same characters. There is no break at the end because
    // no paragraph follows.
    text.SelectRange(2, 3, 2, 1);
    EXPECT_EQ(text.GetSelectedText(), CString(L"de"));
    text.SetSelected(0);
    // Equal ends enclose no character, and the text then reports no selection.
    text.SelectRange(1, 2, 1, 2);
    EXPECT_FALSE(text.HasSelection());
}

TEST(CaptionText, StyleQueriesAtTheCaretAndOverTheSelection) {
    CTextInfo text;
    Fill(text, {L"ab"});
    // Both ends are included, so 2 to 2 makes the b italic and nothing else.
    int first = 2, last = 2;
    text.ApplyAttributeRange(kCaptionAttributeItalic, first, last);
    text.SetCaret(1, 2);
    EXPECT_TRUE(text.HasCharacterAtCaret());
    EXPECT_EQ(text.GetItalicAtCaret(), 1);
    EXPECT_EQ(text.GetBoldAtCaret(), 0);
    // Position 3 is behind the last character. With no character to ask, the query answers 0
    // although the b before the caret is italic.
    text.SetCaret(1, 3);
    EXPECT_FALSE(text.HasCharacterAtCaret());
    EXPECT_EQ(text.GetItalicAtCaret(), 0);
    // Only the b is selected: all of the selection is italic, none of it bold. Adding the a below
    // brings in a character that is not italic.
    text.SelectRange(1, 2, 1, 3);
    EXPECT_FALSE(text.SelectionHasNonItalic());
    EXPECT_TRUE(text.SelectionHasNonBold());
    text.SelectRange(1, 1, 1, 3);
    EXPECT_TRUE(text.SelectionHasNonItalic());
    // The style setters reach selected characters only.
    text.SetSelected(0);
    text.SelectRange(1, 1, 1, 2);
    text.SetBold(1);
    EXPECT_EQ(Dump(text), "Ab");
}

TEST(CaptionText, AssignMakesAnIndependentCopyWithoutTheSelection) {
    CTextInfo source;
    Fill(source, {L"ab", L"cd"});
    int first = 1, last = 1;
    source.ApplyAttributeRange(kCaptionAttributeBold, first, last);
    source.SetCaret(2, 2);
    source.SelectRange(1, 1, 2, 3);
    // Source and copy get different anchors, so the check on the copy tells that Assign takes over
    // the caret but leaves the copy's own anchor.
    source.SetAnchor(1, 1);
    CTextInfo copy;
    copy.SetAnchor(2, 2);
    copy.Assign(source);
    EXPECT_EQ(Dump(copy), "Ab|cd");
    EXPECT_EQ(copy.GetCaretParagraph(), 2);
    EXPECT_EQ(copy.GetCaretPosition(), 2);
    EXPECT_EQ(copy.GetAnchorParagraph(), 2);
    EXPECT_FALSE(copy.HasSelection());
    // The paragraphs must be new objects whose parent is the copy; shared ones would let an edit
    // of the source reach the copy, as the Backspace below would reveal.
    EXPECT_NE(copy.ParagraphAt(1), source.ParagraphAt(1));
    EXPECT_EQ(copy.ParagraphAt(1)->GetParent(), &copy);
    source.Backspace();
    EXPECT_EQ(Dump(copy), "Ab|cd");
}

TEST(CaptionCharacter, DefaultsAndCopyFormat) {
    CCharacterInfo source(nullptr);
    EXPECT_EQ(source.GetFits(), 1);
    EXPECT_EQ(source.GetTextColor(), COLORREF(0xFFFFFF));
    EXPECT_EQ(source.GetListFace(), CString(L"Tahoma"));
    EXPECT_FLOAT_EQ(source.GetScale(), 1.0f);
    source.SetText(L"q");
    source.SetBold(1);
    source.SetUnderline(1);
    // Several values are read back under another name than they were set: the spare style as the
    // extra style, the extra text as the font family, the greyed flag as dimmed and the preview
    // face as the list face.
    source.SetSpareStyle(5);
    source.SetExtraText(L"Arial");
    source.SetColorValue(0x123456);
    source.SetSizeValue(30);
    source.SetSelected(1);
    source.SetGreyed(1);
    source.SetPreviewFace(L"Verdana");
    source.SetScale(2);
    CCharacterInfo copy(nullptr);
    copy.Assign(source);
    EXPECT_EQ(copy.GetText(), CString(L"q"));
    EXPECT_EQ(copy.GetBold(), 1);
    EXPECT_EQ(copy.GetItalic(), 0);
    EXPECT_EQ(copy.GetUnderline(), 1);
    EXPECT_EQ(copy.GetExtraStyle(), 5);
    EXPECT_EQ(copy.GetFontFamily(), CString(L"Arial"));
    EXPECT_EQ(copy.GetTextColor(), COLORREF(0x123456));
    EXPECT_EQ(copy.GetFontSize(), 30);
    // Assign copies the text and its format. The state of one display is left at its defaults:
    // selection, dimming, list face and scale, although the source had all four changed.
    EXPECT_EQ(copy.IsSelected(), 0);
    EXPECT_EQ(copy.GetDimmed(), 0);
    EXPECT_EQ(copy.GetListFace(), CString(L"Tahoma"));
    EXPECT_FLOAT_EQ(copy.GetScale(), 1.0f);
}

} // namespace
