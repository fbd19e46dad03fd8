/*
 * Checks how DirectWrite measures, wraps, trims and hit-tests text, looks up fonts and refuses bad
 * arguments, then draws layouts with Direct2D and inspects the pixels. A factory makes a format
 * (font, size, wrapping), the format and a string make a layout for a box, and the results are
 * read from the layout. Format settings are changed before the layout is created, since a layout
 * takes them over at that moment. Widths are compared with one another or with loose bounds, so
 * the tests do not hang on exact font metrics.
 */
#include "platform/d2d/DWrite.h"

#include "platform/mfc/TestSupport.h"
#include "tests/platform/d2d/D2DTestSupport.h"

#include <cwchar>
#include <string>

namespace {

class DWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        rf::mfc::test::EnsureApplication();
        IUnknown* unknown = nullptr;
        ASSERT_EQ(
            DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, rf_uuidof<IDWriteFactory>(), &unknown),
            S_OK);
        // The creation call returns a reference the caller must release, so the raw pointer goes
        // straight into a ComPtr.
        factory = ComPtr<IDWriteFactory>::Adopt(static_cast<IDWriteFactory*>(unknown));
    }

    // The size is in device-independent units of 1/96 inch, not in points. The null collection
    // passed below selects the system fonts.
    ComPtr<IDWriteTextFormat> Format(FLOAT size, const WCHAR* family = L"Tahoma",
                                     DWRITE_FONT_WEIGHT weight = DWRITE_FONT_WEIGHT_NORMAL) {
        ComPtr<IDWriteTextFormat> f;
        EXPECT_EQ(factory->CreateTextFormat(family, nullptr, weight, DWRITE_FONT_STYLE_NORMAL,
                                            DWRITE_FONT_STRETCH_NORMAL, size, L"", &f),
                  S_OK);
        return f;
    }
    // The default box is so large that the short strings used here neither wrap nor get cut. The
    // length is passed explicitly, so the text is not measured by its terminator.
    ComPtr<IDWriteTextLayout> Layout(const std::wstring& text, IDWriteTextFormat* format,
                                     FLOAT maxWidth = 10000, FLOAT maxHeight = 10000) {
        ComPtr<IDWriteTextLayout> l;
        EXPECT_EQ(factory->CreateTextLayout(text.c_str(), UINT32(text.size()), format, maxWidth,
                                            maxHeight, &l),
                  S_OK);
        return l;
    }
    DWRITE_TEXT_METRICS Metrics(IDWriteTextLayout* layout) {
        DWRITE_TEXT_METRICS m{};
        EXPECT_EQ(layout->GetMetrics(&m), S_OK);
        return m;
    }

    ComPtr<IDWriteFactory> factory;
};

TEST_F(DWriteTest, WiderTextMeasuresWider) {
    auto format = Format(14);
    // Starting from 0 also makes the first string prove that it has a width at all.
    FLOAT last = 0;
    // Each string is the one before with something added, except that "iW" replaces a narrow
    // letter of "ii" by a wide one.
    for (const wchar_t* t : {L"i", L"ii", L"iW", L"iWW", L"iWW iWW"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(t)));
        const FLOAT w = Metrics(Layout(t, format.Get()).Get()).width;
        EXPECT_GT(w, last);
        last = w;
    }
    // Bold is wider than regular, and a larger size wider than a smaller one.
    const FLOAT regular = Metrics(Layout(L"Caption", format.Get()).Get()).width;
    auto bold = Format(14, L"Tahoma", DWRITE_FONT_WEIGHT_BOLD);
    EXPECT_GT(Metrics(Layout(L"Caption", bold.Get()).Get()).width, regular);
    auto larger = Format(28);
    // Twice the size should give twice the advances; the 2 units of slack allow for small
    // differences in the font's scaling.
    EXPECT_NEAR(Metrics(Layout(L"Caption", larger.Get()).Get()).width, 2 * regular, 2);
}

