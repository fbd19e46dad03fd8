// The tuning pass against a scalar reference of its per-pixel steps, its edge cases and its
// vignette shape.
#include "develop/DevelopTuningPartIII.h"

#include "../effects/EffectsTestSupport.h"
#include "effects/FilterGpuRunner.h"
#include "imaging/BlendModes.h"
#include "imaging/DevelopParams.h"
#include "imaging/GaussianBlur.h"
#include "imaging/PixelFormat.h"
#include "imaging/PixelMath.h"
#include "imaging/WhiteBalanceColorModel.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Bit depths other than 64 and 24 count as one channel, which covers both 8-bit and 16-bit grey.
int Channels(const CDIB& d) {
    return d.GetBitCount() == 64 ? 4 : d.GetBitCount() == 24 ? 3 : 1;
}
// Tells whether samples are stored as WORD or as BYTE. Get and Set choose their pointer type by
// it, so a wrong answer would read across sample borders.
bool Wide(const CDIB& d) {
    return d.GetBitCount() == 16 || d.GetBitCount() == 64;
}
// Sample k of pixel (x, storage row y); colour k = 0, 1, 2 is R, G, B.
int Get(const CDIB& d, int x, int y, int k) {
    // 24-bit rows store blue first, so k is mirrored: asking for R (k = 0) reads byte 2 of the
    // pixel. 64-bit rows are already in R, G, B order and are indexed directly, with alpha at k =
    // 3.
    const int ch = Channels(d);
    if (d.GetBitCount() == 24)
        k = 2 - k;
    if (Wide(d))
        return reinterpret_cast<const WORD*>(d.GetRow(y))[x * ch + k];
    return d.GetRow(y)[x * ch + k];
}
// The write counterpart of Get, with the same channel order. The value is narrowed without
// clamping, so callers must bring v into range first: 256 would be stored as 0 in an 8-bit image.
void Set(const CDIB& d, int x, int y, int k, int v) {
    const int ch = Channels(d);
    if (d.GetBitCount() == 24)
        k = 2 - k;
    if (Wide(d))
        reinterpret_cast<WORD*>(d.GetRow(y))[x * ch + k] = WORD(v);
    else
        d.GetRow(y)[x * ch + k] = BYTE(v);
}

// Anything that is not one of the three named formats falls through to 64 bits, which here means
// PF_RGBA64.
int BitsOf(int format) {
    return format == PF_GRAY8 ? 8 : format == PF_GRAY16 ? 16 : format == PF_BGR24 ? 24 : 64;
}

// 8-bit grey comes from its own factory call; the other formats share GetDIB, where 16-bit grey
// alone passes TRUE for the flag before the last argument.
CDIBPtr NewImage(int w, int h, int format) {
    if (format == PF_GRAY8)
        return GetDIBFactory()->GetGrayDIB(w, h, nullptr);
    return GetDIBFactory()->GetDIB(w, h, BitsOf(format), 0, nullptr, nullptr,
                                   format == PF_GRAY16 ? TRUE : FALSE, 0);
}

// Noise over a diagonal ramp, with a few pixels at black and at white.
CDIBPtr TestCard(int w, int h, int format, unsigned seed = 3) {
    CDIBPtr dib = NewImage(w, h, format);
    const CDIB& d = dib.Deref();
    const int max = Wide(d) ? 65535 : 255;
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The ramp climbs from 0 in the first stored pixel to just under 1 in the last; for 37
            // x 23 it ends at 58 / 60. The noise adds up to 0.3 either way, so both ends overshoot
            // and the clamp below is needed.
            const double ramp = double(x + y) / double(w + h);
            for (int k = 0; k < std::min(Channels(d), 3); ++k) {
                const double noise = double(random() % 1000) / 1000.0 - 0.5;
                Set(d, x, y, k, std::clamp(int((ramp + 0.6 * noise) * max), 0, max));
            }
            // Alpha differs from column to column, so a pass that overwrites, shifts or drops it
            // is caught by Compare, which looks at all four channels.
            if (Channels(d) == 4)
                reinterpret_cast<WORD*>(d.GetRow(y))[x * 4 + 3] = WORD(1000 + x);
        }
    // White is put at the dark end of the ramp and black at the bright end, which gives large
    // differences from the blurred image in both directions. The image must be at least 2 pixels
    // on each side.
    for (int k = 0; k < std::min(Channels(d), 3); ++k) {
        Set(d, 1, 1, k, max);
        Set(d, w - 2, h - 2, k, 0);
    }
    return dib;
}

CDIBPtr GreyMask(int w, int h, unsigned seed) {
    CDIBPtr m = GetDIBFactory()->GetGrayDIB(w, h, nullptr);
    std::mt19937 random(seed);
    // The left quarter is zero, so part of the picture lies under an empty mask; at width 25 that
    // is columns 0 to 5. No random number is drawn for those columns.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m->GetRow(y)[x] = BYTE(x < w / 4 ? 0 : random() % 256);
    return m;
}

