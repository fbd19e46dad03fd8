/*
 * Produces five pixel-moving effects by inverse mapping: for each output pixel in the processed
 * rows a source position is worked out and read from the input, so no gaps arise. Both Apply
 * methods obtain an output image, check the pixel layout, call the virtual Effect and drop the
 * image when that returns false. Swirl, bulge and shear loop over their band's rows themselves,
 * while the two wave effects only supply a per-pixel formula that WaveRows calls. Except in shear,
 * which tests its range directly, each coordinate goes through SourceOnAxis, which yields an
 * in-range position or reports the pixel as uncovered.
 */
#include "imaging/DistortionEffects.h"

#include "imaging/LibraryFilterSupport.h"
#include "imaging/PixelFormat.h"
#include "imaging/Samplers.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// What a pixel whose source lies outside the input gets: its own coordinate, or nothing.
struct AxisRule {
    bool displace;
    bool keepOutside;
};

// The source coordinate on one axis: moved when displacing, the own coordinate when that lies
// outside and the rule keeps it; false when the pixel is uncovered.
inline bool SourceOnAxis(double moved, int own, int size, const AxisRule& rule, double& out) {
    out = rule.displace ? moved : double(own);
    // The range is tested on the fractional value because a cast to int truncates toward zero and
    // would turn -0.4 into a valid 0. A value that passes truncates to a legal index.
    if (out >= size || out < 0) {
        if (!rule.keepOutside)
            return false;
        out = own;
    }
    return true;
}

inline void PutBackground(BYTE* p, const BgrBytes& bg, int pixelBytes) {
    p[0] = bg.b, p[1] = bg.g, p[2] = bg.r;
    if (pixelBytes == 4)
        p[3] = 255;
}

// Bulge and shear sampling: 0 nearest, 1 the image core's bilinear, any other the bicubic with
// the edge mode off and a black background.
inline void Sample24(const CDIB& in, int interpolation, double x, double y, BYTE* out) {
    const int w = in.GetWidth(), h = in.GetHeight();
    // Nearest sampling truncates, so x = 7.9 reads column 7. The position must already lie in 0 <=
    // x < w and 0 <= y < h, as nothing here checks it before the copy.
    if (interpolation == 0)
        std::memcpy(out, in.GetRow(int(y)) + 3 * std::ptrdiff_t(int(x)), 3);
    else if (interpolation == 1)
        SampleBilinear24(in.GetBits(), in.GetStride(), out, w, h, x, y);
    else
        SampleBicubic24(in.GetBits(), in.GetStride(), out, w, h, x, y, 0, 0);
}

} // namespace

CDIBPtr CSharedBandDistortion::Apply(const CDIBPtr& in, CFilterParams& params) {
    if (!in)
        return CDIBPtr();
    currentInput = in;
    const CDIB& src = in.Deref();
    LibraryFilterOutput out = BandOutputFor(src, params, "distortion effect");
    // The Effect loops step three bytes per pixel through both images, so input and output must
    // each be 24-bit.
    if (out.image && (src.GetBitCount() != 24 || out.image->GetBitCount() != 24)) {
        LogWarning("imaging", "distortion effect kind %d: %d-bit input, 24 bits needed", GetKind(),
                   src.GetBitCount());
        out.image.DropRef();
    }
    // Rows finished before a cancel have already been written; only the returned handle becomes
    // empty.
    if (out.image && !Effect(src, out.image.Deref(), out.firstRow, out.endRow, params))
        out.image.DropRef();
    ReleaseIntermediate();
    return out.image;
}

