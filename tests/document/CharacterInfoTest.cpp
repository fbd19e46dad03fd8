/*
 * Checks how a caption character is placed and drawn on two paths: Direct2D, where a measurer
 * supplies the metrics, and GDI+, where the character measures itself on a device context. In the
 * layout tests a stub measurer with fixed sizes turns each expected box into plain arithmetic, and
 * a pen passed by reference carries the position from one character to the next. The drawing tests
 * give the character a box first, then draw it and count the pixels close to an expected colour.
 * The fits flag links layout and drawing, because it helps to pick that colour.
 */
#include "document/CharacterInfo.h"

#include "controls/UITheme.h"
#include "document/CaptionTextMeasurer.h"
#include "platform/d2d/DWrite.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/TestSupport.h"
#include "tests/platform/d2d/D2DTestSupport.h"

#include <cstdlib>

namespace {

// Every character `advance` wide (a blank only with its trailing white space), `height` high.
class EvenMeasurer : public ICaptionTextMeasurer {
public:
    SIZE GetCanvasSize() const override { return canvas; }
    bool Measure(const CString& text, int, int, float, float, float,
                 CCaptionCharMetrics& out) const override {
        // A failed measurement leaves the metrics untouched, so the layout can learn of it from
        // the return value alone.
        if (fail)
            return false;
        // The two widths differ only for a blank, so a box 0 or 10 wide shows which of them the
        // layout took.
        out.width = text == L" " ? 0 : advance;
        out.widthIncludingTrailingWhitespace = advance;
        out.height = height;
        return true;
    }
    SIZE canvas{100, 100};
    float advance = 10;
    float height = 20;
    bool fail = false;
};

// What one layout call leaves behind: the character's own box and fits flag, and the pen and
// bottom that it hands on to the next character.
struct Placed {
    D2D1_RECT_F box;
    float x, y, bottom;
    int fits;
};

// Lays out a fresh character on each call, so no case inherits a box or flag from the one before.
// The parameters x and y are local copies that LayoutWrapped may move, and the result reports them
// after the call. The default box starts at 5, which tells a wrap to the box's left from a jump to
// 0.
Placed Wrap(const EvenMeasurer& measurer, const wchar_t* text, float scale, float x, float y,
            RECT box = {5, 0, 200, 200}) {
    CCharacterInfo character(nullptr);
    character.SetText(text);
    character.SetScale(scale);
    // No case here has a real bottom of -1, so finding it afterwards means the layout did not
    // write the value.
    float bottom = -1;
    character.LayoutWrapped(measurer, box, x, y, bottom);
    return {character.GetLayoutBox(), x, y, bottom, character.GetFits()};
}

void ExpectBox(const D2D1_RECT_F& r, float l, float t, float rr, float b) {
    EXPECT_FLOAT_EQ(r.left, l);
    EXPECT_FLOAT_EQ(r.top, t);
    EXPECT_FLOAT_EQ(r.right, rr);
    EXPECT_FLOAT_EQ(r.bottom, b);
}

TEST(CaptionCharacterLayout, WrapsPastTheRightLimitAndFitsDownToTheBottomLimit) {
    // Display 100 x 100: right limit 80 / scale, bottom limit (80 - 40) / scale.
    EvenMeasurer m;
    // The limits at scale 1 are 80 and 40. A pen at 71 would end at 81, so the character moves to
    // x 5 and y 0 + 20. The blank at 75 is tested with its trailing width, 85 against 80, but once
    // wrapped it takes width 0 and its box runs from 5 to 5. At scale 2 the limits halve to 40 and
    // 20: 31 + 10 passes the first, and the wrapped bottom of 40 passes the second, so the flag
    // drops to 0.
    const struct Case {
        const char* what;
        const wchar_t* text;
        float scale, x, y;
        D2D1_RECT_F box;
        int fits;
    } cases[] = {
        {"at the pen", L"a", 1, 30, 0, {30, 0, 40, 20}, 1},
        {"a right edge on the limit stays", L"a", 1, 70, 0, {70, 0, 80, 20}, 1},
        {"beyond the limit starts a line at the box's left", L"a", 1, 71, 0, {5, 20, 15, 40}, 1},
        {"a wrapped blank takes its plain width", L" ", 1, 75, 0, {5, 20, 5, 40}, 1},
        {"a blank at the pen has its trailing width", L" ", 1, 0, 0, {0, 0, 10, 20}, 1},
        {"a bottom on the limit still fits", L"a", 1, 0, 20, {0, 20, 10, 40}, 1},
        {"one pixel lower does not", L"a", 1, 0, 21, {0, 21, 10, 41}, 0},
        {"the scale divides the limits", L"a", 2, 31, 0, {5, 20, 15, 40}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Placed p = Wrap(m, c.text, c.scale, c.x, c.y);
        ExpectBox(p.box, c.box.left, c.box.top, c.box.right, c.box.bottom);
        EXPECT_EQ(p.fits, c.fits);
        // The pen ends at the right edge of the box and stays at its top, ready for the next
        // character on the same line.
        EXPECT_FLOAT_EQ(p.x, c.box.right);
        EXPECT_FLOAT_EQ(p.y, c.box.top);
        EXPECT_FLOAT_EQ(p.bottom, c.box.bottom);
    }
    // A caption font taller than the box limit: nothing fits, not even the first line.
    m.height = 50;
    // The pen is at the top, yet 0 + 50 already passes the bottom limit of 40.
    EXPECT_EQ(Wrap(m, L"a", 1, 0, 0).fits, 0);
}

// The early exits must leave the box, the flag, the pen and the bottom alone. A scale of 0 or less
// and an empty display give no usable limits, and a failed measurement gives no size to place.
TEST(CaptionCharacterLayout, NothingChangesWithoutAMeasurementOrAUsableScale) {
    EvenMeasurer m;
    const struct Case {
        const char* what;
        float scale;
        SIZE canvas;
        bool fail;
    } cases[] = {
        {"zero scale", 0, {100, 100}, false},
        {"negative scale", -2, {100, 100}, false},
        {"zero display width", 1, {0, 100}, false},
        {"no measurement", 1, {100, 100}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.canvas = c.canvas;
        m.fail = c.fail;
        const Placed p = Wrap(m, L"a", c.scale, 12, 7);
        // The empty box and the flag of 1 are the state of a new character. Callers therefore see
        // a character that was not laid out as fitting.
        ExpectBox(p.box, 0, 0, 0, 0);
        EXPECT_EQ(p.fits, 1);
        EXPECT_FLOAT_EQ(p.x, 12);
        EXPECT_FLOAT_EQ(p.y, 7);
        // Still the starting value that Wrap put in.
        EXPECT_FLOAT_EQ(p.bottom, -1);
    }
}

TEST(CaptionCharacterLayout, StackingPlacesCharactersBelowEachOtherAsNotFitting) {
    EvenMeasurer m;
    // Wider than the box and far past the right limit of 80, so a layout that wrapped or clipped
    // would show up in the expected right edge of 305.
    m.advance = 300;
    CCharacterInfo first(nullptr), second(nullptr);
    first.SetText(L"W");
    second.SetText(L" ");
    float x = 5, y = 0, bottom = 0;
    // Both calls share one pen. Each leaves x at 5 and moves y down by the height of 20, so the
    // second box starts where the first one ends. The blank keeps its trailing width here, unlike
    // a wrapped blank.
    first.LayoutStacked(m, {5, 0, 200, 200}, x, y, bottom);
    second.LayoutStacked(m, {5, 0, 200, 200}, x, y, bottom);
    ExpectBox(first.GetLayoutBox(), 5, 0, 305, 20);
    ExpectBox(second.GetLayoutBox(), 5, 20, 305, 40);
    EXPECT_EQ(first.GetFits(), 0);
    EXPECT_EQ(second.GetFits(), 0);
    EXPECT_FLOAT_EQ(x, 5);
    EXPECT_FLOAT_EQ(y, 40);
    EXPECT_FLOAT_EQ(bottom, 40);
}

// Draws into an offscreen bitmap and reads the pixels back. The colour theme is chosen in SetUp
// because the grey for characters that do not fit comes from it.
class CaptionCharacterDraw : public D2DTest {
protected:
    void SetUp() override {
        D2DTest::SetUp();
        rf::mfc::test::EnsureApplication();
        IUnknown* unknown = nullptr;
        ASSERT_EQ(
            DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, rf_uuidof<IDWriteFactory>(), &unknown),
            S_OK);
        // The factory call returns a reference that the caller owns, so it goes straight into the
        // smart pointer that releases it.
        write = ComPtr<IDWriteFactory>::Adopt(static_cast<IDWriteFactory*>(unknown));
        target = MakeBitmap(200, 120, DXGI_FORMAT_B8G8R8A8_UNORM);
        CUITheme::FillColorTable();
        CUITheme::SelectColorTheme(0);
        // The counting relies on this value. 0x4C is 76, which is 179 away from white in each
        // channel, so with a tolerance of 40 no pixel can count for both colours.
        ASSERT_EQ(CUITheme::GetColor104(), RGB(0x4C, 0x4C, 0x4C));
    }
    // Draws a 'W' laid out at (20, 10, 80, 90), fitting or not, and counts the pixels near the
    // colour.
    int Drawn(int fits, int scroll, RECT visible, COLORREF color) {
        EvenMeasurer m;
        m.advance = 60;
        m.height = 80;
        CCharacterInfo character(nullptr);
        character.SetText(L"W");
        float x = 20, y = 10, bottom = 0;
        // Both branches end with the same box. Setting it directly keeps the new character's flag
        // of 1, while stacking from (20, 10) with a 60 by 80 character gives (20, 10, 80, 90) and
        // clears the flag.
        if (fits)
            character.SetLayoutBox({20, 10, 80, 90});
        else
            character.LayoutStacked(m, {0, 0, 200, 120}, x, y, bottom);
        Draw(target.Get(), [&] {
            context->Clear(D2D1::ColorF(0, 0, 1, 1));
            character.DrawDirect2D(context.Get(), write.Get(), scroll, visible);
        });
        const std::vector<BYTE> pixels = Read(target.Get());
        int n = 0;
        // The target format stores blue, green, red and alpha in that order, hence the swapped
        // channels. The tolerance lets slightly blended edge pixels count. The blue background
        // matches neither colour: its red and green of 0 are too far from both 255 and 76.
        for (size_t i = 0; i + 3 < pixels.size(); i += 4)
            n += std::abs(pixels[i] - GetBValue(color)) < 40 &&
                 std::abs(pixels[i + 1] - GetGValue(color)) < 40 &&
                 std::abs(pixels[i + 2] - GetRValue(color)) < 40;
        return n;
    }

    ComPtr<IDWriteFactory> write;
    ComPtr<ID2D1Bitmap1> target;
};

TEST_F(CaptionCharacterDraw, DrawsVisibleRowsInTheCaptionColourOrTheWarningGrey) {
    // Without settings the caption colour is white and the font Tahoma at 64.
    EXPECT_GT(Drawn(1, 0, {0, 0, 200, 120}, RGB(255, 255, 255)), 50);
    EXPECT_GT(Drawn(0, 0, {0, 0, 200, 120}, CUITheme::GetColor104()), 50);
    // The few pixels allowed leave room for blending; a glyph in the caption colour would give
    // more than 50.
    EXPECT_LT(Drawn(0, 0, {0, 0, 200, 120}, RGB(255, 255, 255)), 5);
    // Rows wholly below or above the visible ones are skipped.
    EXPECT_EQ(Drawn(1, 0, {0, 91, 200, 120}, RGB(255, 255, 255)), 0);
    // The box starts at row 10, one below the end of the visible rows.
    EXPECT_EQ(Drawn(1, 0, {0, 0, 200, 9}, RGB(255, 255, 255)), 0);
    // Scrolling by 100 moves the box from rows 10 to 90 up to rows -90 to -10, above the visible
    // ones.
    EXPECT_EQ(Drawn(1, 100, {0, 0, 200, 120}, RGB(255, 255, 255)), 0);
    // Touching counts as visible: the box ends at 90, just where the visible rows begin. The glyph
    // is then drawn beyond those rows too, which is why plenty of pixels remain.
    EXPECT_GT(Drawn(1, 0, {0, 90, 200, 120}, RGB(255, 255, 255)), 50);
}

TEST(CaptionCharacterGdiPlus, MeasuresAndWrapsInTheListFont) {
    rf::mfc::test::EnsureApplication();
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, 200, 100);
    // The old bitmap is kept so that it can go back in at the end; GDI does not delete a bitmap
    // that is still selected into a device context.
    CBitmap* previous = dc.SelectObject(&bitmap);
    CCharacterInfo a(nullptr), b(nullptr), blank(nullptr);
    a.SetText(L"W");
    b.SetText(L"W");
    blank.SetText(L" ");
    const RECT box{10, 20, 40, 90};
    // On this path the pen is relative to the box, so 0, 0 stands for the point (10, 20).
    int x = 0, y = 0;
    a.MeasureGdiPlus(dc.GetSafeHdc(), x, y, box);
    const RECT ra = a.GetListBox();
    EXPECT_EQ(ra.left, 10);
    EXPECT_EQ(ra.top, 20);
    EXPECT_GT(ra.right - ra.left, 5);
    EXPECT_GT(ra.bottom - ra.top, 10);
    EXPECT_EQ(x, ra.right - box.left);
    EXPECT_EQ(y, 0);
    // The same character is measured twice while the pen moves on. The second call replaces its
    // box, so the one read below belongs to the later position.
    b.MeasureGdiPlus(dc.GetSafeHdc(), x, y, box);
    b.MeasureGdiPlus(dc.GetSafeHdc(), x, y, box);
    // The second 'W' passed the box's right and moved one line down.
    const RECT rb = b.GetListBox();
    EXPECT_EQ(rb.left, 10);
    EXPECT_EQ(rb.top, 20 + (ra.bottom - ra.top));
    EXPECT_EQ(y, rb.top - box.top);
    int bx = 0, by = 0;
    blank.MeasureGdiPlus(dc.GetSafeHdc(), bx, by, box);
    // A blank must take up room, or the words on either side of it would run together.
    EXPECT_GT(blank.GetListBox().right - blank.GetListBox().left, 0);
    dc.SelectObject(previous);
}

} // namespace

