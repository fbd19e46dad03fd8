// The RAW colour rendering stage against a reference model of its row pass written here from the
// stage's formulas, pixel for pixel, on small 16-bit images: each switch alone, both halves apart
// and together, masks, level images and a defringe mask made by the tests; then its refusals.
// The tables the model reads are the colour state's, tested on their own.
#include "develop/ChannelToneCurves.h"
#include "develop/DevelopProcessor.h"
#include "develop/ToneTableBuilders.h"
#include "imaging/ColorSpace.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelMath.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

constexpr int M = 65535;
// 23 is no multiple of 4 or 8, so code that handles several pixels at once has a remainder at the
// end of a row.
constexpr int kW = 23;
constexpr int kH = 17;
using Pixel = std::array<int, 3>;

// Takes the nine values row by row: r[5] lands in row 1, column 2.
dng_matrix Rows3(const std::array<double, 9>& r) {
    dng_matrix m(3, 3);
    for (int i = 0; i < 9; ++i)
        m[i / 3][i % 3] = r[i];
    return m;
}

// Three planes, a valid profile, the full 16-bit range.
DevelopRenderRequest CameraRequest(int planes = 3) {
    // The result is a complete request, so a test can change one field and pass it to
    // SetRunRequest again.
    DevelopRenderRequest request;
    request.IsRaw = 1;
    request.RawInfo.PlaneCount = planes;
    request.RawInfo.RawWhiteLevel = M;
    request.RawInfo.RenderParams.CameraProfile.SetColorMatrix1(
        Rows3({0.62, 0.18, -0.08, -0.35, 1.25, 0.12, 0.02, -0.15, 0.55}));
    request.RawInfo.RenderParams.CameraProfile.SetCalibrationIlluminant1(21);
    request.AsShotMultipliers = {2.0, 1.0, 1.5, 0.0};
    return request;
}

// Pixel (x, y) of a 64-bit image, y from the top.
WORD* At(const CDIBPtr& dib, int x, int y) {
    // Images are stored bottom row first, so the row is mirrored. The reference, the sources and
    // the masks share this top-down y; mixing the two orders would pair a pixel with the wrong
    // mask value.
    return reinterpret_cast<WORD*>(dib->GetRow(dib->GetHeight() - 1 - y)) + 4 * x;
}
BYTE Byte(const CDIBPtr& dib, int x, int y) {
    return dib->GetRow(dib->GetHeight() - 1 - y)[x];
}

// The settings a reference pass needs beyond the develop settings.
struct Inputs {
    // By default both halves run on camera data. first picks the entry of the darkening curve,
    // second the row of the brightening gains and the response tables, and fringe scales the
    // defringe step. They are read at the pixel's own position, so they must cover the region.
    int passThrough = 0, camera = 1, output = 1;
    CDIBPtr first, second, fringe;
};

// The reference model of one pixel, from the stage's formulas.
class ColorReference {
public:
    // Construct this after the processor has rendered with the same settings, because it reads the
    // colour state's tables, the light curve and the colour processor as that render left them. It
    // keeps references, so the arguments must outlive it.
    ColorReference(const CDevelopProcessor& p, const CDevelopParams& s, const Inputs& in, int width)
        : p_(p), s_(s), in_(in), cs_(p.ColorState) {
        const DevelopExposure& ex = *s.Exposure;
        const bool on = ex.Active != 0;
        // True when one of the three adjustment lists has an active amount of this kind, which
        // moves that step from a global table to a per-pixel sum.
        const auto any = [&](int kind) {
            return s.TuningBrushes.HasActiveAmount(kind) ||
                   s.TuningGradients.HasActiveAmount(kind) ||
                   s.TuningRadialGradients.HasActiveAmount(kind);
        };
        localExposure_ = any(kExposureAmount);
        localFill_ = any(kFillLightAmount);
        localContrast_ = any(kContrastAmount);
        localSaturation_ = any(kSaturationAmount);
        factor_ = s.BrightnessContrastCurves->UseLegacyCameraCurve
                      ? 1.0
                      : std::exp2(p.RenderRequest.RawInfo.RenderParams.GetBaselineExposure());
        // The unit depends on the mode. With local exposure this is in stops, to be added to the
        // mask sum; otherwise it is a linear factor, so -1 gives 0.5 times the baseline factor. In
        // the local case the baseline enters later, through the clipping level.
        exposure_ = on ? (localExposure_ ? ex.Exposure : std::exp2(ex.Exposure))
                       : (localExposure_ ? 0.0 : 1.0);
        if (!localExposure_)
            exposure_ *= factor_;
        // Only the local path uses the size of this value. In the global path it just decides
        // whether FillTable is applied.
        fill_ = on ? (localFill_ ? ex.FillLight : ex.FillLight * ex.FillLight) : 0.0;
        highlight_ = on ? ex.HighlightRecovery : 0.0;
        contrastAmount_ = on ? ex.Contrast : 0;
        // Recovery pulls full scale down to HighlightCurve(M). This factor brings that level back
        // to M, for the clipped values used in the rebuild.
        k_ = M / cs_.HighlightCurve(M, highlight_);
        // Masks may be smaller than the picture. A width of 23 over a 9-wide mask gives about
        // 2.556, and the same ratio is used for rows. Without a mask it stays 1.
        SIZE size{};
        if (s.GetFirstActiveMaskSize(2, size))
            scale_ = double(width) / size.cx;
        // The two lighting variants differ in reach: response curves also act in the camera half,
        // while the gain table acts in the output half alone.
        lighting_ = s.HasLightingAdjustment() && (in.output || s.Lighting->UseResponseCurves);
        response_ = s.Lighting->UseResponseCurves != 0;
        if (lighting_ && !response_)
            gain_ = BuildLevelGainLut(p.LightCurve.BrighteningCurve().data(), 1);
        const DevelopChromaticAberration& ca = *s.ChromaticAberration;
        // Both a strength of at least 1 and a mask are needed; with either missing the step is
        // skipped.
        defringe_ = ca.nDefringeStrength >= 1 && in.fringe;
        FillGaussianCurve(128.0f, 0.0f, 1.0f, 8.0f, weights_, 256);
        // Colour 50 puts the hue centre at 0.8, and a step of 1 moves it by 0.005: 40 gives 0.75.
        // The strength below grows with the radius after scaling; strength 8 with a scaled radius
        // of 1 gives 0.8.
        centre_ = float((ca.nDefringeColor - 50) * 0.005 + 0.8);
        strength_ = float(ca.nDefringeStrength * 0.1 *
                          ((ca.nDefringeRadius * p.RenderRequest.Scale - 1) * 0.1 + 1));
        // Decided before mode 2 clears localSaturation_ below, so a live saturation mask still
        // switches the colour step on in that mode.
        colorProcessor_ = s.NeedsColorProcessor() || localSaturation_ ||
                          (on && (ex.Vibrance != 0 || ex.Saturation != 0));
        int mode = s.AdvancedHSL->Mode;
        // Treatment 1 overrides the chosen mode with 2. Mode 0 works through the direct HSL
        // adjustment and other modes through the colour table.
        if (on && ex.Treatment == 1)
            mode = 2;
        tables_ = mode != 0;
        if (mode == 2)
            localSaturation_ = false;
        cross_ = s.Style->Active && s.Style->CrossProcessStrength != 0;
        if (cross_)
            crossTables_ = BuildCrossProcessTables(M, true);
        // With both saturations at 0 the tints would have no share in the mix, so the step is left
        // out.
        split_ = s.SplitTone->Active &&
                 (s.SplitTone->HighlightsSaturation != 0 || s.SplitTone->ShadowsSaturation != 0);
        tone_ = s.HasToneCurve() != 0;
        if (tone_) {
            // Three tables of 65536 entries lie one after another in channel order. If the builder
            // returns 0, tone_ becomes false and the table is not read.
            toneTable_.resize(3 * 65536);
            const DevelopCurves& t = *s.ToneCurves;
            tone_ = BuildChannelToneCurves(toneTable_.data(), t.RGB.NodeCount, t.RGB.NodesX.data(),
                                           t.RGB.NodesY.data(), t.RGB.Gamma, t.R.NodeCount,
                                           t.R.NodesX.data(), t.R.NodesY.data(), t.R.Gamma,
                                           t.G.NodeCount, t.G.NodesX.data(), t.G.NodesY.data(),
                                           t.G.Gamma, t.B.NodeCount, t.B.NodesX.data(),
                                           t.B.NodesY.data(), t.B.Gamma, 65536, 0) != 0;
        }
        contrast_ = (on && ex.Contrast != 0) || localContrast_;
        // With one of these effects on, OutputHalf skips its final conversion and returns values
        // still in the working space.
        postTuning_ = in.output && ((s.PostCropVignette->Active && s.PostCropVignette->Strength) ||
                                    (on && ex.ClarityStrength != 0) ||
                                    (s.SoftFocus->Active && s.SoftFocus->Strength));
    }

