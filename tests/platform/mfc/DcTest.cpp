/*
 * Checks the device context layer: selecting and restoring objects, blending, clipping, shapes,
 * bitmap copies, text and fonts, along with screen resolution and monitors. The drawing tests
 * paint into a MemoryCanvas and read the result back, through GetPixel when the colour is enough
 * and through raw when the alpha byte counts as well. GetPixel gives a COLORREF with red in the
 * low byte, whereas raw gives 0xAARRGGBB, so the two kinds of value cannot be compared directly.
 * DibSource supplies blend sources with known pixels. Both helpers remember the object they
 * displaced and put it back before their bitmap goes away.
 */
#include "platform/mfc/DC.h"

#include "platform/mfc/Monitor.h"
#include "platform/mfc/WinUser.h"
#include "platform/mfc/detail/Blend.h"
#include "platform/mfc/detail/FontRules.h"
#include "tests/platform/mfc/Harness.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace rf::mfc;

namespace {

// A memory DC with a bitmap of its own, as the painting code makes them.
struct MemoryCanvas {
    CDC dc;
    CBitmap bitmap;
    CBitmap* previous = nullptr;
    MemoryCanvas(int w, int h) {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, w, h);
        previous = dc.SelectObject(&bitmap);
    }
    // The destructor body runs before the members are destroyed, so the bitmap has left the DC by
    // the time it is deleted.
    ~MemoryCanvas() { dc.SelectObject(previous); }
    DWORD Pixel(int x, int y) {
        BITMAP bm{};
        bitmap.GetBitmap(&bm);
        (void)bm;
        return raw(x, y);
    }
    // Copies the one pixel into a 1 x 1 DIB section and reads it from memory. The bytes lie as
    // blue, green, red, alpha, which a little-endian DWORD read turns into 0xAARRGGBB.
    DWORD raw(int x, int y) {
        // GetPixel gives the colour; the alpha byte comes from the bits of a DIB copy.
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 1;
        info.bmiHeader.biHeight = -1;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP one = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        CDC probe;
        probe.CreateCompatibleDC(nullptr);
        HGDIOBJ old = probe.SelectObject(one);
        probe.BitBlt(0, 0, 1, 1, &dc, x, y, SRCCOPY);
        // Read before the clean-up, because the memory behind bits belongs to the DIB section and
        // goes with it.
        const DWORD value = *static_cast<const DWORD*>(bits);
        probe.SelectObject(old);
        DeleteObject(one);
        return value;
    }
};

// A 32-bit top-down DIB section of one colour, premultiplied.
struct DibSource {
    CDC dc;
    HBITMAP bitmap = nullptr;
    DWORD* bits = nullptr;
    HGDIOBJ previous = nullptr;
    // Stores argb as given, so the caller has to premultiply: half-transparent red is 0x80800000
    // and not 0x80FF0000.
    DibSource(int w, int h, DWORD argb) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        // A negative height stores the top row first. As 32-bit rows need no padding, bits[y * w +
        // x] is the pixel at (x, y).
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<DWORD*>(p);
        for (int i = 0; i < w * h; ++i)
            bits[i] = argb;
        dc.CreateCompatibleDC(nullptr);
        previous = dc.SelectObject(bitmap);
    }
    // The bitmap is a bare handle, so it is deleted here, and only after the DC has let go of it.
    // That also frees the memory bits points to.
    ~DibSource() {
        dc.SelectObject(previous);
        DeleteObject(bitmap);
    }
};

// A constant of 255 leaves the source unscaled. AC_SRC_ALPHA as the format makes the source's own
// alpha count, and 0 ignores it.
constexpr BLENDFUNCTION Blend(BYTE constant, BYTE format) {
    return {AC_SRC_OVER, 0, constant, format};
}

} // namespace

class DcTest : public WindowTest {};

