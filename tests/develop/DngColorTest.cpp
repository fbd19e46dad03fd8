// The DNG colour layer: matrix shapes and inverses, temperature and tint, the four RGB spaces
// against Little CMS 2, and the camera colour description's interpolation, camera white and
// camera-to-PCS matrix.
#include "develop/dng/DngColorSpace.h"
#include "develop/dng/DngColorSpec.h"
#include "develop/dng/DngTemperature.h"

#include <cmath>
#include <gtest/gtest.h>
#include <lcms2.h>

namespace {

// The index splits into row i / 3 and column i % 3, so the fifth value (i = 4) lands at [1][1].
// Pass exactly nine values: a tenth would index row 3 of a 3 x 3 matrix.
dng_matrix Matrix3(std::initializer_list<double> rowByRow) {
    dng_matrix m(3, 3);
    int i = 0;
    for (const double v : rowByRow) {
        m[i / 3][i % 3] = v;
        ++i;
    }
    return m;
}

// The shapes must agree before the loops index both matrices by the bounds of a; an empty result
// against a 3 x 3 one stops here instead of reading entries that do not exist. An ASSERT in a
// helper returns from the helper alone, so the calling test still runs on.
void ExpectNear(const dng_matrix& a, const dng_matrix& b, double tolerance) {
    ASSERT_EQ(a.Rows(), b.Rows());
    ASSERT_EQ(a.Cols(), b.Cols());
    for (std::uint32_t r = 0; r < a.Rows(); ++r)
        for (std::uint32_t c = 0; c < a.Cols(); ++c)
            EXPECT_NEAR(a[r][c], b[r][c], tolerance) << r << "," << c;
}

// A camera that sees XYZ through a known mix (XYZ to camera), under two illuminants.
const dng_matrix kCameraA = Matrix3({0.9, 0.2, -0.1, -0.3, 1.2, 0.1, 0.05, -0.2, 0.8});
// Its determinant is 0.5785, so Invert can work on it, and it differs from kCameraA in every
// entry. That lets the tests tell which of the two matrices, or what mix of them, a spec has
// chosen.
const dng_matrix kCameraD65 = Matrix3({0.7, 0.1, -0.05, -0.4, 1.3, 0.15, 0.0, -0.1, 0.6});

} // namespace

TEST(DngMatrixTest, ProductsInversesAndShapeMismatches) {
    const dng_matrix inverse = Invert(kCameraA);
    ExpectNear(inverse * kCameraA, dng_identity_matrix(3), 1e-12);

    dng_matrix tall(4, 3); // a four-plane camera: its least-squares inverse undoes it
    // Row 3 repeats row 0 of the camera with 0.1 * c added, giving 0.9, 0.3, 0.1. The matrix still
    // has rank 3, which a least-squares inverse needs, without its last row being a plain copy.
    for (std::uint32_t r = 0; r < 4; ++r)
        for (std::uint32_t c = 0; c < 3; ++c)
            tall[r][c] = kCameraA[r % 3][c] + (r == 3 ? 0.1 * c : 0.0);
    // The order of the product matters: a 3 x 4 inverse times the 4 x 3 matrix can be the
    // identity, but the other way round gives a 4 x 4 matrix of rank 3, which cannot.
    ExpectNear(Invert(tall) * tall, dng_identity_matrix(3), 1e-12);

    EXPECT_TRUE((kCameraA * tall).IsEmpty()); // 3 x 3 by 4 x 3
    EXPECT_TRUE((kCameraA * dng_vector(4)).IsEmpty());
    // The second row is twice the first, so the determinant is 0. Failure is reported as an empty
    // matrix, which callers have to test for.
    EXPECT_TRUE(Invert(Matrix3({1, 2, 3, 2, 4, 6, 0, 0, 1})).IsEmpty());
    EXPECT_TRUE(Invert(dng_matrix()).IsEmpty());

    const dng_vector v(0.25, 2.0, -1.0);
    EXPECT_EQ(v.MinEntry(), -1.0);
    EXPECT_EQ(v.MaxEntry(), 2.0);
    const dng_matrix d = v.AsDiagonal();
    EXPECT_EQ(d * dng_vector(1, 1, 1), v);
    EXPECT_EQ(d[0][1], 0.0);
}

TEST(DngTemperatureTest, TemperatureAndTintRoundTrip) {
    for (const double t : {2000.0, 2856.0, 4000.0, 5003.0, 6504.0, 9000.0, 20000.0})
        for (const double tint : {-60.0, -10.0, 0.0, 25.0, 80.0}) {
            const dng_xy_coord xy = dng_temperature(t, tint).Get_xy_coord();
            const dng_temperature back(xy);
            // The temperature bound grows with t, from 2e-6 K at 2000 K to 2e-5 K at 20000 K,
            // while the tint bound is absolute because 0 is among the tints.
            EXPECT_NEAR(back.Temperature(), t, t * 1e-9) << t << " " << tint;
            EXPECT_NEAR(back.Tint(), tint, 1e-6) << t << " " << tint;
        }
}

