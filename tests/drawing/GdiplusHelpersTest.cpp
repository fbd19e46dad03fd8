/*
 * Calls the GDI+ drawing helpers on a memory bitmap and judges the result by reading single pixels
 * back. SetUp paints the surface in kPaper, a test draws in kInk, and ExpectNear compares a pixel
 * with a colour, allowing 3 per channel. Translucent fills are checked against OverPaper, which
 * works out the blend independently. Probes often pair the last pixel inside a shape with the
 * first one past it, so a small shift fails. Ink stays on the surface, so tests repaint it where
 * an earlier draw would disturb the next check.
 */
#include "drawing/GdiplusHelpers.h"

#include "controls/DpiScale.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/TestSupport.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr COLORREF kPaper = RGB(255, 255, 255);
constexpr COLORREF kInk = RGB(20, 90, 200);

// Blends colour over white, channel by channel; adding 127 before dividing by 255 rounds to the
// nearest value. kInk at alpha 128 gives red (20 * 128 + 255 * 127 + 127) / 255 = 137, and in all
// RGB(137, 172, 227).
COLORREF OverPaper(COLORREF colour, int alpha) {
    const auto mix = [alpha](int c) { return (c * alpha + 255 * (255 - alpha) + 127) / 255; };
    return RGB(mix(GetRValue(colour)), mix(GetGValue(colour)), mix(GetBValue(colour)));
}

bool Near(COLORREF a, COLORREF b, int tolerance = 3) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// A white 200 x 100 memory surface at 200 % screen scale, so that the rounded clip's corner
// ellipse is 6 pixels across.
class GdiplusHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        rf::mfc::test::EnsureApplication();
        CDpiScale::SetScreenDpi(192, 192);
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, 200, 100);
        previous = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 200, 100, kPaper);
    }
    void TearDown() override {
        // The bitmap must leave the DC before the members are destroyed: bitmap goes first, being
        // declared after dc, and GDI does not delete a bitmap that is still selected into a DC.
        dc.SelectObject(previous);
        CDpiScale::SetScreenDpi(96, 96);
    }
    COLORREF At(int x, int y) { return dc.GetPixel(x, y); }
    void ExpectNear(int x, int y, COLORREF expected) {
        const COLORREF seen = At(x, y);
        EXPECT_TRUE(Near(seen, expected))
            << x << ", " << y << ": " << std::hex << seen << " not " << expected;
    }
    bool Untouched() {
        // Every third pixel in both directions is read, 67 x 34 points, and compared exactly,
        // without the tolerance of Near.
        for (int y = 0; y < 100; y += 3)
            for (int x = 0; x < 200; x += 3)
                if (At(x, y) != kPaper)
                    return false;
        return true;
    }

    CDC dc;
    CBitmap bitmap;
    CBitmap* previous = nullptr;
};

TEST_F(GdiplusHelpersTest, SolidFillsBlendTheirAlphaAndAlphaZeroLeavesThePaper) {
    GdiplusFillRectSolid(dc, RECT{10, 10, 50, 40}, kInk, 0);
    GdiplusFillRoundRectSolid(dc, RECT{10, 10, 50, 40}, 5, 5, kInk, 0);
    EXPECT_TRUE(Untouched());
    GdiplusFillRectSolid(dc, RECT{10, 10, 50, 40}, kInk, 128);
    ExpectNear(10, 10, OverPaper(kInk, 128));
    // Right and bottom are exclusive: 49, 39 is the last painted pixel of a rectangle ending at
    // 50, 40.
    ExpectNear(49, 39, OverPaper(kInk, 128));
    ExpectNear(50, 20, kPaper);
    GdiplusFillRoundRectSolid(dc, RECT{100, 10, 160, 50}, 10, 10, kInk, 255);
    ExpectNear(130, 30, kInk);
    ExpectNear(100, 30, kInk);
    ExpectNear(101, 11, kPaper);
    ExpectNear(158, 48, kPaper);
}

