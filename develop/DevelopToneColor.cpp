// The develop processor's tone and colour stage for pictures that are already rendered RGB or
// grey: the per-call switches and tables, then one pass over the region's rows on the row pool,
// then clarity, soft focus and post-crop vignette. Camera RAW data goes to the RAW colour
// rendering instead.
#include "develop/ChannelToneCurves.h"
#include "develop/DevelopProcessor.h"
#include "develop/DevelopTuningPartIII.h"
#include "develop/LevelImageRows.h"
#include "develop/ToneColorTables.h"
#include "develop/ToneTableBuilders.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelFormat.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr int kRowGrain = 4;
constexpr int kTableGrain = 4096;
constexpr int kTuningMasks = 2; // the Tuning lists' group for GetFirstActiveMaskSize

// One mask of a local adjustment with its amount, read at row and column positions the pass
// has worked out for the first mask's size.
struct AmountMask {
    // Borrowed: the LocalMaskSet it was collected through is gone before the rows run, so the
    // adjustment entries must keep the mask alive.
    const CDIB* mask = nullptr;
    double amount = 0;
};

// The three Tuning lists in the order the stage reads them.
std::array<const LocalAdjustmentList*, 3> TuningLists(const CDevelopParams& p) {
    return {&p.TuningBrushes, &p.TuningGradients, &p.TuningRadialGradients};
}

// Whether a list takes part with that amount: on, with a live entry that sets it.
bool ListHas(const LocalAdjustmentList& list, int kind) {
    return list.LocalAdjustmentListHasActive() && list.HasActiveAmount(kind);
}

// The live entries' masks of a list with one amount each, through the list's collector.
template <class Amount>
void AddMasks(const LocalMaskSet<Amount>& set, std::vector<AmountMask>& out) {
    // Appends to out, so the masks of several lists add up in one vector. Null masks are passed
    // over, and a set without amounts gives 0.
    for (int i = 0; i < set.Count; ++i)
        if (set.Masks && set.Masks[i])
            out.push_back({set.Masks[i].Get(), set.Amounts ? double(set.Amounts[i]) : 0.0});
}

// Rounding of the pass: half away from zero.
inline int Round(double v) {
    return int(std::lround(v));
}

inline int Clamp(int v, int M) {
    return std::clamp(v, 0, M);
}

// Everything one call reads during the pass; shared read-only by the rows.
struct ToneColorPass {
    // Images and places.
    const CDIB* source = nullptr;
    CDIB* destination = nullptr;
    // Its rows count from the top of the picture, while GetRow counts from the bottom; Row
    // converts between the two.
    RECT region{};
    int height = 0; // the source's
    int bits = 0;
    // The largest sample value. The per-level tables have M + 1 entries, which is why values are
    // clamped to 0..M before a lookup.
    int M = 255;
    bool sixteen = false;

    // Masks: positions in the first active mask's size.
    double maskScale = 1;
    // Stays 0 without masks; the mask row then clamps to 0 and no mask is read.
    int maskHeight = 0;
    std::vector<int> maskColumns; // per region column
    std::vector<AmountMask> exposureMasks, saturationMasks, fillMasks, contrastMasks;

    // Switches and amounts.
    bool localExposure = false, localFillOrContrast = false, localSaturation = false;
    bool lighting = false, whiteBalance = false, colorProcessor = false;
    bool crossProcess = false, splitTone = false, toneCurves = false;
    double exposure = 1; // EV with local exposure, else the factor
    // With local fill or contrast these two hold the plain settings, because the mask amounts must
    // be added before scaling. Otherwise fill is already squared and contrast already scaled.
    double fill = 0, contrast = 0, black = 0, white = 1;

    // Tables.
    std::vector<std::int32_t> exposureTable, toneTable, protection;
    // Borrowed from the processor and set in place of exposureTable when exposure varies by mask.
    const std::uint16_t* localExposureTable = nullptr;
    double multipliers[3] = {1, 1, 1};
    std::array<double, 256> darkening{};
    std::unique_ptr<float[]> brightening; // 256 x 256
    // Borrowed; ApplyToneAndColor's own pointer parameters hold both level images until the pass
    // is over.
    const CDIB* baseFirst = nullptr;
    const CDIB* baseSecond = nullptr;
    LevelImagePlacement firstPlacement, secondPlacement;
    CrossProcessTables cross;
    float crossStrength = 0;
    SplitToneTables split;
    // Three runs of M + 1 entries, one per channel in R, G, B order, borrowed from the processor's
    // ToneCurveTable.
    const std::uint16_t* curves = nullptr;
    const CAdvancedColorProcessor* colour = nullptr;
    // Runs of steps that depend on the sample value alone, folded into one table each: exposure
    // to tone (c, e, f) and cross process to tone curves (i, k, l); with nothing per pixel
    // between them, the whole pass per channel.
    std::vector<std::int32_t> toneIn;
    // An empty table means that its shortcut does not apply; Row and GeneralRow choose their path
    // by testing the first channel.
    std::array<std::vector<std::uint16_t>, 3> toneOut, direct;

