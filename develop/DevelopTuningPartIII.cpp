/*
 * Applies clarity, soft focus, a vignette, a colour matrix, a threshold adjustment and a mask
 * overlay to a bitmap in one pass over its rows. Apply picks the 8-bit or 16-bit sample type; the
 * template behind it then works out the geometry, collects the local masks, fills PixelSteps and
 * obtains one blurred image. The rows run in parallel and only read that prepared state, so it has
 * to be complete before the loop starts. The clarity and colour tables belong to the filter
 * object, and PixelSteps holds bare pointers into them.
 */
#include "develop/DevelopTuningPartIII.h"

#include "imaging/BlendModes.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/DevelopParams.h"
#include "imaging/PixelMath.h"
#include "imaging/WhiteBalanceColorModel.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

namespace {

// 3.14 rather than pi, over 255 and 65535: the gain curve the clarity was tuned with.
constexpr double kGainStep8 = 0.01231372549019608;
constexpr double kGainStep16 = 0.000047913328755626766;

// Constants that differ by sample width. The pairs keep the same proportions, so equal settings
// give matching results at both depths: kAmountScale is a quarter of kMax in each.
template <class Sample>
struct Depth;
template <>
struct Depth<BYTE> {
    static constexpr int kMax = 255;
    static constexpr int kEntries = 256;
    static constexpr int kGainLimit = 128;
    static constexpr double kAmountScale = 63.75;
    // Turns a mask byte into a blend weight on the sample's own scale. A full 255 gives about 150
    // of 255 here and about 38550 of 65535 in the 16-bit variant, the same share of roughly 59
    // percent.
    static constexpr double kOverlayScale = 150.0 / 255.0;
};
template <>
struct Depth<WORD> {
    static constexpr int kMax = 65535;
    static constexpr int kEntries = 65536;
    static constexpr int kGainLimit = 32767;
    static constexpr double kAmountScale = 16383.75;
    static constexpr double kOverlayScale = 151.1764705882353;
};

// Tests only that the sides differ, so an all-zero rectangle means "not given" while one with
// swapped sides still counts as set.
bool RectSet(const RECT& r) {
    return r.right != r.left && r.bottom != r.top;
}

// The weights add up to 1, so samples within 0..kMax give a result within that range, apart from
// rounding.
int Luma(double r, double g, double b) {
    return int(std::round(0.2126 * r + 0.7152 * g + 0.0722 * b));
}

// One local-adjustment mask with its clarity, and where each working-image column reads it.
struct ClarityLayer {
    // Not owned: a layer is valid only while something else holds a reference to the bitmap.
    const CDIB* mask = nullptr;
    int clarity = 0;
    // One mask column for each working-image column, computed once so that the pixel loop does no
    // scaling.
    std::vector<int> columns;
};

// Where the working image lies in the full image, and the region the pass changes.
struct PassGeometry {
    SIZE reference{0, 0};    // the full image
    int left = 0;            // full-image column of working column 0
    int bottomGap = 0;       // full-image row (from the bottom) of storage row 0
    int x0 = 0, x1 = 0;      // region columns [x0, x1) of the working image
    int y0 = 0, y1 = 0;      // region storage rows [y0, y1)
    double cx = 0, cy = 0;   // vignette centre, full image, rows from the bottom
    SIZE vignetteSize{0, 0}; // S after the crop
};

// Rectangles in the parameters count rows from the top, while storage rows count from the bottom,
// so each vertical value is flipped here. With a full height of 1000 and a region from 200 to 600,
// bottomGap is 400: storage row 0 is row 400 from the bottom. A crop from 300 to 500 then gives y0
// = 100, y1 = 300 and cy = 600.
PassGeometry MakePassGeometry(const CDIB& image, const CDevelopTuningPartIIIParams& p) {
    PassGeometry g;
    const int w = image.GetWidth(), h = image.GetHeight();
    // Both sides must be non-zero for the given size to count; otherwise the working image is
    // taken as the full image. The mask lookups divide by this size.
    g.reference = p.imageSize.cx != 0 && p.imageSize.cy != 0 ? p.imageSize : SIZE{w, h};
    const RECT place = RectSet(p.regionRect) ? p.regionRect : RECT{0, 0, w, h};
    g.left = place.left;
    g.bottomGap = g.reference.cy - place.bottom;
    g.vignetteSize = g.reference;
    g.cx = std::round(g.reference.cx / 2.0);
    g.cy = std::round(g.reference.cy / 2.0);
    g.x0 = 0, g.x1 = w, g.y0 = 0, g.y1 = h;
    const RECT& crop = p.vignetteRect;
    if (RectSet(crop)) {
        g.vignetteSize = SIZE{crop.right - crop.left, crop.bottom - crop.top};
        g.cx = std::round((crop.left + crop.right) / 2.0);
        g.cy = std::round(g.reference.cy - (crop.top + crop.bottom) / 2.0);
        // The crop is moved into working-image coordinates and cut to the bitmap. The upper bounds
        // are clamped to no less than the lower ones, so a crop lying wholly outside gives an
        // empty range, not a reversed one.
        g.x0 = std::clamp(int(crop.left - place.left), 0, w);
        g.x1 = std::clamp(int(crop.right - place.left), g.x0, w);
        g.y0 = std::clamp(int(place.bottom - crop.bottom), 0, h);
        g.y1 = std::clamp(int(place.bottom - crop.top), g.y0, h);
    }
    return g;
}

// The local clarity masks and the shown mask of the develop settings.
struct LocalTuning {
    std::vector<ClarityLayer> layers;
    // Set once a list takes part, even if it yields no usable layer. It moves the scaling of the
    // clarity amount from the setup into the pixel loop.
    bool anyList = false;
    CDIBPtr shown;
    std::vector<int> shownColumns;
    BYTE overlay8[3] = {0, 0, 0};
    WORD overlay16[4] = {0, 0, 0, 0};
};

// Maps working columns to mask columns through full-image coordinates, so a mask may have its own
// resolution. With a full width of 1000, a mask 250 wide and left = 100, column 50 gives 150 * 250
// / 1000 = 37.5, which rounds to 38. The mask must be at least one column wide for the clamp to
// have a valid range.
std::vector<int> MaskColumns(const CDIB& mask, const PassGeometry& g, int width) {
    std::vector<int> columns(std::size_t(std::max(width, 0)));
    const int mw = mask.GetWidth();
    for (int x = 0; x < width; ++x) {
        const double at = double(x + g.left) * mw / g.reference.cx;
        columns[std::size_t(x)] = std::clamp(int(std::round(at)), 0, mw - 1);
    }
    return columns;
}

// Same mapping for rows, but the fraction is cut off: with a full height of 1000, a mask 250 high
// and bottomGap = 400, row 50 gives 112.5 and reads mask row 112.
int MaskRow(const CDIB& mask, const PassGeometry& g, int row) {
    const int mh = mask.GetHeight();
    return std::clamp(int(double(row + g.bottomGap) * mh / g.reference.cy), 0, mh - 1);
}

// Fills local from the brush, gradient and radial gradient lists. It leaves local untouched when
// there are no develop settings, no full-image size or no active list, and the run then uses the
// global clarity alone.
void CollectLocalTuning(const CDevelopTuningPartIIIParams& p, const PassGeometry& g, int width,
                        LocalTuning& local) {
    const CDevelopParams* develop = p.developSettings;
    if (!develop || p.imageSize.cx < 1 || p.imageSize.cy < 1)
        return;
    const LocalAdjustmentList* lists[3] = {&develop->TuningBrushes, &develop->TuningGradients,
                                           &develop->TuningRadialGradients};
    bool considered = false;
    for (const LocalAdjustmentList* list : lists)
        considered = considered || list->LocalAdjustmentListHasActive();
    if (!considered)
        return;
    bool flag[3];
    for (int i = 0; i < 3; ++i)
        flag[i] = lists[i]->HasActiveAmount(kClarityAmount);
    if (p.useLocalAdjustments) {
        // The search stops at the first list that delivers a mask, so brushes win over gradients
        // and gradients over radial gradients. That list is also flagged for collection, whether
        // or not it has an active clarity amount.
        for (int i = 0; i < 3 && !local.shown; ++i) {
            if (lists[i]->FirstActiveEntry() < 0)
                continue;
            local.shown = develop->GetCombinedTuningMask(i == 0, i == 1, i == 2, local.overlay8,
                                                         local.overlay16);
            if (local.shown)
                flag[i] = true;
        }
        // The pixel loop reads one byte per mask pixel, so a mask of another depth cannot be
        // indexed and is dropped. The list's flag stays set.
        if (local.shown && local.shown->GetBitCount() != 8) {
            LogWarning("develop", "tuning: the shown mask has %d bits per pixel, not 8",
                       local.shown->GetBitCount());
            local.shown.DropRef();
        }
        if (local.shown)
            local.shownColumns = MaskColumns(local.shown.Deref(), g, width);
    }
    // Kept in the same order as lists, because flag[i] decides whether collect[i] runs.
    void (*collect[3])(const CDevelopParams*,
                       LocalMaskSet<>*) = {&CDevelopParams::CollectTuningBrushesClarity,
                                           &CDevelopParams::CollectTuningGradientsClarity,
                                           &CDevelopParams::CollectTuningRadialGradientsClarity};
    for (int i = 0; i < 3; ++i) {
        if (!flag[i])
            continue;
        local.anyList = true;
        LocalMaskSet<> set;
        collect[i](develop, &set);
        for (int e = 0; e < set.Count; ++e) {
            const CDIBPtr& mask = set.Masks[e];
            if (!mask || mask->GetBitCount() != 8) {
                LogWarning("develop", "tuning: a clarity mask is not 8-bit grey; left out");
                continue;
            }
            // The list keeps the mask alive for the run.
            local.layers.push_back(
                ClarityLayer{mask.Get(), set.Amounts[e], MaskColumns(mask.Deref(), g, width)});
        }
    }
}

// What the pixel steps need, prepared once for the run.
template <class Sample>
struct PixelSteps {
    using D = Depth<Sample>;
    bool colour = false;
    bool clarity = false, softFocus = false, vignette = false;
    double amount = 0.0; // A, scaled unless the local lists scale it per pixel
    // Both tables have kEntries elements: weight is indexed by a tone and gain by the absolute
    // difference between a sample and its blur.
    const double* weight = nullptr;
    const double* gain = nullptr;
    double softStrength = 0.0, brightness = 0.0, contrast = 0.0, sigma = 0.0;
    double vignetteStrength = 0.0, roundness = 0.0;
    VignetteGeometry shape;
    // These and matrix are set together; a null matrix means that the tables are not read either.
    const int32_t* tableA = nullptr;
    const int32_t* tableB = nullptr;
    const dng_matrix* matrix = nullptr;
    bool clip = false;
    int clipLow = 0, clipHigh = 255;

