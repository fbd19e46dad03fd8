// Built with -frounding-math: every row runs with the rounding mode toward -infinity, so that
// the conversions that round (lrint, lrintf, and those inside the samplers) floor, and no float
// operation may be folded or moved across the switch.
#include "imaging/DistortionCorrection.h"

#include "imaging/ColorSpace.h"
#include "imaging/Convolution.h"
#include "imaging/DIBFactory.h"
#include "imaging/GaussianBlur.h"
#include "imaging/LibraryFilterSupport.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "imaging/PixelMath.h"
#include "imaging/Samplers.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// Rounds toward -infinity while it lives (one row), then to nearest again.
class DownwardRounding {
public:
    // The rounding mode belongs to the thread that sets it, so each worker needs an instance of
    // its own; CorrectRow builds one per row.
    DownwardRounding() { std::fesetround(FE_DOWNWARD); }
    // Sets round-to-nearest outright instead of restoring the mode found before, so an instance
    // nested in another would end the outer one's downward rounding early.
    ~DownwardRounding() { std::fesetround(FE_TONEAREST); }
    DownwardRounding(const DownwardRounding&) = delete;
    DownwardRounding& operator=(const DownwardRounding&) = delete;
};

// In the row's rounding mode: the floor.
inline int RoundInMode(double v) {
    // lrint follows the current mode: 2.7 gives 2 and -0.2 gives -1 while a DownwardRounding
    // lives, but 3 and 0 without one.
    return int(std::lrint(v));
}

// Turns the integer amount into the coefficient k. An amount of 50 gives 0.5 in mode 0, -0.5 in
// mode 1 and about 1.571 in the arctangent mode. The default takes every other mode, so callers
// check for 0 to 2 first.
double ModelFactor(int amount, int amountMode) {
    switch (amountMode) {
    case 0:
        return amount * 0.01;
    case 1:
        return -amount * 0.01;
    default:
        return amount * 0.0314159265;
    }
}

// Where a sample of each colour comes from, in input coordinates.
struct ChannelPositions {
    double x[3]; // red, green, blue
    double y[3];
};

// Sample offsets of red, green, blue and alpha in a pixel of the format.
struct PixelLayout {
    // Counted in samples, not bytes: a 64-bit pixel has 4 samples of 2 bytes each.
    int samples;
    int red, green, blue, alpha; // -1: none
};

// Gray points all three colours at its single sample, so code that indexes by colour still works.
// The 24-bit and 32-bit formats store blue first, the 64-bit one red first.
PixelLayout LayoutOf(int bitCount) {
    switch (bitCount) {
    case 8:
        return {1, 0, 0, 0, -1};
    case 24:
        return {3, 2, 1, 0, -1};
    case 32:
        return {4, 2, 1, 0, 3};
    default:
        return {4, 0, 1, 2, 3};
    }
}

// The values one run shares between its rows; read-only while the rows run.
struct CorrectionRun {
    const CDistortionCorrectionParams* p = nullptr;
    int w = 0, h = 0, bits = 0;
    // Wr and Hr are the size of the whole picture, of which the input may be just a region; sl and
    // rowOffset are the input's left column and first row inside it. They equal the input's size
    // and 0 when no region is used.
    double Wr = 0, Hr = 0, sl = 0, rowOffset = 0; // rowOffset = Hr - sb
    // cx and cy give the lens centre in whole-picture coordinates, cxi and cyi the same point in
    // input coordinates. D is the whole picture's diagonal, which normalises radii, and F is the
    // inverse of the zoom.
    double cx = 0, cy = 0, cxi = 0, cyi = 0, D = 0, F = 1, k = 0, Rs = 1, Bs = 1;
    int model = 0;
    bool radial = false, lens = false, lensPerChannel = false, fringeScaling = false;
    int lensValues = 2; // floats the lens model writes a pixel
    bool fringe = false, perChannelSampling = false, smoothing = false, sampleUncovered = false;
    // The last valid index of table, which therefore holds n + 1 entries.
    int n = 0;
    int stride = 0;
    std::vector<float> table;
    // Borrowed pointers into the input's pixels, so the input must outlive the run.
    std::vector<const BYTE*> rows;
    std::vector<const WORD*> wordRows;
    // One background pixel in the sample order of the format; 8 bytes hold the widest one, 64-bit.
    BYTE background[8] = {};
    DWORD fill32 = 0;
    UINT64 fill64 = 0;
    // The fringe step's values.
    const CDIB* edgeMap = nullptr;
    const std::array<float, 256>* hueCurve = nullptr;
    float strength = 0;
    double targetHue = 0.8;
};

// f = table[floor(n r)] / r: the radial scale of a normalised radius.
inline double RadialScale(const CorrectionRun& run, double r) {
    // Also true for a NaN. At the centre the division below would be 0 / 0, and a scale of 1 keeps
    // the point in place.
    if (!(r > 0))
        return 1.0;
    // The row's rounding mode makes lrintf floor here. With n = 5000, a radius of 0.25 reads entry
    // 1250.
    const int index = std::clamp(int(std::lrintf(float(double(run.n) * r))), 0, run.n);
    return run.table[std::size_t(index)] / r;
}