    // Progress.
    ImageProgressCallback progress = nullptr;
    void* progressUser = nullptr;
    double progressFrom = 0, progressTo = 1;
    std::thread::id caller;
    // Set when the callback refuses. Rows not yet started then return at once, and those under way
    // finish.
    std::atomic<int> cancelled{0};
    std::atomic<int> rowsDone{0};

    // Call once after the switches and source tables are final and before the first Row, since the
    // folded tables copy their values.
    void FoldTables();
    void Row(int rho);

private:
    int ToneOutCross(int c, int v) const;
    int ToneOut(int c, int v) const;
    void GeneralRow(int rho, int stored, const BYTE* in, BYTE* out) const;
    void ReportRow();
    template <class Sample, int kStep>
    void DirectRow(const Sample* in, Sample* out) const;
    // u counts from the mask's top row, so it is flipped for the bottom-up storage.
    const BYTE* MaskRow(const CDIB* mask, int u) const {
        return mask->GetRow(mask->GetHeight() - 1 - u);
    }
    void ExposeLocally(int* v, double e) const;
    void Light(int* v, BYTE g1, BYTE g2) const;
    void ApplyColourProcessor(int* v, int amount) const;
    void SplitTone(int* v) const;
};

// Looks up each channel in the row of its level and interpolates between two exposure columns. An
// e of 1 EV gives x = 153.6, which lies 60% of the way from column 153 to 154. Values must be
// within 0..M on entry, as they pick the table row unclamped.
void ToneColorPass::ExposeLocally(int* v, double e) const {
    const double x = (std::clamp(e, -5.0, 5.0) + 5) * 25.6;
    const int k = int(x);
    for (int c = 0; c < 3; ++c) {
        const std::uint16_t* row = localExposureTable + (sixteen ? v[c] >> 8 : v[c]) * 256;
        // An e of 5 gives x = 256, beyond the last column, so k of 255 and above takes column 255
        // without interpolation.
        const int out = k < 255 ? int(row[k] + (row[k + 1] - row[k]) * (x - k)) : row[255];
        // The table works in 8-bit levels: 16-bit samples enter by their high byte and leave as
        // multiples of 256.
        v[c] = sixteen ? out * 256 : out;
    }
}

// Brightens by the gain row that g2 selects, then scales by the darkening factor for g1 and adds
// the missing share of white. Results may fall outside 0..M; GeneralRow clamps them straight
// afterwards.
void ToneColorPass::Light(int* v, BYTE g1, BYTE g2) const {
    const float d = float(darkening[g1]);
    const float* gain = brightening.get() + g2 * 256;
    // With d at 0.75 and M at 255, pull is 63.75; an 8-bit gain entry of 100 then gives 75 +
    // 63.75, rounded to 139.
    const float pull = (1.0f - d) * float(M);
    for (int c = 0; c < 3; ++c) {
        if (sixteen) {
            // Column 0 holds no ratio: the darkest tones take the ratio of column 1.
            const int column = std::max(std::clamp(v[c], 0, 65535) >> 8, 1);
            v[c] = int(std::floor(float(v[c]) * d * gain[column] + pull + 0.5f));
        } else {
            // For 8 bits the gain table holds the brightened tone itself, so the sample is just
            // the column and is not multiplied in as it is for 16 bits.
            v[c] = int(std::floor(d * gain[std::clamp(v[c], 0, 255)] + pull + 0.5f));
        }
    }
}

// A nonzero mode goes through the prepared colour table, mode 0 through the HSL adjustment. The
// amount counts only with local saturation on, and in HSL mode it adds to the global saturation
// percentage.
void ToneColorPass::ApplyColourProcessor(int* v, int amount) const {
    if (colour->mode != 0) {
        if (localSaturation)
            colour->ApplyColorTableWithAmount(v[0], v[1], v[2], amount);
        else
            colour->ApplyColorTable(v[0], v[1], v[2]);
    } else {
        colour->ApplyHslAdjustment(v[0], v[1], v[2],
                                   (localSaturation ? amount : 0) + colour->saturationPercent);
    }
}

void ToneColorPass::SplitTone(int* v) const {
    // The lightness below indexes the tables, and earlier steps can leave values outside 0..M.
    for (int c = 0; c < 3; ++c)
        v[c] = Clamp(v[c], M);
    // Lightness is the middle of the largest and smallest channel: (200, 100, 50) gives 125.
    const int lambda = Round((std::max({v[0], v[1], v[2]}) + std::min({v[0], v[1], v[2]})) / 2.0);
    // w is the shadows' share: 1 takes the shadow tint alone, 0 the highlight tint alone.
    const double w = split.weights[std::size_t(lambda)];
    const std::uint16_t* s = &split.shadows[3 * std::size_t(lambda)];
    const std::uint16_t* h = &split.highlights[3 * std::size_t(lambda)];
    for (int c = 0; c < 3; ++c) {
        // Each tint is first mixed with the pixel by its own strength. With v 100, a shadow entry
        // of 140 and shadowMix 0.25, aS is 110; if aH stays 100 and w is 0.5, the result is 105.
        const double aS = s[c] * split.shadowMix + v[c] * (1 - split.shadowMix);
        const double aH = h[c] * split.highlightMix + v[c] * (1 - split.highlightMix);
        v[c] = Round(aH * (1 - w) + aS * w);
    }
}