    // Limits the value while it is still a double, so the conversion to int cannot overflow on a
    // large intermediate result.
    static int Clamp(double v) { return int(std::clamp(std::round(v), 0.0, double(D::kMax))); }

    // Pushes a sample away from its blurred value, or towards and past it when the amount is
    // negative. In 8 bits, v = 150 and b = 100 give gain[50] of about 0.578; with an amount of
    // 31.875 and weight 1 the push is 18 and the result 168. Both v and b must lie in 0..kMax, or
    // the gain index leaves the table.
    int Clarity(int v, int b, double weightAt, double clarityAmount) const {
        const int d = v - b;
        const double sign = d > 0 ? 1.0 : d < 0 ? -1.0 : 0.0;
        const double push = std::round(sign * gain[std::abs(d)] * clarityAmount * weightAt);
        return Clamp(v + push);
    }

    // Works in three stages, each starting from the last: a plain mix with the blur, a screen
    // blend weighted by brightness, and an overlay-type blend weighted by contrast. The plain mix
    // shrinks as brightness and contrast grow and vanishes once they add up to 1. In 8 bits with
    // value 100, b = 200, brightness 1, contrast 0 and g = 1, the screen stage gives 200 - 78 +
    // 100 = 222. The result is not clamped; the caller does that.
    double SoftFocus(int value, int b, double g) const {
        const double mix = (1.0 - std::min(brightness + contrast, 1.0)) * g * 0.75;
        double v = (1.0 - mix) * value + mix * b;
        if (brightness * g != 0.0) {
            // The 64-bit type is needed for the product below: 65535 * 65535 does not fit in a
            // 32-bit int.
            const int64_t rv = int64_t(std::round(v));
            v = double(b - int64_t(b) * rv / D::kMax) * brightness * g + double(rv);
        }
        if (contrast * g != 0.0) {
            const int64_t iv = int64_t(std::round(v));
            // The blur chooses the branch: its bright half screens and its dark half multiplies,
            // which spreads the tones apart.
            const double o = b >= D::kMax / 2.0
                                 ? 2.0 * double(b + iv - int64_t(b) * iv / D::kMax) - D::kMax
                                 : 2.0 * double(int64_t(b) * iv / D::kMax);
            v = (o - v) * contrast * g + v;
        }
        return v;
    }

