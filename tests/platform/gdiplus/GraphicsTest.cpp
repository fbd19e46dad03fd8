/*
 * Exercises the GDI+ drawing layer by drawing into small bitmaps and comparing single pixels as
 * premultiplied values. The tests cover paths, fills, brushes, image drawing, clips, transforms
 * and pens, then drawing on device contexts, direct access to pixel memory, and startup. Those on
 * a device context follow one order: select a bitmap, draw in an inner scope so that the Graphics
 * is gone, deselect the bitmap, then copy it and probe the copy. Probed pixels are mostly chosen
 * well inside or outside a shape, so that edge rounding does not decide the result.
 */
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "tests/platform/gdiplus/GdiplusTestSupport.h"

#include <vector>

using namespace Gdiplus;

namespace {

// Opaque and fully empty colours have the same value straight and premultiplied, so these can both
// set pixels and be compared with raw ones.
constexpr DWORD kRed = 0xffff0000;
constexpr DWORD kBlue = 0xff0000ff;
constexpr DWORD kNone = 0x00000000;

// The rounded outline of a rectangle, corner by corner from arcs; a corner whose side is not
// in the mask stays square. Masks: 1 left, 2 right, 4 top, 8 bottom.
GraphicsPath RoundedSides(REAL x, REAL y, REAL w, REAL h, REAL r, int mask) {
    // A corner is rounded when either of its two sides is in the mask: mask 1 (left) rounds top
    // left and bottom left.
    const bool tl = mask & (1 | 4), tr = mask & (2 | 4), br = mask & (2 | 8), bl = mask & (1 | 8);
    GraphicsPath path;
    // Each arc is a quarter of a circle in a box 2r wide, and the corners are added clockwise. A
    // square corner adds a line of no length, just to put its point in the outline; the path
    // itself joins one piece to the next.
    if (tl)
        path.AddArc(x, y, 2 * r, 2 * r, 180, 90);
    else
        path.AddLine(x, y, x, y);
    if (tr)
        path.AddArc(x + w - 2 * r, y, 2 * r, 2 * r, 270, 90);
    else
        path.AddLine(x + w, y, x + w, y);
    if (br)
        path.AddArc(x + w - 2 * r, y + h - 2 * r, 2 * r, 2 * r, 0, 90);
    else
        path.AddLine(x + w, y + h, x + w, y + h);
    if (bl)
        path.AddArc(x, y + h - 2 * r, 2 * r, 2 * r, 90, 90);
    else
        path.AddLine(x, y + h, x, y + h);
    path.CloseFigure();
    return path;
}

class GraphicsTest : public GdiplusTest {};

TEST_F(GraphicsTest, RoundedCornersAreCutOnlyOnTheSidesInTheMask) {
    struct Case {
        int mask;
        bool topLeftCut, topRightCut, bottomRightCut, bottomLeftCut;
    };
    const Case cases[] = {
        {1, true, false, false, true}, {2, false, true, true, false},
        {4, true, true, false, false}, {8, false, false, true, true},
        {15, true, true, true, true},  {0, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        Bitmap bitmap(40, 30, PixelFormat32bppPARGB);
        Graphics g(&bitmap);
        g.SetSmoothingMode(SmoothingModeAntiAlias);
        SolidBrush red(Color(255, 255, 0, 0));
        // With radius 8 the arc's centre is (8, 8). Even the nearest point of pixel (0, 0), at (1,
        // 1), is about 9.9 away, so a cut corner is fully empty despite anti-aliasing.
        GraphicsPath path = RoundedSides(0, 0, 40, 30, 8, c.mask);
        ASSERT_EQ(g.FillPath(&red, &path), Ok);
        auto corner = [&](int x, int y) { return RawPixel(bitmap, x, y); };
        EXPECT_EQ(corner(0, 0), c.topLeftCut ? kNone : kRed);
        EXPECT_EQ(corner(39, 0), c.topRightCut ? kNone : kRed);
        EXPECT_EQ(corner(39, 29), c.bottomRightCut ? kNone : kRed);
        EXPECT_EQ(corner(0, 29), c.bottomLeftCut ? kNone : kRed);
        // The sides between the corners and the middle are always filled.
        EXPECT_EQ(corner(20, 0), kRed);
        EXPECT_EQ(corner(0, 15), kRed);
        EXPECT_EQ(corner(20, 15), kRed);
    }
}

TEST_F(GraphicsTest, APathKeepsItsLastFailureWhileLaterStepsSucceed) {
    GraphicsPath path;
    // An arc in a box of no width is refused.
    EXPECT_EQ(path.AddArc(0.0f, 0.0f, 0.0f, 10.0f, 180.0f, 90.0f), InvalidParameter);
    EXPECT_EQ(path.AddLine(0.0f, 0.0f, 10.0f, 0.0f), Ok);
    // Reading the status also clears it, so the first read gives the arc's failure, which the
    // successful line did not overwrite, and the second gives Ok.
    EXPECT_EQ(path.GetLastStatus(), InvalidParameter);
    EXPECT_EQ(path.GetLastStatus(), Ok);
    // The failed arc added nothing: the line's two points are all there is.
    EXPECT_EQ(path.GetPointCount(), 2);
}

TEST_F(GraphicsTest, AlternateFillLeavesTheStarsCentreEmptyAndWindingFillsIt) {
    // A five-pointed star drawn in one stroke: its pentagon centre is wound twice.
    const PointF star[] = {{50, 5}, {78, 90}, {5, 37}, {95, 37}, {22, 90}};
    struct Case {
        FillMode mode;
        DWORD centre;
    };
    for (const Case c : {Case{FillModeAlternate, kNone}, Case{FillModeWinding, kBlue}}) {
        SCOPED_TRACE(c.mode);
        Bitmap bitmap(100, 100, PixelFormat32bppPARGB);
        Graphics g(&bitmap);
        SolidBrush blue(Color(255, 0, 0, 255));
        ASSERT_EQ(g.FillPolygon(&blue, star, 5, c.mode), Ok);
        // Alternate fill goes by parity, and two windings are even, so the centre stays empty;
        // winding fill takes any count other than zero.
        EXPECT_EQ(RawPixel(bitmap, 50, 50), c.centre);
        // The points of the star are wound once, so both modes fill them.
        EXPECT_EQ(RawPixel(bitmap, 50, 20), kBlue); // the top point
        EXPECT_EQ(RawPixel(bitmap, 50, 95), kNone); // between the two lower points
    }
}

TEST_F(GraphicsTest, ATextureBrushTilesFromTheOriginWhereverTheFillStarts) {
    Bitmap tile(2, 2, PixelFormat32bppARGB);
    const DWORD colours[2][2] = {{0xffff0000, 0xff00ff00}, {0xff0000ff, 0xffffffff}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            tile.SetPixel(x, y, Color(colours[y][x]));
    TextureBrush brush(&tile);
    // The second and third rectangles start off the tile's grid: at (3, 5) the first pixel must be
    // colours[1][1], white, not the tile's own first pixel.
    for (const Rect r : {Rect(0, 0, 10, 10), Rect(3, 5, 6, 4), Rect(7, 1, 3, 3)}) {
        // Packs the start into one number for the trace: (3, 5) shows as 305.
        SCOPED_TRACE(r.X * 100 + r.Y);
        Bitmap bitmap(12, 12, PixelFormat32bppPARGB);
        Graphics g(&bitmap);
        ASSERT_EQ(g.FillRectangle(&brush, r), Ok);
        for (int y = r.Y; y < r.GetBottom(); ++y)
            for (int x = r.X; x < r.GetRight(); ++x)
                ASSERT_EQ(RawPixel(bitmap, x, y), colours[y % 2][x % 2]) << x << "," << y;
    }
}

TEST_F(GraphicsTest, TileFlipXYMirrorsTheImageWhereTheSourceReachesPastItsEdges) {
    Bitmap source(2, 1, PixelFormat32bppARGB);
    source.SetPixel(0, 0, Color(kRed));
    source.SetPixel(1, 0, Color(kBlue));
    struct Case {
        bool flip;
        DWORD expected[6];
    };
    // The source rectangle is 6 wide over an image of 2. With flipping, the second copy is
    // mirrored and the third is not; with clamping, everything past the image takes the
    // transparent colour given to SetWrapMode.
    const Case cases[] = {
        {true, {kRed, kBlue, kBlue, kRed, kRed, kBlue}},
        {false, {kRed, kBlue, kNone, kNone, kNone, kNone}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flip);
        Bitmap target(6, 1, PixelFormat32bppPARGB);
        Graphics g(&target);
        // Nearest neighbour and the half-pixel offset keep this 1:1 drawing free of blends, so
        // exact colours can be expected.
        g.SetInterpolationMode(InterpolationModeNearestNeighbor);
        g.SetPixelOffsetMode(PixelOffsetModeHalf);
        ImageAttributes attributes;
        attributes.SetWrapMode(c.flip ? WrapModeTileFlipXY : WrapModeClamp, Color(0, 0, 0, 0));
        ASSERT_EQ(g.DrawImage(&source, Rect(0, 0, 6, 1), 0, 0, 6, 1, UnitPixel, &attributes), Ok);
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(RawPixel(target, x, 0), c.expected[x]) << x;
    }
}

TEST_F(GraphicsTest, StretchingWithNearestNeighbourRepeatsWholeSourcePixels) {
    Bitmap source(2, 1, PixelFormat32bppARGB);
    source.SetPixel(0, 0, Color(kRed));
    source.SetPixel(1, 0, Color(kBlue));
    Bitmap target(8, 2, PixelFormat32bppPARGB);
    Graphics g(&target);
    g.SetInterpolationMode(InterpolationModeNearestNeighbor);
    ImageAttributes attributes;
    attributes.SetWrapMode(WrapModeTileFlipXY, Color(0xff000000));
    // Two source pixels over 8 columns give 4 columns each, with no mixed colour at the border
    // between x = 3 and x = 4.
    ASSERT_EQ(g.DrawImage(&source, Rect(0, 0, 8, 2), 0, 0, 2, 1, UnitPixel, &attributes), Ok);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(RawPixel(target, x, 1), x < 4 ? kRed : kBlue) << x;
}

TEST_F(GraphicsTest, SmoothingDecidesWhetherHalfCoveredPixelsBlend) {
    struct Case {
        SmoothingMode mode;
        bool blended;
    };
    for (const Case c : {Case{SmoothingModeHighSpeed, false}, Case{SmoothingModeAntiAlias, true},
                         Case{SmoothingModeHighQuality, true}}) {
        SCOPED_TRACE(c.mode);
        Bitmap bitmap(10, 10, PixelFormat32bppPARGB);
        Graphics g(&bitmap);
        g.SetSmoothingMode(c.mode);
        SolidBrush red(Color(255, 255, 0, 0));
        GraphicsPath path;
        path.AddEllipse(0.0f, 0.0f, 10.0f, 10.0f);
        g.FillPath(&red, &path);
        // The circle has centre (5, 5) and radius 5. This pixel's outer corner (1, 1) is about 5.7
        // away and its inner corner (2, 2) about 4.2, so it is partly covered.
        const int edge = Alpha(RawPixel(bitmap, 1, 1)); // the circle passes through this pixel
        if (c.blended) {
            EXPECT_GT(edge, 0);
            EXPECT_LT(edge, 255);
        } else {
            // Without smoothing the pixel may fall either way, but must not be in between.
            EXPECT_TRUE(edge == 0 || edge == 255) << edge;
        }
        EXPECT_EQ(RawPixel(bitmap, 5, 5), kRed);
    }
}

TEST_F(GraphicsTest, AClipPathKeepsDrawingInsideIt) {
    Bitmap bitmap(20, 20, PixelFormat32bppPARGB);
    Graphics g(&bitmap);
    GraphicsPath circle;
    circle.AddEllipse(0, 0, 20, 20);
    ASSERT_EQ(g.SetClip(&circle), Ok);
    SolidBrush red(Color(255, 255, 0, 0));
    g.FillRectangle(&red, 0, 0, 20, 20);
    EXPECT_EQ(RawPixel(bitmap, 10, 10), kRed);
    EXPECT_EQ(RawPixel(bitmap, 0, 0), kNone);
    EXPECT_EQ(RawPixel(bitmap, 19, 19), kNone);
    // Intersecting with a rectangle narrows it further; resetting lifts it.
    g.SetClip(RectF(0, 0, 10, 20), CombineModeIntersect);
    SolidBrush blue(Color(255, 0, 0, 255));
    g.FillRectangle(&blue, 0, 0, 20, 20);
    EXPECT_EQ(RawPixel(bitmap, 5, 10), kBlue);
    // This pixel is in the circle but right of the rectangle, so the blue fill leaves the earlier
    // red.
    EXPECT_EQ(RawPixel(bitmap, 15, 10), kRed);
    g.ResetClip();
    g.FillRectangle(&blue, 0, 0, 20, 20);
    // The corner was outside the circle too, so blue here shows that the reset lifted both clips.
    EXPECT_EQ(RawPixel(bitmap, 19, 19), kBlue);
}

TEST_F(GraphicsTest, TransformsApplyInPrependOrder) {
    Bitmap bitmap(40, 40, PixelFormat32bppPARGB);
    Graphics g(&bitmap);
    // Translate then rotate (prepended): the rotation acts first, about the moved origin.
    g.TranslateTransform(20, 20);
    g.RotateTransform(90);
    SolidBrush red(Color(255, 255, 0, 0));
    // A point (x, y) turns to (-y, x) and then moves by 20, so the width of 10 runs down and the
    // height of 4 runs left.
    g.FillRectangle(&red, 0, 0, 10, 4); // after rotation: x in 16..20, y in 20..30
    EXPECT_EQ(RawPixel(bitmap, 18, 25), kRed);
    // Without the rotation the rectangle would cover x 20..30 and y 20..24, and so this pixel.
    EXPECT_EQ(RawPixel(bitmap, 25, 22), kNone);
    Matrix m;
    g.GetTransform(&m);
    PointF p(1, 0);
    m.TransformPoints(&p);
    // (1, 0) turns to (0, 1) and moves to (20, 21). In the opposite order it would end at (-20,
    // 21).
    EXPECT_FLOAT_EQ(p.X, 20);
    EXPECT_FLOAT_EQ(p.Y, 21);
}

TEST_F(GraphicsTest, GraphicsOnADeviceContextDrawsIntoItsBitmapFromItsOrigin) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bm;
    ASSERT_TRUE(bm.CreateCompatibleBitmap(&dc, 20, 20));
    CBitmap* old = dc.SelectObject(&bm);
    dc.FillSolidRect(0, 0, 20, 20, RGB(0, 0, 0));
    // Moves the DC's origin, so the 4 by 4 fill at (0, 0) must land on bitmap pixels 5 to 8 in
    // both directions.
    dc.SetViewportOrg(5, 5);
    {
        Graphics g(dc.GetSafeHdc());
        ASSERT_EQ(g.GetLastStatus(), Ok);
        SolidBrush red(Color(255, 255, 0, 0));
        g.FillRectangle(&red, 0, 0, 4, 4);
    }
    dc.SelectObject(old);
    auto copy = Bitmap::FromHBITMAP(static_cast<HBITMAP>(bm.GetSafeHandle()), nullptr);
    ASSERT_TRUE(copy);
    EXPECT_EQ(RawPixel(*copy, 6, 6), kRed);
    // This pixel lies before the moved origin and the next one past the fill; both keep the black
    // background.
    EXPECT_EQ(RawPixel(*copy, 2, 2), 0xff000000u);
    EXPECT_EQ(RawPixel(*copy, 10, 10), 0xff000000u);
}

TEST_F(GraphicsTest, ABitmapFromADibSectionShowsThePixelsWrittenToItsBitsSinceItWasMade) {
    for (const WORD bits : {WORD(24), WORD(32)}) {
        SCOPED_TRACE(bits);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 4;
        info.bmiHeader.biHeight = -2; // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = bits;
        info.bmiHeader.biCompression = BI_RGB;
        void* pixels = nullptr;
        HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        ASSERT_NE(section, nullptr);
        ASSERT_NE(pixels, nullptr);
        // Pixel (1, 0) red, written after the section was made, as a frame copied into it is.
        auto* row = static_cast<BYTE*>(pixels);
        const int step = bits / 8;
        // Bytes run blue, green, red, so offset 2 within the pixel is red. Only the first row is
        // touched, so the row stride does not matter.
        row[step * 1 + 2] = 0xFF;
        if (bits == 32)
            row[step * 1 + 3] = 0xFF;
        auto copy = Bitmap::FromHBITMAP(section, nullptr);
        ASSERT_TRUE(copy);
        EXPECT_EQ(RawPixel(*copy, 1, 0), kRed);
        // This pixel was not written, not even its fourth byte at 32 bits, and must still read as
        // opaque black.
        EXPECT_EQ(RawPixel(*copy, 0, 0), 0xff000000u);
        // The section is released only after the probes are done.
        DeleteObject(section);
    }
}

TEST_F(GraphicsTest, GraphicsOnADeviceContextKeepsInsideTheDcsClip) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bm;
    ASSERT_TRUE(bm.CreateCompatibleBitmap(&dc, 20, 20));
    CBitmap* old = dc.SelectObject(&bm);
    dc.FillSolidRect(0, 0, 20, 20, RGB(0, 0, 0));
    CRgn clip;
    ASSERT_TRUE(clip.CreateRectRgn(0, 0, 10, 20));
    // The DC allows x 0..9 and the Graphics' own clip x 5..19, so only 5..9 may turn red.
    dc.SelectClipRgn(&clip);
    {
        Graphics g(dc.GetSafeHdc());
        SolidBrush red(Color(255, 255, 0, 0));
        // A clip of the graphics' own only narrows the DC's clip, never widens it.
        g.SetClip(RectF(5, 0, 15, 20));
        g.FillRectangle(&red, 0, 0, 20, 20);
    }
    dc.SelectObject(old);
    auto copy = Bitmap::FromHBITMAP(static_cast<HBITMAP>(bm.GetSafeHandle()), nullptr);
    ASSERT_TRUE(copy);
    // x = 2 is inside the DC's clip only, and x = 15 inside the Graphics' clip only; both stay
    // black.
    EXPECT_EQ(RawPixel(*copy, 2, 10), 0xff000000u);
    EXPECT_EQ(RawPixel(*copy, 7, 10), kRed);
    EXPECT_EQ(RawPixel(*copy, 15, 10), 0xff000000u);
}

TEST_F(GraphicsTest, DashedPensLeaveGapsInPenWidths) {
    struct Case {
        DashStyle style;
        int on[2];  // x of pixels inside a dash
        // A negative x means there is no gap to probe, as for the solid line.
        int off[2]; // x of pixels in a gap
    };
    // Width 2: a dash of 3 widths is 6 pixels, a dot and the gaps 2.
    const Case cases[] = {
        {DashStyleDash, {1, 9}, {7, 15}},
        {DashStyleDot, {1, 5}, {3, 7}},
        {DashStyleSolid, {3, 7}, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Bitmap bitmap(40, 10, PixelFormat32bppPARGB);
        Graphics g(&bitmap);
        Pen pen(Color(255, 255, 0, 0), 2);
        pen.SetDashStyle(c.style);
        // The dash pattern starts at x = 0: dashes cover 0..5 and 8..13, with gaps at 6..7 and
        // 14..15; dots cover 0..1 and 4..5.
        ASSERT_EQ(g.DrawLine(&pen, 0, 5, 40, 5), Ok);
        for (int x : c.on)
            EXPECT_EQ(RawPixel(bitmap, x, 5), kRed) << x;
        for (int x : c.off) {
            if (x >= 0) {
                EXPECT_EQ(RawPixel(bitmap, x, 5), kNone) << x;
            }
        }
    }
}

TEST_F(GraphicsTest, GdiDrawingOnTheSameDcMayComeBetweenGraphicsDrawings) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bm;
    ASSERT_TRUE(bm.CreateCompatibleBitmap(&dc, 30, 10));
    CBitmap* old = dc.SelectObject(&bm);
    {
        Graphics g(dc.GetSafeHdc());
        SolidBrush red(Color(255, 255, 0, 0));
        g.FillRectangle(&red, 0, 0, 10, 10);
        // Drawn through GDI while the Graphics is still alive. Each of the three bands must
        // survive the others, so neither side may lose or overwrite what the other drew.
        dc.FillSolidRect(10, 0, 10, 10, RGB(0, 255, 0));
        EXPECT_EQ(g.FillRectangle(&red, 20, 0, 10, 10), Ok);
    }
    dc.SelectObject(old);
    auto copy = Bitmap::FromHBITMAP(static_cast<HBITMAP>(bm.GetSafeHandle()), nullptr);
    ASSERT_TRUE(copy);
    EXPECT_EQ(RawPixel(*copy, 5, 5), kRed);
    EXPECT_EQ(RawPixel(*copy, 15, 5), 0xff00ff00u);
    EXPECT_EQ(RawPixel(*copy, 25, 5), kRed);
}

TEST_F(GraphicsTest, AGraphicsObjectOnAnUnknownDcReportsInvalidParameter) {
    // The handle is made up and belongs to no DC; the constructor returns nothing, so the error
    // shows in the drawing call.
    Graphics g(reinterpret_cast<HDC>(0x1234));
    SolidBrush red(Color(255, 255, 0, 0));
    EXPECT_EQ(g.FillRectangle(&red, 0, 0, 1, 1), InvalidParameter);
}

TEST_F(GraphicsTest, LockedBitsComeInTheAskedByteOrderAndWriteBack) {
    Bitmap bitmap(3, 2, PixelFormat32bppARGB);
    bitmap.SetPixel(1, 1, Color(255, 10, 20, 30));
    BitmapData data;
    Rect all(0, 0, 3, 2);
    ASSERT_EQ(
        bitmap.LockBits(&all, ImageLockModeRead | ImageLockModeWrite, PixelFormat24bppRGB, &data),
        Ok);
    // Three pixels of 3 bytes take 9 bytes, but rows are padded to a multiple of 4, so rows must
    // be stepped by Stride.
    EXPECT_EQ(data.Stride % 4, 0);
    auto* bytes = static_cast<BYTE*>(data.Scan0);
    BYTE* p = bytes + data.Stride + 3; // pixel (1, 1): blue, green, red
    EXPECT_EQ(p[0], 30);
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 10);
    BitmapData second;
    // A bitmap can be locked only once at a time; the refused lock leaves the first one usable.
    EXPECT_EQ(bitmap.LockBits(&all, ImageLockModeRead, PixelFormat24bppRGB, &second), WrongState);
    p[0] = 200;
    // The lock included writing, so unlocking carries the changed byte back: blue goes from 30 to
    // 200, which is c8 in the value below.
    ASSERT_EQ(bitmap.UnlockBits(&data), Ok);
    Color c;
    bitmap.GetPixel(1, 1, &c);
    EXPECT_EQ(c.GetValue(), 0xff0a14c8u);
}

