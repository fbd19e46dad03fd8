// The develop processor's lighting curves and the histograms of pictures that are not RAW.
#include "develop/DevelopProcessor.h"
#include "develop/ToneTableBuilders.h"
#include "imaging/DIB.h"
#include "imaging/PixelFormat.h"
#include "imaging/PixelRotation.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Upper bound on the point count taken from the settings. A NumEQPoints of 20 is cut to 16, and
// the argument 150.0 / n then becomes 9.375; a negative count becomes 0.
constexpr int kEQPointLimit = 16;

// The source's channel values through exposure and white balance, one table per channel.
struct ChannelTables {
    // Indexed by the stored channel value, with results in the same range: 256 entries up to 255,
    // or 65536 entries up to 65535.
    std::vector<std::uint16_t> red, green, blue;
};

// Works out every possible input level once, so the pixel loop only does lookups. With exposure
// off and a multiplier of 2, the 8-bit level 100 becomes floor(200.5) = 200, while level 200 would
// give 400 and is held at 255.
ChannelTables BuildChannelTables(const CDIBPtr& source, const CDevelopParams& params) {
    const bool sixteen = source->GetBitCount() == 16 || source->GetBitCount() == 64;
    const int levels = sixteen ? 65536 : 256;
    const double h = levels - 1;
    double m[3];
    ComputeWhiteBalanceMultipliers(params, m[0], m[1], m[2]);
    const double exposure = std::pow(2.0, params.Exposure->Exposure);
    // An exposure of 0 stops gives a factor of 1.0 and skips the log curve, just as an inactive
    // group does.
    const bool exposed = params.Exposure->Active != 0 && exposure != 1.0;
    const RGBQUAD* palette = source->GetBitCount() == 8 ? source->GetPalette() : nullptr;
    const int paletteSize = palette ? source->GetPaletteSize() : 0;
    ChannelTables t;
    std::vector<std::uint16_t>* tables[3] = {&t.red, &t.green, &t.blue};
    for (auto* table : tables)
        table->resize(std::size_t(levels));
    for (int i = 0; i < levels; ++i) {
        // For a palette picture the index stands for the green value of its entry. Indices past
        // the end of the palette count as the grey level of the same number, so the palette is
        // never read out of bounds.
        double v = (i < paletteSize ? palette[i].rgbGreen : i) / h;
        if (exposed)
            v = LogCurveValue(v, exposure);
        // The clamp comes before the cast because converting a double outside the range of
        // uint16_t is undefined.
        for (int c = 0; c < 3; ++c)
            (*tables[c])[std::size_t(i)] =
                std::uint16_t(std::clamp(std::floor(h * v * m[c] + 0.5), 0.0, h));
    }
    return t;
}

// What the RAW gathering reads per pixel: the camera data through the exposure tables, the
// clip level, the camera-to-working matrix, the working encode table and the camera curve.
struct CameraHistogramInput {
    // These three are borrowed pointers. The handles in GatherLightCurveHistograms keep the images
    // alive until all rows are counted.
    const CDIB* image = nullptr;
    const CDIB* darkenBase = nullptr;
    const CDIB* brightenBase = nullptr;
    int planes = 3;
    // Ceiling for the values that come out of the exposure tables, so it already includes the
    // exposure factor.
    std::int64_t clip = 65535;
    // Has to be set for all four planes as soon as planes is above 1, since the row loop reads all
    // four whatever the real plane count is.
    const std::uint16_t* exposure[4] = {};
    // Starts at zero, so a matrix column that is not filled in adds nothing to the sum.
    double k[3][4] = {};
    // Null means the matrix result goes into the camera curve without encoding.
    const std::int32_t* encode = nullptr;
    const std::uint16_t* curve = nullptr; // planes R, G, B, 65536 apart
};