    // A bell curve over brightness that peaks at mid-grey with the full strength. With a tonal
    // width of 0, sigma is 0.4 and black still gets exp(-3.125), about 4 percent of the strength.
    double SoftFocusGain(double luma) const {
        const double l = luma / D::kMax - 0.5;
        return std::exp(-2.0 * l * l / (sigma * sigma)) * softStrength;
    }

    // The distance is negative inside the shape and positive outside. Outside, the full strength
    // applies; inside, it fades towards the centre at a rate set by falloff. The sign of the
    // strength is dropped here because Vignette reads it again to choose the target.
    double VignetteWeight(double x, double y) const {
        const double s = VignetteShapeDistance(x, y, shape, roundness);
        const double f = s > 0.0 ? 1.0 : std::exp(-s * s / shape.falloff);
        return std::fabs(vignetteStrength * f);
    }
    // Mixes towards white for a positive strength and towards black otherwise. With strength -0.5,
    // a sample of 200 outside the shape becomes 100.
    int Vignette(int value, double t) const {
        return Clamp((vignetteStrength > 0.0 ? D::kMax : 0) * t + (1.0 - t) * value);
    }

    // Runs the first curve, the 3x3 matrix and the second curve. The input must be in R, G, B
    // order and within 0..kMax, since it indexes tableA directly.
    void Matrix(int (&c)[3]) const {
        const int top = D::kEntries - 1;
        // All three inputs are looked up before c is overwritten, because each output row of the
        // matrix needs all of them.
        double lin[3];
        for (int k = 0; k < 3; ++k)
            lin[k] = tableA[c[k]];
        for (int k = 0; k < 3; ++k) {
            const double* m = (*matrix)[std::uint32_t(k)];
            const double v = m[0] * lin[0] + m[1] * lin[1] + m[2] * lin[2];
            // The inner clamp keeps the index within tableB; the outer one keeps the curve's
            // result within the sample range.
            c[k] = std::clamp(int(tableB[std::clamp(int(std::round(v)), 0, top)]), 0, D::kMax);
        }
    }
};

} // namespace

