// The tone and colour stage of rendered pictures: its tables at the edges, its row pass against
// a reference model written here from the formulas (every sample format, each switch, local
// amounts through masks the tests attach), its refusals, and the light-curve histograms of
// camera data.
#include "develop/ChannelToneCurves.h"
#include "develop/DevelopProcessor.h"
#include "develop/ToneColorTables.h"
#include "develop/ToneTableBuilders.h"
#include "imaging/ColorSpace.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelRotation.h"
#include "platform/win/ParallelRows.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Creates the factory before fetching it, on each use, so the tests here do not depend on one left
// by earlier tests in the same process.
std::shared_ptr<CDIBFactory> StageFactory() {
    CreateDIBFactory();
    return GetDIBFactory();
}

// Grey8 and Palette8 have the same depth and differ in their colour table, which is why the bit
// count alone cannot tell the two cases apart in the traces.
enum class Format { Grey8, Palette8, Grey16, Bgr24, Rgba64 };

int StageBitsOf(Format f) {
    switch (f) {
    case Format::Grey8:
    case Format::Palette8:
        return 8;
    case Format::Grey16:
        return 16;
    case Format::Bgr24:
        return 24;
    default:
        return 64;
    }
}

// A noisy picture in the format; the palette's green bytes are a scrambled ramp.
CDIBPtr StagePicture(Format f, int w, int h, unsigned seed) {
    // RGBQUAD is filled in the order blue, green, red. Since 7 is odd, i * 7 modulo 256 takes each
    // byte value once: index 100 has green 700 - 512 = 188. A stage that used the index in place
    // of the green byte would therefore give visibly different results.
    std::vector<RGBQUAD> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[std::size_t(i)] = RGBQUAD{BYTE(255 - i), BYTE((i * 7) % 256), BYTE(i), 0};
    const bool pal = f == Format::Palette8;
    // Only the palette format passes 256 colours and a table, and only 16-bit grey sets the TRUE
    // flag. Plain 8-bit grey goes through the call made for it.
    CDIBPtr dib = f == Format::Grey8
                      ? StageFactory()->GetGrayDIB(w, h, nullptr)
                      : StageFactory()->GetDIB(w, h, StageBitsOf(f), pal ? 256 : 0,
                                               pal ? palette.data() : nullptr, nullptr,
                                               f == Format::Grey16 ? TRUE : FALSE, 0);
    // The standard fixes the sequence of mt19937 for a given seed, so a failing pixel fails again
    // on the next run. Both 8-bit formats draw one number a pixel and so get the same samples from
    // the same seed.
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y) {
        BYTE* row = dib->GetRow(y);
        WORD* wide = reinterpret_cast<WORD*>(row);
        for (int x = 0; x < w; ++x) {
            switch (f) {
            case Format::Grey16:
                wide[x] = WORD(random());
                break;
            case Format::Rgba64:
                for (int c = 0; c < 4; ++c)
                    wide[4 * x + c] = WORD(random());
                break;
            case Format::Bgr24:
                for (int c = 0; c < 3; ++c)
                    row[3 * x + c] = BYTE(random());
                break;
            default:
                row[x] = BYTE(random());
            }
        }
    }
    return dib;
}

// Pixel (x, y), y from the top, as R, G, B (grey: the sample three times), and alpha at 64 bits.
std::array<int, 4> Read(const CDIBPtr& d, int x, int y) {
    // Rows are stored from the bottom, so y is turned round: in a picture 20 high, y = 0 reads row
    // 19. The helpers that take y from the top have to make this same turn.
    const BYTE* row = d->GetRow(d->GetHeight() - 1 - y);
    const WORD* wide = reinterpret_cast<const WORD*>(row);
    switch (d->GetBitCount()) {
    case 24:
        // 24-bit pixels lie in memory as blue, green, red and are swapped here; the words of
        // 64-bit pixels are already in the order red, green, blue, alpha. Formats without alpha
        // return 0 for it, so whole arrays can be compared.
        return {row[3 * x + 2], row[3 * x + 1], row[3 * x], 0};
    case 64:
        return {wide[4 * x], wide[4 * x + 1], wide[4 * x + 2], wide[4 * x + 3]};
    case 16:
        return {wide[x], wide[x], wide[x], 0};
    default:
        // This is the stored sample, not its colour from the palette. The model needs the index,
        // because it does its own palette lookup in the exposure step.
        return {row[x], row[x], row[x], 0};
    }
}

// An 8-bit mask of w x h with a left-to-right ramp and a stripe pattern.
CDIBPtr Mask(int w, int h, unsigned seed) {
    CDIBPtr m = StageFactory()->GetGrayDIB(w, h, nullptr);
    std::mt19937 random(seed);
    // The ramp reaches at most 255 / 2 = 127 and the noise at most 127, so the sum of 254 still
    // fits a byte. The max with 1 keeps a mask one pixel wide from dividing by zero.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m->GetRow(y)[x] = BYTE((x * 255) / std::max(w - 1, 1) / 2 + random() % 128);
    return m;
}

// Switches on both the list and the entry, since an entry counts only in an active list. Other
// entries are left alone, so several calls can fill one list. The callback runs last and can still
// change what was set before it.
void Attach(LocalAdjustmentList& list, int entry, const CDIBPtr& mask,
            const std::function<void(LocalAdjustmentEntry&)>& amounts) {
    list.Active = 1;
    LocalAdjustmentEntry& e = list.Entries[std::size_t(entry)];
    e.Mask = mask;
    e.Active = 1;
    e.Enabled = 1;
    amounts(e);
}

// The rectangle of an 8-bit map (rows from the top).
CDIBPtr Crop(const CDIBPtr& map, const RECT& r) {
    // Both pictures are stored from the bottom, but with different heights, so each row index is
    // turned round by its own height. For a region with top 5 and bottom 11 in a map 12 high, the
    // first row comes from map row 6 and goes to row 5 of the result. One byte a pixel makes the
    // width the byte count.
    const int w = r.right - r.left, h = r.bottom - r.top;
    CDIBPtr out = StageFactory()->GetGrayDIB(w, h, nullptr);
    for (int y = 0; y < h; ++y)
        std::memcpy(out->GetRow(h - 1 - y),
                    map->GetRow(map->GetHeight() - 1 - (r.top + y)) + r.left, std::size_t(w));
    return out;
}

// Halves go away from zero, so -2.5 gives -3. The table formulas use int(v + 0.5) instead, which
// differs for negative values; the two must not be exchanged, as the comparison with the stage is
// exact.
int Round(double v) {
    return int(std::lround(v));
}

