// CPyramidNoiseRemoval (kind 37): removes noise level by level on Laplacian pyramids. A colour
// image is split into Y, Cb and Cr planes, each with its own pyramid; on the way back up every
// band-pass level is cored, and the restored low-pass level is optionally blended with its 5 x 5
// hybrid median and smoothed by a range-weighted (edge-preserving) average. Luma and chroma have
// their own per-level settings, scaled by four gains and by the working resolution. Built only by
// the kind table. Below a resolution of 0.125 the result is the input handle itself: it aliases
// the caller's image, so a caller that writes into the result writes into its input.
#pragma once

#include "imaging/ImageFilter.h"

#include <array>
#include <memory>
#include <tuple>
#include <vector>

// One pyramid level's settings; a record of zeros asks for nothing.
struct CNoiseLevelParams {
    double blend = 0;           // weight 0 .. 1 of the processed value against the input
    double coringThreshold = 0; // in 8-bit sample units
    double medianBlend = 0;     // weight 0 .. 1 of the 5 x 5 hybrid median
    double reserved = 0;
    double rangeSigma = 0; // width of the range weight, a fraction of the sample range
    int radius = 0;        // of the round smoothing window
    int passes = 0;        // 0: the level is only cored

    auto Fields() const {
        return std::tie(blend, coringThreshold, medianBlend, reserved, rangeSigma, radius, passes);
    }
    bool operator==(const CNoiseLevelParams& o) const { return Fields() == o.Fields(); }
    // Coring, a median blend, or smoothing with both a sigma and a blend.
    bool HasWork() const {
        return coringThreshold > 0 || medianBlend > 0 || (rangeSigma > 0 && blend > 0);
    }
};

// For the record comparison of the framework.
inline bool Same(const CNoiseLevelParams& a, const CNoiseLevelParams& b) {
    return a == b;
}

// Defaults of our choosing: full resolution, unit gains, and no level work.
class CPyramidNoiseRemovalParams : public CFilterParamsOf<CPyramidNoiseRemovalParams> {
public:
    auto Fields() const {
        return std::tie(resolution, lumaStrength, chromaStrength, lumaMix, lumaLevels,
                        chromaLevels);
    }

    double resolution = 1.0; // working size relative to the full image
    double lumaStrength = 1.0;
    double chromaStrength = 1.0;
    double lumaMix = 1.0;
    std::array<CNoiseLevelParams, 4> lumaLevels{};   // level 0 the finest
    std::array<CNoiseLevelParams, 4> chromaLevels{}; // likewise
};

using CNoiseLevelArray = std::array<CNoiseLevelParams, 5>;

// The luma and chroma slot arrays Apply hands to the planes: the records with the gains and the
// resolution shifts applied; `resolution` below 0.125 leaves them as copied and sets skip.
struct CNoiseLevelPlan {
    CNoiseLevelArray luma{};
    CNoiseLevelArray chroma{};
    bool skip = false;
};
CNoiseLevelPlan PlanNoiseLevels(const CPyramidNoiseRemovalParams& params);

class CPyramidNoiseRemoval : public CImageFilter {
public:
    static constexpr int kKind = 37;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8159; }
    // The filtered image; the input handle itself below a resolution of 0.125 or for a bit
    // count other than 8, 16, 24 and 64; empty for another record, an empty input, an image
    // too small for five levels, no memory or a stop request.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
};

// Filters one 8- or 16-bit gray plane through a pyramid of n + 1 levels with settings
// levels[0 .. n-1]. The plane itself when no level has work; with inPlace the plane's pixels are
// worked on, otherwise a copy, so the caller's plane stays unchanged. Empty on failure.
CDIBPtr DenoisePlanePyramid(const CDIBPtr& plane, const CNoiseLevelParams* levels, int n,
                            ImageProgressCallback progress, void* progressUser, double from,
                            double to, int inPlace);
// A 24-bit (8-bit planes) or 64-bit (16-bit planes) image through Y, Cb and Cr pyramids, into
// the input itself with inPlace, else into a new image. Empty on failure.
CDIBPtr DenoiseColorPyramid(const CDIBPtr& image, const CNoiseLevelParams* luma,
                            const CNoiseLevelParams* chroma, int n, ImageProgressCallback progress,
                            void* progressUser, double from, double to, int inPlace);

// Soft coring of a band-pass level: samples within T of the offset shrink to e^2 / T, mixed with
// the input by blend; nothing unless t > 0 and blend > 0.
void CoreBandPassLevel(const CDIBPtr& level, double t, double blend);

// The weights of range smoothing, 12-bit fixed point: mode 0 one table by sample difference,
// mode 1 one such table for every pair of absolute row and column offsets up to the span.
class CRangeWeightTable {
public:
    // Mode 0 with every weight 0; range 255 for 8-bit samples, 65535 for 16-bit.
    explicit CRangeWeightTable(int range);

    // The Cauchy density of scale a / 2 over the normalised difference.
    void FillCauchy(double a);
    // base^(-(i^2 + j^2) / (2 ss^2 span^2) - (d / R)^2 / bs^2), bs and ss at least 1e-6.
    void FillGaussian(double base, double rangeSigma, double spatialSigma, int span);
    // The weighted mean of the masked window of radius r around (x, y), clipped to the plane
    // (rows[y] is row y); the centre sample when no weight is left. mask holds (2r + 1)^2
    // entries, row by row from offset -r. Sums in 64 bits: 16-bit samples overflow 32.
    BYTE FilterSample(const BYTE* const* rows, int x, int y, int width, int height, int radius,
                      const BYTE* mask) const;
    WORD FilterSample(const WORD* const* rows, int x, int y, int width, int height, int radius,
                      const BYTE* mask) const;

    int Mode() const { return m_mode; }
    int Range() const { return m_range; }
    // The weight of difference d (mode 0), or of offsets (i, j) and difference d (mode 1).
    int Weight(int d) const { return m_rangeTable[std::size_t(d + m_range)]; }
    int Weight(int i, int j, int d) const;
    // The weights of differences -R .. R, addressed by the difference: mode 0's table, or mode
    // 1's for offsets (i, j) (null past the span).
    const int* RangeRow() const;
    const int* SpatialRow(int i, int j) const;
    int LargestWeight() const;

private:
    template <class T>
    T Filter(const T* const* rows, int x, int y, int width, int height, int radius,
             const BYTE* mask) const;

    int m_mode = 0;
    int m_range = 0;
    int m_span = 0;
    std::vector<int> m_rangeTable;
    std::vector<int> m_spatialTables; // (span + 1)^2 tables of 2R + 1
};

// Range-weighted smoothing of a plane into another buffer (rows ((width x bits + 31) / 32) x 4
// bytes apart) over a round window; the centre flag keeps or drops the centre sample. False on a
// stop request.
bool RangeWeightedSmooth(int width, int height, const BYTE* source, BYTE* target, double blend,
                         double rangeSigma, double spatialSigma, int radius, int centre,
                         ImageProgressCallback progress, void* progressUser, double from,
                         double to);
bool RangeWeightedSmooth(int width, int height, const WORD* source, WORD* target, double blend,
                         double rangeSigma, double spatialSigma, int radius, int centre,
                         ImageProgressCallback progress, void* progressUser, double from,
                         double to);
