// The develop colour state: the white balance and camera matrix on profiles the RAW module
// reads from DNGs the tests write, and every tone table against its closed formula, with the
// rules for what is rebuilt from one call to the next.
#include "develop/DevelopColorState.h"

#include "develop/ChannelToneCurves.h"
#include "develop/dng/DngColorSpec.h"
#include "develop/dng/DngTemperature.h"
#include "imaging/WhiteBalanceColorModel.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/plugins/modules/ModuleTestSupport.h"
#include "tests/support/TestDng.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Top of the 16-bit scale. The tests pass it to BuildCameraColor as its maximum and use the same
// number in the closed formulas, so the two must stay equal.
constexpr int kStateMax = 65535;

// Takes nine values row by row: index i lands in row i / 3 and column i % 3, so index 5 becomes
// row 1, column 2.
dng_matrix FromRows(const testdng::Matrix3& r) {
    dng_matrix m(3, 3);
    for (int i = 0; i < 9; ++i)
        m[i / 3][i % 3] = r[i];
    return m;
}

// A camera (XYZ to camera) with a weak blue channel and crosstalk.
const testdng::Matrix3 kStateCamera{0.62, 0.18, -0.08, -0.35, 1.25, 0.12, 0.02, -0.15, 0.55};
// The same camera under standard light A.
const testdng::Matrix3 kStateCameraA{0.80, 0.10, -0.12, -0.30, 1.20, 0.10, 0.06, -0.25, 0.45};

// The matrix runs from XYZ to camera, so the product is the raw response to that white. Its scale
// is arbitrary; callers pass it through Normalised before using it as a neutral.
dng_vector CameraResponse(const testdng::Matrix3& camera, const dng_xy_coord& white) {
    return FromRows(camera) * XYtoXYZ(white);
}

// Divides by the largest entry, so the strongest channel becomes exactly 1 and the others are
// fractions of it, the form an as-shot neutral takes. The largest entry must not be zero.
std::array<double, 3> Normalised(const dng_vector& v) {
    const double top = v.MaxEntry();
    return {v[0] / top, v[1] / top, v[2] / top};
}

