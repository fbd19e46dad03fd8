// A colour chart the test writes as a camera mosaic (the shared DNG writer), read by the RAW
// decoder the program uses, demosaiced by the develop processor and rendered by its colour
// stage with default settings: it lands on the chart, and the output conversion of each known
// profile matches Little CMS 2 converting the same working values.
#include "develop/DevelopProcessor.h"
#include "develop/PageDecoder.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "platform/win/TextConversion.h"
#include "tests/plugins/modules/ModuleTestSupport.h"
#include "tests/support/TestDng.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <vector>

namespace {

// A patch is 10 by 10 pixels, so the chart image is 60 by 40. ForPatchCentres relies on patches
// wider than twice its margin of 3.
constexpr int kPatch = 10;
constexpr int kColumns = 6;
constexpr int kRows = 4;
using Rgb = std::array<double, 3>;

// Linear sRGB (D65) colours of the chart, row by row, each one the camera sees without clipping;
// the last row is grey.
const Rgb kChart[kRows][kColumns] = {
    {{0.45, 0.20, 0.12},
     {0.75, 0.55, 0.45},
     {0.20, 0.30, 0.55},
     {0.25, 0.35, 0.10},
     {0.35, 0.32, 0.70},
     {0.20, 0.70, 0.60}},
    {{0.85, 0.40, 0.05},
     {0.10, 0.15, 0.60},
     {0.75, 0.15, 0.20},
     {0.20, 0.08, 0.25},
     {0.55, 0.75, 0.10},
     {0.75, 0.50, 0.15}},
    {{0.05, 0.05, 0.40},
     {0.10, 0.45, 0.10},
     {0.60, 0.05, 0.05},
     {0.70, 0.65, 0.20},
     {0.70, 0.15, 0.50},
     {0.02, 0.35, 0.55}},
    {{0.85, 0.85, 0.85},
     {0.55, 0.55, 0.55},
     {0.33, 0.33, 0.33},
     {0.18, 0.18, 0.18},
     {0.08, 0.08, 0.08},
     {0.03, 0.03, 0.03}},
};

// Linear sRGB to XYZ (D65), and the camera: XYZ to camera, with crosstalk.
constexpr double kSrgbToXyz[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152,
                                  0.0722, 0.0193, 0.1192, 0.9505};
const testdng::Matrix3 kCamera{0.62, 0.18, -0.08, -0.35, 1.25, 0.12, 0.02, -0.15, 0.55};

// m is a 3 x 3 matrix stored row by row and must point at nine values; v is taken as a column.
Rgb Times(const double* m, const Rgb& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}
// The order matters: the colour goes to XYZ first, because kCamera takes XYZ and not linear sRGB.
Rgb CameraOf(const Rgb& linearSrgb) {
    return Times(kCamera.data(), Times(kSrgbToXyz, linearSrgb));
}
// The camera's response to the D65 white, its largest channel 1.
Rgb Neutral() {
    // White gives XYZ of about (0.9505, 1, 1.089) and camera values of about (0.682, 1.048,
    // 0.468). Divided by the largest, green, the neutral is about (0.651, 1, 0.447).
    const Rgb w = CameraOf({1, 1, 1});
    const double top = std::max({w[0], w[1], w[2]});
    return {w[0] / top, w[1] / top, w[2] / top};
}

// Rows are stored bottom first, so y from the top is turned round here. A pixel is four 16-bit
// samples, hence 4 * x.
WORD* RawAt(const CDIBPtr& dib, int x, int y) {
    return reinterpret_cast<WORD*>(dib->GetRow(dib->GetHeight() - 1 - y)) + 4 * x;
}

// RGB profiles of the four known output spaces (and the working space), with their transfers.
struct Space {
    const char* name;
    const wchar_t* profileName; // the develop settings' name; none for the default sRGB
    cmsCIExyY white;
    cmsCIExyYTRIPLE primaries;
    double gamma; // 0: the sRGB curve
};
const cmsCIExyY kD65{0.3127, 0.3290, 1.0};
const cmsCIExyY kD50{0.3457, 0.3585, 1.0};
const Space kSRGB{"sRGB", nullptr, kD65, {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}}, 0};
const Space kSpaces[] = {
    kSRGB,
    {"Adobe RGB",
     L"AdobeRGB1998.icc",
     kD65,
     {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}},
     2.2},
    {"ColorMatch",
     L"ColorMatchRGB.icc",
     kD50,
     {{0.630, 0.340, 1}, {0.295, 0.605, 1}, {0.150, 0.075, 1}},
     1.8},
    {"ProPhoto",
     L"ProPhoto.icm",
     kD50,
     {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}},
     1.8},
};
// This is the ProPhoto entry, taken by position. Reordering kSpaces changes the source profile of
// the Little CMS comparison.
const Space kWorking = kSpaces[3];