    // The pixel at (x, y) from the top of a source of the region's size.
    Pixel operator()(const WORD* src, int x, int y) const {
        // Rows are cut off while columns are rounded, and the two must not be unified. At a scale
        // of 2.556, y = 2 gives row 0 but x = 2 gives column 1. At x = 22 the column is 9, one
        // past a 9-wide mask, which the clamp in MaskSum catches.
        const int maskRow = int(y / scale_);
        const int maskColumn = int(std::lround(float(x) / float(scale_)));
        int v[4];
        double e = 0;
        for (int c = 0; c < 4; ++c) {
            const int val = src[c];
            // Pass-through input already holds working values, so no exposure table touches it.
            if (in_.passThrough) {
                v[c] = val;
            } else if (localExposure_) {
                // Global stops and mask stops are added and limited to five either way. e is kept
                // because CameraHalf derives the clipping level from it.
                e = std::clamp(exposure_ +
                                   MaskSum(&LocalAdjustmentEntry::Exposure, maskRow, maskColumn),
                               -5.0, 5.0);
                // The range -5 to 5 is cut into 700 rows, 70 per stop: 0 stops is row 350, and 5
                // would be 700 and is held at 699. Within a row the value is interpolated between
                // 256 entries; the last has no right neighbour and is used as it is.
                const int r = std::min(int((e + 5) * 70), 699);
                const std::uint16_t* t = cs_.LocalExposureTable(c) + r * 256;
                const int n = val / 256;
                v[c] = n < 255 ? int(t[n] + (t[n + 1] - t[n]) * (val / 256.0 - n)) : t[255];
            } else {
                v[c] = cs_.ExposureTable(c)[val];
            }
        }
        // CameraHalf changes v in place. u keeps the values after exposure but before recovery and
        // fill light, which the highlight rebuild needs.
        const int u[4] = {v[0], v[1], v[2], v[3]};
        Pixel rgb{v[0], v[1], v[2]};
        // The camera half comes first, since the output half expects working values. With both
        // switched off the result is the first three samples after the exposure step.
        if (in_.camera)
            rgb = CameraHalf(v, u, e, x, y, maskRow, maskColumn);
        if (in_.output)
            rgb = OutputHalf(rgb, x, y, maskRow, maskColumn);
        return rgb;
    }

private:
    // Overlapping masks add up: a mask value of 255 contributes the full amount and 0 nothing.
    // Positions outside a mask take its nearest edge. The mask is read without a check, so a live
    // entry must have one.
    template <class A>
    double MaskSum(A LocalAdjustmentEntry::*amount, int row, int column) const {
        double sum = 0;
        for (const LocalAdjustmentList* list :
             {&s_.TuningBrushes, &s_.TuningGradients, &s_.TuningRadialGradients}) {
            if (!list->Active)
                continue;
            for (const LocalAdjustmentEntry& entry : list->Entries) {
                if (!entry.IsLive())
                    continue;
                const CDIBPtr& m = entry.Mask;
                const int r = std::clamp(row, 0, m->GetHeight() - 1);
                const int c = std::clamp(column, 0, m->GetWidth() - 1);
                sum += Byte(m, c, r) / 255.0 * double(entry.*amount);
            }
        }
        return sum;
    }