// Lab relative to the profile connection space white, so both colours being compared must already
// be adapted to that white. The PCS white itself gives L = 100 and a = b = 0.
dng_vector XyzToLab(const dng_vector& xyz) {
    const dng_vector w = PCStoXYZ();
    // The straight piece and the cube root meet at 216/24389: there the line gives (8 + 16) / 116
    // = 6/29, which is also the cube root, so dark patches cause no jump.
    const auto f = [](double t) {
        return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    };
    const double fx = f(xyz[0] / w[0]), fy = f(xyz[1] / w[1]), fz = f(xyz[2] / w[2]);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// Plain Euclidean distance in Lab, so lightness and colour errors count alike.
double StateDeltaE(const dng_vector& a, const dng_vector& b) {
    const dng_vector d = XyzToLab(a) - XyzToLab(b);
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Decodes DNGs through the real RAW module and hands their description to a render request, as
// the page decoder does.
class CameraColorTest : public ModuleTest {
protected:
    // The base SetUp has to run before StartWith loads the RAW module. Without a decoder no DNG
    // can be read, hence the fatal check.
    void SetUp() override {
        ModuleTest::SetUp();
        StartWith(L"ID_QorRaw.apl");
        ASSERT_NE(m_decoder, nullptr);
    }
    // Handle 0 means that no image is open. The last image is closed before the base class tears
    // down, because closing it still needs m_decoder.
    void TearDown() override {
        if (m_handle != 0)
            m_decoder->CloseImage(m_handle);
        ModuleTest::TearDown();
    }

    // Writes the shot as a DNG, opens and decodes it, and copies the decoder's description into a
    // request. At most one image is open at a time, and every call uses a new file name. On
    // failure it records a test failure and returns the request unfinished; gtest's ASSERT macros
    // cannot be used here because the function returns a value.
    DevelopRenderRequest Request(const testdng::Shot& shot) {
        DevelopRenderRequest request;
        if (m_handle != 0)
            m_decoder->CloseImage(m_handle);
        // Cleared as soon as the old image is closed, so that a failed open below cannot leave a
        // stale handle for TearDown to close a second time.
        m_handle = 0;
        ID_PlugIn* decoder = nullptr;
        const Bytes bytes = testdng::WriteDng(shot);
        EXPECT_EQ(OpenFile("shot" + std::to_string(++m_files) + ".dng", bytes, &m_handle, &decoder),
                  0);
        if (decoder == nullptr)
            return request;
        PlugInDecodeParams params{};
        params.flags = kDecodeFullSize;
        PlugInDecodeResult result{};
        EXPECT_EQ(decoder->PageDecode(m_handle, &params, &result), 0);
        const PlugInRawInfo* raw = result.rawInfo;
        DecodedDib dib;
        ReadDecoded(result.packedDib, dib);
        // This check also guards the dereference of renderParams further down, so it must stay
        // ahead of the copying.
        if (raw == nullptr || (raw->flags & kRawInfoRenderParams) == 0) {
            ADD_FAILURE() << "no shot description";
            return request;
        }
        request.IsRaw = 1;
        // The array is positional: level scale, black level, plane count, raw white level. Without
        // the flag the request keeps its default values for these four.
        if (raw->flags & kRawInfoShotValues) {
            request.RawInfo.LevelScale = raw->shotValues[0];
            request.RawInfo.BlackLevel = raw->shotValues[1];
            request.RawInfo.PlaneCount = raw->shotValues[2];
            request.RawInfo.RawWhiteLevel = raw->shotValues[3];
        }
        if (raw->flags & kRawInfoMultipliers)
            for (int i = 0; i < 4; ++i)
                request.AsShotMultipliers[i] = raw->multipliers[i];
        CopyRawRenderParams(*raw->renderParams, request.RawInfo.RenderParams);
        return request;
    }

    // A single-matrix shot. Illuminant 21 is the EXIF light source code for D65; tests that want a
    // second matrix add it to the returned shot themselves, with code 17 for standard light A.
    static testdng::Shot Camera(const std::array<double, 3>& neutral) {
        testdng::Shot shot;
        shot.colorMatrix1 = kStateCamera;
        shot.illuminant1 = 21;
        shot.asShotNeutral = neutral;
        return shot;
    }

    std::uint64_t m_handle = 0;
    int m_files = 0;
};

// Builds a colour spec straight from the profile the request carries, so the tests can work out
// expected whites without going through DevelopColorState. The negative supplies nothing but the
// channel count.
dng_color_spec SpecOf(const DevelopRenderRequest& request) {
    dng_negative negative;
    negative.SetColorChannels(3);
    return dng_color_spec(negative, &request.RawInfo.RenderParams.CameraProfile);
}

} // namespace

// The multipliers are the reciprocals of the neutral: 1 / 0.5 = 2, 1 / 1 = 1 and 1 / 0.8 = 1.25.
// While AsShot is set, turning the white balance group on or off must make no difference.
TEST_F(CameraColorTest, AsShotMultipliersAndAMatrixThatTakesTheirWhiteToWorkingWhite) {
    const DevelopRenderRequest request = Request(Camera({0.5, 1.0, 0.8}));
    ASSERT_EQ(request.RawInfo.PlaneCount, 3);
    ASSERT_TRUE(request.RawInfo.RenderParams.CameraProfile.IsValid(3));
    for (const int active : {0, 1}) {
        CDevelopParams settings;
        settings.WhiteBalance->Active = active; // AsShot stays 1
        DevelopColorState state;
        ASSERT_TRUE(state.BuildCameraColor(settings, request, kStateMax));
        const auto& m = state.PlaneMultipliers();
        EXPECT_NEAR(m[0], 2.0, 1e-6);
        EXPECT_NEAR(m[1], 1.0, 1e-6);
        EXPECT_NEAR(m[2], 1.25, 1e-6);
        EXPECT_EQ(m[3], m[1]); // three planes: the fourth takes the first green
        // A neutral surface reads (1, 1, 1) once the multipliers are applied, and the matrix must
        // carry that to (1, 1, 1) in the working space.
        const dng_vector white = state.CameraToWorking() * dng_vector(1, 1, 1);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(white[c], 1.0, 1e-6) << c;
    }
}

// Strength moves the white in a straight line in xy from the as-shot white to the chosen one: 25
// goes a quarter of the way, 0 stays at the as-shot white and 100 reaches the chosen white.
TEST_F(CameraColorTest, ChosenTemperatureAndTintAtSeveralStrengths) {
    const DevelopRenderRequest request = Request(Camera({0.55, 1.0, 0.7}));
    const dng_color_spec spec = SpecOf(request);
    // The request holds multipliers, while the colour spec wants a neutral, so each one is
    // inverted first.
    dng_vector asShot(3);
    for (int i = 0; i < 3; ++i)
        asShot[i] = 1.0 / request.AsShotMultipliers[i];
    const dng_xy_coord asShotWhite = spec.NeutralToXY(asShot);
    const dng_xy_coord chosen = dng_temperature(3400, 12).Get_xy_coord();
    for (const int strength : {0, 25, 50, 100}) {
        SCOPED_TRACE(strength);
        CDevelopParams settings;
        settings.WhiteBalance->Active = 1;
        settings.WhiteBalance->AsShot = 0;
        settings.WhiteBalance->Temperature = 3400;
        settings.WhiteBalance->Tint = 12;
        settings.WhiteBalance->Strength = strength;
        DevelopColorState state;
        ASSERT_TRUE(state.BuildCameraColor(settings, request, kStateMax));
        // Converting the multipliers back to a white allows the comparison in xy, where a common
        // factor on all three planes cancels out. The size of the multipliers is therefore checked
        // separately, at strength 0.
        const auto& m = state.PlaneMultipliers();
        // The balanced white's camera response is the reciprocal of the multipliers.
        const dng_xy_coord found = spec.NeutralToXY(dng_vector(1 / m[0], 1 / m[1], 1 / m[2]));
        const dng_xy_coord expected = asShotWhite + (strength * 0.01) * (chosen - asShotWhite);
        EXPECT_NEAR(found.x, expected.x, 1e-7);
        EXPECT_NEAR(found.y, expected.y, 1e-7);
        EXPECT_EQ(m[3], m[1]);
        if (strength == 0) { // the as-shot white, its multipliers from the camera white
            EXPECT_NEAR(m[0], request.AsShotMultipliers[0], 1e-6);
            EXPECT_NEAR(m[2], request.AsShotMultipliers[2], 1e-6);
        }
    }
}

// When the weakest channel of the normalised white falls below 0.33, all multipliers shrink by the
// same factor 3e, which leaves the largest at 3e / e = 3. With e = 0.2 the factor is 0.6: the weak
// plane gets 3 and the strongest 0.6, so the ratios between planes, and with them the white, are
// unchanged.
TEST_F(CameraColorTest, AWeakCameraWhiteIsFlooredAtOneThird) {
    const DevelopRenderRequest request = Request(Camera({0.55, 1.0, 0.7}));
    CDevelopParams settings;
    settings.WhiteBalance->Active = 1;
    settings.WhiteBalance->AsShot = 0;
    for (const int temperature : {2500, 6500}) {
        SCOPED_TRACE(temperature);
        settings.WhiteBalance->Temperature = temperature;
        // The matrix is taken from the decoded profile and not from kStateCamera, so that any
        // rounding from storing it in the DNG is in the expected value too. The 1e-9 tolerance
        // below needs this.
        const dng_matrix read = request.RawInfo.RenderParams.CameraProfile.ColorMatrix1();
        // Tint 0 and no blending with the as-shot white: the expected values rely on the default
        // Tint and Strength, which this test does not set.
        const auto cw = Normalised(read * XYtoXYZ(dng_temperature(temperature, 0).Get_xy_coord()));
        const double e = std::min({cw[0], cw[1], cw[2]});
        const double scale = e >= 0.33 ? 1.0 : 3.0 * e;
        DevelopColorState state;
        ASSERT_TRUE(state.BuildCameraColor(settings, request, kStateMax));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(state.PlaneMultipliers()[i], scale / cw[i], 1e-9) << i;
    }
    // Tungsten light leaves the blue-weak camera's blue under a third.
    settings.WhiteBalance->Temperature = 2500;
    DevelopColorState state;
    state.BuildCameraColor(settings, request, kStateMax);
    // The range ends at begin() + 3 to leave out the fourth entry, which repeats the first green
    // on a three-plane camera.
    EXPECT_NEAR(
        *std::max_element(state.PlaneMultipliers().begin(), state.PlaneMultipliers().begin() + 3),
        3.0, 1e-9);
}

// Sends known colours through a simulated camera and back, then compares them with the same
// colours adapted directly to the PCS white. This checks multipliers and matrix together, as
// neither is right without the other.
TEST_F(CameraColorTest, ASyntheticCameraRendersItsPatchesToTheirColours) {
    // Patches seen under D65 (sRGB colours, linear, through sRGB's own D65 matrix).
    const double patches[][3] = {{0.8, 0.2, 0.1},  {0.1, 0.6, 0.2}, {0.15, 0.2, 0.7},
                                 {0.9, 0.85, 0.3}, {0.4, 0.4, 0.4}, {0.05, 0.3, 0.5}};
    const dng_matrix srgbD65 =
        FromRows({0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505});
    // The patches are XYZ under D65 but the rendered result is relative to the PCS white, so the
    // expected colours need this adaptation before the Lab comparison.
    const dng_matrix toD50 = MapWhiteMatrix(D65_xy_coord(), PCStoXY());
    for (const bool twoIlluminants : {false, true}) {
        SCOPED_TRACE(twoIlluminants ? "two illuminants" : "one illuminant");
        // The neutral is the camera's own response to D65, which makes D65 the as-shot white.
        testdng::Shot shot = Camera(Normalised(CameraResponse(kStateCamera, D65_xy_coord())));
        // The patches are always captured with kStateCamera, the D65 matrix. With the second
        // matrix added, the result must still match, so at a D65 white the light A matrix must
        // have practically no influence.
        if (twoIlluminants) {
            shot.colorMatrix2 = kStateCameraA;
            shot.illuminant2 = 17;
        }
        const DevelopRenderRequest request = Request(shot);
        CDevelopParams settings;
        DevelopColorState state;
        ASSERT_TRUE(state.BuildCameraColor(settings, request, kStateMax));
        const auto& m = state.PlaneMultipliers();
        // Follows a pixel's path: XYZ to camera values, then the plane multipliers, then camera to
        // working space, then working space to PCS. The multipliers have to come before the
        // matrix, which expects balanced values.
        const auto render = [&](const dng_vector& xyz) {
            dng_vector camera = FromRows(kStateCamera) * xyz;
            for (int i = 0; i < 3; ++i)
                camera[i] *= m[i];
            return dng_space_ProPhoto::Get().MatrixToPCS() * (state.CameraToWorking() * camera);
        };
        // The Y that a perfect white renders to. Scaling the expected patches by it removes the
        // overall brightness factor, leaving just colour errors to be measured.
        const double exposure = render(XYtoXYZ(D65_xy_coord()))[1];
        for (const auto& p : patches) {
            const dng_vector xyz = srgbD65 * dng_vector(p[0], p[1], p[2]);
            const dng_vector expected = exposure * (toD50 * xyz);
            EXPECT_LT(StateDeltaE(render(xyz), expected), 0.05)
                << p[0] << " " << p[1] << " " << p[2];
        }
    }
}

// The output space is chosen by the profile's file name, and a name that differs in case, or an
// inactive profile group, falls back to sRGB. The code identifies the transfer curve of the space.
TEST_F(CameraColorTest, OutputSpaceByCaseSensitiveProfileNameAndOnlyForRawPictures) {
    DevelopRenderRequest request = Request(Camera({0.5, 1.0, 0.8}));
    struct Case {
        const wchar_t* name;
        int active;
        // A reference is enough, since each Get() returns a shared object that outlives the test.
        const dng_color_space& space;
        int code;
    };
    const Case cases[] = {
        {L"ProPhoto.icm", 1, dng_space_ProPhoto::Get(), 2},
        {L"ColorMatchRGB.icc", 1, dng_space_ColorMatch::Get(), 2},
        {L"AdobeRGB1998.icc", 1, dng_space_AdobeRGB::Get(), 4},
        {L"adobergb1998.icc", 1, dng_space_sRGB::Get(), 0},
        {L"AdobeRGB1998.icc", 0, dng_space_sRGB::Get(), 0},
        {L"sRGB Color Space Profile.icm", 1, dng_space_sRGB::Get(), 0},
    };
    DevelopColorState state; // one state through every case: each change rebuilds
    for (const Case& c : cases) {
        // Narrows the name one character at a time, which works because these names are plain
        // ASCII.
        SCOPED_TRACE(testing::Message()
                     << std::string(c.name, c.name + wcslen(c.name)) << " " << c.active);
        CDevelopParams settings;
        settings.ColorProfile->Active = c.active;
        wcscpy(settings.ColorProfile->ProfileName.data(), c.name);
        ASSERT_TRUE(state.Prepare(settings, request, nullptr, nullptr, false));
        EXPECT_EQ(state.OutputTransferCode(), c.code);
        // One 32-bit entry for each 16-bit level, which is where the 65536 * 4 bytes in the
        // comparisons come from.
        std::vector<std::int32_t> expected(65536);
        BuildTransferTable(65536, c.code, expected.data());
        ASSERT_NE(state.OutputEncodeTable(), nullptr);
        EXPECT_EQ(std::memcmp(state.OutputEncodeTable(), expected.data(), 65536 * 4), 0);
        const dng_matrix o = c.space.MatrixFromPCS() * dng_space_ProPhoto::Get().MatrixToPCS();
        // Exact equality, with no tolerance: the state has to form the same product from the same
        // two matrices.
        EXPECT_TRUE(state.WorkingToOutput() == o);
        // The decode code belongs to the working space, so it stays the same whichever output
        // space is picked.
        EXPECT_EQ(state.WorkingDecodeCode(), 3);
    }
    // The request still carries a valid camera profile; clearing IsRaw alone must drop the three
    // transfer tables and leave an identity output matrix.
    request.IsRaw = 0;
    DevelopColorState rendered;
    ASSERT_TRUE(rendered.Prepare(CDevelopParams(), request, nullptr, nullptr, false));
    EXPECT_EQ(rendered.OutputEncodeTable(), nullptr);
    EXPECT_EQ(rendered.WorkingEncodeTable(), nullptr);
    EXPECT_EQ(rendered.WorkingDecodeTable(), nullptr);
    EXPECT_TRUE(rendered.WorkingToOutput() == dng_identity_matrix(3));
}

// One switch changes four things together: baseline exposure is ignored, the white level comes
// from the profile, the working space becomes sRGB, and the camera matrix is built from the second
// colour matrix.
TEST_F(CameraColorTest, LegacyCameraCurveModeUsesTheSecondMatrixSrgbAndTheProfileWhiteLevel) {
    testdng::Shot shot = Camera({0.5, 1.0, 0.8});
    shot.colorMatrix2 = kStateCameraA;
    shot.illuminant2 = 17;
    shot.baselineExposure = 0.5;
    DevelopRenderRequest request = Request(shot);
    request.RawInfo.RenderParams.ProfileWhiteLevel = 3000;
    request.RawInfo.BlackLevel = 100;
    request.RawInfo.LevelScale = 2;
    CDevelopParams settings;
    // Baseline exposure is in stops, so 0.5 gives a factor of 2^0.5.
    EXPECT_DOUBLE_EQ(GetBaselineExposureFactor(settings, request.RawInfo.RenderParams),
                     std::sqrt(2.0));
    EXPECT_EQ(GetEffectiveWhiteLevel(settings, request.RawInfo.RenderParams, request),
              request.RawInfo.RawWhiteLevel);
    settings.BrightnessContrastCurves->UseLegacyCameraCurve = 1;
    EXPECT_EQ(GetBaselineExposureFactor(settings, request.RawInfo.RenderParams), 1.0);
    // The profile's white level is brought to the scale of the decoded data by removing black and
    // applying the level scale: (3000 - 100) * 2 = 5800.
    EXPECT_EQ(GetEffectiveWhiteLevel(settings, request.RawInfo.RenderParams, request), 5800.0);
    EXPECT_EQ(&MakeWorkingColorSpace(settings), &dng_space_sRGB::Get());

    DevelopColorState state;
    ASSERT_TRUE(state.Prepare(settings, request, nullptr, nullptr, false));
    // Encode and decode tables have separate codes: sRGB decodes with 1 and encodes with 0, while
    // the normal working space uses 3 and 2, as the end of this test shows.
    EXPECT_EQ(state.WorkingDecodeCode(), 1);
    std::vector<std::int32_t> expected(65536);
    BuildTransferTable(65536, 0, expected.data());
    EXPECT_EQ(std::memcmp(state.WorkingEncodeTable(), expected.data(), 65536 * 4), 0);
    // Standard light A's matrix alone: the white of the as-shot neutral under it.
    dng_camera_profile onlyA;
    onlyA.SetColorMatrix1(FromRows(kStateCameraA));
    onlyA.SetCalibrationIlluminant1(17);
    dng_negative negative;
    negative.SetColorChannels(3);
    dng_color_spec spec(negative, &onlyA);
    spec.SetWhiteXY(spec.NeutralToXY(dng_vector(0.5, 1.0, 0.8)));
    // CameraToPCS takes unbalanced camera values, but CameraToWorking is applied after the
    // multipliers. The diagonal of the neutral, the reciprocal of the multipliers, undoes the
    // balance first.
    const dng_matrix k = dng_space_sRGB::Get().MatrixFromPCS() * spec.CameraToPCS() *
                         dng_vector(0.5, 1.0, 0.8).AsDiagonal();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(state.CameraToWorking()[r][c], k[r][c], 1e-6) << r << c;

    // The same state is used again, so switching the mode back must rebuild the tables instead of
    // keeping the sRGB ones.
    settings.BrightnessContrastCurves->UseLegacyCameraCurve = 0;
    ASSERT_TRUE(state.Prepare(settings, request, nullptr, nullptr, false));
    EXPECT_EQ(state.WorkingDecodeCode(), 3);
    BuildTransferTable(65536, 2, expected.data());
    EXPECT_EQ(std::memcmp(state.WorkingEncodeTable(), expected.data(), 65536 * 4), 0);
}

namespace {

// A request the tests fill by hand: three planes, a valid profile, white 4095.
DevelopRenderRequest HandRequest(std::array<double, 4> multipliers = {2.0, 1.0, 1.5, 0.0}) {
    // Plane count and white level are left at the request's defaults, and the 4095 in the tests
    // below depends on that. The fourth multiplier defaults to 0 because a three-plane camera
    // takes its first green there.
    DevelopRenderRequest request;
    request.IsRaw = 1;
    request.RawInfo.RenderParams.CameraProfile.SetColorMatrix1(FromRows(kStateCamera));
    request.RawInfo.RenderParams.CameraProfile.SetCalibrationIlluminant1(21);
    request.AsShotMultipliers = multipliers;
    return request;
}

class ToneTablesTest : public FactoryTest {
protected:
    // One live Tuning brush with the amount set.
    void AddBrush(CDevelopParams& p, double exposure, double fill, int contrast) {
        p.TuningBrushes.Active = 1;
        // Always the first entry, so a second call on the same settings overwrites the brush and
        // does not add another.
        LocalAdjustmentEntry& e = p.TuningBrushes.Entries[0];
        e.Mask = Make(4, 4, 8);
        e.Active = 1;
        e.Exposure = exposure;
        e.FillLight = fill;
        e.Contrast = contrast;
    }
};

// Applies ln(1 + x) ten times. Zero stays zero and larger values are pressed down ever harder: 1
// becomes 0.693 after one round and 0.527 after two.
double IteratedLogOf(double x) {
    for (int i = 0; i < 10; ++i)
        x = std::log(x + 1.0);
    return x;
}

// Mixes the value with its iterated logarithm, with weight 0.7 * g on the logarithm; g = 0 returns
// a unchanged. Below 200000 the logarithm sees a cut to a whole number while the linear part keeps
// the fraction, and the exact integer comparisons depend on that difference.
double Highlight(double a, double g) {
    const double x = a / 65535.0;
    const double d = a < 200000 ? IteratedLogOf(std::floor(a) / 65535.0) : IteratedLogOf(x);
    return ((1 - 0.7 * g) * x + 0.7 * g * d) * 65535.0;
}

// Rounds halves up before limiting to 16 bits: 0.5 gives 1, and 65535.6 is held at 65535.
int Clamp16(double v) {
    return int(std::clamp(std::floor(v + 0.5), 0.0, 65535.0));
}

// Moves x towards an S-shaped sine curve by the amount a. 0 leaves x alone, 1 lands on the curve,
// 2 goes as far again beyond it, and -1 goes the same distance the other way, which flattens. The
// middle, 32767, stays put. Pi is rounded to float first, since a more exact value could shift a
// floored result by one.
double ContrastOf(double x, double a) {
    return x + a * ((std::sin((x - 32767) * double(float(M_PI)) / 65535) + 1) * 32767 - x);
}

} // namespace

TEST_F(ToneTablesTest, ExposureTablesSaturateAtTheWhiteLevel) {
    const DevelopRenderRequest request = HandRequest();
    // The request has 0 for the fourth plane; 1.0 is expected because it takes the first green.
    const std::array<double, 4> m{2.0, 1.0, 1.5, 1.0};
    for (const double g : {0.0, 0.6}) {
        SCOPED_TRACE(g);
        CDevelopParams settings;
        settings.Exposure->Active = 1;
        settings.Exposure->Exposure = 0.5;
        settings.Exposure->HighlightRecovery = g;
        DevelopColorState state;
        ASSERT_TRUE(state.Prepare(settings, request, nullptr, nullptr, false));
        const double w = 4095;
        EXPECT_EQ(state.WhiteLevel(), w);
        const double hc = Highlight(kStateMax, g);
        // With highlight recovery the exposure table is scaled down by h, the curve's value at
        // full scale, and the highlight table undoes this by stretching its index with the inverse
        // factor. The two must change together.
        const double h = g > 0 ? hc / kStateMax : 1.0;
        const double e = std::exp2(0.5);
        for (int j = 0; j < 4; ++j) {
            ASSERT_NE(state.ExposureTable(j), nullptr);
            for (int i = 0; i < 65536; i += 7) {
                // Input is clipped at the white level and stretched to 16 bits. At i = 819, o =
                // 819 * 65535 / 4095 = 13107; with g = 0, plane 0 then holds 13107 * 2 * 1.4142,
                // or 37072.
                const double o = std::min(double(i), w) * kStateMax / w;
                ASSERT_EQ(state.ExposureTable(j)[i], Clamp16(e * m[j] * o * h)) << j << " " << i;
            }
            for (int i = 4095; i < 65536; ++i)
                ASSERT_EQ(state.ExposureTable(j)[i], state.ExposureTable(j)[4095]);
        }
        // Zero recovery means no table at all, so a caller must expect null, while HighlightCurve
        // hands its argument back unchanged.
        if (g == 0) {
            EXPECT_EQ(state.HighlightTable(), nullptr);
            EXPECT_EQ(state.HighlightCurve(1234.5, 0), 1234.5);
        } else {
            ASSERT_NE(state.HighlightTable(), nullptr);
            const double k = kStateMax / hc;
            for (int i = 0; i < 65536; i += 11)
                ASSERT_EQ(state.HighlightTable()[i], int(std::floor(Highlight(i * k, g) + 0.5)))
                    << i;
        }
    }
}

TEST_F(ToneTablesTest, LocalExposureTablesAndWhatChangesRebuildThem) {
    DevelopRenderRequest request = HandRequest();
    request.RawInfo.RenderParams.BaselineExposure = -0.5;
    CDevelopParams settings;
    settings.Exposure->Active = 1;
    settings.Exposure->HighlightRecovery = 0.3;
    AddBrush(settings, 0.7, 0, 0);
    DevelopColorState state;
    ASSERT_TRUE(state.Prepare(settings, request, nullptr, nullptr, false));
    const std::array<double, 4> m{2.0, 1.0, 1.5, 1.0};
    // Baseline exposure is part of the local tables, so -0.5 stops enters as a factor of about
    // 0.707.
    const double b = std::exp2(-0.5), h = Highlight(kStateMax, 0.3) / kStateMax;
    for (int j = 0; j < 4; ++j) {
        const std::uint16_t* t = state.LocalExposureTable(j);
        ASSERT_NE(t, nullptr);
        // A row is a local exposure in steps of 1/70 stop starting at -5, so row 350 is no change.
        // A column is the high byte of the input.
        for (int r = 0; r < 700; r += 13)
            for (int n = 0; n < 256; n += 5) {
                // Column 16 stands for 4096, already above the white level of 4095, so the columns
                // from there on hold the same value as each other.
                const double o = std::min(256.0 * n, 4095.0) * kStateMax / 4095.0;
                ASSERT_EQ(t[r * 256 + n], Clamp16(std::exp2(r / 70.0 - 5) * b * m[j] * o * h))
                    << j << " " << r << " " << n;
            }
    }
    // A copy of the contents, because a rebuild may reuse the same buffer and the pointer alone
    // would not show it.
    const std::vector<std::uint16_t> first(state.LocalExposureTable(0),
                                           state.LocalExposureTable(0) + 700 * 256);
    const std::uint16_t* table = state.LocalExposureTable(0);
    // The global exposure is not part of the key.
    settings.Exposure->Exposure = 1.5;
    ASSERT_TRUE(state.Prepare(settings, request, nullptr, nullptr, false));
    EXPECT_EQ(state.LocalExposureTable(0), table);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), state.LocalExposureTable(0)));
    // The highlight amount and the multipliers are.
    settings.Exposure->HighlightRecovery = 0.6;
    ASSERT_TRUE(state.Prepare(settings, request, nullptr, nullptr, false));
    EXPECT_FALSE(std::equal(first.begin(), first.end(), state.LocalExposureTable(0)));
    settings.Exposure->HighlightRecovery = 0.3;
    // Going back to the earlier amount must reproduce the first table exactly, so nothing of the
    // build in between may remain.
    ASSERT_TRUE(state.Prepare(settings, request, nullptr, nullptr, false));
    EXPECT_TRUE(std::equal(first.begin(), first.end(), state.LocalExposureTable(0)));
    request.AsShotMultipliers[0] = 1.8;
    ASSERT_TRUE(state.Prepare(settings, request, nullptr, nullptr, false));
    EXPECT_FALSE(std::equal(first.begin(), first.end(), state.LocalExposureTable(0)));
    // Local exposure off: the global tables.
    EXPECT_EQ(state.ExposureTable(0), nullptr);
    // The brush itself stays active; setting its exposure to zero is enough to bring back the
    // global table.
    settings.TuningBrushes.Entries[0].Exposure = 0;
    ASSERT_TRUE(state.Prepare(settings, request, nullptr, nullptr, false));
    EXPECT_NE(state.ExposureTable(0), nullptr);
}