// Derives the half-axes of the vignette shape and, for negative roundness, the flat core inside
// it. Positive roundness pulls both axes towards the mean of width and height, reaching a circle
// at 1. Negative roundness grows the core towards a rectangle with rounded corners.
VignetteGeometry MakeVignetteGeometry(double width, double height, double radius, double feathering,
                                      double roundness) {
    VignetteGeometry g;
    const double R = roundness;
    // The 0.001 keeps falloff above zero when feathering is 0; VignetteWeight divides by it.
    const double u = (std::min(0.2 * R, 0.0) + 0.3) * feathering + 0.001;
    g.falloff = 2.0 * u * u;
    const double w = std::min(0.6 * R + 1.0, 1.0) * radius * 0.25 + 0.4 + u;
    const double v = std::clamp(R, 0.0, 1.0);
    // The core's share of each half-axis, zero for roundness of 0 or more. At roundness -1 and
    // feathering 0, u is 0.001 and k is 0.997, so the corner radii bx and by are only 0.3 percent
    // of the half-axes.
    const double k = (3.0 * u - 1.0) * std::clamp(R, -1.0, 0.0);
    const double m = (width + height) * 0.5 * v;
    g.ax = (width * (1.0 - v) + m) * w;
    g.ay = (height * (1.0 - v) + m) * w;
    g.axk = g.ax * k;
    g.ayk = g.ay * k;
    g.bx = g.ax - g.axk;
    g.by = g.ay - g.ayk;
    // Equals 1 - k, which rescales the corner distance so that it meets the straight-edge
    // distances without a step at the border of the core.
    g.q = (g.bx + g.by) / (g.ax + g.ay);
    return g;
}

