/*
 * Checks the four corners and the output size that BuildPerspectiveQuad computes from an image
 * size and develop parameters. Build runs it on a zeroed Quad and ExpectCorners compares the
 * result exactly, as integers. The tests start from CDevelopParams(0) and set just the corrections
 * they are about. Expected values follow one path: corrected corners, rounded, then shifted so
 * that the smallest x and y are 0.
 */
#include "develop/PerspectiveQuad.h"

#include "imaging/DevelopParams.h"

#include <gtest/gtest.h>

namespace {

// Corners follow the source rectangle: top left, top right, bottom right, bottom left. They keep
// that order even when a rotation moves them elsewhere.
struct Quad {
    POINT corners[4];
    SIZE size;
};

Quad Build(int w, int h, const CDevelopParams& params) {
    Quad q{};
    BuildPerspectiveQuad(w, h, params, q.corners, q.size);
    return q;
}

// The list may hold at most four points, because k indexes corners without a check.
void ExpectCorners(const Quad& q, std::initializer_list<POINT> expected, SIZE size) {
    int k = 0;
    for (const POINT& p : expected) {
        EXPECT_EQ(q.corners[k].x, p.x) << "corner " << k;
        EXPECT_EQ(q.corners[k].y, p.y) << "corner " << k;
        ++k;
    }
    EXPECT_EQ(q.size.cx, size.cx);
    EXPECT_EQ(q.size.cy, size.cy);
}

TEST(PerspectiveQuadTest, NoCorrectionKeepsTheRectangle) {
    CDevelopParams params(0);
    params.Rotation->StraightenAngle = 30; // ignored while the group is off
    ExpectCorners(Build(640, 480, params), {{0, 0}, {640, 0}, {640, 480}, {0, 480}}, {640, 480});
}

// Both horizontal edges stay 1000 long; they slide apart by 40, which gives the width of 1040.
TEST(PerspectiveQuadTest, HorizontalTrapezoidWidensTheTopEdge) {
    CDevelopParams params(0);
    // d = 10 x 1000 x 0.002 = 20: x' = (20, 1020, 980, -20), shifted right by 20.
    params.Perspective->TrapezoidH = 10;
    ExpectCorners(Build(1000, 500, params), {{40, 0}, {1040, 0}, {1000, 500}, {0, 500}},
                  {1040, 500});
}

TEST(PerspectiveQuadTest, VerticalTrapezoidAndHorizontalKeystone) {
    CDevelopParams params(0);
    // d = -5 x 500 x 0.002 = -5: y' = (5, -5, 495, 505), shifted down by 5.
    params.Perspective->TrapezoidV = -5;
    ExpectCorners(Build(1000, 500, params), {{0, 10}, {1000, 0}, {1000, 500}, {0, 510}},
                  {1000, 510});
    // Cleared so that the keystone acts alone.
    params.Perspective->TrapezoidV = 0;
    // u = 25 x 500 x 0.004 = 50, k = 50 / 12: y' = (-4.17, 45.83, 454.17, 504.17), rounded
    // (-4, 46, 454, 504), shifted down by 4.
    params.Perspective->Horizontal = 25;
    ExpectCorners(Build(1000, 500, params), {{0, 0}, {1000, 50}, {1000, 458}, {0, 508}},
                  {1000, 508});
}

// The edge at y = 0 shrinks to 370 (16 to 386) while the one at y = 300 grows to 402, which sets
// the width.
TEST(PerspectiveQuadTest, VerticalKeystoneNarrowsTheBottom) {
    CDevelopParams params(0);
    // u = -10 x 400 x 0.004 = -16, n = -16, p = 0, k = 4/3:
    // x' = (16 - 1.33, 400 - 16 + 1.33, 400 + 1.33, -1.33) = (14.67, 385.33, 401.33, -1.33),
    // rounded (15, 385, 401, -1), shifted right by 1.
    params.Perspective->Vertical = -10;
    ExpectCorners(Build(400, 300, params), {{16, 0}, {386, 0}, {402, 300}, {0, 300}}, {402, 300});
}

TEST(PerspectiveQuadTest, StraightenTurnsTheCornersAboutTheirCentre) {
    CDevelopParams params(0);
    params.Rotation->Active = 1;
    params.Rotation->StraightenAngle = 90;
    // (0,0) -> (150,-50), (200,0) -> (150,150), (200,100) -> (50,150), (0,100) -> (50,-50)
    // about (100, 50); shifted by (-50, 50).
    ExpectCorners(Build(200, 100, params), {{100, 0}, {100, 200}, {0, 200}, {0, 0}}, {100, 200});
}

} // namespace