// Inverse mapping: from an output pixel to the input position of each colour. The optional lens
// model comes first, then the zoom, then the radial model or the colour scales, with the last
// steps measured from the lens centre.
ChannelPositions MapPixel(const CorrectionRun& run, int x, int y, const float* lensValues) {
    ChannelPositions q{{double(x), double(x), double(x)}, {double(y), double(y), double(y)}};
    if (lensValues) {
        // The lens model answers in whole-picture coordinates, and the offset brings them to input
        // coordinates, which the code below expects. A negative answer becomes input coordinate 0.
        const auto toInput = [&](float v, double offset) { return v < 0 ? 0.0 : v - offset; };
        for (int c = 0; c < 3; ++c) {
            // A model that maps each channel gives green second when one place serves all.
            const float* pair = run.lensPerChannel    ? lensValues + 2 * c
                                : run.lensValues == 6 ? lensValues + 2
                                                      : lensValues;
            q.x[c] = toInput(pair[0], run.sl);
            q.y[c] = toInput(pair[1], run.rowOffset);
        }
    }
    double dx[3], dy[3];
    for (int c = 0; c < 3; ++c) {
        // A zoom of 200 gives F = 0.5: neighbouring output pixels lie half an input pixel apart,
        // which enlarges the picture.
        dx[c] = ((run.sl + q.x[c]) - run.cx) * run.F;
        dy[c] = (run.rowOffset + q.y[c] - run.cy) * run.F;
    }
    ChannelPositions out;
    if (run.model == 2) {
        // The zoom factor is applied a second time in this model.
        const double ex = dx[1] * run.F, ey = dy[1] * run.F;
        // The radius is measured against the picture's width here, not its diagonal as in the
        // cubic models, and the three colours share green's position.
        const double r = std::sqrt(ex * ex + ey * ey) * run.k / run.Wr;
        // atan(r) / r tends to 1 at the centre, where the division itself would be 0 / 0.
        const double g = r == 0 ? 1.0 : std::atan(r) / r;
        for (int c = 0; c < 3; ++c) {
            out.x[c] = run.cxi + ex * g;
            out.y[c] = run.cyi + ey * g;
        }
        return out;
    }
    // Radii are capped at 1 because the table ends there. Beyond the diagonal the scale stays that
    // of radius 1 while dx and dy go on growing, so positions continue in a straight line outward.
    if (!run.perChannelSampling) {
        // One position serves the three channels: the same arithmetic as below on green.
        const double f =
            run.radial
                ? RadialScale(run, std::min(std::sqrt(dx[1] * dx[1] + dy[1] * dy[1]) / run.D, 1.0))
                : 1.0;
        const double px = run.cxi + dx[1] * f, py = run.cyi + dy[1] * f;
        return ChannelPositions{{px, px, px}, {py, py, py}};
    }
    // Green is the reference; red and blue are stretched or shrunk about the lens centre relative
    // to it.
    const double scale[3] = {run.Rs, 1.0, run.Bs};
    if (run.radial) {
        double r[3];
        r[1] = std::sqrt(dx[1] * dx[1] + dy[1] * dy[1]) / run.D;
        // Red and blue derive from green's radius before it is capped, which is why r[1] is
        // limited only after this loop.
        for (const int c : {0, 2}) {
            // When the lens model places each colour by itself, the colour's own distance counts;
            // otherwise the three distances are equal and green's is scaled.
            r[c] = run.lensPerChannel ? std::sqrt(dx[c] * dx[c] + dy[c] * dy[c]) / run.D * scale[c]
                                      : scale[c] * r[1];
            // A colour pushed past the table's end borrows green's radius. With Rs = 1.008 and
            // green at 0.999, red would be at about 1.007 and uses 0.999 instead; its offset still
            // carries the 1.008 below.
            if (r[c] > 1)
                r[c] = std::min(r[1], 1.0);
        }
        r[1] = std::min(r[1], 1.0);
        for (int c = 0; c < 3; ++c) {
            const double f = RadialScale(run, r[c]);
            // The colour's scale acts twice: in the radius that picks f, and here on the offset
            // itself.
            out.x[c] = run.cxi + scale[c] * dx[c] * f;
            out.y[c] = run.cyi + scale[c] * dy[c] * f;
        }
        return out;
    }
    for (int c = 0; c < 3; ++c) {
        out.x[c] = run.cxi + scale[c] * dx[c];
        out.y[c] = run.cyi + scale[c] * dy[c];
    }
    return out;
}

// False when a coordinate lies outside (or is not a number) and the pixel is uncovered; with
// keepSourceOutside the axis takes the pixel's own coordinate instead.
bool Bound(double (&v)[3], int limit, int own, bool keepOutside) {
    // Written as a negated range test so that a NaN, for which each comparison is false, counts as
    // outside.
    for (const double c : v)
        if (!(c >= 0 && c < limit)) {
            if (!keepOutside)
                return false;
            // One colour outside moves all three to the pixel's own coordinate, so they stay
            // together on this axis. The other axis is decided by its own call.
            v[0] = v[1] = v[2] = own;
            return true;
        }
    return true;
}

template <typename T>
void CopyPixel(T* out, const T* from, int samples) {
    std::copy(from, from + samples, out);
}

// T must match the depth, WORD for 64-bit and BYTE for the others, because the row is
// reinterpreted and indexed in samples.
template <typename T>
const T* PixelAt(const CorrectionRun& run, int x, int y) {
    const PixelLayout l = LayoutOf(run.bits);
    // Clamping repeats the border pixel for positions outside the input.
    x = std::clamp(x, 0, run.w - 1);
    y = std::clamp(y, 0, run.h - 1);
    return reinterpret_cast<const T*>(run.rows[std::size_t(y)]) + std::size_t(x) * l.samples;
}

