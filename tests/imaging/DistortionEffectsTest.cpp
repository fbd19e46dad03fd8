/*
 * Tests the swirl, bulge, shear, ripple and radial wave effects against slow reference images
 * built pixel by pixel. Each reference works out where an output pixel looks in the input, applies
 * the rule for positions outside, and copies or samples that place, while Reference paints the
 * background where nothing is found. Most comparisons are byte for byte, so the number types,
 * truncations and constants in the references matter as much as the formulas. Further tests look
 * at single properties on simple pictures, and at bands, alpha, cancelling and parameter records.
 */
#include "imaging/DistortionEffects.h"

#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "imaging/Samplers.h"
#include "tests/imaging/LibraryFilterTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

class DistortionEffectsTest : public LibraryFilterTest {};

int Limit(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Where an output pixel looks: the source coordinate per axis, or nothing (the background).
struct Source {
    bool covered;
    double x, y;
};

// One axis of the effects' outside rule: the moved coordinate, else the own one; a coordinate
// outside the image is put back to the own one with keepOutside, or leaves the pixel uncovered.
bool Axis(bool displace, double moved, int own, int size, bool keep, double& out) {
    // Without displacement the own coordinate is used, which is inside already, so the axis cannot
    // fail. A moved 41.2 on a size of 41 goes back to the own coordinate with keep, and otherwise
    // ends the pixel as uncovered.
    out = displace ? moved : own;
    if (out < 0 || out >= size) {
        if (!keep)
            return false;
        out = own;
    }
    return true;
}

// The reference images: for every output pixel, the source by the text of each effect.
template <class Where>
CDIBPtr Reference(const CDIBPtr& in, const std::shared_ptr<CDIBFactory>& factory,
                  COLORREF background, Where&& where) {
    const int w = in->GetWidth(), h = in->GetHeight(), n = in->GetBitCount() / 8;
    CDIBPtr out = factory->GetDIB(w, h, in->GetBitCount(), 0, nullptr, nullptr, FALSE, 0);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            BYTE* o = out->GetRow(i) + n * j;
            // The callback writes the pixel itself and returns true. On false it has written
            // nothing, and the background goes in here.
            if (!where(j, i, o)) {
                // The colour keeps red in its low byte while the pixel starts with blue, so
                // RGB(10, 200, 30) is stored as 30, 200, 10.
                o[0] = BYTE(background >> 16), o[1] = BYTE(background >> 8),
                o[2] = BYTE(background);
                if (n == 4)
                    o[3] = 255;
            }
        }
    return out;
}

void Nearest(const CDIBPtr& in, double x, double y, BYTE* o, int shade = 0) {
    const int n = in->GetBitCount() / 8;
    // The casts cut towards zero, which equals the floor here because callers pass coordinates
    // that are not negative. Effects that want the nearest pixel add 0.5 beforehand.
    const BYTE* s = in->GetRow(int(y)) + n * int(x);
    for (int c = 0; c < 3; ++c)
        o[c] = BYTE(std::min(255, std::max(0, s[c] + shade)));
    // Alpha is copied from the source pixel without the shade, so shading does not change opacity.
    if (n == 4)
        o[3] = s[3];
}

void Sampled(const CDIBPtr& in, int interpolation, double x, double y, BYTE* o) {
    if (interpolation == 0)
        Nearest(in, x, y, o);
    else if (interpolation == 1)
        SampleBilinear24(in->GetBits(), in->GetStride(), o, in->GetWidth(), in->GetHeight(), x, y);
    else
        SampleBicubic24(in->GetBits(), in->GetStride(), o, in->GetWidth(), in->GetHeight(), x, y, 0,
                        0);
}