// Signed relative distance from the centre-based point (x, y) to the outline: -1 at the centre, 0
// on the outline, positive outside. The geometry must have been made with the same roundness, as
// its sign selects the formula.
double VignetteShapeDistance(double x, double y, const VignetteGeometry& g, double roundness) {
    if (roundness > 0.0)
        return std::sqrt(x * x / (g.ax * g.ax) + y * y / (g.ay * g.ay)) - 1.0;
    const double ay = std::fabs(y), ax = std::fabs(x);
    const double dy = ay - g.ayk, dx = ax - g.axk;
    // Distance for the rounded corner, measured from the core's corner. With half-axes of 100 and
    // k = 0.5, the point (75, 75) gives (0.707 - 1) * 0.5, about -0.146.
    const double t = (std::sqrt(dy * dy / (g.by * g.by) + dx * dx / (g.bx * g.bx)) - 1.0) * g.q;
    const bool insideX = ax <= g.axk;
    // The 1.0 stands for "no horizontal edge here", so that the minimum below falls to the corner
    // or the side distance.
    const double a = insideX ? ay / g.ay - 1.0 : 1.0;
    double b;
    if (ay > g.ayk) {
        b = std::min(a, 1.0);
    } else {
        const double e = ax / g.ax - 1.0;
        b = insideX ? std::max(e, a) : std::min(e, a);
    }
    return std::min(b, t);
}

CDevelopTuningPartIII::CDevelopTuningPartIII() {
    supportedFormats = {72, 80, 40, 48};
}

// Keeps the tables between runs and rebuilds them only when the entry count changes, that is, when
// the sample width does. Each count is stored after its table is filled, so a failed allocation
// leaves the old table and old count matching.
void CDevelopTuningPartIII::PrepareClarityTables(int n) {
    if (m_toneWeightCount != n || !m_toneWeight) {
        m_toneWeight = std::make_unique<double[]>(std::size_t(n));
        FillGaussianToneCurve(0.5, 0.0, 1.0, 0.15, 0, 0, m_toneWeight.get(), n);
        m_toneWeightCount = n;
    }
    if (m_clarityGainCount != n || !m_clarityGain) {
        m_clarityGain = std::make_unique<double[]>(std::size_t(n));
        const bool wide = n > 256;
        const int limit = wide ? Depth<WORD>::kGainLimit : Depth<BYTE>::kGainLimit;
        const double step = wide ? kGainStep16 : kGainStep8;
        // The gain climbs along a quarter sine wave and stays at 1 from about half of the range,
        // so small differences from the blur are amplified less than large ones.
        for (int i = 0; i < n; ++i)
            m_clarityGain[std::size_t(i)] = i < limit ? std::sin(i * step) : 1.0;
        m_clarityGainCount = n;
    }
}

// Rebuilt on each call, since the curve kinds may differ between runs with the same entry count.
bool CDevelopTuningPartIII::PrepareColorTables(int n, int kindA, int kindB) {
    m_colorTableA = std::make_unique<int32_t[]>(std::size_t(n));
    m_colorTableB = std::make_unique<int32_t[]>(std::size_t(n));
    // A kind outside the six curves leaves its table as the identity.
    for (int i = 0; i < n; ++i)
        m_colorTableA[std::size_t(i)] = m_colorTableB[std::size_t(i)] = i;
    BuildTransferTable(n, kindA, m_colorTableA.get());
    BuildTransferTable(n, kindB, m_colorTableB.get());
    return true;
}