TEST_F(GraphicsTest, ABitmapOverCallerMemoryDrawsIntoThatMemory) {
    std::vector<DWORD> pixels(4 * 4, 0);
    {
        // The stride of 16 is 4 pixels of 4 bytes. The bitmap uses the vector's memory, so the
        // vector must outlive it and must not be resized meanwhile.
        Bitmap bitmap(4, 4, 16, PixelFormat32bppPARGB, reinterpret_cast<BYTE*>(pixels.data()));
        Graphics g(&bitmap);
        SolidBrush green(Color(255, 0, 255, 0));
        g.FillRectangle(&green, 1, 1, 2, 2);
    }
    // Row 1, column 1 is the first filled pixel; pixel 0 lies outside the fill and stays zero.
    EXPECT_EQ(pixels[1 * 4 + 1], 0xff00ff00u);
    EXPECT_EQ(pixels[0], 0u);
}

TEST_F(GraphicsTest, StartupAcceptsVersionOneAndShutdownFollows) {
    ULONG_PTR token = 0;
    GdiplusStartupInput input;
    EXPECT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
    GdiplusShutdown(token);
    input.GdiplusVersion = 7;
    // A refused startup gives nothing to shut down, so no second shutdown follows.
    EXPECT_EQ(GdiplusStartup(&token, &input, nullptr), UnsupportedGdiplusVersion);
}

} // namespace