TEST_F(DWriteTest, ASingleCharacterHasItsAdvanceAndABlankOnlyWithTrailingWhitespace) {
    auto format = Format(14);
    const DWRITE_TEXT_METRICS w = Metrics(Layout(L"W", format.Get(), 200, 100).Get());
    EXPECT_GT(w.width, 8);
    EXPECT_LT(w.width, 20);
    EXPECT_FLOAT_EQ(w.widthIncludingTrailingWhitespace, w.width);
    EXPECT_EQ(w.lineCount, 1u);
    EXPECT_GT(w.height, 14);
    // The width leaves out trailing whitespace, and a lone blank is nothing else, so it measures
    // 0. The line still has the font's full height.
    const DWRITE_TEXT_METRICS blank = Metrics(Layout(L" ", format.Get(), 200, 100).Get());
    EXPECT_FLOAT_EQ(blank.width, 0);
    EXPECT_GT(blank.widthIncludingTrailingWhitespace, 2);
    EXPECT_FLOAT_EQ(blank.height, w.height);
}

TEST_F(DWriteTest, FractionalSizesAreNotRoundedToWholePixels) {
    const std::wstring text = L"Caption text of some length";
    const FLOAT at14 = Metrics(Layout(text, Format(14).Get()).Get()).width;
    const FLOAT at14half = Metrics(Layout(text, Format(14.5f).Get()).Get()).width;
    const FLOAT at15 = Metrics(Layout(text, Format(15).Get()).Get()).width;
    // If 14.5 were rounded to a whole size, its width would equal one of its neighbours; it must
    // stay more than 1 unit from both.
    EXPECT_GT(at14half, at14 + 1);
    EXPECT_LT(at14half, at15 - 1);
}

TEST_F(DWriteTest, WordWrapBreaksIntoMoreLinesAsTheBoxNarrows) {
    auto format = Format(14);
    const std::wstring text = L"one two three four five six seven";
    // The comparison is strict, so the widest box must give at least one line and each narrower
    // box at least one more than the last.
    UINT32 lastCount = 0;
    for (FLOAT width : {10000.0f, 150.0f, 80.0f, 40.0f}) {
        SCOPED_TRACE(width);
        auto layout = Layout(text, format.Get(), width, 1000);
        const DWRITE_TEXT_METRICS m = Metrics(layout.Get());
        EXPECT_GT(m.lineCount, lastCount);
        lastCount = m.lineCount;
        // The blanks at the line ends are not part of this width, so they cannot push it past the
        // box.
        EXPECT_LE(m.width, width);
        UINT32 count = 0;
        // Asking with no buffer is the way to learn the number of lines: the call fails with this
        // code but still writes the count.
        EXPECT_EQ(layout->GetLineMetrics(nullptr, 0, &count), E_NOT_SUFFICIENT_BUFFER);
        EXPECT_EQ(count, m.lineCount);
        std::vector<DWRITE_LINE_METRICS> lines(count);
        ASSERT_EQ(layout->GetLineMetrics(lines.data(), count, &count), S_OK);
        UINT32 chars = 0;
        FLOAT height = 0;
        for (const auto& l : lines) {
            // A line's length includes the whitespace at its end, so the lengths add up to the
            // whole text with no blank lost at a break.
            chars += l.length;
            height += l.height;
        }
        EXPECT_EQ(chars, text.size());
        EXPECT_NEAR(height, m.height, 0.01);
    }
    // Without wrapping everything stays on one line, past the box.
    format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    // The layout is made anew because those created before the change keep the old wrapping.
    const DWRITE_TEXT_METRICS one = Metrics(Layout(text, format.Get(), 40, 1000).Get());
    EXPECT_EQ(one.lineCount, 1u);
    EXPECT_GT(one.width, 40);
}