template <typename T>
void SampleNearest(const CorrectionRun& run, const ChannelPositions& q, T* out) {
    const PixelLayout l = LayoutOf(run.bits);
    const T* g = PixelAt<T>(run, RoundInMode(q.x[1]), RoundInMode(q.y[1]));
    // The whole pixel is taken at green's position, so alpha comes from there too; red and blue
    // are then replaced from their own places.
    CopyPixel(out, g, l.samples);
    if (run.perChannelSampling) {
        out[l.red] = PixelAt<T>(run, RoundInMode(q.x[0]), RoundInMode(q.y[0]))[l.red];
        out[l.blue] = PixelAt<T>(run, RoundInMode(q.x[2]), RoundInMode(q.y[2]))[l.blue];
    }
}

// More than this outside, every bicubic tap is the fill.
constexpr double kTapReach = 3.0;

bool FarOutside(const CorrectionRun& run, double x, double y) {
    return !(x > -kTapReach && x < run.w + kTapReach && y > -kTapReach && y < run.h + kTapReach);
}

// Picks the sampler by interpolation (0 nearest, 1 bilinear, anything else bicubic), by depth, and
// by whether the colours have separate positions. It has to run inside DownwardRounding, as the
// samplers' conversions depend on it.
template <typename T>
void Sample(const CorrectionRun& run, const ChannelPositions& q, T* out) {
    const int interpolation = run.p->interpolation;
    if (interpolation == 0)
        return SampleNearest(run, q, out);
    const int w = run.w, h = run.h;
    // Some samplers take the first row and a stride, others the row pointers; both describe the
    // same input.
    const BYTE* bits = run.rows[0];
    const int stride = run.stride;
    const double xr = q.x[0], yr = q.y[0], xg = q.x[1], yg = q.y[1], xb = q.x[2], yb = q.y[2];
    BYTE* o8 = reinterpret_cast<BYTE*>(out);
    WORD* o16 = reinterpret_cast<WORD*>(out);
    if (interpolation == 1) {
        switch (run.bits) {
        case 64:
            // Mind the order of the positions: the bilinear samplers take red, blue, green,
            // whereas the bicubic per-channel ones below take green, red, blue. Since all are
            // doubles, a swap would compile silently.
            return SampleBilinearPerChannel64(run.wordRows.data(), o16, w, h, xr, yr, xb, yb, xg,
                                              yg);
        case 32:
            return SampleBilinearPerChannel32(run.rows.data(), o8, w, h, xr, yr, xb, yb, xg, yg);
        case 24:
            if (run.perChannelSampling)
                return SampleBilinearPerChannel24(run.rows.data(), o8, w, h, xr, yr, xb, yb, xg,
                                                  yg);
            return SampleQuarterPixel24(bits, stride, o8, w, h, xg, yg);
        default:
            // Gray always arrives with a single position, because Apply switches off the colour
            // scaling and the per-channel lens for it.
            return SampleQuarterPixel8(bits, stride, o8, w, h, xg, yg);
        }
    }
    // With smoothing, taps beyond the border take the background colour, so the picture's edge
    // blends into it.
    const int extend = run.smoothing ? 1 : 0;
    const COLORREF colour = run.p->backgroundColor;
    // Far outside (or not a number) every tap is the fill: no position reaches the samplers'
    // integer conversions.
    if (extend &&
        (FarOutside(run, xg, yg) ||
         (run.perChannelSampling && (FarOutside(run, xr, yr) || FarOutside(run, xb, yb))))) {
        // The background is kept as raw bytes, hence a length of sample size times sample count: 8
        // for a 64-bit pixel, 3 for a 24-bit one.
        std::copy(run.background, run.background + sizeof(T) * LayoutOf(run.bits).samples, o8);
        return;
    }
    if (run.perChannelSampling) {
        switch (run.bits) {
        case 64:
            return SampleBicubicPerChannel64(run.wordRows.data(), o16, w, h, xg, yg, xr, yr, xb, yb,
                                             extend, colour);
        case 32:
            return SampleBicubicPerChannel32(run.rows.data(), o8, w, h, xg, yg, xr, yr, xb, yb,
                                             extend, colour);
        default:
            // Only 24-bit input can reach this default: gray never samples per channel.
            return SampleBicubicPerChannel24(bits, stride, o8, w, h, xg, yg, xr, yr, xb, yb, extend,
                                             colour);
        }
    }
    switch (run.bits) {
    case 8:
        return SampleBicubic8(bits, stride, o8, w, h, xg, yg, extend, run.background[0]);
    case 24:
        return SampleBicubic24(bits, stride, o8, w, h, xg, yg, extend, colour);
    default:
        break;
    }
    // The four tap rows are r - 1 to r + 2, clamped to the input. For yg = 0.4, r is 0 and the
    // rows are 0, 0, 1 and 2. The clamp hides which taps lie outside, so r itself is passed on
    // along with the fill.
    const int r = RoundInMode(yg);
    const BYTE* taps[4];
    for (int i = 0; i < 4; ++i)
        taps[i] = run.rows[std::size_t(std::clamp(r - 1 + i, 0, h - 1))];
    if (run.bits == 32)
        SampleBicubic32(taps, o8, w, h, xg, yg, r, extend, run.fill32, 0);
    else
        SampleBicubic64(reinterpret_cast<const WORD* const*>(taps), o16, w, h, xg, yg, r, extend,
                        run.fill64, 0);
}