bool CSwirl::Effect(const CDIB& in, const CDIB& out, int first, int end,
                    const CFilterParams& base) const {
    const auto* p = dynamic_cast<const CSwirlParams*>(&base);
    if (!p)
        return false;
    const int w = in.GetWidth(), h = in.GetHeight();
    // The centre is cut to a whole pixel, which makes the offsets x and y in the loop exact
    // integers.
    const int cxp = int(float(std::clamp(p->centerX, 0, 1000)) * 0.001f * float(w));
    const int cyp = int(float(std::clamp(p->centerY, 0, 1000)) * 0.001f * float(h));
    // The radius is a share of the diagonal: 800 x 600 has a diagonal of 1000, so radius 300
    // reaches 300 pixels.
    const double R =
        std::sqrt(double(h) * h + double(w) * w) * std::clamp(p->radius, 0, 1000) * 0.001;
    const int Rt = int(R);
    const int angle = std::clamp(p->angle, -200, 200);
    const double U = std::abs(angle) * 0.015707963705062868;
    const double falloff = std::clamp(p->falloff, 1, 100);
    const AxisRule ruleX{p->displaceX != 0, p->keepOutside != 0};
    const AxisRule ruleY{p->displaceY != 0, p->keepOutside != 0};
    const BgrBytes bg = BgrOf(p->backgroundColor);
    for (int i = first; i < end; ++i) {
        BYTE* o = out.GetRow(i);
        const int y = i - cyp;
        for (int j = 0; j < w; ++j, o += 3) {
            const int x = j - cxp;
            const double d = std::sqrt(double(x) * x + double(y) * y);
            // Pixels outside the circle are copied unchanged. With R = 0 the test d >= R holds
            // everywhere, so the division d / R further down is never reached with a zero divisor.
            if ((std::abs(x) >= Rt && std::abs(y) >= Rt) || d >= R || angle == 0) {
                std::memcpy(o, in.GetRow(i) + 3 * j, 3);
                continue;
            }
            const double a = std::atan2(double(y), double(x));
            // The weight G is 1 at the centre and sinks to 0 at the rim, so the twist joins the
            // untouched surroundings without a seam. Halfway out with falloff 2 it is cos(pi/4)
            // squared, 0.5, giving half the full turn. Since d < R here, the cosine stays positive
            // and any exponent is valid.
            const double G = std::pow(std::cos(d / R * 1.5707963249999999), falloff);
            // This turns the position that is read, so the visible content turns the opposite way.
            const double turned = angle > 0 ? a + G * U : a - G * U;
            double sx, sy;
            // Adding 0.5 makes the later truncation round to the nearest pixel. When the first
            // axis is uncovered, sy is never set, which is harmless because only the background
            // branch follows.
            if (SourceOnAxis(std::cos(turned) * d + cxp + 0.5, j, w, ruleX, sx) &&
                SourceOnAxis(std::sin(turned) * d + cyp + 0.5, i, h, ruleY, sy))
                std::memcpy(o, in.GetRow(int(sy)) + 3 * std::ptrdiff_t(int(sx)), 3);
            else
                PutBackground(o, bg, 3);
        }
        // Row i counts within the whole image even when a band is processed, hence the full height
        // as the total.
        if (!ReportProgress(base, i, h))
            return false;
    }
    return true;
}

bool CBulge::Effect(const CDIB& in, const CDIB& out, int first, int end,
                    const CFilterParams& base) const {
    const auto* p = dynamic_cast<const CBulgeParams*>(&base);
    if (!p)
        return false;
    const int w = in.GetWidth(), h = in.GetHeight();
    const double cx = p->centerX * 0.001 * w, cy = p->centerY * 0.001 * h;
    const double R = std::sqrt(double(w) * w + double(h) * h) * p->radius * 0.001;
    const double f = std::abs(p->strength * 0.0003);
    // The scale t is chosen so that both curves for P map R onto itself, which keeps the rim
    // continuous. It is not a finite number when radius or strength is 0, but the loop copies all
    // pixels in those cases and never uses it.
    const double t = R / std::log(f * R + 1.0);
    const int Rt = int(R), cxt = int(cx), cyt = int(cy);
    const AxisRule ruleX{p->displaceX != 0, p->keepOutside != 0};
    const AxisRule ruleY{p->displaceY != 0, p->keepOutside != 0};
    const BgrBytes bg = BgrOf(p->backgroundColor);
    for (int i = first; i < end; ++i) {
        BYTE* o = out.GetRow(i);
        for (int j = 0; j < w; ++j, o += 3) {
            const double dx = j - cx, dy = i - cy;
            const double d = std::sqrt(dx * dx + dy * dy);
            if ((std::abs(j - cxt) >= Rt && std::abs(i - cyt) >= Rt) || d >= R ||
                p->strength == 0) {
                std::memcpy(o, in.GetRow(i) + 3 * j, 3);
                continue;
            }
            const double a = std::atan2(dy, dx);
            // P is the distance at which the source is read. With R = 350 and strength 500, f is
            // 0.15 and t about 88; a pixel at distance 175 then reads from about 42, which
            // magnifies the middle. With strength -500 it reads from about 291, which shrinks it.
            const double P = p->strength < 0 ? std::log(d * f + 1.0) * t
                                             : (std::pow(2.7182818, d / t) - 1.0) / f;
            double sx, sy;
            // No 0.5 is added here, as the fractional position goes to the interpolation.
            if (SourceOnAxis(std::cos(a) * P + cx, j, w, ruleX, sx) &&
                SourceOnAxis(std::sin(a) * P + cy, i, h, ruleY, sy))
                Sample24(in, p->interpolation, sx, sy, o);
            else
                PutBackground(o, bg, 3);
        }
        if (!ReportProgress(base, i, h))
            return false;
    }
    return true;
}

