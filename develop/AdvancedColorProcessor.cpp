/*
 * Adjusts hue, saturation, vibrance and brightness of single pixels in one of two ways, chosen by
 * the mode. Mode 0 keeps 256-entry curves and computes each pixel in HSL; the other modes sample a
 * CIECAM02 calculation into lookup tables, which the pixel calls then evaluate.
 * ColorProcessorParams turns develop settings into parameters, Prepare loads them and must return
 * 1 first, and the Apply methods only read the state it left: the bit depth, the channel maximum,
 * the curves and the tables.
 */
#include "develop/AdvancedColorProcessor.h"

#include "develop/ToneRangeWeights.h"
#include "imaging/ColorSpace.h"
#include "imaging/DevelopParams.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"
#include "platform/win/Rect.h"

#include <algorithm>
#include <cmath>
#include <lcms2.h>

// The zeros are neutral: no hue shift and no change of saturation or brightness at any of the 256
// curve entries or 8 bands.
CAdvancedColorProcessorParams::CAdvancedColorProcessorParams()
    : hueCurve(256, 0), saturationCurve(256, 0), brightnessCurve(256, 0), hueSliders(8, 0.0f),
      saturationSliders(8, 0.0f), brightnessSliders(8, 0.0f) {}

// False for parameters of another type. Floats are compared exactly, so the smallest change of a
// slider counts as a difference.
bool CAdvancedColorProcessorParams::Equals(const CFilterParams& other) const {
    const auto* o = dynamic_cast<const CAdvancedColorProcessorParams*>(&other);
    return o != nullptr && CFilterParams::Equals(other) && mode == o->mode &&
           saturation == o->saturation && vibrance == o->vibrance && tintAmount == o->tintAmount &&
           tintHue == o->tintHue && hueCurve == o->hueCurve &&
           saturationCurve == o->saturationCurve && brightnessCurve == o->brightnessCurve &&
           hueSliders == o->hueSliders && saturationSliders == o->saturationSliders &&
           brightnessSliders == o->brightnessSliders;
}

std::unique_ptr<CFilterParams> CAdvancedColorProcessorParams::Clone() const {
    return std::make_unique<CAdvancedColorProcessorParams>(*this);
}

// Spreads eight band values over 256 hues, 360 / 256 = 1.40625 degrees apart. A band has full
// weight on its plateau and fades beyond it as a Gaussian. Example: entry 32 is hue 45, 8 degrees
// past band 1's plateau (10 to 37), so band 1 alone at 1 gives exp(-0.32) = 0.73.
void BuildHueBandCurve(const float bands[8], float curve[256]) {
    static constexpr float kBoundaries[8] = {0, 47, 80, 143, 195, 235, 280, 327};
    struct Plateau {
        float from, to;
        int band;
    };
    // Band 0 lies across hue 0, so it gets two plateaus, one at each end of the scale. The others
    // run from 10 degrees after one boundary to 10 degrees before the next.
    Plateau plateaus[9];
    plateaus[0] = {-33.0f, -10.0f, 0};
    for (int n = 1; n <= 7; ++n)
        plateaus[n] = {kBoundaries[n - 1] + 10.0f, kBoundaries[n] - 10.0f, n};
    plateaus[8] = {337.0f, 360.0f, 0};
    for (int j = 0; j < 256; ++j) {
        const float hue = float(j) * 1.40625f;
        float sum = 0.0f;
        for (const Plateau& p : plateaus) {
            const float a = bands[p.band];
            if (hue >= p.from && hue <= p.to) {
                sum += a;
                continue;
            }
            const float delta = hue < p.from ? p.from - hue : hue - p.to;
            sum += a * std::exp(-0.005f * delta * delta);
        }
        // The two bands that meet at the nearest boundary limit the sum. Without this, overlapping
        // tails would overshoot: with bands 1 and 2 both at 1, hue 45 sums to 0.73 + 0.49 = 1.21
        // and is cut to 1.
        int nearest = 0;
        for (int k = 1; k < 8; ++k)
            if (std::fabs(kBoundaries[k] - hue) < std::fabs(kBoundaries[nearest] - hue))
                nearest = k;
        const float a = bands[nearest];
        const float b = bands[(nearest + 1) % 8];
        curve[j] = std::clamp(sum, std::min(a, b), std::max(a, b));
    }
}