CDIBPtr SwirlReference(const CDIBPtr& in, const CSwirlParams& p,
                       const std::shared_ptr<CDIBFactory>& f) {
    const int w = in->GetWidth(), h = in->GetHeight();
    // The centre is cut to a whole pixel, using float arithmetic: 300 thousandths of a width of 41
    // is 12.3 and becomes 12. The bulge and ripple references keep the fraction.
    const int cx = int(float(Limit(p.centerX, 0, 1000)) * 0.001f * float(w));
    const int cy = int(float(Limit(p.centerY, 0, 1000)) * 0.001f * float(h));
    const double R = std::sqrt(double(w * w + h * h)) * Limit(p.radius, 0, 1000) * 0.001;
    const int angle = Limit(p.angle, -200, 200);
    // An angle of 200 is half a turn. The sign is applied later, when the turn is added to the
    // polar angle or taken from it.
    const double turn = std::abs(angle) * 0.015707963705062868; // the text's pi/200
    const double e = Limit(p.falloff, 1, 100);
    return Reference(in, f, p.backgroundColor, [&](int j, int i, BYTE* o) {
        const int x = j - cx, y = i - cy;
        const double d = std::hypot(double(x), double(y));
        // The last condition adds something at small radii. With R = 1.9, int(R) is 1, and the
        // offset (1, 1) at distance 1.41 is copied although it lies inside the circle. A radius of
        // 0 copies the whole image through d >= R.
        if (angle == 0 || d >= R || (std::abs(x) >= int(R) && std::abs(y) >= int(R))) {
            Nearest(in, j, i, o);
            return true;
        }
        // The turn fades from full at the centre to almost none at the rim. Halfway out the cosine
        // is 0.707, so a falloff of 3 leaves 0.35 of it. The constant is just below pi/2, which
        // keeps the base of the power positive.
        const double g = std::pow(std::cos(d / R * 1.5707963249999999), e);
        const double a = std::atan2(double(y), double(x)) + (angle > 0 ? g * turn : -g * turn);
        double sx, sy;
        // The added 0.5 makes the later cut round to the nearest pixel: 12.7 becomes 13.2 and
        // reads column 13.
        if (!Axis(p.displaceX, std::cos(a) * d + cx + 0.5, j, w, p.keepOutside, sx) ||
            !Axis(p.displaceY, std::sin(a) * d + cy + 0.5, i, h, p.keepOutside, sy))
            return false;
        Nearest(in, sx, sy, o);
        return true;
    });
}

CDIBPtr BulgeReference(const CDIBPtr& in, const CBulgeParams& p,
                       const std::shared_ptr<CDIBFactory>& f) {
    const int w = in->GetWidth(), h = in->GetHeight();
    const double cx = p.centerX * 0.001 * w, cy = p.centerY * 0.001 * h;
    const double R = std::sqrt(double(w * w + h * h)) * p.radius * 0.001;
    const double k = std::abs(p.strength * 0.0003);
    // Chosen so that both curves below meet P = R at d = R, which joins the bulge to the untouched
    // surroundings without a step. A strength of 0 makes k and the logarithm 0, but such pixels
    // return before t is used.
    const double t = R / std::log(k * R + 1);
    return Reference(in, f, p.backgroundColor, [&](int j, int i, BYTE* o) {
        const double d = std::sqrt((j - cx) * (j - cx) + (i - cy) * (i - cy));
        if (p.strength == 0 || d >= R ||
            (std::abs(j - int(cx)) >= int(R) && std::abs(i - int(cy)) >= int(R))) {
            Nearest(in, j, i, o);
            return true;
        }
        // A positive strength uses the exponential, which lies below d inside the circle, so the
        // pixel reads nearer the centre and the middle grows. The logarithm lies above d and
        // shrinks it.
        const double P =
            p.strength > 0 ? (std::pow(2.7182818, d / t) - 1) / k : std::log(d * k + 1) * t;
        const double a = std::atan2(i - cy, j - cx);
        double sx, sy;
        if (!Axis(p.displaceX, std::cos(a) * P + cx, j, w, p.keepOutside, sx) ||
            !Axis(p.displaceY, std::sin(a) * P + cy, i, h, p.keepOutside, sy))
            return false;
        Sampled(in, p.interpolation, sx, sy, o);
        return true;
    });
}