TEST(DngTemperatureTest, DaylightWhitesHaveTheirTemperatures) {
    // D65 and D50 lie just off the Planckian locus, on its green side.
    const dng_temperature d65(D65_xy_coord());
    EXPECT_NEAR(d65.Temperature(), 6504.0, 15.0);
    EXPECT_GT(d65.Tint(), -15.0);
    EXPECT_LT(d65.Tint(), 0.0);
    EXPECT_NEAR(dng_temperature(D50_xy_coord()).Temperature(), 5003.0, 15.0);
    // Illuminant A is the Planckian radiator at 2856 K: on the locus.
    const dng_temperature a(dng_xy_coord{0.44757, 0.40745});
    EXPECT_NEAR(a.Temperature(), 2856.0, 5.0);
    EXPECT_NEAR(a.Tint(), 0.0, 1.0);
    // Warmer means redder; a positive tint is magenta, below the locus.
    EXPECT_GT(dng_temperature(3000, 0).Get_xy_coord().x, dng_temperature(6000, 0).Get_xy_coord().x);
    EXPECT_LT(dng_temperature(5000, 40).Get_xy_coord().y,
              dng_temperature(5000, 0).Get_xy_coord().y);
}

TEST(DngColorSpaceTest, TheFourSpacesMatchLittleCmsAdaptedToD50) {
    struct Case {
        const char* name;
        const dng_color_space& space;
        cmsCIExyY white;
        cmsCIExyYTRIPLE primaries;
    };
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyY d50{0.3457, 0.3585, 1.0};
    const Case cases[] = {
        {"sRGB", dng_space_sRGB::Get(), d65, {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}}},
        {"Adobe RGB",
         dng_space_AdobeRGB::Get(),
         d65,
         {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}},
        {"ColorMatch",
         dng_space_ColorMatch::Get(),
         d50,
         {{0.630, 0.340, 1}, {0.295, 0.605, 1}, {0.150, 0.075, 1}}},
        {"ProPhoto",
         dng_space_ProPhoto::Get(),
         d50,
         {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
        cmsToneCurve* curves[3] = {linear, linear, linear};
        cmsHPROFILE profile = cmsCreateRGBProfile(&c.white, &c.primaries, curves);
        ASSERT_NE(profile, nullptr);
        const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                         cmsSigBlueColorantTag};
        dng_matrix expected(3, 3);
        for (int col = 0; col < 3; ++col) {
            // The colorant of each channel becomes a column, so that the matrix times (1, 0, 0) is
            // the red primary. cmsReadTag returns memory owned by the profile, so the values are
            // copied out before cmsCloseProfile.
            const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[col]));
            ASSERT_NE(xyz, nullptr);
            expected[0][col] = xyz->X;
            expected[1][col] = xyz->Y;
            expected[2][col] = xyz->Z;
        }
        cmsCloseProfile(profile);
        cmsFreeToneCurve(linear);
        ExpectNear(c.space.MatrixToPCS(), expected, 2e-4);
        ExpectNear(c.space.MatrixFromPCS() * c.space.MatrixToPCS(), dng_identity_matrix(3), 1e-12);
        // RGB white is the PCS white.
        const dng_vector white = c.space.MatrixToPCS() * dng_vector(1, 1, 1);
        // A matrix left at D65 would give X about 0.9505 and Z about 1.0891 for sRGB, so these
        // tight bounds also show that the adaptation to D50 took place.
        EXPECT_NEAR(white[0], 0.9642, 1e-9);
        EXPECT_NEAR(white[1], 1.0, 1e-9);
        EXPECT_NEAR(white[2], 0.8249, 1e-9);
    }
}

namespace {

dng_camera_profile TwoIlluminantProfile(bool withForward) {
    dng_camera_profile p;
    p.SetColorMatrix1(kCameraA);
    p.SetCalibrationIlluminant1(lsStandardLightA);
    p.SetColorMatrix2(kCameraD65);
    p.SetCalibrationIlluminant2(lsD65);
    if (withForward) {
        // Forward matrices are the inverse colour matrices adapted to D50, rows scaled so that
        // camera white (1, 1, 1) lands on the PCS white.
        for (int i = 0; i < 2; ++i) {
            const dng_matrix cm = i == 0 ? kCameraA : kCameraD65;
            const dng_xy_coord white = dng_temperature(i == 0 ? 2856 : 6504, 0).Get_xy_coord();
            const dng_vector cameraWhite = cm * XYtoXYZ(white);
            // Read from the right: the diagonal turns (1, 1, 1) into the camera's response to the
            // white, the inverse colour matrix turns that into the white's XYZ, and the white map
            // carries it to the PCS white.
            dng_matrix fm =
                MapWhiteMatrix(white, PCStoXY()) * Invert(cm) * cameraWhite.AsDiagonal();
            const dng_vector pcs = fm * dng_vector(1, 1, 1);
            for (std::uint32_t r = 0; r < 3; ++r)
                for (std::uint32_t c = 0; c < 3; ++c)
                    fm[r][c] *= PCStoXYZ()[r] / pcs[r];
            i == 0 ? p.SetForwardMatrix1(fm) : p.SetForwardMatrix2(fm);
        }
    }
    return p;
}

// The negative dies on return, and some callers pass a temporary profile and go on using the spec
// afterwards. The tests therefore rely on dng_color_spec keeping no pointer to either.
dng_color_spec Spec(const dng_camera_profile& profile, std::uint32_t planes = 3) {
    dng_negative negative;
    negative.SetColorChannels(planes);
    return dng_color_spec(negative, &profile);
}

} // namespace