namespace {

constexpr int kRgbNodes = 8;
constexpr int kAmountNodes = 3;

// The CIECAM02 model of the develop's viewing conditions. The library speaks J, C, h; the node
// formula works with the saturation correlate s, converted with the model's own quantities:
// s = 100 sqrt(M / Q), M = C FL^0.25, Q = (4 / c) sqrt(J / 100) (Aw + 4) FL^0.25.
class AppearanceModel {
public:
    // Sets up the library's model, then recomputes FL and the white's response Aw, since the
    // library keeps them behind an opaque handle. The viewing conditions and these formulas must
    // change together; the 0.69 in m_qScale, for instance, is the constant c of the average
    // surround.
    AppearanceModel() {
        cmsViewingConditions vc{};
        vc.whitePoint = {95.047, 100.0, 108.883};
        vc.Yb = 20.0;
        vc.La = 4.0;
        vc.surround = AVG_SURROUND;
        vc.D_value = 1.0;
        m_handle = cmsCIECAM02Init(nullptr, &vc);

        const double la5 = 5.0 * vc.La;
        const double k = 1.0 / (la5 + 1.0);
        const double k4 = k * k * k * k;
        const double fl = 0.2 * k4 * la5 + 0.1 * (1.0 - k4) * (1.0 - k4) * std::cbrt(la5);
        m_fl4 = std::pow(fl, 0.25);
        const double n = vc.Yb / vc.whitePoint.Y;
        const double nbb = 0.725 * std::pow(1.0 / n, 0.2);
        // With full adaptation the white's cone responses are all Y_w; the Hunt-Pointer-Estevez
        // rows then give R' = 1.00001 Y_w, G' = B' = Y_w.
        const auto compress = [fl](double v) {
            const double t = std::pow(fl * v / 100.0, 0.42);
            return 400.0 * t / (27.13 + t) + 0.1;
        };
        const double yw = vc.whitePoint.Y;
        const double aw =
            (2.0 * compress(1.00001 * yw) + compress(yw) + compress(yw) / 20.0 - 0.305) * nbb;
        m_qScale = (4.0 / 0.69) * (aw + 4.0) * m_fl4;
    }
    ~AppearanceModel() {
        if (m_handle != nullptr)
            cmsCIECAM02Done(m_handle);
    }
    // The destructor frees the handle, so a copy would free it twice.
    AppearanceModel(const AppearanceModel&) = delete;
    AppearanceModel& operator=(const AppearanceModel&) = delete;

    bool Valid() const { return m_handle != nullptr; }