bool CShear::Effect(const CDIB& in, const CDIB& out, int first, int end,
                    const CFilterParams& base) const {
    const auto* p = dynamic_cast<const CShearParams*>(&base);
    if (!p)
        return false;
    const int w = in.GetWidth(), h = in.GetHeight();
    const double s = p->slope * 0.003;
    const double z = p->pivot * 0.002 + 1.0;
    // The fixed line: with h = 600, pivot 0 gives row 300, pivot 500 row 600 and pivot -500 row 0.
    const int hp = int(h * 0.5 * z), wp = int(w * 0.5 * z);
    const BgrBytes bg = BgrOf(p->backgroundColor);
    for (int i = first; i < end; ++i) {
        BYTE* o = out.GetRow(i);
        // At slope 30, s is 0.09, so a row 100 above the fixed one reads 9 pixels further along.
        const double shift = (i - hp) * s;
        for (int j = 0; j < w; ++j, o += 3) {
            const double sx = p->vertical ? double(j) : j + shift;
            const double sy = p->vertical ? (j - wp) * s + i : double(i);
            // The shear record has no keepOutside choice, so uncovered pixels are painted with the
            // background.
            if (sx >= w || sx < 0 || sy >= h || sy < 0)
                PutBackground(o, bg, 3);
            else
                Sample24(in, p->interpolation, sx, sy, o);
        }
        if (!ReportProgress(base, i, out.GetHeight()))
            return false;
    }
    return true;
}

CDIBPtr CWaveDistortion::Apply(const CDIBPtr& in, CFilterParams& params) {
    if (!in)
        return CDIBPtr();
    currentInput = in;
    const CDIB& src = in.Deref();
    const int format = src.GetPixelFormat();
    CDIBPtr output = BandOutputFor(src, params, "wave effect").image;
    // WaveRows takes the pixel size from the bit count and treats the first three bytes as colour,
    // which holds for these two layouts.
    if (output && format != PF_BGR24 && format != PF_BGRA32) {
        LogWarning("imaging", "wave effect kind %d: format %d refused", GetKind(), format);
        output.DropRef();
    }
    if (output && !Effect(src, output.Deref(), params))
        output.DropRef();
    ReleaseIntermediate();
    return output;
}

namespace {

// The wave rows: place(j, i, sx, sy, shade) gives the source position and the shade of output
// pixel (j, i), false when it is uncovered.
template <class Place>
bool WaveRows(const CDIB& in, const CDIB& out, const CFilterParams& params, const BgrBytes& bg,
              Place&& place) {
    const int w = in.GetWidth(), h = in.GetHeight();
    const int n = in.GetBitCount() / 8;
    // The callback may run on several rows at once, so place must only read what it captures; the
    // results travel through its reference arguments.
    return RunLibraryRows(h, params, false, [&](int i) {
        BYTE* o = out.GetRow(i);
        for (int j = 0; j < w; ++j, o += n) {
            double sx, sy;
            int shade;
            // On false the position may be unset and must not be used.
            if (!place(j, i, sx, sy, shade)) {
                PutBackground(o, bg, n);
                continue;
            }
            const BYTE* s = in.GetRow(int(sy)) + std::ptrdiff_t(n) * int(sx);
            // Shade is added equally to the three colour bytes and limited, so 250 + 20 stays at
            // 255 instead of wrapping to 14. Alpha is left out of the shading.
            for (int c = 0; c < 3; ++c)
                o[c] = BYTE(std::clamp(s[c] + shade, 0, 255));
            if (n == 4)
                o[3] = s[3];
        }
    });
}

} // namespace