// Lowers the saturation of a pixel near the fringe hue by the edge strength at (xG, yG).
template <typename T>
void FringeStep(const CorrectionRun& run, double xG, double yG, T* px) {
    const CDistortionCorrectionParams& p = *run.p;
    const CDIB& map = *run.edgeMap;
    // The map is made from the input, so the sampled position, not the output pixel, selects the
    // edge value.
    const int ex = std::clamp(RoundInMode(xG), 0, map.GetWidth() - 1);
    const int ey = std::clamp(RoundInMode(yG), 0, map.GetHeight() - 1);
    const int e = map.GetRow(ey)[ex];
    // The larger factor follows the gains flag alone, whatever the depth; the gains themselves are
    // applied to 16-bit samples only.
    const int weight = e * (p.useChannelGains ? 16 : 2);
    // Away from edges the pixel is left exactly as sampled, without a round trip through HSL.
    if (weight == 0)
        return;
    const PixelLayout l = LayoutOf(run.bits);
    constexpr bool kWide = sizeof(T) == 2;
    const bool gains = kWide && p.useChannelGains;
    const int r0 = px[l.red], g0 = px[l.green], b0 = px[l.blue];
    int r = r0, g = g0, b = b0;
    if (gains) {
        const auto gained = [&](int v, std::size_t i) {
            // A missing gain counts as 0, which makes the gained channel 0; the step back further
            // down then keeps that channel's old value.
            const double m = i < p.channelGains.size() ? p.channelGains[i] : 0.0;
            return int(std::floor(float(v * m)));
        };
        r = gained(r0, 0);
        g = gained(g0, 1);
        b = gained(b0, 2);
    }
    float hue, saturation, lightness;
    if constexpr (kWide)
        RGBToHSL16(r, g, b, hue, saturation, lightness);
    else
        RGBToHSL8(r, g, b, hue, saturation, lightness);
    // An exact match gives 128, the peak of the curve, and distance lowers the index. A hue of 0.7
    // against a target of 0.8 gives 128 - 12.8, cut to 115.
    const int i = int(128.0 - std::fabs(double(hue) - run.targetHue) * 128.0);
    if (i < 0)
        return;
    const float closeness = (*run.hueCurve)[std::size_t(std::min(i, 255))];
    // Drops hues that are too far off. By the curve's formula, an index of 111 gives about 0.105
    // and passes, while 110 gives about 0.08 and is left alone.
    if (!(closeness > 0.1f))
        return;
    // 0.00390625 is 1/256. With an edge value of 128 and factor 2 the weight is 256, so closeness
    // 1 and strength 0.5 halve the saturation. Strong edges can push the factor below 0, and the
    // clamp then yields gray.
    const float s = std::clamp(
        (1.0f - float(weight) * closeness * run.strength * 0.00390625f) * saturation, 0.0f, 1.0f);
    T nr, ng, nb;
    if constexpr (kWide)
        HSLToRGB16(hue, s, lightness, nr, ng, nb);
    else
        HSLToRGB8(hue, s, lightness, nr, ng, nb);
    if (!gains) {
        px[l.red] = nr;
        px[l.green] = ng;
        px[l.blue] = nb;
        return;
    }
    // The channel ratios of the gained pixel carried back to the pixel before the step; a
    // ratio that would divide by zero keeps the channel as it was.
    const auto back = [&](int h, int gained, int before) -> T {
        if (gained == 0 || ng == 0)
            return T(before);
        // Applies the change of the channel's ratio to green. With a new red of 100, gained red
        // 200, gained and new green both 100 and an old red of 150, the result is 100 / 200 * 100
        // / 100 * 150 = 75.
        const double v = std::trunc(double(h) / gained * g / ng * before);
        // A small new green can carry the quotient past 16 bits, so it is limited before the
        // conversion.
        return T(std::clamp(v, 0.0, 65535.0));
    };
    px[l.red] = back(nr, r, r0);
    px[l.blue] = back(nb, b, b0);
    // Green is the anchor of the ratios and keeps its value from before the step.
    px[l.green] = T(g0);
}

// The one position of every pixel of row y when neither a lens model nor per-channel sampling
// takes part: MapPixel's arithmetic, in a loop of its own over the row.
void OnePositionRow(const CorrectionRun& run, int y, double* xs, double* ys) {
    // This must stay in step with MapPixel's single-position branch: a change to the arithmetic
    // there has to be repeated here, or pictures would differ by which path they take.
    const double dy = (run.rowOffset + y - run.cy) * run.F;
    for (int x = 0; x < run.w; ++x) {
        const double dx = ((run.sl + x) - run.cx) * run.F;
        const double f = run.radial
                             ? RadialScale(run, std::min(std::sqrt(dx * dx + dy * dy) / run.D, 1.0))
                             : 1.0;
        xs[x] = run.cxi + dx * f;
        ys[x] = run.cyi + dy * f;
    }
}

inline bool OnePositionRows(const CorrectionRun& run) {
    // The arctangent model is excluded because its mapping exists only in MapPixel.
    return !run.lens && !run.perChannelSampling && run.model != 2;
}

