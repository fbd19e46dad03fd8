// The transform record's default test and its two matrix builders, checked through the points
// they move, within single-precision rounding.
#include "document/ImageTransform.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kA = 960.0f; // the pivot: the centre of a 1920 x 1080 frame
constexpr float kB = 540.0f;

struct Point {
    float x, y;
};

// A point of the plane z = 0 through the matrix, divided by W.
Point Project(const D2D1_MATRIX_4X4_F& m, float x, float y) {
    // The point is a row vector multiplied from the left. With z = 0 the third row drops out, and
    // the fourth adds the shift. W is divided by as it is, so callers must pick points where it is
    // not zero.
    const float X = x * m._11 + y * m._21 + m._41;
    const float Y = x * m._12 + y * m._22 + m._42;
    const float W = x * m._14 + y * m._24 + m._44;
    return {X / W, Y / W};
}

void ExpectNear(Point got, Point want, float tolerance = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
}

// Views the matrix as 16 floats in row order, so index 11 is _34. The pointer is good only as long
// as the matrix it came from.
const float* Values(const D2D1_MATRIX_4X4_F& m) {
    return &m._11;
}

TEST(ImageTransform, TheDefaultRecordKeepsEveryPointOfThePlane) {
    const CImageTransform t;
    EXPECT_FALSE(t.DiffersFromDefault());
    const D2D1_MATRIX_4X4_F flat = t.BuildFlatMatrix(kA, kB);
    const D2D1_MATRIX_4X4_F identity = D2D1::IdentityMatrix4x4();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Values(flat)[i], Values(identity)[i]) << i;
    // Only the third row carries the projection, which the plane z = 0 never meets.
    const float depth = 4000.0f;
    const float p = -1.0f / depth;
    const D2D1_MATRIX_4X4_F m = t.BuildPerspectiveMatrix(kA, kB, depth);
    // The projection acts about the pivot, which puts p times the pivot into the third row: -960 /
    // 4000 = -0.24 and -540 / 4000 = -0.135, with p = -0.00025 itself in _34.
    const float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, p * kA, p * kB, 1, p, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(Values(m)[i], want[i]) << i;
    ExpectNear(Project(m, 17, 33), {17, 33});
}

TEST(ImageTransform, TheDefaultTestComparesEachFieldExactly) {
    struct Case {
        float CImageTransform::*field;
        float value;
        bool differs;
    };
    // Negative zero compares equal to zero and so counts as default. A full turn of 360 differs
    // although it would look the same, and NaN differs because it is unequal to every number.
    const Case cases[] = {
        {&CImageTransform::xrotatevalue, -0.0f, false},
        {&CImageTransform::yoffset, -0.0f, false},
        {&CImageTransform::croptop, -0.0f, false},
        {&CImageTransform::zrotatevalue, 360.0f, true},
        {&CImageTransform::xoffset, 0.0001f, true},
        {&CImageTransform::yrotatevalue, kNaN, true},
        {&CImageTransform::yscale, kNaN, true},
        {&CImageTransform::cropbottom, kNaN, true},
        {&CImageTransform::xscale, 1.0f, false},
        {&CImageTransform::cropright, 0.999f, true},
        {&CImageTransform::cropleft, 0.25f, true},
    };
    for (const Case& c : cases) {
        CImageTransform t;
        t.*c.field = c.value;
        EXPECT_EQ(t.DiffersFromDefault(), c.differs) << c.value;
    }
}

TEST(ImageTransform, ACropAloneChangesNeitherMatrix) {
    CImageTransform cropped;
    cropped.cropleft = 0.2f;
    cropped.cropbottom = 0.5f;
    // Makes sure the crop really registers as a change; otherwise the comparison below would only
    // set two default records against each other.
    ASSERT_TRUE(cropped.DiffersFromDefault());
    const CImageTransform plain;
    const D2D1_MATRIX_4X4_F a = cropped.BuildPerspectiveMatrix(kA, kB, 100);
    const D2D1_MATRIX_4X4_F b = plain.BuildPerspectiveMatrix(kA, kB, 100);
    const D2D1_MATRIX_4X4_F c = cropped.BuildFlatMatrix(kA, kB);
    const D2D1_MATRIX_4X4_F d = plain.BuildFlatMatrix(kA, kB);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(Values(a)[i], Values(b)[i]);
        EXPECT_EQ(Values(c)[i], Values(d)[i]);
    }
}

