/*
 * Tests the supporting code around the filters: how parameter records compare, reset and clone,
 * how CDIBAndCachedVersions hands out a display version of its source, and the geometry helpers.
 * Two small record classes stand in for real filter parameters, one with its own comparison and
 * one that inherits the base's. The record and cache tests use the factory fixture, since they
 * count references and registered images; the geometry tests need no shared state and work on
 * plain numbers.
 */
#include "imaging/DIBAndCachedVersions.h"
#include "imaging/FilterParams.h"
#include "imaging/Geometry.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// A kind with one field of its own. Clone copies the whole record, base fields included, but
// Equals looks at radius alone.
class CTestParams : public CFilterParams {
public:
    std::unique_ptr<CFilterParams> Clone() const override {
        return std::make_unique<CTestParams>(*this);
    }
    bool Equals(const CFilterParams& other) const override {
        // The cast gives null for a record of another kind, which makes the comparison false
        // instead of reading a field that is not there.
        const auto* same = dynamic_cast<const CTestParams*>(&other);
        return same && same->radius == radius;
    }
    float radius = 30.0f;
};

// Overrides Clone and leaves Equals alone, so comparing two of these exercises the base class's
// own comparison.
class CBaseCompare : public CFilterParams {
public:
    std::unique_ptr<CFilterParams> Clone() const override {
        return std::make_unique<CBaseCompare>(*this);
    }
};

// No filter runs in these tests, so this serves just as a callback pointer that differs from a
// fresh record's.
int Progress(void*, UINT, UINT) {
    return 1;
}

} // namespace

using FilterParamsTest = FactoryTest;

TEST_F(FilterParamsTest, FreshAndResetRecordsCompareEqual) {
    CBaseCompare fresh, used;
    used.allowBanding = 0;
    used.bandTarget = Make(2, 2, 24);
    used.progress = Progress;
    used.progressTo = 0.5;
    used.scale = 0.25f;
    used.reservedB = 3;
    EXPECT_FALSE(fresh.Equals(used));
    // Reset has to put back each field changed above, or the comparison that follows fails; it
    // must also let go of the image.
    used.Reset();
    EXPECT_TRUE(fresh.Equals(used));
    EXPECT_TRUE(used.bandTarget.IsNull());
    EXPECT_EQ(fresh.progressFrom, 0.0);
    EXPECT_EQ(fresh.progressTo, 1.0);
}

TEST_F(FilterParamsTest, ImagesCompareByIdentityAndCopiesHoldTheirOwnReference) {
    CBaseCompare a, b;
    CDIBPtr one = Make(2, 2, 24), two = Make(2, 2, 24);
    a.bandTarget = one;
    b.bandTarget = two; // same content, another image
    EXPECT_FALSE(a.Equals(b));
    // The clone shares the image instead of copying its pixels, which is why it still equals a
    // although images compare by identity.
    std::unique_ptr<CFilterParams> copy = a.Clone();
    EXPECT_TRUE(copy->Equals(a));
    EXPECT_EQ(one.GetRefCount(), 4); // ours, the registry's, a's and the clone's
    copy.reset();
    EXPECT_EQ(one.GetRefCount(), 3);
}

TEST_F(FilterParamsTest, KindsCompareTheirOwnFieldsAndRefuseOtherKinds) {
    CTestParams a, b;
    b.firstRow = 9; // base fields are not the kind's concern
    EXPECT_TRUE(a.Equals(b));
    b.radius = 2.0f;
    EXPECT_FALSE(a.Equals(b));
    CBaseCompare other;
    EXPECT_FALSE(a.Equals(other));
    auto clone = b.Clone();
    // The static cast is valid because CTestParams::Clone makes a CTestParams. The line after it
    // shows that firstRow is cloned even though Equals ignores it.
    EXPECT_FLOAT_EQ(static_cast<CTestParams*>(clone.get())->radius, 2.0f);
    EXPECT_EQ(clone->firstRow, 9);
}

