/*
 * Tests geometry on quads of four corner points, plus two helpers for 32-byte records and the
 * default values of the noise reduction tables. The transforms overwrite the quad they receive and
 * also return its last corner, so tests that need the original start from a copy. Expected values
 * are worked out by hand from small coordinates.
 */
#include "imaging/QuadGeometry.h"

#include "imaging/DevelopGroups.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(QuadGeometry, DiagonalIsTheFirstEdgeAndCornerDistanceTheLeftEdge) {
    // A 30 x 40 outline turned so that its top edge runs (3, 4) per 5 units: 6 x 5 = 30 long,
    // and its left edge (-4, 3) per 5 units, 8 x 5 = 40 long.
    const D2DQuad quad{{{10, 10}, {28, 34}, {-4, 58}, {-22, 34}}};
    // The first edge runs (18, 24), which is 30 long. The array and the raw pointer must give the
    // same answer.
    EXPECT_FLOAT_EQ(D2DRectDiagonal(quad), 30.0f);
    EXPECT_FLOAT_EQ(D2DRectDiagonal(quad.data()), 30.0f);
    EXPECT_FLOAT_EQ(QuadCornerDistance(quad), 40.0f);
}

TEST(QuadGeometry, TransformMapsEveryPointInPlace) {
    struct Case {
        const char* name;
        // The six values are m11, m12, m21, m22, dx, dy. In the general case (4, 2) maps to (4 x 1
        // + 2 x 3 + 5, 4 x 2 + 2 x 4 + 6) = (15, 22).
        D2D1_MATRIX_3X2_F m;
        D2DQuad expected;
    };
    const D2DQuad start{{{0, 0}, {4, 0}, {4, 2}, {0, 2}}};
    const Case cases[] = {
        {"identity", D2D1::IdentityMatrix(), start},
        {"translation", {1, 0, 0, 1, 5, -1}, {{{5, -1}, {9, -1}, {9, 1}, {5, 1}}}},
        // Row vectors: (x, y) -> (x * 11 + y * 21 + 31, x * 12 + y * 22 + 32).
        {"general", {1, 2, 3, 4, 5, 6}, {{{5, 6}, {9, 14}, {15, 22}, {11, 14}}}},
        // 90 degrees clockwise on screen about (2, 1): (0, 0) -> (3, -1).
        {"rotation", {0, 1, -1, 0, 3, -1}, {{{3, -1}, {3, 3}, {1, 3}, {1, -1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, because the transform writes into its argument.
        D2DQuad quad = start;
        QuadTransform(quad, c.m);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(quad[i].x, c.expected[i].x, 1e-5f) << i;
            EXPECT_NEAR(quad[i].y, c.expected[i].y, 1e-5f) << i;
        }
    }
}

TEST(QuadGeometry, TransformsAnswerTheLastMappedPoint) {
    D2DQuad quad{{{0, 0}, {4, 0}, {4, 2}, {0, 2}}};
    const D2D1_POINT_2F last = QuadTransform(quad, {1, 0, 0, 1, 5, 0});
    EXPECT_FLOAT_EQ(last.x, 5.0f);
    EXPECT_FLOAT_EQ(last.y, 2.0f);
    // Each corner by its own translation.
    const D2D1_MATRIX_3X2_F moves[4] = {
        {1, 0, 0, 1, 1, 0}, {1, 0, 0, 1, 0, 2}, {1, 0, 0, 1, -3, 0}, {1, 0, 0, 1, 0, -4}};
    // This works on the quad already moved by 5, so the first corner goes from (5, 0) to (6, 0)
    // and the last from (5, 2) to (5, -2).
    const D2D1_POINT_2F corner = QuadTransformPerCorner(quad, moves);
    const D2DQuad expected{{{6, 0}, {9, 2}, {6, 2}, {5, -2}}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(quad[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(quad[i].y, expected[i].y) << i;
    }
    EXPECT_FLOAT_EQ(corner.x, 5.0f);
    EXPECT_FLOAT_EQ(corner.y, -2.0f);
}

// Cutting toward zero moves negative edges inward: -1.5 becomes -1 and -3.7 becomes -3. The
// rectangle can therefore be smaller than the quad on each side.
TEST(QuadGeometry, BoundingRectTruncatesTowardZero) {
    struct Case {
        D2DQuad quad;
        RECT expected;
    };
    const Case cases[] = {
        {{{{0, 0}, {10.9f, 0}, {10.9f, -3.7f}, {0, -3.7f}}}, {0, -3, 10, 0}},
        {{{{-1.5f, 2.2f}, {3.99f, 2.2f}, {3.99f, 7.8f}, {-1.5f, 7.8f}}}, {-1, 2, 3, 7}},
        // a turned outline: extremes come from different corners
        {{{{5, 0}, {10, 5}, {5, 10}, {0, 5}}}, {0, 0, 10, 10}},
    };
    for (const Case& c : cases) {
        // The 99s make a field that was not written show up, since no expected value is 99.
        RECT r{99, 99, 99, 99};
        EXPECT_EQ(QuadBoundingRect(c.quad, &r), &r);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST(QuadGeometry, CornerDistanceAndDiagonalOfAnUprightQuad) {
    const D2DQuad quad{{{0, 0}, {4, 0}, {4, 3}, {0, 3}}};
    EXPECT_FLOAT_EQ(QuadCornerDistance(quad), 3.0f);
    // The result is the length of the top edge, 4, and not the 5 between opposite corners.
    EXPECT_FLOAT_EQ(D2DRectDiagonal(quad), 4.0f);
    const D2DQuad collapsed{};
    EXPECT_EQ(QuadCornerDistance(collapsed), 0.0f);
}

// Four points of two 4-byte floats make 32 bytes. Both helpers return the target pointer.
TEST(QuadGeometry, CopyAndZeroTouchAllThirtyTwoBytes) {
    const D2DQuad source{{{1, 2}, {3, 4}, {5, 6}, {7, 8}}};
    D2DQuad target{};
    EXPECT_EQ(CopyQuad32(&target, &source), &target);
    EXPECT_EQ(std::memcmp(&target, &source, 32), 0);
    EXPECT_EQ(ZeroRecord32(&target), &target);
    const D2DQuad zero{};
    EXPECT_EQ(std::memcmp(&target, &zero, 32), 0);
}

TEST(QuadGeometry, NoiseReductionDefaultsLeaveTheUnsetBytesAlone) {
    NoiseReductionLevelTable first{}, second{};
    // The marker is written before the call, so it survives only if the initialiser skips these
    // bytes. Code that uses the tables cannot expect them to be cleared.
    for (NoiseReductionLevel& level : first)
        std::memset(level.Unset, 0xAB, sizeof level.Unset);
    InitNoiseReductionLevelTables(first, second);
    struct Row {
        double v1, v2, v3, v4;
        int i1, i2;
    };
    const Row firstRows[4] = {{0.8, 200.0, 1.0, 0.0, 3, 3},
                              {0.8, 50.0, 0.0, 0.0, 3, 3},
                              {0.8, 12.0, 0.0, 0.0, 3, 3},
                              {0.8, 6.0, 0.0, 0.0, 3, 3}};
    // The first level of the second table is all zero, unlike the three after it.
    const Row secondRows[4] = {{0.0, 0.0, 0.0, 0.0, 0, 0},
                               {1.0, 0.0, 0.0, 0.8, 2, 5},
                               {1.0, 0.0, 0.0, 0.4, 2, 5},
                               {1.0, 0.0, 0.0, 0.2, 2, 5}};
    const auto check = [](const NoiseReductionLevel& level, const Row& row) {
        EXPECT_EQ(level.Value1, row.v1);
        EXPECT_EQ(level.Value2, row.v2);
        EXPECT_EQ(level.Value3, row.v3);
        EXPECT_EQ(level.Value4, row.v4);
        EXPECT_EQ(level.Integer1, row.i1);
        EXPECT_EQ(level.Integer2, row.i2);
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        check(first[i], firstRows[i]);
        check(second[i], secondRows[i]);
        EXPECT_EQ(first[i].Unset[7], 0xAB);
    }
}

} // namespace