    // The order is fixed: recovery, fill light, matrix to working space, brightening, working
    // encoding, camera curves. Brightening multiplies linear values, so it has to come before the
    // encoding.
    Pixel CameraHalf(int v[4], const int u[4], double e, int x, int y, int maskRow,
                     int maskColumn) const {
        if (highlight_ > 0)
            for (int c = 0; c < 4; ++c)
                v[c] = cs_.HighlightTable()[v[c]];
        if (localFill_) {
            const double sum = MaskSum(&LocalAdjustmentEntry::FillLight, maskRow, maskColumn);
            // The amount becomes a table column of 1 to 255, and anything below 1 leaves the pixel
            // alone. A setting of 0.2 with a mask sum of 0.6 gives 204.8, so column 205.
            const int a = std::min(int(std::lround((sum + fill_) * 256)), 255);
            if (a >= 1)
                for (int c = 0; c < 4; ++c) {
                    // Entries are interpolated between two neighbouring levels. For the brightest
                    // values n is 255 and level 256 is read, so the table has to hold 257 levels
                    // of 256 columns.
                    const std::uint16_t* t = cs_.LocalFillTable();
                    const int n = v[c] / 256;
                    v[c] =
                        t[n * 256 + a] + int(std::lround((v[c] % 256) / 256.0 *
                                                         (t[(n + 1) * 256 + a] - t[n * 256 + a])));
                }
        } else if (fill_ > 0) {
            for (int c = 0; c < 4; ++c)
                v[c] = cs_.FillTable()[v[c]];
        }
        Pixel rgb;
        // With more than one plane the samples go through the camera matrix; a single plane has no
        // colour to convert and is copied to the three channels.
        if (p_.RenderRequest.RawInfo.PlaneCount > 1) {
            const dng_matrix& k = cs_.CameraToWorking();
            const auto row = [&](int r, const double* w) {
                double sum = 0;
                for (std::uint32_t c = 0; c < k.Cols() && c < 3; ++c)
                    sum += k[r][c] * w[c];
                // The fourth sample counts only when both the matrix and the request have four
                // planes.
                if (k.Cols() == 4 && p_.RenderRequest.RawInfo.PlaneCount == 4)
                    sum += k[r][3] * w[3];
                return sum;
            };
            // L is where sensor white lands after exposure. At -1 stop and a baseline factor of 1
            // it is 32767.5. Values above it carry no reliable colour.
            const double L = localExposure_ ? std::exp2(e) * factor_ * M : M * exposure_;
            const double pv[4] = {double(v[0]), double(v[1]), double(v[2]), double(v[3])};
            // The test covers four samples, even when the camera has three planes. Recovery takes
            // the rebuild path for the whole picture, not just for clipped pixels.
            if (highlight_ > 0 || *std::max_element(pv, pv + 4) > L) {
                // S is the brightness to keep: the sum of the converted channels after recovery
                // and fill light, with negative ones counted as 0.
                double S = 0;
                for (int r = 0; r < 3; ++r)
                    S += std::max(0.0, row(r, pv));
                // The colour comes from the values before recovery and fill light, cut at L so
                // that the planes clip at a common level.
                double uc[4];
                for (int c = 0; c < 4; ++c) {
                    uc[c] = u[c];
                    if (highlight_ > 0)
                        uc[c] = std::floor(uc[c] * k_ + 0.5);
                    uc[c] = std::min(uc[c], L);
                }
                double n[3], total = 0;
                // The clipped colour is scaled to the brightness S. With S = 60000 and n = (20000,
                // 10000, 10000), total is 40000 and the pixel becomes (30000, 15000, 15000). A
                // total of 0 gives black and avoids the division.
                for (int r = 0; r < 3; ++r)
                    total += n[r] = std::max(0.0, row(r, uc));
                for (int r = 0; r < 3; ++r)
                    rgb[r] =
                        total == 0
                            ? 0
                            : int(std::clamp(std::floor(S / total * n[r] + 0.5), 0.0, 65535.0));
            } else {
                // Without clipping the matrix result is used directly, rounded and then limited,
                // since negative coefficients can push it below 0.
                for (int r = 0; r < 3; ++r)
                    rgb[r] = int(std::clamp(double(std::lround(row(r, pv))), 0.0, 65535.0));
            }
        } else {
            rgb = {v[0], v[0], v[0]};
        }
        if (lighting_ && response_) {
            // The gain is fixed point with 12 fraction bits: 4096 is 1 and 8192 doubles 20000 to
            // 40000. The 64-bit product cannot overflow before the shift.
            const int g = cs_.BrightenGain()[Byte(in_.second, x, y)];
            for (int& c : rgb)
                c = int(std::min<std::int64_t>((std::int64_t(c) * g) >> 12, M));
        }
        // The legacy camera curve leaves the values unencoded, and so does a colour state without
        // the table.
        if (cs_.WorkingEncodeTable() && !s_.BrightnessContrastCurves->UseLegacyCameraCurve)
            for (int& c : rgb)
                c = cs_.WorkingEncodeTable()[c];
        if (p_.RenderRequest.CameraCurvesValid)
            for (int c = 0; c < 3; ++c)
                rgb[c] = cs_.CameraCurveTable()[c * 65536 + rgb[c]];
        return rgb;
    }