    // J, s, h of an XYZ colour.
    void Forward(float x, float y, float z, float& j, float& s, float& h) const {
        const cmsCIEXYZ xyz{x, y, z};
        cmsJCh jch{};
        cmsCIECAM02Forward(m_handle, &xyz, &jch);
        j = float(jch.J);
        h = float(jch.h);
        // Black has Q = 0; its saturation is set to 0 instead of dividing by zero.
        const double q = m_qScale * std::sqrt(std::max(0.0, jch.J) / 100.0);
        s = q > 0.0 ? float(100.0 * std::sqrt(jch.C * m_fl4 / q)) : 0.0f;
    }
    // The XYZ colour of J, s, h.
    void Reverse(float j, float s, float h, float& x, float& y, float& z) const {
        // Q comes from the J passed in, so a colour whose J was changed keeps its saturation s,
        // while its chroma C follows the new brightness.
        const double q = m_qScale * std::sqrt(std::max(0.0f, j) / 100.0);
        const double c = (double(s) / 100.0) * (double(s) / 100.0) * q / m_fl4;
        const cmsJCh jch{j, c, h};
        cmsCIEXYZ xyz{};
        cmsCIECAM02Reverse(m_handle, &jch, &xyz);
        x = float(xyz.X);
        y = float(xyz.Y);
        z = float(xyz.Z);
    }

private:
    cmsHANDLE m_handle = nullptr;
    double m_fl4 = 1.0;
    double m_qScale = 1.0;
};

// The sRGB decoding curve, from 0 .. 1 to linear light.
float Linearise(float v) {
    return v > 0.04045f ? std::pow((v + 0.055f) / 1.055f, 2.4f) : v / 12.92f;
}

std::uint16_t Encode(float v) {
    // clamp lets NaN through, and converting NaN to an integer is undefined, so NaN becomes 0
    // first.
    v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    const float e = v > 0.0031308f ? 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f : 12.92f * v;
    // The 0.5 rounds to nearest; the clamp is needed for 1.0, which would otherwise reach 65535.5.
    return std::uint16_t(std::clamp(e * 65535.0f + 0.5f, 0.0f, 65535.0f));
}

struct HueCurves {
    float hue[256], saturation[256], brightness[256];
};

// Eight values, padded with 0 when the settings gave fewer.
std::array<float, 8> EightBands(const std::vector<float>& values) {
    std::array<float, 8> bands{};
    std::copy_n(values.begin(), std::min<std::size_t>(8, values.size()), bands.begin());
    return bands;
}

// One node: the colour R, G, B (0 .. 1) at local saturation amount `amount`, adjusted.
void ComputeNode(const AppearanceModel& model, const CAdvancedColorProcessorParams& params,
                 const HueCurves& curves, bool blackAndWhite, float r, float g, float b,
                 float amount, std::uint16_t out[3]) {
    // White gets Y = 1 here, while the model's white point has Y = 100, so J is only about 8 for
    // white. The brightness formula below relies on this small range, as it takes powers of 0.1 *
    // j.
    const float lr = Linearise(r), lg = Linearise(g), lb = Linearise(b);
    const float x = 0.4124f * lr + 0.3576f * lg + 0.1805f * lb;
    const float y = 0.2126f * lr + 0.7152f * lg + 0.0722f * lb;
    const float z = 0.0193f * lr + 0.1192f * lg + 0.9505f * lb;
    float j, s, h;
    model.Forward(x, y, z, j, s, h);

    float whole;
    // Turns the model's hue into the curves' hue as a fraction of a circle; 0.9111111 is 328
    // degrees, so h = 32 falls on the curves' zero and h = 212 on 0.5.
    const float o = std::modf(h / 360.0f + 0.9111111f, &whole);
    // Three bell-shaped weights over hue: t peaks at 30 degrees, nw at 324 and p at 270. The form
    // of nw measures the distance around the circle, so it carries on across hue 0.
    const float t = std::exp(-15.0f * (o - 0.083333336f) * (o - 0.083333336f));
    const float nw = std::exp(-15.0f * (0.5f - std::fabs(o - 0.4f)) * (0.5f - std::fabs(o - 0.4f)));
    const float p = std::exp(-15.0f * (o - 0.75f) * (o - 0.75f));
    // Stays 1 up to s = 50, then falls for hues near 270 degrees, reaching 0 at s = 100 on the
    // peak itself. It damps increases only.
    const float protect = 1.0f - p * std::max((s - 50.0f) * 0.02f, 0.0f);

    const float m = amount / 100.0f;
    float d = m + params.saturation;
    // Done before the band's saturation is added, so that part is not damped.
    if (d > 0.0f)
        d *= protect;
    const int bin = std::clamp(int(std::round(o * 255.0f)), 0, 255);
    float q, shift;
    if (!blackAndWhite) {
        q = s * s * curves.brightness[bin] * 0.0001f;
        shift = curves.hue[bin];
        d += curves.saturation[bin];
    } else {
        // Must precede the scaling of s: the brightness bands act on the saturation the colour
        // had, not on that of the tint. Darkening counts double in black and white.
        q = s * s * curves.brightness[bin] * 0.0001f;
        if (q < 0.0f)
            q *= 2.0f;
        s *= params.tintAmount;
        d = m;
        // The 32 undoes the rotation above, so a tint hue of 0 matches the curves' zero.
        h = params.tintHue + 32.0f;
        shift = 0.0f;
    }

    // Greys have q = 0 and keep their brightness. For j = 5, s = 50 and a band of +1, q is 0.25
    // and jOut = 0.5^0.85 * 10 * 2^0.3 = 6.8; a band of -1 gives 2.3.
    float jOut = j;
    if (q > 0.0f)
        jOut = std::pow(0.1f * j, 1.0f - 0.6f * q) * 10.0f * std::pow(2.0f, 1.2f * q);
    else if (q < 0.0f)
        jOut = std::pow(0.1f * j, 1.0f - 0.4f * q * j) * 10.0f * std::pow(2.0f, 0.5f * q * j);

    float k = 0.0f;
    const float v = params.vibrance;
    if (v != 0.0f) {
        // Hues around 324 and 30 degrees respond less to vibrance. At v = 0.5 with protect at 1,
        // the factor is 1.5 for w = 0 but only 1.05 for w = 0.9.
        const float w = std::min(0.9f * nw + 0.4f * t, 0.9f);
        const float factor =
            v > 0.0f ? std::max(1.0f - w, 0.0f) * v * protect + 1.0f
                     : std::max(std::max(1.0f - w / 3.0f, 0.0f) * v * 1.5f + 1.0f, 0.0f);
        k = factor * s - s;
    }
    float l = 0.0f;
    if (d > 0.0f)
        l = (std::max(1.0f - (0.2f * nw + 0.1f * t), 0.0f) * d * 0.5f + 1.0f) * s - s;
    else if (d < 0.0f)
        l = std::max(d + 1.0f, 0.0f) * s - s;
    // Changes in the same direction do not add up, the stronger one wins: 10 and 6 give 10, -10
    // and -6 give -10. Opposite changes do add: 10 and -6 give 4.
    const float change = std::max(std::min(l, k), std::min(std::max(l, k), l + k));

    const float sOut = s + change;
    float xo, yo, zo;
    // A hue band at 1 turns the hue by 45 degrees.
    model.Reverse(jOut, std::max(sOut, 0.0f), h + 45.0f * shift, xo, yo, zo);
    const float ro = 3.2406f * xo - 1.5372f * yo - 0.4986f * zo;
    const float go = -0.9689f * xo + 1.8758f * yo + 0.0415f * zo;
    const float bo = 0.0557f * xo - 0.2040f * yo + 1.0570f * zo;
    out[1] = Encode(go);
    // Without saturation the green value serves all three channels, so the grey is exactly neutral
    // whatever the matrix rounding. The negated test also catches NaN.
    if (!(sOut > 0.0f)) {
        out[0] = out[2] = out[1];
        return;
    }
    out[0] = Encode(ro);
    out[2] = Encode(bo);
}

} // namespace