// The local masks of the reference: clarity masks with their percent, the shown mask.
struct RefLayer {
    CDIBPtr mask;
    int clarity;
};
// An empty shown pointer means no overlay. A shown mask without any layers still switches the
// reference to its per-pixel clarity formula.
struct RefMasks {
    std::vector<RefLayer> layers;
    CDIBPtr shown;
    BYTE colour[3] = {0, 0, 0}; // R, G, B
};

// The pass as the steps describe it, one pixel at a time, in full-image positions.
CDIBPtr TuningReference(const CDIBPtr& input, const CDIBPtr& blurred,
                        const CDevelopTuningPartIIIParams& p, const RefMasks& masks,
                        bool exposureOn = true) {
    // Starting from a copy means that pixels skipped by the crop, and the alpha channel, which is
    // never written below, keep the input's values.
    CDIBPtr out = GetDIBFactory()->Duplicate(input);
    const CDIB& in = input.Deref();
    const int w = in.GetWidth(), h = in.GetHeight();
    const bool wide = Wide(in), colour = Channels(in) > 1;
    const int max = wide ? 65535 : 255, n = wide ? 65536 : 256;
    // The full clarity amount is a quarter of the sample range: 255 / 4 = 63.75 and 65535 / 4 =
    // 16383.75.
    const double scale = wide ? 16383.75 : 63.75;
    // The step is 3.14 / 255 or 3.14 / 65535, so the sine climbs to about 1 halfway through the
    // table. At 8 bits index 127 gives sin(1.564), and from 128 on the gain is held at 1 instead
    // of falling again.
    const double step = wide ? 0.000047913328755626766 : 0.01231372549019608;
    const int limit = wide ? 32767 : 128;
    // W weights by tone: a bell around mid grey that is 1 at 0.5 and about 0.004 at black and
    // white. G turns the size of a pixel's difference from its blurred value into a gain.
    std::vector<double> W(static_cast<std::size_t>(n)), G(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / (n - 1);
        W[std::size_t(i)] = std::exp(-(t - 0.5) * (t - 0.5) / (2 * 0.15 * 0.15));
        G[std::size_t(i)] = i < limit ? std::sin(i * step) : 1.0;
    }
    // Without a full-image size the picture is its own reference frame, and without a region it
    // fills that frame. A region counts as given as soon as its width is not zero.
    const bool hasRef = p.imageSize.cx != 0 && p.imageSize.cy != 0;
    const int refW = hasRef ? p.imageSize.cx : w, refH = hasRef ? p.imageSize.cy : h;
    const bool placed = p.regionRect.right != p.regionRect.left;
    const RECT place = placed ? p.regionRect : RECT{0, 0, w, h};
    const RECT& crop = p.vignetteRect;
    const bool cropped = crop.right != crop.left && crop.bottom != crop.top;
    // Halves round away from zero, so a width of 37 puts the centre at 19 and not at 18.5.
    double SW = refW, SH = refH, cx = std::round(refW / 2.0), cy = std::round(refH / 2.0);
    if (cropped) {
        SW = crop.right - crop.left, SH = crop.bottom - crop.top;
        cx = std::round((crop.left + crop.right) / 2.0);
        // Rectangles count rows from the top while storage rows count from the bottom, so the
        // centre is flipped. The crop 5, 4, 30, 19 in a 23-row image gives cx = round(17.5) = 18
        // and cy = round(23 - 11.5) = 12.
        cy = std::round(refH - (crop.top + crop.bottom) / 2.0);
    }
    const bool anyList = !masks.layers.empty() || masks.shown;
    // Switching exposure off silences the global strength, but local masks still make the clarity
    // step run.
    const bool clarity = (p.clarityStrength != 0 && exposureOn) || anyList;
    // With masks A stays unscaled, because the mask sum is added to it for each pixel before the
    // scale is applied. Without masks the scale is already included here.
    const double A = anyList ? (exposureOn ? p.clarityStrength : 0.0) : p.clarityStrength * scale;
    const double sigma = 2 * p.softFocusTonalWidth * p.softFocusTonalWidth + 0.4;
    const VignetteGeometry shape =
        MakeVignetteGeometry(SW, SH, p.vignetteRadius, p.vignetteFeathering, p.vignetteRoundness);
    // Maps a full-image position to the nearest mask column but to the truncated mask row. The
    // clamp is needed because rounding can step past the edge: column 49 of 50 in a 25-wide mask
    // gives round(24.5) = 25, which becomes 24.
    const auto sample = [&](const CDIB& m, int X, int Yb) {
        const int mx =
            std::clamp(int(std::round(double(X) * m.GetWidth() / refW)), 0, m.GetWidth() - 1);
        const int my = std::clamp(int(double(Yb) * m.GetHeight() / refH), 0, m.GetHeight() - 1);
        return int(m.GetRow(my)[mx]);
    };
    const auto clampRound = [&](double v) {
        return int(std::clamp(std::round(v), 0.0, double(max)));
    };

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Converts the storage position into full-image coordinates with rows counted from the
            // bottom. For the region 6, 3, 43, 26 in a 31-row image, storage row 0 is full-image
            // row 31 - 26 = 5.
            const int X = x + place.left, Yb = y + (refH - place.bottom);
            // Left and top are inside the crop, right and bottom are outside, and the row limits
            // are flipped like the centre. The crop 10, 5, 40, 22 in 31 rows keeps bottom-up rows
            // 9 to 25. Skipped pixels miss every step, including clip marking and the overlay.
            if (cropped && (X < crop.left || X >= crop.right || Yb < refH - crop.bottom ||
                            Yb >= refH - crop.top))
                continue;
            const int nc = colour ? 3 : 1;
            int v[3], b[3] = {0, 0, 0};
            for (int k = 0; k < nc; ++k) {
                v[k] = Get(in, x, y, k);
                if (blurred)
                    b[k] = Get(blurred.Deref(), x, y, k);
            }
            if (clarity) {
                double amount = A;
                if (anyList) {
                    // Layers add up in percent and may cancel each other. Where masks of 40 and
                    // -70 are both 255, L is -30, and a global strength of 0.2 becomes -0.1, which
                    // softens instead of sharpening.
                    double L = 0;
                    for (const RefLayer& layer : masks.layers)
                        L += layer.clarity * sample(layer.mask.Deref(), X, Yb) / 255.0;
                    amount = (A + 0.01 * L) * scale;
                }
                // Colour pixels take one weight from their own luma, shared by the three channels;
                // grey pixels take it from the blurred value instead.
                const double weight =
                    colour
                        ? W[std::size_t(std::min(
                              int(std::round(0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2])), max))]
                        : W[std::size_t(b[0])];
                // Pushes the sample away from its blurred value. At 8 bits with strength 0.6 the
                // amount is 38.25, so a difference of 20 in a mid tone adds round(0.244 x 38.25) =
                // 9.
                for (int k = 0; k < nc; ++k) {
                    const int d = v[k] - b[k];
                    const double sign = d > 0 ? 1 : d < 0 ? -1 : 0;
                    v[k] = clampRound(
                        v[k] + std::round(sign * G[std::size_t(std::abs(d))] * amount * weight));
                }
            }
            if (p.softFocusStrength != 0) {
                // Soft focus works on the result of clarity, so luma is taken from the changed v
                // and not from the input. The blurred values in b still come from the untouched
                // input.
                const double luma = colour ? 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2] : v[0];
                const double l = luma / max - 0.5;
                const double g = std::exp(-2 * l * l / (sigma * sigma)) * p.softFocusStrength;
                // The more brightness and contrast ask for, the less plain blur is mixed in. The
                // min stops the factor at 0 once their sum passes 1, where it would otherwise turn
                // negative.
                const double mix =
                    (1 - std::min(p.softFocusBrightness + p.softFocusContrast, 1.0)) * g * 0.75;
                for (int k = 0; k < nc; ++k) {
                    double s = (1 - mix) * v[k] + mix * b[k];
                    // Moves s towards a screen blend with the blurred value. For b = 100 and s =
                    // 200 at 8 bits the integer quotient is 78, so 22 times the weight is added.
                    // The rounding and the truncating division are part of the expected result.
                    if (p.softFocusBrightness * g != 0) {
                        const long long rs = std::llround(s);
                        s = double(b[k] - (long long)b[k] * rs / max) * p.softFocusBrightness * g +
                            double(rs);
                    }
                    if (p.softFocusContrast * g != 0) {
                        const long long is = std::llround(s);
                        // An overlay blend steered by the blurred value: doubled screen from half
                        // range up, doubled multiply below. With s = 200, b = 100 gives 156 and b
                        // = 200 gives 233. The products need 64 bits because 65535 squared does
                        // not fit an int.
                        const double o =
                            b[k] >= max / 2.0
                                ? 2.0 * double(b[k] + is - (long long)b[k] * is / max) - max
                                : 2.0 * double((long long)b[k] * is / max);
                        s = (o - s) * p.softFocusContrast * g + s;
                    }
                    v[k] = clampRound(s);
                }
            }
            if (p.vignetteStrength != 0) {
                const double s = VignetteShapeDistance(X - cx, Yb - cy, shape, p.vignetteRoundness);
                // Outside the shape the vignette has full strength; inside it fades with the
                // squared distance from the edge. Both branches give 1 at the edge, so there is no
                // visible step.
                const double f = s > 0 ? 1 : std::exp(-s * s / shape.falloff);
                const double t = std::fabs(p.vignetteStrength * f);
                // A positive strength blends towards white, a negative one towards black.
                for (int k = 0; k < nc; ++k)
                    v[k] = clampRound((p.vignetteStrength > 0 ? max : 0) * t + (1 - t) * v[k]);
            }
            // Clip marking comes after the tonal steps and so judges their result, but before the
            // overlay, whose tint would otherwise alter which pixels count as clipped.
            if (colour && p.clipAdjust)
                AdjustRGBByThresholdCount(v[0], v[1], v[2], max, p.clipLow, p.clipHigh);
            if (colour && masks.shown) {
                const int m = sample(masks.shown.Deref(), X, Yb);
                if (m != 0) {
                    // Normal blend: value + weight x (colour - value) / full weight.
                    const int weight = wide ? int(m * 151.1764705882353) : m * 150 / 255;
                    // Even a full mask tints by only about 59 percent: weight 150 of 256 at 8
                    // bits. The shift rounds negative steps down, so v = 200 towards c = 90 gives
                    // -16500 >> 8 = -65 and ends at 135.
                    for (int k = 0; k < 3; ++k) {
                        const int c = wide ? masks.colour[k] * 256 : masks.colour[k];
                        const int bits = wide ? 16 : 8;
                        v[k] = v[k] + int((long long)(weight) * (c - v[k]) >> bits);
                    }
                }
            }
            for (int k = 0; k < nc; ++k)
                Set(out.Deref(), x, y, k, v[k]);
        }
    return out;
}

