#include "imaging/QuadGeometry.h"

#include <gtest/gtest.h>

namespace {

TEST(QuadGeometry, DiagonalIsTheFirstEdgeAndCornerDistanceTheLeftEdge) {
    // A 30 x 40 outline turned so that its top edge runs (3, 4) per 5 units: 6 x 5 = 30 long,
    // and its left edge (-4, 3) per 5 units, 8 x 5 = 40 long.
    const D2DQuad quad{{{10, 10}, {28, 34}, {-4, 58}, {-22, 34}}};
    EXPECT_FLOAT_EQ(D2DRectDiagonal(quad), 30.0f);
    EXPECT_FLOAT_EQ(D2DRectDiagonal(quad.data()), 30.0f);
    EXPECT_FLOAT_EQ(QuadCornerDistance(quad), 40.0f);
}

TEST(QuadGeometry, TransformMapsEveryPointInPlace) {
    struct Case {
        const char* name;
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
        D2DQuad quad = start;
        QuadTransform(quad, c.m);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(quad[i].x, c.expected[i].x, 1e-5f) << i;
            EXPECT_NEAR(quad[i].y, c.expected[i].y, 1e-5f) << i;
        }
    }
}

} // namespace