CAdvancedColorProcessor::CAdvancedColorProcessor()
    : vibranceCurves(std::make_unique<ToneRangeWeights>()) {}

// Defined here because destroying the unique_ptr member needs the complete ToneRangeWeights type.
CAdvancedColorProcessor::~CAdvancedColorProcessor() = default;

// Stores the flags before branching, as PrepareTables reads mode and amountTableFlag. Returns 1 on
// success and 0 on failure.
int CAdvancedColorProcessor::Prepare(const CAdvancedColorProcessorParams& params, int is16Flag,
                                     int /*unused*/, int amountTable) {
    is16 = is16Flag;
    amountTableFlag = amountTable;
    mode = params.mode;
    maximum = is16 ? 65535 : 255;
    return mode == 0 ? PrepareCurves(params) : PrepareTables(params);
}

int CAdvancedColorProcessor::PrepareCurves(const CAdvancedColorProcessorParams& params) {
    saturationPercent = int(params.saturation * 100.0f + 0.5f);
    vibrance = params.vibrance;
    if (vibrance != 0.0f) {
        // The weights are built once and reused. A failed build resets the size to 0, so the next
        // call tries again.
        if (vibranceTableSize != 256) {
            vibranceTableSize = 256;
            vibranceTableSizeF = 256.0f;
            if (!vibranceCurves->Build({50, 50, 85, 85}, 256)) {
                LogWarning("develop", "colour processor: the vibrance curves could not be built");
                vibranceTableSize = 0;
                vibranceTableSizeF = 0.0f;
                return 0;
            }
        }
        // Points into the storage of vibranceCurves, so it must be set anew whenever that is
        // rebuilt.
        vibranceWeights = vibrance < 0.0f ? vibranceCurves->MidtonesThird.data()
                                          : vibranceCurves->Midtones.data();
    }
    // Short curves are padded with 0, which is neutral; entries past 256 are ignored.
    const auto copy = [](const std::vector<int>& from, int* to) {
        std::fill_n(to, 256, 0);
        std::copy_n(from.begin(), std::min<std::size_t>(256, from.size()), to);
    };
    copy(params.hueCurve, hueCurve);
    copy(params.saturationCurve, saturationCurve);
    copy(params.brightnessCurve, brightnessCurve);
    const auto any = [](const int* c) {
        return std::any_of(c, c + 256, [](int v) { return v != 0; });
    };
    curvesUsed = any(hueCurve) || any(saturationCurve) || any(brightnessCurve) ? 1 : 0;
    return 1;
}