// The row pass of the stage written out from its formulas, pixel by pixel. It reads what the
// stage set up in the processor (the light curve, the tone curve table and the colour
// processor) and works everything else out itself.
class ReferenceModel {
public:
    // Build the model only after the stage has run on the same processor and settings: the gain
    // table is made here from the processor's light curve, and Pixel later reads its maps and
    // tables. The settings and the processor are held by reference and must outlive the model.
    ReferenceModel(const CDevelopParams& p, CDevelopProcessor& proc, const CDIBPtr& src)
        : m_p(p), m_proc(proc), m_src(src) {
        const int bits = src->GetBitCount();
        m_sixteen = bits == 16 || bits == 64;
        M = m_sixteen ? 65535 : 255;
        // Fetched for 8-bit pictures alone. At the other depths the pointer stays null, and the
        // exposure formulas then take the sample itself.
        if (bits == 8)
            m_palette = src->GetPalette();
        const DevelopExposure& e = *p.Exposure;
        // When the exposure group is inactive the member defaults stay: no exposure, fill or
        // contrast, and levels from 0 to 1, which leave a sample as it is.
        m_on = e.Active != 0;
        if (m_on) {
            m_ev = e.Exposure;
            m_hr = e.HighlightRecovery;
            m_fill = e.FillLight;
            m_contrast = e.Contrast;
            m_black = e.BlackLevel / 255.0;
            m_white = e.WhiteLevel / 255.0;
        }
        // The switches depend on the amounts, not on the mask values. One live entry with a
        // non-zero exposure moves the whole picture onto the coarser local exposure path, even
        // where its mask is 0. Fill and contrast share a switch because one formula handles both.
        for (const LocalAdjustmentList* l : Lists())
            for (const LocalAdjustmentEntry& en : l->Entries)
                if (l->Active != 0 && en.IsLive()) {
                    m_localExposure = m_localExposure || en.Exposure != 0;
                    m_localFC = m_localFC || en.FillLight != 0 || en.Contrast != 0;
                    m_localSaturation = m_localSaturation || en.Saturation != 0;
                }
        ComputeWhiteBalanceMultipliers(p, m_m[0], m_m[1], m_m[2]);
        const DevelopWhiteBalance& wb = *p.WhiteBalance;
        // 4990 with tint 0 is the neutral setting and counts as no shift, just like an inactive
        // group or the as-shot choice.
        m_wb = wb.Active != 0 && wb.AsShot == 0 && !(wb.Temperature == 4990 && wb.Tint == 0);
        m_lighting = p.HasLightingAdjustment() != 0;
        if (m_lighting)
            m_gain = BuildLevelGainLut(proc.LightCurve.BrighteningCurve().data(), m_sixteen);
        const DevelopSplitTone& st = *p.SplitTone;
        m_split = st.Active != 0 && (st.ShadowsSaturation != 0 || st.HighlightsSaturation != 0);
        m_cross = p.Style->Active != 0 && p.Style->CrossProcessStrength != 0;
        // The colour step also runs for a local saturation, for vibrance, or when the boost from
        // highlight recovery and the saturation do not cancel. Recovery 0.5 adds 10, so with
        // saturation -10 this last term is 0 and does not switch the step on.
        m_colour = p.NeedsColorProcessor() || m_localSaturation ||
                   (m_on && (e.Vibrance != 0 || Round(e.HighlightRecovery * 20) + e.Saturation));
    }