// The tests compare with zero tolerance, so this blur must use the same kernel settings as the
// pass under test; any other choice would show up as differences in clarity and soft focus.
CDIBPtr Blurred(const CDIBPtr& in, int radius) {
    CGaussianBlur blur;
    CGaussianBlurParams bp;
    bp.radius = float(radius);
    bp.integerKernel = 0;
    return blur.Run(in, bp);
}

// The largest difference of any sample, and where.
struct Difference {
    // A position of -1 means that no sample differed.
    int most = 0, x = -1, y = -1, k = -1;
};
// Both images must have the same size and format, since only a's dimensions and channel count
// drive the loops. Alpha is compared as well. Among equally large differences the first in storage
// order is kept.
Difference Compare(const CDIB& a, const CDIB& b) {
    Difference d;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            for (int k = 0; k < Channels(a); ++k) {
                const int e = std::abs(Get(a, x, y, k) - Get(b, x, y, k));
                if (e > d.most)
                    d = Difference{e, x, y, k};
            }
    return d;
}

// Gives every strength a non-zero value so that no step is skipped. Brightness and contrast add up
// to 0.7, below the limit of 1, so the plain blur still takes part in the soft focus mix.
CDevelopTuningPartIIIParams EveryStep() {
    CDevelopTuningPartIIIParams p;
    p.clarityStrength = 0.6;
    p.clarityRadius = 3;
    p.softFocusStrength = 0.5;
    p.softFocusBrightness = 0.3;
    p.softFocusContrast = 0.4;
    p.softFocusTonalWidth = 0.45;
    p.vignetteStrength = -0.7;
    p.vignetteRadius = 0.6;
    p.vignetteFeathering = 0.4;
    p.vignetteRoundness = 0.3;
    p.clipAdjust = 1;
    p.clipLow = 12;
    return p;
}