TEST(FilterParams, Equal4BytesComparesColourValues) {
    // c differs in its last byte, so a comparison of just three colour bytes would not pass.
    const BYTE a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 4}, c[4] = {1, 2, 3, 5};
    EXPECT_EQ(Equal4Bytes(a, b), 1);
    EXPECT_EQ(Equal4Bytes(a, c), 0);
}

using CachedVersionsTest = FactoryTest;

TEST_F(CachedVersionsTest, EightBitSourcesAreReturnedThemselves) {
    CDIBAndCachedVersions cache;
    // Without a source there is nothing to show, and the result is a null pointer.
    EXPECT_TRUE(cache.GetDisplayVersion(true).IsNull());
    for (int bits : {24, 32}) {
        CDIBPtr source = Make(2, 2, bits);
        cache.SetSource(source);
        EXPECT_TRUE(cache.GetDisplayVersion(true).IsSame(source));
        EXPECT_TRUE(cache.GetDisplayVersion(false).IsSame(source));
    }
}

TEST_F(CachedVersionsTest, SixteenBitSourcesGetOneCachedDisplayCopy) {
    CDIBAndCachedVersions cache;
    CDIBPtr wide = Make(2, 2, 64);
    cache.SetSource(wide);
    // With false the wide source itself comes back and nothing is converted.
    EXPECT_TRUE(cache.GetDisplayVersion(false).IsSame(wide));
    // Counting registered images shows that two requests for the display version create one image
    // between them.
    const std::size_t before = factory->GetRegistrySize();
    CDIBPtr first = cache.GetDisplayVersion(true);
    ASSERT_TRUE(first.Get());
    EXPECT_EQ(first->GetPixelFormat(), 296);
    EXPECT_TRUE(cache.GetDisplayVersion(true).IsSame(first));
    EXPECT_EQ(factory->GetRegistrySize(), before + 1);
    // Setting the source again drops the cached copy, even for the same image. first still holds
    // the old copy, so the new one cannot turn up at the same address and pass for it.
    cache.SetSource(wide);
    CDIBPtr second = cache.GetDisplayVersion(true);
    EXPECT_TRUE(second.IsDifferent(first));

    CDIBPtr grey = factory->GetDIB(2, 2, 16, 0, nullptr, nullptr, TRUE, 0);
    cache.SetSource(grey);
    EXPECT_EQ(cache.GetDisplayVersion(true)->GetPixelFormat(), 296);
}

TEST(Geometry, IsPointNearRect) {
    const RECT r{0, 0, 10, 10};
    // A point inside the rectangle counts as near; outside, the distance must be strictly below
    // the limit.
    EXPECT_TRUE(IsPointNearRect(POINT{5, 5}, r, 1));
    EXPECT_FALSE(IsPointNearRect(POINT{13, 14}, r, 5)); // 3-4-5: 25 is not below 25
    EXPECT_TRUE(IsPointNearRect(POINT{13, 14}, r, 6));
}

TEST(Geometry, ScalingRoundsHalfUpThenTruncatesTowardZero) {
    POINT p{3, -3};
    ScalePoint(&p, 0.5, 0.5);
    EXPECT_EQ(p.x, 2);  // trunc(1.5 + 0.5)
    EXPECT_EQ(p.y, -1); // trunc(-1.5 + 0.5)
    // A null point must be ignored without a crash.
    ScalePoint(nullptr, 2, 2);
    RECT r{1, 2, 3, 4};
    ScaleRect(&r, 2.0, 10.0);
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.bottom, 40);
}

TEST(Geometry, DensifyPointPath) {
    std::vector<POINT> line{{0, 0}, {3, 0}};
    DensifyPointPath(line);
    // The end point appears twice: the steps reach (3, 0) and the original point follows. Code
    // that walks a densified path must accept a repeated point.
    const std::vector<std::pair<int, int>> expected{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 0}};
    ASSERT_EQ(line.size(), expected.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        EXPECT_EQ(line[i].x, expected[i].first);
        EXPECT_EQ(line[i].y, expected[i].second);
    }
    // Points one diagonal step apart are already neighbours, so nothing is inserted and the end is
    // not repeated.
    std::vector<POINT> diagonal{{0, 0}, {1, 1}};
    DensifyPointPath(diagonal);
    EXPECT_EQ(diagonal.size(), 2u);
}