    // Takes coordinates of the whole source, y from the top, and applies the steps in the stage's
    // order. Values are whole numbers between steps, so the place of each rounding matters as much
    // as the formula: merging or swapping steps would change single levels and break the exact
    // comparison.
    std::array<int, 3> Pixel(int x, int y) const {
        const std::array<int, 4> in = Read(m_src, x, y);
        std::array<int, 3> v{in[0], in[1], in[2]};
        // c. exposure
        if (m_localExposure) {
            // The local sum and the global exposure are limited together to 5 EV either way, then
            // mapped to 256 columns with 25.6 to an EV. At 0 EV the position is 128, where the
            // gain is exactly 1. Between columns the result is interpolated; from column 255 on,
            // which is about 4.96 EV, that column is used alone.
            const double e =
                std::clamp(Sum(&LocalAdjustmentEntry::Exposure, x, y) + m_ev, -5.0, 5.0);
            const double xx = (e + 5) * 25.6;
            const int k = int(xx);
            for (int& c : v) {
                // At 16 bits only the high byte enters the table, and the result is a multiple of
                // 256. White therefore loses its low byte even at 0 EV: 65535 gives level 255 and
                // comes back as 65280.
                const int l = m_sixteen ? c >> 8 : c;
                const double a = Local(l, k), b = k < 255 ? Local(l, k + 1) : 0;
                const int o = k < 255 ? int(a + (b - a) * (xx - k)) : int(Local(l, 255));
                c = m_sixteen ? o * 256 : o;
            }
        } else {
            for (int& c : v)
                c = Exposure(c);
        }
        // d. lighting
        if (m_lighting) {
            // The two maps give a level for the pixel's surroundings: the first selects the factor
            // d, the second the row of the gain table. The pixel's own value selects the column.
            const int g1 = Level(m_proc.LocalContrastFilter.GetBlackLevelMap(), x, y);
            const int g2 = Level(m_proc.LocalContrastFilter.GetWhiteLevelMap(), x, y);
            const float d = float(m_proc.LightCurve.DarkeningCurve()[std::size_t(g1)]);
            for (int& c : v) {
                // At 16 bits the table entry is a factor for the sample, and the column is kept at
                // 1 or above. At 8 bits the entry takes the place of the sample. In both cases d
                // mixes the result with full white: d = 0.9 with an 8-bit entry of 100 gives about
                // 90 + 25.5. The arithmetic stays in float, since doubles could round a few pixels
                // differently.
                const int col =
                    m_sixteen ? std::max(std::clamp(c, 0, 65535) >> 8, 1) : std::clamp(c, 0, 255);
                const float b = m_gain[std::size_t(g2 * 256 + col)];
                c = int(std::floor((m_sixteen ? float(c) * d * b : d * b) + (1.0f - d) * float(M) +
                                   0.5f));
            }
        }
        // Lighting can leave the sample range, and the tone formula below expects a level from 0
        // to M.
        for (int& c : v)
            c = std::clamp(c, 0, M);
        // f. fill and contrast
        {
            double fill = m_fill, contrast = m_contrast;
            if (m_localFC) {
                fill = Sum(&LocalAdjustmentEntry::FillLight, x, y) + m_fill;
                contrast = Sum(&LocalAdjustmentEntry::Contrast, x, y) + m_contrast;
            }
            // Squaring comes after the local and global fill are added: 0.2 with a local 0.4 under
            // a full mask gives 0.6 and then 0.36, not 0.04 + 0.16. Contrast is scaled by its
            // sign, so 50 becomes 1.0 but -50 becomes -0.5.
            fill *= fill;
            contrast = contrast > 0 ? contrast * 0.02 : contrast * 0.01;
            for (int& c : v)
                c = Tone(c, fill, contrast);
        }
        // g. white balance
        if (m_wb) {
            // The weights add up to 1024, so adding 512 and shifting by 10 gives a rounded
            // luminance. It is taken once, before the loop changes the channels it is made from.
            const int yy = (601 * v[1] + 306 * v[0] + 117 * v[2] + 512) >> 10;
            // The share of the shift in 14-bit fixed point. It falls with the eighth power of
            // luminance: black takes the full multiplier (16384), a middle grey still about 16320,
            // and white none, so pure white keeps its colour.
            const double p = std::round((1 - std::pow(double(yy) / M, 8)) * 16384);
            for (int c = 0; c < 3; ++c)
                v[c] =
                    int((std::llround(v[c] * p * m_m[c]) + std::int64_t(v[c] * (16384 - p))) >> 14);
        }
        // h. colour processor
        if (m_colour) {
            const CAdvancedColorProcessor& cp = *m_proc.AdvancedColorProcessor;
            // Local saturation is ignored in mode 2. In mode 0 it is added to the processor's own
            // percentage, so 40 under a full mask with a global 10 is applied as 50; in the other
            // modes that take it, it is handed over beside the colour table.
            const bool local = m_localSaturation && cp.mode != 2;
            const int a = local ? Round(float(Sum(&LocalAdjustmentEntry::Saturation, x, y))) : 0;
            if (cp.mode != 0 && local)
                cp.ApplyColorTableWithAmount(v[0], v[1], v[2], a);
            else if (cp.mode != 0)
                cp.ApplyColorTable(v[0], v[1], v[2]);
            else
                cp.ApplyHslAdjustment(v[0], v[1], v[2], a + cp.saturationPercent);
        }
        // i. cross process
        if (m_cross) {
            // The strength mixes the curved value with the incoming one, so 0 would change nothing
            // and 1 gives the curve alone. The curve is rounded to a level before the mix and the
            // mix is rounded again; both roundings are needed to meet the stage exactly.
            const float s = float(m_p.Style->CrossProcessStrength);
            const auto curve = [&](int c, int ch) {
                const double t = double(std::clamp(c, 0, M)) / M;
                const double f = ch == 0   ? 1.1 * std::pow(t, 1.3) * M
                                 : ch == 1 ? (std::sin((t - 0.5) * std::numbers::pi) + 1) * 0.5 * M
                                           : (0.8 * t + 0.1) * M;
                return std::clamp(Round(float(f)), 0, M);
            };
            for (int c = 0; c < 3; ++c) {
                const int cc = std::clamp(v[c], 0, M);
                v[c] = std::clamp(Round(curve(cc, c) * s + cc * (1 - s)), 0, M);
            }
        }
        // j. split tone
        if (m_split) {
            for (int& c : v)
                c = std::clamp(c, 0, M);
            const DevelopSplitTone& st = *m_p.SplitTone;
            // The lightness of the HSL model, halfway between the largest and smallest channel,
            // rounded to a level: 10 and 201 give 105.5 and so 106.
            const int lambda =
                Round((std::max({v[0], v[1], v[2]}) + std::min({v[0], v[1], v[2]})) / 2.0);
            // The distance from the end of the scale over which the weight stays at its limit.
            // Balance 0 gives 0.25, and -20 gives 0.3 + 0.25 = 0.55.
            const float centre = std::abs(float(st.Balance)) * 0.015f + 0.25f;
            const auto gauss = [&](int i) {
                const double t = double(i) / M;
                return t < centre ? 1.0
                                  : std::exp(-(t - centre) * (t - centre) / (2 * 0.216 * 0.216));
            };
            // The weight w belongs to the shadow tint and 1 - w to the highlight tint. With a
            // balance of 0 or more the fall-off is measured from white, so bright pixels get
            // exactly 0; with a negative balance it is measured from black, so dark pixels get
            // exactly 1.
            const double w = st.Balance >= 0 ? 1 - gauss(M - lambda) : gauss(lambda);
            const float sS = float(st.ShadowsSaturation) * 0.0075f;
            const float sH = float(st.HighlightsSaturation) * 0.0075f;
            // Gives a tint with full saturation at the pixel's own lightness, so the tints follow
            // the brightness of the picture. The hue is in degrees and is divided by 360 for the
            // conversion, which has a separate version for each sample width.
            const auto hsl = [&](int hue) {
                std::array<int, 3> o{};
                const float l = float(double(lambda) / M);
                if (m_sixteen) {
                    WORD r, g, b;
                    HSLToRGB16(float(hue) / 360, 1, l, r, g, b);
                    o = {r, g, b};
                } else {
                    BYTE r, g, b;
                    HSLToRGB8(float(hue) / 360, 1, l, r, g, b);
                    o = {r, g, b};
                }
                return o;
            };
            const std::array<int, 3> S = hsl(st.ShadowsHue), Hc = hsl(st.HighlightsHue);
            for (int c = 0; c < 3; ++c) {
                // Each tint is mixed with the unchanged channel before the weight joins the two,
                // so a saturation of 0 on one side leaves that side's colour alone. Rounding
                // happens once, at the end.
                const double aS = S[c] * sS + v[c] * (1 - sS);
                const double aH = Hc[c] * sH + v[c] * (1 - sH);
                v[c] = Round(aH * (1 - w) + aS * w);
            }
        }
        // Levels can leave values below zero: sample 0 with black 20 and white 230 comes out as
        // -23. The limit also guards the table lookup that follows, because at 8 bits a red value
        // of 256 would read the first entry of the green plane.
        for (int& c : v)
            c = std::clamp(c, 0, M);
        // l. tone curves
        if (m_p.HasToneCurve()) {
            // The table is the one the stage left in the processor, so this step checks how the
            // table is applied and not how it was built.
            const std::uint16_t* t = m_proc.ToneCurveTable.get();
            // Three planes of M + 1 levels, one after the other.
            v = {t[v[0]], t[M + 1 + v[1]], t[2 * (M + 1) + v[2]]};
        }
        // A grey picture stores one sample, and the result of green is the one kept. Read returns
        // that sample three times, so without this line red and blue would fail the comparison
        // wherever a step treats the channels differently.
        if (m_src->GetBitCount() <= 16)
            v[0] = v[2] = v[1];
        return v;
    }

    int M = 255;

private:
    std::array<const LocalAdjustmentList*, 3> Lists() const {
        return {&m_p.TuningBrushes, &m_p.TuningGradients, &m_p.TuningRadialGradients};
    }
    // Mask value at the pixel, counted from the top, scaled to the first mask's width.
    double MaskAt(const CDIBPtr& mask, int x, int y) const {
        // One ratio, taken from the widths, serves both directions. Rows are cut down but columns
        // are rounded: with a mask 15 wide on a picture 30 wide, y = 5 reads mask row 2 and x = 5
        // reads column 3. At x = 29 the rounding gives 15, which the limit brings back to the last
        // column, 14.
        const double r = double(m_src->GetWidth()) / mask->GetWidth();
        const int u = std::clamp(int(y / r), 0, mask->GetHeight() - 1);
        const int q = std::min(Round(x / r), mask->GetWidth() - 1);
        return mask->GetRow(mask->GetHeight() - 1 - u)[q] / 255.0;
    }
    // The sum of an amount times the mask value over the live entries of the active lists.
    template <class Amount>
    double Sum(Amount LocalAdjustmentEntry::*amount, int x, int y) const {
        // Overlapping masks add up, and signs may cancel: 1.5 under a full mask with -3 under a
        // mask value of 102 (0.4) gives 0.3. The pointer to member lets one loop serve the four
        // local amounts.
        double s = 0;
        for (const LocalAdjustmentList* l : Lists())
            for (const LocalAdjustmentEntry& en : l->Entries)
                if (l->Active != 0 && en.IsLive())
                    s += MaskAt(en.Mask, x, y) * (en.*amount);
        return s;
    }
    // Highlight recovery bends the curve downwards but keeps both ends: 0 stays 0 and 1 stays 1,
    // because log(0.01) is divided by itself there. The factor 0.99 keeps the logarithm finite at
    // 1. For 0.5 at full recovery, 0.5 + (0.148 - 0.5) * 0.3 is about 0.3945.
    double Compress(double v) const {
        return m_hr > 0 ? v + (std::log(1 - 0.99 * v) / std::log(0.01) - v) * m_hr * 0.3 : v;
    }
    // The palette is read in this first step only; later steps work on the level it produces. With
    // a gain of 1 the log curve is skipped, so an unadjusted sample comes back unchanged.
    int Exposure(int i) const {
        double v = double(m_palette ? m_palette[i].rgbGreen : i) / M;
        v = Compress(v);
        const double x = m_on ? std::exp2(m_ev) : 1.0;
        if (x != 1)
            v = LogCurveValue(v, x);
        return int(v * M + 0.5);
    }
    // One entry of the local table. It works in 256ths rather than 255ths, because the 16-bit path
    // multiplies the result by 256. Column 128 has the exponent -5 + 5 = 0 and so a gain of 1.
    double Local(int level, int k) const {
        double v = (m_palette ? m_palette[level].rgbGreen : level) / 256.0;
        v = Compress(v);
        const double a = std::exp2(-5 + k * 0.0390625);
        if (a != 1)
            v = LogCurveValue(v, a);
        return int(v * 256 + 0.5);
    }
    int Tone(int i, double fill, double contrast) const {
        double v = double(i) / M;
        // Equal black and white levels would divide by zero, so the stretch is left out and the
        // sample passes as it is.
        if (m_white != m_black)
            v = (v - m_black) / (m_white - m_black);
        // The sine curve is evaluated on the incoming sample, while the mix starts from the value
        // after the levels. An amount of 1 replaces the value with the sine, and a negative amount
        // moves it away from the sine, hence the limit to 0 and 1.
        if (contrast != 0)
            v = std::clamp(v + ((std::sin((i - M * 0.5) * std::numbers::pi / M) + 1) * 0.5 - v) *
                                   contrast,
                           0.0, 1.0);
        // Fill arrives here already squared. The max with 0 matters for samples below the black
        // level, which are negative after the stretch and could otherwise reach the logarithm with
        // an argument of zero or less.
        if (fill != 0) {
            const double g = fill * 20 + 1;
            v = std::log((g - 1) * std::max(v, 0.0) + 1) / std::log(g);
        }
        return int(v * M + 0.5);
    }
    int Level(const CDIBPtr& map, int x, int y) const {
        return map->GetRow(map->GetHeight() - 1 - y)[x];
    }

