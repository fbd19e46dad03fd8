/*
 * Checks that CDevelopGeometry predicts the size of a developed picture and maps source points to
 * where they land in it. Most tests fill a CDevelopParams, build a geometry for a 4000 x 3000
 * input, call ComputeSizes and only then map a point or an eye rectangle. The steps apply in a
 * fixed order: mirroring, quarter turns, lens or perspective mapping, straightening, crop.
 * Expected values come from hand arithmetic, from the two small helpers below, or from the imaging
 * functions called directly with the already turned size. A fake lens modifier stands in for the
 * real one, to observe when the geometry asks for it.
 */
#include "develop/DevelopGeometry.h"

#include "develop/PerspectiveQuad.h"
#include "imaging/DistortionCorrection.h"
#include "imaging/PerspectiveCorrection.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// The sides differ, so a step that forgets to swap width and height on a quarter turn gives a
// visibly wrong size.
constexpr SIZE kInput{4000, 3000};

// One row of the table test. A null settings function means that the geometry gets no settings at
// all, not default ones. The rotated size is the one after the quarter turns but before
// straightening and crop; in is a source point and out is where it must land in the developed
// picture.
struct GeometryCase {
    std::string name;
    std::function<void(CDevelopParams&)> settings;
    int extraRotation;
    int mirror;
    SIZE rotated, output;
    POINT in, out;
};

// Compares both sides separately, so a failure names the size through its label and shows which
// side is off.
void ExpectSize(SIZE actual, SIZE expected, const char* what) {
    EXPECT_EQ(actual.cx, expected.cx) << what;
    EXPECT_EQ(actual.cy, expected.cy) << what;
}

// The straightening step as the develop settings define it, for the expected values.
POINT Straightened(POINT p, SIZE in, SIZE out, double angle) {
    // The angle is turned into its complement to 360 degrees, so 10 degrees rotates with the
    // cosine and sine of 350. For (100, 200) in 4000 x 3000 the offsets from the centre (2000,
    // 1500) are (-1900, -1300); with the 4460 x 3649 output centred on (2230, 1825) the point
    // lands on (585, 215).
    const double t = (360.0 - angle) * 0.017453292519943295;
    // The centres are integer halves rounded up, for example 3649 gives 1825. Using floating-point
    // halves here would shift the expected points by up to half a pixel before truncation.
    const double dx = p.x - (in.cx + 1) / 2, dy = p.y - (in.cy + 1) / 2;
    return {LONG(std::trunc(dx * std::cos(t) + dy * std::sin(t) + (out.cx + 1) / 2 + 0.5)),
            LONG(std::trunc(dy * std::cos(t) - dx * std::sin(t) + (out.cy + 1) / 2 + 0.5))};
}

// Size of the upright box around the turned picture, cut to whole pixels and not rounded. At 10
// degrees 4000 x 3000 gives 4460.18 by 3649.02, hence 4460 x 3649. The one caller passes a small
// positive angle.
SIZE Bounding(SIZE s, double degrees) {
    const double a = degrees * 0.017453292519943295;
    return {LONG(std::fabs(std::trunc(s.cx * std::cos(a) + s.cy * std::sin(a)))),
            LONG(std::fabs(std::trunc(s.cy * std::cos(a) + s.cx * std::sin(a))))};
}

