/*
 * Checks text measuring and drawing through GDI+, and compares its results with GDI and
 * DirectWrite for the same fonts. Most tests build a font and a string format, measure against a 1
 * x 1 bitmap and compare the returned box with the font's own height or with another measurement.
 * One test draws for real and reads the pixels back, and another looks up font families by name.
 * Fonts come either from a LOGFONTW selected through a memory DC or straight from a family name
 * with a size in pixels.
 */
#include "platform/d2d/DWrite.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "tests/platform/gdiplus/GdiplusTestSupport.h"

#include <cmath>
#include <cwchar>

using namespace Gdiplus;

namespace {

// A negative height asks for that em size in pixels, while a positive one would mean the cell
// height. The zeroed struct and the copy limit of LF_FACESIZE - 1 together keep the face name
// terminated, since wcsncpy adds no terminator when it fills its limit.
LOGFONTW LogFont(const wchar_t* face, LONG height) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

// A memory DC with a small bitmap, as the drawing code measures on.
struct MemoryDc {
    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
    MemoryDc() {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, 64, 64);
        old = dc.SelectObject(&bitmap);
    }
    // The destructor body runs before the members are destroyed, so the bitmap is out of the DC by
    // the time it is deleted.
    ~MemoryDc() { dc.SelectObject(old); }
};

class TextTest : public GdiplusTest {};

// A length of -1 means the text ends at its null, and a layout rectangle of zero size sets no
// limit, so the text neither wraps nor is trimmed. A null format gives the default format, padding
// included.
RectF Measure(const wchar_t* text, const Font& font, const StringFormat* format) {
    Bitmap surface(1, 1);
    Graphics g(&surface);
    RectF box;
    EXPECT_EQ(g.MeasureString(text, -1, &font, RectF(0, 0, 0, 0), format, &box), Ok);
    return box;
}

TEST_F(TextTest, TrailingSpacesCountOnlyWhenTheFormatAsksForThem) {
    MemoryDc m;
    const LOGFONTW lf = LogFont(L"Tahoma", -14);
    const Font font(m.dc.GetSafeHdc(), &lf);
    // A copy, so the flag added further down does not change the shared typographic format that
    // other tests use.
    StringFormat measuring(StringFormat::GenericTypographic());
    const REAL bare = Measure(L"ab", font, &measuring).Width;
    EXPECT_GT(bare, 0);
    EXPECT_FLOAT_EQ(Measure(L"ab   ", font, &measuring).Width, bare);
    // Text made only of spaces is all trailing space, so without the flag it has no width at all.
    EXPECT_FLOAT_EQ(Measure(L" ", font, &measuring).Width, 0);
    // Adds the flag to those already set; assigning it alone would drop the typographic format's
    // other flags.
    measuring.SetFormatFlags(measuring.GetFormatFlags() | StringFormatFlagsMeasureTrailingSpaces);
    const REAL spaced = Measure(L"ab   ", font, &measuring).Width;
    const REAL space = Measure(L" ", font, &measuring).Width;
    EXPECT_GT(space, 2);
    EXPECT_NEAR(spaced, bare + 3 * space, 0.5);
    // The typographic format has no padding; the default one adds a sixth of the em each side.
    EXPECT_NEAR(Measure(L"ab", font, nullptr).Width - bare, 14.0 / 3, 0.01);
}

TEST_F(TextTest, WiderTextMeasuresWiderAndLinesStackByTheLineSpacing) {
    const Font font(L"Arial", 12, FontStyleRegular, UnitPixel);
    ASSERT_TRUE(font.IsAvailable());
    // Ordered so that each text must come out strictly wider than the one before it. Starting from
    // 0, the first comparison also proves that a single narrow letter has some width.
    const wchar_t* texts[] = {L"i", L"ii", L"iW", L"iWW", L"iWW iWW"};
    REAL last = 0;
    for (const wchar_t* t : texts) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(t)));
        const REAL w = Measure(t, font, StringFormat::GenericTypographic()).Width;
        EXPECT_GT(w, last);
        last = w;
    }
    const RectF one = Measure(L"x", font, StringFormat::GenericTypographic());
    const RectF three = Measure(L"x\nx\nx", font, StringFormat::GenericTypographic());
    EXPECT_NEAR(three.Height, 3 * one.Height, 0.01);
    EXPECT_NEAR(one.Height, font.GetHeight(), 0.01);
}

