/*
 * Checks the arithmetic behind the canvas tools with plain numbers, needing no window and no
 * drawing context. The tables feed hand-worked cases to one function each, and SCOPED_TRACE names
 * the row that failed. Screen y grows downwards while a layer's angle counts counter-clockwise,
 * which explains many of the signs. Quads list their corners as top-left, top-right, bottom-right,
 * bottom-left.
 */
#include "canvas/CanvasToolGeometry.h"

#include <gtest/gtest.h>

namespace {

// The tolerance absorbs what float sines and cosines leave behind: a quarter turn does not give an
// exact zero. Failures are reported at these lines, so callers need a trace to tell the cases
// apart.
void ExpectPoint(D2D1_POINT_2F actual, float x, float y) {
    EXPECT_NEAR(actual.x, x, 1e-3f);
    EXPECT_NEAR(actual.y, y, 1e-3f);
}

TEST(CanvasToolGeometry, SplitFollowsTheLayerAxes) {
    struct Case {
        const char* name;
        POINT delta;
        float angle;
        D2D1_POINT_2F horizontal, vertical;
    };
    const Case cases[] = {
        {"right, upright", {10, 0}, 0.0f, {10, 0}, {0, 0}},
        {"down, upright", {0, 10}, 0.0f, {0, 0}, {0, 10}},
        // A 3-4-5 drag keeps its whole units: 50 x 0.6 = 30 and 50 x 0.8 = 40.
        {"diagonal, upright", {30, 40}, 0.0f, {30, 0}, {0, 40}},
        // Turned a quarter counter-clockwise, the layer's width runs up the screen.
        {"up, quarter turn", {0, -10}, 90.0f, {0, -10}, {0, 0}},
        {"right, quarter turn", {10, 0}, 90.0f, {0, 0}, {10, 0}},
        // Whole turns count as none.
        {"right, two turns", {10, 0}, 720.0f, {10, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D2D1_POINT_2F u{}, v{};
        // Both parts come back as screen vectors, and together they make up the drag. At 90
        // degrees the width axis points to (0, -1); the drag (0, -10) has length 10 along it, so u
        // is (0, -10) and v is zero.
        SplitHandleDelta(c.delta, c.angle, u, v);
        ExpectPoint(u, c.horizontal.x, c.horizontal.y);
        ExpectPoint(v, c.vertical.x, c.vertical.y);
    }
}

// A corner handle moves the two sides that meet in it, so the outline stays a rectangle and the
// opposite corner stays put. Top-left dragged by (12, 0) takes corners 0 and 3 to x = 12 and
// leaves 1 and 2 alone.
TEST(CanvasToolGeometry, EachResizeHandleMovesItsCorners) {
    // A 100 x 50 outline at (0, 0); the drag is (12, 0) then (0, 8) for every handle.
    const D2DQuad start{{{0, 0}, {100, 0}, {100, 50}, {0, 50}}};
    struct Case {
        int handle;
        D2DQuad right; // after (12, 0)
        D2DQuad down;  // after (0, 8)
    };
    const Case cases[] = {
        {kHandleTopLeft,
         {{{12, 0}, {100, 0}, {100, 50}, {12, 50}}},
         {{{0, 8}, {100, 8}, {100, 50}, {0, 50}}}},
        {kHandleTopRight,
         {{{0, 0}, {112, 0}, {112, 50}, {0, 50}}},
         {{{0, 8}, {100, 8}, {100, 50}, {0, 50}}}},
        {kHandleBottomRight,
         {{{0, 0}, {112, 0}, {112, 50}, {0, 50}}},
         {{{0, 0}, {100, 0}, {100, 58}, {0, 58}}}},
        {kHandleBottomLeft,
         {{{12, 0}, {100, 0}, {100, 50}, {12, 50}}},
         {{{0, 0}, {100, 0}, {100, 58}, {0, 58}}}},
        // Edges move only along their normal.
        {kHandleTop, start, {{{0, 8}, {100, 8}, {100, 50}, {0, 50}}}},
        {kHandleRight, {{{0, 0}, {112, 0}, {112, 50}, {0, 50}}}, start},
        {kHandleBottom, start, {{{0, 0}, {100, 0}, {100, 58}, {0, 58}}}},
        {kHandleLeft, {{{12, 0}, {100, 0}, {100, 50}, {12, 50}}}, start},
        {kHandleBody, start, start},
        {kHandleNone, start, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        const D2DQuad right = MoveCornersForHandle(start, c.handle, {12, 0}, 0.0f);
        // Starts again from the untouched outline, so the two drags do not add up.
        const D2DQuad down = MoveCornersForHandle(start, c.handle, {0, 8}, 0.0f);
        for (int i = 0; i < 4; ++i) {
            ExpectPoint(right[i], c.right[i].x, c.right[i].y);
            ExpectPoint(down[i], c.down[i].x, c.down[i].y);
        }
    }
}

TEST(CanvasToolGeometry, RotationTrackingTakesTheShorterWayAndAccumulates) {
    const POINT centre{100, 100};
    struct Case {
        const char* name;
        float angle;
        POINT pointer;
        float expected;
    };
    // The pointer's angle is taken about the centre, counter-clockwise from the right: (100, 50)
    // lies at 90 and (100, 150) at 270. From 0, going 90 back is shorter than 270 forward, hence
    // -90 and not 270.
    const Case cases[] = {
        {"pointer above turns counter-clockwise", 0.0f, {100, 50}, 90.0f},
        {"pointer below turns clockwise", 0.0f, {100, 150}, -90.0f},
        {"pointer at the angle changes nothing", 90.0f, {100, 40}, 90.0f},
        // b = 350, pointer at 45: d = 360 - 305 = 55, forward past 360.
        {"past a whole turn keeps counting", 350.0f, {150, 50}, 405.0f},
        // -10 reduces to 350; the pointer at 0 is 10 ahead.
        {"negative angle", -10.0f, {150, 100}, 0.0f},
        // b = 45 (from 405), pointer at 0: 45 back.
        {"second turn backwards", 405.0f, {150, 100}, 360.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(TrackRotation(c.angle, c.pointer, centre), c.expected, 1e-3f);
    }
}

// The quotient is cut towards zero, not rounded: 44.9 / 45 gives 0, -50 / 45 gives -1 and so -45.
// Whole turns are kept: 370 / 45 gives 8, so 360.
TEST(CanvasToolGeometry, ShiftRotationTruncatesToMultiplesOf45) {
    const struct {
        float angle, expected;
    } cases[] = {{44.9f, 0.0f}, {-50.0f, -45.0f}, {90.0f, 90.0f}, {370.0f, 360.0f}, {-44.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_FLOAT_EQ(SnapAngleTo45(c.angle), c.expected);
    }
}

TEST(CanvasToolGeometry, AspectConstraintPerHandle) {
    struct Case {
        const char* name;
        int handle;
        POINT delta;
        float angle;
        // True lets the height lead. With ratio 2, the drag (10, 3) becomes (10, 5) when the width
        // leads and (6, 3) when the height leads.
        bool dominance;
        POINT expected;
    };
    // Ratio 2 (twice as wide as high).
    const Case cases[] = {
        {"bottom-right, width leads", kHandleBottomRight, {10, 3}, 0.0f, false, {10, 5}},
        {"bottom-right, height leads", kHandleBottomRight, {10, 3}, 0.0f, true, {6, 3}},
        {"top-left, width leads", kHandleTopLeft, {-10, 0}, 0.0f, false, {-10, -5}},
        {"top-right, width leads", kHandleTopRight, {10, 3}, 0.0f, false, {10, -5}},
        {"bottom-left, height leads", kHandleBottomLeft, {-4, 3}, 0.0f, true, {-6, 3}},
        {"edge passes", kHandleRight, {7, 3}, 0.0f, false, {7, 3}},
        {"body passes", kHandleBody, {7, -3}, 0.0f, false, {7, -3}},
        // Turned there and back, a delta keeps its whole units.
        {"edge passes turned", kHandleRight, {7, 3}, 90.0f, false, {7, 3}},
        {"body passes turned", kHandleBody, {-5, 9}, 33.0f, false, {-5, 9}},
        // A quarter turn: (0, 10) turned by the drawing rotation, (x c - y s, x s + y c), is
        // (-10, 0); the width leads, so Y = X / 2 = -5; (-10, -5) turned back by -90 degrees
        // is (-5, 10).
        {"bottom-right turned", kHandleBottomRight, {0, 10}, 90.0f, false, {-5, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const POINT result = ConstrainToAspect(c.handle, 2.0, c.delta, c.angle, c.dominance);
        EXPECT_EQ(result.x, c.expected.x);
        EXPECT_EQ(result.y, c.expected.y);
    }
    // The ratio of 10 x 5 is 2, and the match allows a small error: 2.0004 passes, 2.001 does not.
    // A zero height fails, and so does a zero ratio against a zero width, although 0 / 5 equals 0.
    EXPECT_TRUE(MatchesRatio(2.0, {10, 5}));
    EXPECT_TRUE(MatchesRatio(2.0004, {10, 5}));
    EXPECT_FALSE(MatchesRatio(2.001, {10, 5}));
    EXPECT_FALSE(MatchesRatio(2.0, {10, 0}));
    EXPECT_FALSE(MatchesRatio(0.0, {0, 5}));
}

// Only angles strictly between 90 and 270 count, after whole turns are taken off: 450 reduces to
// 90 and is not mirrored, -91 reduces to 269 and is.
TEST(CanvasToolGeometry, MirrorTestIsStrictAtTheQuarterTurns) {
    const struct {
        float degrees;
        bool mirrored;
    } cases[] = {{0, false},   {90, false},    {90.5f, true}, {180, true},
                 {270, false}, {269.9f, true}, {-180, true},  {-91, true},
                 {450, false}, {540, true},    {-270, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(IsMirroredRotation(c.degrees), c.mirrored);
    }
}

// A half turn about x swaps top and bottom, one about y swaps left and right, and both together
// lead to the opposite corner. Handles on the turning axis keep their place, as do the body and
// the knob.
TEST(CanvasToolGeometry, MirroredHandles) {
    struct Case {
        float x, y;
        int handle, expected;
    };
    const Case cases[] = {
        {180, 0, kHandleTopLeft, kHandleBottomLeft},
        {180, 0, kHandleTopRight, kHandleBottomRight},
        {180, 0, kHandleTop, kHandleBottom},
        {180, 0, kHandleRight, kHandleRight},
        {0, 180, kHandleTopLeft, kHandleTopRight},
        {0, 180, kHandleBottomLeft, kHandleBottomRight},
        {0, 180, kHandleRight, kHandleLeft},
        {0, 180, kHandleTop, kHandleTop},
        {180, 180, kHandleTopLeft, kHandleBottomRight},
        {180, 180, kHandleLeft, kHandleRight},
        {90, 270, kHandleTopLeft, kHandleTopLeft},
        {180, 180, kHandleBody, kHandleBody},
        {180, 180, kHandleKnob, kHandleKnob},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.handle);
        EXPECT_EQ(MirrorHandle(c.handle, c.x, c.y), c.expected);
    }
}

// Halves go outwards on both sides of zero, so drags to the left and to the right round alike.
TEST(CanvasToolGeometry, RoundsHalvesAwayFromZero) {
    EXPECT_EQ(RoundHalfAwayFromZero(2.5), 3);
    EXPECT_EQ(RoundHalfAwayFromZero(-2.5), -3);
    EXPECT_EQ(RoundHalfAwayFromZero(2.49), 2);
    EXPECT_EQ(RoundHalfAwayFromZero(-0.4), 0);
}

TEST(CanvasToolGeometry, RotateQuadTurnsClockwiseOnScreen) {
    const D2DQuad q{{{10, 0}, {20, 0}, {20, 10}, {10, 10}}};
    // The corner (20, 0) lies 10 to the right of the pivot (10, 0); after the turn it lies 10
    // below it, at (10, 10), which is clockwise because y points down.
    const D2DQuad turned = RotateQuad(q, 90.0f, {10, 0});
    ExpectPoint(turned[1], 10, 10);
    ExpectPoint(QuadCentre(q), 15, 5);
    const D2DQuad moved = TranslateQuad(q, 1, -2);
    ExpectPoint(moved[2], 21, 8);
    const D2DQuad rect = QuadOfRect(RECT{1, 2, 3, 4});
    ExpectPoint(rect[3], 1, 4);
}

} // namespace
