// CHybridNoiseRemoval (kind 9): removes impulse and fine grain noise with a hybrid median tried
// at up to four radii, the largest first; a sample takes the first median that differs from it
// by less than that radius's tolerance. Colour images are filtered in Y, Cb and Cr through rings
// of converted rows, with separate luma and chroma tolerances. Built only by the kind table; the
// framework may split a tall image into bands, each band seeing its neighbours' rows through the
// overlap.
#pragma once

#include "imaging/ImageFilter.h"

#include <array>
#include <tuple>

// Defaults of our choosing: a window of 10 and tolerances of 0.3.
class CHybridNoiseRemovalParams : public CFilterParamsOf<CHybridNoiseRemovalParams> {
public:
    auto Fields() const { return std::tie(windowSize, lumaTolerance, chromaTolerance); }

    int windowSize = 10;        // the largest window; radii windowSize / 2, / 5, / 9 and 1
    double lumaTolerance = 0.3; // hundreds of 8-bit levels, for gray images and the Y plane
    double chromaTolerance = 0.3;
};

// One step of the radius search: a radius of 0 is skipped.
struct CHybridRadiusStep {
    int radius = 0;
    int tolerance = 0;
};
using CHybridRadiusList = std::array<CHybridRadiusStep, 4>;

class CHybridNoiseRemoval : public CImageFilter {
public:
    static constexpr int kKind = 9;
    CHybridNoiseRemoval() { supportedFormats = {40, 48}; }
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8154; }
    int SupportsBanding() const override { return 1; }
    int UsesSeparateOutput() const override { return 0; }
    int SupportsHighBitDepth(const CFilterParams&) const override { return 0; }
    // windowSize / 2 + 1 rows; one row for a window of 0, whose radius-1 step still runs.
    int GetBandOverlap(int height, const CFilterParams& params) const override;
    // A new image of the input's shape and colour table; empty for another record, no image,
    // an unsupported bit count or a stop request.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;

    // The luma (or chroma) steps of a record for 8-bit samples, or 16-bit (tolerances x 256).
    static CHybridRadiusList BuildRadiusList(const CHybridNoiseRemovalParams& params, bool chroma,
                                             bool sixteenBit);
    // Filters input pixels into output pixels of the same shape by the input's bit count (8, 16,
    // 24 or 64); false for a missing pointer, another bit count or a stop request.
    static bool FilterImage(const BITMAPINFOHEADER* outHeader, BYTE* outPixels,
                            const BITMAPINFOHEADER* inHeader, const BYTE* inPixels,
                            const CHybridNoiseRemovalParams& params);
    // Gray planes, rows ((width x bits + 31) / 32) x 4 bytes apart.
    static bool FilterGray(SIZE size, const BYTE* input, BYTE* output,
                           const CHybridRadiusList& list, ImageProgressCallback progress,
                           void* progressUser, double from, double to);
    static bool FilterGray(SIZE size, const WORD* input, WORD* output,
                           const CHybridRadiusList& list, ImageProgressCallback progress,
                           void* progressUser, double from, double to);
    // 24-bit B, G, R pixels, or 64-bit R, G, B, A samples (the fourth written by the converter).
    static bool FilterColor(SIZE size, const BYTE* input, BYTE* output,
                            const CHybridRadiusList& luma, const CHybridRadiusList& chroma,
                            ImageProgressCallback progress, void* progressUser, double from,
                            double to);
    static bool FilterColor(SIZE size, const WORD* input, WORD* output,
                            const CHybridRadiusList& luma, const CHybridRadiusList& chroma,
                            ImageProgressCallback progress, void* progressUser, double from,
                            double to);
    // The hybrid median of radius R at (x, y), with rows[t] the row y + t for |t| <= R; the
    // sample itself within R of any border.
    static BYTE HybridMedianAt(const BYTE* const* rows, int x, int y, int width, int height,
                               int radius);
    static WORD HybridMedianAt(const WORD* const* rows, int x, int y, int width, int height,
                               int radius);
};