    const CDevelopParams& m_p;
    CDevelopProcessor& m_proc;
    CDIBPtr m_src;
    const RGBQUAD* m_palette = nullptr;
    bool m_sixteen = false, m_on = false;
    double m_ev = 0, m_hr = 0, m_fill = 0, m_contrast = 0, m_black = 0, m_white = 1;
    bool m_localExposure = false, m_localFC = false, m_localSaturation = false;
    double m_m[3] = {1, 1, 1};
    bool m_wb = false, m_lighting = false, m_split = false, m_cross = false, m_colour = false;
    std::unique_ptr<float[]> m_gain;
};

// Runs the stage with empty level pictures, so lighting falls back on the maps in the processor.
// Settings with active lighting therefore need PrepareLocalContrast on the same processor first,
// or the result is empty.
CDIBPtr Tone(CDevelopProcessor& p, const CDIBPtr& src, const RECT& region, CDevelopParams& params) {
    return p.ApplyToneAndColor(src, region, params, 0, 1, CDIBPtr(), CDIBPtr(), 0, 0, 0, 0, 0, 0, 0,
                               0);
}

// Compares the stage's result on region with the model, pixel by pixel; the alpha of 64-bit
// pictures is the source's.
void ExpectModel(CDevelopProcessor& p, const CDIBPtr& src, const RECT& region,
                 CDevelopParams& params) {
    // The stage must run before the model is built, since it fills the processor tables the model
    // reads. An ASSERT here leaves only this helper, not the calling test.
    const CDIBPtr out = Tone(p, src, region, params);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->GetWidth(), region.right - region.left);
    ASSERT_EQ(out->GetHeight(), region.bottom - region.top);
    ASSERT_EQ(out->GetBitCount(), src->GetBitCount());
    const ReferenceModel model(params, p, src);
    int mismatches = 0;
    for (int y = region.top; y < region.bottom; ++y)
        for (int x = region.left; x < region.right; ++x) {
            // The model is asked in source coordinates and the result is read relative to the
            // region, so an origin that the stage misplaced shows up as mismatches. Every
            // difference is counted, but only the first four are printed.
            const std::array<int, 3> want = model.Pixel(x, y);
            const std::array<int, 4> got = Read(out, x - region.left, y - region.top);
            for (int c = 0; c < 3; ++c)
                if (got[std::size_t(c)] != want[std::size_t(c)] && ++mismatches < 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y << " channel " << c << ": "
                                  << got[std::size_t(c)] << " against " << want[std::size_t(c)];
            if (src->GetBitCount() == 64 && got[3] != Read(src, x, y)[3] && ++mismatches < 5)
                ADD_FAILURE() << "alpha changed at " << x << ", " << y;
        }
    EXPECT_EQ(mismatches, 0);
}

class ToneColorStageTest : public ::testing::Test {
protected:
    void SetUp() override { StageFactory(); }
    // One test limits the threads to 1. Putting the limit back here works even if an assertion
    // ends that test early, so it cannot reach later tests.
    void TearDown() override { rfpar::SetThreadLimit(0); }
};

TEST_F(ToneColorStageTest, TheTablesFollowTheirFormulasAtTheEdges) {
    for (int M : {255, 65535}) {
        // No recovery and a gain of 1 have to return the sample exactly, including the odd levels
        // beside both ends, where a rounding slip would show first.
        for (int i : {0, 1, M / 3, M / 2, M - 1, M})
            EXPECT_EQ(ExposureTableValue(i, false, 0, M, 0, 1), i) << "exposure identity " << M;
        for (int i : {0, 7, M / 2, M})
            EXPECT_EQ(ToneTableValue(i, M, M * 0.5, 1, 0, 0, 0, 1, 0), i) << "levels 0, 255";
        for (int i : {0, 7, M / 2, M})
            EXPECT_EQ(ToneTableValue(i, M, M * 0.5, 0.4, 0.4, 0, 0, 1, 0), i) << "equal levels";
        const std::vector<std::int32_t> p = BuildProtectionTable(M);
        EXPECT_EQ(p[std::size_t(M)], 0) << "white gets no shift";
        EXPECT_EQ(p[0], 16384);
    }
    // Highlight recovery 1 takes 0.5 to about 0.3945 before exposure.
    EXPECT_NEAR(ExposureTableValue(100, false, 0, 200, 1, 1), 0.3945 * 200, 0.6);
    // The index is 0 and the green byte 100, yet the result must be that of sample 100. With a top
    // value of 200 the input is exactly 0.5, and the tolerance of 0.6 leaves room for rounding
    // 78.9 to a level.
    EXPECT_NEAR(ExposureTableValue(0, true, 100, 200, 1, 1), 0.3945 * 200, 0.6)
        << "8-bit pictures read their colour table";
    // Contrast 1.0 on the raw sample; fill with G = 21.
    const double s = (std::sin((40 - 127.5) * std::numbers::pi / 255) + 1) * 0.5;
    // For sample 40 the sine term is about 0.0595, so contrast 1.0 takes it down to level 15.
    EXPECT_EQ(ToneTableValue(40, 255, 127.5, 1, 0, 1.0, 0, 1, 0), int(s * 255 + 0.5));
    const FillCurve f = MakeFillCurve(1);
    EXPECT_EQ(f.G, 21);
    // Sample 51 is 0.2 of the range, and log 5 / log 21 is about 0.529, which lifts it to level
    // 135.
    EXPECT_EQ(ToneTableValue(51, 255, 127.5, 1, 0, 0, 1, f.G, f.invLnG),
              int(std::log(20 * 0.2 + 1) / std::log(21.0) * 255 + 0.5));
    EXPECT_EQ(ToneTableValue(10, 255, 127.5, 1, 0.5, 0, 1, f.G, f.invLnG), 0)
        << "below black: no logarithm of a negative";

    // Split toning with balance 0: mirrored weights around 0.25.
    CDevelopParams params;
    params.SplitTone->Active = 1;
    params.SplitTone->ShadowsSaturation = 50;
    for (int M : {255, 65535}) {
        const SplitToneTables t = BuildSplitToneTables(params, M);
        // Above three quarters of the range the distance from white is under 0.25, where the bell
        // is 1 and the weight is exactly 0. At 8 bits the loop starts at 192, which is 63 / 255 =
        // 0.247 from white; 191 would already lie outside. The step keeps the 16-bit pass to about
        // fifty checks.
        for (int i = M * 3 / 4 + 1; i <= M; i += std::max(1, M / 200))
            ASSERT_EQ(t.weights[std::size_t(i)], 0.0) << i;
        EXPECT_NEAR(t.weights[0], 1 - std::exp(-0.75 * 0.75 / (2 * 0.216 * 0.216)), 1e-6);
        EXPECT_NEAR(t.weights[0], 0.9976, 1e-4);
        EXPECT_FLOAT_EQ(t.shadowMix, 0.375f);
    }
}