TEST(ImageTransform, AQuarterTurnInThePlaneIsClockwiseOnTheScreen) {
    CImageTransform t;
    t.zrotatevalue = 90;
    // One unit right of the pivot lands one unit below it, and y grows downwards. The turn stays
    // in the plane z = 0, so the depth of 500 has no effect and both matrices agree.
    for (const D2D1_MATRIX_4X4_F& m :
         {t.BuildPerspectiveMatrix(kA, kB, 500), t.BuildFlatMatrix(kA, kB)})
        ExpectNear(Project(m, kA + 1, kB), {kA, kB + 1});
    // About the origin for an empty frame.
    ExpectNear(Project(t.BuildFlatMatrix(0, 0), 1, 0), {0, 1}, 1e-6f);
}

TEST(ImageTransform, AnEdgeOnTiltPutsThePictureOnALineThroughThePivot) {
    // With depth 3000 the frame's side edges end up 960 in front of or behind the pivot, so W
    // stays between 0.68 and 1.32, well away from zero. The wider tolerance allows for the cosine
    // of 90 degrees not being exactly zero in floats.
    for (const float depth : {0.0f, 3000.0f}) {
        CImageTransform tiltX;
        tiltX.xrotatevalue = 90;
        CImageTransform tiltY;
        tiltY.yrotatevalue = 90;
        for (const Point p : {Point{0, 0}, Point{1920, 1080}, Point{300, 900}}) {
            EXPECT_NEAR(Project(tiltX.BuildPerspectiveMatrix(kA, kB, depth), p.x, p.y).y, kB,
                        1e-2f);
            EXPECT_NEAR(Project(tiltY.BuildPerspectiveMatrix(kA, kB, depth), p.x, p.y).x, kA,
                        1e-2f);
        }
    }
}

TEST(ImageTransform, ThePictureTurnsInThePlaneBeforeItTilts) {
    CImageTransform t;
    t.zrotatevalue = 90;
    t.xrotatevalue = 90;
    // Relative to the pivot, (0, 200) turns to (-200, 0), which the tilt leaves alone, and (300,
    // 0) turns to (0, 300), which it flattens. In the opposite order the first point would
    // collapse and the second would end 300 below the pivot.
    const D2D1_MATRIX_4X4_F m = t.BuildPerspectiveMatrix(kA, kB, 0);
    // The former height lies along the horizontal line; the width collapses onto the pivot.
    ExpectNear(Project(m, kA, kB + 200), {kA - 200, kB}, 1e-2f);
    ExpectNear(Project(m, kA + 300, kB), {kA, kB}, 1e-2f);
}

TEST(ImageTransform, NoPerspectiveForADepthThatIsNotPositive) {
    // NaN fails every ordered comparison, so it has to end up on the side without perspective. The
    // cosine of 60 degrees is 0.5, which brings 100 down to 50.
    for (const float depth : {0.0f, -250.0f, kNaN}) {
        CImageTransform t;
        t.yrotatevalue = 60;
        const D2D1_MATRIX_4X4_F m = t.BuildPerspectiveMatrix(kA, kB, depth);
        EXPECT_EQ(m._34, 0.0f) << depth;
        // Foreshortened only: half the width about the pivot, the height kept.
        ExpectNear(Project(m, kA + 100, kB + 50), {kA + 50, kB + 50});
        ExpectNear(Project(m, kA - 100, kB - 50), {kA - 50, kB - 50});
    }
}

TEST(ImageTransform, APositiveDepthMakesTheNearerSideLarger) {
    const float depth = 2000.0f;
    CImageTransform turned;
    turned.yrotatevalue = 30;
    const D2D1_MATRIX_4X4_F y = turned.BuildPerspectiveMatrix(kA, kB, depth);
    // An edge 200 from the pivot moves 200 * sin 30 = 100 in depth, so W is 0.95 on the near side
    // and 1.05 on the far one. The height of 200 becomes about 210.5 and 190.5, far beyond the
    // margin of 1.
    const float leftHeight = Project(y, kA - 200, kB + 100).y - Project(y, kA - 200, kB - 100).y;
    const float rightHeight = Project(y, kA + 200, kB + 100).y - Project(y, kA + 200, kB - 100).y;
    EXPECT_GT(leftHeight, rightHeight + 1);

    CImageTransform tilted;
    tilted.xrotatevalue = 30;
    const D2D1_MATRIX_4X4_F x = tilted.BuildPerspectiveMatrix(kA, kB, depth);
    const float lowerWidth = Project(x, kA + 200, kB + 200).x - Project(x, kA - 200, kB + 200).x;
    const float upperWidth = Project(x, kA + 200, kB - 200).x - Project(x, kA - 200, kB - 200).x;
    EXPECT_GT(lowerWidth, upperWidth + 1);
}