// Returns 1 when the rows were processed and 0 when the blur was unusable or the run was
// cancelled. Rows and columns outside the crop are not written, so they keep what out already
// holds. out may be the same bitmap as src, because each pixel is read in full before it is
// written.
template <class Sample>
int ApplyTuningPartIII(CDevelopTuningPartIII& filter, const CDIBPtr& out, const CDIBPtr& src,
                       const CDevelopTuningPartIIIParams& p) {
    using D = Depth<Sample>;
    const CDIB& image = src.Deref();
    const int bits = image.GetBitCount();
    const bool colour = bits == 24 || bits == 64;
    const int channels = bits == 64 ? 4 : colour ? 3 : 1;
    const int w = image.GetWidth(), h = image.GetHeight();
    const PassGeometry g = MakePassGeometry(image, p);

    LocalTuning local;
    CollectLocalTuning(p, g, w, local);
    const CDevelopParams* develop = p.developSettings;
    // An inactive exposure group turns off the global clarity only; clarity from the local masks
    // still applies.
    const bool exposureOn = !develop || develop->Exposure->Active != 0;

    PixelSteps<Sample> steps;
    steps.colour = colour;
    steps.clarity = (p.clarityStrength != 0.0 && exposureOn) || local.anyList;
    steps.softFocus = p.softFocusStrength != 0.0;
    steps.vignette = p.vignetteStrength != 0.0;
    if (steps.clarity) {
        filter.PrepareClarityTables(D::kEntries);
        steps.weight = filter.ToneWeights();
        steps.gain = filter.ClarityGains();
        // With local lists the amount stays unscaled here, since the mask sum is added per pixel
        // before scaling. Without them it is scaled once.
        steps.amount = local.anyList ? (exposureOn ? p.clarityStrength : 0.0)
                                     : p.clarityStrength * D::kAmountScale;
    }
    steps.softStrength = p.softFocusStrength;
    steps.brightness = p.softFocusBrightness;
    steps.contrast = p.softFocusContrast;
    // The added 0.4 keeps sigma above zero for a tonal width of 0; SoftFocusGain divides by its
    // square.
    steps.sigma = 2.0 * p.softFocusTonalWidth * p.softFocusTonalWidth + 0.4;
    steps.vignetteStrength = p.vignetteStrength;
    steps.roundness = p.vignetteRoundness;
    steps.shape = MakeVignetteGeometry(g.vignetteSize.cx, g.vignetteSize.cy, p.vignetteRadius,
                                       p.vignetteFeathering, p.vignetteRoundness);
    // Without a matrix of at least 3x3 the two curves are skipped as well, not just the
    // multiplication.
    if (colour && p.colorMatrix.Rows() >= 3 && p.colorMatrix.Cols() >= 3) {
        filter.PrepareColorTables(D::kEntries, p.curveTypeA, p.curveTypeB);
        steps.tableA = filter.m_colorTableA.get();
        steps.tableB = filter.m_colorTableB.get();
        steps.matrix = &p.colorMatrix;
    }
    steps.clip = colour && p.clipAdjust != 0;
    steps.clipLow = p.clipLow;
    steps.clipHigh = p.clipHigh;

    CDIBPtr blurred;
    if (steps.clarity || steps.softFocus) {
        // Clarity and soft focus share this one blur. Its size and depth are checked because the
        // row code reads it with the image's own column and channel offsets.
        blurred = filter.GetBlurredImage(float(p.clarityRadius), 0, p.progress, p.progressUser,
                                         CDIBPtr(), filter.progress10, filter.progress70);
        if (!blurred || blurred->GetWidth() != w || blurred->GetHeight() != h ||
            blurred->GetBitCount() != bits) {
            LogWarning("develop", "tuning: no blur of radius %d for the %d x %d image",
                       p.clarityRadius, w, h);
            return 0;
        }
    }

    std::atomic<int> cancel{0};
    const std::thread::id caller = std::this_thread::get_id();
    const double from = filter.progress70, to = filter.progressEnd;
    // Handles one storage row. It writes only to its own row of out, which lets rows run in
    // parallel without locking.
    const auto row = [&](int y) {
        const Sample* s = reinterpret_cast<const Sample*>(image.GetRow(y));
        Sample* o = reinterpret_cast<Sample*>(out->GetRow(y));
        const Sample* b = blurred ? reinterpret_cast<const Sample*>(blurred->GetRow(y)) : nullptr;
        const double vy = double(y + g.bottomGap) - g.cy;
        // Each layer's mask row is looked up once per image row, leaving only a column lookup per
        // pixel.
        std::vector<const BYTE*> layerRows(local.layers.size());
        for (std::size_t i = 0; i < local.layers.size(); ++i)
            layerRows[i] = local.layers[i].mask->GetRow(MaskRow(*local.layers[i].mask, g, y));
        const BYTE* shownRow =
            local.shown ? local.shown->GetRow(MaskRow(local.shown.Deref(), g, y)) : nullptr;
        for (int x = g.x0; x < g.x1; ++x) {
            const std::size_t at = std::size_t(x) * std::size_t(channels);
            int c[3];
            const int n = colour ? 3 : 1;
            // From here to the final store the pixel lives in c, in storage order. Clarity, soft
            // focus and vignette each clamp their results, so the next step receives valid table
            // indices.
            for (int k = 0; k < n; ++k)
                c[k] = s[at + std::size_t(k)];
            // 64-bit samples are R, G, B; 24-bit bytes B, G, R.
            const int ri = bits == 24 ? 2 : 0, bi = bits == 24 ? 0 : 2;
            int blur[3] = {0, 0, 0};
            if (b)
                for (int k = 0; k < n; ++k)
                    blur[k] = b[at + std::size_t(k)];
            if (steps.clarity) {
                double amount = steps.amount;
                if (local.anyList) {
                    double sum = 0.0;
                    for (std::size_t i = 0; i < local.layers.size(); ++i)
                        sum += double(local.layers[i].clarity) *
                               layerRows[i][local.layers[i].columns[std::size_t(x)]] / 255.0;
                    // Mask clarities are in hundredths and add to the global strength. In 8 bits,
                    // a strength of 0.2 and one layer of 50 under a mask value of 128 give (0.2 +
                    // 0.251) * 63.75, about 28.75.
                    amount = (amount + 0.01 * sum) * D::kAmountScale;
                }
                // Colour pixels take the weight from their own luma, grey ones from the blurred
                // value. It is read before c changes, so all channels share one weight.
                const double wt =
                    colour ? steps.weight[std::clamp(Luma(c[ri], c[1], c[bi]), 0, D::kMax)]
                           : steps.weight[blur[0]];
                for (int k = 0; k < n; ++k)
                    c[k] = steps.Clarity(c[k], blur[k], wt, amount);
            }
            if (steps.softFocus) {
                // Uses the values after clarity, whereas blur still comes from the blurred image
                // unchanged.
                const double luma =
                    colour ? 0.2126 * c[ri] + 0.7152 * c[1] + 0.0722 * c[bi] : double(c[0]);
                const double gf = steps.SoftFocusGain(luma);
                for (int k = 0; k < n; ++k)
                    c[k] = steps.Clamp(steps.SoftFocus(c[k], blur[k], gf));
            }
            if (steps.vignette) {
                const double t = steps.VignetteWeight(double(x + g.left) - g.cx, vy);
                for (int k = 0; k < n; ++k)
                    c[k] = steps.Vignette(c[k], t);
            }
            if (colour) {
                // The matrix and threshold steps need R, G, B order; the result goes back into
                // storage order for the overlay and the store.
                int rgb[3] = {c[ri], c[1], c[bi]};
                if (steps.matrix)
                    steps.Matrix(rgb);
                if (steps.clip)
                    AdjustRGBByThresholdCount(rgb[0], rgb[1], rgb[2], D::kMax, steps.clipLow,
                                              steps.clipHigh);
                c[ri] = rgb[0], c[1] = rgb[1], c[bi] = rgb[2];
                // The overlay comes after the matrix and threshold steps, so they do not alter its
                // colour. Grey images get no overlay, as this sits in the colour branch.
                const int shown = shownRow ? shownRow[local.shownColumns[std::size_t(x)]] : 0;
                if (shown != 0) {
                    const int weight = int(shown * D::kOverlayScale);
                    if constexpr (sizeof(Sample) == 1) {
                        BYTE px[3] = {BYTE(c[0]), BYTE(c[1]), BYTE(c[2])};
                        BlendPixelRGB8(px, local.overlay8, weight, BLEND_NORMAL);
                        c[0] = px[0], c[1] = px[1], c[2] = px[2];
                    } else {
                        // The blend takes a four-channel pixel, so the source alpha is passed in,
                        // but only the three colours are copied back.
                        WORD px[4] = {WORD(c[0]), WORD(c[1]), WORD(c[2]), s[at + 3]};
                        BlendPixelRGBA16(px, local.overlay16, weight, BLEND_NORMAL,
                                         ALPHA_COLOR_ONLY);
                        c[0] = px[0], c[1] = px[1], c[2] = px[2];
                    }
                }
            }
            // Only the colour channels are stored; the fourth sample of a 64-bit pixel keeps the
            // value already in out.
            for (int k = 0; k < n; ++k)
                o[at + std::size_t(k)] = Sample(c[k]);
        }
    };
    rfpar::ForRanges(g.y0, g.y1, 1, [&](int a, int end) {
        for (int y = a; y < end; ++y) {
            // Relaxed order is enough because the flag guards no other data; a row already started
            // is still finished.
            if (cancel.load(std::memory_order_relaxed))
                return;
            row(y);
            // The callback runs only on the thread that called this function, and only for rows
            // that thread handles, so it need not be thread-safe. With progress from 0.7 to 1.0,
            // row 500 of a 1000-row image reports about 85.
            if (p.progress && (y - g.y0) % 10 == 0 && std::this_thread::get_id() == caller) {
                const double share = double(y - g.y0) / double(h);
                const int percent = std::min(int((share * (to - from) + from) * 100.0), 100);
                if (!p.progress(p.progressUser, UINT(percent), 100))
                    cancel.store(1, std::memory_order_relaxed);
            }
        }
    });
    if (cancel.load())
        LogInfo("develop", "tuning: cancelled");
    return cancel.load() ? 0 : 1;
}