TEST_F(ToneColorStageTest, CrossProcessingAndTopLevelLocalExposureGiveTheEdgeValues) {
    CDevelopProcessor p;
    // Strength 1 takes a grey 128 to 114, 128, 128.
    CDevelopParams params;
    // Green and blue come to about 128.3 and 127.9 and round to 128. Red is 1.1 * 0.4082 * 255,
    // just under 114.5, so it shows whether the rounding is done as the model expects.
    params.Style->Active = 1;
    params.Style->CrossProcessStrength = 1;
    CDIBPtr grey = StageFactory()->GetDIB(2, 1, 24, 0, nullptr, nullptr, FALSE, 0);
    std::fill_n(grey->GetRow(0), 6, BYTE(128));
    CDIBPtr out = Tone(p, grey, RECT{0, 0, 2, 1}, params);
    ASSERT_TRUE(out);
    EXPECT_EQ(Read(out, 1, 0), (std::array<int, 4>{114, 128, 128, 0}));

    // 16 bits, local exposure at 0 EV, no highlight recovery: 65535 becomes 65280.
    CDevelopParams local;
    CDIBPtr white = StageFactory()->GetDIB(4, 2, 64, 0, nullptr, nullptr, FALSE, 0);
    for (int y = 0; y < 2; ++y)
        std::fill_n(reinterpret_cast<WORD*>(white->GetRow(y)), 16, WORD(65535));
    CDIBPtr zero = StageFactory()->GetGrayDIB(4, 2, nullptr);
    for (int y = 0; y < 2; ++y)
        std::fill_n(zero->GetRow(y), 4, BYTE(0));
    // The mask is all zero, so the amount of 2 adds nothing to any pixel. The entry serves only to
    // put the picture on the local path at 0 EV.
    Attach(local.TuningBrushes, 0, zero, [](LocalAdjustmentEntry& e) { e.Exposure = 2; });
    out = Tone(p, white, RECT{0, 0, 4, 2}, local);
    ASSERT_TRUE(out);
    EXPECT_EQ(Read(out, 3, 1), (std::array<int, 4>{65280, 65280, 65280, 65535}));
    // A sum of +5 EV or more reads the last column alone: level 8 there.
    for (int y = 0; y < 2; ++y)
        std::fill_n(reinterpret_cast<WORD*>(white->GetRow(y)), 16, WORD(8 * 256 + 200));
    local.Exposure->Active = 1;
    local.Exposure->Exposure = 6;
    out = Tone(p, white, RECT{0, 0, 4, 2}, local);
    ASSERT_TRUE(out);
    // The table has 256 columns to a level, so this is row 8, column 255, widened to 16 bits. The
    // low byte 200 of the samples must not matter. The check below it makes sure the expected
    // value is not simply clipped white.
    const int last = p.LocalExposureTable[8 * 256 + 255] * 256;
    ASSERT_LT(last, 65535);
    EXPECT_EQ(Read(out, 0, 0)[0], last);
}

// A name for the failure trace and a change to fresh default settings. As each case starts from
// defaults, it sets the Active switch of the groups it uses.
struct StageCase {
    const char* name;
    std::function<void(CDevelopParams&)> set;
};

const std::vector<StageCase>& Cases() {
    static const std::vector<StageCase> cases = {
        {"neutral", [](CDevelopParams&) {}},
        {"exposure", [](CDevelopParams& p) { p.Exposure->Active = 1, p.Exposure->Exposure = 0.7; }},
        {"highlight recovery",
         [](CDevelopParams& p) { p.Exposure->Active = 1, p.Exposure->HighlightRecovery = 0.8; }},
        {"levels",
         [](CDevelopParams& p) {
             p.Exposure->Active = 1, p.Exposure->BlackLevel = 20, p.Exposure->WhiteLevel = 230;
         }},
        {"contrast", [](CDevelopParams& p) { p.Exposure->Active = 1, p.Exposure->Contrast = 40; }},
        {"negative contrast",
         [](CDevelopParams& p) { p.Exposure->Active = 1, p.Exposure->Contrast = -60; }},
        {"fill", [](CDevelopParams& p) { p.Exposure->Active = 1, p.Exposure->FillLight = 0.6; }},
        {"white balance",
         [](CDevelopParams& p) {
             p.WhiteBalance->Active = 1, p.WhiteBalance->AsShot = 0;
             p.WhiteBalance->Temperature = 3200, p.WhiteBalance->Tint = 15;
         }},
        {"saturation",
         [](CDevelopParams& p) { p.Exposure->Active = 1, p.Exposure->Saturation = 30; }},
        {"vibrance", [](CDevelopParams& p) { p.Exposure->Active = 1, p.Exposure->Vibrance = -40; }},
        {"hue curves",
         [](CDevelopParams& p) {
             p.AdvancedHSL->Active = 1, p.AdvancedHSL->Mode = 0;
             // The curve runs from -20 to 43 in four sawteeth, so it has both signs and sudden
             // jumps, and a lookup at the wrong hue is likely to show.
             for (int i = 0; i < 256; ++i)
                 p.AdvancedHSL->SaturationCurve[std::size_t(i)] = (i % 64) - 20;
         }},
        {"black and white",
         [](CDevelopParams& p) { p.Exposure->Active = 1, p.Exposure->Treatment = 1; }},
        {"cross process",
         [](CDevelopParams& p) { p.Style->Active = 1, p.Style->CrossProcessStrength = 0.6; }},
        {"split tone",
         [](CDevelopParams& p) {
             DevelopSplitTone& s = *p.SplitTone;
             s.Active = 1, s.ShadowsHue = 210, s.ShadowsSaturation = 60, s.HighlightsHue = 40;
             // A negative balance takes the other branch of the weight, measured from black, which
             // complements the balance of 0 in the table test.
             s.HighlightsSaturation = 30, s.Balance = -20;
         }},
        {"tone curves",
         [](CDevelopParams& p) {
             DevelopCurves& c = *p.ToneCurves;
             c.Active = 1;
             c.RGB.NodeCount = 3;
             // The middle node lifts 0.4 to 0.6 for all channels, and the gamma below bends green
             // alone. The planes of the table then differ, so a mix-up between them is noticed.
             c.RGB.NodesX[1] = 1, c.RGB.NodesY[1] = 1, c.RGB.NodesX[2] = 1, c.RGB.NodesY[2] = 1;
             c.RGB.NodesX[1] = 0.4, c.RGB.NodesY[1] = 0.6;
             c.G.Gamma = 1.4;
         }},
        {"lighting",
         [](CDevelopParams& p) {
             DevelopLighting& l = *p.Lighting;
             l.Active = 1, l.CurvesValid = 0, l.Mode = 0, l.Shadows = 0.6, l.Highlights = -0.4;
         }},
        {"several together",
         [](CDevelopParams& p) {
             // Exposure, lighting, contrast, fill, white balance and cross processing meet in one
             // picture. This is the case that notices a wrong order of steps, which the single
             // cases cannot show.
             p.Exposure->Active = 1, p.Exposure->Exposure = -0.4, p.Exposure->Contrast = 25;
             p.Exposure->FillLight = 0.3, p.Exposure->HighlightRecovery = 0.3;
             p.Style->Active = 1, p.Style->CrossProcessStrength = 0.3;
             p.WhiteBalance->Active = 1, p.WhiteBalance->AsShot = 0, p.WhiteBalance->Tint = -20;
             p.Lighting->Active = 1, p.Lighting->CurvesValid = 0, p.Lighting->Mode = 0;
             p.Lighting->Midtones = 0.5;
         }},
    };
    return cases;
}