namespace {

TEST(CaptionCharacterGdiPlus, DrawsInTheListColourTheDimmedOrTheNotFittingOne) {
    rf::mfc::test::EnsureApplication();
    CUITheme::FillColorTable();
    CUITheme::SelectColorTheme(0);
    const struct Case {
        const char* what;
        int dimmed, fits;
        COLORREF color;
    } cases[] = {
        {"the list colour", 0, 1, RGB(255, 0, 0)},
        {"dimmed", 1, 1, CUITheme::GetColor102()},
        {"dimmed before not fitting", 1, 0, CUITheme::GetColor102()},
        {"not fitting", 0, 0, CUITheme::GetColor105()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&dc, 120, 80);
        CBitmap* previous = dc.SelectObject(&bitmap);
        // Blue is the background that the glyph pixels have to stand out from.
        dc.FillSolidRect(0, 0, 120, 80, RGB(0, 0, 255));
        CCharacterInfo character(nullptr);
        character.SetText(L"W");
        character.SetPreviewSize(40);
        character.SetPreviewColor(RGB(255, 0, 0));
        character.SetGreyed(c.dimmed);
        // Stacking is used here just to clear the fits flag. Its own box plays no part in the
        // checks, which use the list box from MeasureGdiPlus.
        if (!c.fits) {
            EvenMeasurer m;
            float x = 0, y = 0, bottom = 0;
            character.LayoutStacked(m, {0, 0, 100, 100}, x, y, bottom);
        }
        int x = 0, y = 0;
        // The top of 30 leaves room above for the upward shift of 20.
        character.MeasureGdiPlus(dc.GetSafeHdc(), x, y, {10, 30, 110, 80});
        // Drawn 20 pixels higher than measured.
        character.DrawGdiPlus(dc, 20);
        // The list box keeps the measured place, so the area searched below is shifted by hand:
        // top - 28 is the shift of 20 plus a margin of 8, and bottom - 12 is the same shift less
        // that margin.
        const RECT box = character.GetListBox();
        int inside = 0, outside = 0;
        for (int py = 0; py < 80; ++py)
            for (int px = 0; px < 120; ++px) {
                const COLORREF p = dc.GetPixel(px, py);
                const bool near = std::abs(GetRValue(p) - GetRValue(c.color)) < 30 &&
                                  std::abs(GetGValue(p) - GetGValue(c.color)) < 30 &&
                                  std::abs(GetBValue(p) - GetBValue(c.color)) < 30;
                // Centred and unclipped, a glyph may overhang its typographic box a little.
                const bool in = px >= box.left - 8 && px < box.right + 8 && py >= box.top - 28 &&
                                py < box.bottom - 12;
                (in ? inside : outside) += near;
            }
        EXPECT_GT(inside, 20);
        // A glyph drawn without the shift would leave pixels in its lowest rows, outside the area.
        EXPECT_EQ(outside, 0);
        // The bitmap is destroyed before the device context, so it has to be deselected first.
        dc.SelectObject(previous);
    }
}

} // namespace