CDIBPtr ShearReference(const CDIBPtr& in, const CShearParams& p,
                       const std::shared_ptr<CDIBFactory>& f) {
    const int w = in->GetWidth(), h = in->GetHeight();
    // A slope of 100 shifts by 0.3 pixel per row. The pivot moves the line that stays still: 0
    // leaves it in the middle, and 120 on a height of 40 gives 24.8, cut to 24.
    const double s = p.slope * 0.003, z = 1 + p.pivot * 0.002;
    const int hp = int(h * 0.5 * z), wp = int(w * 0.5 * z);
    return Reference(in, f, p.backgroundColor, [&](int j, int i, BYTE* o) {
        const double sx = p.vertical ? j : j + (i - hp) * s;
        const double sy = p.vertical ? i + (j - wp) * s : i;
        // The shear has no setting to keep outside positions, so a pixel that looks outside is
        // uncovered.
        if (sx < 0 || sy < 0 || sx >= w || sy >= h)
            return false;
        Sampled(in, p.interpolation, sx, sy, o);
        return true;
    });
}

CDIBPtr RippleReference(const CDIBPtr& in, const CRippleParams& p,
                        const std::shared_ptr<CDIBFactory>& f) {
    const int w = in->GetWidth(), h = in->GetHeight();
    const double cx = Limit(p.centerX, 0, 1000) * 0.001 * w;
    const double cy = Limit(p.centerY, 0, 1000) * 0.001 * h;
    const double D = std::sqrt(double(w * w + h * h));
    // The amplitude is measured against the diagonal. At 64 x 64 that is 90.5, so an amplitude of
    // 30 moves a pixel by at most 5.4 pixels.
    const double A = Limit(p.amplitude, 1, 100) * D * 0.002;
    // L is the distance for one radian of the sine, so the rings repeat every 2 pi L pixels.
    const double L = Limit(p.wavelength, 1, 100) * D * 0.0004;
    const int S = Limit(p.shading, 0, 100);
    return Reference(in, f, p.backgroundColor, [&](int j, int i, BYTE* o) {
        const double d = std::hypot(j - cx, i - cy), a = std::atan2(i - cy, j - cx);
        const double v = std::sin(d / L);
        double sx, sy;
        if (!Axis(p.displaceX, std::cos(a) * (d + v * A) + cx + 0.5, j, w, p.keepOutside, sx) ||
            !Axis(p.displaceY, std::sin(a) * (d + v * A) + cy + 0.5, i, h, p.keepOutside, sy))
            return false;
        // Where the wave is positive the pixel gets darker: S = 60 with v = 0.5 adds -30 to each
        // colour, and v = -0.5 adds 30. Nearest keeps the sums within 0 to 255.
        Nearest(in, sx, sy, o, int(-S * v));
        return true;
    });
}

CDIBPtr RadialWavesReference(const CDIBPtr& in, const CRadialWavesParams& p,
                             const std::shared_ptr<CDIBFactory>& f) {
    const int w = in->GetWidth(), h = in->GetHeight();
    // The float type is part of the reference. Computing in double could carry a coordinate across
    // a whole number and pick another pixel, which a byte comparison would show.
    const float cx = float(p.centerX) * 0.001f * float(w),
                cy = float(p.centerY) * 0.001f * float(h);
    const float D = float(std::sqrt(double(w * w + h * h)));
    const float A = float(p.amplitude) * 0.0001f * D;
    return Reference(in, f, p.backgroundColor, [&](int j, int i, BYTE* o) {
        const float x = float(j) - cx, y = float(i) - cy;
        const float xx = x * x, yy = y * y;
        const double d = std::sqrt(double(xx) + double(yy));
        const double a = std::atan2(double(y), double(x));
        // The sine runs round the centre 500 - wavelength times, so 493 gives 7 waves and 500
        // gives none. The factor q lets the displacement grow with the distance.
        const double v = std::sin((500 - p.wavelength) * a), q = d / D;
        const double moved = d + A * v * q;
        const float mx = float(std::cos(a) * moved) + cx + 0.5f;
        const float my = float(std::sin(a) * moved) + cy + 0.5f;
        double sx, sy;
        if (!Axis(p.displaceX, mx, j, w, p.keepOutside, sx) ||
            !Axis(p.displaceY, my, i, h, p.keepOutside, sy))
            return false;
        // The shade is cut twice, and the order shows. With shading 80, v = 0.72 and q = 0.4,
        // -57.6 becomes -57 and then -22.8 becomes -22, while a single cut would give -23.
        Nearest(in, sx, sy, o, int(int(-p.shading * v) * q));
        return true;
    });
}