class DevelopTuningPartIIITest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        InstallFilterGpuRunner();
    }
    // Undoes the setup in reverse order, and resets the thread limit because the cancel test sets
    // it to 1 and would otherwise slow or reorder later tests.
    void TearDown() override {
        SetFilterGpuRunner(nullptr);
        rfpar::SetThreadLimit(0);
        EffectsTest::TearDown();
    }
};

} // namespace

TEST_F(DevelopTuningPartIIITest, EveryStepMatchesTheReferenceAtBothDepthsWithAndWithoutACrop) {
    struct Case {
        int format;
        bool crop;
        bool placed;
        double roundness;
    };
    // Together the rows cover the four formats, crops with and without a placed region, and
    // roundness on both sides of zero including both ends.
    const Case cases[] = {
        {PF_GRAY8, false, false, 0.3}, {PF_GRAY16, false, false, 0.3},
        {PF_BGR24, false, false, 0.3}, {PF_RGBA64, false, false, -0.6},
        {PF_GRAY8, true, false, -1.0}, {PF_BGR24, true, false, 0.3},
        {PF_GRAY16, true, true, 0.3},  {PF_BGR24, true, true, -0.6},
        {PF_RGBA64, true, true, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " crop " << c.crop << " placed "
                                        << c.placed << " roundness " << c.roundness);
        // Odd sides make the vignette centre fall on a half, so its rounding is tested too.
        const int w = 37, h = 23;
        const CDIBPtr in = TestCard(w, h, c.format);
        CDevelopTuningPartIIIParams p = EveryStep();
        p.vignetteRoundness = c.roundness;
        // Wide samples run to 65535, so the clip thresholds have to be raised to match that range.
        if (Wide(in.Deref()))
            p.clipHigh = 65000, p.clipLow = 3000;
        // The picture becomes a 37 x 23 piece of a larger 50 x 31 image. The crop for this case is
        // given in that larger image's coordinates and lies within the piece.
        if (c.placed) {
            p.imageSize = SIZE{50, 31};
            p.regionRect = RECT{6, 3, 6 + w, 3 + h};
        }
        if (c.crop)
            p.vignetteRect = c.placed ? RECT{10, 5, 40, 22} : RECT{5, 4, 30, 19};
        const CDIBPtr expected = TuningReference(in, Blurred(in, p.clarityRadius), p, RefMasks{});
        const CDIBPtr before = GetDIBFactory()->Duplicate(in);
        CDevelopTuningPartIII filter;
        const CDIBPtr out = filter.Run(in, p);
        ASSERT_TRUE(out);
        EXPECT_FALSE(out.Holds(in.Get()));
        EXPECT_EQ(Compare(in.Deref(), before.Deref()).most, 0) << "the input changed";
        const Difference d = Compare(out.Deref(), expected.Deref());
        // The tolerance is zero: rounding and truncation in the pass must agree with the reference
        // at every step.
        EXPECT_EQ(d.most, 0) << "at " << d.x << ", " << d.y << " sample " << d.k;
        if (c.crop) {
            // The pixels outside the crop are the input's.
            EXPECT_EQ(Get(out.Deref(), 0, 0, 0), Get(in.Deref(), 0, 0, 0));
            EXPECT_EQ(Get(out.Deref(), w - 1, h - 1, 0), Get(in.Deref(), w - 1, h - 1, 0));
        }
    }
}

