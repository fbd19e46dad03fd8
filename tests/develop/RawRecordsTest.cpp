// The shot description's records: the camera profile's validity and fingerprint, the rendering
// parameters' whole copy and partial assignment, the shot description's copy, the render
// request's defaults, and the decoder's plain description taken into the develop's record.
#include "develop/DevelopRenderRequest.h"
#include "develop/RAWRenderParams.h"
#include "develop/RawImageInfo.h"
#include "develop/dng/DngCameraProfile.h"
#include "plugins/ModuleInterface.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Fills row by row: in a 3 by 3 matrix the fourth value lands at row 1, column 0. The list is read
// without a length check, so it must hold at least rows times cols values.
dng_matrix Matrix(std::uint32_t rows, std::uint32_t cols, std::initializer_list<double> values) {
    dng_matrix m(rows, cols);
    auto v = values.begin();
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < cols; ++c)
            m[r][c] = *v++;
    return m;
}

// The two colour matrices differ in nearly every entry, so a setter or copy that mixed up the
// first and the second would be noticed.
const dng_matrix kColour = Matrix(3, 3, {0.9, -0.3, -0.1, -0.4, 1.2, 0.2, -0.05, 0.15, 0.6});
const dng_matrix kColour2 = Matrix(3, 3, {0.7, -0.2, -0.05, -0.5, 1.3, 0.25, -0.1, 0.2, 0.7});
// Rows summing to the D50 white.
const dng_matrix kForward = Matrix(3, 3, {0.6, 0.3, 0.0642, 0.25, 0.7, 0.05, 0.0, 0.1, 0.7249});

// A fingerprint told apart by its first byte alone. The tests pass a nonzero byte, because they
// need a print that does not count as null.
dng_fingerprint Print(std::uint8_t first) {
    dng_fingerprint print;
    print.fData[0] = first;
    return print;
}

// A record with every field away from its default.
CRAWRenderParams Filled() {
    CRAWRenderParams p;
    p.CameraProfile.SetColorMatrix1(kColour);
    p.CameraProfile.SetColorMatrix2(kColour2);
    p.CameraProfile.SetForwardMatrix1(kForward);
    p.CameraProfile.SetForwardMatrix2(kForward);
    // The two lights are the defaults swapped, 21 and 17 in place of 17 and 21, so a copy that
    // left either one at its default would fail.
    p.CameraProfile.SetCalibrationIlluminant1(21);
    p.CameraProfile.SetCalibrationIlluminant2(17);
    // Has to come after the matrices and lights, because each of those setters clears the
    // fingerprint.
    p.CameraProfile.SetFingerprint(Print(7));
    p.LensWarp.fPlanes = 3;
    p.LensWarp.fCenter = {0.4, 0.6};
    p.LensWarp.fRadParams[2].values[1] = -0.05;
    p.LensWarp.fTanParams[1].values[0] = 0.001;
    p.Reserved = 5;
    p.ProfileWhiteLevel = 4136;
    p.BaselineExposure = -0.5;
    // Fills every place, the last included, and so leaves no terminator. With 261 places the last
    // index is 260, and 260 % 26 = 0 puts an 'a' where the assignment has to write its terminator.
    for (std::size_t i = 0; i < p.OutputProfileName.size(); ++i)
        p.OutputProfileName[i] = L'a' + static_cast<wchar_t>(i % 26);
    return p;
}

TEST(DngCameraProfileTest, ValidityFollowsTheMatrixShapesAndTheForwardWhite) {
    // An empty matrix in a case stands for one the profile does not have. The plane count is what
    // the caller of IsValid expects, and it has to match the rows of the first colour matrix.
    struct Case {
        const char* what;
        dng_matrix colour1, colour2, forward1;
        std::uint32_t planes;
        bool valid;
    };
    // The second row is twice the first, so the determinant is 0 and the matrix has no inverse,
    // though its shape is right.
    const dng_matrix singular = Matrix(3, 3, {1, 2, 3, 2, 4, 6, 0, 0, 1});
    // kForward with 0.5 in place of 0.6: the first row now sums to 0.8642 instead of the white's
    // 0.9642, while the other two rows still match.
    const dng_matrix offWhite = Matrix(3, 3, {0.5, 0.3, 0.0642, 0.25, 0.7, 0.05, 0.0, 0.1, 0.7249});
    // One row for each plane and three columns. It serves twice: as a valid first matrix when four
    // planes are asked for, and as a second matrix whose shape disagrees with a 3 by 3 first one.
    const dng_matrix fourPlanes =
        Matrix(4, 3, {0.9, -0.3, -0.1, -0.4, 1.2, 0.2, -0.05, 0.15, 0.6, -0.4, 1.1, 0.25});
    const Case cases[] = {
        {"colour matrix 1 alone", kColour, {}, {}, 3, true},
        {"both colour matrices and a forward matrix", kColour, kColour2, kForward, 3, true},
        {"no colour matrix", {}, {}, {}, 3, false},
        {"one plane", kColour, {}, {}, 1, false},
        {"the wrong plane count", kColour, {}, {}, 4, false},
        {"four planes", fourPlanes, {}, {}, 4, true},
        {"a singular colour matrix", singular, {}, {}, 3, false},
        {"a second matrix of another shape", kColour, fourPlanes, {}, 3, false},
        {"a forward matrix missing the white", kColour, {}, offWhite, 3, false},
    };
    // Each case gets a new profile, so no matrix stays behind from the case before. The empty
    // matrices go through the setters too, and a profile given one must still be judged as if it
    // were absent.
    for (const Case& c : cases) {
        dng_camera_profile profile;
        profile.SetColorMatrix1(c.colour1);
        profile.SetColorMatrix2(c.colour2);
        profile.SetForwardMatrix1(c.forward1);
        EXPECT_EQ(profile.IsValid(c.planes), c.valid) << c.what;
    }
}