// Fills the 8 x 8 x 8 colour table and, if asked for, a second one with a leading amount axis of 3
// nodes. Tables already allocated are reused and overwritten.
int CAdvancedColorProcessor::PrepareTables(const CAdvancedColorProcessorParams& params) {
    if (!rgbTable)
        rgbTable.reset(AllocateColorLut(kRgbNodes, 3, 3, 0));
    if (amountTableFlag && !amountTable) {
        const int nodes[4] = {kAmountNodes, kRgbNodes, kRgbNodes, kRgbNodes};
        amountTable.reset(AllocateColorLutEx(4, nodes, 3, 0));
    }
    if (!rgbTable || (amountTableFlag && !amountTable)) {
        LogWarning("develop", "colour processor: a colour table could not be allocated");
        return 0;
    }
    const AppearanceModel model;
    if (!model.Valid()) {
        LogWarning("develop", "colour processor: the colour appearance model could not be set up");
        return 0;
    }
    HueCurves curves;
    const std::array<float, 8> hue = EightBands(params.hueSliders);
    const std::array<float, 8> saturation = EightBands(params.saturationSliders);
    const std::array<float, 8> brightness = EightBands(params.brightnessSliders);
    BuildHueBandCurve(hue.data(), curves.hue);
    BuildHueBandCurve(saturation.data(), curves.saturation);
    BuildHueBandCurve(brightness.data(), curves.brightness);
    const bool blackAndWhite = mode == 2;

    std::uint16_t* rgb = rgbTable->Samples();
    std::uint16_t* withAmount = amountTable && amountTableFlag ? amountTable->Samples() : nullptr;
    // Each pass of the parallel loop writes only the nodes of its own red index, so the passes
    // share no output.
    rfpar::ForEach(0, kRgbNodes, 1, [&](int i) {
        for (int jg = 0; jg < kRgbNodes; ++jg)
            for (int kb = 0; kb < kRgbNodes; ++kb) {
                const float r = float(i) / 7.0f, g = float(jg) / 7.0f, b = float(kb) / 7.0f;
                // Red varies slowest and blue fastest, with three samples a node: indices 1, 2, 3
                // give ((8 + 2) * 8 + 3) * 3 = 249.
                const std::size_t node = (std::size_t(i * kRgbNodes + jg) * kRgbNodes + kb) * 3;
                ComputeNode(model, params, curves, blackAndWhite, r, g, b, 0.0f, rgb + node);
                if (withAmount == nullptr)
                    continue;
                for (int a = 0; a < kAmountNodes; ++a) {
                    // The amount slices for -100, 0 and 100 lie 1536 samples apart. The middle one
                    // equals the node just computed, so it is copied.
                    std::uint16_t* out =
                        withAmount + std::size_t(a) * kRgbNodes * kRgbNodes * kRgbNodes * 3 + node;
                    if (a == 1)
                        std::copy_n(rgb + node, 3, out);
                    else
                        ComputeNode(model, params, curves, blackAndWhite, r, g, b,
                                    a == 0 ? -100.0f : 100.0f, out);
                }
            }
    });
    if (!RefreshColorLut(*rgbTable) || (withAmount != nullptr && !RefreshColorLut(*amountTable)))
        return 0;
    return 1;
}