namespace {

TEST(CaptionCharacterFaces, CharactersOfOneFaceShareItsNameAndKeepTheirOwnWhenSet) {
    CCharacterInfo first(nullptr), second(nullptr);
    EXPECT_EQ(first.GetListFace(), CString(L"Tahoma"));
    // Compares addresses, not text: both characters must return a reference to the same string
    // object.
    EXPECT_EQ(&first.GetListFace(), &second.GetListFace()) << "one name for both";
    EXPECT_TRUE(first.GetFontFamily().IsEmpty());
    first.SetPreviewFace(L"Liberation Sans");
    // Joined at run time, so this string does not start out as the one given to the first
    // character. Sharing has to come from comparing the text.
    second.SetPreviewFace(CString(L"Liberation ") + L"Sans");
    EXPECT_EQ(first.GetListFace(), CString(L"Liberation Sans"));
    EXPECT_EQ(&first.GetListFace(), &second.GetListFace());
    // Must switch this character to another name and not edit the shared string, which would
    // rename the first one as well.
    second.SetPreviewFace(L"DejaVu Serif");
    EXPECT_EQ(first.GetListFace(), CString(L"Liberation Sans"))
        << "a change is the character's own";
    EXPECT_EQ(second.GetListFace(), CString(L"DejaVu Serif"));
    // A copied format carries the family.
    second.SetExtraText(L"Noto Sans");
    first.CopyFormat(second);
    EXPECT_EQ(first.GetFontFamily(), CString(L"Noto Sans"));
}

} // namespace