TEST(DevelopGeometryTest, SizesAndPointsOverTheRotationsMirroringStraighteningAndCrop) {
    const SIZE turned{3000, 4000};
    const SIZE straight = Bounding(kInput, 10.0);
    // A clockwise quarter turn sends (x, y) to (height - 1 - y, x), so (10, 20) becomes (2979,
    // 10). Turns from the settings and from the extra rotation add up: 90 + 90 gives the
    // 180-degree result (3989, 2979). Mirroring acts on the source first: (10, 20) becomes (3989,
    // 20), and a quarter turn then takes it to (2979, 3989); the other order would give another
    // point.
    const GeometryCase cases[] = {
        {"defaults", nullptr, 0, 0, kInput, kInput, {10, 20}, {10, 20}},
        {"rotate -90 is 270",
         [](CDevelopParams& p) { p.Rotation->Active = 1, p.Rotation->Rotate90 = -1; },
         0,
         0,
         turned,
         turned,
         {10, 20},
         {20, 4000 - 10 - 1}},
        {"rotate 90",
         [](CDevelopParams& p) { p.Rotation->Active = 1, p.Rotation->Rotate90 = 1; },
         0,
         0,
         turned,
         turned,
         {10, 20},
         {3000 - 20 - 1, 10}},
        {"rotate 180",
         [](CDevelopParams& p) { p.Rotation->Active = 1, p.Rotation->Rotate90 = 2; },
         0,
         0,
         kInput,
         kInput,
         {10, 20},
         {3989, 2979}},
        {"other Rotate90 values turn nothing",
         [](CDevelopParams& p) { p.Rotation->Active = 1, p.Rotation->Rotate90 = 3; },
         0,
         0,
         kInput,
         kInput,
         {10, 20},
         {10, 20}},
        {"an inactive group turns nothing",
         [](CDevelopParams& p) { p.Rotation->Rotate90 = 1; },
         0,
         0,
         kInput,
         kInput,
         {10, 20},
         {10, 20}},
        {"extra rotation adds to the settings'",
         [](CDevelopParams& p) { p.Rotation->Active = 1, p.Rotation->Rotate90 = 1; },
         90,
         0,
         kInput,
         kInput,
         {10, 20},
         {3989, 2979}},
        {"extra rotation alone", nullptr, 270, 0, turned, turned, {10, 20}, {20, 3989}},
        {"mirroring", nullptr, 0, 1, kInput, kInput, {10, 20}, {3989, 20}},
        {"mirroring before turning", nullptr, 90, 1, turned, turned, {10, 20}, {2979, 3989}},
        {"straightening",
         [](CDevelopParams& p) { p.Rotation->Active = 1, p.Rotation->StraightenAngle = 10; },
         0,
         0,
         kInput,
         straight,
         {100, 200},
         Straightened({100, 200}, kInput, straight, 10)},
        {"crop",
         [](CDevelopParams& p) {
             // The crop edges are fractions of the size: 0.8 of 4000 and 0.5 of 3000 leave 3200 x
             // 1500. The left and top edges, 400 and 750, are subtracted from the point, so (500,
             // 900) becomes (100, 150).
             p.Crop->Active = 1, p.Crop->Left = 0.1, p.Crop->Right = 0.9, p.Crop->Top = 0.25,
             p.Crop->Bottom = 0.75;
         },
         0,
         0,
         kInput,
         {3200, 1500},
         {500, 900},
         {500 - 400, 900 - 750}},
        {"an inactive crop",
         [](CDevelopParams& p) { p.Crop->Left = 0.5; },
         0,
         0,
         kInput,
         kInput,
         {10, 20},
         {10, 20}},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDevelopParams settings(0);
        if (c.settings)
            c.settings(settings);
        // Rows without a settings function exercise the null settings pointer, so the extra
        // rotation and the mirroring must work without any record.
        CDevelopGeometry geometry(c.settings ? &settings : nullptr, kInput, c.extraRotation,
                                  c.mirror, 0, nullptr);
        geometry.ComputeSizes();
        ExpectSize(geometry.InputSize, kInput, "input");
        // This size stays that of the input even in the rows that turn the picture; the swap of
        // the sides first shows in the rotated size.
        ExpectSize(geometry.PreRotationSize, kInput, "pre-rotation");
        ExpectSize(geometry.RotatedSize, c.rotated, "rotated");
        ExpectSize(geometry.PerspectiveInputSize, c.rotated, "perspective input");
        ExpectSize(geometry.OutputSize, c.output, "output");
        ExpectSize(geometry.CroppedSize, c.output, "cropped");
        POINT p = c.in;
        // The same POINT is passed as source and result, so the mapping must have read both
        // coordinates before it stores either.
        geometry.MapPoint(p, p);
        EXPECT_EQ(p.x, c.out.x);
        EXPECT_EQ(p.y, c.out.y);
    }
}