// The fingerprint identifies a profile's content, so it must not outlive a change to that content.
// A setter added to the profile needs an entry in this table.
TEST(DngCameraProfileTest, EverySetterClearsTheFingerprint) {
    const std::function<void(dng_camera_profile&)> setters[] = {
        [](dng_camera_profile& p) { p.SetColorMatrix1(kColour); },
        [](dng_camera_profile& p) { p.SetColorMatrix2(kColour); },
        [](dng_camera_profile& p) { p.SetForwardMatrix1(kForward); },
        [](dng_camera_profile& p) { p.SetForwardMatrix2(kForward); },
        [](dng_camera_profile& p) { p.SetCalibrationIlluminant1(21); },
        [](dng_camera_profile& p) { p.SetCalibrationIlluminant2(17); },
    };
    for (const auto& set : setters) {
        dng_camera_profile profile;
        profile.SetFingerprint(Print(3));
        // Without this check the test would pass even if SetFingerprint stored nothing, since the
        // print would be null from the start.
        ASSERT_FALSE(profile.Fingerprint().IsNull());
        set(profile);
        EXPECT_TRUE(profile.Fingerprint().IsNull());
    }
}

TEST(RAWRenderParamsTest, DefaultsAreTheTwoIlluminantsAndNoWarp) {
    const CRAWRenderParams p;
    EXPECT_EQ(p.CameraProfile.CalibrationIlluminant1(), 17u);
    EXPECT_EQ(p.CameraProfile.CalibrationIlluminant2(), 21u);
    EXPECT_TRUE(p.CameraProfile.Fingerprint().IsNull());
    EXPECT_TRUE(p.CameraProfile.ColorMatrix1().IsEmpty());
    // Compared with a default-constructed warp, so this test does not depend on how a warp that
    // does nothing is stored.
    EXPECT_TRUE(p.LensWarp == dng_warp_params_rectilinear());
    EXPECT_EQ(p.GetProfileWhiteLevel(), 0);
    EXPECT_EQ(p.GetBaselineExposure(), 0.0);
    EXPECT_EQ(p.GetOutputProfileName()[0], L'\0');
}

// Copy construction and assignment differ on purpose here: the first duplicates the record,
// fingerprint and last name character included, while the second carries the values over, drops
// the fingerprint and ends the name.
TEST(RAWRenderParamsTest, TheCopyTakesEverythingTheAssignmentAllButTheFingerprint) {
    const CRAWRenderParams source = Filled();
    const CRAWRenderParams copy(source);
    EXPECT_TRUE(copy.CameraProfile == source.CameraProfile);
    EXPECT_EQ(copy.CameraProfile.Fingerprint(), Print(7));
    EXPECT_TRUE(copy.LensWarp == source.LensWarp);
    EXPECT_EQ(copy.Reserved, 5);
    EXPECT_EQ(copy.OutputProfileName, source.OutputProfileName);

    CRAWRenderParams assigned;
    // The target starts with a print of its own, so the null expected below shows that assignment
    // cleared it: keeping the old one would leave 9, copying the source's would give 7.
    assigned.CameraProfile.SetFingerprint(Print(9));
    assigned = source;
    const dng_camera_profile& profile = assigned.CameraProfile;
    EXPECT_TRUE(profile.ColorMatrix1() == kColour);
    EXPECT_TRUE(profile.ColorMatrix2() == kColour2);
    EXPECT_TRUE(profile.ForwardMatrix1() == kForward);
    EXPECT_TRUE(profile.ForwardMatrix2() == kForward);
    EXPECT_EQ(profile.CalibrationIlluminant1(), 21u);
    EXPECT_EQ(profile.CalibrationIlluminant2(), 17u);
    EXPECT_TRUE(profile.Fingerprint().IsNull());
    EXPECT_TRUE(assigned.LensWarp == source.LensWarp);
    EXPECT_EQ(assigned.Reserved, 5);
    EXPECT_EQ(assigned.GetProfileWhiteLevel(), 4136);
    EXPECT_EQ(assigned.GetBaselineExposure(), -0.5);
    // 260 characters and the terminator, whatever the source held in its last place.
    for (std::size_t i = 0; i + 1 < assigned.OutputProfileName.size(); ++i)
        ASSERT_EQ(assigned.OutputProfileName[i], source.OutputProfileName[i]) << i;
    // The source holds an 'a' in this place, so the zero can only have been written by the
    // assignment.
    EXPECT_EQ(assigned.OutputProfileName.back(), L'\0');
}