// The counts of rows [first, last) into scratch: rows 0-255 the darkening histogram (first
// level map, the largest byte), rows 256-511 the brightening one (second level map, each byte).
void LightCurveHistogramRows(const CameraHistogramInput& in, int first, int last,
                             std::int32_t* scratch) {
    constexpr int kLevels = 65536;
    const int width = in.image->GetWidth();
    std::int32_t* darken = scratch;
    // Both histograms share one buffer; GatherLightCurveHistograms allocates and later splits it
    // with the same offset.
    std::int32_t* brighten = scratch + CDevelopProcessor::kHistogramEntries;
    for (int y = first; y < last; ++y) {
        const WORD* row = reinterpret_cast<const WORD*>(in.image->GetRow(y));
        const BYTE* a = in.darkenBase->GetRow(y);
        const BYTE* b = in.brightenBase->GetRow(y);
        for (int x = 0; x < width; ++x) {
            const WORD* c = row + 4 * x;
            int bytes[3];
            if (in.planes == 1) {
                // Single-plane data skips exposure, matrix and curve: the top byte of the stored
                // value is counted for all three channels, so 0x8040 counts as 128.
                bytes[0] = bytes[1] = bytes[2] = c[0] >> 8;
            } else {
                double u[4];
                for (int j = 0; j < 4; ++j)
                    u[j] = double(std::min<std::int64_t>(in.clip, in.exposure[j][c[j]]));
                for (int ch = 0; ch < 3; ++ch) {
                    const double v = in.k[ch][0] * u[0] + in.k[ch][1] * u[1] + in.k[ch][2] * u[2] +
                                     in.k[ch][3] * u[3];
                    // Negative and too large matrix results are pulled into 0 to 65535 here,
                    // because the value is used as a table index next.
                    int w = int(std::clamp(std::trunc(v), 0.0, 65535.0));
                    // Without this clamp an encoded value outside the range would read from a
                    // neighbouring channel's plane of the curve.
                    if (in.encode)
                        w = std::clamp(in.encode[w], 0, kLevels - 1);
                    bytes[ch] = in.curve[std::size_t(ch) * kLevels + std::size_t(w)] >> 8;
                }
            }
            // The level map byte picks the row and the pixel's byte the column. With level 10 in
            // both maps and bytes 50, 60, 40, the darkening entry 10 * 256 + 60 = 2620 goes up by
            // one, and brightening entries 2610, 2620 and 2600 by one each.
            ++darken[a[x] * 256 + std::max({bytes[0], bytes[1], bytes[2]})];
            std::int32_t* brightRow = brighten + b[x] * 256;
            ++brightRow[bytes[0]];
            ++brightRow[bytes[1]];
            ++brightRow[bytes[2]];
        }
    }
}

} // namespace

// Curves stored in the settings win over Mode. The picture is looked at for Mode 2 only; the other
// modes work from the settings alone.
bool CDevelopProcessor::UpdateLightCurve(const CDIBPtr& source, const CDevelopParams& params) {
    const DevelopLighting& l = *params.Lighting;
    if (l.CurvesValid != 0) {
        LightCurve.SetBrighteningCurve(l.BrighteningCurve.data());
        LightCurve.SetDarkeningCurve(l.DarkeningCurve.data());
        return true;
    }
    switch (l.Mode) {
    case 0:
        return LightCurve.ComputeSimpleCurves(l.Shadows, l.Midtones, l.Highlights);
    case 1: {
        LightCurve.ResetBrighteningCurve();
        LightCurve.ResetDarkeningCurve();
        // Without points there is nothing to add (and 150 / 0 to avoid): both curves stay 1.
        const int n = std::clamp(l.NumEQPoints, 0, kEQPointLimit);
        if (n > 0)
            LightCurve.ComputeEqualizerCurves(n, l.BrighteningEQPoints.data(),
                                              l.DarkeningEQPoints.data(), 0, 150.0 / n, 3.5, 1.5);
        return true;
    }
    case 2:
        // Leaves before either curve is touched, so a failed count keeps the previous curves.
        if (!EnsureLightCurveHistograms(source, params))
            return false;
        // These calls are given no counts; they depend on SetHistograms having been called on
        // LightCurve when the histograms were made.
        LightCurve.ComputeAutoBrighteningCurve(l.BrighteningComp, 0.001, l.BrighteningAmp);
        LightCurve.ComputeAutoDarkeningCurve(l.DarkeningComp, 0.01, l.DarkeningAmp);
        return true;
    default:
        return false;
    }
}

// The ready flag is set as the last step of a successful count, so a failed attempt is tried again
// on the next call. Once it is set, neither source nor params is compared with what was counted,
// which fits a processor that serves one develop.
bool CDevelopProcessor::EnsureLightCurveHistograms(const CDIBPtr& source,
                                                   const CDevelopParams& params) {
    if (LightCurveHistogramsReady != 0)
        return true;
    if (RenderRequest.IsRaw != 0)
        return GatherLightCurveHistograms(source, params);
    return BuildLightCurveHistograms(source, params);
}