TEST_F(GdiplusHelpersTest, RoundedOutlinesAndEllipseOutlinesLeaveTheInsideAlone) {
    GdiplusDrawRoundRect(dc, RECT{20, 20, 80, 60}, 8, 8, kInk, 2);
    ExpectNear(50, 20, kInk);
    ExpectNear(50, 40, kPaper);
    ExpectNear(20, 20, kPaper);
    GdiplusDrawEllipse(dc, RECT{100, 20, 160, 80}, kInk, 2);
    ExpectNear(100, 50, kInk);
    ExpectNear(130, 20, kInk);
    ExpectNear(130, 50, kPaper);
    ExpectNear(102, 22, kPaper);
    GdiplusDrawRectTranslucent(dc, RECT{170, 10, 190, 30}, kInk, 1);
    // The one-pixel line may land on row 10 or on row 9, so row 9 is read if row 10 still looks
    // like paper. The expected colour is kInk at alpha 100, RGB(163, 190, 233), although the call
    // passes no alpha.
    const COLORREF edge = Near(At(180, 10), kPaper) ? At(180, 9) : At(180, 10);
    EXPECT_TRUE(Near(edge, OverPaper(kInk, 100), 30)) << std::hex << edge;
    ExpectNear(180, 20, kPaper);
}

TEST_F(GdiplusHelpersTest, RoundedSidesRoundOnlyTheChosenEnds) {
    GdiplusFillRoundedSides(dc, kInk, RECT{10, 10, 90, 40}, 0, 6, 6);
    EXPECT_TRUE(Untouched()) << "flags 0 draw nothing";

    struct Case {
        int sides;
        // True means the corner pixel is inked, so the corner stays square. The flags name the
        // ends that are rounded: kSideTop leaves paper at 10, 10 and 89, 10 and ink at 10, 39 and
        // 89, 39.
        bool topLeft, topRight, bottomLeft, bottomRight;
    };
    const Case cases[] = {{kSideLeft, false, true, false, true},
                          {kSideRight, true, false, true, false},
                          {kSideLeft | kSideRight, false, false, false, false},
                          {kSideTop, false, false, true, true},
                          {kSideBottom, true, true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sides);
        dc.FillSolidRect(0, 0, 200, 100, kPaper);
        GdiplusFillRoundedSides(dc, kInk, RECT{10, 10, 90, 40}, c.sides, 6, 6);
        ExpectNear(50, 25, kInk);
        ExpectNear(10, 10, c.topLeft ? kInk : kPaper);
        ExpectNear(89, 10, c.topRight ? kInk : kPaper);
        ExpectNear(10, 39, c.bottomLeft ? kInk : kPaper);
        ExpectNear(89, 39, c.bottomRight ? kInk : kPaper);
        ExpectNear(90, 25, kPaper);
        ExpectNear(50, 40, kPaper);
    }
}

TEST_F(GdiplusHelpersTest, SmallRoundRectsCutOnePixelCorners) {
    GdiplusFillSmallRoundRect(dc, kInk, RECT{10, 10, 30, 20});
    ExpectNear(20, 15, kInk);
    ExpectNear(11, 10, kInk);
    ExpectNear(10, 11, kInk);
    ExpectNear(28, 19, kInk);
    ExpectNear(29, 19, kPaper);
    ExpectNear(29, 10, kPaper);
    ExpectNear(10, 19, kPaper);
    ExpectNear(30, 15, kPaper);
    // Narrower than three pixels: still drawn, nothing to the right of the rectangle.
    GdiplusFillSmallRoundRect(dc, kInk, RECT{50, 10, 52, 20});
    ExpectNear(50, 15, kInk);
    ExpectNear(53, 15, kPaper);
}