TEST(DngColorSpecTest, EachIlluminantGetsItsOwnMatrixAndBetweenThemAMix) {
    const dng_camera_profile profile = TwoIlluminantProfile(false);
    ASSERT_TRUE(profile.IsValid(3));
    dng_color_spec spec = Spec(profile);
    ASSERT_TRUE(spec.IsUsable());
    spec.SetWhiteXY(dng_temperature(2856, 0).Get_xy_coord());
    ExpectNear(spec.ColorMatrix(), kCameraA, 1e-9);
    spec.SetWhiteXY(dng_temperature(6504, 0).Get_xy_coord());
    ExpectNear(spec.ColorMatrix(), kCameraD65, 1e-9);
    // Beyond either end the nearer matrix alone.
    spec.SetWhiteXY(dng_temperature(2000, 0).Get_xy_coord());
    ExpectNear(spec.ColorMatrix(), kCameraA, 1e-12);
    spec.SetWhiteXY(dng_temperature(12000, 0).Get_xy_coord());
    ExpectNear(spec.ColorMatrix(), kCameraD65, 1e-12);
    // Half way in inverse temperature: the average.
    spec.SetWhiteXY(dng_temperature(2.0 / (1.0 / 2856 + 1.0 / 6504), 0).Get_xy_coord());
    // The temperature is about 3969 K, not the plain mean of 4680 K. Weights taken linearly in
    // kelvin would give the second matrix about 0.31 there instead of 0.5, and this check would
    // fail.
    ExpectNear(spec.ColorMatrix(), 0.5 * kCameraA + 0.5 * kCameraD65, 1e-9);
}

TEST(DngColorSpecTest, TheCameraNeutralMapsToThePcsWhiteWithAndWithoutForwardMatrices) {
    for (const bool forward : {false, true}) {
        SCOPED_TRACE(forward ? "forward matrices" : "colour matrices only");
        dng_color_spec spec = Spec(TwoIlluminantProfile(forward));
        ASSERT_TRUE(spec.IsUsable());
        for (const double t : {2856.0, 4300.0, 6504.0}) {
            // A tint of 5 puts the white off the Planckian locus, so the mapping has to follow the
            // chromaticity itself and not just its temperature.
            const dng_xy_coord white = dng_temperature(t, 5).Get_xy_coord();
            spec.SetWhiteXY(white);
            const dng_vector& cw = spec.CameraWhite();
            EXPECT_DOUBLE_EQ(cw.MaxEntry(), 1.0);
            const dng_vector pcs = spec.CameraToPCS() * cw;
            EXPECT_NEAR(pcs[0], 0.9642, 1e-9);
            EXPECT_NEAR(pcs[1], 1.0, 1e-9);
            EXPECT_NEAR(pcs[2], 0.8249, 1e-9);
            // The white's camera response leads back to the white.
            const dng_xy_coord found = spec.NeutralToXY(cw);
            // The colour matrix depends on the white, which is the very thing NeutralToXY is asked
            // to find, so the answer has to agree with its own matrix.
            EXPECT_NEAR(found.x, white.x, 1e-7);
            EXPECT_NEAR(found.y, white.y, 1e-7);
        }
    }
}

TEST(DngColorSpecTest, AnInvalidProfileOrOnePlaneLeavesTheSpecUnusable) {
    dng_camera_profile bad;
    bad.SetColorMatrix1(Matrix3({1, 2, 3, 2, 4, 6, 0, 0, 1}));
    EXPECT_FALSE(Spec(bad).IsUsable());
    EXPECT_TRUE(Spec(bad).CameraToPCS().IsEmpty());
    EXPECT_FALSE(Spec(TwoIlluminantProfile(false), 1).IsUsable());
    EXPECT_FALSE(Spec(TwoIlluminantProfile(false), 4).IsUsable()); // a 3 x 3 matrix, 4 planes
    const dng_xy_coord d50 = D50_xy_coord();
    // Without a usable matrix the neutral cannot be converted, and D50 comes back as a defined
    // fallback.
    EXPECT_EQ(Spec(bad).NeutralToXY(dng_vector(1, 1, 1)), d50);
}