TEST_F(TextTest, WordWrapInALayoutWidthCountsItsLines) {
    const Font font(L"Tahoma", 14, FontStyleRegular, UnitPixel);
    Bitmap surface(1, 1);
    Graphics g(&surface);
    const wchar_t* text = L"one two three four five six";
    RectF wide, narrow;
    INT wideLines = 0, narrowLines = 0, fitted = 0;
    // The last two arguments receive the characters fitted and the lines filled. A height of 0
    // leaves the number of lines open, so only the width of 1000 or 60 decides the wrapping.
    g.MeasureString(text, -1, &font, RectF(0, 0, 1000, 0), StringFormat::GenericTypographic(),
                    &wide, &fitted, &wideLines);
    g.MeasureString(text, -1, &font, RectF(0, 0, 60, 0), StringFormat::GenericTypographic(),
                    &narrow, nullptr, &narrowLines);
    EXPECT_EQ(wideLines, 1);
    // All 27 characters fit on the one wide line.
    EXPECT_EQ(fitted, INT(std::wcslen(text)));
    // Only a minimum is asked for, as the exact breaks depend on the font's glyph widths. The
    // height check below uses the reported count, so it holds for whatever number of lines
    // results.
    EXPECT_GE(narrowLines, 3);
    EXPECT_LE(narrow.Width, 60);
    EXPECT_NEAR(narrow.Height, narrowLines * font.GetHeight(), 0.01);
}

TEST_F(TextTest, EllipsisTrimmingKeepsUnwrappedTextInsideTheBox) {
    const Font font(L"Tahoma", 14, FontStyleRegular, UnitPixel);
    // Without wrapping the text has a single line, so only trimming can bring it within the 80
    // pixels.
    StringFormat format(StringFormatFlagsNoWrap);
    format.SetTrimming(StringTrimmingEllipsisCharacter);
    Bitmap surface(1, 1);
    Graphics g(&surface);
    RectF box;
    INT fitted = 0;
    g.MeasureString(L"a rather long caption text", -1, &font, RectF(0, 0, 80, 20), &format, &box,
                    &fitted);
    EXPECT_LE(box.Width, 80);
    // The lower limit shows that the text was shortened and not dropped: more than half of the box
    // is still filled.
    EXPECT_GT(box.Width, 40);
}

TEST_F(TextTest, CentredDrawStringPutsInkAroundTheMiddleOfItsRectangle) {
    Bitmap bitmap(100, 30, PixelFormat32bppPARGB);
    Graphics g(&bitmap);
    // Greyscale smoothing writes coverage into the alpha channel. The bitmap starts out
    // transparent, so a high alpha below means ink.
    g.SetTextRenderingHint(TextRenderingHintAntiAlias);
    const Font font(L"Tahoma", 16, FontStyleRegular, UnitPixel);
    StringFormat centred;
    centred.SetAlignment(StringAlignmentCenter);
    centred.SetLineAlignment(StringAlignmentCenter);
    SolidBrush black(Color(255, 0, 0, 0));
    ASSERT_EQ(g.DrawString(L"WWW", -1, &font, RectF(0, 0, 100, 30), &centred, &black), Ok);
    // Both start outside the bitmap on the wrong side, so the first inked pixel replaces both. If
    // nothing was drawn maxX stays -1 and the assertion after the loop stops the test.
    int minX = 100, maxX = -1;
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 30; ++y)
            if (Alpha(RawPixel(bitmap, x, y)) > 128) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    ASSERT_GE(maxX, 0);
    // Ink from column 30 to column 69, for example, has its middle at 49.5, well within the 2
    // pixels allowed for side bearings and smoothing.
    EXPECT_NEAR((minX + maxX) / 2.0, 50, 2);
}