cmsHPROFILE Profile(const Space& s, bool linear = false) {
    // Parametric type 4 takes its values as gamma, a, b, c, d: (a * x + b) ^ gamma from d upwards
    // and c * x below it. An encoded 0.5 becomes about 0.214.
    const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = linear         ? cmsBuildGamma(nullptr, 1.0)
                          : s.gamma == 0 ? cmsBuildParametricToneCurve(nullptr, 4, srgb)
                                         : cmsBuildGamma(nullptr, s.gamma);
    // The same curve serves the three channels. The profile keeps its own copy, so the curve is
    // freed once here, while the caller has to close the returned profile.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&s.white, &s.primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

// A 16-bit RGB transform between two profiles, closed on destruction.
class Transform {
public:
    // Takes over both profiles and closes them even when no transform could be made. A finished
    // Little CMS transform does not need them. The flags keep the library from replacing the exact
    // pipeline with an approximation and from reusing a cached pixel.
    Transform(cmsHPROFILE from, cmsHPROFILE to) {
        m_handle =
            cmsCreateTransform(from, TYPE_RGB_16, to, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC,
                               cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        cmsCloseProfile(from);
        cmsCloseProfile(to);
    }
    ~Transform() {
        if (m_handle)
            cmsDeleteTransform(m_handle);
    }
    // A copy would delete the same handle a second time.
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;
    // Test this before converting a pixel, since the call operator does not check the handle.
    explicit operator bool() const { return m_handle != nullptr; }
    // Reads three samples from in, so a pointer to a four-sample pixel works and its last sample
    // is ignored.
    std::array<WORD, 3> operator()(const WORD* in) const {
        std::array<WORD, 3> out{};
        cmsDoTransform(m_handle, in, out.data(), 1);
        return out;
    }

private:
    cmsHTRANSFORM m_handle = nullptr;
};

// The colour difference is the plain Euclidean distance in Lab, 0 for equal colours.
double Lab(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    // Both in linear sRGB; Lab against D65.
    const auto lab = [](const std::array<double, 3>& rgb) {
        const Rgb xyz = Times(kSrgbToXyz, {rgb[0], rgb[1], rgb[2]});
        const double w[3] = {0.95047, 1.0, 1.08883};
        // The cube root is replaced by a straight line near black, where its slope would grow
        // without bound. Both pieces give 6/29, about 0.207, at the threshold 216/24389.
        const auto f = [](double t) {
            return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
        };
        const double fx = f(xyz[0] / w[0]), fy = f(xyz[1] / w[1]), fz = f(xyz[2] / w[2]);
        return std::array<double, 3>{116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
    };
    const auto la = lab(a), lb = lab(b);
    return std::sqrt((la[0] - lb[0]) * (la[0] - lb[0]) + (la[1] - lb[1]) * (la[1] - lb[1]) +
                     (la[2] - lb[2]) * (la[2] - lb[2]));
}

double SrgbDecode(double v) {
    return v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92;
}

// Chart describes the shot, Decode writes and reads it back, Demosaiced hands the request to the
// processor and interpolates, and Render runs the colour stage on the result.
class RenderColorRawTest : public ModuleTest {
protected:
    void SetUp() override {
        // The base set-up comes first. The DIB factory made next is the one Decode asks for its
        // sensor image.
        ModuleTest::SetUp();
        CreateDIBFactory();
        StartWith(L"ID_QorRaw.apl");
    }

    // The chart through the decoder: the sensor image and the request the page decoder makes.
    CDIBPtr Decode(const testdng::Shot& shot, DevelopRenderRequest& request) {
        // An empty result means that opening, decoding or unpacking failed. The request is filled
        // only when the decoder succeeded and reported raw information.
        std::uint64_t handle = 0;
        ID_PlugIn* decoder = nullptr;
        if (OpenFile("chart.dng", testdng::WriteDng(shot), &handle, &decoder) != 0)
            return CDIBPtr();
        PlugInDecodeParams params{};
        params.flags = kDecodeFullSize;
        PlugInDecodeResult result{};
        DecodedDib dib;
        CDIBPtr sensor;
        if (decoder->PageDecode(handle, &params, &result) == 0 &&
            (result.flags & kDecodeResultRawInfo) != 0) {
            PageDecodeParams settings;
            CopyRawInfo(settings, *result.rawInfo);
            request.IsRaw = 1;
            request.DemosaicEnabled = 1;
            request.RawInfo = settings.rawInfo;
            // Multipliers are copied only when the decoder marks them as present; otherwise the
            // request keeps its own defaults.
            if (result.rawInfo->flags & kRawInfoMultipliers)
                for (int i = 0; i < 4; ++i)
                    request.AsShotMultipliers[std::size_t(i)] = result.rawInfo->multipliers[i];
            // Only four 16-bit samples per pixel are accepted. With another depth the sensor stays
            // empty and the tests stop at their assertion.
            if (ReadDecoded(result.packedDib, dib) == 0 && dib.bits == 64) {
                sensor = GetDIBFactory()->GetDIB(dib.width, dib.height, 64, 0, nullptr, nullptr,
                                                 FALSE, 0);
                for (int y = 0; y < dib.height; ++y)
                    for (int x = 0; x < dib.width; ++x)
                        for (int c = 0; c < 4; ++c)
                            RawAt(sensor, x, y)[c] = WORD(dib.At(x, y, c));
            }
        }
        // Reached after a failed decode too, so an opened handle is closed on each path. The
        // sensor holds its own copy of the samples by now.
        decoder->CloseImage(handle);
        return sensor;
    }

    static testdng::Shot Chart() {
        testdng::Shot shot;
        shot.width = kColumns * kPatch;
        shot.height = kRows * kPatch;
        shot.white = 60000; // fine enough steps for the darkest patch
        shot.colorMatrix1 = kCamera;
        shot.illuminant1 = 21;
        // The scene below divides by the same largest channel, so a grey patch is its grey value
        // times this neutral: 0.85 is recorded as about (0.553, 0.85, 0.380).
        shot.asShotNeutral = Neutral();
        shot.scene = [](int x, int y) {
            // Coordinates past the last patch repeat it instead of reading outside the chart.
            const Rgb camera = CameraOf(
                kChart[std::min(y / kPatch, kRows - 1)][std::min(x / kPatch, kColumns - 1)]);
            const Rgb w = CameraOf({1, 1, 1});
            const double top = std::max({w[0], w[1], w[2]});
            return std::array<double, 3>{std::clamp(camera[0] / top, 0.0, 1.0),
                                         std::clamp(camera[1] / top, 0.0, 1.0),
                                         std::clamp(camera[2] / top, 0.0, 1.0)};
        };
        return shot;
    }

    // The chart demosaiced.
    CDIBPtr Demosaiced(CDevelopProcessor& processor) {
        // The request has to be in the processor before Demosaic. Later Render calls must use the
        // same processor, as its request carries the camera data for the colour stage.
        DevelopRenderRequest request;
        const CDIBPtr sensor = Decode(Chart(), request);
        if (!sensor)
            return CDIBPtr();
        processor.SetRunRequest(request);
        return processor.Demosaic(sensor, sensor->GetBounds(), CDevelopParams(), 1, 1);
    }

    // camera and output switch the two halves of the stage. passThrough is 1 when the source
    // already holds working values, so that exposure is not applied to them.
    static CDIBPtr Render(CDevelopProcessor& p, const CDIBPtr& source, CDevelopParams& params,
                          int passThrough, int camera, int output) {
        return p.RenderColor(source, source->GetBounds(), params, passThrough, 1, camera, output, 0,
                             0, 0, CDIBPtr(), CDIBPtr(), CDIBPtr(), CDIBPtr(), 0, 0, 0);
    }
};

// The centre of each patch, where the demosaic sees one colour.
template <class F>
void ForPatchCentres(F f) {
    // A margin of 3 leaves 4 by 4 pixels of a patch, 16 calls each and 384 for the chart, away
    // from edges where interpolation mixes two patches.
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kColumns; ++col)
            for (int y = row * kPatch + 3; y < row * kPatch + kPatch - 3; ++y)
                for (int x = col * kPatch + 3; x < col * kPatch + kPatch - 3; ++x)
                    f(row, col, x, y);
}

TEST_F(RenderColorRawTest, TheDefaultRenderLandsOnTheChart) {
    CDevelopProcessor processor;
    const CDIBPtr demosaiced = Demosaiced(processor);
    ASSERT_TRUE(demosaiced);
    CDevelopParams params;
    const CDIBPtr out = Render(processor, demosaiced, params, 0, 1, 1);
    ASSERT_TRUE(out);

    // The chart in sRGB, as its encoded values and as the colours the output stands for.
    double squared = 0;
    int samples = 0;
    double worstGrey = 0;
    ForPatchCentres([&](int row, int col, int x, int y) {
        const Rgb& want = kChart[row][col];
        const WORD* got = RawAt(out, x, y);
        std::array<double, 3> have{};
        for (int c = 0; c < 3; ++c) {
            // The chart is linear, so it is encoded before the comparison: 0.18 becomes about
            // 0.461. The smallest chart value, 0.02, is above the threshold, so the power branch
            // serves the whole chart.
            const double encoded = want[std::size_t(c)] > 0.0031308
                                       ? 1.055 * std::pow(want[std::size_t(c)], 1 / 2.4) - 0.055
                                       : 12.92 * want[std::size_t(c)];
            const double d = got[c] - encoded * 65535;
            squared += d * d;
            ++samples;
            have[std::size_t(c)] = SrgbDecode(got[c] / 65535.0);
        }
        // Only the grey row is judged by Lab distance, where a small cast shows as a or b moving
        // off 0. The coloured patches count through the squared error.
        if (row == kRows - 1)
            worstGrey = std::max(worstGrey, Lab(have, {want[0], want[1], want[2]}));
    });
    const double psnr = 10 * std::log10(65535.0 * 65535.0 / (squared / samples));
    // 75 dB corresponds to a root mean square error of about 11.7 levels out of 65535.
    EXPECT_GT(psnr, 75.0);      // 83.8 dB when written
    EXPECT_LT(worstGrey, 0.05); // 0.017 when written

    // The pipeline's two calls give the same picture as one call with both halves.
    const CDIBPtr working = Render(processor, demosaiced, params, 0, 1, 0);
    ASSERT_TRUE(working);
    const CDIBPtr twice = Render(processor, working, params, 1, 0, 1);
    ASSERT_TRUE(twice);
    // Eight bytes per pixel cover the fourth sample as well and leave out row padding. y is the
    // stored row here, counted from the bottom.
    for (int y = 0; y < out->GetHeight(); ++y)
        ASSERT_EQ(std::memcmp(out->GetRow(y), twice->GetRow(y), std::size_t(out->GetWidth()) * 8),
                  0)
            << y;
}

TEST_F(RenderColorRawTest, EachKnownProfileConvertsAsLittleCmsDoes) {
    CDevelopProcessor processor;
    const CDIBPtr demosaiced = Demosaiced(processor);
    ASSERT_TRUE(demosaiced);
    CDevelopParams params;
    const CDIBPtr working = Render(processor, demosaiced, params, 0, 1, 0);
    ASSERT_TRUE(working);
    for (const Space& space : kSpaces) {
        SCOPED_TRACE(space.name);
        CDevelopParams output;
        // A null name leaves the settings at their defaults, which render to sRGB.
        if (space.profileName != nullptr) {
            output.ColorProfile->Active = 1;
            std::wcsncpy(output.ColorProfile->ProfileName.data(), space.profileName,
                         output.ColorProfile->ProfileName.size() - 1);
        }
        const CDIBPtr out = Render(processor, working, output, 1, 0, 1);
        ASSERT_TRUE(out);
        // The source profile has the working space's 1.8 gamma, so the encoded working samples go
        // in as they are. The temporary profiles belong to the transform.
        const Transform lcms(Profile(kWorking), Profile(space));
        ASSERT_TRUE(lcms);
        int worst = 0;
        for (int y = 0; y < out->GetHeight(); ++y)
            for (int x = 0; x < out->GetWidth(); ++x) {
                const std::array<WORD, 3> want = lcms(RawAt(working, x, y));
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(int(RawAt(out, x, y)[c]) - int(want[c])));
            }
        // The limit holds for the worst single sample of the image, patch borders included, and is
        // about 0.06 % of full scale.
        EXPECT_LE(worst, 40); // at most 25 of 65535 when written
    }
}

} // namespace