// Needs the level maps to be in the local-contrast filter already. Every refusal comes before the
// stored counts are changed.
bool CDevelopProcessor::BuildLightCurveHistograms(const CDIBPtr& source,
                                                  const CDevelopParams& params) {
    const CDIBPtr darkenBase = LocalContrastFilter.GetBlackLevelMap();
    const CDIBPtr brightenBase = LocalContrastFilter.GetWhiteLevelMap();
    if (!source || !darkenBase || !brightenBase || !darkenBase->HasSameSize(source) ||
        !brightenBase->HasSameSize(source) || darkenBase->GetBitCount() != 8 ||
        brightenBase->GetBitCount() != 8) {
        LogError("develop", "light curve histograms: no level maps of the picture's size");
        return false;
    }
    const int bits = source->GetBitCount();
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32 && bits != 64) {
        LogError("develop", "light curve histograms: %d bits per pixel not counted", bits);
        return false;
    }
    const ChannelTables tables = BuildChannelTables(source, params);
    const int width = source->GetWidth();
    const int height = source->GetHeight();
    // Brings 16-bit channels down to a byte, 65535 >> 8 = 255, so the column stays inside its row
    // of 256.
    const int shift = bits == 16 || bits == 64 ? 8 : 0;

    // Each part of the pool counts its own rows into its own pair of histograms.
    const int parts = std::max(1, std::min(rfpar::ThreadCount(), height));
    // Separate counts per part let the threads add without locks; they are summed after the pool
    // is done.
    std::vector<std::vector<std::int32_t>> brighten(static_cast<std::size_t>(parts));
    std::vector<std::vector<std::int32_t>> darken(static_cast<std::size_t>(parts));
    rfpar::ForEachPart(parts, [&](int part) {
        std::vector<std::int32_t>& b = brighten[std::size_t(part)];
        std::vector<std::int32_t>& d = darken[std::size_t(part)];
        b.assign(std::size_t(kHistogramEntries), 0);
        d.assign(std::size_t(kHistogramEntries), 0);
        // Neighbouring parts share a boundary, so no row is missed or counted twice: 10 rows in 4
        // parts split at 0, 2, 5, 7 and 10. The 64-bit product keeps a tall picture from
        // overflowing.
        const int first = int(std::int64_t(height) * part / parts);
        const int last = int(std::int64_t(height) * (part + 1) / parts);
        for (int y = first; y < last; ++y) {
            const BYTE* row = source->GetRow(y);
            const BYTE* d1 = darkenBase->GetRow(y);
            const BYTE* d2 = brightenBase->GetRow(y);
            for (int x = 0; x < width; ++x) {
                int r, g, bl;
                switch (bits) {
                case 8:
                    // The raw palette index is the right key here, because BuildChannelTables has
                    // already resolved the palette.
                    r = g = bl = tables.blue[row[x]];
                    break;
                case 16:
                    r = g = bl = tables.blue[reinterpret_cast<const WORD*>(row)[x]];
                    break;
                case 64: {
                    // Channels are stored R, G, B in 64-bit pictures but B, G, R in the 24-bit and
                    // 32-bit ones below; the fourth channel is not counted.
                    const WORD* p = reinterpret_cast<const WORD*>(row) + 4 * x;
                    r = tables.red[p[0]];
                    g = tables.green[p[1]];
                    bl = tables.blue[p[2]];
                    break;
                }
                default: {
                    const BYTE* p = row + x * (bits / 8);
                    bl = tables.blue[p[0]];
                    g = tables.green[p[1]];
                    r = tables.red[p[2]];
                    break;
                }
                }
                r >>= shift;
                g >>= shift;
                bl >>= shift;
                // Weighted by 3 to match the three brightening counts, so both histograms sum to 3
                // x width x height.
                d[std::size_t(d1[x] * 256 + std::max({r, g, bl}))] += 3;
                std::int32_t* brightRow = b.data() + d2[x] * 256;
                ++brightRow[r];
                ++brightRow[g];
                ++brightRow[bl];
            }
        }
    });
    std::int32_t* brightSum = LightCurveHistograms[0].get();
    std::int32_t* darkSum = LightCurveHistograms[1].get();
    // The sums below add to what is there, so the member arrays have to be cleared first.
    std::fill_n(brightSum, kHistogramEntries, 0);
    std::fill_n(darkSum, kHistogramEntries, 0);
    for (int part = 0; part < parts; ++part)
        for (int i = 0; i < kHistogramEntries; ++i) {
            brightSum[i] += brighten[std::size_t(part)][std::size_t(i)];
            darkSum[i] += darken[std::size_t(part)][std::size_t(i)];
        }
    LightCurve.SetHistograms(brightSum, darkSum);
    *HistogramParams = params;
    LightCurveHistogramsReady = 1;
    return true;
}