template <typename T>
void CorrectRow(const CorrectionRun& run, const CDIB& out, int y, float* lensBuffer,
                double* rowPositions) {
    // Declared first so that the lens mapping, the table lookups and the samplers all run rounding
    // downward. It ends with the row, so progress reports run in the normal mode again.
    const DownwardRounding rounding;
    const PixelLayout l = LayoutOf(run.bits);
    if (run.lens)
        run.p->lensModel.Get()->MapRun(run.sl, y + run.rowOffset, run.w, 1, lensBuffer);
    const bool onePosition = OnePositionRows(run);
    // The buffer's first w values are the x positions, the next w the y positions.
    if (onePosition)
        OnePositionRow(run, y, rowPositions, rowPositions + run.w);
    const int valuesPerPixel = run.lensValues;
    T* dst = reinterpret_cast<T*>(out.GetRow(y));
    const bool keepOutside = run.p->keepSourceOutside != 0;
    for (int x = 0; x < run.w; ++x) {
        T* px = dst + std::size_t(x) * l.samples;
        ChannelPositions q;
        if (onePosition) {
            const double qx = rowPositions[x], qy = rowPositions[run.w + x];
            q = ChannelPositions{{qx, qx, qx}, {qy, qy, qy}};
        } else {
            q = MapPixel(run, x, y,
                         run.lens ? lensBuffer + std::size_t(x) * valuesPerPixel : nullptr);
        }
        // If x fails, the y test is skipped and q.y may still lie outside; Sample copes with that,
        // since an uncovered pixel reaches it only with smoothing on.
        const bool covered = Bound(q.x, run.w, x, keepOutside) && Bound(q.y, run.h, y, keepOutside);
        // Without smoothed bicubic sampling, an uncovered pixel becomes plain background, giving a
        // hard edge.
        if (!covered && !run.sampleUncovered) {
            std::copy(run.background, run.background + sizeof(T) * l.samples,
                      reinterpret_cast<BYTE*>(px));
            continue;
        }
        Sample(run, q, px);
        // An uncovered pixel is at least partly background, so no edge value belongs to it.
        if (run.fringe && covered)
            FringeStep(run, q.x[1], q.y[1], px);
    }
}

void FillBackground(CorrectionRun& run) {
    const CDistortionCorrectionParams& p = *run.p;
    // A COLORREF holds red in its lowest byte, then green, then blue.
    const BYTE r = BYTE(p.backgroundColor & 0xFF), g = BYTE((p.backgroundColor >> 8) & 0xFF),
               b = BYTE((p.backgroundColor >> 16) & 0xFF);
    const bool clear = p.transparentBackground != 0;
    switch (run.bits) {
    case 64: {
        // Multiplying by 256 takes 255 to 65280, not to 65535; opaque alpha does use 65535.
        const WORD words[4] = {WORD(r * 256), WORD(g * 256), WORD(b * 256),
                               WORD(clear ? 0 : 65535)};
        std::memcpy(run.background, words, sizeof words);
        // Packs the same four words with red lowest, which matches their order in memory on a
        // little-endian machine.
        run.fill64 = UINT64(words[0]) | UINT64(words[1]) << 16 | UINT64(words[2]) << 32 |
                     UINT64(words[3]) << 48;
        break;
    }
    case 32:
        run.background[0] = b;
        run.background[1] = g;
        run.background[2] = r;
        run.background[3] = clear ? 0 : 255;
        run.fill32 = DWORD(b) | DWORD(g) << 8 | DWORD(r) << 16 | DWORD(run.background[3]) << 24;
        break;
    case 24:
        run.background[0] = b;
        run.background[1] = g;
        run.background[2] = r;
        break;
    default:
        // A plain average without luminance weights: pure red becomes 85.
        run.background[0] = BYTE((r + g + b) / 3);
        break;
    }
}

// The table of t(i / n) for i = 0 .. n. Where the cubic has no positive root (k < 0 past the
// curve's maximum) the entry is the radius of that maximum, so that the picture folds at its
// edge instead of being sampled from the far side of the centre.
std::vector<float> RadialTable(double k, int n) {
    std::vector<float> table(std::size_t(n) + 1);
    // The curve t + k t^3 peaks where 1 + 3 k t^2 = 0. For k = -0.5 that is t = 0.816, where the
    // curve reaches 0.544; table entries for larger radii all take 0.816.
    const double fold = k < 0 ? 1.0 / std::sqrt(3.0 * std::fabs(k)) : 0.0;
    for (int i = 0; i <= n; ++i) {
        const double r = double(i) / n;
        double t = SolveDistortionCubic(k, r);
        // Entry 0 is exempt, as its root belongs at the centre and is not a sign of folding.
        if (r > 0 && !(t > 0))
            t = fold;
        table[std::size_t(i)] = float(t);
    }
    return table;
}

} // namespace

CDistortionCorrection::CDistortionCorrection() {
    supportedFormats = {PF_GRAY8, PF_BGR24, PF_BGRA32, PF_RGBA64};
    alphaMode = 2;
    // The peak sits at index 128 because FringeStep computes its index as 128 minus the scaled hue
    // distance.
    FillGaussianCurve(128.0f, 0.0f, 1.0f, 8.0f, m_hueCurve.data(), int(m_hueCurve.size()));
}

CDistortionCorrection::~CDistortionCorrection() {
    ReleaseEdgeMap();
}

void CDistortionCorrection::ReleaseEdgeMap() {
    // Map and key go together: a key left behind could match a later request, and it would keep
    // its hold on the source picture.
    m_edgeMap.DropRef();
    m_edgeKey = EdgeMapKey{};
}

