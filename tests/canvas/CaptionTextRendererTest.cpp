/*
 * Checks how caption text is broken into lines, placed and drawn into a bitmap. Expected sizes are
 * not written down as numbers: the fixture asks DirectWrite for the width of single characters and
 * adds them up, so the tests hold for whatever font answers to the family name. Most tests compare
 * the geometry that Measure or Render fills in, and the later ones read pixels of the rendered
 * bitmap. Options are given to each renderer when it is built, so a changed option needs a new
 * renderer.
 */
#include "canvas/CaptionTextRenderer.h"

#include "CanvasTestSupport.h"

#include <cmath>

namespace {

class CaptionTextRendererTest : public CanvasDrawingTest {
protected:
    // What the text layer answers for one character at the option size.
    DWRITE_TEXT_METRICS Metrics(const wchar_t* text, bool bold = false, bool italic = false,
                                float size = 36) {
        ComPtr<IDWriteTextFormat> format;
        EXPECT_EQ(
            dwrite->CreateTextFormat(L"Tahoma", nullptr,
                                     bold ? DWRITE_FONT_WEIGHT_BOLD : DWRITE_FONT_WEIGHT_NORMAL,
                                     italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL,
                                     DWRITE_FONT_STRETCH_NORMAL, size, L"", &format),
            S_OK);
        ComPtr<IDWriteTextLayout> layout;
        // The layout area of 10000 by 10000 is far larger than the text, so nothing wraps and the
        // metrics are those of the bare characters.
        EXPECT_EQ(dwrite->CreateTextLayout(text, UINT32(std::wcslen(text)), format.Get(), 10000,
                                           10000, &layout),
                  S_OK);
        DWRITE_TEXT_METRICS m{};
        layout->GetMetrics(&m);
        return m;
    }
    // DirectWrite leaves trailing blanks out of width, so a lone space would measure 0; for it the
    // width that includes them is taken.
    float Advance(const wchar_t* text) {
        const DWRITE_TEXT_METRICS m = Metrics(text);
        return std::wstring(text) == L" " ? m.widthIncludingTrailingWhitespace : m.width;
    }
    CaptionTextOptions Options(int alignment = 2) {
        CaptionTextOptions o;
        o.alignment = alignment;
        return o;
    }
    bool Measure(const CTextInfo& text, CaptionTextGeometry& g, CaptionTextOptions options,
                 int width = 1920, int height = 1080) {
        // Builds a fresh renderer for every call, so no state passes from one measurement to the
        // next.
        CCaptionTextRenderer renderer(wrapper, dwrite.Get(), width, height, options);
        return renderer.Measure(text, g);
    }
};

TEST(CaptionTextBox, FollowsTheDisplayAreaSize) {
    // The numbers fit a margin of a tenth of the width on both sides and a height limit of 0.8 of
    // the height less 40, cut to whole pixels. For 52 by 52: margin 5.2, right 46.8 to 46, left 5,
    // width 41, and 41.6 - 40 gives a limit of 1.
    const struct {
        int w, h;
        float margin;
        int right, left, width, limit;
    } cases[] = {
        {1920, 1080, 192.f, 1728, 192, 1536, 824},
        {1280, 720, 128.f, 1152, 128, 1024, 536},
        {100, 100, 10.f, 90, 10, 80, 40},
        {52, 52, 5.2f, 46, 5, 41, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        const CaptionTextBox box = MakeCaptionTextBox(c.w, c.h);
        EXPECT_FLOAT_EQ(box.margin, c.margin);
        EXPECT_EQ(box.right, c.right);
        EXPECT_EQ(box.left, c.left);
        EXPECT_EQ(box.width, c.width);
        EXPECT_EQ(box.heightLimit, c.limit);
    }
}

TEST_F(CaptionTextRendererTest, NothingToDrawGivesNoBitmap) {
    CCaptionTextRenderer renderer(wrapper, dwrite.Get(), 1920, 1080, Options());
    EXPECT_FALSE(renderer.Render(*MakeText({})));
    EXPECT_FALSE(renderer.Render(*MakeText({L""})));
    EXPECT_FALSE(renderer.Render(*MakeText({L"", L""})));
    // The flag x marks a character that doesn't fit. As the first one it ends the paragraph before
    // anything is laid out.
    EXPECT_FALSE(renderer.Render(*MakeText({L"Hi"}, {"x "})));
    CCaptionTextRenderer noFactory(wrapper, nullptr, 1920, 1080, Options());
    EXPECT_FALSE(noFactory.Render(*MakeText({L"Hi"})));
}

TEST_F(CaptionTextRendererTest, OneLineSizesTheBitmapAndTheBox) {
    CaptionTextGeometry g;
    CCaptionTextRenderer renderer(wrapper, dwrite.Get(), 1920, 1080, Options());
    ComPtr<ID2D1Bitmap1> bitmap = renderer.Render(*MakeText({L"Hi"}), &g);
    ASSERT_TRUE(bitmap);
    const float t = Advance(L"H") + Advance(L"i");
    const float s = Metrics(L"H").height;
    ASSERT_EQ(g.lines.size(), 1u);
    EXPECT_EQ(g.lines[0].lastIndex, 1);
    EXPECT_FLOAT_EQ(g.widest, t);
    EXPECT_FLOAT_EQ(g.totalHeight, s);
    // The text is centred in the box of 1536 pixels, which itself starts at 192.
    EXPECT_FLOAT_EQ(g.blockLeft, (1536 - t) * 0.5f + 192);
    EXPECT_EQ(g.bitmapWidth, 1920);
    // The text height is rounded and 40 added, which leaves 20 pixels above and below. The
    // bitmap's width is that of the display, however short the text.
    EXPECT_EQ(g.bitmapHeight, int(s + 0.5f) + 40);
    EXPECT_EQ(bitmap->GetPixelSize().width, 1920u);
    EXPECT_EQ(bitmap->GetPixelSize().height, UINT32(int(s + 0.5f) + 40));
    // Without italics the box reaches 8 pixels past the text on each side, from 12 to S + 28.
    EXPECT_FLOAT_EQ(g.box.left, g.blockLeft - 8);
    EXPECT_FLOAT_EQ(g.box.right, g.blockRight + 8);
    EXPECT_FLOAT_EQ(g.box.top, 12);
    EXPECT_FLOAT_EQ(g.box.bottom, s + 28);
}

TEST_F(CaptionTextRendererTest, ItalicWidensTheBoxByTheFirstItalicWidth) {
    CaptionTextGeometry g;
    // The A is upright, the i and W italic. The wider W comes second, so using the last or the
    // widest italic character would give a different result.
    ASSERT_TRUE(Measure(*MakeText({L"AiW"}, {" ii"}), g, Options()));
    const float u = Metrics(L"i", false, true).width;
    ASSERT_GT(u, 0);
    EXPECT_FLOAT_EQ(g.italicWidth, u);
    // The right side gets half the italic width more than the left. With a width of 9 the box
    // reaches 3 + 8 = 11 pixels out on the left and 15.5 on the right.
    EXPECT_FLOAT_EQ(g.box.left, g.blockLeft - (u / 3 + 8));
    EXPECT_FLOAT_EQ(g.box.right, g.blockRight + u / 3 + 8 + u * 0.5f);
}

TEST_F(CaptionTextRendererTest, AlignmentPlacesTheBlockAndTheLines) {
    const float wide = Advance(L"H") + Advance(L"e") + 2 * Advance(L"l") + Advance(L"o");
    const float narrow = Advance(L"H") + Advance(L"i");
    // Repeats the rounding of the line position: the width is rounded first, then halved with
    // integer division. A width of 100.4 becomes 100, and (1728 - 100 - 192) / 2 + 192 = 910.
    auto centred = [](float width) {
        return float((1728 - int(double(width) + 0.5) - 192) / 2 + 192);
    };
    const struct {
        int alignment;
        float blockLeft, firstX, secondX;
    } cases[] = {
        {0, (1536 - wide) * 0.5f + 192, 0, 0},
        {1, 192, 0, 0},
        {2, (1536 - wide) * 0.5f + 192, centred(wide), centred(narrow)},
        {3, 1728 - wide, float(1728 - int(wide + 0.5)), float(1728 - int(narrow + 0.5))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignment);
        CaptionTextGeometry g;
        ASSERT_TRUE(Measure(*MakeText({L"Hello", L"Hi"}), g, Options(c.alignment)));
        ASSERT_EQ(g.lines.size(), 2u);
        EXPECT_FLOAT_EQ(g.widest, wide);
        EXPECT_FLOAT_EQ(g.blockLeft, c.blockLeft);
        EXPECT_FLOAT_EQ(g.lines[0].x, c.firstX);
        EXPECT_FLOAT_EQ(g.lines[1].x, c.secondX);
        EXPECT_FLOAT_EQ(g.totalHeight, 2 * Metrics(L"H").height);
    }
}

TEST_F(CaptionTextRendererTest, LongWordsBreakBetweenCharactersAndSpacesCarryTheWord) {
    const float w = Advance(L"W"), space = Advance(L" ");
    // A display width whose box holds "WW WW" but not "WW WWW", and three W but not six.
    const int display = int(std::ceil((4 * w + space + 0.5f * w) / 0.8f));
    const int boxWidth = MakeCaptionTextBox(display, 1080).width;
    ASSERT_LT(4 * w + space, boxWidth);
    ASSERT_GE(5 * w + space, boxWidth);
    ASSERT_LT(3 * w, boxWidth);

    CaptionTextGeometry spaced;
    ASSERT_TRUE(Measure(*MakeText({L"WW WWW"}), spaced, Options(), display));
    ASSERT_EQ(spaced.lines.size(), 2u);
    EXPECT_EQ(spaced.lines[0].lastIndex, 2); // the line ends with the space
    EXPECT_EQ(spaced.lines[1].lastIndex, 5);
    EXPECT_FLOAT_EQ(spaced.totalHeight, 2 * Metrics(L"W").height);

    // Counts the W that fit, with a strict comparison: a sum equal to the box width no longer
    // fits. If four fit, the first line ends at index 3 and the second at 7; the minimum covers a
    // second line that takes the rest, up to index 9.
    int perLine = 0;
    for (float sum = w; sum < boxWidth; sum += w)
        ++perLine;
    CaptionTextGeometry word;
    ASSERT_TRUE(Measure(*MakeText({L"WWWWWWWWWW"}), word, Options(), display));
    ASSERT_GE(word.lines.size(), 2u);
    EXPECT_EQ(word.lines[0].lastIndex, perLine - 1);
    EXPECT_EQ(word.lines[1].lastIndex, std::min(2 * perLine - 1, 9));
}

TEST_F(CaptionTextRendererTest, ACharacterWiderThanTheBoxStillEndsTheLayout) {
    // 52 pixels wide: the box is 41 pixels, narrower than one W at size 64.
    CaptionTextOptions options = Options();
    options.fontSize = 64;
    CaptionTextGeometry g;
    CCaptionTextRenderer renderer(wrapper, dwrite.Get(), 52, 1080, options);
    ASSERT_GT(Metrics(L"W", false, false, 64).width, 41);
    EXPECT_TRUE(renderer.Measure(*MakeText({L"iWW"}), g));
    // The break after the last W leaves an empty line entry behind, as any final break does.
    ASSERT_EQ(g.lines.size(), 4u);
    EXPECT_EQ(g.lines[0].lastIndex, 0);
    EXPECT_EQ(g.lines[1].lastIndex, 1);
    EXPECT_EQ(g.lines[2].lastIndex, 2);
    EXPECT_TRUE(renderer.Render(*MakeText({L"iWW"})));
}

TEST_F(CaptionTextRendererTest, ACharacterThatDoesNotFitEndsItsParagraph) {
    CaptionTextGeometry g;
    // The x flag stands at index 2, so the first line ends at index 1, and the second paragraph is
    // still laid out in full.
    ASSERT_TRUE(Measure(*MakeText({L"Hix", L"Hello"}, {"  x"}), g, Options()));
    ASSERT_EQ(g.lines.size(), 2u);
    EXPECT_EQ(g.lines[0].lastIndex, 1);
    EXPECT_EQ(g.lines[1].lastIndex, 4);
}

TEST_F(CaptionTextRendererTest, DrawsTheBoxInItsColourAndTheTextAboveIt) {
    CaptionTextOptions options = Options();
    options.bkgColor = RGB(255, 0, 0);
    options.textColor = RGB(0, 0, 255);
    CaptionTextGeometry g;
    CCaptionTextRenderer renderer(wrapper, dwrite.Get(), 400, 300, options);
    ComPtr<ID2D1Bitmap1> bitmap = renderer.Render(*MakeText({L"HH"}), &g);
    ASSERT_TRUE(bitmap);
    // Pixels are read as alpha, red, green, blue from the top byte, whereas a COLORREF keeps red
    // lowest. Pure red and pure blue would show the two channels swapped.
    const std::vector<UINT32> pixels = Pixels(bitmap.Get());
    const int width = int(bitmap->GetPixelSize().width);
    auto at = [&](int x, int y) { return pixels[std::size_t(y) * width + x]; };
    EXPECT_EQ(at(2, 2), 0u);                                                 // outside the box
    // Row 16 lies between the box's top at 12 and the text's start at 20, so no glyph can disturb
    // the colour.
    EXPECT_EQ(at(int(g.box.left) + 3, 16), 0xFFFF0000u);                     // box, left margin
    EXPECT_EQ(at(int(g.box.right) - 3, int(g.box.bottom) - 5), 0xFFFF0000u); // box, lower right
    EXPECT_EQ(at(int(g.box.left) - 2, 16), 0u);
    int ink = 0;
    // Only fully opaque blue counts, so smoothed edges are left out and the threshold stays low.
    for (int y = 20; y < 20 + int(g.totalHeight); ++y)
        for (int x = int(g.blockLeft); x < int(g.blockRight); ++x)
            ink += at(x, y) == 0xFF0000FFu;
    EXPECT_GT(ink, 50);

    options.opacity = 50;
    CCaptionTextRenderer half(wrapper, dwrite.Get(), 400, 300, options);
    ComPtr<ID2D1Bitmap1> translucent = half.Render(*MakeText({L"HH"}));
    ASSERT_TRUE(translucent);
    // Half of 255 is 127.5, hence 128 with one either way. The geometry of the first rendering is
    // reused, as the text and size are the same.
    EXPECT_NEAR(int(PixelAt(translucent.Get(), int(g.box.left) + 3, 16) >> 24), 128, 1);
}

TEST_F(CaptionTextRendererTest, UnderlinedCharactersDrawMoreInk) {
    auto inkOf = [&](const char* flags) {
        CaptionTextOptions options = Options();
        // A fully transparent box leaves the glyphs and their underline as the only pixels with
        // alpha, so counting pixels above 128 counts ink.
        options.opacity = 0;
        CCaptionTextRenderer renderer(wrapper, dwrite.Get(), 400, 300, options);
        ComPtr<ID2D1Bitmap1> bitmap = renderer.Render(*MakeText({L"nn"}, {flags}));
        int ink = 0;
        for (UINT32 p : Pixels(bitmap.Get()))
            ink += (p >> 24) > 128;
        return ink;
    };
    EXPECT_GT(inkOf("uu"), inkOf("  ") + 10);
}

TEST_F(CaptionTextRendererTest, ReadsTheCaptionGroupValueByValue) {
    // The values differ from one another, so two options read from each other's place would be
    // noticed.
    EditCaptionOptions([](CCaptionOptions& o) {
        o.alignmentPreset = 3;
        o.fontSize = 20;
        o.bkgColor = RGB(1, 2, 3);
        o.opacity = 40;
        o.textColor = RGB(4, 5, 6);
        o.fontType = L"Arial";
    });
    const CaptionTextOptions o = ReadCaptionTextOptions();
    EXPECT_EQ(o.alignment, 3);
    EXPECT_EQ(o.fontSize, 20);
    EXPECT_EQ(o.bkgColor, RGB(1, 2, 3));
    EXPECT_EQ(o.opacity, 40);
    EXPECT_EQ(o.textColor, RGB(4, 5, 6));
    EXPECT_EQ(o.family, CString(L"Arial"));
    // With no options object the read must still succeed and give the default size.
    SetOptions(nullptr);
    EXPECT_EQ(ReadCaptionTextOptions().fontSize, 36);
}

} // namespace