// The height keeps its full 10 pixels because the top and bottom edges are left at their defaults;
// only the width goes through the rounding.
TEST(DevelopGeometryTest, CropSizesRoundHalfUp) {
    CDevelopParams settings(0);
    settings.Crop->Active = 1;
    settings.Crop->Left = 0.1;
    settings.Crop->Right = 0.9;
    CDevelopGeometry geometry(&settings, {1001, 10}, 0, 0, 0, nullptr);
    geometry.ComputeSizes();
    EXPECT_EQ(geometry.OutputSize.cx, 801); // trunc(800.8 + 0.5)
    EXPECT_EQ(geometry.OutputSize.cy, 10);
}

// Shows that the no-crop flag removes just the crop from the settings, while an override replaces
// it whether or not the flag is set. The override spans 0.25 to 0.75 across and 0 to 0.5 down,
// which gives 2000 x 1500 and moves (1000, 1000) to (0, 1000).
TEST(DevelopGeometryTest, NoCropSwitchesTheCropOffAndAnOverrideIsAppliedAfterIt) {
    CDevelopParams settings(0);
    settings.Crop->Active = 1;
    settings.Crop->Right = 0.5;
    DevelopCrop override;
    override.Active = 1;
    override.Left = 0.25;
    override.Right = 0.75;
    override.Top = 0.0;
    override.Bottom = 0.5;
    const struct {
        int noCrop;
        const DevelopCrop* override;
        SIZE output;
        POINT mapped; // of (1000, 1000)
    } cases[] = {
        {0, nullptr, {2000, 3000}, {1000, 1000}},
        {1, nullptr, kInput, {1000, 1000}},
        {1, &override, {2000, 1500}, {0, 1000}},
        {0, &override, {2000, 1500}, {0, 1000}},
    };
    for (const auto& c : cases) {
        // Gives each row its own number: the tens digit is the flag and the units digit tells
        // whether an override is present.
        SCOPED_TRACE(c.noCrop * 10 + (c.override != nullptr));
        CDevelopGeometry geometry(&settings, kInput, 0, 0, c.noCrop, c.override);
        geometry.ComputeSizes();
        ExpectSize(geometry.OutputSize, c.output, "output");
        POINT p{1000, 1000};
        geometry.MapPoint(p, p);
        EXPECT_EQ(p.x, c.mapped.x);
        EXPECT_EQ(p.y, c.mapped.y);
    }
    EXPECT_EQ(settings.Crop->Right, 0.5) << "the caller's settings stay as they were";
}

// With perspective active, the straightening angle is folded into the corner quad and must not be
// applied a second time. Both angles therefore expect the straighten, perspective and final sizes
// to equal the quad's own size.
TEST(DevelopGeometryTest, PerspectiveTakesTheStraighteningIntoItsCorners) {
    for (const double straighten : {0.0, 4.0}) {
        SCOPED_TRACE(straighten);
        CDevelopParams settings(0);
        settings.Perspective->Active = 1;
        settings.Perspective->Vertical = 12;
        settings.Perspective->TrapezoidH = -5;
        settings.Rotation->Active = 1;
        settings.Rotation->Rotate90 = 1;
        settings.Rotation->StraightenAngle = straighten;
        CDevelopGeometry geometry(&settings, kInput, 0, 0, 0, nullptr);
        geometry.ComputeSizes();
        POINT corners[4];
        SIZE quad{};
        // The quad is built from the turned size, 3000 x 4000, because the quarter turn comes
        // before perspective. Passing the whole settings lets it take in the straightening angle
        // too.
        BuildPerspectiveQuad(3000, 4000, settings, corners, quad);
        ExpectSize(geometry.PerspectiveOutputSize, quad, "perspective output");
        ExpectSize(geometry.PerspectiveSize, quad, "perspective");
        ExpectSize(geometry.StraightenOutputSize, quad, "no straightening of its own");
        ExpectSize(geometry.OutputSize, quad, "output");
        POINT expected{3000 - 700 - 1, 500}; // (500, 700) turned by 90 degrees
        // Maps the hand-turned point (2299, 500) through the same corners, so the test depends on
        // the order of the steps and not on a copied perspective formula.
        PerspectiveMapPoints({3000, 4000}, corners, &expected, 1);
        POINT p{500, 700};
        geometry.MapPoint(p, p);
        EXPECT_EQ(p.x, expected.x);
        EXPECT_EQ(p.y, expected.y);
    }
}