TEST_F(DWriteTest, EllipsisTrimmingCutsUnwrappedTextToTheBox) {
    auto format = Format(14);
    // With wrapping on, the text would break into several lines instead of running past the box
    // and needing a cut.
    format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    ComPtr<IDWriteInlineObject> sign;
    ASSERT_EQ(factory->CreateEllipsisTrimmingSign(format.Get(), &sign), S_OK);
    // Characters may be cut anywhere, and the two zeros mean that no delimiter is looked for.
    const DWRITE_TRIMMING trimming{DWRITE_TRIMMING_GRANULARITY_CHARACTER, 0, 0};
    ASSERT_EQ(format->SetTrimming(&trimming, sign.Get()), S_OK);
    const std::wstring text = L"a caption far too long for its box";
    auto layout = Layout(text, format.Get(), 90, 40);
    const DWRITE_TEXT_METRICS m = Metrics(layout.Get());
    EXPECT_LE(m.width, 90);
    // The lower bound shows that the line is filled up to the sign, not dropped altogether.
    EXPECT_GT(m.width, 50);
    DWRITE_LINE_METRICS line{};
    UINT32 count = 0;
    // A buffer for one line is enough only because the text does not wrap.
    ASSERT_EQ(layout->GetLineMetrics(&line, 1, &count), S_OK);
    EXPECT_TRUE(line.isTrimmed);
    // Text that fits is left whole.
    auto fits = Layout(L"short", format.Get(), 90, 40);
    // The same structure is used again, so the flag set by the trimmed line has to be overwritten
    // for the next check to pass.
    fits->GetLineMetrics(&line, 1, &count);
    EXPECT_FALSE(line.isTrimmed);
}

TEST_F(DWriteTest, HitTestPositionsRiseAlongTheLineAndPointsFindTheirCharacters) {
    auto format = Format(16);
    const std::wstring text = L"Hit testing";
    auto layout = Layout(text, format.Get());
    // The first character starts at 0, so the strict comparison needs a lower starting value.
    FLOAT lastX = -1;
    for (UINT32 i = 0; i < text.size(); ++i) {
        SCOPED_TRACE(i);
        FLOAT x = 0, y = 0, trailingX = 0;
        DWRITE_HIT_TEST_METRICS hit{};
        // FALSE asks for the leading edge of the character and TRUE, further down, for its
        // trailing edge, which must lie exactly one character width to the right.
        ASSERT_EQ(layout->HitTestTextPosition(i, FALSE, &x, &y, &hit), S_OK);
        EXPECT_GT(x, lastX);
        EXPECT_FLOAT_EQ(y, 0);
        EXPECT_FLOAT_EQ(hit.left, x);
        layout->HitTestTextPosition(i, TRUE, &trailingX, &y, &hit);
        EXPECT_FLOAT_EQ(trailingX, x + hit.width);
        lastX = x;

        // Both flags start as the opposite of what is expected, so a call that left them alone
        // would fail the test.
        BOOL trailing = TRUE, inside = FALSE;
        DWRITE_HIT_TEST_METRICS at{};
        // A point in the left half of a character counts as its leading side and one in the right
        // half as trailing. For a character at 20 with a width of 8, the points tried are 22 and
        // 26, either side of the middle at 24.
        ASSERT_EQ(layout->HitTestPoint(x + hit.width * 0.25f, 5, &trailing, &inside, &at), S_OK);
        EXPECT_EQ(at.textPosition, i);
        EXPECT_FALSE(trailing);
        EXPECT_TRUE(inside);
        layout->HitTestPoint(x + hit.width * 0.75f, 5, &trailing, &inside, &at);
        EXPECT_EQ(at.textPosition, i);
        EXPECT_TRUE(trailing);
    }
    // Past the end: the last character, trailing side, outside.
    BOOL trailing = FALSE, inside = TRUE;
    DWRITE_HIT_TEST_METRICS at{};
    layout->HitTestPoint(5000, 5, &trailing, &inside, &at);
    // Positions count from 0, so the last of the 11 characters is 10.
    EXPECT_EQ(at.textPosition, text.size() - 1);
    EXPECT_TRUE(trailing);
    EXPECT_FALSE(inside);
}