TEST_F(ToneTablesTest, FillTablesGlobalAndLocal) {
    const DevelopRenderRequest request = HandRequest();
    CDevelopParams settings;
    settings.Exposure->Active = 1;
    settings.Exposure->FillLight = 0.4;
    DevelopColorState state;
    ASSERT_TRUE(state.Prepare(settings, request, nullptr, nullptr, false));
    // A logarithmic curve that keeps 0 and 1 in place and lifts what lies between. At s = 0 it
    // would be 0 / 0, which is why the local check below treats column 0 separately.
    const auto fill = [](double x, double s) {
        const double l = 20 * s + 1;
        return std::log(1 + x * (l - 1)) / std::log(l);
    };
    ASSERT_NE(state.FillTable(), nullptr);
    // The slider value is squared before use: 0.4 becomes 0.16, which makes l = 20 * 0.16 + 1 =
    // 4.2.
    for (int i = 0; i < 65536; i += 3)
        ASSERT_EQ(state.FillTable()[i], Clamp16(fill(i / 65535.0, 0.16) * kStateMax)) << i;
    EXPECT_EQ(state.LocalFillTable(), nullptr);

    AddBrush(settings, 0, 0.5, 0);
    ASSERT_TRUE(state.Prepare(settings, request, nullptr, nullptr, false));
    const std::uint16_t* local = state.LocalFillTable();
    ASSERT_NE(local, nullptr);
    // Rows are input blocks of 256 levels and columns are fill amounts, again squared: column 128
    // is 0.5 * 0.5 = 0.25. The table covers the whole range of amounts, so the brush's own 0.5
    // does not appear in the expected values.
    for (int n = 0; n < 256; ++n) {
        ASSERT_EQ(local[n * 256], 0) << n; // column 0
        for (int j = 1; j < 256; j += 9) {
            const double s = (j / 256.0) * (j / 256.0);
            ASSERT_EQ(local[n * 256 + j], Clamp16(fill(256.0 * n / kStateMax, s) * kStateMax))
                << n << " " << j;
        }
    }
    // The table has 257 rows, the last a copy of row 255, so its size must not be cut to 256 *
    // 256.
    EXPECT_TRUE(std::equal(local + 255 * 256, local + 256 * 256, local + 256 * 256));
}