    // The steps depend on each other's results and must keep the stage's order: defringe,
    // lighting, colour, cross process, split tone, tone curves, contrast, output conversion.
    Pixel OutputHalf(Pixel rgb, int x, int y, int maskRow, int maskColumn) const {
        // These are references into rgb, so the loops over the array and the named channels change
        // the same values.
        int& R = rgb[0];
        int& G = rgb[1];
        int& B = rgb[2];
        if (defringe_) {
            const int e = Byte(in_.fringe, x, y);
            float h, s, l;
            RGBToHSL16(R, G, B, h, s, l);
            // The index is 128 at the centre hue and drops by 128 per unit of hue: at 0.6 with the
            // centre at 0.8 it is 102. A negative hue or index gets weight 0 and leaves the pixel
            // alone. The distance does not wrap round the hue circle.
            const int index = int(std::floor(128 - std::fabs(h - centre_) * 128));
            const float w = h < 0 || index < 0 ? 0.0f : weights_[std::min(index, 255)];
            if (e != 0 && w > 0.1f) {
                // With e = 64, w = 1 and a strength of 0.8 the factor is 1 - 102.4 / 256 = 0.6.
                // Strong masks would make it negative, so saturation is held at 0, and then
                // lightness alone gives a grey.
                s = std::min(1.0f, std::max(0.0f, (1 - e * 2 * w * strength_ / 256) * s));
                if (s == 0) {
                    R = G = B = int(std::floor(l * M + 0.5f));
                } else {
                    WORD r, g, b;
                    HSLToRGB16(h, s, l, r, g, b);
                    R = r, G = g, B = b;
                }
            }
        }
        if (lighting_) {
            const int b1 = Byte(in_.first, x, y);
            const int b2 = Byte(in_.second, x, y);
            for (int& c : rgb) {
                if (response_) {
                    // Here second selects both offset and gain, the gain again with 12 fraction
                    // bits. The sum is limited at both ends because an offset is added.
                    c = int(std::clamp<std::int64_t>(
                        cs_.DarkenOffset()[b2] + ((std::int64_t(c) * cs_.DarkenGain()[b2]) >> 12),
                        0, M));
                } else {
                    // The value is multiplied by gain and d, and the share 1 - d of full scale is
                    // added. For c = 20000, a gain of 1.5 and d = 0.7 this is 21000 + 19660.5,
                    // rounded to 40661. With d = 1 the gain alone is left.
                    const double d = p_.LightCurve.DarkeningCurve()[b1];
                    const int n = std::max(c >> 8, 1); // the ratio of column 1 below 256
                    c = int(std::clamp(
                        std::floor(gain_[256 * b2 + n] * double(c) * d + (1 - d) * M + 0.5), 0.0,
                        65535.0));
                }
            }
        }
        if (colorProcessor_) {
            const CAdvancedColorProcessor& cp = *p_.AdvancedColorProcessor;
            if (localSaturation_) {
                // Summed in float and rounded once at the end, unlike MaskSum, which works in
                // double. The two could round to different whole percentages.
                float t = 0;
                for (const LocalAdjustmentList* list :
                     {&s_.TuningBrushes, &s_.TuningGradients, &s_.TuningRadialGradients})
                    if (list->Active)
                        for (const LocalAdjustmentEntry& entry : list->Entries)
                            if (entry.IsLive()) {
                                const CDIBPtr& m = entry.Mask;
                                t += float(Byte(m, std::clamp(maskColumn, 0, m->GetWidth() - 1),
                                                std::clamp(maskRow, 0, m->GetHeight() - 1))) /
                                     255.0f * float(entry.Saturation);
                            }
                // In table mode the amount is handed over by itself. In HSL mode it is added to
                // the global saturation first, because ApplyHslAdjustment takes one total.
                const int a = int(std::lround(t));
                if (tables_)
                    cp.ApplyColorTableWithAmount(R, G, B, a);
                else
                    cp.ApplyHslAdjustment(R, G, B, a + cp.saturationPercent);
            } else if (tables_) {
                cp.ApplyColorTable(R, G, B);
            } else {
                cp.ApplyHslAdjustment(R, G, B, cp.saturationPercent);
            }
        }
        if (cross_) {
            const double s = s_.Style->CrossProcessStrength;
            const std::vector<std::uint16_t>* t[3] = {&crossTables_.p, &crossTables_.s,
                                                      &crossTables_.l};
            // The members p, s and l serve R, G and B in this order. A value of 10000 whose table
            // entry is 20000 becomes 16000 at strength 0.6.
            for (int c = 0; c < 3; ++c)
                rgb[c] = std::clamp(int(std::lround((*t[c])[rgb[c]] * s + (1 - s) * rgb[c])), 0, M);
        }
        if (split_) {
            const DevelopSplitTone& st = *s_.SplitTone;
            // i is the HSL lightness on the 16-bit scale, half of largest plus smallest: 40000 and
            // 20000 give 30000.
            const int i =
                int(std::lround((std::max({R, G, B}) + std::min({R, G, B})) * double(M) / 131070));
            const double c = double(std::fabs(float(st.Balance)) * 0.015f + 0.25f);
            // The weight is 1 up to c and then falls off as a Gaussian. c is 0.25 at balance 0,
            // 0.55 at 20 and 0.70 at -30.
            const auto weight = [&](int j) {
                const double t = j * (1.0 / M);
                return t < c ? 1.0 : std::exp(-(t - c) * (t - c) / (2 * 0.216 * 0.216));
            };
            // w is the shadow tint's share. At balance -30 a lightness up to 70 % takes the shadow
            // tint alone; at balance 20 a lightness from 45 % up takes the highlight tint alone.
            // Between the tints the share changes smoothly.
            const double w = st.Balance >= 0 ? 1 - weight(M - i) : weight(i);
            WORD sc[3], hc[3];
            // Both tints are fully saturated colours at the pixel's own lightness, so mixing them
            // in changes hue more than brightness.
            HSLToRGB16(st.ShadowsHue / 360.0f, 1, i / 65535.0f, sc[0], sc[1], sc[2]);
            HSLToRGB16(st.HighlightsHue / 360.0f, 1, i / 65535.0f, hc[0], hc[1], hc[2]);
            // A saturation of 100 replaces three quarters of the pixel by the tint, and 60
            // replaces 0.45 of it.
            const double hm = st.HighlightsSaturation * 0.0075;
            const double sm = st.ShadowsSaturation * 0.0075;
            for (int ch = 0; ch < 3; ++ch) {
                const double v = rgb[ch];
                rgb[ch] = std::clamp(int(std::lround((hc[ch] * hm + v * (1 - hm)) * (1 - w) +
                                                     (sc[ch] * sm + v * (1 - sm)) * w)),
                                     0, M);
            }
        }
        if (tone_)
            for (int c = 0; c < 3; ++c)
                rgb[c] = toneTable_[c * 65536 + rgb[c]];
        if (contrast_) {
            if (localContrast_) {
                // The global setting and the mask sum share one scale, and exactly 0 skips the
                // table.
                const double a =
                    contrastAmount_ + MaskSum(&LocalAdjustmentEntry::Contrast, maskRow, maskColumn);
                if (a != 0) {
                    // Amounts from -100 to 100 map to table columns: -100 is 0, 0 is 128 and 50 is
                    // 192. At 255 and above, which includes 100, the last column is taken without
                    // interpolation.
                    const double f = (a + 100) / 0.78125;
                    const int j = std::max(int(f), 0);
                    const double t = f - std::trunc(f);
                    for (int& c : rgb) {
                        // The row is the value's upper byte and is not interpolated, so values
                        // that share this byte get the same result.
                        const std::int32_t* lc = cs_.LocalContrast() + (c / 256) * 256;
                        c = j >= 255 ? lc[255]
                                     : std::clamp(int(lc[j] + t * (lc[j + 1] - lc[j])), 0, M);
                    }
                }
            } else if (cs_.GlobalContrast()) {
                for (int& c : rgb)
                    c = cs_.GlobalContrast()[c];
            }
        }
        // The matrix needs linear values, so the working encoding is undone first and the output
        // encoding applied last. Without a decode table, or with a later effect pending, the pixel
        // stays as it is.
        if (cs_.WorkingDecodeTable() && !postTuning_) {
            const dng_matrix& o = cs_.WorkingToOutput();
            const float n[3] = {float(cs_.WorkingDecodeTable()[R]),
                                float(cs_.WorkingDecodeTable()[G]),
                                float(cs_.WorkingDecodeTable()[B])};
            Pixel out;
            for (int r = 0; r < 3; ++r) {
                // Kept in float on purpose: the comparison is exact, and double could round a
                // sample to the neighbouring level.
                const float v =
                    float(o[r][0]) * n[0] + float(o[r][1]) * n[1] + float(o[r][2]) * n[2];
                out[r] = std::clamp(int(std::lround(v)), 0, M);
                if (cs_.OutputEncodeTable())
                    out[r] = cs_.OutputEncodeTable()[out[r]];
            }
            rgb = out;
        }
        return rgb;
    }