TEST(ImageTransform, AMirroredScaleFlipsAndACollapsedOneFoldsOntoThePivotLine) {
    CImageTransform mirrored;
    mirrored.xscale = -1;
    CImageTransform collapsed;
    collapsed.xscale = 0;
    collapsed.zrotatevalue = 30; // folded before any turn: the line turns with it
    for (const float depth : {0.0f, 800.0f}) {
        ExpectNear(Project(mirrored.BuildPerspectiveMatrix(kA, kB, depth), kA + 3, kB + 2),
                   {kA - 3, kB + 2});
        ExpectNear(Project(mirrored.BuildFlatMatrix(kA, kB), kA + 3, kB + 2), {kA - 3, kB + 2});
    }
    // Without a turn the fold line is vertical, so x has to be the pivot's whatever x went in.
    CImageTransform straight;
    straight.xscale = 0;
    for (const float x : {0.0f, 500.0f, 1900.0f})
        EXPECT_NEAR(Project(straight.BuildPerspectiveMatrix(kA, kB, 0), x, 77).x, kA, 1e-3f);
    // Every point of a row folds onto one place.
    ExpectNear(Project(collapsed.BuildFlatMatrix(kA, kB), 0, 300),
               Project(collapsed.BuildFlatMatrix(kA, kB), 1500, 300));
}

TEST(ImageTransform, TheOffsetIsAPlainShiftAfterTheProjection) {
    CImageTransform t;
    t.xscale = 2;
    t.zrotatevalue = 45;
    t.yrotatevalue = 20;
    // Copied after the scale and the turns are set, so the two records differ in the offset alone.
    // An offset applied before the divide by W would shift the three points by different amounts.
    CImageTransform shifted = t;
    shifted.xoffset = 10;
    shifted.yoffset = -4;
    for (const Point p : {Point{0, 0}, Point{1920, 0}, Point{700, 1000}}) {
        const Point flat = Project(t.BuildFlatMatrix(kA, kB), p.x, p.y);
        ExpectNear(Project(shifted.BuildFlatMatrix(kA, kB), p.x, p.y), {flat.x + 10, flat.y - 4});
        const Point deep = Project(t.BuildPerspectiveMatrix(kA, kB, 5000), p.x, p.y);
        ExpectNear(Project(shifted.BuildPerspectiveMatrix(kA, kB, 5000), p.x, p.y),
                   {deep.x + 10, deep.y - 4});
    }
}

TEST(ImageTransform, TheFlatMatrixIgnoresTheTiltsAndStaysAffine) {
    CImageTransform t;
    t.xrotatevalue = 50;
    t.yrotatevalue = 70;
    t.zrotatevalue = 30;
    t.xscale = 1.5f;
    t.yscale = 0.5f;
    t.xoffset = 7;
    const D2D1_MATRIX_4X4_F m = t.BuildFlatMatrix(kA, kB);
    // With _14 and _24 at zero and _44 at one, W is 1 for every point of the plane. The tilts of
    // 50 and 70 degrees would show in these cells if they were used.
    EXPECT_EQ(m._13, 0.0f);
    EXPECT_EQ(m._14, 0.0f);
    EXPECT_EQ(m._23, 0.0f);
    EXPECT_EQ(m._24, 0.0f);
    EXPECT_EQ(m._34, 0.0f);
    EXPECT_EQ(m._44, 1.0f);
    // The factor turns degrees into radians.
    const float c = std::cos(30 * 0.017453292f), s = std::sin(30 * 0.017453292f);
    const float x = 100, y = 40; // relative to the pivot
    // Scale comes first, then the turn, then the offset. The scaled point (150, 20) turns to about
    // (119.9, 92.3), and the shift of 7 makes x 126.9 from the pivot.
    ExpectNear(Project(m, kA + x, kB + y),
               {kA + 7 + 1.5f * x * c - 0.5f * y * s, kB + 1.5f * x * s + 0.5f * y * c});
}

} // namespace
