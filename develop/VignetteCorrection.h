// CVignetteCorrection: brightens (positive strength) or darkens the picture toward its corners
// along a Gaussian falloff, through tone tables, or for linear 16-bit RAW data through a gain.
// The falloff is a cached grey mask of half the full image's height (the other half reads it
// mirrored); 8-bit masks are dithered across the steps of the quantised falloff.
//
// Record (the develop settings' "Vignette" group): radius, strength (-100 .. 100), levelCount
// (the white level of 64-bit images), skipToneTables (linear mode, 64-bit only), regionRect and
// imageSize (the tile within the full image; tile mode when both sides of imageSize are
// positive), the base's progress and in-place flag.
#pragma once

#include "imaging/DevelopFilterParams.h"
#include "imaging/ImageFilter.h"

#include <vector>

class CVignetteCorrection : public CImageFilter {
public:
    // The copies of the 8-bit falloff that the mask rows choose among.
    static constexpr int kDitherCopies = 30;

    CVignetteCorrection();

    // The corrected image (the input itself with the in-place flag), or empty.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;

    // The pass over one image into out (which may be in); Sample is BYTE for 24-bit and WORD
    // for 64-bit inputs.
    template <class Sample>
    bool CorrectImage(const CDIBPtr& out, const CDIBPtr& in,
                      const CVignetteCorrectionParams& params);
    // Makes Mask for radius r (percent / 2), the full size and the peak, or keeps it when the
    // keys are unchanged; 16-bit samples with sixteen, else 8-bit dithered ones.
    bool BuildMask(int r, SIZE fullSize, int peak, bool sixteen);
    // 256 tables of 257 entries (one per mask value) in each set; only the set the strength's
    // sign chooses is filled. Sample is the entry type.
    template <class Sample>
    static bool BuildToneTables(bool is16, int white, int strength, std::vector<Sample>& brighten,
                                std::vector<Sample>& darken);

    CDIBPtr Mask;
    int MaskRadius = 0;
    int MaskPeak = 0;
    SIZE MaskSize{0, 0};
};
