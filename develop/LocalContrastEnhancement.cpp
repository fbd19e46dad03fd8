/*
 * Keeps one pair of level maps and recomputes it when the image or a parameter has changed or the
 * cache is not kept. ComputeLocalLevels tests the stored parameters and key, has
 * ComputeLocalLevelMaps fill two new grey images, and stores these as members only on success;
 * Gather then takes figures from them. BuildLevelGainLut stands apart and uses none of this state.
 */
#include "develop/LocalContrastEnhancement.h"

#include "develop/LocalLevels.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelFormat.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <new>

CLocalContrastEnhancement::CLocalContrastEnhancement() {
    supportedFormats = {PF_GRAY8, PF_GRAY16, PF_BGR24, PF_BGRA32, PF_RGBA64};
}

CLocalContrastEnhancement::~CLocalContrastEnhancement() {
    ReleaseMaps();
}

void CLocalContrastEnhancement::SetKeepCache(int keep) {
    m_keepCache = keep != 0 ? 1 : 0;
    if (!m_keepCache)
        ReleaseCache();
}

void CLocalContrastEnhancement::ReleaseMaps() {
    m_blackMap.Reset();
    m_whiteMap.Reset();
    m_mapsSource.Reset();
}

void CLocalContrastEnhancement::ReleaseCache() {
    ReleaseMaps();
    // Zeros mean that no key belongs to the maps, which the keyless test in ComputeLocalLevels
    // relies on.
    m_mapsKey[0] = m_mapsKey[1] = 0;
}

CDIBPtr CLocalContrastEnhancement::Apply(const CDIBPtr& in, CFilterParams& params) {
    if (!in)
        return {};
    const int radius = std::min(in->GetWidth(), in->GetHeight()) / 2;
    if (!ComputeLocalLevels(in, radius, radius, 0, 2, 0, params.progress, params.progressUser,
                            float(params.progressFrom), float(params.progressTo), nullptr))
        return {};
    return in;
}

int CLocalContrastEnhancement::ComputeLocalLevels(CDIBPtr image, int whiteRadius, int blackRadius,
                                                  int basis, int filterKind, int /*normalise*/,
                                                  ImageProgressCallback progress, void* user,
                                                  float progressStart, float progressEnd,
                                                  const std::int32_t* key) {
    if (!image)
        return 0;
    const int width = image->GetWidth();
    const int height = image->GetHeight();
    const bool sameParameters = whiteRadius == m_whiteRadius && blackRadius == m_blackRadius &&
                                basis == m_basis && filterKind == m_filterKind;
    // With a key only the two numbers are compared, not the image or its size, so a caller must
    // change the key whenever the picture changes. Without one the maps must have been made
    // keyless from this same image. The white map is read without a test of its own because both
    // maps are set and released together.
    const bool sameImage =
        key != nullptr
            ? key[0] == m_mapsKey[0] && key[1] == m_mapsKey[1]
            : m_mapsKey[0] == 0 && m_mapsKey[1] == 0 && m_mapsSource.IsSame(image) && m_blackMap &&
                  m_blackMap->GetWidth() == width && m_blackMap->GetHeight() == height &&
                  m_whiteMap->GetWidth() == width && m_whiteMap->GetHeight() == height;
    if (m_keepCache && m_blackMap && m_whiteMap && sameParameters && sameImage)
        return 1;

    // The old maps go first, so this object never holds them beside the new ones, and a failure
    // below leaves no maps and a zero key.
    ReleaseCache();
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    CDIBPtr black = factory ? factory->GetGrayDIB(width, height, nullptr) : CDIBPtr();
    CDIBPtr white = black ? factory->GetGrayDIB(width, height, nullptr) : CDIBPtr();
    m_whiteRadius = whiteRadius;
    m_blackRadius = blackRadius;
    m_basis = basis;
    m_filterKind = filterKind;
    if (!black || !white) {
        LogWarning("develop", "local levels of a %dx%d image: no memory for the maps", width,
                   height);
        return 0;
    }
    // Kept because the call below takes image by move, while the keyless test needs to know which
    // image was used.
    const CDIBPtr source = image;
    if (!ComputeLocalLevelMaps(std::move(image), black->GetBits(), white->GetBits(), blackRadius,
                               whiteRadius, basis, filterKind, progress, user, progressStart,
                               progressEnd))
        return 0;
    m_blackMap = std::move(black);
    m_whiteMap = std::move(white);
    m_mapsSource = source;
    if (key != nullptr) {
        m_mapsKey[0] = key[0];
        m_mapsKey[1] = key[1];
    }
    // Runs on a new computation only; reused maps keep the figures gathered earlier.
    Gather();
    return 1;
}

void CLocalContrastEnhancement::Gather() {
    if (!m_collectStatistics && !m_collectOutputHistogram)
        return;
    const CDIBPtr maps[2] = {m_blackMap, m_whiteMap};
    for (std::size_t m = 0; m < 2; ++m) {
        std::array<int, 256> counts{};
        const CDIB& map = maps[m].Deref();
        for (int y = 0; y < map.GetHeight(); ++y) {
            const BYTE* row = map.GetRow(y);
            for (int x = 0; x < map.GetWidth(); ++x)
                ++counts[row[x]];
        }
        if (m_collectOutputHistogram)
            m_histograms[m] = counts;
        if (!m_collectStatistics)
            continue;
        if (!m_statistics[m])
            m_statistics[m].reset(new (std::nothrow) double[256]);
        if (!m_statistics[m])
            continue;
        const double pixels = double(map.GetWidth()) * map.GetHeight();
        double below = 0;
        // A running sum over the counts: four pixels of 0, 0, 10 and 255 give 0.5 at level 0, 0.75
        // at level 10 and 1 at level 255.
        for (int i = 0; i < 256; ++i) {
            below += counts[std::size_t(i)];
            m_statistics[m][i] = below / pixels;
        }
    }
}

std::unique_ptr<float[]> BuildLevelGainLut(const double gains[256], int is16) {
    std::unique_ptr<float[]> table(new (std::nothrow) float[256 * 256]);
    if (!table)
        return nullptr;
    const float ln50 = std::log(50.0f);
    // Each i fills its own column of the table, so parallel parts never write the same entry.
    rfpar::ForEach(0, 256, 16, [&](int i) {
        const float level = float(i) / 255.0f;
        const float linear = (std::pow(50.0f, level * level * level) - 1.0f) / 49.0f;
        for (int j = 0; j < 256; ++j) {
            const float g = float(gains[j]);
            const float x = 49.0f * g * g * g;
            // A gain of 1 undoes the curve above and gives back i itself, or 1 with is16. Level 0
            // has the logarithm of 1, so its entry is 0 and needs no division.
            float entry = 255.0f * std::cbrt(std::log(1.0f + linear * x) / ln50);
            if (is16 && i >= 1)
                entry /= float(i);
            table[std::size_t(j) * 256 + std::size_t(i)] = entry;
        }
    });
    return table;
}