namespace {

// The table's 16-bit inputs of one pixel: 16-bit values as they are, 8-bit ones at the middle of
// their 16-bit step.
void TableInputs(int is16, int maximum, int& r, int& g, int& b, std::uint16_t* in) {
    // The arguments are references, so the caller's values are clamped as well.
    r = std::clamp(r, 0, maximum);
    g = std::clamp(g, 0, maximum);
    b = std::clamp(b, 0, maximum);
    const int scale = is16 ? 1 : 256;
    const int offset = is16 ? 0 : 127;
    // For 8 bits, 255 becomes 65407, and the shift by 8 in TableOutputs brings it back to 255. The
    // offset also lets a table value fall slightly short without losing a whole step.
    in[0] = std::uint16_t(r * scale + offset);
    in[1] = std::uint16_t(g * scale + offset);
    in[2] = std::uint16_t(b * scale + offset);
}

void TableOutputs(int is16, const std::uint16_t* out, int& r, int& g, int& b) {
    const int shift = is16 ? 0 : 8;
    r = out[0] >> shift;
    g = out[1] >> shift;
    b = out[2] >> shift;
}

} // namespace

void CAdvancedColorProcessor::ApplyColorTable(int& r, int& g, int& b) const {
    if (!rgbTable)
        return;
    std::uint16_t in[3], out[3];
    TableInputs(is16, maximum, r, g, b, in);
    EvaluateColorLut(*rgbTable, in, out);
    TableOutputs(is16, out, r, g, b);
}

void CAdvancedColorProcessor::ApplyColorTableWithAmount(int& r, int& g, int& b, int amount) const {
    // Amount 0 takes the smaller table, which needs no interpolation along the amount axis.
    if (amount == 0) {
        ApplyColorTable(r, g, b);
        return;
    }
    if (!amountTableFlag || !amountTable)
        return;
    std::uint16_t in[4], out[3];
    // Maps -100 .. 100 onto the first axis: -100 gives 0, 0 would give 32768 and 100 gives 65535,
    // in line with the order of the slices.
    in[0] = std::uint16_t(MulDiv(std::clamp(amount, -100, 100) + 100, 65535, 200));
    TableInputs(is16, maximum, r, g, b, in + 1);
    EvaluateColorLut(*amountTable, in, out);
    TableOutputs(is16, out, r, g, b);
}

// The mode 0 path: finds the pixel's hue, applies saturation, vibrance and hue shift, then
// brightness. The amount is a percentage added to the curve's own.
void CAdvancedColorProcessor::ApplyHslAdjustment(int& r, int& g, int& b, int amount) const {
    r = std::clamp(r, 0, maximum);
    g = std::clamp(g, 0, maximum);
    b = std::clamp(b, 0, maximum);
    float h, s, l;
    if (is16)
        RGBToHSL16(r, g, b, h, s, l);
    else
        RGBToHSL8(r, g, b, h, s, l);
    if (h < 0.0f)
        return;
    const int i = std::clamp(int(std::lround(h * 255.0f)), 0, 255);

    int shift = 0;
    float sNew = s;
    if (curvesUsed || amount != 0) {
        amount += saturationCurve[i];
        shift = hueCurve[i];
        // Cuts and boosts scale differently: -100 removes all saturation, while +64 already
        // doubles it.
        sNew = amount < 0 ? s * (1.0f + float(amount) * 0.01f) : s * (1.0f + float(amount) / 64.0f);
    }
    if (vibrance != 0.0f && vibranceWeights != nullptr) {
        const float v = vibrance * vibranceWeights[i];
        // Raising favours pale colours: with v = 0.5, s = 0.2 is multiplied by 1.8 but s = 0.8
        // only by 1.2.
        if (v > 0.0f)
            sNew *= (1.0f - s) * v * 2.0f + 1.0f;
        else if (v < 0.0f)
            sNew += v * s * 1.2f;
    }

    // Less saturation is made by a mix toward the luma below, at the pixel's own saturation.
    const bool desaturate = s > sNew;
    const float target = desaturate ? std::clamp(sNew, 0.0f, 2.0f) : std::clamp(sNew, 0.0f, 1.0f);
    const float hslSaturation = desaturate ? s : target;
    // A plain desaturation skips the trip through HSL and works on the original channels.
    if (shift != 0 || !desaturate) {
        // The curve counts in 1/256 of a circle: a shift of 64 moves hue 0.1 to -0.15, which wraps
        // to 0.85.
        float hue = h - float(shift) / 256.0f;
        if (hue < 0.0f)
            hue += 1.0f;
        else if (hue > 1.0f)
            hue -= 1.0f;
        hue = std::clamp(hue, 0.0f, 1.0f);
        if (is16) {
            WORD r16, g16, b16;
            HSLToRGB16(hue, hslSaturation, l, r16, g16, b16);
            r = r16, g = g16, b = b16;
        } else {
            BYTE r8, g8, b8;
            HSLToRGB8(hue, hslSaturation, l, r8, g8, b8);
            r = r8, g = g8, b = b8;
        }
    }
    if (desaturate) {
        // s is above 0 here, since s = 0 leaves sNew at 0 and desaturate false. The luma weights
        // 79, 156 and 21 sum to 256 and already contain 1 - w. For w = 0.5, the pixel 200, 100, 50
        // has y = 63 and becomes 163, 113, 88.
        const float w = target / s;
        const int wr = int(std::lround((1.0f - w) * 79.0f));
        const int wg = int(std::lround((1.0f - w) * 156.0f));
        const int wb = int(std::lround((1.0f - w) * 21.0f));
        const int y = (wg * g + wr * r + wb * b) >> 8;
        const auto mix = [&](int v) {
            return std::clamp(int(std::lround(float(v) * w + float(y))), 0, maximum);
        };
        r = mix(r), g = mix(g), b = mix(b);
    }

    const int brightness = brightnessCurve[i];
    if (brightness != 0) {
        // Fades the change toward black and white, where 1 - 0.2 f is close to 0; at l = 0.5 it is
        // 0.87. The factor s leaves greys alone. A curve value of 10 at l = 0.5, s = 1 adds 17 in
        // 8 bits.
        const float f = std::pow(4.8f, 1.04f - 2.6f * std::min(l, 1.0f - l));
        const int d = int(
            std::lround(float(brightness) * (is16 ? 256.0f : 1.0f) * 2.0f * (1.0f - 0.2f * f) * s));
        r = std::clamp(r + d, 0, maximum);
        g = std::clamp(g + d, 0, maximum);
        b = std::clamp(b + d, 0, maximum);
    }
}