// Blends the cross-process value with the input by crossStrength: a table value of 200 for input
// 100 at strength 0.5 gives 150. Channels 0, 1 and 2 read p, s and l.
int ToneColorPass::ToneOutCross(int c, int v) const {
    v = Clamp(v, M);
    const std::vector<std::uint16_t>& t = c == 0 ? cross.p : c == 1 ? cross.s : cross.l;
    return Clamp(Round(t[std::size_t(v)] * crossStrength + v * (1 - crossStrength)), M);
}

// The closing steps for one channel taken alone, cross process and then the tone curve. Split
// toning needs three channels at once, so this stands in for those steps only while it is off.
int ToneColorPass::ToneOut(int c, int v) const {
    v = Clamp(v, M);
    if (crossProcess)
        v = ToneOutCross(c, v);
    // Channel c starts at c * (M + 1): in 8 bits, channel 2 at value 10 reads entry 522.
    return toneCurves ? curves[c * (M + 1) + v] : v;
}

// Folds from the inside out: toneIn and toneOut first, then direct, which chains the two. A step
// may be folded only if its result depends on nothing but the channel's own value, so a new step
// that reads the position or another channel must also switch off the folding around it.
void ToneColorPass::FoldTables() {
    const std::size_t n = std::size_t(M) + 1;
    // Local exposure, lighting and local fill or contrast vary by position. The test also guards
    // the lookups, since exposureTable is filled only without local exposure and toneTable only
    // without local fill or contrast.
    if (!localExposure && !lighting && !localFillOrContrast) {
        toneIn.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            toneIn[i] = toneTable[std::size_t(Clamp(exposureTable[i], M))];
    }
    if (!splitTone)
        for (int c = 0; c < 3; ++c) {
            toneOut[std::size_t(c)].resize(n);
            for (std::size_t i = 0; i < n; ++i)
                toneOut[std::size_t(c)][i] = std::uint16_t(ToneOut(c, int(i)));
        }
    // White balance weighs the three channels into one brightness and the colour processor takes
    // them together, so either one rules out a table per channel.
    if (!toneIn.empty() && !splitTone && !whiteBalance && !colorProcessor)
        for (int c = 0; c < 3; ++c) {
            direct[std::size_t(c)].resize(n);
            for (std::size_t i = 0; i < n; ++i)
                direct[std::size_t(c)][i] =
                    toneOut[std::size_t(c)][std::size_t(Clamp(toneIn[i], M))];
        }
}

// Every channel through its whole-pass table. kStep samples a pixel: 1 grey (the G table), 3
// B, G, R bytes, 4 R, G, B, A words (A copied).
template <class Sample, int kStep>
void ToneColorPass::DirectRow(const Sample* in, Sample* out) const {
    // The source row spans the whole picture and the output row just the region, so only the input
    // is moved on to region.left.
    const int width = region.right - region.left;
    in += std::ptrdiff_t(region.left) * kStep;
    // Grey reads the G table, matching GeneralRow, which writes v[1] for grey.
    if constexpr (kStep == 1) {
        const std::uint16_t* g = direct[1].data();
        for (int x = 0; x < width; ++x)
            out[x] = Sample(g[in[x]]);
    } else {
        // B, G, R bytes read their tables in reverse order.
        const std::uint16_t* t0 = direct[kStep == 3 ? 2 : 0].data();
        const std::uint16_t* t1 = direct[1].data();
        const std::uint16_t* t2 = direct[kStep == 3 ? 0 : 2].data();
        for (int x = 0; x < width; ++x) {
            const Sample* p = in + kStep * x;
            Sample* o = out + kStep * x;
            o[0] = Sample(t0[p[0]]);
            o[1] = Sample(t1[p[1]]);
            o[2] = Sample(t2[p[2]]);
            if constexpr (kStep == 4)
                o[3] = p[3];
        }
    }
}

// Renders one picture row, rho counting from the top of the picture. Rows write separate
// destination rows and share nothing but the two atomics, so they may run in any order.
void ToneColorPass::Row(int rho) {
    if (cancelled.load(std::memory_order_relaxed) != 0)
        return;
    // For a region from row 100 to 300, rho 100 gives 199, the highest stored row, and rho 299
    // gives 0.
    const int regionRow = int(region.bottom) - 1 - rho; // stored, 0 the region's bottom row
    const int stored = SourceRowOfRegionRow(region, height, regionRow);
    const BYTE* in = source->GetRow(stored);
    BYTE* out = destination->GetRow(regionRow);
    // The direct tables are filled for the three channels together, so testing one is enough.
    if (!direct[0].empty()) {
        const auto* wideIn = reinterpret_cast<const WORD*>(in);
        auto* wideOut = reinterpret_cast<WORD*>(out);
        switch (bits) {
        case 24:
            DirectRow<BYTE, 3>(in, out);
            break;
        case 64:
            DirectRow<WORD, 4>(wideIn, wideOut);
            break;
        case 16:
            DirectRow<WORD, 1>(wideIn, wideOut);
            break;
        // 8-bit samples; ApplyToneAndColor lets no depth through but 8, 16, 24 and 64.
        default:
            DirectRow<BYTE, 1>(in, out);
            break;
        }
    } else {
        GeneralRow(rho, stored, in, out);
    }
    ReportRow();
}