TEST_F(ToneTablesTest, ContrastTablesAtTheExtremesAndLocally) {
    const DevelopRenderRequest request = HandRequest();
    // Positive contrast is scaled by 0.02 and negative by 0.01, so 100 gives 2, -100 gives -1 and
    // 37 gives 0.74.
    for (const auto& [contrast, t] : {std::pair{100, 2.0}, {-100, -1.0}, {37, 0.74}}) {
        SCOPED_TRACE(contrast);
        CDevelopParams settings;
        settings.Exposure->Active = 1;
        settings.Exposure->Contrast = contrast;
        DevelopColorState state;
        ASSERT_TRUE(state.Prepare(settings, request, nullptr, nullptr, false));
        ASSERT_NE(state.GlobalContrast(), nullptr);
        // Contrast results are cut down to whole numbers, not rounded as Clamp16 does, so the two
        // must not be swapped.
        for (int i = 0; i < 65536; i += 5)
            ASSERT_EQ(state.GlobalContrast()[i],
                      int(std::clamp(std::floor(ContrastOf(i, t)), 0.0, 65535.0)))
                << i;
    }
    CDevelopParams settings;
    AddBrush(settings, 0, 0, 20);
    DevelopColorState state;
    ASSERT_TRUE(state.Prepare(settings, request, nullptr, nullptr, false));
    EXPECT_EQ(state.GlobalContrast(), nullptr);
    ASSERT_NE(state.LocalContrast(), nullptr);
    for (int n = 0; n < 256; n += 3)
        for (int j = 0; j < 256; j += 3) {
            // The 256 columns span -100 upwards in steps of 200 / 256. Column 255 is 99.21875, so
            // +100 itself has no column.
            const double a = -100 + 0.78125 * j;
            const double t = a > 0 ? a * 0.02 : a * 0.01;
            ASSERT_EQ(state.LocalContrast()[n * 256 + j],
                      int(std::clamp(std::floor(ContrastOf(256.0 * n, t)), 0.0, 65535.0)))
                << n << " " << j;
        }
    // Column 128 is amount 0: the input block itself.
    EXPECT_EQ(state.LocalContrast()[100 * 256 + 128], 25600);
}