TEST_F(DevelopTuningPartIIITest, TheLocalClarityMasksAndTheShownMaskMatchTheReference) {
    for (const int format : {PF_BGR24, PF_RGBA64, PF_GRAY8}) {
        SCOPED_TRACE(format);
        const int w = 41, h = 27;
        const CDIBPtr in = TestCard(w, h, format, 9);
        CDevelopParams develop;
        develop.Exposure->Active = 1;
        develop.TuningBrushes.Active = 1;
        develop.TuningBrushes.OverlayColor = OverlayColorRGB{200, 40, 90, 0};
        LocalAdjustmentEntry& brush = develop.TuningBrushes.Entries[0];
        // The mask is half the size of the 50 x 34 full image set below, so the test also covers
        // the scaling from image to mask positions.
        brush.Mask = GreyMask(25, 17, 1);
        brush.Active = brush.Enabled = brush.ShowMask = 1;
        brush.Clarity = 40;
        develop.TuningGradients.Active = 1;
        // Entry 2 is used while entries 0 and 1 stay untouched, so the pass has to look beyond the
        // first entry of a list.
        LocalAdjustmentEntry& gradient = develop.TuningGradients.Entries[2];
        gradient.Mask = GreyMask(25, 17, 2);
        gradient.Active = gradient.Enabled = 1;
        gradient.Clarity = -70;

        CDevelopTuningPartIIIParams p;
        p.clarityStrength = 0.2;
        p.clarityRadius = 2;
        p.useLocalAdjustments = 1;
        p.developSettings = &develop;
        p.imageSize = SIZE{50, 34};
        p.regionRect = RECT{4, 5, 4 + w, 5 + h};
        RefMasks masks;
        masks.layers = {{brush.Mask, 40}, {gradient.Mask, -70}};
        // The shown mask is left out for grey because the overlay is applied to colour pictures
        // only, even though the brush asks for it.
        if (format != PF_GRAY8)
            masks.shown = brush.Mask;
        masks.colour[0] = 200, masks.colour[1] = 40, masks.colour[2] = 90;
        const CDIBPtr expected = TuningReference(in, Blurred(in, 2), p, masks);
        CDevelopTuningPartIII filter;
        const CDIBPtr out = filter.Run(in, p);
        ASSERT_TRUE(out);
        const Difference d = Compare(out.Deref(), expected.Deref());
        EXPECT_EQ(d.most, 0) << "at " << d.x << ", " << d.y << " sample " << d.k;
        // Makes sure that the match above is not just two untouched copies.
        EXPECT_GT(Compare(out.Deref(), in.Deref()).most, 0);
    }
}

// Nothing is set on the parameters, so this also requires their defaults to be neutral.
TEST_F(DevelopTuningPartIIITest, AllStrengthsZeroLeaveTheImageEqual) {
    for (const int format : {PF_GRAY8, PF_GRAY16, PF_BGR24, PF_RGBA64}) {
        const CDIBPtr in = TestCard(19, 11, format);
        CDevelopTuningPartIIIParams p;
        CDevelopTuningPartIII filter;
        const CDIBPtr out = filter.Run(in, p);
        ASSERT_TRUE(out) << format;
        EXPECT_EQ(Compare(out.Deref(), in.Deref()).most, 0) << format;
    }
}

TEST_F(DevelopTuningPartIIITest, ClarityLeavesAFlatAreaAlone) {
    // (The blur of flat 8-bit grey may come one level low, so grey is tried at 16 bits.)
    for (const int format : {PF_BGR24, PF_GRAY16, PF_RGBA64}) {
        const CDIBPtr in = NewImage(24, 16, format);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x)
                for (int k = 0; k < Channels(in.Deref()); ++k)
                    Set(in.Deref(), x, y, k, format == PF_GRAY16 ? 30000 : 117);
        CDevelopTuningPartIIIParams p;
        p.clarityStrength = 1.0;
        p.clarityRadius = 4;
        CDevelopTuningPartIII filter;
        const CDIBPtr out = filter.Run(in, p);
        ASSERT_TRUE(out);
        EXPECT_EQ(Compare(out.Deref(), in.Deref()).most, 0) << format;
        // In a flat area each pixel equals its blurred value, so the gain is read at index 0. It
        // must be exactly 0, or flat areas would shift.
        EXPECT_EQ(filter.ClarityGains()[0], 0.0);
    }
}