// Input and output have different sizes here, so the turn must subtract the input centre (50, 30)
// and add the output centre (60, 45). The negative angle covers the other direction; (0, 0), for
// example, lands on (2, 44).
TEST(DevelopGeometryTest, StraightenPointsTurnsAboutBothCentres) {
    POINT points[] = {{0, 0}, {50, 30}, {99, 59}};
    CDevelopGeometry::StraightenPoints({100, 60}, {120, 90}, -30.0, points, 3);
    // StraightenPoints overwrites its array, so the untouched sources are repeated for computing
    // the expected points.
    const POINT sources[] = {{0, 0}, {50, 30}, {99, 59}};
    for (int i = 0; i < 3; ++i) {
        const POINT e = Straightened(sources[i], {100, 60}, {120, 90}, -30.0);
        EXPECT_EQ(points[i].x, e.x) << i;
        EXPECT_EQ(points[i].y, e.y) << i;
    }
    EXPECT_EQ(points[1].x, 60); // the centre goes to the centre
    EXPECT_EQ(points[1].y, 45);
}

// Covers negative, positive and zero correction, each with the legacy flag on and off. In these
// rows the flag changes the calculation only for the positive correction.
TEST(DevelopGeometryTest, TheLensScalePercentOverEveryBranch) {
    // Half the shorter side divided by the diagonal: 1500 / 5000 = 0.3 for the 4000 x 3000 input.
    const double u = 0.5 * 3000 / std::sqrt(4000.0 * 4000 + 3000.0 * 3000);
    const struct {
        int correction, legacy;
        int scale;
    } cases[] = {
        {-25, 0, 102}, {-25, 1, 102},
        {50, 1, 97},   {50, 0, int(std::trunc(SolveDistortionCubic(0.5, u) * 100 / u))},
        {0, 0, 100},   {0, 1, 100},
    };
    for (const auto& c : cases) {
        // The sum tells the rows apart: -250 and -249, 500 and 501, 0 and 1.
        SCOPED_TRACE(c.correction * 10 + c.legacy);
        DevelopLensDistortion lens;
        lens.nCorrection = c.correction;
        lens.bLegacyScaleCalculation = c.legacy;
        EXPECT_EQ(LensDistortionScalePercent(lens, kInput), c.scale);
    }
}

// Lens distortion runs after the quarter turn, so the reference call gets 3000 x 4000 and the
// already turned point (2799, 300).
TEST(DevelopGeometryTest, LensDistortionMapsThroughTheDistortionModelAtTheTurnedSize) {
    for (const int correction : {-25, 40}) {
        SCOPED_TRACE(correction);
        CDevelopParams settings(0);
        settings.LensDistortion->bActive = 1;
        settings.LensDistortion->nCorrection = correction;
        CDevelopGeometry geometry(&settings, kInput, 90, 0, 0, nullptr);
        geometry.ComputeSizes();
        ExpectSize(geometry.OutputSize, {3000, 4000}, "distortion keeps the size");
        POINT expected{3000 - 200 - 1, 300};
        // The sign of the correction travels separately: the strength is its absolute value, and
        // the direction flag is 1 for a negative correction. The scale percent must be computed
        // for the same turned size.
        DistortionMapPoints(3000, 4000, std::abs(correction), correction < 0 ? 1 : 0,
                            LensDistortionScalePercent(*settings.LensDistortion, {3000, 4000}),
                            &expected, 1, nullptr);
        POINT p{300, 200};
        geometry.MapPoint(p, p);
        EXPECT_EQ(p.x, expected.x);
        EXPECT_EQ(p.y, expected.y);
        // Guards against a pass in which neither the geometry nor the reference call distorts
        // anything.
        EXPECT_NE(p.x, 3000 - 200 - 1) << "the point moved";
    }
}