TEST_F(DistortionEffectsTest, KindsNamesFormatsAndBanding) {
    for (const KindSlots& row : {KindSlots{19, 8169, 1, 1, 0, 2, {40}},
                                 KindSlots{20, 8138, 1, 1, 0, 2, {40}},
                                 KindSlots{6, 8164, 0, 0, 1, 2, {40, 296}},
                                 KindSlots{23, 8161, 0, 0, 1, 2, {40, 296}},
                                 KindSlots{24, 8166, 1, 1, 0, 2, {40}}})
        ExpectSlots(row);
}

// Every effect against its reference on odd sizes, with a few settings each.
TEST_F(DistortionEffectsTest, EachEffectMatchesItsReferenceOnOddSizes) {
    int seed = 1;
    for (const auto& [w, h] : OddSizes()) {
        const CDIBPtr in = Noise(w, h, 24, std::uint32_t(++seed));
        const CDIBPtr in32 = Noise(w, h, 32, std::uint32_t(++seed));
        for (const int angle : {-200, -37, 150}) {
            CSwirlParams p;
            p.angle = angle;
            p.radius = 700;
            p.centerX = 300;
            // A falloff of 0 lies below the limit, so this case checks that it is treated as 1.
            p.falloff = angle == 150 ? 0 : 3;
            p.keepOutside = angle != -37;
            p.backgroundColor = RGB(10, 200, 30);
            const CDIBPtr out = RunKind(CSwirl::kKind, p, in);
            EXPECT_EQ(FirstDifference(out, SwirlReference(in, p, factory)), "")
                << "swirl " << w << "x" << h << " angle " << angle;
        }
        for (const int strength : {-1000, 700}) {
            for (const int interpolation : {0, 1, 2}) {
                CBulgeParams p;
                p.strength = strength;
                p.interpolation = interpolation;
                p.radius = 600;
                p.centerY = 700;
                p.keepOutside = interpolation != 1;
                p.displaceY = interpolation != 2;
                const CDIBPtr out = RunKind(CBulge::kKind, p, in);
                EXPECT_EQ(FirstDifference(out, BulgeReference(in, p, factory)), "")
                    << "bulge " << w << "x" << h << " " << strength << " " << interpolation;
            }
        }
        for (const int vertical : {0, 1}) {
            for (const int interpolation : {0, 1, 2}) {
                CShearParams p;
                p.slope = vertical ? -70 : 45;
                p.pivot = 120;
                p.vertical = vertical;
                p.interpolation = interpolation;
                p.backgroundColor = RGB(1, 2, 3);
                const CDIBPtr out = RunKind(CShear::kKind, p, in);
                EXPECT_EQ(FirstDifference(out, ShearReference(in, p, factory)), "")
                    << "shear " << w << "x" << h << " " << vertical << " " << interpolation;
            }
        }
        for (const CDIBPtr& image : {in, in32}) {
            CRippleParams r;
            r.amplitude = 30;
            r.wavelength = 5;
            // True for the 24-bit image and false for the 32-bit one. The radial waves below use
            // the opposite, so both settings and both depths are run.
            r.keepOutside = image.IsSame(in);
            r.backgroundColor = RGB(250, 0, 4);
            EXPECT_EQ(FirstDifference(RunKind(CRipple::kKind, r, image),
                                      RippleReference(image, r, factory)),
                      "")
                << "ripple " << w << "x" << h << " " << image->GetBitCount();
            CRadialWavesParams q;
            q.amplitude = 900;
            q.wavelength = 493;
            q.shading = 80;
            q.keepOutside = !image.IsSame(in);
            // Puts the centre at 1.3 widths, to the right of the picture, where the reference
            // takes it without limiting it.
            q.centerX = 1300;
            EXPECT_EQ(FirstDifference(RunKind(CRadialWaves::kKind, q, image),
                                      RadialWavesReference(image, q, factory)),
                      "")
                << "radial waves " << w << "x" << h << " " << image->GetBitCount();
        }
    }
}