int CDistortionCorrection::PrepareEdgeMap(const CDIBPtr& input, SIZE keySize, const RECT& rect,
                                          float radius) {
    if (!input)
        return 0;
    const SIZE inputSize = input->GetSize();
    const EdgeMapKey& key = m_edgeKey;
    // All parts of the key must agree before the cached map is reused; the radius is a float and
    // gets a small tolerance.
    if (m_edgeMap && key.size.cx == keySize.cx && key.size.cy == keySize.cy &&
        EqualRect(&key.rect, &rect) && std::fabs(key.radius - radius) < 0.00001f &&
        key.source.IsSame(input) && key.sourceSize.cx == inputSize.cx &&
        key.sourceSize.cy == inputSize.cy)
        return 1;
    CEdgeDetect detect;
    CEdgeDetectParams detectParams;
    const CDIBPtr edges = detect.Run(input, detectParams);
    // Failing here or at the gray conversion leaves the former map and key untouched, and they
    // still belong to each other.
    if (!edges) {
        LogWarning("imaging", "distortion correction: no edge image");
        return 0;
    }
    const CDIBPtr gray = ConvertDIB(edges, PF_GRAY8);
    if (!gray) {
        LogWarning("imaging", "distortion correction: no gray edge image");
        return 0;
    }
    CGaussianBlur blur;
    CGaussianBlurParams blurParams;
    blurParams.radius = radius;
    blurParams.integerKernel = 0;
    m_edgeMap = blur.Run(gray, blurParams);
    if (!m_edgeMap) {
        LogWarning("imaging", "distortion correction: the edge map's blur failed");
        // The failed blur has already replaced the old map, so the key that described it must go
        // as well.
        m_edgeKey = EdgeMapKey{};
        return 0;
    }
    // Stored only once the map exists, so a key never vouches for a map that was not made.
    m_edgeKey = EdgeMapKey{keySize, rect, radius, input, inputSize};
    return 1;
}

CDIBPtr CDistortionCorrection::Apply(const CDIBPtr& in, CFilterParams& params) {
    const auto* p = dynamic_cast<const CDistortionCorrectionParams*>(&params);
    if (!p || !in)
        return CDIBPtr();
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory)
        return CDIBPtr();
    // Tested before the zoom and the mode are checked, so a record without any of these
    // corrections yields a copy whatever its zoom says.
    if (p->amount == 0 && p->useLensModel == 0 && p->blueYellowShift == 0 && p->redCyanShift == 0 &&
        p->defringeStrength == 0)
        return factory->Duplicate(in);
    // A zoom of 0 would divide by zero in F, and ModelFactor would treat any unknown mode as the
    // arctangent one.
    if (p->zoom == 0 || p->amountMode < 0 || p->amountMode > 2) {
        LogWarning("imaging", "distortion correction: zoom %d or model %d refused", p->zoom,
                   p->amountMode);
        return CDIBPtr();
    }
    const CDIB& src = in.Deref();
    const int w = src.GetWidth(), h = src.GetHeight(), bits = src.GetBitCount();
    if (bits != 8 && bits != 24 && bits != 32 && bits != 64) {
        LogWarning("imaging", "distortion correction: %d-bit input refused", bits);
        return CDIBPtr();
    }
    const bool gray = bits == 8;
    if (p->defringeStrength > 0 && !gray) {
        const RECT rect = p->useRegion ? p->regionRect : RECT{0, 0, w, h};
        // The run's strength is computed from this same radius formula further down; keep the two
        // alike.
        const float radius = std::max(float(p->defringeRadius) * p->scale + 0.5f, 1.0f);
        // Done before any worker starts, so that the rows only read the map.
        if (!PrepareEdgeMap(in, p->imageSize, rect, radius))
            return CDIBPtr();
    }
    currentInput = in;
    CDIBPtr out;
    // A band target lets the caller supply the output image. One of another size or format leaves
    // out empty, so no row runs and the result is empty.
    if (p->bandTarget) {
        const CDIB& target = p->bandTarget.Deref();
        if (target.GetWidth() == w && target.GetHeight() == h &&
            target.GetPixelFormat() == src.GetPixelFormat())
            out = p->bandTarget;
        else
            LogWarning("imaging", "distortion correction: a band target of another shape");
    } else {
        out = NewImageLike(src, true);
    }
    if (out) {
        CorrectionRun run;
        run.p = p;
        run.w = w;
        run.h = h;
        run.bits = bits;
        run.stride = src.GetStride();
        const bool region = p->useRegion != 0;
        run.Wr = region ? p->imageSize.cx : w;
        run.Hr = region ? p->imageSize.cy : h;
        run.sl = region ? p->regionRect.left : 0;
        // The region's bottom is counted upward from the picture's last row: with a height of 1000
        // and a bottom of 700, the input's first row is row 300 of the whole picture.
        const double sb = region ? std::clamp<double>(p->regionRect.bottom, 0, run.Hr) : h;
        run.rowOffset = run.Hr - sb;
        // The centre is given in thousandths of the picture: 500 is the middle.
        run.cx = run.Wr * (p->centerX * 0.001);
        run.cy = run.Hr * (p->centerY * 0.001);
        run.cxi = run.cx - run.sl;
        run.cyi = run.cy - run.rowOffset;
        run.D = std::sqrt(run.Hr * run.Hr + run.Wr * run.Wr);
        run.F = 100.0 / p->zoom;
        run.model = p->amountMode;
        run.k = ModelFactor(p->amount, p->amountMode);
        CLensFunModWrapper* lens = p->lensModel.Get();
        run.radial = p->amount != 0;
        run.lens = p->useLensModel && lens;
        run.lensPerChannel = p->useLensModelTCA && lens && run.lens;
        run.fringeScaling = p->redCyanShift != 0 || p->blueYellowShift != 0;
        run.fringe = p->defringeStrength > 0;
        if (gray) {
            // A single sample has no separate colours to shift, map or desaturate.
            run.lensPerChannel = run.fringeScaling = run.fringe = false;
            if (lens)
                lens->SetGrayInput(0);
        }
        // The model knows whether it maps each channel only once it is prepared for the size.
        if (run.lens && !lens->Prepare(int(run.Hr), int(run.Wr)))
            run.lens = run.lensPerChannel = false;
        // Asked after Prepare, for the reason above. A model that writes 6 values is read with
        // that spacing even if per-channel correction is off; MapPixel then uses the green pair
        // for all colours.
        run.lensValues = run.lens && lens->IsPerChannel() ? 6 : 2;
        if (run.lens && run.lensPerChannel && run.lensValues != 6)
            run.lensPerChannel = false;
        // A shift of 100 gives 0.992 for red but 1.008 for blue: the two settings act in opposite
        // directions.
        run.Rs = run.fringeScaling ? 1 - p->redCyanShift * 0.00008 : 1.0;
        run.Bs = run.fringeScaling ? 1 + p->blueYellowShift * 0.00008 : 1.0;
        run.perChannelSampling = run.fringeScaling || run.lensPerChannel;
        // Keeping the source outside leaves no background to blend with, so it overrides
        // smoothing.
        run.smoothing = p->smoothEdges && !p->keepSourceOutside;
        run.sampleUncovered = run.smoothing && p->interpolation != 0 && p->interpolation != 1;
        FillBackground(run);
        if (run.radial) {
            // Ten steps for each pixel of the diagonal: an 800 x 600 picture has D = 1000 and
            // 10001 entries.
            run.n = 10 * int(run.D);
            run.table = RadialTable(run.k, run.n);
        }
        run.rows.resize(std::size_t(h));
        for (int y = 0; y < h; ++y)
            run.rows[std::size_t(y)] = src.GetRow(y);
        if (bits == 64)
            for (const BYTE* row : run.rows)
                run.wordRows.push_back(reinterpret_cast<const WORD*>(row));
        if (run.fringe) {
            run.edgeMap = &m_edgeMap.Deref();
            run.hueCurve = &m_hueCurve;
            const float r = std::max(float(p->defringeRadius) * p->scale + 0.5f, 1.0f);
            // Strength grows by a tenth for each unit of radius above 1: a setting of 10 with
            // radius 6 gives 1.0 * 1.5 = 1.5.
            run.strength = float(p->defringeStrength) * 0.1f * ((r - 1.0f) * 0.1f + 1.0f);
            // A setting of 50 aims at hue 0.8; 0 aims at 0.55 and 100 at 1.05.
            run.targetHue = (p->defringeColor - 50) * 0.005 + 0.8;
        }
        std::atomic<bool> cancelled{false};
        std::atomic<int> finished{0};
        const std::thread::id caller = std::this_thread::get_id();
        const CDIB& dst = out.Deref();
        rfpar::ForRanges(0, h, 4, [&](int first, int last) {
            // Each range allocates its own buffers, so ranges running at once share only the
            // read-only run and the two atomics.
            std::vector<float> lensBuffer(run.lens ? std::size_t(w) * 6 : 0);
            std::vector<double> rowPositions(OnePositionRows(run) ? std::size_t(w) * 2 : 0);
            for (int y = first; y < last; ++y) {
                if (cancelled.load(std::memory_order_relaxed))
                    return;
                if (bits == 64)
                    CorrectRow<WORD>(run, dst, y, lensBuffer.data(), rowPositions.data());
                else
                    CorrectRow<BYTE>(run, dst, y, lensBuffer.data(), rowPositions.data());
                // Rows finish in any order, so progress is the count of finished rows, not the row
                // number. Only the thread that called Apply reports; the others just add to the
                // count.
                const int done = finished.fetch_add(1, std::memory_order_relaxed) + 1;
                if (std::this_thread::get_id() == caller && !ReportProgress(*p, done, h))
                    cancelled.store(true, std::memory_order_relaxed);
            }
        });
        // A cancelled run returns an empty result, but rows already written into a band target
        // stay there.
        if (cancelled.load())
            out.DropRef();
    }
    ReleaseIntermediate();
    return out;
}