TEST(Geometry, ClipCropRectToImageUsesTheRegionOnABottomUpImage) {
    RECT out{};
    // Starting at -1 lets the test tell an output that was set to 0 from one that was not written.
    int height = -1, width = -1, gap = -1, left = -1, originY = -1, originX = -1;
    double scale = 0;
    // The region reaches past the 40x30 image on all sides; clipping moves its left to 0 and its
    // last row to 29, from which the bottom-up origin is counted.
    ClipCropRectToImage(RECT{-5, -5, 50, 50}, RECT{0, 0, 0, 0}, &out, RECT{0, 0, 0, 0}, SIZE{1, 1},
                        SIZE{1, 1}, 0, SIZE{40, 30}, TRUE, 0, &height, 0, &width, &gap, &left,
                        &originY, &originX, &scale);
    EXPECT_EQ(originX, 0);
    EXPECT_EQ(originY, 0); // 30 - 29 - 1
    EXPECT_EQ(height, -1); // R1 empty: not written
    EXPECT_DOUBLE_EQ(scale, 1.0);
}

TEST(Geometry, ClipCropRectToImageWithoutRegionScalesR2) {
    RECT out{};
    int height = 0, width = 0, gap = 0, left = 0, originY = 0, originX = 0;
    double scale = 0;
    // A differs from B: R1 10x20 at (4, 6); R2 bottom 30 gives a gap of 4; B height 20 is below
    // 20 + 4, so height = 20 - 4 + 1.
    ClipCropRectToImage(RECT{}, RECT{4, 6, 14, 26}, &out, RECT{2, 0, 20, 30}, SIZE{1, 1},
                        SIZE{50, 20}, 100, SIZE{200, 100}, FALSE, 1, &height, 2, &width, &gap,
                        &left, &originY, &originX, &scale);
    EXPECT_EQ(out.right, 14);
    EXPECT_EQ(left, 2);
    EXPECT_EQ(gap, 4);
    // 12 is the distance from left = 2 to out.right = 14.
    EXPECT_EQ(width, 12);
    EXPECT_EQ(height, 17);
    EXPECT_DOUBLE_EQ(scale, 2.0);
    // R2's left edge times the scale: 2 x 2.
    EXPECT_EQ(originX, 4);
    EXPECT_EQ(originY, 100 - 61); // trunc(30 x 2) + 1 = 61
}

TEST(Geometry, AnglesLengthsAndMidPoints) {
    EXPECT_DOUBLE_EQ(AngleOfSegment(POINT{0, 0}, POINT{0, 1}), M_PI / 2);
    EXPECT_FLOAT_EQ(AngleOfSegmentF(POINTF{0, 0}, POINTF{1, 1}), static_cast<float>(M_PI / 4));
    EXPECT_DOUBLE_EQ(VectorLength(POINT{3, 4}), 5.0);
    EXPECT_FLOAT_EQ(PointDistanceF(POINTF{1, 1}, POINTF{4, 5}), 5.0f);
    const POINTF m = MidPoint2f(POINTF{0, 2}, POINTF{4, 6});
    EXPECT_FLOAT_EQ(m.x, 2.0f);
    EXPECT_FLOAT_EQ(m.y, 4.0f);
    RECT box;
    // The corners come in no particular order, so the box must take the smallest and largest x and
    // y of the four. right and bottom are those maxima themselves, not one past them.
    BoundingRectOfQuad(&box, POINT{3, 1}, POINT{-2, 5}, POINT{7, 0}, POINT{1, 9});
    EXPECT_EQ(box.left, -2);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 7);
    EXPECT_EQ(box.bottom, 9);
    RECT clamp{-5, -5, 50, 50};
    // The limits come as an x pair and then a y pair: 0 to 40 across, 0 to 30 down.
    ClampRectToBounds(clamp, 0, 40, 0, 30);
    EXPECT_EQ(clamp.left, 0);
    EXPECT_EQ(clamp.bottom, 30);
}