TEST_F(DevelopTuningPartIIITest, TheTablesAreBuiltForTheDepthAndKeptWhileItStays) {
    CDevelopTuningPartIII filter;
    filter.PrepareClarityTables(256);
    // The pointer is remembered to show that a second call for the same depth keeps the table
    // where it is.
    const double* weights = filter.ToneWeights();
    // The bell's denominator is 2 x 0.15 x 0.15 = 0.045, and black lies 0.5 from its centre, hence
    // 0.25 / 0.045.
    EXPECT_NEAR(filter.ToneWeights()[0], std::exp(-0.25 / 0.045), 1e-15);
    EXPECT_EQ(filter.ToneWeights()[255], filter.ToneWeights()[0]);
    EXPECT_NEAR(filter.ClarityGains()[127], std::sin(127 * 3.14 / 255), 1e-15);
    EXPECT_EQ(filter.ClarityGains()[128], 1.0);
    filter.PrepareClarityTables(256);
    EXPECT_EQ(filter.ToneWeights(), weights);
    filter.PrepareClarityTables(65536);
    // Checks both sides of the point where the sine hands over to the constant 1, which at this
    // depth lies between 32766 and 32767.
    EXPECT_NEAR(filter.ClarityGains()[32766], std::sin(32766 * 3.14 / 65535), 1e-15);
    EXPECT_EQ(filter.ClarityGains()[32767], 1.0);
    EXPECT_NEAR(filter.ToneWeights()[65535], filter.ToneWeights()[0], 1e-15);
}

TEST_F(DevelopTuningPartIIITest, AFullDarkeningVignetteBlackensOutsideTheEllipseAndFadesInside) {
    const int w = 61, h = 41;
    const CDIBPtr in = NewImage(w, h, PF_BGR24);
    for (int y = 0; y < h; ++y)
        std::fill_n(in->GetRow(y), w * 3, BYTE(200));
    CDevelopTuningPartIIIParams p;
    p.vignetteStrength = -1.0;
    p.vignetteRoundness = 1.0;
    p.vignetteRadius = 0.5;
    p.vignetteFeathering = 0.5;
    CDevelopTuningPartIII filter;
    const CDIBPtr out = filter.Run(in, p);
    ASSERT_TRUE(out);
    const VignetteGeometry g = MakeVignetteGeometry(w, h, 0.5, 0.5, 1.0);
    EXPECT_DOUBLE_EQ(g.ax, g.ay); // a circle of the mean side at roundness 1
    int outside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The centre has to be rounded as in the pass: 61 x 41 gives 31, 21, not 30.5, 20.5.
            const double dx = x - std::round(w / 2.0), dy = y - std::round(h / 2.0);
            const double s = std::sqrt(dx * dx + dy * dy) / g.ax - 1.0;
            const int got = out->GetRow(y)[3 * x];
            if (s >= 0) {
                EXPECT_EQ(got, 0) << x << ", " << y;
                ++outside;
            } else {
                // At full darkening the remaining share is 1 minus the fade, so the flat 200 is
                // scaled by it directly.
                EXPECT_EQ(got, int(std::round(200 * (1 - std::exp(-s * s / g.falloff)))))
                    << x << ", " << y;
            }
        }
    EXPECT_GT(outside, 20);
    // This pixel is one step from the rounded centre in each direction, where s is close to -1 and
    // the fade is almost nothing.
    EXPECT_GT(out->GetRow(20)[3 * 30], 150); // the centre is barely touched
}

TEST(VignetteShape, TheGeometryFollowsRoundnessFeatheringAndRadius) {
    struct Case {
        double roundness, feathering, radius;
        double ax, ay, axk, ayk, q, falloff;
    };
    // Worked by hand from the steps, on a 300 x 200 region.
    const Case cases[] = {
        {0.3, 0.4, 0.6, 191.235, 144.265, 0.0, 0.0, 1.0, 0.029282},
        {-0.5, 0.5, 0.5, 176.55, 117.7, 61.527675, 41.01845, 191.703875 / 294.25, 0.020402},
    };
    for (const Case& c : cases) {
        const VignetteGeometry g =
            MakeVignetteGeometry(300, 200, c.radius, c.feathering, c.roundness);
        EXPECT_NEAR(g.ax, c.ax, 1e-9);
        EXPECT_NEAR(g.ay, c.ay, 1e-9);
        EXPECT_NEAR(g.axk, c.axk, 1e-9);
        EXPECT_NEAR(g.ayk, c.ayk, 1e-9);
        EXPECT_NEAR(g.bx, c.ax - c.axk, 1e-9);
        EXPECT_NEAR(g.q, c.q, 1e-12);
        EXPECT_NEAR(g.falloff, c.falloff, 1e-12);
    }
}