// The sample type must match the bitmap, as rows are reinterpreted without a check: 8 or 24 bits
// here, 16 or 64 bits in the function below.
int ApplyTuningPartIII8(CDevelopTuningPartIII& filter, const CDIBPtr& out, const CDIBPtr& src,
                        const CDevelopTuningPartIIIParams& params) {
    return ApplyTuningPartIII<BYTE>(filter, out, src, params);
}

int ApplyTuningPartIII16(CDevelopTuningPartIII& filter, const CDIBPtr& out, const CDIBPtr& src,
                         const CDevelopTuningPartIIIParams& params) {
    return ApplyTuningPartIII<WORD>(filter, out, src, params);
}

// Returns the processed bitmap, or null for a null input, parameters of another type, an unhandled
// depth, a failed copy, missing memory or a cancelled run. Progress and input are stored in the
// object, so one object can serve only one run at a time.
CDIBPtr CDevelopTuningPartIII::Apply(const CDIBPtr& in, CFilterParams& base) {
    auto* params = dynamic_cast<CDevelopTuningPartIIIParams*>(&base);
    if (!in || !params)
        return CDIBPtr();
    progressStart = params->progressFrom;
    progressEnd = params->progressTo;
    // Splits the caller's range: the blur gets the part from 10 to 70 percent and the rows the
    // rest. A range of 0.2 to 0.6 gives marks at 0.24 and 0.48.
    progress10 = progressStart + 0.1 * (progressEnd - progressStart);
    progress70 = progressStart + 0.7 * (progressEnd - progressStart);
    currentInput = in;
    CDIBPtr output;
    if (params->inPlace) {
        // Here the result is the input bitmap itself, so its pixels are overwritten.
        output = in;
    } else if (std::shared_ptr<CDIBFactory> factory = GetDIBFactory()) {
        output = factory->Duplicate(in);
    }
    int done = 0;
    if (output) {
        try {
            switch (in->GetBitCount()) {
            case 8:
            case 24:
                done = ApplyTuningPartIII8(*this, output, in, *params);
                break;
            case 16:
            case 64:
                done = ApplyTuningPartIII16(*this, output, in, *params);
                break;
            default:
                LogWarning("develop", "tuning: %d bits per pixel are not handled",
                           in->GetBitCount());
            }
        } catch (const std::bad_alloc&) {
            LogError("develop", "tuning: no memory for the tables of a %d x %d image",
                     in->GetWidth(), in->GetHeight());
        }
    } else {
        LogError("develop", "tuning: no copy of the %d x %d input", in->GetWidth(),
                 in->GetHeight());
    }
    // Reached after failures too, because running out of memory is caught above and the other
    // failures only leave done at 0.
    ReleaseIntermediate();
    if (!done)
        return CDIBPtr();
    return output;
}