TEST_F(DistortionEffectsTest, BandedRunsEqualUnbandedOnes) {
    const CDIBPtr in = Noise(57, 61, 24, 9);
    CSwirlParams swirl;
    swirl.angle = 180;
    ExpectSameAtOneAndFourThreads(CSwirl::kKind, swirl, in);
    CBulgeParams bulge;
    bulge.interpolation = 2;
    ExpectSameAtOneAndFourThreads(CBulge::kKind, bulge, in);
    CShearParams shear;
    shear.vertical = 1;
    ExpectSameAtOneAndFourThreads(CShear::kKind, shear, in);
    CRippleParams ripple;
    ExpectSameAtOneAndFourThreads(CRipple::kKind, ripple, in);
    CRadialWavesParams waves;
    ExpectSameAtOneAndFourThreads(CRadialWaves::kKind, waves, in);
    // and against the reference under four threads
    ThreadLimit limit(4);
    // The checks above compare the filter with itself, so an error common to both thread counts
    // would pass them. This one compares a four-thread run with the reference.
    EXPECT_EQ(
        FirstDifference(RunKind(CSwirl::kKind, swirl, in), SwirlReference(in, swirl, factory)), "");
}

TEST_F(DistortionEffectsTest, SettingsThatLeaveTheImageAsItIs) {
    const CDIBPtr in = Noise(33, 29, 24, 4);
    CSwirlParams noTurn;
    noTurn.angle = 0;
    CSwirlParams noRadius;
    noRadius.radius = 0;
    // A full angle makes sure that the radius alone is what leaves the image unchanged.
    noRadius.angle = 200;
    CBulgeParams noStrength;
    noStrength.strength = 0;
    CShearParams noSlope;
    noSlope.slope = 0;
    // At whole coordinates the bicubic weights fall on the pixel itself, so sampling must give
    // back the input bytes.
    noSlope.interpolation = 2;
    CRadialWavesParams noWaves;
    // With 500 the sine is 0, so there is neither displacement nor shading and each coordinate is
    // its own plus 0.5, which is cut back to it. Leaving the outside rule off would show any slip
    // over the edge as background.
    noWaves.wavelength = 500;
    noWaves.keepOutside = 0;
    struct Case {
        const char* what;
        int kind;
        CFilterParams* params;
    } cases[] = {{"swirl angle 0", CSwirl::kKind, &noTurn},
                 {"swirl radius 0", CSwirl::kKind, &noRadius},
                 {"bulge strength 0", CBulge::kKind, &noStrength},
                 {"shear slope 0 (bicubic at whole pixels)", CShear::kKind, &noSlope},
                 {"radial waves with N = 0", CRadialWaves::kKind, &noWaves}};
    for (const Case& c : cases)
        EXPECT_EQ(FirstDifference(RunKind(c.kind, *c.params, in), in), "") << c.what;
}

TEST_F(DistortionEffectsTest, SwirlTurnsNearTheCentreAndLeavesTheRimAlone) {
    const CDIBPtr in = Coordinates(101, 101);
    CSwirlParams p;
    p.angle = 200;
    p.radius = 200; // R = 0.2 x 142.8 = 28.6
    p.falloff = 1;
    const CDIBPtr out = RunKind(CSwirl::kKind, p, in);
    ASSERT_TRUE(out);
    // The pixel right of the centre (50, 50) comes from nearly half a turn away, to its left.
    EXPECT_LE(Px(out, 52, 50)[0], 50);
    const double R = std::sqrt(2.0 * 101 * 101) * 0.2;
    for (int y = 0; y < 101; ++y)
        for (int x = 0; x < 101; ++x)
            if (std::hypot(x - 50.0, y - 50.0) >= R) {
                // Blue holds the column and green the row, so an untouched pixel shows its own
                // position.
                ASSERT_EQ(Px(out, x, y)[0], x);
                ASSERT_EQ(Px(out, x, y)[1], y);
            }
}