// The gain tables need both the adjusting flag and both input arrays; an active Lighting group
// alone, or one missing array, leaves them null.
TEST_F(ToneTablesTest, LightingTablesOnlyForAnAdjustingLightingGroup) {
    const DevelopRenderRequest request = HandRequest();
    std::vector<double> up(256), down(256);
    for (int i = 0; i < 256; ++i) {
        up[i] = 1.0 + i / 300.0;
        down[i] = 1.0 - i / 1000.0;
    }
    CDevelopParams settings;
    settings.Lighting->Active = 1;
    DevelopColorState state;
    ASSERT_TRUE(state.Prepare(settings, request, up.data(), down.data(), false));
    EXPECT_EQ(state.BrightenGain(), nullptr);
    ASSERT_TRUE(state.Prepare(settings, request, up.data(), nullptr, true));
    EXPECT_EQ(state.BrightenGain(), nullptr);
    ASSERT_TRUE(state.Prepare(settings, request, up.data(), down.data(), true));
    ASSERT_NE(state.BrightenGain(), nullptr);
    for (int i = 0; i < 256; ++i) {
        // Gains are fixed point with 4096 as 1.0, cut and not rounded: up[150] = 1.5 gives 6144
        // and down[200] = 0.8 gives 3276. The darken offset is rounded, so the same 0.8 gives
        // 13107.
        EXPECT_EQ(state.BrightenGain()[i], int(up[i] * 4096)) << i;
        EXPECT_EQ(state.DarkenGain()[i], int(down[i] * 4096)) << i;
        EXPECT_EQ(state.DarkenOffset()[i], int((1 - down[i]) * 65535 + 0.5)) << i;
    }
}

