/*
 * Simulates a RAW capture of a test card and renders it with a table of looks. The card is made
 * linear, taken through XYZ into camera planes, and described by a request that carries the matrix
 * and white balance used to make them. CameraPlanes fills that request, so it has to run before
 * the loop that gives it to a processor for each look.
 */
#include "tools/filter_gallery/RenderColorTiles.h"

#include "develop/DevelopProcessor.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using Vec3 = std::array<double, 3>;

// XYZ (D65) to the camera's planes: a weak blue and crosstalk.
constexpr double kCamera[9] = {0.62, 0.18, -0.08, -0.35, 1.25, 0.12, 0.02, -0.15, 0.55};
constexpr double kSrgbToXyz[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152,
                                  0.0722, 0.0193, 0.1192, 0.9505};

// Multiplies a 3 x 3 matrix, stored row by row, with a column vector; the two matrices above must
// keep that layout.
Vec3 Times(const double* m, const Vec3& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

double Linear(int v) {
    const double x = v / 255.0;
    // Undoes the sRGB transfer curve: values up to 10 fall on the straight part near black, higher
    // ones on the power curve, and 255 gives 1.
    return x > 0.04045 ? std::pow((x + 0.055) / 1.055, 2.4) : x / 12.92;
}

// The card as the camera would record it: demosaiced 16-bit planes, white at the largest plane's
// full scale, and the request that describes the camera.
CDIBPtr CameraPlanes(const CDIBPtr& card24, DevelopRenderRequest& request) {
    // White comes out as about 0.682, 1.048 and 0.468 in the three planes, so top is 1.048.
    // Dividing by it lets the second plane just reach full scale and leaves the others at about
    // 0.651 and 0.447.
    const Vec3 white = Times(kCamera, Times(kSrgbToXyz, {1, 1, 1}));
    const double top = std::max({white[0], white[1], white[2]});
    const int w = card24->GetWidth(), h = card24->GetHeight();
    CDIBPtr planes = GetDIBFactory()->GetDIB(w, h, 64, 0, nullptr, nullptr, FALSE, 0);
    for (int y = 0; y < h; ++y) {
        const BYTE* from = card24->GetRow(y);
        WORD* to = reinterpret_cast<WORD*>(planes->GetRow(y));
        for (int x = 0; x < w; ++x) {
            // The card's pixels lie in blue, green, red order, while the matrix expects red first,
            // hence the reversed indices.
            const Vec3 camera =
                Times(kCamera, Times(kSrgbToXyz, {Linear(from[3 * x + 2]), Linear(from[3 * x + 1]),
                                                  Linear(from[3 * x])}));
            // The clamp matters below zero too: pure red gives about -0.013 in the third plane,
            // which would wrap to a large value in a WORD.
            for (int c = 0; c < 3; ++c)
                to[4 * x + c] =
                    WORD(std::lround(std::clamp(camera[std::size_t(c)] / top, 0.0, 1.0) * 65535));
            to[4 * x + 3] = 0;
        }
    }
    request.IsRaw = 1;
    request.RawInfo.PlaneCount = 3;
    request.RawInfo.RawWhiteLevel = 65535;
    dng_matrix m(3, 3);
    // A DNG colour matrix maps XYZ to camera space, the same direction as kCamera, so it is copied
    // without inversion.
    for (int i = 0; i < 9; ++i)
        m[i / 3][i % 3] = kCamera[i];
    request.RawInfo.RenderParams.CameraProfile.SetColorMatrix1(m);
    request.RawInfo.RenderParams.CameraProfile.SetCalibrationIlluminant1(21);
    // These factors bring white back to equal planes: about 1.536, 1 and 2.239. The planes
    // themselves stay unbalanced, so the factors must follow any change to kCamera.
    for (int c = 0; c < 3; ++c)
        request.AsShotMultipliers[std::size_t(c)] = top / white[std::size_t(c)];
    return planes;
}

} // namespace

std::vector<std::pair<std::string, CDIBPtr>> RenderColorTiles(const CDIBPtr& card) {
    std::vector<std::pair<std::string, CDIBPtr>> tiles;
    const CDIBPtr card24 = ConvertDIB(card, PF_BGR24);
    DevelopRenderRequest request;
    const CDIBPtr planes = CameraPlanes(card24, request);
    // Shows the planes before white balance, as a reference for the rendered tiles.
    tiles.push_back({"colour stage: the card as camera planes", ConvertDIB(planes, PF_BGR24)});
    const struct {
        const char* label;
        void (*set)(CDevelopParams&);
    } looks[] = {
        {"colour stage: default render", [](CDevelopParams&) {}},
        {"colour stage: exposure -1, highlights 0.8",
         [](CDevelopParams& p) {
             p.Exposure->Active = 1, p.Exposure->Exposure = -1, p.Exposure->HighlightRecovery = 0.8;
         }},
        {"colour stage: fill 0.5, contrast +50",
         [](CDevelopParams& p) {
             p.Exposure->Active = 1, p.Exposure->FillLight = 0.5, p.Exposure->Contrast = 50;
         }},
        {"colour stage: saturation +50, vibrance +40",
         [](CDevelopParams& p) {
             p.Exposure->Active = 1, p.Exposure->Saturation = 50, p.Exposure->Vibrance = 40;
         }},
        {"colour stage: black and white treatment",
         [](CDevelopParams& p) { p.Exposure->Active = 1, p.Exposure->Treatment = 1; }},
        {"colour stage: cross process 0.8",
         [](CDevelopParams& p) { p.Style->Active = 1, p.Style->CrossProcessStrength = 0.8; }},
        {"colour stage: split tone, blue shadows, amber highlights",
         [](CDevelopParams& p) {
             DevelopSplitTone& s = *p.SplitTone;
             s.Active = 1, s.ShadowsHue = 220, s.ShadowsSaturation = 60;
             s.HighlightsHue = 40, s.HighlightsSaturation = 50;
         }},
        {"colour stage: tone curve S, Adobe RGB output",
         [](CDevelopParams& p) {
             DevelopCurves& t = *p.ToneCurves;
             // Node 0 is not set here and keeps its default. The others lower 0.25 to 0.18 and
             // raise 0.75 to 0.85, which makes the S shape.
             t.Active = 1, t.RGB.NodeCount = 4;
             t.RGB.NodesX[1] = 0.25, t.RGB.NodesY[1] = 0.18;
             t.RGB.NodesX[2] = 0.75, t.RGB.NodesY[2] = 0.85;
             t.RGB.NodesX[3] = 1.0, t.RGB.NodesY[3] = 1.0;
             p.ColorProfile->Active = 1;
             const wchar_t name[] = L"AdobeRGB1998.icc";
             // The range includes the terminating zero, so ProfileName needs room for 17
             // characters.
             std::copy(std::begin(name), std::end(name), p.ColorProfile->ProfileName.begin());
         }},
    };
    for (const auto& look : looks) {
        // Processor and settings are new for each look, so no look inherits fields that an earlier
        // one switched on.
        CDevelopProcessor processor;
        processor.SetRunRequest(request);
        CDevelopParams settings;
        look.set(settings);
        const CDIBPtr out =
            processor.RenderColor(planes, planes->GetBounds(), settings, 0, 1, 1, 1, 0, 0, 0,
                                  CDIBPtr(), CDIBPtr(), CDIBPtr(), CDIBPtr(), 0, 0, 0);
        tiles.push_back({look.label, out ? ConvertDIB(out, PF_BGR24) : CDIBPtr()});
    }
    return tiles;
}