    // These refer to the caller's objects, and cs_ to the colour state inside p_. A further render
    // on the same processor may change what this model reads.
    const CDevelopProcessor& p_;
    const CDevelopParams& s_;
    const Inputs& in_;
    const DevelopColorState& cs_;
    bool localExposure_ = false, localFill_ = false, localContrast_ = false,
         localSaturation_ = false;
    double factor_ = 1, exposure_ = 1, fill_ = 0, highlight_ = 0, k_ = 1, scale_ = 1;
    int contrastAmount_ = 0;
    bool lighting_ = false, response_ = false, defringe_ = false;
    float centre_ = 0, strength_ = 0;
    float weights_[256] = {};
    std::unique_ptr<float[]> gain_;
    bool colorProcessor_ = false, tables_ = true, cross_ = false, split_ = false, tone_ = false,
         contrast_ = false, postTuning_ = false;
    CrossProcessTables crossTables_;
    std::vector<std::uint16_t> toneTable_;
};

class RenderColorTest : public FactoryTest {
protected:
    void SetUp() override {
        FactoryTest::SetUp();
        // A new processor for each test means that no tables from an earlier render are left in
        // its colour state.
        processor = CreateDevelopProcessor();
        ASSERT_NE(processor, nullptr);
        processor->SetRunRequest(CameraRequest());
    }

    // Camera planes (or working R, G, B) of a 23 x 17 picture: ramps, a few near white, noise.
    CDIBPtr Source(unsigned seed = 7, int top = M) {
        // The generator's sequence is fixed by the C++ standard, so a seed gives the same picture
        // everywhere. Near-black values overwrite near-white ones where both rules apply. The
        // fourth sample is filled too, which makes the check for a 0 in the output meaningful.
        CDIBPtr dib = Make(kW, kH, 64);
        std::mt19937 random(seed);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int c = 0; c < 4; ++c) {
                    int v = int((x * 2851 + y * 1933 + c * 9001) % (top + 1));
                    if ((x + y + c) % 7 == 0)
                        v = top - int(random() % 300);
                    if ((x * y + c) % 11 == 0)
                        v = int(random() % 600);
                    At(dib, x, y)[c] = WORD(v);
                }
        return dib;
    }

    // An 8-bit image of w x h with value f(x, y) (y from the top).
    CDIBPtr Grey(int w, int h, const std::function<int(int, int)>& f) {
        // The cast keeps the low byte of what f returns, which is why callers reduce their
        // patterns modulo 256.
        CDIBPtr dib = Make(w, h, 8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                dib->GetRow(h - 1 - y)[x] = BYTE(f(x, y));
        return dib;
    }

    // Renders the whole source without a spare image, with level images and fringe mask taken from
    // in.
    CDIBPtr Render(const CDIBPtr& source, CDevelopParams& params, const Inputs& in) {
        return processor->RenderColor(source, RECT{0, 0, source->GetWidth(), source->GetHeight()},
                                      params, in.passThrough, 1, in.camera, in.output, 0, 0, 0,
                                      in.first, in.second, CDIBPtr(), in.fringe, 0, 0, 0);
    }

    // Renders and compares every pixel with the reference; the fourth sample must be 0.
    void ExpectReference(CDevelopParams& params, const Inputs& in, const CDIBPtr& source) {
        // The render has to come before the reference is built, as it fills the tables and curves
        // the reference reads.
        const CDIBPtr out = Render(source, params, in);
        ASSERT_TRUE(out);
        ASSERT_EQ(out->GetWidth(), kW);
        ASSERT_EQ(out->GetHeight(), kH);
        const ColorReference reference(*processor, params, in, kW);
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const Pixel want = reference(At(source, x, y), x, y);
                const WORD* got = At(out, x, y);
                const Pixel have{got[0], got[1], got[2]};
                // Equality is exact, with no tolerance. The first three differences are printed
                // and the rest counted, so that a broken step does not flood the log.
                if (have != want || got[3] != 0) {
                    if (wrong++ < 3)
                        ADD_FAILURE() << "(" << x << ", " << y << "): " << have[0] << " " << have[1]
                                      << " " << have[2] << " / " << got[3] << ", expected "
                                      << want[0] << " " << want[1] << " " << want[2];
                }
            }
        EXPECT_EQ(wrong, 0);
    }

    // A live Tuning brush whose mask (9 x 7, a gradient falling from the top) carries the
    // amounts the caller sets.
    LocalAdjustmentEntry& Brush(CDevelopParams& p, LocalAdjustmentList& list, int entry = 0) {
        // The mask of entry 0 runs from 255 at the top left to 255 - 216 - 24 = 15 at the bottom
        // right. The returned reference points into the list, so amounts can be set after the
        // call; other entry numbers give a slightly steeper mask.
        list.Active = 1;
        LocalAdjustmentEntry& e = list.Entries[std::size_t(entry)];
        e.Mask = Grey(9, 7, [entry](int x, int y) { return 255 - y * 36 - x * (3 + entry); });
        e.Active = 1;
        (void)p;
        return e;
    }

    std::unique_ptr<CDevelopProcessor> processor;
};

struct Case {
    const char* name;
    std::function<void(CDevelopParams&)> set;
};