TEST_F(ToneTablesTest, CameraCurveFromTheCameraTheCurveGroupOrTheIdentity) {
    DevelopRenderRequest request = HandRequest();
    CDevelopParams settings;
    DevelopColorState state;
    ASSERT_TRUE(state.Prepare(settings, request, nullptr, nullptr, false));
    // The table is always present: three planes of 65536 entries one after the other, each an
    // identity when there is no curve to apply.
    for (int i = 0; i < 3 * 65536; i += 17)
        ASSERT_EQ(state.CameraCurveTable()[i], i % 65536);

    request.CameraCurvesValid = 1;
    CameraToneCurve& rgb = request.CameraCurves[kCameraCurveRGB];
    rgb.NodeCount = 3;
    rgb.X = {0.0, 0.4, 1.0};
    rgb.Y = {0.0, 0.6, 1.0};
    // Builds the expected three planes from a master curve and an optional red curve. A null red,
    // like green and blue, becomes the two-node line from 0 to 1.
    const auto planesOf = [](const CameraToneCurve& m, const DevelopCurveChannel* r) {
        std::vector<std::uint16_t> out(3 * 65536);
        const double x[] = {0.0, 1.0};
        BuildChannelToneCurves(out.data(), m.NodeCount, m.X.data(), m.Y.data(), 1.0,
                               r ? r->NodeCount : 2, r ? r->NodesX.data() : x,
                               r ? r->NodesY.data() : x, 1.0, 2, x, x, 1.0, 2, x, x, 1.0, 65536, 0);
        return out;
    };
    const std::vector<std::uint16_t> camera = planesOf(rgb, nullptr);
    ASSERT_TRUE(state.Prepare(settings, request, nullptr, nullptr, false));
    EXPECT_TRUE(std::equal(camera.begin(), camera.end(), state.CameraCurveTable()));

    // An active curve group that changed replaces the camera's curve.
    settings.BrightnessContrastCurves->Active = 1;
    DevelopCurveChannel& red = settings.BrightnessContrastCurves->R;
    red.NodeCount = 3;
    red.NodesX[1] = 0.5;
    red.NodesY[1] = 0.3;
    red.NodesX[2] = 1.0;
    red.NodesY[2] = 1.0;
    // The expected master is a default curve, not the camera's: the group's curves replace the
    // camera curve and are not applied on top of it.
    CameraToneCurve identity;
    const std::vector<std::uint16_t> group = planesOf(identity, &red);
    ASSERT_TRUE(state.Prepare(settings, request, nullptr, nullptr, false));
    EXPECT_TRUE(std::equal(group.begin(), group.end(), state.CameraCurveTable()));
    // Nothing changed: nothing rebuilt.
    ASSERT_TRUE(state.Prepare(settings, request, nullptr, nullptr, false));
    EXPECT_TRUE(std::equal(group.begin(), group.end(), state.CameraCurveTable()));
    // The group switched off: the camera's curve again.
    settings.BrightnessContrastCurves->Active = 0;
    // The edited red nodes are still in the settings, so the Active flag alone decides which curve
    // is used.
    ASSERT_TRUE(state.Prepare(settings, request, nullptr, nullptr, false));
    EXPECT_TRUE(std::equal(camera.begin(), camera.end(), state.CameraCurveTable()));
}