// Takes saturation and vibrance in percent. The three settings groups it reads must be present.
CAdvancedColorProcessorParams ColorProcessorParams(const CDevelopParams& params, double saturation,
                                                   double vibrance) {
    const DevelopAdvancedHSL& hsl = *params.AdvancedHSL;
    const DevelopAdvancedBlackAndWhite& bw = *params.AdvancedBlackAndWhite;
    CAdvancedColorProcessorParams cp;
    cp.mode = hsl.Mode;
    // An active black-and-white treatment overrides the mode of the HSL settings.
    if (params.Exposure->Active != 0 && params.Exposure->Treatment == 1)
        cp.mode = 2;
    cp.saturation = float(saturation * 0.01);
    cp.vibrance = float(vibrance * 0.01);
    const auto fractions = [](const auto& values, std::vector<float>& to) {
        to.assign(values.begin(), values.end());
        for (float& v : to)
            v *= 0.01f;
    };
    // When the group for the mode is inactive, its sliders or curves keep their neutral zeros, and
    // saturation and vibrance are still passed on.
    if (cp.mode == 1 && hsl.Active != 0) {
        fractions(hsl.SaturationSliders, cp.saturationSliders);
        fractions(hsl.BrightnessSliders, cp.brightnessSliders);
        fractions(hsl.HueSliders, cp.hueSliders);
    } else if (cp.mode == 2 && bw.Active != 0) {
        fractions(bw.BrightnessBandValues, cp.brightnessSliders);
        cp.tintAmount = float(bw.TintAmount) * 0.01f;
        cp.tintHue = float(bw.TintHue);
    } else if (cp.mode == 0 && hsl.Active != 0) {
        // The curves stay unscaled, because ApplyHslAdjustment divides the integer values itself.
        cp.hueCurve.assign(hsl.HueCurve.begin(), hsl.HueCurve.end());
        cp.saturationCurve.assign(hsl.SaturationCurve.begin(), hsl.SaturationCurve.end());
        cp.brightnessCurve.assign(hsl.BrightnessCurve.begin(), hsl.BrightnessCurve.end());
    }
    return cp;
}
