/*
 * Checks how a caption's text is broken into lines, aligned, hit-tested and walked with the caret.
 * The first fixture measures with fixed advances, so its tests can name exact pixels; the second
 * goes through DirectWrite and checks ranges instead. In both, the alignment preset comes from the
 * installed settings, and the text is filled, given a scale and laid out before boxes, caret
 * points or selection rectangles are read. Paragraphs and caret positions count from 1, characters
 * within a paragraph from 0. Position n stands before the nth character, so a paragraph of 9
 * characters has positions 1 to 10.
 */
#include "CaptionTestSupport.h"
#include "document/CurrentDocument.h"
#include "platform/d2d/DWrite.h"

namespace {

// Wider than the 80 pixels a line may fill: the line limit follows from the measurer's canvas,
// while alignment and the width of an empty paragraph use the box's full 200.
constexpr RECT kBox{0, 0, 200, 500};

// A display area of 100 x 100 at scale 1: lines end at x 80, text fits down to y 40.
class CaptionLayoutTest : public CaptionSettingsTest {
protected:
    // The base must run first, since it creates the settings that SetPreset locks. Preset 1 puts
    // lines at the left edge, so lines start at x 0 unless a test picks another preset.
    void SetUp() override {
        CaptionSettingsTest::SetUp();
        SetPreset(1);
    }
    // Replaces the fixture's text and lays it out anew, so one test can run many cases on the same
    // object. The caret is put on paragraph 0, meaning no paragraph, before the new text comes in;
    // tests that need a caret set it afterwards.
    void Lay(const std::vector<std::wstring>& paragraphs) {
        text.RemoveAllChildren();
        text.SetCaret(0, 1);
        FillText(text, paragraphs);
        text.SetScale(1);
        text.Layout(measurer, kBox);
    }
    const D2D1_RECT_F& Box(int paragraph, int index) const {
        return text.ParagraphAt(paragraph)->CharacterAt(index)->GetLayoutBox();
    }
    // The left edge and top of every character of a paragraph, "x,y" joined by spaces.
    std::string Places(int paragraph) const {
        std::string out;
        const CParagraphInfo& p = *text.ParagraphAt(paragraph);
        for (int i = 0; i < p.GetCount(); ++i) {
            const D2D1_RECT_F& r = p.CharacterAt(i)->GetLayoutBox();
            out += (i ? " " : "") + std::to_string(static_cast<int>(r.left)) + "," +
                   std::to_string(static_cast<int>(r.top));
        }
        return out;
    }
    // One digit for each character in order, 1 where the layout found room for it in the display
    // area.
    std::string Fits(int paragraph) const {
        std::string out;
        const CParagraphInfo& p = *text.ParagraphAt(paragraph);
        for (int i = 0; i < p.GetCount(); ++i)
            out += p.CharacterAt(i)->GetFits() ? '1' : '0';
        return out;
    }