double SolveDistortionCubic(double k, double r) {
    // Divides t + k t^3 = r by k, giving t^3 + p t + q = 0. k must not be 0; callers solve only
    // for a non-zero amount. The sign of dd tells one real root from three.
    const double p = 1.0 / k;
    const double q = -p * r;
    const double dd = p * p * p * 0.037037037037037035 + q * q * 0.25;
    const auto cbrt = [](double v) {
        // pow gives NaN for a negative base with a fractional exponent, so the sign is handled
        // separately.
        return v < 0 ? -std::pow(-v, 1.0 / 3.0) : std::pow(v, 1.0 / 3.0);
    };
    if (dd > 0) {
        const double u = std::sqrt(dd);
        // Cardano's formula for the one real root. With k = 1 and r = 2, dd is 1.037 and the roots
        // are 1.264 and -0.264, which add up to t = 1.
        return cbrt(u - q / 2) + cbrt(-q / 2 - u);
    }
    // Reached only with a negative p, so s is the root of a positive number and the division by it
    // below is sound.
    const double s = std::sqrt(q * q * 0.25 - dd);
    const double m = std::pow(s, 1.0 / 3.0);
    const double a = std::acos(-q / (2 * s)) / 3;
    const double r1 = 2 * m * std::cos(a);
    const double r2 = -m * (std::cos(a) + 1.7320508075688772 * std::sin(a));
    const double r3 = -m * (std::cos(a) - 1.7320508075688772 * std::sin(a));
    // For k = -0.5 and r = 0.5 the roots are 1, -1.618 and 0.618. The rule ends on 0.618, the one
    // on the rising part of the curve, which joins up with t = 0 at the centre.
    double best = r1, d = std::fabs(r - r1);
    if ((r - r2 < d && r2 > 0) || r1 < 0) {
        best = r2;
        d = std::fabs(r - r2);
    }
    if ((r - r3 < d && r3 > 0) || r2 < 0)
        best = r3;
    return best;
}