TEST(VignetteShape, NegativeRoundnessGivesARoundedRectangle) {
    // At roundness 0 the straight parts have no length, so the same edge points lie on a plain
    // ellipse; the other two values give real straight sides.
    for (const double R : {0.0, -0.5, -1.0}) {
        SCOPED_TRACE(R);
        const VignetteGeometry g = MakeVignetteGeometry(300, 200, 0.5, 0.5, R);
        // The edge passes through the ends of both axes and round the corner arcs.
        const double edge[][2] = {{0, g.ay},
                                  {g.ax, 0},
                                  {-g.ax, 0},
                                  {g.axk + g.bx * std::cos(0.7), g.ayk + g.by * std::sin(0.7)},
                                  {-(g.axk + g.bx * std::cos(1.2)), g.ayk + g.by * std::sin(1.2)}};
        for (const auto& e : edge)
            EXPECT_NEAR(VignetteShapeDistance(e[0], e[1], g, R), 0.0, 1e-12)
                << e[0] << ", " << e[1];
        EXPECT_LT(VignetteShapeDistance(0, 0, g, R), -0.5);
        EXPECT_GT(VignetteShapeDistance(g.ax * 1.2, g.ay * 1.2, g, R), 0.0);
    }
    // The more negative the roundness, the squarer: a point near the corner falls inside.
    const VignetteGeometry round = MakeVignetteGeometry(300, 200, 0.5, 0.5, 0.0);
    const VignetteGeometry square = MakeVignetteGeometry(300, 200, 0.5, 0.5, -1.0);
    // On the ellipse the point at 0.85 of both axes has the normalised radius 0.85 x sqrt(2) =
    // 1.20 and so lies outside.
    EXPECT_GT(VignetteShapeDistance(0.85 * round.ax, 0.85 * round.ay, round, 0.0), 0.0);
    EXPECT_LT(VignetteShapeDistance(0.85 * square.ax, 0.85 * square.ay, square, -1.0), 0.0);
    EXPECT_GT(square.axk, 0.0);
    EXPECT_EQ(round.axk, 0.0);
}

TEST_F(DevelopTuningPartIIITest, ClippedPixelsAreMarkedOnlyWithTheFlag) {
    const CDIBPtr in = NewImage(3, 1, PF_BGR24);
    // One white, one black and one mid-tone pixel, stored blue first.
    const BYTE pixels[9] = {255, 255, 255, 0, 0, 0, 90, 100, 110};
    std::copy(pixels, pixels + 9, in->GetRow(0));
    CDevelopTuningPartIIIParams p;
    p.clipAdjust = 1;
    CDevelopTuningPartIII filter;
    const CDIBPtr marked = filter.Run(in, p);
    ASSERT_TRUE(marked);
    int white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    // The expected marks come from the shared helper. The thresholds 0 and 255 have to agree with
    // the parameter defaults, since the test sets none.
    AdjustRGBByThresholdCount(white[0], white[1], white[2], 255, 0, 255);
    AdjustRGBByThresholdCount(black[0], black[1], black[2], 255, 0, 255);
    const BYTE* row = marked->GetRow(0);
    EXPECT_EQ((std::vector<int>{row[2], row[1], row[0]}),
              (std::vector<int>{white[0], white[1], white[2]}));
    EXPECT_EQ((std::vector<int>{row[5], row[4], row[3]}),
              (std::vector<int>{black[0], black[1], black[2]}));
    // This pixel is read in storage order, unlike the two above, because it should come back byte
    // for byte.
    EXPECT_EQ((std::vector<int>{row[6], row[7], row[8]}), (std::vector<int>{90, 100, 110}));
    // Shows that marking really changes a white pixel; otherwise the comparison with the helper
    // could pass with no mark at all.
    EXPECT_NE(row[1], 255);
    p.clipAdjust = 0;
    const CDIBPtr plain = filter.Run(in, p);
    EXPECT_EQ(Compare(plain.Deref(), in.Deref()).most, 0);
}

TEST_F(DevelopTuningPartIIITest, ClarityFollowsTheExposureSwitchOfTheSettings) {
    const CDIBPtr in = TestCard(21, 13, PF_BGR24);
    CDevelopParams develop;
    CDevelopTuningPartIIIParams p;
    p.clarityStrength = 0.8;
    p.clarityRadius = 2;
    // Once settings are attached, their exposure switch decides whether the global clarity runs.
    // The tests that attach none get clarity without any switch.
    p.developSettings = &develop;
    CDevelopTuningPartIII filter;
    const CDIBPtr off = filter.Run(in, p);
    ASSERT_TRUE(off);
    EXPECT_EQ(Compare(off.Deref(), in.Deref()).most, 0);
    develop.Exposure->Active = 1;
    const CDIBPtr on = filter.Run(in, p);
    ASSERT_TRUE(on);
    const Difference d =
        Compare(on.Deref(), TuningReference(in, Blurred(in, 2), p, RefMasks{}).Deref());
    EXPECT_EQ(d.most, 0);
    EXPECT_GT(Compare(on.Deref(), in.Deref()).most, 0);
}