bool CDevelopProcessor::GatherLightCurveHistograms(const CDIBPtr& image,
                                                   const CDevelopParams& settings) {
    const CDIBPtr darkenBase = LocalContrastFilter.GetBlackLevelMap();
    const CDIBPtr brightenBase = LocalContrastFilter.GetWhiteLevelMap();
    if (!image || image->GetBitCount() != 64 || !darkenBase || !brightenBase ||
        !darkenBase->HasSameSize(image) || !brightenBase->HasSameSize(image) ||
        darkenBase->GetBitCount() != 8 || brightenBase->GetBitCount() != 8) {
        LogError("develop", "light curve histograms: no 64-bit camera image with level maps of "
                            "its size");
        return false;
    }
    const DevelopExposure& exposure = *settings.Exposure;
    const CRAWRenderParams& render = RenderRequest.RawInfo.RenderParams;
    const double e = (exposure.Active != 0 ? std::exp2(exposure.Exposure) : 1.0) *
                     GetBaselineExposureFactor(settings, render);
    const double w = std::floor(GetEffectiveWhiteLevel(settings, render, RenderRequest));

    // Has to run before the exposure tables, matrix and encode table are fetched from ColorState
    // below.
    if (!ColorState.BuildCameraColor(settings, RenderRequest, 65535)) {
        LogError("develop", "light curve histograms: no camera colour transform");
        return false;
    }
    ColorState.BuildCameraCurveTable(settings, RenderRequest);

    CameraHistogramInput in;
    in.image = image.Get();
    in.darkenBase = darkenBase.Get();
    in.brightenBase = brightenBase.Get();
    in.planes = std::clamp(RenderRequest.RawInfo.PlaneCount, 1, 4);
    // White level after exposure. A level of 60000 with a factor of 0.5 clips at 30000; with a
    // factor of 2 it is 120000, above any 16-bit table value, so nothing is clipped.
    in.clip = std::int64_t(std::floor(w * e));
    for (int j = 0; j < 4; ++j)
        in.exposure[j] = ColorState.ExposureTable(j);
    // The matrix has a column per camera plane; a fourth plane of a three-plane camera counts 0.
    const dng_matrix& k = ColorState.CameraToWorking();
    // Bounded by the matrix's own size as well as by 3 x 4, so a smaller matrix leaves zeros in k.
    for (std::uint32_t r = 0; r < 3 && r < k.Rows(); ++r)
        for (std::uint32_t c = 0; c < 4 && c < k.Cols() && int(c) < in.planes; ++c)
            in.k[r][c] = k[r][c];
    if (settings.BrightnessContrastCurves->UseLegacyCameraCurve == 0)
        in.encode = ColorState.WorkingEncodeTable();
    in.curve = ColorState.CameraCurveTable();
    // Single-plane data never reads these tables, so their absence is refused only for more
    // planes.
    if (in.planes > 1 &&
        (!in.exposure[0] || !in.exposure[1] || !in.exposure[2] || !in.exposure[3] || !in.curve)) {
        LogError("develop", "light curve histograms: the camera exposure tables are not built");
        return false;
    }

    const int height = image->GetHeight();
    const int parts = std::max(1, std::min(rfpar::ThreadCount(), height));
    std::vector<std::vector<std::int32_t>> scratch(static_cast<std::size_t>(parts));
    rfpar::ForEachPart(parts, [&](int part) {
        std::vector<std::int32_t>& counts = scratch[std::size_t(part)];
        // Room for both histograms in one block, darkening first and brightening second.
        counts.assign(2 * std::size_t(kHistogramEntries), 0);
        LightCurveHistogramRows(in, int(std::int64_t(height) * part / parts),
                                int(std::int64_t(height) * (part + 1) / parts), counts.data());
    });
    std::int32_t* brightSum = LightCurveHistograms[0].get();
    std::int32_t* darkSum = LightCurveHistograms[1].get();
    std::fill_n(brightSum, kHistogramEntries, 0);
    std::fill_n(darkSum, kHistogramEntries, 0);
    for (const std::vector<std::int32_t>& counts : scratch)
        for (int i = 0; i < kHistogramEntries; ++i) {
            // The block order is the reverse of LightCurveHistograms, where slot 0 is brightening.
            darkSum[i] += counts[std::size_t(i)];
            brightSum[i] += counts[std::size_t(kHistogramEntries + i)];
        }
    LightCurve.SetHistograms(brightSum, darkSum);
    *HistogramParams = settings;
    LightCurveHistogramsReady = 1;
    return true;
}