// Runs the steps pixel by pixel, using a folded table where there is one. Input, level images and
// protection work in picture terms, so in, g1Row and g2Row are indexed by x, while out and
// maskColumns are indexed by the region's column.
void ToneColorPass::GeneralRow(int rho, int stored, const BYTE* in, BYTE* out) const {
    const BYTE* g1Row = nullptr;
    const BYTE* g2Row = nullptr;
    if (lighting) {
        // The level images have a placement of their own; the column offset is added here so that
        // picture column x can index the row directly.
        g1Row =
            baseFirst->GetRow(LevelImageRow(firstPlacement, stored)) + firstPlacement.columnOffset;
        g2Row = baseSecond->GetRow(LevelImageRow(secondPlacement, stored)) +
                secondPlacement.columnOffset;
    }
    // The mask row of every local mask.
    const int u = std::clamp(int(rho / maskScale), 0, std::max(maskHeight - 1, 0));
    // Finds each mask's row once per picture row, leaving a plain byte read for the pixel loop.
    const auto rows = [&](const std::vector<AmountMask>& masks) {
        std::vector<const BYTE*> r(masks.size());
        for (std::size_t i = 0; i < masks.size(); ++i)
            r[i] = MaskRow(masks[i].mask, u);
        return r;
    };
    const std::vector<const BYTE*> exposureRows = rows(exposureMasks);
    const std::vector<const BYTE*> saturationRows = rows(saturationMasks);
    const std::vector<const BYTE*> fillRows = rows(fillMasks);
    const std::vector<const BYTE*> contrastRows = rows(contrastMasks);
    // Adds each mask's coverage times its amount, with no limit on the total: a byte of 255 at
    // amount 0.5 and one of 51 at amount 1 give 0.7. Without masks the sum is 0 and the global
    // setting stands alone.
    const auto sum = [](const std::vector<AmountMask>& masks, const std::vector<const BYTE*>& r,
                        int q) {
        double s = 0;
        for (std::size_t i = 0; i < masks.size(); ++i)
            s += r[i][q] / 255.0 * masks[i].amount;
        return s;
    };

    for (int x = region.left; x < region.right; ++x) {
        const int column = x - region.left;
        const int q = maskColumns.empty() ? 0 : maskColumns[std::size_t(column)];
        int v[3];
        const WORD* wide = reinterpret_cast<const WORD*>(in);
        // v holds R, G, B whatever the storage order. Grey fills the three channels alike, so the
        // same steps serve it.
        switch (bits) {
        case 24:
            v[2] = in[3 * x], v[1] = in[3 * x + 1], v[0] = in[3 * x + 2];
            break;
        case 64:
            v[0] = wide[4 * x], v[1] = wide[4 * x + 1], v[2] = wide[4 * x + 2];
            break;
        case 16:
            v[0] = v[1] = v[2] = wide[x];
            break;
        default:
            v[0] = v[1] = v[2] = in[x];
            break;
        }

        // toneIn already covers exposure, clamping and tone. It exists only when neither lighting
        // nor a local amount has to act between them.
        if (!toneIn.empty()) {
            for (int& c : v)
                c = toneIn[std::size_t(c)];
        } else {
            if (localExposure) {
                // Both terms are in EV here, because pass.exposure holds the plain setting when
                // exposure is local.
                ExposeLocally(v, sum(exposureMasks, exposureRows, q) + exposure);
            } else {
                for (int& c : v)
                    c = exposureTable[std::size_t(c)];
            }
            if (lighting)
                Light(v, g1Row[x], g2Row[x]);
            // Exposure and lighting can leave the range, and the tone step that follows takes its
            // input as a table index.
            for (int& c : v)
                c = Clamp(c, M);
            if (localFillOrContrast) {
                const double f = sum(fillMasks, fillRows, q) + fill;
                const double c = sum(contrastMasks, contrastRows, q) + contrast;
                // Squared after adding, so a mask amount of 0.3 on a global 0.2 gives 0.25, not
                // 0.09 + 0.04. That is why pass.fill stays unsquared in this mode.
                const double localFill = f * f;
                const FillCurve curve = MakeFillCurve(localFill);
                // Same scaling as for the global setting: +50 becomes 1.0 and -50 becomes -0.5.
                const double localContrast = c > 0 ? c * 0.02 : c * 0.01;
                for (int& s : v)
                    s = ToneTableValue(s, M, M * 0.5, white, black, localContrast, localFill,
                                       curve.G, curve.invLnG);
            } else {
                for (int& s : v)
                    s = toneTable[std::size_t(s)];
            }
        }

        if (whiteBalance) {
            // The weights add up to 1024, so the shift by 10 divides them out and 512 rounds;
            // equal channels give their own value back. The result picks the pixel's protection
            // entry.
            const int y = std::clamp((601 * v[1] + 306 * v[0] + 117 * v[2] + 512) >> 10, 0, M);
            // A weight in 1/16384: 16384 applies the multiplier in full and 0 leaves the value
            // alone. It is 64 bits wide because 65535 * 16384 is already near the 32-bit limit
            // before the multiplier comes in.
            const std::int64_t p = protection[std::size_t(y)];
            // With v 100, p 8192 and a multiplier of 1.2 the sum is 983040 + 819200, and the shift
            // by 14 gives 110. The result is not clamped here; the closing lookups do that.
            for (int c = 0; c < 3; ++c)
                v[c] = int((std::llround(double(v[c]) * double(p) * multipliers[c]) +
                            std::int64_t(v[c]) * (16384 - p)) >>
                           14);
        }
        if (colorProcessor) {
            int amount = 0;
            if (localSaturation)
                amount = Round(float(sum(saturationMasks, saturationRows, q)));
            ApplyColourProcessor(v, amount);
        }
        // toneOut is filled exactly when split toning is off, so the other branch is the
        // split-tone case.
        if (!toneOut[0].empty()) {
            for (int c = 0; c < 3; ++c)
                v[c] = toneOut[std::size_t(c)][std::size_t(Clamp(v[c], M))];
        } else {
            // Keep this order the same as in ToneOut, with split toning between its two steps, or
            // turning split toning on would change the other effects as well.
            if (crossProcess)
                for (int c = 0; c < 3; ++c)
                    v[c] = ToneOutCross(c, v[c]);
            if (splitTone)
                SplitTone(v);
            for (int c = 0; c < 3; ++c)
                v[c] = toneCurves ? curves[c * (M + 1) + Clamp(v[c], M)] : Clamp(v[c], M);
        }

        WORD* wideOut = reinterpret_cast<WORD*>(out);
        switch (bits) {
        case 24:
            out[3 * column] = BYTE(v[2]), out[3 * column + 1] = BYTE(v[1]),
                    out[3 * column + 2] = BYTE(v[0]);
            break;
        case 64:
            wideOut[4 * column] = WORD(v[0]), wideOut[4 * column + 1] = WORD(v[1]);
            // The fourth word is copied from the source pixel at x and skips every step.
            wideOut[4 * column + 2] = WORD(v[2]), wideOut[4 * column + 3] = wide[4 * x + 3];
            break;
        case 16:
            wideOut[column] = WORD(v[1]);
            break;
        default:
            out[column] = BYTE(v[1]);
            break;
        }
    }
}