TEST_F(DevelopTuningPartIIITest, InPlaceChangesTheInputAndACancelAtTheTenthRowStops) {
    // With a single thread the rows run in order, which makes both the progress values and the
    // last finished row predictable.
    rfpar::SetThreadLimit(1);
    const int w = 16, h = 40;
    const CDIBPtr in = NewImage(w, h, PF_GRAY8);
    for (int y = 0; y < h; ++y)
        std::fill_n(in->GetRow(y), w, BYTE(180));
    CDevelopTuningPartIIIParams p;
    p.vignetteStrength = -1.0;
    p.vignetteRadius = 0.0;
    p.inPlace = 1;
    struct Log {
        std::vector<UINT> seen;
    } log;
    p.progressUser = &log;
    p.progress = [](void* user, UINT done, UINT) -> int {
        auto* l = static_cast<Log*>(user);
        l->seen.push_back(done);
        return l->seen.size() < 2 ? 1 : 0; // refuses the report of row 10
    };
    CDevelopTuningPartIII filter;
    EXPECT_FALSE(filter.Run(in, p));
    ASSERT_EQ(log.seen.size(), 2u);
    EXPECT_EQ(log.seen[0], 70u);
    // The row loop fills the last 30 percent of the progress: row 10 of 40 gives 0.7 + 0.25 x 0.3
    // = 0.775, reported as 77.
    EXPECT_EQ(log.seen[1], UINT((10.0 / h * 0.3 + 0.7) * 100));
    // Rows up to the tenth were darkened in place, the later ones never begun.
    EXPECT_LT(in->GetRow(0)[0], 180);
    // Row 10 is finished before its report is refused, so eleven rows are changed and row 11 is
    // the first untouched one.
    EXPECT_LT(in->GetRow(10)[0], 180);
    EXPECT_EQ(in->GetRow(11)[0], 180);

    p.progress = nullptr;
    const CDIBPtr again = filter.Run(in, p);
    ASSERT_TRUE(again);
    // In place, the result is the input object itself and not a copy.
    EXPECT_TRUE(again.Holds(in.Get()));
}

TEST_F(DevelopTuningPartIIITest, OtherBitCountsFail) {
    CDevelopTuningPartIII filter;
    CDevelopTuningPartIIIParams p;
    const CDIBPtr in = GetDIBFactory()->GetDIB(8, 8, 32, 0, nullptr, nullptr, FALSE, 0);
    EXPECT_FALSE(filter.Apply(in, p));
    EXPECT_EQ(filter.GetKind(), 52);
    // The vector comparison also fixes the order of the formats.
    EXPECT_EQ(filter.supportedFormats, (std::vector<int>{72, 80, 40, 48}));
}

TEST_F(DevelopTuningPartIIITest, TheColourMatrixRunsBetweenItsTwoTransferTables) {
    const CDIBPtr in = TestCard(13, 7, PF_BGR24);
    CDevelopTuningPartIIIParams p;
    // Kinds outside the six curves keep the tables straight: the matrix alone, red and blue
    // swapped.
    p.colorMatrix = dng_matrix(3, 3);
    // Output channel 0 reads input channel 2 and the other way round, while green stays. The
    // remaining entries are zero, so the result must be exact.
    p.colorMatrix[0][2] = p.colorMatrix[1][1] = p.colorMatrix[2][0] = 1.0;
    p.curveTypeA = p.curveTypeB = -1;
    CDevelopTuningPartIII filter;
    const CDIBPtr swapped = filter.Run(in, p);
    ASSERT_TRUE(swapped);
    for (int x = 0; x < 13; ++x)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(Get(swapped.Deref(), x, 3, k), Get(in.Deref(), x, 3, 2 - k));
    // Decoding and encoding around the identity give the picture back to within the tables'
    // truncation.
    p.colorMatrix = dng_identity_matrix(3);
    p.curveTypeA = 1, p.curveTypeB = 0;
    std::vector<int32_t> decode(256), encode(256);
    // The expected tables are built with the same helper, one for decoding and one for encoding,
    // so the test checks how the pass chains them and not the curves themselves.
    for (int i = 0; i < 256; ++i)
        decode[std::size_t(i)] = encode[std::size_t(i)] = i;
    BuildTransferTable(256, 1, decode.data());
    BuildTransferTable(256, 0, encode.data());
    const CDIBPtr round = filter.Run(in, p);
    ASSERT_TRUE(round);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            for (int k = 0; k < 3; ++k) {
                const int v = Get(in.Deref(), x, y, k);
                // With the identity between them the tables simply follow each other. The
                // comparison is with the chained value and not with v, because the 256-level
                // tables lose some levels on the way.
                EXPECT_EQ(Get(round.Deref(), x, y, k), encode[std::size_t(decode[std::size_t(v)])]);
            }
}