// A lens modifier that moves every point 5 pixels right and counts what it is asked.
class CountingModifier final : public CLensFunModWrapper {
public:
    // Holds a pointer to the test's answer, so the test can change it while the geometry still
    // keeps this modifier. The integer must outlive the modifier.
    explicit CountingModifier(int* matchAnswer) : m_matchAnswer(matchAnswer) {}
    // Height comes first here but second in Matches; recording both calls on a non-square picture
    // reveals swapped arguments.
    int Prepare(int height, int width) override {
        preparedHeight = height;
        preparedWidth = width;
        return 1;
    }
    // Writes interleaved x, y pairs for a horizontal run of pixels, so out needs room for twice
    // count floats.
    void MapRun(double x, double y, int count, int, float* out) override {
        for (int i = 0; i < count; ++i)
            out[2 * i] = float(x + 5 + i), out[2 * i + 1] = float(y);
    }
    bool Matches(const AutoLensCorrectionParams&, int width, int height) override {
        matchedWidth = width;
        matchedHeight = height;
        return *m_matchAnswer != 0;
    }
    int IsPerChannel() override { return 0; }
    void SetGrayInput(int) override {}

    int preparedHeight = 0, preparedWidth = 0, matchedWidth = 0, matchedHeight = 0;

private:
    int* m_matchAnswer;
};

// Follows one modifier through its life: not created for sizes, created by the first mapped point,
// reused while Matches agrees and replaced once it does not.
TEST(DevelopGeometryTest, TheLensModifierIsMadeOnDemandAndKeptWhileItMatches) {
    CDevelopParams settings(0);
    settings.LensDistortion->bActive = 1;
    settings.LensDistortion->bIsAutoCorrectionEnabled = 1;
    settings.LensDistortion->AutoLensCorrectionParams->m_strLensModel = L"Test 50mm";
    int creations = 0, matches = 1;
    std::shared_ptr<CountingModifier> last;
    std::uint8_t direction = 0;
    CDevelopGeometry geometry(&settings, kInput, 90, 0, 0, nullptr);
    // The factory sees a record whose direction flag is 1 although the caller's stays 0, so the
    // flag must be set on a copy.
    geometry.SetLensModifierFactory([&](const AutoLensCorrectionParams& lens) {
        ++creations;
        direction = lens.m_bFlag1;
        EXPECT_EQ(lens.m_strLensModel, L"Test 50mm");
        last = std::make_shared<CountingModifier>(&matches);
        return last;
    });
    geometry.ComputeSizes();
    EXPECT_EQ(creations, 0) << "sizes need no modifier";
    POINT p{300, 200};
    geometry.MapPoint(p, p);
    EXPECT_EQ(creations, 1);
    EXPECT_EQ(direction, 1) << "from the source picture to the developed one";
    ASSERT_TRUE(last);
    EXPECT_EQ(last->preparedHeight, 4000);
    EXPECT_EQ(last->preparedWidth, 3000);
    // The quarter turn gives x = 2799 and the fake modifier adds 5, so 2804 shows that the lens
    // step ran once and after the turn.
    EXPECT_EQ(p.x, 3000 - 200 - 1 + 5);
    EXPECT_EQ(p.y, 300);
    POINT q{10, 10};
    geometry.MapPoint(q, q);
    EXPECT_EQ(creations, 1) << "a matching modifier is reused";
    EXPECT_EQ(last->matchedWidth, 3000);
    EXPECT_EQ(last->matchedHeight, 4000);
    matches = 0;
    geometry.MapPoint(q, q);
    EXPECT_EQ(creations, 2) << "one that no longer matches is replaced";
    EXPECT_EQ(settings.LensDistortion->AutoLensCorrectionParams->m_bFlag1, 0)
        << "the caller's record is not touched";
}