TEST_F(DcTest, SelectObjectReturnsWhatWasSelectedSoItCanBePutBack) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CPen pen(PS_SOLID, 1, RGB(1, 2, 3));
    CBrush brush(RGB(4, 5, 6));
    CFont font;
    LOGFONT lf{};
    lf.lfHeight = -14;
    std::wcscpy(lf.lfFaceName, L"Tahoma");
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 4, 4));

    CPen* oldPen = dc.SelectObject(&pen);
    CBrush* oldBrush = dc.SelectObject(&brush);
    CFont* oldFont = dc.SelectObject(&font);
    CBitmap* oldBitmap = dc.SelectObject(&bitmap);
    // A new DC starts with the black pen, the white brush and the system font.
    ASSERT_NE(oldPen, nullptr);
    EXPECT_EQ(oldPen->m_hObject, GetStockObject(BLACK_PEN));
    EXPECT_EQ(oldBrush->m_hObject, GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(oldFont->m_hObject, GetStockObject(SYSTEM_FONT));
    EXPECT_NE(oldBitmap->m_hObject, bitmap.m_hObject);
    EXPECT_EQ(dc.GetCurrentPen(), &pen);

    // Compares pointers, not handles: the DC has to hand back the very object that was selected.
    // Putting the old ones back matters here, since the locals declared after dc are destroyed
    // before it.
    EXPECT_EQ(dc.SelectObject(oldPen), &pen);
    EXPECT_EQ(dc.SelectObject(oldBrush), &brush);
    EXPECT_EQ(dc.SelectObject(oldFont), &font);
    EXPECT_EQ(dc.SelectObject(oldBitmap), &bitmap);
    EXPECT_EQ(dc.GetCurrentPen()->m_hObject, GetStockObject(BLACK_PEN));
}

TEST_F(DcTest, ABitmapLivesInOneMemoryDcAtATime) {
    CDC a, b;
    a.CreateCompatibleDC(nullptr);
    b.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&a, 2, 2);
    CBitmap* old = a.SelectObject(&bitmap);
    // The null result means that b refused the bitmap because a still holds it. Once a takes its
    // old bitmap back, the same call succeeds.
    EXPECT_EQ(b.SelectObject(&bitmap), nullptr);
    // Windows refuses to delete a selected bitmap.
    EXPECT_FALSE(DeleteObject(bitmap.m_hObject));
    EXPECT_EQ(a.SelectObject(old), &bitmap);
    EXPECT_NE(b.SelectObject(&bitmap), nullptr);
}

TEST_F(DcTest, AlphaBlendComputesExactPremultipliedValues) {
    // Destination: opaque (R 200, G 100, B 50). Source: alpha 128, premultiplied (100, 50, 0).
    const DWORD dst = 0xFFC86432;
    const DWORD src = 0x80643200;
    struct Case {
        const char* name;
        BYTE constant;
        BYTE format;
        DWORD source;
        DWORD expected;
    } cases[] = {
        // Over: S + D * (255 - 128) / 255: R 100 + 99.6 -> 200, G 50 + 49.8 -> 100,
        // B 0 + 24.9 -> 25, A 128 + 127 -> 255.
        {"per-pixel alpha", 255, AC_SRC_ALPHA, src, 0xFFC86419},
        // Source scaled by 128/255 first: A 64.3 -> 64, R 50.2 -> 50, G 25.1 -> 25; then over
        // with 255 - 64 = 191: R 50 + 149.8 -> 200, G 25 + 74.9 -> 100, B 37.5 -> 37, A 255.
        {"per-pixel and constant alpha", 128, AC_SRC_ALPHA, src, 0xFFC86425},
        // Mix by 64/255: R (6400 + 38200) / 255 = 174.9 -> 175, G 22300 / 255 = 87.5 -> 87,
        // B 9550 / 255 = 37.5 -> 37, A (8192 + 48705) / 255 = 223.1 -> 223.
        {"constant alpha only", 64, 0, src, 0xDFAF5725},
        {"transparent source leaves the destination", 255, AC_SRC_ALPHA, 0x00000000, dst},
        {"opaque source replaces the destination", 255, AC_SRC_ALPHA, 0xFF102030, 0xFF102030},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryCanvas canvas(4, 4);
        // The fill has to set alpha to 255 as well, since dst starts with FF and the untouched
        // corners are compared with it.
        canvas.dc.FillSolidRect(0, 0, 4, 4, RGB(200, 100, 50));
        DibSource source(2, 2, c.source);
        // Covers pixels (1, 1) to (2, 2) of the 4 x 4 canvas. Both ends of that square must hold
        // the blend, and (0, 0) and (3, 3) just outside it must keep dst.
        ASSERT_TRUE(
            canvas.dc.AlphaBlend(1, 1, 2, 2, &source.dc, 0, 0, 2, 2, Blend(c.constant, c.format)));
        EXPECT_EQ(canvas.raw(1, 1), c.expected);
        EXPECT_EQ(canvas.raw(2, 2), c.expected);
        EXPECT_EQ(canvas.raw(0, 0), dst);
        EXPECT_EQ(canvas.raw(3, 3), dst);
        // Feeds the same numbers to BlendPixel alone, which tells an arithmetic error from one in
        // how the DC places or reads pixels.
        EXPECT_EQ(rf::mfc::detail::BlendPixel(dst, c.source, c.constant, c.format == AC_SRC_ALPHA),
                  c.expected);
    }
}