// Rows of every thread are counted, but the callback runs on the calling thread alone. With 200 of
// 800 rows done in a range of 0.5 to 0.9 it gets 60 of 100.
void ToneColorPass::ReportRow() {
    const int done = rowsDone.fetch_add(1, std::memory_order_relaxed) + 1;
    if (progress && std::this_thread::get_id() == caller) {
        const double share = double(done) / (region.bottom - region.top);
        const double at = share * (progressTo - progressFrom) + progressFrom;
        if (!progress(progressUser, UINT(std::lround(at * 100)), 100))
            cancelled.store(1, std::memory_order_relaxed);
    }
}

// The Tuning masks when the mask scale and every mask can be read safely: 8 bits a pixel and at
// least the first mask's size. Otherwise none, with a log line.
bool UsableMasks(const CDevelopParams& params, int width, double& scale, SIZE& size) {
    // Without an active mask these values stay and the answer is true, so the caller tells that
    // case by the zero size.
    scale = 1;
    size = SIZE{0, 0};
    if (!params.GetFirstActiveMaskSize(kTuningMasks, size))
        return true;
    scale = size.cx > 0 ? double(width) / size.cx : 0;
    // Written as a negation so that a scale that is not a number is refused along with zero and
    // infinity.
    if (!(std::isfinite(scale) && scale > 0) || size.cy <= 0) {
        LogError("develop", "tone and colour: a %ldx%ld mask gives no mask scale; masks left out",
                 long(size.cx), long(size.cy));
        return false;
    }
    // The pass reads every mask at positions worked out for the first one. A larger mask is
    // accepted, but a smaller one would be read past its edge.
    for (const LocalAdjustmentList* list : TuningLists(params))
        for (const LocalAdjustmentEntry& e : list->Entries)
            if (e.IsLive() && (e.Mask->GetBitCount() != 8 || e.Mask->GetWidth() < size.cx ||
                               e.Mask->GetHeight() < size.cy)) {
                LogError("develop",
                         "tone and colour: a mask is not an 8-bit %ldx%ld image; "
                         "masks left out",
                         long(size.cx), long(size.cy));
                return false;
            }
    return true;
}

} // namespace