bool CRipple::Effect(const CDIB& in, const CDIB& out, const CFilterParams& base) const {
    const auto* p = dynamic_cast<const CRippleParams*>(&base);
    if (!p)
        return false;
    const int w = in.GetWidth(), h = in.GetHeight();
    const double cx = std::clamp(p->centerX, 0, 1000) * 0.001 * w;
    const double cy = std::clamp(p->centerY, 0, 1000) * 0.001 * h;
    const double D = std::sqrt(double(h) * h + double(w) * w);
    const double A = std::clamp(p->amplitude, 1, 100) * D * 0.002;
    // Wl divides the distance inside a sine, so one full wave spans 2 pi times Wl: a diagonal of
    // 1000 and wavelength 10 give Wl = 4 and waves about 25 pixels apart. The lower limit of 1
    // keeps the divisor above zero.
    const double Wl = std::clamp(p->wavelength, 1, 100) * D * 0.0004;
    const int S = std::clamp(p->shading, 0, 100);
    const AxisRule ruleX{p->displaceX != 0, p->keepOutside != 0};
    const AxisRule ruleY{p->displaceY != 0, p->keepOutside != 0};
    return WaveRows(in, out, base, BgrOf(p->backgroundColor),
                    [&](int j, int i, double& sx, double& sy, int& shade) {
                        const double x = j - cx, y = i - cy;
                        const double a = std::atan2(y, x);
                        const double d = std::sqrt(x * x + y * y);
                        const double v = std::sin(d / Wl);
                        const double moved = d + v * A;
                        // Shading follows the same sine as the displacement: where v is positive
                        // the pixel reads from further out and is darkened, where negative it is
                        // lightened. With S = 50 and v = 0.5 the shade is -25.
                        shade = int(-S * v);
                        return SourceOnAxis(std::cos(a) * moved + cx + 0.5, j, w, ruleX, sx) &&
                               SourceOnAxis(std::sin(a) * moved + cy + 0.5, i, h, ruleY, sy);
                    });
}

bool CRadialWaves::Effect(const CDIB& in, const CDIB& out, const CFilterParams& base) const {
    const auto* p = dynamic_cast<const CRadialWavesParams*>(&base);
    if (!p)
        return false;
    const int w = in.GetWidth(), h = in.GetHeight();
    const float cx = float(p->centerX) * 0.001f * float(w);
    const float cy = float(p->centerY) * 0.001f * float(h);
    const float D = float(std::sqrt(double(h) * h + double(w) * w));
    const float A = float(p->amplitude) * 0.0001f * D;
    // N is the number of waves round the centre, so a larger wavelength means fewer. It must stay
    // a whole number: atan2 jumps from pi to -pi, and only then does sin(N * a) agree on both
    // sides of that line.
    const int N = 500 - p->wavelength;
    const AxisRule ruleX{p->displaceX != 0, p->keepOutside != 0};
    const AxisRule ruleY{p->displaceY != 0, p->keepOutside != 0};
    return WaveRows(in, out, base, BgrOf(p->backgroundColor),
                    [&](int j, int i, double& sx, double& sy, int& shade) {
                        const float x = float(j) - cx, y = float(i) - cy;
                        const double a = std::atan2(double(y), double(x));
                        const double d = std::sqrt(double(x * x) + double(y * y));
                        const double v = std::sin(N * a);
                        // Displacement and shading grow with the distance as a share of the
                        // diagonal, so the centre stays still.
                        const double q = d / D;
                        // The value is truncated twice: shading 50, v = 0.5 and q = 0.3 give -25,
                        // then -7.
                        shade = int(int(-p->shading * v) * q);
                        const double moved = d + A * v * q;
                        const float mx = float(std::cos(a) * moved) + cx + 0.5f;
                        const float my = float(std::sin(a) * moved) + cy + 0.5f;
                        return SourceOnAxis(mx, j, w, ruleX, sx) &&
                               SourceOnAxis(my, i, h, ruleY, sy);
                    });
}
