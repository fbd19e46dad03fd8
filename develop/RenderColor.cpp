// The RAW colour rendering stage: its set-up (switches, amounts, tables, masks) and its row
// worker. Every per-pixel function of a value is a table; each step of a row is one loop over
// the row's span, so that the steps stay simple enough for the compiler to vectorise.
#include "develop/ChannelToneCurves.h"
#include "develop/DevelopProcessor.h"
#include "develop/DevelopTuningPartIII.h"
#include "develop/RawDevelopRows.h"
#include "develop/ToneTableBuilders.h"
#include "imaging/ColorSpace.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelMath.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Samples are 16-bit: tables hold 65536 entries, the last index is 65535, and kMax also stands for
// white in the arithmetic below.
constexpr int kMax = 65535;
constexpr int kLevels = 65536;
constexpr int kReportEveryRows = 10;
[[maybe_unused]] constexpr DWORD kDefringed = 0x8;

inline int Clamp16(int v) {
    return std::clamp(v, 0, kMax);
}
// Cuts the fraction off instead of rounding, so 1.9 gives 1; callers that need the nearest value
// use lround, or add 0.5 and floor, first.
inline int Clamp16(double v) {
    return int(std::clamp(v, 0.0, double(kMax)));
}

// values[x] <- table[values[x]] over a row's span, the index held to the table.
template <class T>
void Lookup(int* values, int count, const T* table) {
    // The buffers hold plain ints, so a value may lie outside 0 to 65535 between steps; the table
    // must have all 65536 entries.
    for (int x = 0; x < count; ++x)
        values[x] = table[Clamp16(values[x])];
}

// One list's masks with one amount each; only 8-bit masks take part.
template <class A>
struct MaskSets {
    std::array<LocalMaskSet<A>, 3> lists;
    bool any = false;
};

// Adds value / 255 x amount of every mask at the row (counted from the top) and the columns to
// sum, one entry per pixel.
template <class A, class S>
void AddMasks(const MaskSets<A>& sets, int maskRowFromTop, const int* columns, int count, S* sum) {
    // Overlapping masks add up, and any limit on the total is left to the caller, which also seeds
    // sum with its starting amount. With an amount of 1.0, a mask value of 128 adds about 0.502.
    for (const LocalMaskSet<A>& set : sets.lists)
        for (int m = 0; m < set.Count; ++m) {
            const CDIB& mask = *set.Masks[std::size_t(m)].Get();
            const int w = mask.GetWidth();
            const int h = mask.GetHeight();
            // Masks can differ in size and the scaled position can fall just past an edge, so row
            // and column are held to this mask's own size.
            const int row = std::clamp(maskRowFromTop, 0, h - 1);
            // GetRow counts from the bottom while maskRowFromTop counts from the top: in a 50-row
            // mask, row 0 from the top is GetRow(49).
            const BYTE* values = mask.GetRow(h - 1 - row);
            const S amount = S(set.Amounts[std::size_t(m)]);
            for (int x = 0; x < count; ++x)
                sum[x] += S(values[std::clamp(columns[x], 0, w - 1)]) / S(255) * amount;
        }
}

// The live masks of one amount of the three Tuning lists, each list only when its switch is on.
template <class A>
MaskSets<A> CollectMaskSets(const CDevelopParams& params, int kind,
                            void (*const collectors[3])(const CDevelopParams*, LocalMaskSet<A>*)) {
    const LocalAdjustmentList* lists[3] = {&params.TuningBrushes, &params.TuningGradients,
                                           &params.TuningRadialGradients};
    MaskSets<A> sets;
    for (int i = 0; i < 3; ++i) {
        if (!lists[i]->HasActiveAmount(kind))
            continue;
        // The collector fills this set first; the usable masks are then packed at the front of the
        // kept set, whose Count may end up smaller than its arrays.
        LocalMaskSet<A> all;
        collectors[i](&params, &all);
        LocalMaskSet<A>& kept = sets.lists[std::size_t(i)];
        kept.Masks = std::make_unique<CDIBPtr[]>(std::size_t(all.Count));
        kept.Amounts = std::make_unique<A[]>(std::size_t(all.Count));
        for (int m = 0; m < all.Count; ++m) {
            const CDIBPtr& mask = all.Masks[std::size_t(m)];
            // AddMasks reads one byte per pixel, so a mask of another depth has to be dropped
            // before it reaches a row.
            if (mask->GetBitCount() != 8) {
                LogWarning("develop", "colour: a %d-bit local mask is left out (8-bit expected)",
                           mask->GetBitCount());
                continue;
            }
            kept.Masks[std::size_t(kept.Count)] = mask;
            kept.Amounts[std::size_t(kept.Count)] = all.Amounts[std::size_t(m)];
            ++kept.Count;
        }
        sets.any = sets.any || kept.Count > 0;
    }
    return sets;
}

// The row buffers of one part of the pass: the camera planes, the exposure values kept for the
// highlight rebuild, the rendered R, G, B, and the mask sums of one row.
struct RowBuffers {
    // Each band makes its own, so threads share no scratch memory. Planes and channels lie one
    // after the other: with a width of 100, Plane(2) starts at entry 200.
    explicit RowBuffers(int width)
        : width(width), planes(4 * std::size_t(width)), exposed(4 * std::size_t(width)),
          rgb(3 * std::size_t(width)), sumD(std::size_t(width)), sumF(std::size_t(width)),
          whiteClip(std::size_t(width)) {}
    int* Plane(int i) { return planes.data() + std::size_t(i) * width; }
    int* Exposed(int i) { return exposed.data() + std::size_t(i) * width; }
    int* Channel(int i) { return rgb.data() + std::size_t(i) * width; }
    int width;
    std::vector<int> planes, exposed, rgb;
    // Exposure, fill light and contrast each overwrite this with their own per-pixel total, so
    // nothing may be kept in it from one step to the next.
    std::vector<double> sumD;
    std::vector<float> sumF;
    // The white level per pixel under local exposure. It is separate from sumD because
    // CameraMatrix reads it after FillLight may have reused sumD.
    std::vector<double> whiteClip;
};

// The rows that take one of the vector rows: a camera half or an output half alone whose other
// steps are off.
enum class VectorRow { None, Camera, Output };

} // namespace

// Everything the row worker reads: the per-call switches, amounts, tables, masks and images.
struct RenderColorPass {
    // Geometry: the region's width and height, the source's height and the level images.
    const CDIB* source = nullptr;
    CDIB* destination = nullptr;
    const CDIB* defringeEdges = nullptr;
    const CDIB* levelFirst = nullptr;
    const CDIB* levelSecond = nullptr;
    RECT region{};
    int width = 0, height = 0, imageHeight = 0;
    LevelImagePlacement firstPlacement, secondPlacement;
    // Source pixels per mask pixel, taken from the widths and used for both axes: a 4000-wide
    // source with a 1000-wide mask gives 4.
    double maskScale = 1;
    std::vector<int> maskColumns; // per pixel of the region

    int passThrough = 0, cameraHalf = 0, outputHalf = 0;
    bool localExposure = false, localFill = false, localContrast = false, localSaturation = false;
    MaskSets<double> exposureMasks, fillMasks;
    MaskSets<std::int32_t> contrastMasks, saturationMasks;
    // The unit of exposureValue depends on localExposure: an amount in stops, to which the masks
    // add, when it is on; a linear factor that already includes exposureFactor when it is off.
    double exposureValue = 1, exposureFactor = 1, fillAmount = 0, highlight = 0, highlightNorm = 1;
    int contrastAmount = 0;
    bool colour = true;
    bool lighting = false, responseCurves = false;
    bool defringe = false;
    float defringeCentre = 0, defringeStrength = 0;
    float hueWeight[256] = {};
    bool colorProcessor = false, colorTables = false;
    const CAdvancedColorProcessor* processor = nullptr;
    bool crossProcess = false;
    double crossStrength = 0;
    CrossProcessTables cross;
    bool splitTone = false;
    std::vector<double> balance;
    std::vector<std::array<WORD, 3>> shadowColour, highlightColour;
    double shadowMix = 0, highlightMix = 0;
    // Null when the curves are off or could not be built; OutputHalf then leaves the step out.
    const std::uint16_t* toneCurves = nullptr;
    bool contrast = false;
    // Set when clarity, soft focus or the vignette follow the rows; the conversion to the output
    // space is then left to that filter.
    bool postTuning = false;
    bool legacyCurve = false;