// Settles the switches, builds the tables they call for, folds them and runs the rows into a new
// region-sized image, returning null on failure or cancellation. It changes tables and filters
// kept by the processor, so calls on one processor must not overlap. passThrough, skipHistogram,
// cameraHalf, outputHalf and noPostCropVignette act only on the camera-data path.
CDIBPtr CDevelopProcessor::ApplyToneAndColor(
    const CDIBPtr& source, RECT region, CDevelopParams& params, int passThrough, int skipHistogram,
    CDIBPtr lightingBaseFirst, CDIBPtr lightingBaseSecond, int cameraHalf, int outputHalf,
    int /*useTargetSize*/, int /*targetWidth*/, int /*targetHeight*/, int noPostCropVignette,
    int /*maskOffsetX*/, int /*maskOffsetY*/) {
    if (RenderRequest.IsRaw != 0)
        return RenderColor(source, region, params, passThrough, skipHistogram, cameraHalf,
                           outputHalf, 0, 0, 0, lightingBaseFirst, lightingBaseSecond, CDIBPtr(),
                           CDIBPtr(), noPostCropVignette, 0, 0);
    if (!source) {
        LogError("develop", "tone and colour: no picture");
        return CDIBPtr();
    }
    const int bits = source->GetBitCount();
    // The row code reads any depth it has no case for as 8-bit grey, so others must stop here.
    if (bits != 8 && bits != 16 && bits != 24 && bits != 64) {
        LogError("develop", "tone and colour: %d bits per pixel are not rendered", bits);
        return CDIBPtr();
    }

    ToneColorPass pass;
    pass.source = source.Get();
    pass.region = region;
    pass.bits = bits;
    pass.sixteen = bits == 16 || bits == 64;
    pass.M = pass.sixteen ? 65535 : 255;
    const int M = pass.M;
    const int W = source->GetWidth();
    const int H = source->GetHeight();
    pass.height = H;

    // Sizes and the mask scale.
    double maskScale = 1;
    SIZE maskSize{};
    // Unusable masks do not fail the call: the local amounts are switched off and the global
    // settings are still rendered.
    const bool masksUsable = UsableMasks(params, W, maskScale, maskSize);
    // The rows index the source by these bounds without further checks, so an empty or overhanging
    // region is refused here.
    if (region.right > W || region.bottom > H || region.left < 0 || region.top < 0 ||
        region.right <= region.left || region.bottom <= region.top) {
        LogError("develop",
                 "tone and colour: region (%ld, %ld)-(%ld, %ld) is not inside the %dx%d "
                 "picture",
                 long(region.left), long(region.top), long(region.right), long(region.bottom), W,
                 H);
        return CDIBPtr();
    }
    // Falls back on the maps that PrepareLocalContrast left in the filter. They may be null as
    // well, which matters only if lighting is on.
    if (!lightingBaseFirst)
        lightingBaseFirst = LocalContrastFilter.GetBlackLevelMap();
    if (!lightingBaseSecond)
        lightingBaseSecond = LocalContrastFilter.GetWhiteLevelMap();

    const int regionWidth = region.right - region.left;
    const int regionHeight = region.bottom - region.top;
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    const RGBQUAD* palette = bits == 8 ? source->GetPalette() : nullptr;
    const int paletteSize = palette ? source->GetPaletteSize() : 0;
    CDIBPtr destination =
        factory ? factory->GetDIB(regionWidth, regionHeight, bits, paletteSize, palette, nullptr,
                                  source->GetPixelFormat() == PF_GRAY16 ? TRUE : FALSE,
                                  source->GetProcessingFlags())
                : CDIBPtr();
    if (!destination) {
        LogError("develop", "tone and colour: no %dx%d image for the result", regionWidth,
                 regionHeight);
        return CDIBPtr();
    }
    pass.destination = destination.Get();

    // Switches and amounts, read once.
    const DevelopExposure& e = *params.Exposure;
    const bool exposureOn = e.Active != 0;
    // An amount counts as local if one of the three lists has it and the masks are usable.
    const auto anyList = [&](int kind) {
        bool any = false;
        for (const LocalAdjustmentList* list : TuningLists(params))
            any = any || ListHas(*list, kind);
        return any && masksUsable;
    };
    // These come before the amounts below, whose units depend on them.
    pass.localExposure = anyList(kExposureAmount);
    const bool localFill = anyList(kFillLightAmount);
    const bool localContrast = anyList(kContrastAmount);
    pass.localFillOrContrast = localFill || localContrast;
    pass.localSaturation = anyList(kSaturationAmount);
    const double highlight = exposureOn ? e.HighlightRecovery : 0;
    int saturationBoost = 0, vibrance = 0;
    if (exposureOn) {
        // A setting of 1 EV stays 1 when masks are added to it per pixel, and becomes the factor 2
        // otherwise.
        pass.exposure = pass.localExposure ? e.Exposure : std::exp2(e.Exposure);
        pass.fill = pass.localFillOrContrast ? e.FillLight : e.FillLight * e.FillLight;
        pass.contrast = pass.localFillOrContrast ? e.Contrast
                        : e.Contrast > 0         ? e.Contrast * 0.02
                                                 : e.Contrast * 0.01;
        pass.black = e.BlackLevel / 255.0;
        pass.white = e.WhiteLevel / 255.0;
        // Highlight recovery also raises saturation: 0.5 adds 10 to the setting.
        saturationBoost = Round(e.HighlightRecovery * 20) + e.Saturation;
        vibrance = e.Vibrance;
    } else {
        // The neutral value in either unit: 0 EV or a factor of 1.
        pass.exposure = pass.localExposure ? 0 : 1;
    }
    pass.colorProcessor = params.NeedsColorProcessor() || pass.localSaturation || vibrance != 0 ||
                          saturationBoost != 0;
    const DevelopWhiteBalance& wb = *params.WhiteBalance;
    // As-shot white balance, and Temperature 4990 with Tint 0, count as no change and spare the
    // step.
    pass.whiteBalance =
        wb.Active != 0 && wb.AsShot == 0 && !(wb.Temperature == 4990 && wb.Tint == 0);
    const int postCropVignette =
        params.PostCropVignette->Active != 0 && params.PostCropVignette->Strength != 0 ? 1 : 0;
    const int clarity = (exposureOn && e.ClarityStrength != 0) || anyList(kClarityAmount) ? 1 : 0;
    const int softFocus = params.SoftFocus->Active != 0 && params.SoftFocus->Strength != 0 ? 1 : 0;
    pass.crossProcess = params.Style->Active != 0 && params.Style->CrossProcessStrength != 0;
    const DevelopSplitTone& st = *params.SplitTone;
    pass.splitTone = st.Active != 0 && (st.HighlightsSaturation != 0 || st.ShadowsSaturation != 0);

    // Tables.
    ComputeWhiteBalanceMultipliers(params, pass.multipliers[0], pass.multipliers[1],
                                   pass.multipliers[2]);
    if (pass.whiteBalance)
        pass.protection = BuildProtectionTable(M);
    if (!pass.localExposure) {
        pass.exposureTable.resize(std::size_t(M) + 1);
        // Palette pictures take the level from the palette's green entry; indexes beyond the
        // palette stand for themselves.
        rfpar::ForEach(0, M + 1, kTableGrain, [&](int i) {
            pass.exposureTable[std::size_t(i)] =
                ExposureTableValue(i, bits == 8, i < paletteSize ? palette[i].rgbGreen : i, M,
                                   highlight, pass.exposure);
        });
    } else {
        // The table is kept between calls and rebuilt when highlight recovery moves by more than
        // 0.0001. A palette is handed over only with 256 entries, because the builder reads that
        // many.
        if (!LocalExposureTable || std::abs(LocalExposureStrength - highlight) > 0.0001)
            BuildLocalExposureTable(highlight, paletteSize >= 256 ? palette : nullptr);
        pass.localExposureTable = LocalExposureTable.get();
    }
    if (!pass.localFillOrContrast) {
        // The curve depends on the fill alone, so one serves every level.
        const FillCurve curve = MakeFillCurve(pass.fill);
        pass.toneTable.resize(std::size_t(M) + 1);
        rfpar::ForEach(0, M + 1, kTableGrain, [&](int i) {
            pass.toneTable[std::size_t(i)] =
                ToneTableValue(i, M, M * 0.5, pass.white, pass.black, pass.contrast, pass.fill,
                               curve.G, curve.invLnG);
        });
    }

    // Lighting.
    pass.lighting = params.HasLightingAdjustment() != 0;
    if (pass.lighting) {
        UpdateLightCurve(source, params);
        double brightening[256];
        LightCurve.GetBrighteningCurve(brightening);
        LightCurve.GetDarkeningCurve(pass.darkening.data());
        pass.brightening = BuildLightingGainTable(brightening, pass.sixteen ? 1 : 0);
        if (!pass.brightening) {
            LogError("develop", "tone and colour: no lighting gain table");
            return CDIBPtr();
        }
        // The placement is checked first, so the bit counts are read only after it succeeds. The
        // rows read the level images as bytes, hence the 8-bit rule.
        if (!PlaceLevelImages(lightingBaseFirst, lightingBaseSecond, region, H, pass.firstPlacement,
                              pass.secondPlacement) ||
            lightingBaseFirst->GetBitCount() != 8 || lightingBaseSecond->GetBitCount() != 8) {
            LogError("develop", "tone and colour: lighting without level images for the region");
            return CDIBPtr();
        }
        pass.baseFirst = lightingBaseFirst.Get();
        pass.baseSecond = lightingBaseSecond.Get();
    }

    // Tone curves, kept for the next call while the curves and the levels stay.
    pass.toneCurves = params.HasToneCurve() != 0;
    if (pass.toneCurves) {
        // The table counts as current while the curves equal those in LastParams and the depth is
        // the same. Going from an 8-bit to a 16-bit picture rebuilds it, since the channel runs
        // start at other offsets.
        if (ToneCurveTable &&
            (!params.ToneCurves->IsEqual(*LastParams->ToneCurves) || ToneCurveTableLevels != M + 1))
            ToneCurveTable.reset();
        if (!ToneCurveTable) {
            const DevelopCurves& c = *params.ToneCurves;
            // Sized for 16 bits whatever the picture; an 8-bit picture uses the first 768 entries.
            ToneCurveTable = std::make_unique<std::uint16_t[]>(3 * 65536);
            ToneCurveTableLevels = M + 1;
            if (!BuildChannelToneCurves(
                    ToneCurveTable.get(), c.RGB.NodeCount, c.RGB.NodesX.data(), c.RGB.NodesY.data(),
                    c.RGB.Gamma, c.R.NodeCount, c.R.NodesX.data(), c.R.NodesY.data(), c.R.Gamma,
                    c.G.NodeCount, c.G.NodesX.data(), c.G.NodesY.data(), c.G.Gamma, c.B.NodeCount,
                    c.B.NodesX.data(), c.B.NodesY.data(), c.B.Gamma, M + 1, 0)) {
                LogError("develop", "tone and colour: the tone curves have too many nodes; "
                                    "left out");
                ToneCurveTable.reset();
            }
        }
        // If the curves could not be built, the step is switched off and the picture is rendered
        // without it.
        pass.toneCurves = ToneCurveTable != nullptr;
        pass.curves = ToneCurveTable.get();
    }

    // The colour processor.
    if (pass.colorProcessor) {
        const CAdvancedColorProcessorParams cp =
            ColorProcessorParams(params, saturationBoost, vibrance);
        // Black and white takes no local saturation.
        if (cp.mode == 2)
            pass.localSaturation = false;
        // Prepare is told whether local saturation takes part, so the switch must be final by now;
        // the mask collection further down relies on it too.
        if (!AdvancedColorProcessor->Prepare(cp, pass.sixteen ? 1 : 0, 0,
                                             pass.localSaturation ? 1 : 0)) {
            LogError("develop", "tone and colour: the colour processor could not be set up");
            return CDIBPtr();
        }
        pass.colour = AdvancedColorProcessor.get();
    }
    if (pass.crossProcess) {
        pass.cross = BuildCrossProcessTables(M, pass.sixteen);
        pass.crossStrength = float(params.Style->CrossProcessStrength);
    }
    if (pass.splitTone)
        pass.split = BuildSplitToneTables(params, M);

    // The mask sets.
    if (masksUsable) {
        // One scale, taken from the widths, serves rows and columns: a 4000-pixel picture with a
        // 1000-pixel mask gives 4, so picture row 1002 reads mask row 250. GeneralRow clamps rows
        // that would pass the mask's end.
        pass.maskScale = maskScale;
        pass.maskHeight = maskSize.cy;
        if (maskSize.cx > 0) {
            pass.maskColumns.resize(std::size_t(regionWidth));
            // Columns are rounded, unlike rows, so the last ones can land one too far: at scale 4,
            // x 3999 gives 1000 and is held at 999.
            for (int x = region.left; x < region.right; ++x)
                pass.maskColumns[std::size_t(x - region.left)] =
                    std::min(Round(x / maskScale), int(maskSize.cx) - 1);
        }
        const auto lists = TuningLists(params);
        for (std::size_t i = 0; i < lists.size(); ++i) {
            const LocalAdjustmentList& list = *lists[i];
            if (pass.localExposure && ListHas(list, kExposureAmount)) {
                LocalMaskSet<double> set;
                CollectListAmounts(list, &LocalAdjustmentEntry::Exposure, &set);
                AddMasks(set, pass.exposureMasks);
            }
            if (pass.localSaturation && ListHas(list, kSaturationAmount)) {
                LocalMaskSet<> set;
                CollectListAmounts(list, &LocalAdjustmentEntry::Saturation, &set);
                AddMasks(set, pass.saturationMasks);
            }
            // Fill and contrast are collected together even if just one is local, because the
            // pixel loop works out both sums in this mode.
            if (pass.localFillOrContrast &&
                (ListHas(list, kFillLightAmount) || ListHas(list, kContrastAmount))) {
                LocalMaskSet<double> fill;
                CollectListAmounts(list, &LocalAdjustmentEntry::FillLight, &fill);
                AddMasks(fill, pass.fillMasks);
                LocalMaskSet<> contrast;
                CollectListAmounts(list, &LocalAdjustmentEntry::Contrast, &contrast);
                AddMasks(contrast, pass.contrastMasks);
            }
        }
    }

    // The row pass.
    pass.FoldTables();
    pass.progress = params.progress;
    pass.progressUser = params.progressUser;
    pass.progressFrom = params.progressFrom;
    pass.progressTo = params.progressTo;
    // The row pool may run rows on other threads; this id keeps the callback on the thread that
    // called.
    pass.caller = std::this_thread::get_id();
    rfpar::ForEach(int(region.top), int(region.bottom), kRowGrain, [&](int rho) { pass.Row(rho); });
    // Rows skipped after the refusal were not written, so the unfinished image is dropped.
    if (pass.cancelled.load() != 0) {
        LogInfo("develop", "tone and colour: cancelled");
        return CDIBPtr();
    }

    // Clarity, soft focus and post-crop vignette.
    if (postCropVignette != 0 || clarity != 0 || softFocus != 0) {
        CDevelopTuningPartIIIParams tuning;
        FillTuningPartIIIParams(*this, tuning, params, postCropVignette, clarity, softFocus);
        tuning.progressFrom = params.progressFrom;
        tuning.progressTo = params.progressTo;
        tuning.clipAdjust = 0;
        tuning.useLocalAdjustments = 0;
        tuning.clipLow = 0;
        tuning.clipHigh = M;
        // The radius is 2% of the whole picture's diagonal, at least 1, so a region gets the same
        // radius as the full picture: 4000x3000 has a diagonal of 5000 and gives 100.
        tuning.clarityRadius = std::max(1, Round(std::sqrt(double(W) * W + double(H) * H) * 0.02));
        tuning.imageSize = SIZE{W, H};
        tuning.regionRect = region;
        CDevelopTuningPartIII filter;
        destination = filter.Run(destination, tuning);
        if (!destination) {
            LogError("develop",
                     "tone and colour: the clarity, soft focus and vignette pass failed");
            return CDIBPtr();
        }
    }
    return destination;
}