TEST(Geometry, PointPairVectorsEqualWithinAThousandth) {
    EXPECT_TRUE(PointPairVectorsEqual({{0, 0}}, {{0.0005, -0.0005}}));
    // A difference of exactly 0.001 already counts as unequal. Vectors of different length are
    // unequal too, and two empty ones are equal.
    EXPECT_FALSE(PointPairVectorsEqual({{0, 0}}, {{0, 0.001}}));
    EXPECT_FALSE(PointPairVectorsEqual({{1, 1}}, {{1, 1}, {2, 2}}));
    EXPECT_TRUE(PointPairVectorsEqual({}, {}));
}

TEST(Geometry, RectRelativeToMovesByTheOriginsTopLeft) {
    // The origin's right and bottom play no part. The result is not clipped either, so a rectangle
    // above and to the left gets negative coordinates, such as 5 - 20 = -15.
    const RECT origin{10, 20, 400, 300};
    RECT out{};
    EXPECT_EQ(RectRelativeTo(origin, RECT{15, 25, 115, 45}, &out), &out);
    EXPECT_EQ(out.left, 5);
    EXPECT_EQ(out.top, 5);
    EXPECT_EQ(out.right, 105);
    EXPECT_EQ(out.bottom, 25);
    RectRelativeTo(origin, RECT{0, 0, 5, 5}, &out);
    EXPECT_EQ(out.left, -10);
    EXPECT_EQ(out.bottom, -15);
}

TEST(Geometry, MapPointsToQuadTakesTheImageCornersOntoTheQuad) {
    const double qx[4] = {10, 90, 120, -5}, qy[4] = {5, 0, 70, 60};
    // The corners run top left, top right, bottom right, bottom left, in the same order as the
    // quad's. The points are overwritten in place, so x and y hold the results after the call.
    double x[4] = {0, 100, 100, 0}, y[4] = {0, 0, 50, 50};
    MapPointsToQuad(100, 50, qx, qy, x, y, 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(x[k], qx[k], 1e-9) << k;
        EXPECT_NEAR(y[k], qy[k], 1e-9) << k;
    }
}

TEST(Geometry, MapPointsToQuadKeepsLines) {
    // The image centre goes to where the trapezoid's diagonals cross: (0,0)-(80,60) and
    // (100,0)-(20,60) meet at x = 50, 50/80 of the way down, y = 37.5. The middle of the top
    // edge stays on it.
    const double qx[4] = {0, 100, 80, 20}, qy[4] = {0, 0, 60, 60};
    // Averaging the four corners would put the centre at y = 30, so the expected 37.5 tells a
    // perspective mapping from a bilinear one.
    double x[2] = {50, 50}, y[2] = {25, 0};
    MapPointsToQuad(100, 50, qx, qy, x, y, 2);
    EXPECT_NEAR(x[0], 50.0, 1e-9);
    EXPECT_NEAR(y[0], 37.5, 1e-9);
    EXPECT_NEAR(x[1], 50.0, 1e-9);
    EXPECT_NEAR(y[1], 0.0, 1e-9);
}

TEST(Geometry, MapPointsToQuadOntoTheRectangleItselfChangesNothing) {
    const double qx[4] = {0, 64, 64, 0}, qy[4] = {0, 0, 32, 32};
    double x[2] = {3.5, 60}, y[2] = {31, 0.25};
    MapPointsToQuad(64, 32, qx, qy, x, y, 2);
    // DOUBLE_EQ allows a few units in the last place, far tighter than the 1e-9 used for the other
    // quads.
    EXPECT_DOUBLE_EQ(x[0], 3.5);
    EXPECT_DOUBLE_EQ(y[0], 31);
    EXPECT_DOUBLE_EQ(x[1], 60);
    EXPECT_DOUBLE_EQ(y[1], 0.25);
}