namespace {

// The G pair of the lens model at (x, y).
std::pair<double, double> LensPosition(CLensFunModWrapper& lens, double x, double y) {
    // Room for either layout: one pair, or three pairs of which green is the second.
    float values[6] = {};
    lens.MapRun(x, y, 1, 1, values);
    const float* pair = lens.IsPerChannel() ? values + 2 : values;
    return {pair[0], pair[1]};
}

struct PointModel {
    double k, cx, cy, D;
    bool defined;
};

PointModel PointModelOf(int width, int height, int amount, int amountMode, int zoom) {
    const bool defined = amountMode >= 0 && amountMode <= 2 && zoom != 0;
    // The centre comes from integer division: a width of 801 gives 400. Amount 0 makes k 0, which
    // both point functions test before using the model.
    return PointModel{defined ? ModelFactor(amount, amountMode) : 0.0, double(width / 2),
                      double(height / 2),
                      std::sqrt(double(height) * height + double(width) * width), defined};
}

} // namespace

void DistortionUnmapPoints(int width, int height, int amount, int amountMode, int zoom,
                           POINT* points, int count,
                           std::shared_ptr<CLensFunModWrapper> lensModel) {
    const PointModel m = PointModelOf(width, height, amount, amountMode, zoom);
    if (!m.defined || !points)
        return;
    const double F = 100.0 / zoom;
    for (int i = 0; i < count; ++i) {
        POINT& pt = points[i];
        double x = pt.x, y = pt.y;
        if (lensModel) {
            std::tie(x, y) = LensPosition(*lensModel, x, y);
            // Written back at once, because without a radial amount this is the final position;
            // the unrounded x and y go on into the steps below.
            pt.x = LONG(std::lround(x));
            pt.y = LONG(std::lround(y));
        }
        const double dx = (x - m.cx) * F, dy = (y - m.cy) * F;
        if (m.k == 0)
            continue;
        // The same steps as MapPixel's arctangent branch, so that points follow the pixels.
        if (amountMode == 2) {
            const double ex = dx * F, ey = dy * F;
            const double R = std::sqrt(ex * ex + ey * ey) * m.k / width;
            const double g = R == 0 ? 1.0 : std::atan(R) / R;
            pt.x = LONG(std::trunc(g * ex + m.cx + 0.5));
            pt.y = LONG(std::trunc(g * ey + m.cy + 0.5));
            continue;
        }
        const double a = std::atan2(dy, dx);
        // The solver works on radii normalised by the diagonal; the result is scaled back to
        // pixels, and the angle stays as it was.
        const double t = SolveDistortionCubic(m.k, std::sqrt(dx * dx + dy * dy) / m.D) * m.D;
        // Adding 0.5 before cutting off the fraction rounds non-negative coordinates to the
        // nearest pixel.
        pt.x = LONG(std::trunc(std::cos(a) * t + m.cx + 0.5));
        pt.y = LONG(std::trunc(std::sin(a) * t + m.cy + 0.5));
    }
}

void DistortionMapPoints(int width, int height, int amount, int amountMode, int zoom, POINT* points,
                         int count, std::shared_ptr<CLensFunModWrapper> lensModel) {
    const PointModel m = PointModelOf(width, height, amount, amountMode, zoom);
    if (!m.defined || !points)
        return;
    // The reciprocal of the F used in the other direction: a zoom of 200 gives 2.
    const double s = zoom * 0.01;
    for (int i = 0; i < count; ++i) {
        POINT& pt = points[i];
        const double dx = pt.x - m.cx, dy = pt.y - m.cy;
        if (m.k != 0) {
            if (amountMode == 2) {
                const double R = std::sqrt(dx * dx + dy * dy) * m.k / width;
                // tan reverses the atan of the unmapping; the ratio tends to 1 at the centre,
                // where it would be 0 / 0.
                const double g = R == 0 ? 1.0 : std::tan(R) / R;
                pt.x = LONG(std::trunc(g * dx * s + m.cx + 0.5));
                pt.y = LONG(std::trunc(g * dy * s + m.cy + 0.5));
            } else {
                const double a = std::atan2(dy, dx);
                const double u = std::sqrt(dx * dx + dy * dy) / m.D;
                // Going this way the cubic is simply evaluated, with no root to find: u = 0.5 and
                // k = 0.5 give (0.125 + 1) * 0.5 = 0.5625 of the diagonal.
                const double r = (u * m.k * u + 1) * u * m.D;
                pt.x = LONG(std::trunc(std::cos(a) * r * s + m.cx + 0.5));
                pt.y = LONG(std::trunc(std::sin(a) * r * s + m.cy + 0.5));
            }
        }
        if (lensModel) {
            // The lens model comes last, the reverse of the unmapping order, and starts from the
            // whole-pixel position stored above.
            const auto [x, y] = LensPosition(*lensModel, pt.x, pt.y);
            pt.x = LONG(std::trunc(x));
            pt.y = LONG(std::trunc(y));
        }
    }
}

void InitDebugTextDC(DebugTextDC& record, int x, int y) {
    // Nothing is ever drawn through the context, so neither a screen context nor its font
    // (CreateFontW) is taken: only the values are kept.
    record = DebugTextDC{};
    record.x = x;
    record.y = y;
}

void ReleaseDebugTextDC(DebugTextDC& record) {
    // InitDebugTextDC leaves dc null, so there is no handle to hand back; x and y stay readable.
    record.dc = nullptr;
}