TEST_F(DistortionEffectsTest, BulgeInflatesOrPinchesHalfwayToTheRim) {
    const CDIBPtr in = Coordinates(121, 121);
    CBulgeParams p;
    p.radius = 300; // R = 51.3
    p.interpolation = 0;
    const double R = std::sqrt(2.0 * 121 * 121) * 0.3;
    // This is column 85, about 24.5 from the centre. With strength 1000 the source distance is
    // about 9.3 and with -1000 about 39, so the first reads well left of x and the second right of
    // it, still inside the picture.
    const int x = 60 + int(R / 2); // halfway along the row through the centre
    p.strength = 1000;
    const CDIBPtr inflated = RunKind(CBulge::kKind, p, in);
    p.strength = -1000;
    const CDIBPtr pinched = RunKind(CBulge::kKind, p, in);
    ASSERT_TRUE(inflated && pinched);
    EXPECT_LT(Px(inflated, x, 60)[0], x);
    EXPECT_GT(Px(pinched, x, 60)[0], x);
    EXPECT_EQ(Px(inflated, x, 60)[1], 60);
}

TEST_F(DistortionEffectsTest, RippleShadesWithoutMovingAndMovesWithoutShading) {
    const CDIBPtr gray = Uniform(64, 64, 128, 128, 128);
    CRippleParams p;
    p.displaceX = p.displaceY = 0;
    p.shading = 60;
    const CDIBPtr rings = RunKind(CRipple::kKind, p, gray);
    ASSERT_TRUE(rings);
    int darker = 0, lighter = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const BYTE* o = Px(rings, x, y);
            // The same shade goes to all three colours, so gray has to stay gray.
            ASSERT_TRUE(o[0] == o[1] && o[1] == o[2]);
            darker += o[0]<128, lighter += o[0]> 128;
        }
    // The sine takes both signs, so there must be rings on either side of the middle gray.
    EXPECT_GT(darker, 0);
    EXPECT_GT(lighter, 0);

    const CDIBPtr coords = Coordinates(64, 64);
    CRippleParams q;
    q.shading = 0;
    const CDIBPtr moved = RunKind(CRipple::kKind, q, coords);
    ASSERT_TRUE(moved);
    int displaced = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            ASSERT_EQ(Px(moved, x, y)[2], 0); // an input pixel, unshaded
            displaced += Px(moved, x, y)[0] != x || Px(moved, x, y)[1] != y;
        }
    EXPECT_GT(displaced, 0);
}

TEST_F(DistortionEffectsTest, RippleLimitsItsAmplitudeAndWavelength) {
    const CDIBPtr in = Noise(45, 37, 24, 12);
    CRippleParams low, one, long500, long100;
    // An amplitude of 0 is raised to 1 and a wavelength of 500 lowered to 100, so each pair of
    // runs must agree to the byte.
    low.amplitude = 0;
    one.amplitude = 1;
    long500.wavelength = 500;
    long100.wavelength = 100;
    EXPECT_EQ(FirstDifference(RunKind(CRipple::kKind, low, in), RunKind(CRipple::kKind, one, in)),
              "");
    EXPECT_EQ(
        FirstDifference(RunKind(CRipple::kKind, long500, in), RunKind(CRipple::kKind, long100, in)),
        "");
}