TEST_F(RenderColorTest, TheCameraHalfAloneFollowsTheReferenceForEachSwitch) {
    const Case cases[] = {
        {"defaults", [](CDevelopParams&) {}},
        {"exposure -1 clips and rebuilds",
         [](CDevelopParams& p) {
             p.Exposure->Active = 1;
             p.Exposure->Exposure = -1.0;
         }},
        {"exposure +0.6",
         [](CDevelopParams& p) {
             p.Exposure->Active = 1;
             p.Exposure->Exposure = 0.6;
         }},
        {"highlight recovery",
         [](CDevelopParams& p) {
             p.Exposure->Active = 1;
             p.Exposure->HighlightRecovery = 0.7;
         }},
        {"fill light",
         [](CDevelopParams& p) {
             p.Exposure->Active = 1;
             p.Exposure->FillLight = 0.45;
         }},
        {"legacy camera curve",
         [](CDevelopParams& p) { p.BrightnessContrastCurves->UseLegacyCameraCurve = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh settings for each case keep one switch from leaking into the next.
        CDevelopParams params;
        c.set(params);
        Inputs in;
        in.output = 0;
        ExpectReference(params, in, Source());
    }
}

TEST_F(RenderColorTest, LocalExposureAndFillThroughMasksTheTestAttaches) {
    CDevelopParams params;
    params.Exposure->Active = 1;
    params.Exposure->Exposure = -0.5;
    params.Exposure->FillLight = 0.2;
    // At the top left both masks are 255, so the exposure sum is -0.5 + 2.5 - 8 = -6 and is held
    // at -5. Fill light is 0.2 + 0.6 there, column 205 of the local table.
    LocalAdjustmentEntry& brush = Brush(params, params.TuningBrushes);
    brush.Exposure = 2.5;
    LocalAdjustmentEntry& gradient = Brush(params, params.TuningGradients, 1);
    gradient.Exposure = -8.0; // drives E below -5 where the masks are strong
    gradient.FillLight = 0.6;
    Inputs in;
    in.output = 0;
    ExpectReference(params, in, Source());
    // With highlight recovery the clipped values are normalised before the rebuild.
    params.Exposure->HighlightRecovery = 0.4;
    ExpectReference(params, in, Source(3));
}

TEST_F(RenderColorTest, OneCameraPlaneGivesEqualChannels) {
    processor->SetRunRequest(CameraRequest(1));
    CDevelopParams params;
    Inputs in;
    in.output = 0;
    const CDIBPtr source = Source();
    ExpectReference(params, in, source);
    const CDIBPtr out = Render(source, params, in);
    ASSERT_TRUE(out);
    // Checked on the output itself as well, so the equality does not rest on the reference alone.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const WORD* p = At(out, x, y);
            ASSERT_EQ(p[0], p[1]);
            ASSERT_EQ(p[1], p[2]);
        }
}

TEST_F(RenderColorTest, CameraCurvesFromTheRequest) {
    DevelopRenderRequest request = CameraRequest();
    // The curve lifts 0.4 to 0.6. The flag is needed too, since the reference applies the table
    // only when the request marks its curves as valid.
    request.CameraCurvesValid = 1;
    request.CameraCurves[kCameraCurveRGB].NodeCount = 3;
    request.CameraCurves[kCameraCurveRGB].X = {0.0, 0.4, 1.0};
    request.CameraCurves[kCameraCurveRGB].Y = {0.0, 0.6, 1.0};
    processor->SetRunRequest(request);
    CDevelopParams params;
    Inputs in;
    in.output = 0;
    ExpectReference(params, in, Source());
}

// Lighting with curves set by the test and level images given as arguments.
CDevelopParams LightingParams(int responseCurves) {
    CDevelopParams params;
    DevelopLighting& l = *params.Lighting;
    l.Active = 1;
    l.Mode = 0;
    l.Shadows = 40;
    // Marks the curves as supplied, with the values filled in below. Brightening falls from 1.8 at
    // level 0 to about 1.01 at 255, and darkening from 1.0 to 0.7.
    l.CurvesValid = 1;
    l.UseResponseCurves = responseCurves;
    for (int i = 0; i < 256; ++i) {
        l.BrighteningCurve[std::size_t(i)] = 1.0 + 0.8 * std::exp(-i / 60.0);
        l.DarkeningCurve[std::size_t(i)] = 1.0 - 0.3 * i / 255.0;
    }
    return params;
}

TEST_F(RenderColorTest, LightingWithAndWithoutResponseCurves) {
    // The variants run different arithmetic: floating-point gains without response curves, and
    // 12-bit fixed point with them, split over both halves. The second comparison runs the output
    // half alone on working values.
    for (int response : {0, 1}) {
        SCOPED_TRACE(response);
        CDevelopParams params = LightingParams(response);
        Inputs in;
        in.first = Grey(kW, kH, [](int x, int y) { return (x * 11 + y * 5) % 256; });
        in.second = Grey(kW, kH, [](int x, int y) { return (x * 7 + y * 13 + 40) % 256; });
        ExpectReference(params, in, Source());
        in.camera = 0;
        in.passThrough = 1;
        ExpectReference(params, in, Source(5));
    }
}

TEST_F(RenderColorTest, TheDarkestTonesAreNotCrushedByTheLightingStep) {
    // Not camera data: no transfer tables, so the values are the lighting step's own.
    DevelopRenderRequest request = CameraRequest();
    request.IsRaw = 0;
    processor->SetRunRequest(request);
    CDevelopParams params = LightingParams(0);
    Inputs in;
    in.camera = 0;
    in.passThrough = 1;
    in.first = Grey(kW, kH, [](int, int) { return 0; });
    in.second = Grey(kW, kH, [](int, int) { return 0; });
    const CDIBPtr source = Make(kW, kH, 64);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 3; ++c)
                At(source, x, y)[c] = WORD(x * 23 + c); // 0 .. 508: across level 256
    // With the darkening curve at 1 no share of full scale is added, so an output sample is the
    // input times the brightening gain for level 0.
    params.Lighting->DarkeningCurve.fill(1.0);
    const CDIBPtr out = Render(source, params, in);
    ASSERT_TRUE(out);
    // They rise with the input, with no cliff to 0 below 256.
    int previous = -1;
    // Starts at 1 because the first sample of column 0 is 0. The inputs checked run from 23 to
    // 506, which crosses from the lowest gain column used into the next at 256.
    for (int x = 1; x < kW; ++x) {
        const int v = At(out, x, 0)[0];
        EXPECT_GT(v, 0) << x;
        EXPECT_GE(v, previous) << x;
        previous = v;
    }
}