TEST_F(DcTest, AlphaBlendStretchesAndHonoursSourceOffsets) {
    MemoryCanvas canvas(4, 4);
    canvas.dc.FillSolidRect(0, 0, 4, 4, RGB(0, 0, 0));
    DibSource source(4, 2, 0xFF000000);
    // Columns 2 and 3 of the source are red and green; only they are blended, doubled.
    source.bits[2] = source.bits[6] = 0xFFFF0000;
    // Rows are four pixels wide, so indices 3 and 7 are column 3 of rows 0 and 1.
    source.bits[3] = source.bits[7] = 0xFF00FF00;
    // Each source pixel becomes a 2 x 2 block, so red fills columns 0 and 1 and green fills 2 and
    // 3. Black showing up would mean that the source offset was ignored. The refused call further
    // down starts at column 3 with a width of 2 and so reaches 5 in a bitmap 4 wide.
    ASSERT_TRUE(canvas.dc.AlphaBlend(0, 0, 4, 4, &source.dc, 2, 0, 2, 2, Blend(255, AC_SRC_ALPHA)));
    EXPECT_EQ(canvas.raw(0, 0), 0xFFFF0000u);
    EXPECT_EQ(canvas.raw(1, 3), 0xFFFF0000u);
    EXPECT_EQ(canvas.raw(2, 0), 0xFF00FF00u);
    EXPECT_EQ(canvas.raw(3, 3), 0xFF00FF00u);
    // A source rectangle leaving the bitmap is refused.
    EXPECT_FALSE(
        canvas.dc.AlphaBlend(0, 0, 4, 4, &source.dc, 3, 0, 2, 2, Blend(255, AC_SRC_ALPHA)));
}

TEST_F(DcTest, ClippingAndOriginsShapeWhereFillsLand) {
    MemoryCanvas canvas(10, 10);
    canvas.dc.FillSolidRect(0, 0, 10, 10, RGB(255, 255, 255));
    // Takes columns 0 to 4 out of the clip, so the black fill lands on 5 to 9 only. What is left
    // is one rectangle, hence SIMPLEREGION.
    canvas.dc.ExcludeClipRect(0, 0, 5, 10);
    canvas.dc.FillSolidRect(0, 0, 10, 10, RGB(0, 0, 0));
    EXPECT_EQ(canvas.dc.GetPixel(2, 2), RGB(255, 255, 255));
    EXPECT_EQ(canvas.dc.GetPixel(7, 2), RGB(0, 0, 0));
    RECT box{};
    EXPECT_EQ(canvas.dc.GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(CRect(box), CRect(5, 0, 10, 10));
    // A null region lifts the clip. Without this the fill below would be cut off, as it lands on
    // pixel (0, 0).
    canvas.dc.SelectClipRgn(nullptr);
    // A window origin of (3, 3) puts logical (3, 3) at the top-left pixel.
    canvas.dc.SetWindowOrg(3, 3);
    canvas.dc.FillSolidRect(3, 3, 1, 1, RGB(0, 255, 0));
    // GetPixel takes logical coordinates too, so the origin goes back to zero before the top-left
    // pixel is read.
    canvas.dc.SetWindowOrg(0, 0);
    EXPECT_EQ(canvas.dc.GetPixel(0, 0), RGB(0, 255, 0));
}

TEST_F(DcTest, SaveDcRestoresSelectionsAndColours) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    const int saved = dc.SaveDC();
    dc.SelectObject(&red);
    dc.SetTextColor(RGB(1, 1, 1));
    // Undoes everything changed since SaveDC, the selected pen as well as the text colour, so the
    // red pen is out of the DC again without a SelectObject call.
    ASSERT_TRUE(dc.RestoreDC(saved));
    EXPECT_EQ(dc.GetCurrentPen()->m_hObject, GetStockObject(BLACK_PEN));
    EXPECT_EQ(dc.GetTextColor(), RGB(0, 0, 0));
}

