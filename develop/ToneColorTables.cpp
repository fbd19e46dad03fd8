/*
 * Computes the entries of the tone and colour lookup tables, working on fractions of M and
 * rounding to integers where the table holds them. MakeFillCurve supplies the G and invLnG that
 * ToneTableValue takes, so both must come from the same fill.
 */
#include "develop/ToneColorTables.h"

#include "imaging/ColorSpace.h"
#include "imaging/DevelopParams.h"
#include "imaging/PixelMath.h"
#include "imaging/PixelRotation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

const double kLnHundredth = std::log(0.01);

} // namespace

int ExposureTableValue(int i, bool is8Bit, int colourTableGreen, int M, double highlight,
                       double exposure) {
    double v = double(is8Bit ? colourTableGreen : i) / M;
    // The logarithm term is 0 at v = 0 and 1 at v = 1, so both ends stay put and the middle is
    // darkened: with highlight 1, v = 0.5 becomes about 0.394.
    if (highlight > 0)
        v += (std::log(1 - 0.99 * v) / kLnHundredth - v) * highlight * 0.3;
    if (exposure != 1.0)
        v = LogCurveValue(v, exposure);
    return int(v * M + 0.5);
}

int ToneTableValue(int i, int M, double centre, double white, double black, double contrast,
                   double fill, double G, double invLnG) {
    double v = double(i) / M;
    // Equal white and black would divide by zero, so levels are skipped then. Without contrast the
    // result is not clamped: white 0.8, black 0 and no fill turn i = 255 into 319 for M = 255.
    if (white != black)
        v = (v - black) / (white - black);
    if (contrast != 0) {
        v += ((std::sin((i - centre) * std::numbers::pi / M) + 1) * 0.5 - v) * contrast;
        v = std::clamp(v, 0.0, 1.0);
    }
    // Levels may leave a value below black, which the logarithm must not see; it ends at 0.
    if (fill != 0)
        v = std::log((G - 1) * std::max(v, 0.0) + 1) * invLnG;
    return int(v * M + 0.5);
}

// Dividing by ln G keeps white at 1 while the middle rises: fill 0.5 gives G = 11, which lifts v =
// 0.5 to ln 6 / ln 11, about 0.75.
FillCurve MakeFillCurve(double fill) {
    FillCurve f;
    if (fill > 0) {
        f.G = fill * 20 + 1;
        f.invLnG = 1 / std::log(f.G);
    }
    return f;
}

// The eighth power keeps the shift nearly whole until close to white: 16384 at 0, still 16320 at
// half scale, 0 at M.
std::vector<std::int32_t> BuildProtectionTable(int M) {
    std::vector<std::int32_t> p(std::size_t(M) + 1);
    for (int i = 0; i <= M; ++i)
        p[std::size_t(i)] = std::int32_t(std::lround((1 - std::pow(double(i) / M, 8)) * 16384));
    return p;
}

SplitToneTables BuildSplitToneTables(const CDevelopParams& params, int M) {
    const DevelopSplitTone& st = *params.SplitTone;
    SplitToneTables t;
    const std::size_t n = std::size_t(M) + 1;
    t.shadows.resize(3 * n);
    t.highlights.resize(3 * n);
    const float shadowHue = float(st.ShadowsHue) * (1.0f / 360);
    const float highlightHue = float(st.HighlightsHue) * (1.0f / 360);
    for (std::size_t i = 0; i < n; ++i) {
        const float l = float(double(i) / M);
        std::uint16_t* s = &t.shadows[3 * i];
        std::uint16_t* h = &t.highlights[3 * i];
        // The colours are computed at the picture's own depth, so 8-bit entries stay within 0 ..
        // 255 although the table's type is wider.
        if (M == 65535) {
            WORD c[6];
            HSLToRGB16(shadowHue, 1, l, c[0], c[1], c[2]);
            HSLToRGB16(highlightHue, 1, l, c[3], c[4], c[5]);
            s[0] = c[0], s[1] = c[1], s[2] = c[2], h[0] = c[3], h[1] = c[4], h[2] = c[5];
        } else {
            BYTE c[6];
            HSLToRGB8(shadowHue, 1, l, c[0], c[1], c[2]);
            HSLToRGB8(highlightHue, 1, l, c[3], c[4], c[5]);
            s[0] = c[0], s[1] = c[1], s[2] = c[2], h[0] = c[3], h[1] = c[4], h[2] = c[5];
        }
    }
    // A saturation of 100 gives a mix of 0.75.
    t.shadowMix = float(st.ShadowsSaturation) * 0.0075f;
    t.highlightMix = float(st.HighlightsSaturation) * 0.0075f;

    // Only the distance of the balance from 0 counts here: 0 gives 0.25, and both 25 and -25 give
    // 0.625. The sign is applied below.
    const float centre = std::abs(float(st.Balance + 50) - 50.0f) * 0.02f * 0.75f + 0.25f;
    std::vector<double> w(n);
    FillGaussianToneCurve(centre, 0, 1, 0.216, 1, 0, w.data(), int(n));
    // A balance of 0 or more takes the curve reversed and subtracted from 1, so weights[0] is 1 -
    // w[M]; a negative one uses the curve as it is.
    if (st.Balance >= 0) {
        t.weights.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            t.weights[i] = 1 - w[n - 1 - i];
    } else {
        t.weights = std::move(w);
    }
    return t;
}