TEST_F(TextTest, FamiliesAreFoundIgnoringCaseAndTheBoundFacesCount) {
    struct Case {
        const wchar_t* name;
        bool found;
    };
    for (const Case c :
         {Case{L"DejaVu Sans", true}, Case{L"dejavu sans", true}, Case{L"TAHOMA", true},
          Case{L"Arial", true}, Case{L"No Such Family 12", false}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        FontFamily family(c.name);
        EXPECT_EQ(family.IsAvailable() != FALSE, c.found);
    }
    InstalledFontCollection installed;
    ASSERT_GT(installed.GetFamilyCount(), 0);
    // GetFamilies fills an array the caller provides, so it is sized from the count first. Only
    // the first `found` entries are read afterwards.
    std::vector<FontFamily> families(size_t(installed.GetFamilyCount()));
    INT found = 0;
    installed.GetFamilies(INT(families.size()), families.data(), &found);
    bool dejaVu = false;
    for (INT i = 0; i < found; ++i) {
        WCHAR name[LF_FACESIZE];
        families[size_t(i)].GetFamilyName(name);
        dejaVu = dejaVu || std::wstring(name) == L"DejaVu Sans";
    }
    EXPECT_TRUE(dejaVu);
}

// GDI, GDI+ and the text layer measure the same text in the same font alike.
TEST_F(TextTest, TheThreeTextApisAgreeWithinAPixel) {
    IUnknown* unknown = nullptr;
    ASSERT_EQ(
        DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, rf_uuidof<IDWriteFactory>(), &unknown),
        S_OK);
    ComPtr<IDWriteFactory> factory =
        ComPtr<IDWriteFactory>::Adopt(static_cast<IDWriteFactory*>(unknown));
    MemoryDc m;
    struct Case {
        const wchar_t* face;
        int px;
        const wchar_t* text;
    };
    const Case cases[] = {
        {L"Tahoma", 14, L"Caption text"},    {L"Tahoma", 11, L"00:01:02;03"},
        {L"Arial", 16, L"Wide WWW text"},    {L"Arial", 12, L"i"},
        {L"Tahoma", 20, L"Quick brown fox"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        // The negated size makes px the em height, the same measure the DirectWrite format takes
        // as its font size. With a positive height the three would measure different sizes.
        const LOGFONTW lf = LogFont(c.face, -c.px);
        CFont gdiFont;
        ASSERT_TRUE(gdiFont.CreateFontIndirect(&lf));
        CFont* old = m.dc.SelectObject(&gdiFont);
        const CSize gdi = m.dc.GetTextExtent(CString(c.text));
        // Takes the font out of the DC before gdiFont is destroyed at the end of this pass.
        m.dc.SelectObject(old);

        const Font plusFont(m.dc.GetSafeHdc(), &lf);
        StringFormat typographic(StringFormat::GenericTypographic());
        typographic.SetFormatFlags(typographic.GetFormatFlags() |
                                   StringFormatFlagsMeasureTrailingSpaces);
        const RectF plus = Measure(c.text, plusFont, &typographic);

        ComPtr<IDWriteTextFormat> format;
        ASSERT_EQ(factory->CreateTextFormat(c.face, nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                            DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                            FLOAT(c.px), L"", &format),
                  S_OK);
        ComPtr<IDWriteTextLayout> layout;
        // A layout box of 10000 x 10000 is far larger than these texts, so none of them wraps and
        // the width is that of one line.
        ASSERT_EQ(factory->CreateTextLayout(c.text, UINT32(std::wcslen(c.text)), format.Get(),
                                            10000, 10000, &layout),
                  S_OK);
        DWRITE_TEXT_METRICS metrics{};
        layout->GetMetrics(&metrics);

        // GDI reports whole pixels, so the fractional widths are rounded up first: 73.2 becomes 74
        // and agrees with a GDI width of 73, 74 or 75.
        EXPECT_LE(std::abs(std::ceil(plus.Width) - gdi.cx), 1) << plus.Width << " " << gdi.cx;
        EXPECT_LE(std::abs(std::ceil(metrics.width) - gdi.cx), 1) << metrics.width;
        EXPECT_LE(std::abs(metrics.width - plus.Width), 1.0f);
        EXPECT_NEAR(metrics.height, plus.Height, 1.0f);
    }
}

} // namespace