TEST_F(GdiplusHelpersTest, ClippedShapesStayInsideTheRoundedClip) {
    const RECT clip{40, 20, 120, 70};
    // Each case draws well past the clip, so the edges found at the clip's bounds can come only
    // from clipping. The line does so by its width: 300 pixels around y = 45 cover the full
    // height.
    const POINT big[4] = {{0, 0}, {200, 0}, {200, 100}, {0, 100}};
    using Draw = std::function<void()>;
    struct Case {
        const char* name;
        Draw draw;
        COLORREF inside;
    };
    const Case cases[] = {
        {"polygon",
         [&] {
             GdiplusFillPolygonClipped(dc, clip, kInk, big, 4, 255, Gdiplus::FillModeAlternate);
         },
         kInk},
        {"shaded polygon", [&] { GdiplusFillPolygonShaded(dc, clip, kInk, big, 4); },
         OverPaper(kInk, 179)},
        {"ellipse", [&] { GdiplusFillEllipseClipped(dc, clip, kInk, -100, -100, 400, 300, 200); },
         OverPaper(kInk, 200)},
        {"line",
         [&] {
             GdiplusDrawLineClipped(dc, clip, kInk, 300, POINT{0, 45}, POINT{200, 45});
         },
         kInk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dc.FillSolidRect(0, 0, 200, 100, kPaper);
        c.draw();
        ExpectNear(80, 45, c.inside);
        ExpectNear(40, 45, c.inside);
        ExpectNear(80, 20, c.inside);
        // The corner pixel may be partly covered, hence the tolerance of 60; full ink would still
        // fail, as its red is 235 away from white.
        EXPECT_TRUE(Near(At(119, 69), kPaper, 60)) << "rounded corner";
        EXPECT_TRUE(Near(At(40, 20), kPaper, 60)) << "rounded corner";
        ExpectNear(39, 45, kPaper);
        ExpectNear(120, 45, kPaper);
        ExpectNear(80, 19, kPaper);
        ExpectNear(80, 70, kPaper);
    }
}

TEST_F(GdiplusHelpersTest, AClippedPolygonTakesItsFillMode) {
    // A five-pointed star: its centre is filled only by the winding rule.
    const POINT star[5] = {{100, 10}, {130, 90}, {60, 40}, {140, 40}, {70, 90}};
    const RECT clip{0, 0, 200, 100};
    GdiplusFillPolygonClipped(dc, clip, kInk, star, 5, 255, Gdiplus::FillModeAlternate);
    // The outline winds around the centre twice. The alternate rule sees an even count and leaves
    // it empty, while the winding rule fills any count but zero.
    ExpectNear(100, 52, kPaper);
    GdiplusFillPolygonClipped(dc, clip, kInk, star, 5, 255, Gdiplus::FillModeWinding);
    ExpectNear(100, 52, kInk);
    dc.FillSolidRect(0, 0, 200, 100, kPaper);
    GdiplusFillPolygonClipped(dc, clip, kInk, star, 0, 255, Gdiplus::FillModeWinding);
    EXPECT_TRUE(Untouched());
}

TEST_F(GdiplusHelpersTest, AHalfDiscIsTheUpperHalf) {
    GdiplusFillHalfDisc(dc, RECT{20, 20, 80, 80}, kInk);
    ExpectNear(50, 35, kInk);
    ExpectNear(50, 60, kPaper);
    ExpectNear(22, 22, kPaper);
}

TEST_F(GdiplusHelpersTest, TheTextureStartsAtTheDcOrigin) {
    CDC source;
    source.CreateCompatibleDC(&dc);
    CBitmap tile;
    tile.CreateCompatibleBitmap(&dc, 8, 8);
    CBitmap* old = source.SelectObject(&tile);
    source.FillSolidRect(0, 0, 8, 8, kInk);
    source.FillSolidRect(0, 0, 4, 4, RGB(200, 30, 30));
    // The tile is deselected before the helper gets it, since GDI allows a bitmap in one DC at a
    // time, and before tile is destroyed, which happens while source still exists.
    source.SelectObject(old);

    // Only the size of the rectangle matters here, 40 x 20: the fill lands at 0, 0, and 120, 60
    // stays paper. Pixel 9, 9 is 1, 1 in a repeated tile, within its red 4 x 4 quarter; 13, 13 is
    // 5, 5 and so ink.
    GdiplusFillTextureRounded(dc, RECT{100, 50, 140, 70}, tile);
    ExpectNear(1 + 8, 1 + 8, RGB(200, 30, 30));
    ExpectNear(5 + 8, 5 + 8, kInk);
    ExpectNear(39, 10, kInk);
    ExpectNear(40, 10, kPaper);
    ExpectNear(20, 20, kPaper);
    ExpectNear(120, 60, kPaper);
    ExpectNear(0, 0, kPaper);
}

TEST_F(GdiplusHelpersTest, TheRoundRectPathRunsClockwiseFromTheTopLeft) {
    Gdiplus::GraphicsPath path;
    EXPECT_EQ(GdiplusAddRoundRectPath(path, 10, 10, 60, 40, 10, 10), Gdiplus::Ok);
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    const Gdiplus::SolidBrush brush(Gdiplus::Color(255, 20, 90, 200));
    graphics.FillPath(&brush, &path);
    ExpectNear(40, 30, kInk);
    ExpectNear(10, 30, kInk);
    ExpectNear(40, 10, kInk);
    ExpectNear(11, 11, kPaper);
    ExpectNear(68, 48, kPaper);
}

} // namespace