TEST_F(ToneTablesTest, MissingBalanceInvalidProfilesAndOnePlaneCameras) {
    // A zero multiplier: every plane 1 and the D65 white.
    for (const auto& bad :
         {std::array<double, 4>{0, 0, 0, 0}, {2.0, 1.0, -1.0, 1.0}, {2.0, NAN, 1.5, 1.0}}) {
        DevelopColorState state;
        // One unusable entry, whether zero, negative or NaN, discards the whole set: {2, 1, -1, 1}
        // does not keep its good 2 but falls back to all ones.
        ASSERT_TRUE(state.Prepare(CDevelopParams(), HandRequest(bad), nullptr, nullptr, false));
        EXPECT_EQ(state.PlaneMultipliers(), (std::array<double, 4>{1, 1, 1, 1}));
        dng_negative negative;
        negative.SetColorChannels(3);
        const DevelopRenderRequest good = HandRequest();
        dng_color_spec spec(negative, &good.RawInfo.RenderParams.CameraProfile);
        spec.SetWhiteXY(D65_xy_coord());
        // With all multipliers at 1 there is no balance to undo, so no neutral diagonal appears
        // here, unlike in the legacy mode test.
        const dng_matrix k = dng_space_ProPhoto::Get().MatrixFromPCS() * spec.CameraToPCS();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(state.CameraToWorking()[r][c], k[r][c], 1e-12);
        for (int i = 0; i < 65536; i += 101)
            ASSERT_TRUE(state.ExposureTable(0)[i] <= 65535);
    }
    // Two separate ways to have no usable camera colour: a default-constructed profile, and a
    // valid profile on a one-plane picture. Both ignore the request's multipliers and use the
    // identity matrix.
    DevelopRenderRequest invalid = HandRequest();
    invalid.RawInfo.RenderParams.CameraProfile = dng_camera_profile();
    DevelopRenderRequest onePlane = HandRequest();
    onePlane.RawInfo.PlaneCount = 1;
    for (const DevelopRenderRequest* r : {&invalid, &onePlane}) {
        DevelopColorState state;
        ASSERT_TRUE(state.Prepare(CDevelopParams(), *r, nullptr, nullptr, false));
        EXPECT_EQ(state.PlaneMultipliers(), (std::array<double, 4>{1, 1, 1, 1}));
        EXPECT_TRUE(state.CameraToWorking() == dng_identity_matrix(3));
    }
    // A valid build, then an invalid profile: the matrix stays, the multipliers go back to 1.
    DevelopColorState state;
    ASSERT_TRUE(state.Prepare(CDevelopParams(), HandRequest(), nullptr, nullptr, false));
    const dng_matrix built = state.CameraToWorking();
    // A new state gives the identity for this same request, as the loop above shows, so the matrix
    // after an invalid profile depends on what the state built earlier.
    ASSERT_TRUE(state.Prepare(CDevelopParams(), invalid, nullptr, nullptr, false));
    EXPECT_TRUE(state.CameraToWorking() == built);
    EXPECT_EQ(state.PlaneMultipliers()[0], 1.0);
}