TEST_F(ToneColorStageTest, TheRowPassMatchesTheReferenceModelInEveryFormat) {
    const int w = 23, h = 17;
    for (Format f :
         {Format::Grey8, Format::Palette8, Format::Grey16, Format::Bgr24, Format::Rgba64})
        for (const StageCase& c : Cases()) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << StageBitsOf(f) << " bits"
                                            << (f == Format::Palette8 ? " palette" : ""));
            // The seed depends only on the depth, so the cases of one format share the same
            // picture. The processor and the settings are new for each case, so no table or map
            // carries over.
            const CDIBPtr src = StagePicture(f, w, h, unsigned(StageBitsOf(f)));
            CDevelopProcessor p;
            CDevelopParams params;
            c.set(params);
            if (params.Lighting->Active != 0) {
                // The local-contrast filter takes no palette pictures: the develop brings
                // them to 24 bits first.
                if (f == Format::Palette8)
                    continue;
                ASSERT_EQ(p.PrepareLocalContrast(src, params, nullptr), 1);
            }
            // A region that starts neither at the left nor at the top.
            ExpectModel(p, src, RECT{3, 2, w - 1, h - 3}, params);
        }
}

TEST_F(ToneColorStageTest, LocalAmountsComeThroughTheAttachedMasks) {
    const int w = 30, h = 20;
    struct LocalCase {
        const char* name;
        std::function<void(CDevelopParams&)> set;
    };
    // Half the size of the 30 x 20 picture in both directions, so the mask lookup has to scale.
    // The different seeds keep the two masks from agreeing by chance.
    const CDIBPtr half = Mask(15, 10, 1), other = Mask(15, 10, 2);
    const std::vector<LocalCase> cases = {
        {"exposure",
         [&](CDevelopParams& p) {
             // Two entries in different lists, one of them not at the first index, check that the
             // sum runs over the lists and not just over the brushes.
             Attach(p.TuningBrushes, 0, half, [](auto& e) { e.Exposure = 1.5; });
             Attach(p.TuningGradients, 2, other, [](auto& e) { e.Exposure = -3; });
         }},
        {"fill",
         [&](CDevelopParams& p) {
             Attach(p.TuningRadialGradients, 1, half, [](auto& e) { e.FillLight = 0.7; });
         }},
        {"contrast",
         [&](CDevelopParams& p) {
             p.Exposure->Active = 1, p.Exposure->Contrast = 10;
             // Two entries of one list pull in opposite directions, on top of a global contrast.
             // The sign of the total, and with it the scale of 0.02 or 0.01, can change from pixel
             // to pixel.
             Attach(p.TuningBrushes, 3, other, [](auto& e) { e.Contrast = -80; });
             Attach(p.TuningBrushes, 4, half, [](auto& e) { e.Contrast = 50; });
         }},
        {"saturation",
         [&](CDevelopParams& p) {
             p.Exposure->Active = 1, p.Exposure->Saturation = 10;
             Attach(p.TuningGradients, 0, half, [](auto& e) { e.Saturation = 70; });
         }},
        {"saturation in curves mode",
         [&](CDevelopParams& p) {
             p.AdvancedHSL->Active = 1, p.AdvancedHSL->Mode = 0;
             p.AdvancedHSL->HueCurve.fill(9);
             Attach(p.TuningGradients, 0, half, [](auto& e) { e.Saturation = -60; });
         }},
        {"all four with lighting",
         [&](CDevelopParams& p) {
             p.Exposure->Active = 1, p.Exposure->Exposure = 0.5, p.Exposure->FillLight = 0.2;
             p.Lighting->Active = 1, p.Lighting->CurvesValid = 0, p.Lighting->Mode = 0;
             p.Lighting->Shadows = 0.5;
             Attach(p.TuningBrushes, 0, half, [](auto& e) {
                 e.Exposure = -1, e.FillLight = 0.4, e.Contrast = 30, e.Saturation = 40;
             });
         }},
    };
    for (Format f : {Format::Bgr24, Format::Rgba64, Format::Grey16})
        for (const LocalCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << StageBitsOf(f) << " bits");
            const CDIBPtr src = StagePicture(f, w, h, 5);
            CDevelopProcessor p;
            CDevelopParams params;
            c.set(params);
            if (params.Lighting->Active != 0) {
                ASSERT_EQ(p.PrepareLocalContrast(src, params, nullptr), 1);
            }
            ExpectModel(p, src, RECT{0, 0, w, h}, params);
            // The second run uses the same processor with a smaller region. Masks and level maps
            // must still be read by picture coordinates, not from the corner of the region.
            ExpectModel(p, src, RECT{4, 3, w - 2, h - 1}, params);
        }
}

TEST_F(ToneColorStageTest, MasksThatCannotBeReadSafelyAreLeftOut) {
    const CDIBPtr src = StagePicture(Format::Bgr24, 30, 20, 4);
    CDevelopParams plain;
    CDevelopProcessor p;
    const CDIBPtr without = Tone(p, src, RECT{0, 0, 30, 20}, plain);
    ASSERT_TRUE(without);
    // A second mask smaller than the first.
    CDevelopParams smaller;
    Attach(smaller.TuningBrushes, 0, Mask(15, 10, 1), [](auto& e) { e.Exposure = 2; });
    Attach(smaller.TuningBrushes, 1, Mask(5, 4, 1), [](auto& e) { e.Exposure = 2; });
    const CDIBPtr out = Tone(p, src, RECT{0, 0, 30, 20}, smaller);
    ASSERT_TRUE(out);
    // The expected picture is the one without local settings, so the first entry is dropped
    // together with the second, although its mask would fit by itself. The model cannot serve
    // here, as it would add up both masks.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(Read(out, x, y), Read(without, x, y));
}