TEST_F(DcTest, ShapesUseThePenOutlineAndBrushFill) {
    MemoryCanvas canvas(10, 10);
    canvas.dc.FillSolidRect(0, 0, 10, 10, RGB(255, 255, 255));
    CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
    CBrush brush(RGB(0, 0, 255));
    CPen* oldPen = canvas.dc.SelectObject(&pen);
    CBrush* oldBrush = canvas.dc.SelectObject(&brush);
    canvas.dc.Rectangle(1, 1, 9, 9);
    // Outline on the inside of right and bottom: x 1 and 8 are red, 9 stays white.
    EXPECT_EQ(canvas.dc.GetPixel(1, 5), RGB(255, 0, 0));
    EXPECT_EQ(canvas.dc.GetPixel(8, 5), RGB(255, 0, 0));
    EXPECT_EQ(canvas.dc.GetPixel(9, 5), RGB(255, 255, 255));
    EXPECT_EQ(canvas.dc.GetPixel(4, 4), RGB(0, 0, 255));
    // LineTo leaves out its last pixel.
    canvas.dc.MoveTo(0, 0);
    canvas.dc.LineTo(5, 0);
    EXPECT_EQ(canvas.dc.GetPixel(4, 0), RGB(255, 0, 0));
    EXPECT_EQ(canvas.dc.GetPixel(5, 0), RGB(255, 255, 255));
    canvas.dc.SelectObject(oldPen);
    canvas.dc.SelectObject(oldBrush);
}