    // The colour state's tables (null where not built) and matrices.
    const std::uint16_t* exposure[4] = {};
    // The table pointers are borrowed from the processor's ColorState, and toneCurves from its
    // ToneCurveTable, so neither may be rebuilt while a pass runs.
    const std::uint16_t* localExposureTables[4] = {};
    const std::int32_t* highlightTable = nullptr;
    const std::uint16_t* fill = nullptr;
    const std::uint16_t* localFillTable = nullptr;
    const std::int32_t* workingEncode = nullptr;
    const std::int32_t* workingDecode = nullptr;
    const std::int32_t* outputEncode = nullptr;
    const std::int32_t* brightenGain = nullptr;
    const std::int32_t* darkenGain = nullptr;
    const std::int32_t* darkenOffset = nullptr;
    const std::int32_t* globalContrast = nullptr;
    const std::int32_t* localContrastTable = nullptr;
    const std::uint16_t* cameraCurve = nullptr;
    double cameraToWorking[3][4] = {};
    float workingToOutput[3][3] = {};
    // The vector row every band takes and its composed tables (ComposeVectorTables), chosen
    // once so that the bands and the tables agree; the tables are empty where not used.
    VectorRow vector = VectorRow::None;
    std::vector<std::uint16_t> cameraTail, outputTail;
    std::vector<float> outputHead;
    std::array<double, 256> darkening{};
    // The second level image picks the row, the high byte of the pixel's value the column.
    std::unique_ptr<float[]> gain; // 256 x 256, from the brightening curve

    // Progress.
    const CFilterParams* progress = nullptr;
    std::thread::id caller;
    // Mutable because the bands share these two counters through a const pass. Relaxed order is
    // enough, as no other data is published through them.
    mutable std::atomic<int> cancelled{0};
    mutable std::atomic<int> rowsDone{0};
};