TEST_F(DistortionEffectsTest, ShearShiftsEachRowThreeTenthsOfAPixelFurther) {
    const CDIBPtr in = Coordinates(60, 40);
    CShearParams p;
    p.slope = 100;
    p.interpolation = 0;
    p.backgroundColor = RGB(222, 0, 0);
    const CDIBPtr out = RunKind(CShear::kKind, p, in);
    ASSERT_TRUE(out);
    const int hp = 20;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            // Row 25 lies five rows from the pivot, so column 10 reads from 11.5 and gets 11. In
            // row 0 the shift is -6, which leaves the first six columns in the background colour.
            const double sx = x + (y - hp) * 0.3;
            const BYTE* o = Px(out, x, y);
            if (sx < 0 || sx >= 60) {
                EXPECT_EQ(o[2], 222);
            } else {
                EXPECT_EQ(o[0], int(sx)) << x << "," << y;
                EXPECT_EQ(o[1], y);
            }
        }
    for (int x = 0; x < 60; ++x)
        EXPECT_EQ(Px(out, x, hp)[0], x); // the pivot row stays
}

TEST_F(DistortionEffectsTest, KeepOutsidePaintsNoBackground) {
    const CDIBPtr in = Coordinates(50, 30); // R is 0 everywhere
    CSwirlParams swirl;
    swirl.angle = 200;
    swirl.radius = 1000;
    CBulgeParams bulge;
    bulge.strength = -1000;
    bulge.radius = 1000;
    bulge.interpolation = 0;
    CRippleParams ripple;
    ripple.amplitude = 100;
    ripple.shading = 0;
    CRadialWavesParams waves;
    waves.amplitude = 5000;
    waves.shading = 0;
    CFilterParams* records[] = {&swirl, &bulge, &ripple, &waves};
    const int kinds[] = {CSwirl::kKind, CBulge::kKind, CRipple::kKind, CRadialWaves::kKind};
    for (int k = 0; k < 4; ++k) {
        for (const int keep : {1, 0}) {
            // A cast gives null for a record of another type, so just the matching branch below
            // sets its fields.
            auto* wave = dynamic_cast<CRippleParams*>(records[k]);
            auto* radial = dynamic_cast<CRadialWavesParams*>(records[k]);
            auto* sw = dynamic_cast<CSwirlParams*>(records[k]);
            auto* bu = dynamic_cast<CBulgeParams*>(records[k]);
            if (wave)
                wave->keepOutside = keep, wave->backgroundColor = RGB(199, 0, 0);
            if (radial)
                radial->keepOutside = keep, radial->backgroundColor = RGB(199, 0, 0);
            if (sw)
                sw->keepOutside = keep, sw->backgroundColor = RGB(199, 0, 0);
            if (bu)
                bu->keepOutside = keep, bu->backgroundColor = RGB(199, 0, 0);
            const CDIBPtr out = RunKind(kinds[k], *records[k], in);
            ASSERT_TRUE(out);
            int painted = 0;
            // The input has no red and the shading is off, so a red of 199 can come from the
            // background alone.
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 50; ++x)
                    painted += Px(out, x, y)[2] == 199;
            // The run without keeping shows that these settings really do push positions outside.
            // Otherwise finding no background in the other run would prove nothing.
            if (keep)
                EXPECT_EQ(painted, 0) << "kind " << kinds[k];
            else
                EXPECT_GT(painted, 0) << "kind " << kinds[k];
        }
    }
}

TEST_F(DistortionEffectsTest, AlphaOfThirtyTwoBitInputs) {
    CDIBPtr in = Noise(40, 30, 32, 5);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            in->GetRow(y)[4 * x + 3] = 77;
    // The banded three filter the alpha plane apart: a uniform plane stays uniform.
    CSwirlParams swirl;
    swirl.angle = 150;
    const CDIBPtr swirled = RunKind(CSwirl::kKind, swirl, in);
    ASSERT_TRUE(swirled);
    EXPECT_EQ(swirled->GetPixelFormat(), PF_BGRA32);
    // Filtering the colour without any alpha must give the same three bytes, so the alpha plane
    // has no influence on them.
    const CDIBPtr colour = RunKind(CSwirl::kKind, swirl, ConvertDIB(in, PF_BGR24));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(Px(swirled, x, y)[3], 77);
            ASSERT_EQ(std::memcmp(Px(swirled, x, y), Px(colour, x, y), 3), 0);
        }
    // The ripple moves each pixel's alpha with it and paints background opaque.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            in->GetRow(y)[4 * x + 3] = BYTE(x + y);
    // Each alpha now depends on its position, so alpha that did not travel with its pixel would
    // show up.
    CRippleParams ripple;
    ripple.keepOutside = 0;
    ripple.amplitude = 60;
    ripple.backgroundColor = RGB(0, 0, 0);
    const CDIBPtr rippled = RunKind(CRipple::kKind, ripple, in);
    ASSERT_TRUE(rippled);
    EXPECT_EQ(FirstDifference(rippled, RippleReference(in, ripple, factory)), "");
}