TEST(RawImageInfoTest, DefaultsAndTheCopyThroughTheRenderParametersAssignment) {
    const RawImageInfo defaults;
    // The expected values stand in the same order as the field pointers below, and a failure
    // prints the index that pairs them.
    const std::int32_t leading[8] = {1, 0, 3, 4095, 0, 1, 1, -1};
    const std::int32_t* fields[8] = {&defaults.LevelScale,     &defaults.BlackLevel,
                                     &defaults.PlaneCount,     &defaults.RawWhiteLevel,
                                     &defaults.DemosaicMethod, &defaults.Binning1,
                                     &defaults.Binning2,       &defaults.ReductionPower};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(*fields[i], leading[i]) << i;

    RawImageInfo info;
    info.RawWhiteLevel = 4136;
    info.DemosaicMethod = 0x16161616;
    info.ReductionPower = 1;
    info.CameraMaker[0] = L'Q';
    info.SensorRotation = 90;
    info.SensorFlip = 1;
    info.DemosaicFactors = {1.0, 0.5, 0.625, 0.5};
    info.RenderParams = Filled();
    // Set after the assignment above, which has already dropped the print that Filled gave.
    // Without this line the source would have no fingerprint to lose, and the null check on the
    // copy would prove nothing.
    info.RenderParams.CameraProfile.SetFingerprint(Print(4));
    const RawImageInfo copy(info);
    EXPECT_EQ(copy.RawWhiteLevel, 4136);
    EXPECT_EQ(copy.DemosaicMethod, 0x16161616);
    EXPECT_EQ(copy.ReductionPower, 1);
    EXPECT_EQ(copy.CameraMaker[0], L'Q');
    EXPECT_EQ(copy.SensorRotation, 90);
    EXPECT_EQ(copy.SensorFlip, 1);
    EXPECT_EQ(copy.DemosaicFactors, info.DemosaicFactors);
    EXPECT_TRUE(copy.RenderParams.CameraProfile.ColorMatrix1() == kColour);
    EXPECT_TRUE(copy.RenderParams.LensWarp == info.RenderParams.LensWarp);
    // The rendering parameters came through their assignment, which names no profile.
    EXPECT_TRUE(copy.RenderParams.CameraProfile.Fingerprint().IsNull());
    // Assigning the whole description goes the same way as copying it, so the fingerprint is lost
    // here too.
    RawImageInfo assigned;
    assigned = info;
    EXPECT_EQ(assigned.DemosaicMethod, 0x16161616);
    EXPECT_TRUE(assigned.RenderParams.CameraProfile.Fingerprint().IsNull());
}

TEST(DevelopRenderRequestTest, ANewRequestHoldsTheTableDefaultsAndIdentityCurves) {
    const DevelopRenderRequest request;
    EXPECT_EQ(request.InterpolationQuality, 2);
    EXPECT_EQ(request.Scale, 1.0);
    EXPECT_EQ(request.BackgroundColor, 0u);
    EXPECT_EQ(request.ConvertTo8Bit, 0);
    EXPECT_EQ(request.IsRaw, 0);
    EXPECT_EQ(request.RawInfo.RawWhiteLevel, 4095);
    // Value-initialised, so all four multipliers are 0 rather than 1 until a request is filled in.
    EXPECT_EQ(request.AsShotMultipliers, (std::array<double, 4>{}));
    EXPECT_EQ(request.DemosaicEnabled, 0);
    EXPECT_EQ(request.DemosaicSetting, 0);
    EXPECT_EQ(request.CameraCurvesValid, 0);
    // Two nodes, (0, 0) and (1, 1), make each curve a straight line that changes nothing.
    for (const CameraToneCurve& curve : request.CameraCurves) {
        EXPECT_EQ(curve.NodeCount, 2);
        EXPECT_EQ(curve.X[0], 0.0);
        EXPECT_EQ(curve.Y[0], 0.0);
        EXPECT_EQ(curve.X[1], 1.0);
        EXPECT_EQ(curve.Y[1], 1.0);
    }
    // The request is changed before it is copied again, because a copy that took nothing over
    // would still match a request left at its defaults.
    DevelopRenderRequest copy = request;
    copy.RawInfo.RenderParams.BaselineExposure = 0.7;
    copy.CameraCurves[kCameraCurveBlue].NodeCount = 3;
    const DevelopRenderRequest again(copy);
    EXPECT_EQ(again.RawInfo.RenderParams.GetBaselineExposure(), 0.7);
    EXPECT_EQ(again.CameraCurves[kCameraCurveBlue].NodeCount, 3);
}