TEST_F(DcTest, DibRowsArePlacedTopDownWhateverTheirStoredOrder) {
    MemoryCanvas canvas(2, 2);
    // A bottom-up 2 x 2 DIB: the first stored row is the bottom one.
    const DWORD bits[] = {0xFF0000FF, 0xFF0000FF, 0xFFFF0000, 0xFFFF0000};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 2;
    // A positive height marks the rows as stored bottom first; the other DIBs in these tests use a
    // negative one.
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    // Returns the number of rows copied. The first stored row is blue (0xFF0000FF) and has to end
    // up at y = 1, below the red one.
    EXPECT_EQ(SetDIBitsToDevice(canvas.dc, 0, 0, 2, 2, 0, 0, 0, 2, bits, &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(canvas.dc.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(canvas.dc.GetPixel(0, 1), RGB(0, 0, 255));
}

TEST_F(DcTest, CentredTextSitsInTheMiddleOfItsRectangle) {
    MemoryCanvas canvas(200, 40);
    canvas.dc.FillSolidRect(0, 0, 200, 40, RGB(255, 255, 255));
    CFont font;
    LOGFONT lf{};
    lf.lfHeight = -14;
    std::wcscpy(lf.lfFaceName, L"Tahoma");
    font.CreateFontIndirect(&lf);
    CFont* old = canvas.dc.SelectObject(&font);
    // Keeps the text background from being painted, so the dark pixels found below are glyph ink.
    canvas.dc.SetBkMode(TRANSPARENT);
    CRect rc(0, 0, 200, 40);
    const CString text(L"Centre");
    canvas.dc.DrawText(text, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The limits start inside out, so the first ink pixel sets all four. With no ink at all, right
    // stays at -1, below left, and the ASSERT after the loop stops the test.
    int left = 200, right = -1, top = 40, bottom = -1;
    // A red value under 128 counts as ink, which leaves out the faint edge pixels of smoothed
    // glyphs.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            if (GetRValue(canvas.dc.GetPixel(x, y)) < 128) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left);
    const CSize extent = canvas.dc.GetTextExtent(text);
    EXPECT_GT(extent.cx, 20);
    // The ink's margins agree within the glyphs' own side bearings.
    EXPECT_NEAR(left, 200 - 1 - right, 3);
    // The blank rows below the ink number 39 - bottom. The tolerance is wider than for the sides
    // because centring uses the whole line height, including room for descenders that "Centre"
    // does not have.
    EXPECT_NEAR(top, 40 - 1 - bottom, 5);
    CRect calc(0, 0, 200, 40);
    // DT_CALCRECT draws nothing and fits the rectangle to the text, so its width has to equal the
    // measured extent.
    canvas.dc.DrawText(text, &calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(calc.Width(), extent.cx);
    canvas.dc.SelectObject(old);
}

TEST_F(DcTest, InterfaceFacesResolveToTheInstalledSubstitutes) {
    struct Case {
        const wchar_t* face;
        const char* family;
    } cases[] = {{L"Tahoma", "DejaVu Sans"},
                 {L"Arial", "Liberation Sans"},
                 {L"MS Shell Dlg", "DejaVu Sans"}};
    // Needs the DejaVu and Liberation fonts on the machine that runs the test, as it checks the
    // family finally chosen.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        LOGFONT lf{};
        lf.lfHeight = -12;
        std::wcscpy(lf.lfFaceName, c.face);
        CFont font;
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        EXPECT_EQ(rf::mfc::detail::ResolvedFamily(font), c.family);
    }
}

TEST_F(DcTest, PositiveFontHeightIsTheCellHeight) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    LOGFONT lf{};
    lf.lfHeight = 20;
    std::wcscpy(lf.lfFaceName, L"Arial");
    CFont cell;
    cell.CreateFontIndirect(&lf);
    // A negative height asks for the em size, without the internal leading. The cell of this font
    // is therefore taller than 20, while the positive height above makes the whole cell about 20.
    lf.lfHeight = -20;
    CFont em;
    em.CreateFontIndirect(&lf);
    TEXTMETRIC a{}, b{};
    CFont* old = dc.SelectObject(&cell);
    dc.GetTextMetrics(&a);
    dc.SelectObject(&em);
    dc.GetTextMetrics(&b);
    // One call is enough: selecting em has already pushed cell out of the DC.
    dc.SelectObject(old);
    EXPECT_NEAR(a.tmHeight, 20, 1);
    EXPECT_GT(b.tmHeight, a.tmHeight);
}

TEST_F(DcTest, ScreenDpiHasATestOverride) {
    // Fetched once, before any override is set, so the loop also shows that a DC already in use
    // follows a change.
    HDC screen = GetDC(nullptr);
    for (int dpi : {96, 120, 144, 192, 288}) {
        SCOPED_TRACE(dpi);
        SetScreenDpiOverride(dpi);
        EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), dpi);
        EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), dpi);
    }
    // Zero ends the override, so that 288 does not carry over into later tests. The checks in the
    // loop are EXPECTs, which lets this line run even when one fails.
    SetScreenDpiOverride(0);
    ReleaseDC(nullptr, screen);
}

TEST_F(DcTest, MonitorsReportScreenAndWorkArea) {
    HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONEAREST);
    ASSERT_NE(primary, nullptr);
    // The first field is the structure's size, which the caller must fill in. The last check
    // passes a size one byte too small and expects a refusal.
    MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
    ASSERT_TRUE(GetMonitorInfo(primary, &info));
    EXPECT_TRUE(info.dwFlags & MONITORINFOF_PRIMARY);
    EXPECT_GT(info.rcMonitor.right - info.rcMonitor.left, 0);
    RECT work{};
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(CRect(work), CRect(info.rcWork));
    EXPECT_EQ(MonitorFromPoint(POINT{-100000, -100000}, MONITOR_DEFAULTTONULL), nullptr);
    // Expects the primary monitor to be the nearest to a point far up and to the left, which holds
    // with one monitor but need not with another placed on that side.
    EXPECT_EQ(MonitorFromPoint(POINT{-100000, -100000}, MONITOR_DEFAULTTONEAREST), primary);
    MONITORINFO tooSmall{sizeof(MONITORINFO) - 1, {}, {}, 0};
    EXPECT_FALSE(GetMonitorInfo(primary, &tooSmall));
}