namespace {

// Fills the four planes from one source row in one of three ways: a plain copy, one table per
// plane for a uniform exposure, or a table row picked per pixel where masks vary the exposure.
// Only the last way fills whiteClip, which CameraMatrix reads under local exposure.
void Exposure(const RenderColorPass& pass, const WORD* src, RowBuffers& b, int maskRow) {
    const int n = b.width;
    if (pass.passThrough) {
        for (int c = 0; c < 4; ++c) {
            int* p = b.Plane(c);
            for (int x = 0; x < n; ++x)
                p[x] = src[4 * x + c];
        }
        return;
    }
    if (!pass.localExposure) {
        for (int c = 0; c < 4; ++c) {
            int* p = b.Plane(c);
            const std::uint16_t* table = pass.exposure[c];
            for (int x = 0; x < n; ++x)
                p[x] = table[src[4 * x + c]];
        }
        return;
    }
    double* e = b.sumD.data();
    std::fill_n(e, n, pass.exposureValue);
    AddMasks(pass.exposureMasks, maskRow, pass.maskColumns.data(), n, e);
    for (int x = 0; x < n; ++x) {
        // The row index below counts from -5 stops, so the total is limited before it serves both
        // that index and the white level.
        const double ev = std::clamp(e[x], -5.0, 5.0);
        e[x] = ev;
        // The per-pixel counterpart of kMax x exposureValue in the uniform case: one stop with a
        // baseline factor of 1 gives 131070.
        b.whiteClip[x] = std::exp2(ev) * pass.exposureFactor * kMax;
    }
    for (int c = 0; c < 4; ++c) {
        int* p = b.Plane(c);
        const std::uint16_t* table = pass.localExposureTables[c];
        for (int x = 0; x < n; ++x) {
            // Seventy table rows per stop: -5 is row 0, 0 is row 350 and 1 is row 420. The upper
            // end is held to the last row.
            const int r =
                std::min(int((e[x] + 5.0) * 70.0), DevelopColorState::kLocalExposureRows - 1);
            const std::uint16_t* row = table + std::size_t(r) * DevelopColorState::kLocalColumns;
            const int v = src[4 * x + c];
            // The high byte picks the column and the low byte blends it with the next: 4736 is
            // level 18 with fraction 0.5, halfway between columns 18 and 19. Level 255 takes the
            // last column as it stands, so no column beyond it is read.
            const int level = v >> 8;
            if (level < 255)
                p[x] = int(row[level] + (row[level + 1] - row[level]) * (v / 256.0 - level));
            else
                p[x] = row[255];
        }
    }
}

// Works in place, so the exposure values that the colour rebuild needs must be copied out before
// this runs.
void Highlight(const RenderColorPass& pass, RowBuffers& b) {
    for (int c = 0; c < 4; ++c)
        Lookup(b.Plane(c), b.width, pass.highlightTable);
}

// Raises the planes in place. A uniform amount needs one table for all planes; with masks each
// pixel looks up a two-way table, tone level by row and fill amount by column.
void FillLight(const RenderColorPass& pass, RowBuffers& b, int maskRow) {
    const int n = b.width;
    if (!pass.localFill) {
        for (int c = 0; c < 4; ++c)
            Lookup(b.Plane(c), n, pass.fill);
        return;
    }
    double* sum = b.sumD.data();
    std::fill_n(sum, n, pass.fillAmount);
    AddMasks(pass.fillMasks, maskRow, pass.maskColumns.data(), n, sum);
    constexpr int cols = DevelopColorState::kLocalColumns;
    for (int x = 0; x < n; ++x) {
        // An amount of 0.5 becomes column 128, and amounts of 1.0 and above share column 255. A
        // total that rounds below 1 leaves the pixel as it is.
        const int a = std::min(int(std::lround(sum[x] * 256.0)), 255);
        if (a < 1)
            continue;
        for (int c = 0; c < 4; ++c) {
            int& v = b.Plane(c)[x];
            const int p = Clamp16(v);
            // Here the low byte blends between rows: 4736 lies halfway between rows 18 and 19.
            // Level 255 also reads row 256, so the table must have 257 rows.
            const int level = p >> 8;
            const int lo = pass.localFillTable[level * cols + a];
            const int hi = pass.localFillTable[(level + 1) * cols + a];
            v = lo + int(std::lround((p & 255) / 256.0 * (hi - lo)));
        }
    }
}

// The camera matrix; where a plane passes the white clip (or highlights are recovered), the
// colour is rebuilt from the clipped exposure values, keeping the sum of the unclipped rows.
void CameraMatrix(const RenderColorPass& pass, RowBuffers& b, bool exposedKept) {
    const int n = b.width;
    const int* p[4] = {b.Plane(0), b.Plane(1), b.Plane(2), b.Plane(3)};
    // Without highlight or fill steps the exposure values are the planes themselves.
    const int* u[4] = {p[0], p[1], p[2], p[3]};
    // May be true only when RenderColorRows has copied the planes for this row. Both sides ask
    // KeepsExposed so that they agree; otherwise values of an earlier row would be used.
    if (exposedKept)
        for (int c = 0; c < 4; ++c)
            u[c] = b.Exposed(c);
    int* out[3] = {b.Channel(0), b.Channel(1), b.Channel(2)};
    const bool recover = pass.highlight > 0;
    for (int x = 0; x < n; ++x) {
        // The level a full-scale sample reaches after the exposure, before any limit to 16 bits:
        // 32767.5 at a factor of 0.5.
        const double clip = pass.localExposure ? b.whiteClip[x] : kMax * pass.exposureValue;
        const double v[4] = {double(p[0][x]), double(p[1][x]), double(p[2][x]), double(p[3][x])};
        const double e[4] = {double(u[0][x]), double(u[1][x]), double(u[2][x]), double(u[3][x])};
        int rgb[3];
        rawrows::CameraPixel(pass.cameraToWorking, v, e, clip, recover, pass.highlightNorm, rgb);
        for (int r = 0; r < 3; ++r)
            out[r][x] = rgb[r];
    }
}

// Whether the highlight or fill steps change the planes after the exposure, so that the
// rebuild needs the exposure values kept apart.
bool KeepsExposed(const RenderColorPass& pass) {
    return pass.highlight > 0 || pass.fillAmount > 0 || pass.localFill;
}

// Turns the four camera planes into R, G, B. Highlight and fill act on the planes, so they must
// come before the matrix, which leaves three channels; the brightening gain acts on the matrix
// result before it is encoded.
void CameraHalf(const RenderColorPass& pass, RowBuffers& b, int maskRow, int sourceRow) {
    const int n = b.width;
    if (pass.highlight > 0)
        Highlight(pass, b);
    if (pass.fillAmount > 0 || pass.localFill)
        FillLight(pass, b, maskRow);
    int* rgb[3] = {b.Channel(0), b.Channel(1), b.Channel(2)};
    if (pass.colour) {
        CameraMatrix(pass, b, KeepsExposed(pass));
    } else {
        // A single-plane source has no colour to convert, so plane 0 becomes all three channels
        // and the result is neutral.
        for (int c = 0; c < 3; ++c)
            std::copy_n(b.Plane(0), n, rgb[c]);
    }
    if (pass.lighting && pass.responseCurves) {
        // Response curves divide the lighting between the halves: the brightening is done here,
        // the darkening in Lighting.
        const BYTE* second =
            pass.levelSecond->GetRow(LevelImageRow(pass.secondPlacement, sourceRow)) +
            pass.secondPlacement.columnOffset + pass.region.left;
        // Gains are fixed point with 12 fractional bits: 4096 is 1, and 6144 is 1.5 and turns
        // 20000 into 30000. The product is taken in 64 bits because 65535 times a gain above 32768
        // overflows 32 bits.
        for (int c = 0; c < 3; ++c)
            for (int x = 0; x < n; ++x)
                rgb[c][x] = int(std::min<std::int64_t>(
                    (std::int64_t(rgb[c][x]) * pass.brightenGain[second[x]]) >> 12, kMax));
    }
    // With the legacy curve the camera curve receives unencoded values. ComposeVectorTables makes
    // the same choice for the vector rows, and the two must stay in step.
    if (pass.workingEncode && !pass.legacyCurve)
        for (int c = 0; c < 3; ++c)
            Lookup(rgb[c], n, pass.workingEncode);
    // The three curves lie end to end, so channel c starts at entry c x 65536.
    if (pass.cameraCurve)
        for (int c = 0; c < 3; ++c)
            Lookup(rgb[c], n, pass.cameraCurve + std::size_t(c) * kLevels);
}

// Fades the saturation of pixels marked in the edge mask, weighted by how close their hue lies to
// the chosen one. Pixels with no edge, a negative hue or a weight of 0.1 or less keep their exact
// values, without the rounding of a trip through HSL.
void Defringe(const RenderColorPass& pass, RowBuffers& b, int regionRow) {
    const BYTE* edges = pass.defringeEdges->GetRow(regionRow);
    int* r = b.Channel(0);
    int* g = b.Channel(1);
    int* bl = b.Channel(2);
    for (int x = 0; x < b.width; ++x) {
        const int e = edges[x];
        if (e == 0)
            continue;
        float h, s, l;
        RGBToHSL16(Clamp16(r[x]), Clamp16(g[x]), Clamp16(bl[x]), h, s, l);
        if (h < 0.0f)
            continue;
        // A hue equal to the centre gives index 128, and each 1/128 of hue away from it moves one
        // entry down: a distance of 0.1 gives floor(115.2) = 115.
        const int index = int(std::floor(128.0f - std::fabs(h - pass.defringeCentre) * 128.0f));
        if (index < 0)
            continue;
        const float w = pass.hueWeight[std::min(index, 255)];
        if (!(w > 0.1f))
            continue;
        // With an edge value of 64, a weight of 1 and a strength of 1 the factor is 1 - 128 / 256
        // = 0.5. Stronger edges can take it below 0, hence the lower limit.
        s = std::min(
            1.0f,
            std::max(0.0f, (1.0f - float(e) * 2.0f * w * pass.defringeStrength / 256.0f) * s));
        // With no saturation left all three channels equal the lightness, so the conversion back
        // is not needed.
        if (s == 0.0f) {
            r[x] = g[x] = bl[x] = int(std::floor(l * kMax + 0.5f));
            continue;
        }
        WORD r16, g16, b16;
        HSLToRGB16(h, s, l, r16, g16, b16);
        r[x] = r16, g[x] = g16, bl[x] = b16;
    }
}

// Applies the lighting adjustment from the two level images. With response curves only the
// darkening is done here, because the brightening belongs to CameraHalf; otherwise one formula
// does both, using gain and darkening.
void Lighting(const RenderColorPass& pass, RowBuffers& b, int sourceRow) {
    const int n = b.width;
    // Each level image has its own offset to the source. RenderColor refuses the pass when
    // PlaceLevelImages cannot place them, so these rows can be addressed without a further check.
    const BYTE* first = pass.levelFirst->GetRow(LevelImageRow(pass.firstPlacement, sourceRow)) +
                        pass.firstPlacement.columnOffset + pass.region.left;
    const BYTE* second = pass.levelSecond->GetRow(LevelImageRow(pass.secondPlacement, sourceRow)) +
                         pass.secondPlacement.columnOffset + pass.region.left;
    if (pass.responseCurves) {
        for (int c = 0; c < 3; ++c) {
            int* v = b.Channel(c);
            for (int x = 0; x < n; ++x) {
                const int b2 = second[x];
                // The same 12-bit fixed point as the brightening, plus an offset: a gain of 4096
                // with an offset of 0 changes nothing.
                v[x] = int(std::clamp<std::int64_t>(
                    pass.darkenOffset[b2] + ((std::int64_t(v[x]) * pass.darkenGain[b2]) >> 12), 0,
                    kMax));
            }
        }
        return;
    }
    for (int x = 0; x < n; ++x) {
        const double d = pass.darkening[first[x]];
        const float* gain = pass.gain.get() + 256 * std::size_t(second[x]);
        // The offset pins white: with d = 0.5 and a gain of 1, 65535 gives 32767.5 + 32767.5 =
        // 65535, while 0 rises to 32768. The extra 0.5 turns the floor below into rounding.
        const double offset = (1.0 - d) * kMax + 0.5;
        for (int c = 0; c < 3; ++c) {
            int& v = b.Channel(c)[x];
            // Level 0 holds no ratio; its neighbour's joins the darkest tones smoothly.
            const int level = std::max(Clamp16(v) >> 8, 1);
            v = Clamp16(std::floor(double(gain[level]) * v * d + offset));
        }
    }
}

// Hands each pixel to the processor that RenderColor prepared, which changes the three values in
// place. colorTables chooses between its tables and its HSL adjustment, and must match the mode it
// was prepared for.
void ColorProcessor(const RenderColorPass& pass, RowBuffers& b, int maskRow) {
    const int n = b.width;
    int* r = b.Channel(0);
    int* g = b.Channel(1);
    int* bl = b.Channel(2);
    const CAdvancedColorProcessor& cp = *pass.processor;
    if (pass.localSaturation) {
        float* sum = b.sumF.data();
        std::fill_n(sum, n, 0.0f);
        AddMasks(pass.saturationMasks, maskRow, pass.maskColumns.data(), n, sum);
        for (int x = 0; x < n; ++x) {
            // The sum starts from 0, not from the global saturation: the HSL call adds
            // saturationPercent itself, and the table call takes the mask amount alone.
            const int t = int(std::lround(sum[x]));
            if (pass.colorTables)
                cp.ApplyColorTableWithAmount(r[x], g[x], bl[x], t);
            else
                cp.ApplyHslAdjustment(r[x], g[x], bl[x], t + cp.saturationPercent);
        }
        return;
    }
    for (int x = 0; x < n; ++x) {
        if (pass.colorTables)
            cp.ApplyColorTable(r[x], g[x], bl[x]);
        else
            cp.ApplyHslAdjustment(r[x], g[x], bl[x], cp.saturationPercent);
    }
}

void CrossProcess(const RenderColorPass& pass, RowBuffers& b) {
    const std::vector<std::uint16_t>* curves[3] = {&pass.cross.p, &pass.cross.s, &pass.cross.l};
    const double s = pass.crossStrength;
    for (int c = 0; c < 3; ++c) {
        int* v = b.Channel(c);
        const std::uint16_t* t = curves[c]->data();
        for (int x = 0; x < b.width; ++x) {
            const int value = Clamp16(v[x]);
            // Blends the curve with the pixel's own value: at a strength of 0.25, a value of 10000
            // whose curve entry is 14000 becomes 3500 + 7500 = 11000.
            v[x] = Clamp16(double(std::lround(t[value] * s + (1.0 - s) * value)));
        }
    }
}

// Tints each pixel by its lightness. The balance entry w gives the shadow mix a share of w and the
// highlight mix the remaining 1 - w, both taken from tables that FillSplitTone builds.
void SplitTone(const RenderColorPass& pass, RowBuffers& b) {
    int* ch[3] = {b.Channel(0), b.Channel(1), b.Channel(2)};
    const double hm = pass.highlightMix;
    const double sm = pass.shadowMix;
    for (int x = 0; x < b.width; ++x) {
        const int r = Clamp16(ch[0][x]), g = Clamp16(ch[1][x]), bl = Clamp16(ch[2][x]);
        // The largest plus the smallest channel is twice the HSL lightness, so the index is half
        // the sum: 40000, 20000 and 10000 give 50000 and index 25000. The highest sum, 131070,
        // gives the last entry.
        const int sum = std::max({r, g, bl}) + std::min({r, g, bl});
        const int i = int(std::lround(double(sum) * kMax / 131070.0));
        const double w = pass.balance[std::size_t(i)];
        const std::array<WORD, 3>& hc = pass.highlightColour[std::size_t(i)];
        const std::array<WORD, 3>& sc = pass.shadowColour[std::size_t(i)];
        const int values[3] = {r, g, bl};
        for (int c = 0; c < 3; ++c) {
            const double v = values[c];
            // With w = 1 and sm = 0.75, a value of 20000 and a tint of 40000 give 30000 + 5000 =
            // 35000.
            const double mixed =
                (hc[c] * hm + v * (1.0 - hm)) * (1.0 - w) + (sc[c] * sm + v * (1.0 - sm)) * w;
            ch[c][x] = Clamp16(double(std::lround(mixed)));
        }
    }
}

void ToneCurves(const RenderColorPass& pass, RowBuffers& b) {
    for (int c = 0; c < 3; ++c)
        Lookup(b.Channel(c), b.width, pass.toneCurves + std::size_t(c) * kLevels);
}

// A uniform contrast is one table, and a null table means no change. With masks the global amount
// seeds the total, and each pixel picks its own column of a larger table.
void Contrast(const RenderColorPass& pass, RowBuffers& b, int maskRow) {
    const int n = b.width;
    if (!pass.localContrast) {
        if (pass.globalContrast == nullptr)
            return;
        for (int c = 0; c < 3; ++c)
            Lookup(b.Channel(c), n, pass.globalContrast);
        return;
    }
    double* a = b.sumD.data();
    std::fill_n(a, n, double(pass.contrastAmount));
    AddMasks(pass.contrastMasks, maskRow, pass.maskColumns.data(), n, a);
    const std::int32_t* table = pass.localContrastTable;
    for (int x = 0; x < n; ++x) {
        // A total of 0 asks for no change, so the pixel keeps its exact value instead of one read
        // from the table.
        if (a[x] == 0)
            continue;
        // Amounts from -100 to 100 spread over 256 columns: 0 falls on 128, and 30 on 166.4, which
        // blends columns 166 and 167 with t = 0.4. An amount of 100 gives 256 and takes the last
        // column.
        const double f = (a[x] + 100.0) / 0.78125;
        const int j = std::max(int(f), 0);
        const double t = f - std::trunc(f);
        for (int c = 0; c < 3; ++c) {
            int& v = b.Channel(c)[x];
            const std::int32_t* block = table + (Clamp16(v) >> 8) * 256;
            // A total below -100 reaches before column 0; the result is held to the range.
            v = j >= 255 ? block[255]
                         : Clamp16(double(int(block[j] + t * (block[j + 1] - block[j]))));
        }
    }
}

// Undoes the working encoding by table, because the matrix has to act on decoded values, and
// encodes again for the output where such a table exists.
void OutputConversion(const RenderColorPass& pass, RowBuffers& b) {
    int* ch[3] = {b.Channel(0), b.Channel(1), b.Channel(2)};
    const float(&o)[3][3] = pass.workingToOutput;
    for (int x = 0; x < b.width; ++x) {
        const float r = float(pass.workingDecode[Clamp16(ch[0][x])]);
        const float g = float(pass.workingDecode[Clamp16(ch[1][x])]);
        const float bl = float(pass.workingDecode[Clamp16(ch[2][x])]);
        for (int c = 0; c < 3; ++c) {
            const float v = o[c][0] * r + o[c][1] * g + o[c][2] * bl;
            // A colour outside the output space can come out below 0 or above 65535; it is cut to
            // the range here, before it indexes the encode table.
            ch[c][x] = Clamp16(double(std::lround(v)));
        }
    }
    if (pass.outputEncode)
        for (int c = 0; c < 3; ++c)
            Lookup(ch[c], b.width, pass.outputEncode);
}

// Runs the output steps in place on the three channels. The order affects the result: each step
// reads what the one before it left. The vector path folds tone curves, contrast and decode into
// one table, so a change to their order has to be made in ComposeVectorTables as well.
void OutputHalf(const RenderColorPass& pass, RowBuffers& b, int maskRow, int sourceRow,
                int regionRow) {
    if (pass.defringe)
        Defringe(pass, b, regionRow);
    if (pass.lighting)
        Lighting(pass, b, sourceRow);
    if (pass.colorProcessor)
        ColorProcessor(pass, b, maskRow);
    if (pass.crossProcess)
        CrossProcess(pass, b);
    if (pass.splitTone)
        SplitTone(pass, b);
    if (pass.toneCurves)
        ToneCurves(pass, b);
    if (pass.contrast)
        Contrast(pass, b, maskRow);
    // With post tuning the picture stays in the working encoding; RenderColor gives the matrix and
    // the transfer codes to that filter instead, so the conversion is not done twice.
    if (pass.workingDecode && !pass.postTuning)
        OutputConversion(pass, b);
}

// Reports the rows done on the calling thread every tenth row; false when the caller stops.
bool ReportRow(const RenderColorPass& pass, int regionRow) {
    const CFilterParams& p = *pass.progress;
    // The callback runs only on the thread that called RenderColor. Rows done by other threads
    // still show in the figure, through rowsDone.
    if (p.progress == nullptr || regionRow % kReportEveryRows != 0 ||
        std::this_thread::get_id() != pass.caller)
        return true;
    const double done = double(pass.rowsDone.load(std::memory_order_relaxed)) / pass.height;
    // Maps the fraction done into this stage's share: with a share from 0.2 to 0.6 and half the
    // rows done, it reports 40 of 100.
    const double at = (done * (p.progressTo - p.progressFrom) + p.progressFrom) * 100.0;
    if (p.progress(p.progressUser, UINT(std::lround(at)), 100) != 0)
        return true;
    // A zero from the callback asks for a stop; the flag makes the other bands leave before their
    // next row.
    pass.cancelled.store(1, std::memory_order_relaxed);
    return false;
}

// The vector rows do only exposure or decoding, a matrix and table lookups, so a switch that needs
// masks, level images or further colour steps rules them out. A step added to either half must be
// added to these conditions too, or the vector path would silently leave it out.
VectorRow ChooseVectorRow(const RenderColorPass& pass) {
    if (!RawDevelopVectorRows())
        return VectorRow::None;
    if (pass.cameraHalf && !pass.outputHalf && !pass.passThrough && !pass.localExposure &&
        !(pass.highlight > 0) && !(pass.fillAmount > 0) && !pass.localFill && pass.colour &&
        !(pass.lighting && pass.responseCurves))
        return VectorRow::Camera;
    // The output row's head table ends with the working decode, so it needs that table, and it
    // cannot serve post tuning, which wants the values still encoded.
    if (!pass.cameraHalf && pass.outputHalf && pass.passThrough && !pass.defringe &&
        !pass.lighting && !pass.colorProcessor && !pass.crossProcess && !pass.splitTone &&
        !(pass.contrast && pass.localContrast) && pass.workingDecode && !pass.postTuning)
        return VectorRow::Output;
    return VectorRow::None;
}

// Renders one row straight from the source to the destination, without RowBuffers. It relies on
// the tables that ComposeVectorTables made for the chosen kind of row.
void RunVectorRow(const RenderColorPass& pass, int sourceRow, int regionRow) {
    const WORD* src = reinterpret_cast<const WORD*>(pass.source->GetRow(sourceRow)) +
                      4 * std::size_t(pass.region.left);
    WORD* dst = reinterpret_cast<WORD*>(pass.destination->GetRow(regionRow));
    if (pass.vector == VectorRow::Camera) {
        rawrows::CameraRow t;
        for (int c = 0; c < 4; ++c)
            t.exposure[c] = pass.exposure[c];
        std::copy(&pass.cameraToWorking[0][0], &pass.cameraToWorking[0][0] + 12, &t.k[0][0]);
        // Local exposure never gets here, so exposureValue is a linear factor and one white level
        // serves the whole row.
        t.clip = kMax * pass.exposureValue;
        // A null tail tells the row that there is neither an encode nor a camera curve to apply.
        t.tail = pass.cameraTail.empty() ? nullptr : pass.cameraTail.data();
        rawrows::CameraRowAvx2(t, src, pass.width, dst);
        return;
    }
    rawrows::OutputRow t;
    t.head = pass.outputHead.data();
    std::copy(&pass.workingToOutput[0][0], &pass.workingToOutput[0][0] + 9, &t.o[0][0]);
    t.tail = pass.outputTail.empty() ? nullptr : pass.outputTail.data();
    rawrows::OutputRowAvx2(t, src, pass.width, dst);
}

// The vector rows' chains of tables composed once for the pass, one lookup per channel where
// the general rows make two or three.
void ComposeVectorTables(RenderColorPass& pass) {
    // Has to run once all switches, amounts and tables are set and before the bands start, because
    // the choice is made from them and not repeated.
    pass.vector = ChooseVectorRow(pass);
    if (pass.vector == VectorRow::Camera) {
        const std::int32_t* encode = pass.legacyCurve ? nullptr : pass.workingEncode;
        if (encode || pass.cameraCurve) {
            pass.cameraTail.resize(3 * std::size_t(kLevels));
            rawrows::ComposeCameraTail(encode, pass.cameraCurve, pass.cameraTail.data());
        }
    } else if (pass.vector == VectorRow::Output) {
        // The head has a part per channel, since the tone curves may differ between channels. The
        // encode after the matrix is the same for all three, so its tail is a single table.
        pass.outputHead.resize(3 * std::size_t(kLevels));
        rawrows::ComposeOutputHead(pass.toneCurves, pass.contrast ? pass.globalContrast : nullptr,
                                   pass.workingDecode, pass.outputHead.data());
        if (pass.outputEncode) {
            pass.outputTail.resize(std::size_t(kLevels));
            rawrows::ComposeOutputTail(pass.outputEncode, pass.outputTail.data());
        }
    }
}

} // namespace