TEST_F(RenderColorTest, TheOutputHalfAloneFollowsTheReferenceForEachSwitch) {
    const Case cases[] = {
        {"output conversion only", [](CDevelopParams&) {}},
        {"saturation (colour table)",
         [](CDevelopParams& p) {
             p.Exposure->Active = 1;
             p.Exposure->Saturation = 30;
         }},
        {"curves mode with vibrance",
         [](CDevelopParams& p) {
             p.Exposure->Active = 1;
             p.Exposure->Vibrance = 40;
             p.Exposure->Saturation = -20;
             // Mode 0 selects the direct HSL path instead of the colour table. The curves take
             // both signs, for instance -20 to 19 for hue.
             p.AdvancedHSL->Active = 1;
             p.AdvancedHSL->Mode = 0;
             for (int i = 0; i < 256; ++i) {
                 p.AdvancedHSL->HueCurve[std::size_t(i)] = (i % 40) - 20;
                 p.AdvancedHSL->SaturationCurve[std::size_t(i)] = (i % 30) - 10;
                 p.AdvancedHSL->BrightnessCurve[std::size_t(i)] = (i % 20) - 10;
             }
         }},
        {"black and white",
         [](CDevelopParams& p) {
             p.Exposure->Active = 1;
             p.Exposure->Treatment = 1;
         }},
        {"cross process",
         [](CDevelopParams& p) {
             p.Style->Active = 1;
             p.Style->CrossProcessStrength = 0.6;
         }},
        {"split tone, balance below 0",
         [](CDevelopParams& p) {
             p.SplitTone->Active = 1;
             p.SplitTone->ShadowsHue = 220;
             p.SplitTone->ShadowsSaturation = 60;
             p.SplitTone->HighlightsHue = 40;
             p.SplitTone->HighlightsSaturation = 30;
             // A negative balance weights by lightness itself; the next case, at 20, takes the
             // mirrored branch.
             p.SplitTone->Balance = -30;
         }},
        {"split tone, balance 20",
         [](CDevelopParams& p) {
             p.SplitTone->Active = 1;
             p.SplitTone->HighlightsHue = 40;
             p.SplitTone->HighlightsSaturation = 70;
             p.SplitTone->Balance = 20;
         }},
        {"tone curves",
         [](CDevelopParams& p) {
             p.ToneCurves->Active = 1;
             p.ToneCurves->RGB.NodeCount = 3;
             p.ToneCurves->RGB.NodesX[1] = 0.5;
             p.ToneCurves->RGB.NodesY[1] = 0.65;
             p.ToneCurves->RGB.NodesX[2] = 1.0;
             p.ToneCurves->RGB.NodesY[2] = 1.0;
             // A gamma on green alone makes the three channel tables differ, so a mix-up of their
             // order would show.
             p.ToneCurves->G.Gamma = 1.4;
         }},
        {"contrast",
         [](CDevelopParams& p) {
             p.Exposure->Active = 1;
             p.Exposure->Contrast = 45;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDevelopParams params;
        c.set(params);
        Inputs in;
        // The source is taken as working values: neither exposure nor the camera matrix touches
        // it.
        in.camera = 0;
        in.passThrough = 1;
        ExpectReference(params, in, Source(11));
    }
}

TEST_F(RenderColorTest, LocalContrastAndLocalSaturationThroughMasks) {
    // Mode -1 sends the local saturation through the colour table, and mode 0 adds it to the
    // global percentage in the HSL adjustment.
    for (int mode : {-1, 0}) {
        SCOPED_TRACE(mode);
        CDevelopParams params;
        params.Exposure->Active = 1;
        params.Exposure->Contrast = 20;
        params.AdvancedHSL->Mode = mode;
        LocalAdjustmentEntry& brush = Brush(params, params.TuningBrushes);
        brush.Contrast = 150; // past 100 where the mask is strong
        brush.Saturation = -60;
        // The lists add up. At the top left, contrast is 20 + 150 - 120 = 50, table column 192,
        // and saturation is -60 + 80 = 20.
        LocalAdjustmentEntry& radial = Brush(params, params.TuningRadialGradients, 2);
        radial.Contrast = -120;
        radial.Saturation = 80;
        Inputs in;
        in.camera = 0;
        in.passThrough = 1;
        ExpectReference(params, in, Source(13));
    }
}

TEST_F(RenderColorTest, DefringeByHueWeightWithAMaskTheTestMakes) {
    CDevelopParams params;
    params.ChromaticAberration->nDefringeStrength = 8;
    params.ChromaticAberration->nDefringeColor = 50; // hue centre 0.8
    Inputs in;
    in.camera = 0;
    in.passThrough = 1;
    in.fringe = Grey(kW, kH, [](int x, int y) { return (x * 37 + y * 11) % 256; });
    // Purples (hue about 0.8) and greys among the picture's colours.
    const CDIBPtr source = Source(17);
    for (int x = 0; x < kW; ++x) {
        WORD* p = At(source, x, 3);
        // Red rises from 30000 to 41000 under a fixed blue, so the hue runs from about 0.75 to
        // 0.79, close to the centre.
        p[0] = WORD(30000 + x * 500), p[1] = 9000, p[2] = 52000;
        WORD* g = At(source, x, 4);
        g[0] = g[1] = g[2] = WORD(x * 2800);
    }
    ExpectReference(params, in, source);
    const CDIBPtr out = Render(source, params, in);
    ASSERT_TRUE(out);
    // Flag 0x8 on the result records that defringing was applied.
    EXPECT_NE(out->GetProcessingFlags() & 0x8, 0u);
    // Without a mask the strength changes nothing and no flag is set.
    in.fringe = CDIBPtr();
    const CDIBPtr plain = Render(source, params, in);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetProcessingFlags() & 0x8, 0u);
    // Strength without a mask must give the same pixels as default settings, not merely leave the
    // flag clear.
    CDevelopParams none;
    const CDIBPtr reference = Render(source, none, in);
    EXPECT_TRUE(SamePixelRows(plain, reference));
}

TEST_F(RenderColorTest, BothHalvesTogetherWithSeveralSwitches) {
    // Tests the order of the steps: each works on the result of the one before, so two swapped
    // steps would generally show as wrong pixels even if each is right alone.
    CDevelopParams params = LightingParams(0);
    params.Exposure->Active = 1;
    params.Exposure->Exposure = 0.3;
    params.Exposure->HighlightRecovery = 0.3;
    params.Exposure->FillLight = 0.3;
    params.Exposure->Contrast = -30;
    params.Exposure->Saturation = 15;
    params.Style->Active = 1;
    params.Style->CrossProcessStrength = 0.3;
    params.SplitTone->Active = 1;
    params.SplitTone->ShadowsHue = 200;
    params.SplitTone->ShadowsSaturation = 25;
    params.ToneCurves->Active = 1;
    params.ToneCurves->RGB.Gamma = 1.2;
    params.ChromaticAberration->nDefringeStrength = 4;
    Inputs in;
    in.first = Grey(kW, kH, [](int x, int y) { return (x * 3 + y * 9) % 256; });
    in.second = Grey(kW, kH, [](int x, int y) { return (x * 17 + y) % 256; });
    in.fringe = Grey(kW, kH, [](int x, int) { return x * 11; });
    ExpectReference(params, in, Source(19));
}

// The refusals, found before the colour state is touched.
TEST_F(RenderColorTest, RefusalsLeaveTheProcessorAsItWas) {
    CDevelopParams params;
    Inputs in;
    // Only 64-bit sources are accepted; the default settings show that the depth alone causes the
    // refusal.
    for (int bits : {48, 32}) {
        const CDIBPtr wrong = Make(kW, kH, bits);
        EXPECT_FALSE(Render(wrong, params, in)) << bits;
    }
    const CDIBPtr source = Source();
    // The region is one column, then one row, larger than the source.
    EXPECT_FALSE(processor->RenderColor(source, RECT{0, 0, kW + 1, kH}, params, 0, 1, 1, 1, 0, 0, 0,
                                        CDIBPtr(), CDIBPtr(), CDIBPtr(), CDIBPtr(), 0, 0, 0));
    EXPECT_FALSE(processor->RenderColor(source, RECT{0, 0, kW, kH + 1}, params, 0, 1, 1, 1, 0, 0, 0,
                                        CDIBPtr(), CDIBPtr(), CDIBPtr(), CDIBPtr(), 0, 0, 0));
    // Lighting on with the local-contrast filter's cache empty, and with a level image that is
    // smaller than the region.
    CDevelopParams lighting = LightingParams(0);
    EXPECT_FALSE(Render(source, lighting, in));
    in.first = Grey(kW, kH, [](int, int) { return 9; });
    // One column too narrow is enough for a refusal, even though the first image fits.
    in.second = Grey(kW - 1, kH, [](int, int) { return 9; });
    EXPECT_FALSE(Render(source, lighting, in));
    // A null exposure table for the four planes shows that the colour state was not built. This
    // works because no render has succeeded on this processor before.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(processor->ColorState.ExposureTable(c), nullptr);
}

int StopAtOnce(void*, UINT, UINT) {
    // A return of 0 asks the stage to stop, and 1, as in ColorReports::Keep, lets it go on.
    return 0;
}

struct ColorReports {
    std::vector<UINT> done;
    static int Keep(void* user, UINT done, UINT total) {
        EXPECT_EQ(total, 100u);
        // user is the ColorReports object given as progressUser, so it has to stay alive during
        // the render.
        static_cast<ColorReports*>(user)->done.push_back(done);
        return 1;
    }
};

TEST_F(RenderColorTest, ACancelAtTheFirstReportGivesAnEmptyResult) {
    CDevelopParams params;
    params.progress = &StopAtOnce;
    Inputs in;
    EXPECT_FALSE(Render(Source(), params, in));

    ColorReports reports;
    params.progress = &ColorReports::Keep;
    params.progressUser = &reports;
    // The stage's share from 0.2 to 0.6 appears as 20 to 60 of a total of 100, which gives the
    // limits checked below.
    params.progressFrom = 0.2;
    params.progressTo = 0.6;
    EXPECT_TRUE(Render(Source(), params, in));
    ASSERT_FALSE(reports.done.empty());
    // Rows done by all threads, inside the stage's share, never going back.
    UINT previous = 20;
    for (UINT d : reports.done) {
        EXPECT_GE(d, previous);
        EXPECT_LE(d, 60u);
        previous = d;
    }
}

// A spare that is the source itself is rendered over, row for row, with the pixels a new
// picture gets; any other spare is neither read nor written.
TEST_F(RenderColorTest, ASpareThatIsTheSourceIsRenderedOverWithTheSamePixels) {
    struct Half {
        const char* name;
        int passThrough, camera, output;
        std::function<void(CDevelopParams&)> set;
    };
    // Both halves run once with default settings and once with an extra step, so that different
    // row code has to cope with writing over its own input.
    const Half halves[] = {
        {"camera half, vector rows", 0, 1, 0, [](CDevelopParams&) {}},
        {"camera half with fill light", 0, 1, 0,
         [](CDevelopParams& p) {
             p.Exposure->Active = 1;
             p.Exposure->FillLight = 0.4;
         }},
        {"output half, vector rows", 1, 0, 1, [](CDevelopParams&) {}},
        {"output half with saturation", 1, 0, 1,
         [](CDevelopParams& p) {
             p.Exposure->Active = 1;
             p.Exposure->Saturation = 30;
         }},
    };
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    const RECT whole{0, 0, kW, kH};
    for (const Half& h : halves) {
        SCOPED_TRACE(h.name);
        CDevelopParams params;
        h.set(params);
        const CDIBPtr source = Source(5);
        // Rendered without a spare, this is the expected picture for both comparisons below.
        const CDIBPtr fresh =
            processor->RenderColor(source, whole, params, h.passThrough, 1, h.camera, h.output, 0,
                                   0, 0, CDIBPtr(), CDIBPtr(), CDIBPtr(), CDIBPtr(), 0, 0, 0);
        ASSERT_TRUE(fresh);
        ASSERT_TRUE(fresh.IsDifferent(source));

        // A copy is overwritten here because the original source is still needed for the next
        // render and for the final check.
        const CDIBPtr over = factory->Duplicate(source);
        ASSERT_TRUE(over);
        const CDIBPtr rendered =
            processor->RenderColor(over, whole, params, h.passThrough, 1, h.camera, h.output, 0, 0,
                                   0, CDIBPtr(), CDIBPtr(), over, CDIBPtr(), 0, 0, 0);
        ASSERT_TRUE(rendered);
        // The returned image must be the spare itself, not an equal copy.
        EXPECT_FALSE(rendered.IsDifferent(over));

        // Equal pixels do not make this the source: it is a separate image, so the stage has to
        // leave it alone and allocate a new one.
        const CDIBPtr other = factory->Duplicate(source);
        const CDIBPtr beside =
            processor->RenderColor(source, whole, params, h.passThrough, 1, h.camera, h.output, 0,
                                   0, 0, CDIBPtr(), CDIBPtr(), other, CDIBPtr(), 0, 0, 0);
        ASSERT_TRUE(beside);
        EXPECT_TRUE(beside.IsDifferent(other));
        EXPECT_TRUE(beside.IsDifferent(source));
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int c = 0; c < 4; ++c) {
                    // Each comparison adds 0 or 1, so wrong counts differing samples, the fourth
                    // included. The last one checks that the unused spare still equals the source.
                    wrong += At(rendered, x, y)[c] != At(fresh, x, y)[c];
                    wrong += At(beside, x, y)[c] != At(fresh, x, y)[c];
                    wrong += At(other, x, y)[c] != At(source, x, y)[c];
                }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