TEST_F(DistortionEffectsTest, BandTargetsOfAnotherShapeAndOtherRecordsAreRefused) {
    const CDIBPtr in = Noise(20, 20, 24, 3);
    CSwirlParams p;
    p.bandTarget = Make(21, 20, 24);
    p.firstRow = 0;
    p.endRow = 20;
    CSwirl swirl;
    EXPECT_FALSE(swirl.Apply(in, p));
    p.bandTarget = Make(20, 20, 32);
    EXPECT_FALSE(swirl.Apply(in, p));
    CRipple ripple;
    CRippleParams r;
    r.bandTarget = Make(20, 19, 24);
    EXPECT_FALSE(ripple.Apply(in, r));
    // A record of another effect must be refused instead of being read as swirl settings.
    CBulgeParams wrong;
    EXPECT_FALSE(swirl.Apply(in, wrong));
    // A band writes only its rows of a matching target.
    CDIBPtr target = Uniform(20, 20, 9, 9, 9);
    p.bandTarget = target;
    p.firstRow = 5;
    p.endRow = 8;
    // An angle of 0 turns the swirl into a copy, so rows 5, 6 and 7 must equal the input in their
    // 60 bytes. The end row is not included, and the other rows must still hold the target's 9s.
    p.angle = 0;
    ASSERT_TRUE(swirl.Apply(in, p).IsSame(target));
    for (int y = 0; y < 20; ++y)
        EXPECT_EQ(std::memcmp(target->GetRow(y), in->GetRow(y), 60) == 0, y >= 5 && y < 8) << y;
}

TEST_F(DistortionEffectsTest, ACancelIsAnEmptyResult) {
    const CDIBPtr in = Noise(30, 30, 24, 8);
    // The callback asks to stop at the first report, and no partly finished image may come back.
    const ImageProgressCallback stop = [](void*, UINT, UINT) { return 0; };
    CSwirlParams swirl;
    swirl.progress = stop;
    CRippleParams ripple;
    ripple.progress = stop;
    CShearParams shear;
    shear.progress = stop;
    EXPECT_FALSE(RunKind(CSwirl::kKind, swirl, in));
    EXPECT_FALSE(RunKind(CRipple::kKind, ripple, in));
    EXPECT_FALSE(RunKind(CShear::kKind, shear, in));
}

TEST_F(DistortionEffectsTest, RecordsCompareAndCloneByTheirFields) {
    CSwirlParams a, b;
    EXPECT_TRUE(a.Equals(b));
    b.falloff = 7;
    EXPECT_FALSE(a.Equals(b));
    EXPECT_TRUE(b.Clone()->Equals(b));
    CBulgeParams c, d;
    d.interpolation = 0;
    EXPECT_FALSE(c.Equals(d));
    EXPECT_TRUE(d.Clone()->Equals(d));
    CShearParams e, f;
    f.vertical = 1;
    EXPECT_FALSE(e.Equals(f));
    EXPECT_TRUE(f.Clone()->Equals(f));
    // Records of different types are unequal whatever their fields hold.
    EXPECT_FALSE(a.Equals(c));
    // defaults inside the meaningful ranges
    EXPECT_TRUE(a.radius >= 0 && a.radius <= 1000 && a.angle >= -200 && a.angle <= 200 &&
                a.falloff >= 1 && a.falloff <= 100);
}

} // namespace