// Renders the region's rows from first up to, but not including, last. Bands run side by side on
// one const pass: each writes only its own destination rows and shares nothing but the two atomic
// counters.
void CDevelopProcessor::RenderColorRows(const RenderColorPass& pass, int first, int last) {
    // A vector pass needs no scratch planes, so its buffers are left empty; the general steps must
    // not run on them.
    RowBuffers b(pass.vector == VectorRow::None ? pass.width : 0);
    for (int j = first; j < last; ++j) {
        // Tested before each row, so a stop falls between rows and no row is left half written.
        if (pass.cancelled.load(std::memory_order_relaxed) != 0 || !ReportRow(pass, j))
            return;
        const int sourceRow = SourceRowOfRegionRow(pass.region, pass.imageHeight, j);
        if (pass.vector != VectorRow::None) {
            RunVectorRow(pass, sourceRow, j);
            pass.rowsDone.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        // Mask rows count from the top.
        const int maskRow = int(double(pass.region.bottom - 1 - j) / pass.maskScale);
        const WORD* src = reinterpret_cast<const WORD*>(pass.source->GetRow(sourceRow)) +
                          4 * std::size_t(pass.region.left);
        Exposure(pass, src, b, maskRow);
        if (pass.cameraHalf) {
            // The copy has to be taken between the exposure and CameraHalf, whose highlight and
            // fill steps overwrite the planes.
            if (KeepsExposed(pass))
                std::copy(b.planes.begin(), b.planes.end(), b.exposed.begin());
            CameraHalf(pass, b, maskRow, sourceRow);
        } else {
            // Without the camera half the first three words of a pixel pass on as R, G, B, and the
            // fourth is dropped.
            for (int c = 0; c < 3; ++c)
                std::copy_n(b.Plane(c), b.width, b.Channel(c));
        }
        if (pass.outputHalf)
            OutputHalf(pass, b, maskRow, sourceRow, j);
        WORD* dst = reinterpret_cast<WORD*>(pass.destination->GetRow(j));
        const int* r = b.Channel(0);
        const int* g = b.Channel(1);
        const int* bl = b.Channel(2);
        for (int x = 0; x < pass.width; ++x) {
            dst[4 * x] = WORD(Clamp16(r[x]));
            dst[4 * x + 1] = WORD(Clamp16(g[x]));
            dst[4 * x + 2] = WORD(Clamp16(bl[x]));
            dst[4 * x + 3] = 0;
        }
        pass.rowsDone.fetch_add(1, std::memory_order_relaxed);
    }
}

namespace {

using ExposureCollector = void (*)(const CDevelopParams*, LocalMaskSet<double>*);
using AmountCollector = void (*)(const CDevelopParams*, LocalMaskSet<>*);
// Each of these arrays follows the list order in CollectMaskSets: brushes, gradients, radial
// gradients. A different order would pair one list's switch with another list's masks.
constexpr ExposureCollector kExposureCollectors[3] = {
    &CDevelopParams::CollectTuningBrushesExposure, &CDevelopParams::CollectTuningGradientsExposure,
    &CDevelopParams::CollectTuningRadialGradientsExposure};
constexpr ExposureCollector kFillCollectors[3] = {
    &CDevelopParams::CollectTuningBrushesFillLight,
    &CDevelopParams::CollectTuningGradientsFillLight,
    &CDevelopParams::CollectTuningRadialGradientsFillLight};
constexpr AmountCollector kContrastCollectors[3] = {
    &CDevelopParams::CollectTuningBrushesContrast, &CDevelopParams::CollectTuningGradientsContrast,
    &CDevelopParams::CollectTuningRadialGradientsContrast};
constexpr AmountCollector kSaturationCollectors[3] = {
    &CDevelopParams::CollectTuningBrushesSaturation,
    &CDevelopParams::CollectTuningGradientsSaturation,
    &CDevelopParams::CollectTuningRadialGradientsSaturation};

bool AnyTuningList(const CDevelopParams& params, int kind) {
    return params.TuningBrushes.HasActiveAmount(kind) ||
           params.TuningGradients.HasActiveAmount(kind) ||
           params.TuningRadialGradients.HasActiveAmount(kind);
}

// A table the pass reads; false, logged, when the colour state did not build it.
template <class T>
bool Have(const T* table, const char* name) {
    if (table == nullptr)
        LogError("develop", "colour: the %s table is missing", name);
    return table != nullptr;
}

// Builds the tables that SplitTone reads by lightness: the balance between the two tints, and each
// tint's colour at every lightness level.
void FillSplitTone(RenderColorPass& pass, const DevelopSplitTone& split) {
    pass.balance.assign(kLevels, 0.0);
    // Only the size of Balance moves the centre, so 50 and -50 both give 1.0; the sign decides
    // whether the curve is mirrored below.
    const double centre = double(std::fabs(float(split.Balance)) * 0.015f + 0.25f);
    FillGaussianToneCurve(centre, 0.0, 1.0, 0.216, 1, 0, pass.balance.data(), kLevels);
    if (split.Balance >= 0) {
        // Entry 0 becomes 1 - w[65535] and so on. The copy is needed because entries are read from
        // the far end while the same table is being overwritten.
        const std::vector<double> w = pass.balance;
        for (int i = 0; i < kLevels; ++i)
            pass.balance[std::size_t(i)] = 1.0 - w[std::size_t(kMax - i)];
    }
    pass.shadowColour.resize(kLevels);
    pass.highlightColour.resize(kLevels);
    const float shadowHue = float(split.ShadowsHue) / 360.0f;
    const float highlightHue = float(split.HighlightsHue) / 360.0f;
    rfpar::ForEach(0, kLevels, 4096, [&](int i) {
        const float l = float(i) / float(kMax);
        auto& s = pass.shadowColour[std::size_t(i)];
        auto& h = pass.highlightColour[std::size_t(i)];
        // The tints are built at full saturation; the user's saturation enters only through the
        // mix amounts below.
        HSLToRGB16(shadowHue, 1.0f, l, s[0], s[1], s[2]);
        HSLToRGB16(highlightHue, 1.0f, l, h[0], h[1], h[2]);
    });
    // A saturation of 100 gives a mix of 0.75, so a quarter of the pixel's own value remains.
    pass.shadowMix = split.ShadowsSaturation * 0.0075;
    pass.highlightMix = split.HighlightsSaturation * 0.0075;
}

bool LightCurvesNeeded(const CDevelopParams& params) {
    const DevelopExposure& ex = *params.Exposure;
    // Highlight recovery asks for the curves even with no lighting adjustment; RenderColor then
    // resets them rather than deriving them from the picture.
    return params.HasLightingAdjustment() != 0 || (ex.Active != 0 && ex.HighlightRecovery > 0);
}

} // namespace

// Checks the input, gathers switches, tables and masks into one pass, runs its rows in bands and
// then the tuning filter where needed. Returns an empty pointer when it refuses the input, when a
// step fails or when the progress callback stops it. Once the bands start, only the pass's atomic
// counters may change.
CDIBPtr CDevelopProcessor::RenderColor(const CDIBPtr& source, const RECT& region,
                                       CDevelopParams& params, int passThrough,
                                       int /*skipHistogram*/, int cameraHalf, int outputHalf,
                                       int /*useTargetSize*/, int /*targetWidth*/,
                                       int /*targetHeight*/, CDIBPtr lightingBaseFirst,
                                       CDIBPtr lightingBaseSecond, CDIBPtr spareImage,
                                       const CDIBPtr& defringeEdges, int /*noPostCropVignette*/,
                                       int /*maskOffsetX*/, int /*maskOffsetY*/) {
    // A spare that is the source itself is the caller's to give up: taken whole, its rows are
    // rendered over it (each row is read whole before it is written), so that no second
    // picture's memory is made and touched.
    const bool overSource = spareImage && source && !spareImage.IsDifferent(source) &&
                            region.left == 0 && region.top == 0 &&
                            region.right == source->GetWidth() &&
                            region.bottom == source->GetHeight();
    // The comparison was its only use; resetting it gives up this reference before a destination
    // is allocated.
    spareImage.Reset();
    // Refusals first: nothing of the processor changes before they are passed.
    if (!source || source->GetBitCount() != 64) {
        LogError("develop", "colour: a %d-bit source (64-bit expected)",
                 source ? source->GetBitCount() : 0);
        return CDIBPtr();
    }
    const int W = source->GetWidth();
    const int H = source->GetHeight();
    if (region.left < 0 || region.top < 0 || region.right > W || region.bottom > H ||
        region.right <= region.left || region.bottom <= region.top) {
        LogError("develop", "colour: region (%ld, %ld)-(%ld, %ld) is not inside the %dx%d source",
                 long(region.left), long(region.top), long(region.right), long(region.bottom), W,
                 H);
        return CDIBPtr();
    }
    auto owned = std::make_unique<RenderColorPass>();
    RenderColorPass& pass = *owned;
    pass.source = source.Get();
    pass.region = region;
    pass.width = region.right - region.left;
    pass.height = region.bottom - region.top;
    pass.imageHeight = H;
    pass.passThrough = passThrough;
    pass.cameraHalf = cameraHalf;
    pass.outputHalf = outputHalf;
    SIZE maskSize{};
    if (params.GetFirstActiveMaskSize(2, maskSize) && maskSize.cx > 0)
        pass.maskScale = double(W) / double(maskSize.cx);

    // A caller that hands in no level images gets the maps held by LocalContrastFilter.
    if (!lightingBaseFirst)
        lightingBaseFirst = LocalContrastFilter.GetBlackLevelMap();
    if (!lightingBaseSecond)
        lightingBaseSecond = LocalContrastFilter.GetWhiteLevelMap();

    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    // A new image has the region's size and takes over the source's processing flags. Without a
    // factory the pointer stays empty and is refused just below.
    CDIBPtr destination = overSource ? source
                          : factory  ? factory->GetDIB(pass.width, pass.height, 64, 0, nullptr,
                                                       nullptr, FALSE, source->GetProcessingFlags())
                                     : CDIBPtr();
    if (!destination) {
        LogError("develop", "colour: no %dx%d destination", pass.width, pass.height);
        return CDIBPtr();
    }
    pass.destination = destination.Get();

    // Switches and amounts.
    const DevelopExposure& ex = *params.Exposure;
    const bool exposureOn = ex.Active != 0;
    pass.localExposure = AnyTuningList(params, kExposureAmount);
    pass.localFill = AnyTuningList(params, kFillLightAmount);
    pass.localContrast = AnyTuningList(params, kContrastAmount);
    pass.localSaturation = AnyTuningList(params, kSaturationAmount);
    const bool legacy = params.BrightnessContrastCurves->UseLegacyCameraCurve != 0;
    pass.legacyCurve = legacy;
    pass.exposureFactor = GetBaselineExposureFactor(params, RenderRequest.RawInfo.RenderParams);
    if (exposureOn)
        pass.exposureValue = pass.localExposure ? ex.Exposure : std::exp2(ex.Exposure);
    else
        pass.exposureValue = pass.localExposure ? 0.0 : 1.0;
    // Local exposure applies the factor per pixel in Exposure instead. Here an exposure of 1 with
    // a baseline factor of 1.5 gives 2 x 1.5 = 3.
    if (!pass.localExposure)
        pass.exposureValue *= pass.exposureFactor;
    // A uniform fill squares the setting, so 0.5 becomes 0.25. With masks it stays linear, because
    // the mask amounts are added to it before the table column is chosen.
    pass.fillAmount =
        exposureOn ? (pass.localFill ? ex.FillLight : ex.FillLight * ex.FillLight) : 0;
    pass.contrastAmount = exposureOn ? ex.Contrast : 0;
    pass.highlight = exposureOn ? ex.HighlightRecovery : 0;
    const int saturation = exposureOn ? ex.Saturation : 0;
    const int vibrance = exposureOn ? ex.Vibrance : 0;
    pass.colour = RenderRequest.RawInfo.PlaneCount > 1;
    const DevelopLighting& lighting = *params.Lighting;
    pass.responseCurves = lighting.UseResponseCurves != 0;
    // The camera half takes part in the lighting only with response curves; without them all of it
    // belongs to the output half.
    pass.lighting = params.HasLightingAdjustment() != 0 && (outputHalf || pass.responseCurves);
    const DevelopChromaticAberration& ca = *params.ChromaticAberration;
    pass.defringe = ca.nDefringeStrength >= 1 && defringeEdges;
    // The mask is read by region row and column, so it must cover the region. A mask that does not
    // fit costs only the defringe, not the picture.
    if (pass.defringe &&
        (defringeEdges->GetBitCount() != 8 || defringeEdges->GetWidth() < pass.width ||
         defringeEdges->GetHeight() < pass.height)) {
        LogWarning(
            "develop", "colour: a %d-bit %dx%d defringe mask does not fit the region; no defringe",
            defringeEdges->GetBitCount(), defringeEdges->GetWidth(), defringeEdges->GetHeight());
        pass.defringe = false;
    }
    if (pass.defringe) {
        pass.defringeEdges = defringeEdges.Get();
        // Colour 50 centres on hue 0.8 and each step moves it by 0.005, so 0 gives 0.55 and 100
        // gives 1.05.
        pass.defringeCentre = float((ca.nDefringeColor - 50) * 0.005 + 0.8);
        // The radius is scaled with the render: strength 5 and radius 3 at scale 1 give 0.5 x (2 x
        // 0.1 + 1) = 0.6.
        pass.defringeStrength =
            float(ca.nDefringeStrength * 0.1 *
                  ((ca.nDefringeRadius * RenderRequest.Scale - 1.0) * 0.1 + 1.0));
        FillGaussianCurve(128.0f, 0.0f, 1.0f, 8.0f, pass.hueWeight, 256);
    }
    // Local saturation turns the processor on even when the global amounts are 0, since the masks
    // take effect only inside ColorProcessor.
    pass.colorProcessor = params.NeedsColorProcessor() != 0 || pass.localSaturation ||
                          vibrance != 0 || saturation != 0;
    const DevelopStyle& style = *params.Style;
    pass.crossProcess = style.Active != 0 && style.CrossProcessStrength != 0;
    pass.crossStrength = style.CrossProcessStrength;
    const DevelopSplitTone& split = *params.SplitTone;
    pass.splitTone =
        split.Active != 0 && (split.HighlightsSaturation != 0 || split.ShadowsSaturation != 0);
    const bool toneCurves = params.HasToneCurve() != 0;
    pass.contrast = (ex.Contrast != 0 && exposureOn) || pass.localContrast;
    const int postCropVignette = params.PostCropVignette->Active != 0 &&
                                 params.PostCropVignette->Strength != 0 && outputHalf;
    const int clarity =
        ((ex.ClarityStrength != 0 && exposureOn) || AnyTuningList(params, kClarityAmount)) &&
        outputHalf;
    const int softFocus =
        params.SoftFocus->Active != 0 && params.SoftFocus->Strength != 0 && outputHalf;
    // Each of the three already requires outputHalf, so a pass of the camera half alone is never
    // tuned.
    pass.postTuning = postCropVignette || clarity || softFocus;

    if (pass.lighting) {
        pass.levelFirst = lightingBaseFirst.Get();
        pass.levelSecond = lightingBaseSecond.Get();
        // The order of these tests matters: the bit depths are read only after PlaceLevelImages
        // has accepted the pair.
        if (!PlaceLevelImages(lightingBaseFirst, lightingBaseSecond, region, H, pass.firstPlacement,
                              pass.secondPlacement) ||
            lightingBaseFirst->GetBitCount() != 8 || lightingBaseSecond->GetBitCount() != 8) {
            LogError("develop", "colour: the lighting step has no level images for the region");
            return CDIBPtr();
        }
    }

    // From here on the processor's tables are brought up to date.
    std::array<double, 256> brightening{};
    // True whenever pass.lighting is, so Lighting can count on gain and darkening being filled.
    const bool curves = LightCurvesNeeded(params);
    if (curves) {
        if (params.HasLightingAdjustment() != 0) {
            // Has to come before the rows: when the destination is the source itself, rendering
            // replaces the pixels handed over here.
            UpdateLightCurve(source, params);
        } else {
            LightCurve.ResetBrighteningCurve();
            LightCurve.ResetDarkeningCurve();
        }
        LightCurve.GetBrighteningCurve(brightening.data());
        LightCurve.GetDarkeningCurve(pass.darkening.data());
        pass.gain = BuildLevelGainLut(brightening.data(), 1);
        if (!pass.gain) {
            LogError("develop", "colour: no memory for the lighting gain table");
            return CDIBPtr();
        }
    }
    // Has to succeed before the table pointers are taken below. Null curves stand for a render
    // that needs none.
    if (!ColorState.Prepare(params, RenderRequest, curves ? brightening.data() : nullptr,
                            curves ? pass.darkening.data() : nullptr,
                            params.HasLightingAdjustment() != 0, kMax, kLevels)) {
        LogError("develop", "colour: the colour state could not be prepared");
        return CDIBPtr();
    }
    // Once this turns false the later tests short-circuit, so only the first missing table is
    // logged.
    bool tables = true;
    for (int c = 0; c < 4; ++c) {
        pass.exposure[c] = ColorState.ExposureTable(c);
        pass.localExposureTables[c] = ColorState.LocalExposureTable(c);
        // A pass-through copies the source words, so it can do without the exposure tables.
        if (!passThrough)
            tables =
                tables && (pass.localExposure ? Have(pass.localExposureTables[c], "local exposure")
                                              : Have(pass.exposure[c], "exposure"));
    }
    pass.highlightTable = ColorState.HighlightTable();
    pass.fill = ColorState.FillTable();
    pass.localFillTable = ColorState.LocalFillTable();
    pass.workingEncode = ColorState.WorkingEncodeTable();
    pass.workingDecode = ColorState.WorkingDecodeTable();
    pass.outputEncode = ColorState.OutputEncodeTable();
    pass.brightenGain = ColorState.BrightenGain();
    pass.darkenGain = ColorState.DarkenGain();
    pass.darkenOffset = ColorState.DarkenOffset();
    pass.globalContrast = ColorState.GlobalContrast();
    pass.localContrastTable = ColorState.LocalContrast();
    // Without valid curves cameraCurve stays null, and CameraHalf leaves that step out.
    if (RenderRequest.CameraCurvesValid != 0) {
        pass.cameraCurve = ColorState.CameraCurveTable();
        tables = tables && Have(pass.cameraCurve, "camera curve");
    }
    if (cameraHalf) {
        if (pass.highlight > 0)
            tables = tables && Have(pass.highlightTable, "highlight");
        if (pass.localFill)
            tables = tables && Have(pass.localFillTable, "local fill");
        else if (pass.fillAmount > 0)
            tables = tables && Have(pass.fill, "fill");
        if (pass.lighting)
            tables = tables && Have(pass.brightenGain, "lighting gain");
    }
    if (outputHalf) {
        if (pass.lighting && pass.responseCurves)
            tables = tables && Have(pass.darkenGain, "darkening") &&
                     Have(pass.darkenOffset, "darkening offset");
        // The global contrast table is not demanded, because Contrast returns early when it is
        // null.
        if (pass.localContrast)
            tables = tables && Have(pass.localContrastTable, "local contrast");
    }
    if (!tables)
        return CDIBPtr();
    const dng_matrix& k = ColorState.CameraToWorking();
    // The limits allow for a smaller matrix; entries it does not supply keep the zeros they
    // started with.
    for (std::uint32_t r = 0; r < 3 && r < k.Rows(); ++r)
        for (std::uint32_t c = 0; c < 4 && c < k.Cols(); ++c)
            pass.cameraToWorking[r][c] = k[r][c];
    // With three planes the fourth source word carries no colour, and the zero column keeps it out
    // of the matrix result.
    if (RenderRequest.RawInfo.PlaneCount == 3)
        for (auto& row : pass.cameraToWorking)
            row[3] = 0.0;
    const dng_matrix& o = ColorState.WorkingToOutput();
    for (std::uint32_t r = 0; r < 3 && r < o.Rows(); ++r)
        for (std::uint32_t c = 0; c < 3 && c < o.Cols(); ++c)
            pass.workingToOutput[r][c] = float(o[r][c]);
    // Scales the highlight curve's value at white back to full scale: if the curve gave 52428
    // there, the factor would be 1.25.
    pass.highlightNorm = kMax / ColorState.HighlightCurve(kMax, pass.highlight);

    if (pass.colorProcessor) {
        CAdvancedColorProcessorParams cp = ColorProcessorParams(params, saturation, vibrance);
        // In this mode the masks take no part. The switch has to be cleared before Prepare and
        // before the masks are collected, since both read it.
        if (cp.mode == 2)
            pass.localSaturation = false;
        if (!AdvancedColorProcessor->Prepare(cp, 1, 0, pass.localSaturation ? 1 : 0)) {
            LogError("develop", "colour: the colour processor could not be prepared");
            return CDIBPtr();
        }
        pass.processor = AdvancedColorProcessor.get();
        pass.colorTables = cp.mode != 0;
    }
    if (pass.crossProcess)
        pass.cross = BuildCrossProcessTables(kMax, true);
    if (pass.splitTone)
        FillSplitTone(pass, split);
    if (toneCurves) {
        // The table outlives the call and is rebuilt only when the curves differ from those in
        // LastParams.
        if (params.ToneCurves->IsEqual(*LastParams->ToneCurves) == 0)
            ToneCurveTable.reset();
        if (!ToneCurveTable) {
            ToneCurveTable = std::make_unique<std::uint16_t[]>(3 * std::size_t(kLevels));
            const DevelopCurves& t = *params.ToneCurves;
            if (BuildChannelToneCurves(
                    ToneCurveTable.get(), t.RGB.NodeCount, t.RGB.NodesX.data(), t.RGB.NodesY.data(),
                    t.RGB.Gamma, t.R.NodeCount, t.R.NodesX.data(), t.R.NodesY.data(), t.R.Gamma,
                    t.G.NodeCount, t.G.NodesX.data(), t.G.NodesY.data(), t.G.Gamma, t.B.NodeCount,
                    t.B.NodesX.data(), t.B.NodesY.data(), t.B.Gamma, kLevels, 0) == 0) {
                // An unfilled table is never read: the curves are left out.
                LogWarning("develop", "colour: the tone curves could not be built; left out");
                // Left in place, the failed table would be non-null and the next call with the
                // same curves would take it as ready.
                ToneCurveTable.reset();
            }
        }
        pass.toneCurves = ToneCurveTable.get();
    }
    if (pass.localExposure)
        pass.exposureMasks = CollectMaskSets<double>(params, kExposureAmount, kExposureCollectors);
    if (pass.localFill)
        pass.fillMasks = CollectMaskSets<double>(params, kFillLightAmount, kFillCollectors);
    if (pass.localContrast)
        pass.contrastMasks =
            CollectMaskSets<std::int32_t>(params, kContrastAmount, kContrastCollectors);
    if (pass.localSaturation)
        pass.saturationMasks =
            CollectMaskSets<std::int32_t>(params, kSaturationAmount, kSaturationCollectors);
    pass.maskColumns.resize(std::size_t(pass.width));
    // Worked out once for all rows. Rounding can land one past the mask, which AddMasks holds
    // back: source column 99 at a scale of 2 gives 50 in a mask 50 wide.
    for (int x = 0; x < pass.width; ++x)
        pass.maskColumns[std::size_t(x)] =
            int(std::lround(float(region.left + x) / float(pass.maskScale)));

    // The pass.
    ComposeVectorTables(pass);
    pass.progress = &params;
    // Has to be taken on this thread, because ReportRow compares against it to decide who may call
    // the callback.
    pass.caller = std::this_thread::get_id();
    rfpar::ForRanges(0, pass.height, 8,
                     [&](int first, int last) { RenderColorRows(pass, first, last); });
    // A stopped pass leaves the destination partly rendered, so it is not returned. When rendering
    // over the source, the rows already done have replaced the source's own.
    if (pass.cancelled.load() != 0) {
        LogInfo("develop", "colour: cancelled");
        return CDIBPtr();
    }

    if (pass.postTuning) {
        // The settings below are assigned after the general fill, so they win over whatever it put
        // there.
        CDevelopTuningPartIIIParams tuning;
        FillTuningPartIIIParams(*this, tuning, params, postCropVignette, clarity, softFocus);
        // Two hundredths of the full source's diagonal, not the region's, so the radius stays the
        // same for every region of a picture: 6000 x 4000 gives about 144. Tiny pictures still get
        // 1.
        const double radius = std::max(1.0, std::sqrt(double(W) * W + double(H) * H) * 0.02);
        tuning.clarityRadius = int(std::lround(radius));
        tuning.clipAdjust = 0;
        tuning.clipLow = 255;
        tuning.clipHigh = 65280;
        tuning.useLocalAdjustments = 0;
        // The filter receives here the conversion that OutputHalf left out.
        if (pass.workingDecode) {
            tuning.colorMatrix = ColorState.WorkingToOutput();
            tuning.curveTypeA = ColorState.WorkingDecodeCode();
            tuning.curveTypeB = ColorState.OutputTransferCode();
        }
        tuning.imageSize = SIZE{W, H};
        tuning.regionRect = region;
        tuning.vignetteRect = region;
        // The tuning reports at the end of this stage's share.
        tuning.progressFrom = params.progressTo;
        tuning.progressTo = params.progressTo;
        CDevelopTuningPartIII filter;
        CDIBPtr tuned = filter.Run(destination, tuning);
        if (!tuned) {
            LogError("develop", "colour: clarity, soft focus or the vignette failed");
            return CDIBPtr();
        }
        destination = tuned;
    }
    // Set after the tuning, which may have put another image in the destination's place.
    if (pass.defringe)
        destination->AddProcessingFlags(kDefringed);
    return destination;
}
