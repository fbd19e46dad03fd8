/*
 * Checks rectangle arithmetic, the rounding division and colour packing against worked values. The
 * rectangles are half open: left and top belong to them, right and bottom do not, and the results
 * for touching and empty rectangles follow from that.
 */
#include <gtest/gtest.h>

#include "platform/win/Rect.h"

namespace {

TEST(Rect, PointOnLeftAndTopEdgesIsInsideButNotOnRightAndBottom) {
    // Points inside run from 10 to 29 across and from 20 to 39 down.
    const CRect rc(10, 20, 30, 40);
    struct Case {
        POINT pt;
        bool inside;
    } cases[] = {
        {{10, 20}, true},  {{29, 39}, true},  {{30, 20}, false}, {{10, 40}, false},
        {{9, 25}, false},  {{15, 19}, false}, {{30, 40}, false}, {{20, 30}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pt.x << "," << c.pt.y);
        EXPECT_EQ(rc.PtInRect(c.pt) != FALSE, c.inside);
    }
}

TEST(Rect, IntersectionOfDisjointRectanglesIsEmptyAllZero) {
    // The result starts out non-zero, so the zeros checked below must have been written by the
    // failed call.
    CRect out(1, 2, 3, 4);
    const CRect a(0, 0, 10, 10), b(10, 0, 20, 10);  // they touch but share no pixel
    EXPECT_FALSE(out.IntersectRect(&a, &b));
    EXPECT_TRUE(out.IsRectNull());

    const CRect c(5, 5, 15, 15);
    EXPECT_TRUE(out.IntersectRect(&a, &c));
    EXPECT_EQ(out, CRect(5, 5, 10, 10));
}

TEST(Rect, EmptyAndInvertedRectanglesHaveNoArea) {
    EXPECT_TRUE(CRect(0, 0, 0, 10).IsRectEmpty());
    // The right edge at 4 lies before the left edge at 5, which counts as empty too.
    EXPECT_TRUE(CRect(5, 5, 4, 10).IsRectEmpty());
    EXPECT_FALSE(CRect(0, 0, 1, 1).IsRectEmpty());
}

TEST(Rect, UnionIgnoresEmptyOperands) {
    CRect out;
    // The second rectangle has height but no width; counted in, it would stretch the union to 50.
    const CRect a(0, 0, 10, 10), empty(50, 50, 50, 60), b(20, -5, 30, 5);
    EXPECT_TRUE(out.UnionRect(&a, &empty));
    EXPECT_EQ(out, a);
    EXPECT_TRUE(out.UnionRect(&a, &b));
    EXPECT_EQ(out, CRect(0, -5, 30, 10));
}

TEST(Rect, OffsetInflateDeflate) {
    CRect rc(10, 10, 20, 20);
    rc.OffsetRect(5, -5);
    EXPECT_EQ(rc, CRect(15, 5, 25, 15));
    // Every side moves outwards: 15-2, 5-3, 25+2, 15+3. The deflation then takes its four amounts
    // from left, top, right and bottom in turn.
    rc.InflateRect(2, 3);
    EXPECT_EQ(rc, CRect(13, 2, 27, 18));
    rc.DeflateRect(1, 2, 3, 4);
    EXPECT_EQ(rc, CRect(14, 4, 24, 14));
    EXPECT_EQ(rc.Width(), 10);
    EXPECT_EQ(rc.Height(), 10);
}

TEST(Rect, SubtractLeavesARectangleOnlyForAFullCut) {
    CRect out;
    const CRect a(0, 0, 10, 10);
    const CRect topBand(0, 0, 10, 4);
    EXPECT_TRUE(out.SubtractRect(&a, &topBand));
    EXPECT_EQ(out, CRect(0, 4, 10, 10));
    // Cutting out a hole would leave a shape that is no rectangle, so the first operand comes back
    // whole.
    const CRect hole(2, 2, 4, 4);
    EXPECT_TRUE(out.SubtractRect(&a, &hole));
    EXPECT_EQ(out, a);
}

// Failure is reported as -1. The last row only works if the product is held in 64 bits before the
// division.
TEST(MulDiv, RoundsHalfAwayFromZeroAndFailsOnZeroOrOverflow) {
    struct Case {
        int n, num, den, expected;
    } cases[] = {
        {10, 3, 4, 8},              // 7.5 -> 8
        {-10, 3, 4, -8},            // -7.5 -> -8
        {10, -3, 4, -8},
        {7, 1, 3, 2},               // 2.33 -> 2
        {5, 1, 3, 2},               // 1.67 -> 2
        {96, 150, 100, 144},
        {1, 1, 0, -1},              // division by zero
        {0x7FFFFFFF, 4, 2, -1},     // does not fit
        {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},  // the 64-bit intermediate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << "*" << c.num << "/" << c.den);
        EXPECT_EQ(MulDiv(c.n, c.num, c.den), c.expected);
    }
}

TEST(Colors, RedIsTheLowByte) {
    // Red 0x12 lands in the lowest byte, green 0x34 above it and blue 0x56 above that, hence
    // 0x563412.
    constexpr COLORREF c = RGB(0x12, 0x34, 0x56);
    static_assert(c == 0x00563412);
    EXPECT_EQ(GetRValue(c), 0x12);
    EXPECT_EQ(GetGValue(c), 0x34);
    EXPECT_EQ(GetBValue(c), 0x56);
}

}  // namespace