// A factory may return an empty handle. The point then passes through a distortion left at its
// default correction and stays where it is.
TEST(DevelopGeometryTest, WithoutAModifierTheDistortionMapsAlone) {
    CDevelopParams settings(0);
    settings.LensDistortion->bActive = 1;
    settings.LensDistortion->bIsAutoCorrectionEnabled = 1;
    CDevelopGeometry geometry(&settings, kInput, 0, 0, 0, nullptr);
    int creations = 0;
    geometry.SetLensModifierFactory([&](const AutoLensCorrectionParams&) {
        ++creations;
        return std::shared_ptr<CLensFunModWrapper>();
    });
    geometry.ComputeSizes();
    POINT p{123, 456};
    geometry.MapPoint(p, p);
    EXPECT_EQ(p.x, 123);
    EXPECT_EQ(p.y, 456);
    geometry.MapPoint(p, p);
    EXPECT_EQ(creations, 2) << "an empty handle is asked for again";
}

// An eye is given as a centre in fractions of the source and a radius as a fraction of the
// diagonal. The result is a rectangle in fractions of the developed size and one in pixels of the
// requested target.
TEST(DevelopGeometryTest, EyeRectanglesAreMappedAndRescaledIntoAnotherTarget) {
    // 256 x 128: the fractions of the developed size are exact in binary.
    CDevelopGeometry plain(nullptr, {256, 128}, 0, 0, 0, nullptr);
    plain.ComputeSizes();
    // The diagonal is 286.2, so a radius of 0.1 is cut to 28 pixels. A quarter turn keeps the
    // diagonal, which is why the turned case below reuses the value.
    const int r = int(std::sqrt(256.0 * 256 + 128.0 * 128) * 0.1); // 28
    RelativeEyeRect relative;
    RECT rect{};
    plain.MapEyeRect({0.5, 0.5}, 0.1, {256, 128}, relative, rect);
    EXPECT_EQ(rect.left, 128 - r);
    EXPECT_EQ(rect.top, 64 - r);
    EXPECT_EQ(rect.right, 128 + r);
    EXPECT_EQ(rect.bottom, 64 + r);
    EXPECT_DOUBLE_EQ(relative.left, (128.0 - r) / 256);
    EXPECT_DOUBLE_EQ(relative.right, (128.0 + r) / 256);
    EXPECT_DOUBLE_EQ(relative.top, (64.0 - r) / 128);
    EXPECT_DOUBLE_EQ(relative.bottom, (64.0 + r) / 128);
    // Doubling the target doubles the rectangle found at developed size, 100 to 200 on the left.
    // The radius is not computed anew from the larger diagonal, which would give 57 and not 56.
    plain.MapEyeRect({0.5, 0.5}, 0.1, {512, 256}, relative, rect);
    EXPECT_EQ(rect.left, 2 * (128 - r));
    EXPECT_EQ(rect.top, 2 * (64 - r));
    EXPECT_EQ(rect.right, 2 * (128 + r));
    EXPECT_EQ(rect.bottom, 2 * (64 + r));

    // Turned by 90 degrees: the centre (64, 32) of a 256 x 128 source lands at (95, 64).
    CDevelopGeometry turned(nullptr, {256, 128}, 90, 0, 0, nullptr);
    turned.ComputeSizes();
    // The target is half the developed 128 x 256, so fractions appear: the left edge is 67 / 128
    // of 64, or 33.5, and is cut to 33.
    turned.MapEyeRect({0.25, 0.25}, 0.1, {64, 128}, relative, rect);
    EXPECT_DOUBLE_EQ(relative.left, (95.0 - r) / 128);
    EXPECT_DOUBLE_EQ(relative.top, (64.0 - r) / 256);
    EXPECT_EQ(rect.left, int(64 * relative.left));
    EXPECT_EQ(rect.top, int(128 * relative.top));
    EXPECT_EQ(rect.right, int(64 * relative.right));
    EXPECT_EQ(rect.bottom, int(128 * relative.bottom));
}

} // namespace