TEST_F(ToneColorStageTest, RefusalsGiveAnEmptyResult) {
    CDevelopProcessor p;
    CDevelopParams params;
    const CDIBPtr src = StagePicture(Format::Bgr24, 16, 12, 3);
    // The picture is 16 x 12, and each of these regions crosses a single edge by one pixel, so
    // each limit is tested by itself.
    EXPECT_FALSE(Tone(p, src, RECT{0, 0, 16, 13}, params)) << "bottom below the image";
    EXPECT_FALSE(Tone(p, src, RECT{0, 0, 17, 12}, params)) << "right beyond the image";
    EXPECT_FALSE(Tone(p, src, RECT{-1, 0, 16, 12}, params)) << "negative edge";
    EXPECT_FALSE(Tone(p, StageFactory()->GetDIB(4, 4, 32, 0, nullptr, nullptr, FALSE, 0),
                      RECT{0, 0, 4, 4}, params))
        << "32 bits a pixel";

    CDevelopParams lit;
    lit.Lighting->Active = 1;
    lit.Lighting->CurvesValid = 0;
    lit.Lighting->Mode = 0;
    lit.Lighting->Shadows = 1;
    EXPECT_FALSE(Tone(p, src, RECT{0, 0, 16, 12}, lit)) << "lighting without level images";
    // The same call that was refused above must now succeed, which shows that only the level maps
    // were lacking.
    ASSERT_EQ(p.PrepareLocalContrast(src, lit, nullptr), 1);
    EXPECT_TRUE(Tone(p, src, RECT{0, 0, 16, 12}, lit));
    // Level images of the region only serve it from its own origin.
    const CDIBPtr first = StagePicture(Format::Grey8, 10, 6, 1),
                  second = StagePicture(Format::Grey8, 10, 6, 2);
    const CDIBPtr cut = p.ApplyToneAndColor(src, RECT{4, 5, 14, 11}, lit, 0, 1, first, second, 0, 0,
                                            0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(cut);
    // Cut from the filter's own maps, they give what the whole maps give for the region.
    const RECT region{4, 5, 14, 11};
    // The reference takes the filter's maps of the whole picture at the region's offset, while the
    // cut maps are read from their own corner. Equal pixels show that both ways address the same
    // levels.
    const CDIBPtr whole = Tone(p, src, region, lit);
    const CDIBPtr cutFirst = Crop(p.LocalContrastFilter.GetBlackLevelMap(), region);
    const CDIBPtr cutSecond = Crop(p.LocalContrastFilter.GetWhiteLevelMap(), region);
    const CDIBPtr fromCuts =
        p.ApplyToneAndColor(src, region, lit, 0, 1, cutFirst, cutSecond, 0, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_TRUE(whole && fromCuts);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(Read(fromCuts, x, y), Read(whole, x, y)) << x << ", " << y;
    EXPECT_FALSE(p.ApplyToneAndColor(src, RECT{4, 5, 15, 11}, lit, 0, 1, first, second, 0, 0, 0, 0,
                                     0, 0, 0, 0))
        << "level images narrower than the region";

    struct Reports {
        std::vector<UINT> done;
        static int Refuse(void* user, UINT done, UINT total) {
            static_cast<Reports*>(user)->done.push_back(done);
            // Returning 0 cancels the run. The answer depends on the total, so the test also fails
            // if the stage reports on a scale other than 100.
            return total == 100 ? 0 : 1;
        }
        static int Accept(void* user, UINT done, UINT) {
            static_cast<Reports*>(user)->done.push_back(done);
            return 1;
        }
    } reports;
    params.progress = Reports::Refuse;
    params.progressUser = &reports;
    params.PostCropVignette->Active = 1;
    params.PostCropVignette->Strength = -50;
    EXPECT_FALSE(Tone(p, src, RECT{0, 0, 16, 12}, params)) << "a cancel at the first report";
    // Just one report may arrive: after the refusal neither further rows nor the vignette may call
    // back again.
    EXPECT_EQ(reports.done.size(), 1u);

    reports.done.clear();
    params.progress = Reports::Accept;
    params.progressFrom = 0.2;
    params.progressTo = 0.6;
    // With one thread the rows finish in order, which the checks by position below rely on.
    rfpar::SetThreadLimit(1);
    ASSERT_TRUE(Tone(p, src, RECT{0, 0, 16, 12}, params));
    ASSERT_GE(reports.done.size(), 12u);
    // The 12 rows share the range from 0.2 to 0.6. The first gives (0.4 / 12 + 0.2) * 100 = 23.3
    // and so 23, and the twelfth ends at 60. The count is checked as a minimum, so reports after
    // the rows are allowed.
    EXPECT_EQ(reports.done[0], UINT(std::lround((1.0 / 12 * 0.4 + 0.2) * 100)));
    EXPECT_EQ(reports.done[11], 60u);
}

TEST_F(ToneColorStageTest, AmountsAndSwitchesAreDerivedFromTheSettings) {
    CDevelopProcessor p;
    const CDIBPtr src = StagePicture(Format::Rgba64, 12, 8, 9);
    // Contrast 50 is an amount of 1.0, -50 one of -0.5.
    for (const auto& [contrast, amount] : {std::pair{50, 1.0}, {-50, -0.5}}) {
        CDevelopParams params;
        params.Exposure->Active = 1;
        params.Exposure->Contrast = contrast;
        const CDIBPtr out = Tone(p, src, RECT{0, 0, 12, 8}, params);
        ASSERT_TRUE(out);
        const int v = Read(src, 5, 5)[1];
        // One pixel is enough, as the amount is the same for the whole picture. Passing the
        // expected amount directly to the table formula tests the conversion from the setting,
        // sign included.
        EXPECT_EQ(Read(out, 5, 5)[1], ToneTableValue(v, 65535, 65535 * 0.5, 1, 0, amount, 0, 1, 0));
    }
    // Highlight recovery alone switches the colour processor on with its boost; 0.5 with
    // saturation 10 is a boost of 20.
    CDevelopParams boost;
    boost.Exposure->Active = 1;
    boost.Exposure->HighlightRecovery = 0.5;
    boost.AdvancedHSL->Mode = 0;
    ASSERT_EQ(boost.NeedsColorProcessor(), 0);
    ASSERT_TRUE(Tone(p, src, RECT{0, 0, 12, 8}, boost));
    // Recovery 0.5 times 20 is 10, with no saturation of its own. The second run on the same
    // processor must replace this value, not add to it.
    EXPECT_EQ(p.AdvancedColorProcessor->saturationPercent, 10);
    boost.Exposure->Saturation = 10;
    ASSERT_TRUE(Tone(p, src, RECT{0, 0, 12, 8}, boost));
    EXPECT_EQ(p.AdvancedColorProcessor->saturationPercent, 20);
    // A curve on one channel leaves the other two as they are, at either sample width.
    for (Format f : {Format::Bgr24, Format::Rgba64}) {
        CDevelopProcessor fresh;
        const CDIBPtr picture = StagePicture(f, 12, 8, 4);
        CDevelopParams red;
        red.ToneCurves->Active = 1;
        red.ToneCurves->R.Gamma = 2;
        const CDIBPtr curved = Tone(fresh, picture, RECT{0, 0, 12, 8}, red);
        ASSERT_TRUE(curved);
        int changed = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x) {
                ASSERT_EQ(Read(curved, x, y)[1], Read(picture, x, y)[1]);
                ASSERT_EQ(Read(curved, x, y)[2], Read(picture, x, y)[2]);
                changed += Read(curved, x, y)[0] != Read(picture, x, y)[0];
            }
        // More than half of the 96 pixels have to change. Not all can be required, since a gamma
        // curve keeps its end points and may round a few other levels back to themselves.
        EXPECT_GT(changed, 48);
    }
    // 4990 K without tint is no white-balance shift.
    CDevelopParams wb;
    // Temperature and tint are not set, so this relies on the defaults being 4990 and 0. As-shot
    // is switched off to make sure that the neutral values, and not that switch, cause the lack of
    // a shift.
    wb.WhiteBalance->Active = 1;
    wb.WhiteBalance->AsShot = 0;
    const CDIBPtr same = Tone(p, src, RECT{0, 0, 12, 8}, wb);
    ASSERT_TRUE(same);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(Read(same, x, y), Read(src, x, y));
}

// Camera data: 64 bits a pixel holding three camera planes, with the level maps of an 8-bit
// picture of its size.
struct CameraShot {
    CDevelopProcessor p;
    CDIBPtr image;
    CDevelopParams settings;
    explicit CameraShot(int w, int h, int white = 65535) {
        // The request has to be in the processor before histograms are gathered, because the white
        // level it carries sets the clip level. The level maps are made last and match the
        // picture's size.
        DevelopRenderRequest request;
        request.IsRaw = 1;
        request.RawInfo.PlaneCount = 3;
        request.RawInfo.RawWhiteLevel = white;
        p.SetRunRequest(request);
        image = StagePicture(Format::Rgba64, w, h, 11);
        WORD* corner = reinterpret_cast<WORD*>(image->GetRow(0));
        // Sets the three planes of the first pixel of row 0 to the top value, so that at least one
        // pixel is known to land in the last histogram column.
        corner[0] = corner[1] = corner[2] = 65535;
        Levels(StagePicture(Format::Grey8, w, h, 12));
    }
    void Levels(const CDIBPtr& grey) {
        // A fatal assertion needs a function returning void and cannot stand in a constructor, so
        // the constructor calls this method. Tests call it again to replace the maps.
        ASSERT_EQ(p.LocalContrastFilter.ComputeLocalLevels(grey, 4, 2, 1, 2, 0, nullptr, nullptr, 0,
                                                           1, nullptr),
                  1);
    }
    // The counts worked out here: each plane through its exposure table and the clip level,
    // the identity matrix of a camera without a profile, and the identity camera curve.
    void Expect(std::int64_t clip) {
        // Both histograms have 256 rows of 256 counts: the map level picks the row and the high
        // byte of the converted sample picks the column.
        std::vector<std::int32_t> dark(65536, 0), bright(65536, 0);
        const CDIBPtr a = p.LocalContrastFilter.GetBlackLevelMap();
        const CDIBPtr b = p.LocalContrastFilter.GetWhiteLevelMap();
        for (int y = 0; y < image->GetHeight(); ++y)
            for (int x = 0; x < image->GetWidth(); ++x) {
                // Picture and maps are all read by stored row here. No turn from the top is
                // needed, because they have the same height.
                const WORD* c = reinterpret_cast<const WORD*>(image->GetRow(y)) + 4 * x;
                int bytes[3];
                for (int j = 0; j < 3; ++j)
                    bytes[j] =
                        int(std::min<std::int64_t>(clip, p.ColorState.ExposureTable(j)[c[j]])) >> 8;
                // The dark histogram counts a pixel once, by its brightest plane; the bright one
                // counts each of the three planes. They are stored as entries 1 and 0 of the
                // processor's array, in that order.
                ++dark[std::size_t(a->GetRow(y)[x] * 256 +
                                   std::max({bytes[0], bytes[1], bytes[2]}))];
                for (int j = 0; j < 3; ++j)
                    ++bright[std::size_t(b->GetRow(y)[x] * 256 + bytes[j])];
            }
        EXPECT_TRUE(std::equal(dark.begin(), dark.end(), p.LightCurveHistograms[1].get()));
        EXPECT_TRUE(std::equal(bright.begin(), bright.end(), p.LightCurveHistograms[0].get()));
    }
};

TEST_F(ToneColorStageTest, CameraDataIsCountedOncePerPixelThroughTheCameraTransform) {
    CameraShot shot(21, 13);
    ASSERT_TRUE(shot.p.EnsureLightCurveHistograms(shot.image, shot.settings));
    EXPECT_EQ(shot.p.LightCurveHistogramsReady, 1);
    EXPECT_TRUE(shot.p.HistogramParams->Equals(shot.settings));
    shot.Expect(65535);
    const std::int32_t* dark = shot.p.LightCurveHistograms[1].get();
    const std::int32_t* bright = shot.p.LightCurveHistograms[0].get();
    EXPECT_EQ(std::accumulate(dark, dark + 65536, std::int64_t(0)), 21 * 13) << "one a pixel";
    EXPECT_EQ(std::accumulate(bright, bright + 65536, std::int64_t(0)), 3 * 21 * 13);
    const int corner = shot.p.LocalContrastFilter.GetBlackLevelMap()->GetRow(0)[0];
    EXPECT_GE(dark[corner * 256 + 255], 1) << "a converted 65535 counts in the last column";
    // The light curve's total is the number of pixels, 273, and not the 819 counts of the bright
    // histogram.
    EXPECT_EQ(shot.p.LightCurve.Total(), 21 * 13);

    // Gathered once: a changed picture is not counted again.
    const std::vector<std::int32_t> before(dark, dark + 65536);
    std::memset(shot.image->GetRow(3), 0, 8 * 21);
    ASSERT_TRUE(shot.p.EnsureLightCurveHistograms(shot.image, shot.settings));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), dark));

    // Exposure lowers the clip level with the tables: 2^-1 of the white level.
    CameraShot darker(21, 13, 60000);
    darker.settings.Exposure->Active = 1;
    darker.settings.Exposure->Exposure = -1;
    // Calls the gathering directly. A white level of 60000 at -1 EV gives the clip of 30000
    // expected below.
    ASSERT_TRUE(darker.p.GatherLightCurveHistograms(darker.image, darker.settings));
    darker.Expect(30000);
}

TEST_F(ToneColorStageTest, LevelMapsOfAnotherSizeGiveNoHistogramAndALaterTry) {
    CameraShot shot(21, 13);
    // The maps are one column narrower than the picture. The refusal has to leave the ready flag
    // at 0, or the later call with fitting maps would return without counting.
    shot.Levels(StagePicture(Format::Grey8, 20, 13, 3));
    EXPECT_FALSE(shot.p.EnsureLightCurveHistograms(shot.image, shot.settings));
    EXPECT_EQ(shot.p.LightCurveHistogramsReady, 0);
    EXPECT_FALSE(
        shot.p.GatherLightCurveHistograms(StagePicture(Format::Bgr24, 21, 13, 1), shot.settings))
        << "not camera data";
    shot.Levels(StagePicture(Format::Grey8, 21, 13, 3));
    EXPECT_TRUE(shot.p.EnsureLightCurveHistograms(shot.image, shot.settings));
    EXPECT_EQ(shot.p.LightCurveHistogramsReady, 1);
    // Expect reads the maps the filter holds now, so the counts must come from the replaced maps
    // and not from an earlier set.
    shot.Expect(65535);
}

} // namespace