// The braces zero the whole record first, so values outside the matrix's shape stay 0. An empty
// matrix runs neither loop and comes out with 0 rows and 0 columns.
PlugInRawMatrix Plain(const dng_matrix& m) {
    PlugInRawMatrix plain{};
    plain.rows = m.Rows();
    plain.cols = m.Cols();
    for (std::uint32_t r = 0; r < m.Rows(); ++r)
        for (std::uint32_t c = 0; c < m.Cols(); ++c)
            plain.values[r][c] = m[r][c];
    return plain;
}

TEST(RAWRenderParamsTest, TheDecodersPlainDescriptionIsTakenWhole) {
    // Starts all zero. The second forward matrix is never filled in, and its 0 by 0 shape must
    // arrive as an empty matrix.
    PlugInRawRenderParams plain{};
    plain.illuminant1 = 17;
    plain.illuminant2 = 21;
    plain.profileWhiteLevel = 16319;
    plain.baselineExposure = 0.25;
    plain.colorMatrix1 = Plain(kColour);
    plain.colorMatrix2 = Plain(kColour2);
    plain.forwardMatrix1 = Plain(kForward);
    plain.warp.planes = 3;
    plain.warp.centerX = 0.45;
    plain.warp.centerY = 0.55;
    // Gives the planes different coefficients, so swapped indices show. For plane 2 the radial
    // term 3 is -0.01 * (2 + 3) = -0.05 and the tangential term 1 is 0.001 * 2 = 0.002, the values
    // checked below.
    for (int p = 0; p < 3; ++p) {
        for (int k = 0; k < 4; ++k)
            plain.warp.radial[p][k] = k == 0 ? 1.0 : -0.01 * (p + k);
        plain.warp.tangential[p][1] = 0.001 * p;
    }
    CRAWRenderParams p;
    // A print from an earlier profile, which must be gone once the description has been taken,
    // since it would name matrices the record no longer holds.
    p.CameraProfile.SetFingerprint(Print(1));
    CopyRawRenderParams(plain, p);
    const dng_camera_profile& profile = p.CameraProfile;
    EXPECT_TRUE(profile.ColorMatrix1() == kColour);
    EXPECT_TRUE(profile.ColorMatrix2() == kColour2);
    EXPECT_TRUE(profile.ForwardMatrix1() == kForward);
    EXPECT_TRUE(profile.ForwardMatrix2().IsEmpty());
    EXPECT_EQ(profile.CalibrationIlluminant1(), 17u);
    EXPECT_EQ(profile.CalibrationIlluminant2(), 21u);
    EXPECT_TRUE(profile.Fingerprint().IsNull());
    EXPECT_TRUE(profile.IsValid(3));
    EXPECT_EQ(p.GetProfileWhiteLevel(), 16319);
    EXPECT_EQ(p.GetBaselineExposure(), 0.25);
    EXPECT_EQ(p.LensWarp.fPlanes, 3u);
    // X arrives as h and Y as v. The two values differ so that an exchange of the axes would fail.
    EXPECT_EQ(p.LensWarp.fCenter.h, 0.45);
    EXPECT_EQ(p.LensWarp.fCenter.v, 0.55);
    EXPECT_EQ(p.LensWarp.fRadParams[2].values[3], -0.05);
    EXPECT_EQ(p.LensWarp.fTanParams[2].values[1], 0.002);

    // A description without matrices or warp leaves the profile empty and its default lights.
    CRAWRenderParams bare;
    // The lights in this description are 0, yet the profile must keep 17 and 21: a zero light does
    // not overwrite the default. Likewise a warp of 0 planes leaves the default warp in place.
    CopyRawRenderParams(PlugInRawRenderParams{}, bare);
    EXPECT_FALSE(bare.CameraProfile.IsValid(3));
    EXPECT_EQ(bare.CameraProfile.CalibrationIlluminant1(), 17u);
    EXPECT_EQ(bare.CameraProfile.CalibrationIlluminant2(), 21u);
    EXPECT_TRUE(bare.LensWarp == dng_warp_params_rectilinear());
}

} // namespace