TEST_F(DWriteTest, FamilyLookupIgnoresCaseAndKnowsTheBoundFaces) {
    ComPtr<IDWriteFontCollection> fonts;
    ASSERT_EQ(factory->GetSystemFontCollection(&fonts, FALSE), S_OK);
    EXPECT_GT(fonts->GetFontFamilyCount(), 0u);
    struct Case {
        const wchar_t* name;
        bool exists;
    };
    for (const Case c :
         {Case{L"DejaVu Sans", true}, Case{L"DEJAVU SANS", true}, Case{L"tahoma", true},
          Case{L"Arial", true}, Case{L"Not A Font At All", false}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        UINT32 index = 0;
        // Starts as the wrong answer, so the lookup has to write it.
        BOOL exists = !c.exists;
        // An unknown family is not an error: the call still succeeds and reports the absence
        // through the flag.
        ASSERT_EQ(fonts->FindFamilyName(c.name, &index, &exists), S_OK);
        EXPECT_EQ(exists != FALSE, c.exists);
    }
}

TEST_F(DWriteTest, BadArgumentsAreRefused) {
    ComPtr<IDWriteTextFormat> f;
    // Each of the three calls breaks one argument: a size of 0, then no family name, then a layout
    // without a format.
    EXPECT_EQ(factory->CreateTextFormat(L"Tahoma", nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                        DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, 0,
                                        L"", &f),
              E_INVALIDARG);
    EXPECT_EQ(factory->CreateTextFormat(nullptr, nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                        DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, 12,
                                        L"", &f),
              E_INVALIDARG);
    ComPtr<IDWriteTextLayout> l;
    EXPECT_EQ(factory->CreateTextLayout(L"x", 1, nullptr, 10, 10, &l), E_INVALIDARG);
}

// The context and bitmap helpers come from D2DTest, which knows nothing of DirectWrite, so the
// test creates its own text factory.
class DWriteDrawTest : public D2DTest {};

TEST_F(DWriteDrawTest, DrawTextLayoutPaintsTheGlyphsWithTheBrush) {
    rf::mfc::test::EnsureApplication();
    IUnknown* unknown = nullptr;
    ASSERT_EQ(
        DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, rf_uuidof<IDWriteFactory>(), &unknown),
        S_OK);
    auto dwrite = ComPtr<IDWriteFactory>::Adopt(static_cast<IDWriteFactory*>(unknown));
    ComPtr<IDWriteTextFormat> format;
    ASSERT_EQ(dwrite->CreateTextFormat(L"Tahoma", nullptr, DWRITE_FONT_WEIGHT_BOLD,
                                       DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, 30,
                                       L"", &format),
              S_OK);
    ComPtr<IDWriteTextLayout> layout;
    // U+2588 is the full block, which fills its cell, so the middle is inked whatever the font's
    // letter shapes; a letter could have a gap there.
    ASSERT_EQ(dwrite->CreateTextLayout(L"\u2588", 1, format.Get(), 100, 100, &layout), S_OK);
    ASSERT_EQ(layout->SetUnderline(TRUE, {0, 1}), S_OK);
    auto target = MakeBitmap(64, 64, DXGI_FORMAT_B8G8R8A8_UNORM);
    context->SetTarget(target.Get());
    ComPtr<ID2D1SolidColorBrush> red;
    ASSERT_EQ(context->CreateSolidColorBrush(D2D1::ColorF(1, 0, 0, 1), &red), S_OK);
    context->BeginDraw();
    // Clearing to transparent black makes every pixel that is not drawn read as 0.
    context->Clear(D2D1::ColorF(0, 0, 0, 0));
    context->DrawTextLayout(D2D1::Point2F(10, 10), layout.Get(), red.Get());
    ASSERT_EQ(context->EndDraw(), S_OK);
    DWRITE_HIT_TEST_METRICS hit{};
    FLOAT x = 0, y = 0;
    // Hit-test results are relative to the layout, so the drawing origin of (10, 10) is added when
    // the pixel is picked.
    layout->HitTestTextPosition(0, FALSE, &x, &y, &hit);
    // The middle of the full block is solid red; far outside the text nothing is drawn.
    const std::vector<BYTE> px = Read(target.Get());
    // Puts the stored B, G, R, A bytes together as 0xAARRGGBB, from a single read of the bitmap
    // for all three samples.
    auto at = [&](int cx, int cy) {
        const BYTE* p = &px[(std::size_t(cy) * 64 + std::size_t(cx)) * 4];
        return UINT32(p[3]) << 24 | UINT32(p[2]) << 16 | UINT32(p[1]) << 8 | p[0];
    };
    EXPECT_EQ(at(int(10 + x + hit.width / 2), int(10 + hit.height / 2)), 0xffff0000u);
    EXPECT_EQ(at(60, 60), 0u);
    EXPECT_EQ(at(2, 2), 0u);
}

} // namespace