    // Tests change its widths, canvas and failure flag freely, because gtest builds a new fixture
    // for each test.
    FixedMeasurer measurer;
    CTextInfo text;
};

TEST_F(CaptionLayoutTest, LinesBreakAtWordsOrInsideWordsTooLongForALine) {
    // At 90 a W is past the limit of 80 even when it is alone on a line.
    measurer.widths[L'W'] = 90;
    // In "abc defgh" the h would end at 90, so the whole word from d on restarts at 0,20. In "ab
    // cdefghijk" the second word is 90 wide: it moves down, fills the second line with c to j and
    // breaks before k. That k spans y 40 to 60, below the limit of 40, and is the one character
    // that does not fit. A stacked paragraph fits nowhere, not even its first two characters,
    // which end at y 20 and 40.
    const struct Case {
        const char* what;
        const wchar_t* paragraph;
        const char* places;
        const char* fits;
    } cases[] = {
        {"a right edge exactly on the limit stays", L"abcdefgh",
         "0,0 10,0 20,0 30,0 40,0 50,0 60,0 70,0", "11111111"},
        {"without a space the break falls between characters", L"abcdefghi",
         "0,0 10,0 20,0 30,0 40,0 50,0 60,0 70,0 0,20", "111111111"},
        {"the word after the last space moves down", L"abc defgh",
         "0,0 10,0 20,0 30,0 0,20 10,20 20,20 30,20 40,20", "111111111"},
        {"a break right after a space keeps it on the upper line", L"abcdefg hij",
         "0,0 10,0 20,0 30,0 40,0 50,0 60,0 70,0 0,20 10,20 20,20", "11111111111"},
        {"a word longer than a line breaks inside", L"ab cdefghijk",
         "0,0 10,0 20,0 0,20 10,20 20,20 30,20 40,20 50,20 60,20 70,20 0,40", "111111111110"},
        {"a first character wider than a line stacks the paragraph", L"Wab", "0,0 0,20 0,40",
         "000"},
        {"blanks have their trailing width", L"   ", "0,0 10,0 20,0", "111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lay({c.paragraph});
        EXPECT_EQ(Places(1), c.places);
        EXPECT_EQ(Fits(1), c.fits);
    }
    // The measurer gives a blank a width of 0 without its trailing white space, so 30 can only
    // come from the trailing widths, 3 x 10.
    Lay({L"   "});
    EXPECT_EQ(text.GetWidestParagraph(), 30);
}

TEST_F(CaptionLayoutTest, ParagraphsFollowEachOtherAndEmptyOnesTakeALineOfTheFont) {
    Lay({L"ab", L"", L"Wa", L"c"});
    // The same text is laid out a second time with a wide W, so the boxes of the first layout must
    // be replaced, not added to.
    measurer.widths[L'W'] = 90;
    text.Layout(measurer, kBox);
    EXPECT_EQ(text.ParagraphAt(1)->GetBounds(), CRect(0, 0, 20, 20));
    // An empty paragraph has no characters to measure, yet takes one line of 20 and the full width
    // of the box.
    EXPECT_EQ(text.ParagraphAt(2)->GetBounds(), CRect(0, 20, 200, 40));
    // The stacked paragraph's bounds take in its whole column.
    EXPECT_EQ(Places(3), "0,40 0,60");
    EXPECT_EQ(text.ParagraphAt(3)->GetBounds().bottom, 80);
    EXPECT_EQ(Places(4), "0,80");
    // The heights add up as 20 for "ab", 20 for the empty paragraph, 40 for the stack of two and
    // 20 for "c".
    EXPECT_EQ(text.GetTextHeight(), 100);
    EXPECT_EQ(CTextInfo().GetTextHeight(), 0);
}

TEST_F(CaptionLayoutTest, AlignmentPresetsMoveBlocksOrLines) {
    // The free space is taken from the box's 200, not from the line limit of 80. Centred as a
    // block, the widest line leaves (200 - 60) / 2 = 70. Centred by line, "abc" gets (200 - 30) /
    // 2 = 85, and set to the right it gets 200 - 30 = 170.
    const struct Case {
        int preset;
        int firstLeft, secondLeft, emptyLeft;
    } cases[] = {
        // The widest line (60) decides one offset for all paragraphs, empty ones included.
        {0, 70, 70, 70},
        // Each line on its own; empty paragraphs stay.
        {2, 85, 70, 0},
        {3, 170, 140, 0},
        {1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        SetPreset(c.preset);
        Lay({L"abc", L"abcdef", L""});
        EXPECT_FLOAT_EQ(Box(1, 0).left, static_cast<float>(c.firstLeft));
        EXPECT_FLOAT_EQ(Box(2, 0).left, static_cast<float>(c.secondLeft));
        EXPECT_EQ(text.ParagraphAt(3)->GetBounds().left, c.emptyLeft);
    }
    // The space at the end of an upper line counts in centring: "abc " is 40 wide and starts at
    // (200 - 40) / 2 = 80, "defgh" is 50 wide and starts at 75.
    SetPreset(2);
    Lay({L"abc defgh"});
    EXPECT_EQ(Places(1), "80,0 90,0 100,0 110,0 75,20 85,20 95,20 105,20 115,20");
}

TEST_F(CaptionLayoutTest, AnUnusableScaleOrDisplayAreaKeepsTheLastLayout) {
    Lay({L"abc"});
    const std::string before = Places(1);
    const int calls = measurer.calls;
    // With this advance b would move from 10 to 30, so a layout that ran after all would show in
    // the places.
    measurer.advance = 30;
    for (const float scale : {0.0f, -1.0f}) {
        text.SetScale(scale);
        text.Layout(measurer, kBox);
        EXPECT_EQ(Places(1), before);
    }
    // The scale is made usable again, so that the canvas of width 0 is the sole reason for the
    // layout to stop.
    text.SetScale(1);
    measurer.canvas = {0, 100};
    text.Layout(measurer, kBox);
    EXPECT_EQ(Places(1), before);
    // An unchanged count shows that the layout gave up before measuring anything, not that it
    // measured and dropped the result.
    EXPECT_EQ(measurer.calls, calls);
    // A character that cannot be measured keeps its box and the layout goes on.
    measurer.canvas = {100, 100};
    // Measure now returns false without filling in the metrics. The advance is still 30, so
    // unchanged places mean the boxes of the first layout were kept.
    measurer.fail = true;
    text.Layout(measurer, kBox);
    EXPECT_EQ(Places(1), before);
}

TEST_F(CaptionLayoutTest, CaretPointsAndRectangles) {
    Lay({L"abc defgh", L""});
    // On the second line the caret shows at y 19, one pixel above the characters' top at 20, while
    // on the first line it stays at 0. Position 10 is behind the last character, so its x is that
    // character's right edge, 50.
    const struct Case {
        int paragraph, position;
        POINT point;
    } cases[] = {
        {1, 1, {0, 0}},
        {1, 3, {20, 0}},
        // The end of an upper line shows at the start of the next line.
        {1, 5, {0, 19}},
        {1, 10, {50, 19}},
        {2, 1, {0, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.paragraph << "," << c.position);
        text.SetCaret(c.paragraph, c.position);
        const POINT p = text.GetCaretPoint(kBox);
        EXPECT_EQ(p.x, c.point.x);
        EXPECT_EQ(p.y, c.point.y);
    }
    // The rectangle is the box of the character behind the caret, with left and top one pixel
    // lower in value unless they are 0: b at 10 to 20 gives 9 to 20. At the paragraph's end there
    // is no such character and the last one, h, is used.
    text.SetCaret(1, 2);
    EXPECT_EQ(text.GetCaretRect(), CRect(9, 0, 20, 20));
    text.SetCaret(1, 10);
    EXPECT_EQ(text.GetCaretRect(), CRect(39, 19, 50, 40));
    text.SetCaret(2, 1);
    EXPECT_EQ(text.GetCaretRect(), text.ParagraphAt(2)->GetBounds());
    // An empty caret paragraph puts the caret by the preset.
    const struct Preset {
        int preset;
        LONG x;
    } presets[] = {{0, 75}, {1, 0}, {2, 100}, {3, 200}, {7, 0}};
    // Preset 0 centres by the widest line, here "defgh" with 50, so the caret goes to (200 - 50) /
    // 2 = 75. Presets 2 and 3 use the middle and the right edge of the box, and the unknown preset
    // 7 acts like left alignment.
    for (const Preset& p : presets) {
        SetPreset(p.preset);
        Lay({L"abc defgh", L""});
        text.SetCaret(2, 1);
        EXPECT_EQ(text.GetCaretPoint(kBox).x, p.x) << p.preset;
    }
}

TEST_F(CaptionLayoutTest, HitTestsFindParagraphPositionAndCaretPoint) {
    Lay({L"abc defgh", L"xy", L""});
    // Paragraph 1 covers y 0 to 40, paragraph 2 goes on to 60 and the empty one to 80. A click
    // right of the upper line yields position 5, the same as the start of the lower line, but the
    // returned point stays at the clicked line's end, 40,0. GetCaretPoint knows only the position
    // and would answer 0,19, so callers need the returned point.
    const struct Case {
        const char* what;
        POINT click;
        int paragraph, position;
        POINT caret;
    } cases[] = {
        {"left half of the first character", {3, 5}, 1, 1, {0, 0}},
        {"right of an upper line", {70, 10}, 1, 5, {40, 0}},
        {"inside the lower line", {12, 30}, 1, 6, {10, 19}},
        {"right half of the last character", {48, 30}, 1, 10, {50, 19}},
        {"a border belongs to the upper paragraph", {15, 40}, 1, 6, {10, 19}},
        {"in the next paragraph", {15, 50}, 2, 3, {20, 39}},
        {"in an empty paragraph", {15, 70}, 3, 1, {0, 60}},
        {"below all paragraphs", {15, 400}, 3, 1, {0, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Values that no hit test returns, so an output left unwritten fails the checks.
        int paragraph = -5, position = -5;
        POINT caret{-1, -1};
        text.HitTest(c.click, kBox, paragraph, position, caret);
        EXPECT_EQ(paragraph, c.paragraph);
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(caret.x, c.caret.x);
        EXPECT_EQ(caret.y, c.caret.y);
    }
    // Below a last paragraph that has text, the caret goes to that paragraph's end whatever the
    // click's x is: 5 would lie in the first character, yet the position is 3.
    Lay({L"abc", L"de"});
    int paragraph = 0, position = 0;
    POINT caret{};
    text.HitTest({5, 900}, kBox, paragraph, position, caret);
    EXPECT_EQ(paragraph, 2);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(caret.x, 20);
}

TEST_F(CaptionLayoutTest, MouseSelectionFromTheAnchorInEitherDirection) {
    Lay({L"abc", L"de"});
    // The second argument is the italic one. It must not show while the caret stands before a
    // character, whose own style then counts.
    text.SetPendingStyle(0, 1, 0);
    POINT caret{};
    text.SetCaretFromPoint({12, 5}, kBox, caret);
    EXPECT_EQ(text.GetCaretPosition(), 2);
    EXPECT_EQ(text.GetAnchorPosition(), 2);
    EXPECT_EQ(text.GetTypingItalic(), 0);
    // Still at the anchor, the range is empty and 0 is returned; 1 tells that there is a
    // selection.
    EXPECT_EQ(text.ExtendSelectionToPoint({12, 5}, kBox), 0);
    EXPECT_EQ(text.ExtendSelectionToPoint({12, 30}, kBox), 1);
    EXPECT_EQ(text.GetSelectedText(), CString(L"bc\r\nd"));
    text.SetCaretFromPoint({12, 30}, kBox, caret);
    // Dragging upwards, the click at 25,5 lands behind c, at the end of paragraph 1. Nothing of
    // that paragraph is selected, so no line break comes before the d.
    EXPECT_EQ(text.ExtendSelectionToPoint({25, 5}, kBox), 1);
    EXPECT_EQ(text.GetSelectedText(), CString(L"d"));
    // After the last character the typing style is the pending one.
    text.SetCaretFromPoint({40, 30}, kBox, caret);
    EXPECT_EQ(text.GetTypingItalic(), 1);
}

TEST_F(CaptionLayoutTest, UpAndDownMoveByLinesAndParagraphs) {
    // The move keeps the caret's x: position 2 of "abc defgh" is at x 10, and so is position 6 on
    // the line below. In "ab cdefgh" the second word moves down; its end is at x 60, but the upper
    // line ends at 30, and the caret then goes to position 1.
    const struct Case {
        const char* what;
        std::vector<std::wstring> paragraphs;
        bool down;
        int paragraph, position;
        int toParagraph, toPosition;
    } cases[] = {
        {"down from the first line to the second", {L"abc defgh", L"xy"}, true, 1, 2, 1, 6},
        {"down from the last line into the next paragraph",
         {L"abc defgh", L"xy"},
         true,
         1,
         6,
         2,
         2},
        {"down from the last paragraph's last line stays", {L"abc defgh", L"xy"}, true, 2, 2, 2, 2},
        {"up within the paragraph", {L"ab cdefgh"}, false, 1, 5, 1, 2},
        {"up beyond every line above goes to the start", {L"ab cdefgh"}, false, 1, 10, 1, 1},
        {"up from the first line into the previous paragraph", {L"abc", L"xy"}, false, 2, 2, 1, 2},
        {"up from the first paragraph's first line stays", {L"abc"}, false, 1, 3, 1, 3},
        {"up in an empty paragraph", {L""}, false, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lay(c.paragraphs);
        text.SetCaret(c.paragraph, c.position);
        // The moves work from a point, not from the position alone, so it has to be read after the
        // caret is set and before the move.
        const POINT point = text.GetCaretPoint(kBox);
        if (c.down)
            text.MoveCaretDown(point);
        else
            text.MoveCaretUp(point);
        EXPECT_EQ(text.GetCaretParagraph(), c.toParagraph);
        EXPECT_EQ(text.GetCaretPosition(), c.toPosition);
    }
}

TEST_F(CaptionLayoutTest, HomeAndEndByVisualLines) {
    // The lines hold positions 1 to 4 and 5 to 9. Position 5 serves twice: End on the upper line
    // stops there, and Home on the lower line returns to it.
    const struct Case {
        bool end;
        int from, to;
    } cases[] = {
        // End on an upper line stops before the next line's first character.
        {true, 2, 5}, {true, 6, 10}, {true, 10, 10}, {false, 7, 5}, {false, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.end ? "End from " : "Home from ") << c.from);
        Lay({L"abc defgh"});
        text.SetCaret(1, c.from);
        if (c.end)
            text.MoveCaretToLineEnd();
        else
            text.MoveCaretToLineStart();
        EXPECT_EQ(text.GetCaretPosition(), c.to);
    }
    Lay({L""});
    text.SetCaret(1, 1);
    text.MoveCaretToLineEnd();
    EXPECT_EQ(text.GetCaretPosition(), 1);
}

TEST_F(CaptionLayoutTest, SelectionRectanglesOnePerVisualRun) {
    Lay({L"abc defgh", L"xy"});
    text.SetCaret(1, 1);
    // The range runs from b up to but without y. It gives one rectangle for "bc " on the upper
    // line, one for "defgh" and one for x.
    text.SelectRange(1, 2, 2, 2);
    const std::vector<D2D1_RECT_F> rects = text.GetSelectionRects();
    // The loop below indexes three rectangles, so a different count must end the test here.
    ASSERT_EQ(rects.size(), 3u);
    const D2D1_RECT_F expected[] = {{10, 0, 40, 20}, {0, 20, 50, 40}, {0, 40, 10, 60}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(rects[i].left, expected[i].left);
        EXPECT_FLOAT_EQ(rects[i].top, expected[i].top);
        EXPECT_FLOAT_EQ(rects[i].right, expected[i].right);
        EXPECT_FLOAT_EQ(rects[i].bottom, expected[i].bottom);
    }
    text.SetSelected(0);
    EXPECT_TRUE(text.GetSelectionRects().empty());
}

} // namespace

namespace {

// Runs the same layout with real fonts. Glyph widths depend on the font that is installed, so the
// checks are relations between boxes and generous limits.
class CaptionDirectWriteTest : public CaptionSettingsTest {
protected:
    void SetUp() override {
        CaptionSettingsTest::SetUp();
        IUnknown* unknown = nullptr;
        // A fatal failure in SetUp keeps gtest from running the test body, which would otherwise
        // use an empty factory.
        ASSERT_EQ(
            DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, rf_uuidof<IDWriteFactory>(), &unknown),
            S_OK);
        factory = ComPtr<IDWriteFactory>::Adopt(static_cast<IDWriteFactory*>(unknown));
        SetCurrentDocument(&document);
    }
    void TearDown() override {
        // The current document is a member of this fixture, so the global pointer to it is cleared
        // before the fixture is destroyed.
        SetCurrentDocument(nullptr);
        CaptionSettingsTest::TearDown();
    }
    ComPtr<IDWriteFactory> factory;
    CTDocument document;
};

TEST_F(CaptionDirectWriteTest, RealTextBreaksAtSpacesWithinTheCaptionBox) {
    SetPreset(1);
    SetCaptionFont(L"Tahoma", 64);
    // 1920 wide on a 480-pixel editor: scale 4, lines end at 384, 16-pixel text.
    const RECT box{0, 0, 480, 400};
    CTextInfo text;
    FillText(text, {L"The quick brown fox jumps over the lazy dog and runs far away", L"",
                    L"Second paragraph"});
    text.SetScale(4);
    CDWriteCaptionMeasurer measurer(factory.Get());
    text.Layout(measurer, box);
    const CParagraphInfo& first = *text.ParagraphAt(1);
    int lines = 1;
    for (int i = 0; i < first.GetCount(); ++i) {
        const D2D1_RECT_F& r = first.CharacterAt(i)->GetLayoutBox();
        SCOPED_TRACE(i);
        EXPECT_GT(r.bottom - r.top, 14);
        EXPECT_LT(r.bottom - r.top, 30);
        // Half a pixel is allowed above the limit of 384 for fractional glyph widths.
        EXPECT_LE(r.right, 384.5f);
        EXPECT_EQ(first.CharacterAt(i)->GetFits(), 1);
        if (i == 0)
            continue;
        const D2D1_RECT_F& previous = first.CharacterAt(i - 1)->GetLayoutBox();
        // A greater top marks the first character of a new line. The one before it must then be a
        // space, since no word here is longer than a line. On the same line the boxes must touch
        // without gap or overlap.
        if (r.top > previous.top) {
            ++lines;
            EXPECT_EQ(first.CharacterAt(i - 1)->GetText(), CString(L" "));
            EXPECT_FLOAT_EQ(r.left, 0);
        } else {
            EXPECT_FLOAT_EQ(r.left, previous.right);
        }
    }
    EXPECT_GE(lines, 2);
    EXPECT_LE(lines, 4);
    EXPECT_GT(text.GetWidestParagraph(), 250);
    EXPECT_LE(text.GetWidestParagraph(), 385);
    // The empty paragraph is a line high and the next one starts below it.
    const CRect empty = text.ParagraphAt(2)->GetBounds();
    EXPECT_EQ(empty.top, first.GetBounds().bottom);
    EXPECT_GT(empty.Height(), 14);
    // A paragraph's bounds start half a pixel above its pen, rounded toward zero.
    EXPECT_EQ(text.ParagraphAt(3)->GetBounds().top, empty.bottom - 1);
    EXPECT_FLOAT_EQ(text.ParagraphAt(3)->CharacterAt(0)->GetLayoutBox().top,
                    static_cast<float>(empty.bottom));
    EXPECT_EQ(text.GetTextHeight(), text.ParagraphAt(3)->GetBounds().bottom);
    // A space has width only with its trailing white space, and bold is wider.
    CCharacterInfo blank(nullptr), regular(nullptr), bold(nullptr);
    blank.SetText(L" ");
    regular.SetText(L"W");
    bold.SetText(L"W");
    bold.SetBold(1);
    float x = 0, y = 0, bottom = 0;
    // There is no text around these characters to hand them a scale, so each gets its own.
    // Starting each at x 0 makes the right edge of its box equal to its width.
    for (CCharacterInfo* c : {&blank, &regular, &bold}) {
        c->SetScale(4);
        x = 0;
        c->LayoutWrapped(measurer, box, x, y, bottom);
    }
    EXPECT_GT(blank.GetLayoutBox().right, 2);
    EXPECT_GT(bold.GetLayoutBox().right, regular.GetLayoutBox().right);
}

} // namespace
