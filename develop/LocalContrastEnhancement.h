// CLocalContrastEnhancement: keeps the black and white level maps of the image being developed,
// computed by the local levels engine, so that the lighting stages of one development reuse
// them; and builds the per-level gain tables those stages look up.
#pragma once

#include "imaging/ImageFilter.h"

#include <array>
#include <cstdint>
#include <memory>

class CLocalContrastEnhancement : public CImageFilter {
public:
    CLocalContrastEnhancement();
    ~CLocalContrastEnhancement() override;

    // Non-zero keeps the maps between calls; 0 also releases them and clears the maps key.
    void SetKeepCache(int keep) override;
    // Computes the maps of the image as the develop processor would for its lighting stages
    // (half the smaller side, luminance) and gives the image back unchanged; the system never
    // runs this object through Run.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;

    // Releases both maps and clears the maps key; the keep-cache flag stays.
    void ReleaseCache();
    void SetCollectStatistics(int collect) { m_collectStatistics = collect; }
    void SetCollectOutputHistogram(int collect) { m_collectOutputHistogram = collect; }

    // Brings both maps up to date for image; 1 when they are valid for it. Reuses the maps when
    // the cache is kept, the four parameters are unchanged and either key equals the maps key
    // or, without a key, the maps were computed from this very image. progress gets (user,
    // percent, 100); key points to two integers or is null.
    int ComputeLocalLevels(CDIBPtr image, int whiteRadius, int blackRadius, int basis,
                           int filterKind, int normalise, ImageProgressCallback progress,
                           void* user, float progressStart, float progressEnd,
                           const std::int32_t* key);

    CDIBPtr GetBlackLevelMap() const { return m_blackMap; }
    CDIBPtr GetWhiteLevelMap() const { return m_whiteMap; }

    // With collect-output-histogram set: the counts of the black (0) and white (1) map values
    // of the last computation.
    const std::array<int, 256>& GetOutputHistogram(int which) const {
        return m_histograms[std::size_t(which != 0)];
    }
    // With collect-statistics set: the share of pixels at or below each level of the black (0)
    // and white (1) map of the last computation; null before.
    const double* GetStatistics(int which) const {
        return m_statistics[std::size_t(which != 0)].get();
    }

private:
    void ReleaseMaps();
    void Gather();

    CDIBPtr m_blackMap;
    CDIBPtr m_whiteMap;
    std::int32_t m_mapsKey[2] = {0, 0};
    int m_whiteRadius = -9999;
    int m_blackRadius = -9999;
    int m_basis = 1;
    int m_filterKind = -1;
    int m_keepCache = 1;
    std::array<std::unique_ptr<double[]>, 2> m_statistics;
    std::array<std::array<int, 256>, 2> m_histograms{};
    int m_collectStatistics = 0;
    int m_collectOutputHistogram = 0;
    // The image the maps were computed from, so that maps without a key serve only it.
    CDIBPtr m_mapsSource;
};

// The per-level gain table: entry [j][i] (index j x 256 + i) is 255 E(g_j^3 c_i), with c_i the
// linear value of level i and E(t) = cbrt(ln(1 + 49 t) / ln 50); with is16 each entry of level
// i >= 1 is divided by i, a gain factor for 16-bit samples. Null when memory is short.
std::unique_ptr<float[]> BuildLevelGainLut(const double gains[256], int is16);
// The tone and colour stage's name for the table of its brightening curve.
inline std::unique_ptr<float[]> BuildLightingGainTable(const double curve[256], int is16) {
    return BuildLevelGainLut(curve, is16);
}