namespace {

class DWriteUnderlineTest : public D2DTest {};

// The same text is drawn twice, first plain and then underlined. The plain pass is the control: it
// shows that the letters alone leave the rows below the baseline empty.
TEST_F(DWriteUnderlineTest, AnUnderlinedRangeInksBelowTheBaseline) {
    rf::mfc::test::EnsureApplication();
    IUnknown* unknown = nullptr;
    ASSERT_EQ(
        DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, rf_uuidof<IDWriteFactory>(), &unknown),
        S_OK);
    auto dwrite = ComPtr<IDWriteFactory>::Adopt(static_cast<IDWriteFactory*>(unknown));
    ComPtr<IDWriteTextFormat> format;
    ASSERT_EQ(dwrite->CreateTextFormat(L"Tahoma", nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                       DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, 30,
                                       L"", &format),
              S_OK);
    int inkBelow[2] = {0, 0};
    for (int underlined = 0; underlined < 2; ++underlined) {
        SCOPED_TRACE(underlined);
        ComPtr<IDWriteTextLayout> layout;
        ASSERT_EQ(dwrite->CreateTextLayout(L"xo", 2, format.Get(), 100, 100, &layout), S_OK);
        if (underlined) {
            // The range starts at character 0 and is 1 long, so only the "x" is underlined.
            ASSERT_EQ(layout->SetUnderline(TRUE, {0, 1}), S_OK);
        }
        DWRITE_LINE_METRICS line{};
        UINT32 count = 0;
        ASSERT_EQ(layout->GetLineMetrics(&line, 1, &count), S_OK);
        auto target = MakeBitmap(80, 60, DXGI_FORMAT_B8G8R8A8_UNORM);
        ComPtr<ID2D1SolidColorBrush> red;
        ASSERT_EQ(context->CreateSolidColorBrush(D2D1::ColorF(1, 0, 0, 1), &red), S_OK);
        Draw(target.Get(), [&] {
            context->Clear(D2D1::ColorF(0, 0, 0, 0));
            // Drawn at (0, 0), so the baseline and height from the line metrics are also rows of
            // the bitmap.
            context->DrawTextLayout(D2D1::Point2F(0, 0), layout.Get(), red.Get());
        });
        const std::vector<BYTE> px = Read(target.Get());
        // The row holding the baseline is skipped, since letter edges may shade it: a baseline of
        // 29.4 starts the scan at row 30. It ends with the line or the bitmap's 60 rows, whichever
        // comes first. Offset 3 is the alpha byte, and each pixel more than half opaque adds 1.
        for (int y = int(line.baseline) + 1; y < int(line.height) && y < 60; ++y)
            for (int x = 0; x < 80; ++x)
                inkBelow[underlined] += px[(std::size_t(y) * 80 + std::size_t(x)) * 4 + 3] > 128;
    }
    // "x" and "o" end on the baseline: only an underline reaches below it.
    EXPECT_EQ(inkBelow[0], 0);
    // The thickness and position of the line come from the font, so only a small minimum is asked
    // for.
    EXPECT_GT(inkBelow[1], 5);
}

} // namespace