TEST_F(ToneTablesTest, AFourPlaneCameraKeepsItsFourthMultiplier) {
    DevelopRenderRequest request = HandRequest({2.0, 1.0, 1.5, 1.2});
    request.RawInfo.PlaneCount = 4;
    dng_matrix four(4, 3);
    const dng_matrix three = FromRows(kStateCamera);
    // The fourth row is half the green row plus 0.1 * c, so it resembles green without being a
    // multiple of it.
    for (std::uint32_t r = 0; r < 4; ++r)
        for (std::uint32_t c = 0; c < 3; ++c)
            four[r][c] = r < 3 ? three[r][c] : 0.5 * three[1][c] + 0.1 * c;
    request.RawInfo.RenderParams.CameraProfile.SetColorMatrix1(four);
    // If the profile were rejected, the state would fall back to multipliers of 1 and the checks
    // below would fail for an unrelated reason.
    ASSERT_TRUE(request.RawInfo.RenderParams.CameraProfile.IsValid(4));
    DevelopColorState state;
    ASSERT_TRUE(state.Prepare(CDevelopParams(), request, nullptr, nullptr, false));
    EXPECT_EQ(state.PlaneMultipliers(), (std::array<double, 4>{2.0, 1.0, 1.5, 1.2}));
    // Three working channels from four camera planes, so code that applies this matrix must not
    // assume it is square.
    ASSERT_EQ(state.CameraToWorking().Rows(), 3u);
    ASSERT_EQ(state.CameraToWorking().Cols(), 4u);
}
