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

constexpr int kEQPointLimit = 16;

// The source's channel values through exposure and white balance, one table per channel.
struct ChannelTables {
    std::vector<std::uint16_t> red, green, blue;
};

ChannelTables BuildChannelTables(const CDIBPtr& source, const CDevelopParams& params) {
    const bool sixteen = source->GetBitCount() == 16 || source->GetBitCount() == 64;
    const int levels = sixteen ? 65536 : 256;
    const double h = levels - 1;
    double m[3];
    ComputeWhiteBalanceMultipliers(params, m[0], m[1], m[2]);
    const double exposure = std::pow(2.0, params.Exposure->Exposure);
    const bool exposed = params.Exposure->Active != 0 && exposure != 1.0;
    const RGBQUAD* palette = source->GetBitCount() == 8 ? source->GetPalette() : nullptr;
    const int paletteSize = palette ? source->GetPaletteSize() : 0;
    ChannelTables t;
    std::vector<std::uint16_t>* tables[3] = {&t.red, &t.green, &t.blue};
    for (auto* table : tables)
        table->resize(std::size_t(levels));
    for (int i = 0; i < levels; ++i) {
        double v = (i < paletteSize ? palette[i].rgbGreen : i) / h;
        if (exposed)
            v = LogCurveValue(v, exposure);
        for (int c = 0; c < 3; ++c)
            (*tables[c])[std::size_t(i)] =
                std::uint16_t(std::clamp(std::floor(h * v * m[c] + 0.5), 0.0, h));
    }
    return t;
}

} // namespace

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
        if (!EnsureLightCurveHistograms(source, params))
            return false;
        LightCurve.ComputeAutoBrighteningCurve(l.BrighteningComp, 0.001, l.BrighteningAmp);
        LightCurve.ComputeAutoDarkeningCurve(l.DarkeningComp, 0.01, l.DarkeningAmp);
        return true;
    default:
        return false;
    }
}

bool CDevelopProcessor::EnsureLightCurveHistograms(const CDIBPtr& source,
                                                   const CDevelopParams& params) {
    if (LightCurveHistogramsReady != 0)
        return true;
    if (RenderRequest.IsRaw != 0) {
        // Camera data is counted in the camera's colour planes, by the RAW colour rendering's
        // own gathering.
        LogError("develop", "light curve: no histogram gathering for camera RAW data");
        return false;
    }
    return BuildLightCurveHistograms(source, params);
}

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
    const int shift = bits == 16 || bits == 64 ? 8 : 0;

    // Each part of the pool counts its own rows into its own pair of histograms.
    const int parts = std::max(1, std::min(rfpar::ThreadCount(), height));
    std::vector<std::vector<std::int32_t>> brighten(static_cast<std::size_t>(parts));
    std::vector<std::vector<std::int32_t>> darken(static_cast<std::size_t>(parts));
    rfpar::ForEachPart(parts, [&](int part) {
        std::vector<std::int32_t>& b = brighten[std::size_t(part)];
        std::vector<std::int32_t>& d = darken[std::size_t(part)];
        b.assign(std::size_t(kHistogramEntries), 0);
        d.assign(std::size_t(kHistogramEntries), 0);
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
                    r = g = bl = tables.blue[row[x]];
                    break;
                case 16:
                    r = g = bl = tables.blue[reinterpret_cast<const WORD*>(row)[x]];
                    break;
                case 64: {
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
