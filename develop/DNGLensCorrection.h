// CDNGLensCorrection: removes the lens distortion and lateral chromatic aberration that a RAW
// file's rectilinear warp describes (per colour plane a radial polynomial and tangential terms
// around an optical centre), on a tile of the full image, so that a region of a large picture
// is corrected without the rest. Positions are measured from the top of the full image, as the
// warp is defined; storage rows (bottom-up) are turned into rows from the top and back.
//
// Record: warpParams, regionRect (the tile within the full image, y downward; empty for the
// whole tile), imageSize (the full size; 0 stands for the tile's), the base's progress and
// bandTarget (when set, the image the result is written into).
#pragma once

#include "imaging/DevelopFilterParams.h"
#include "imaging/ImageFilter.h"

class CDNGLensCorrection : public CImageFilter {
public:
    CDNGLensCorrection();

    // The corrected tile, same size and format, or empty (another format, a failed allocation,
    // a cancel). A warp that changes nothing gives a copy with the input's flags.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
    int SupportsAlphaFormats(const CFilterParams&) const override { return 0; }

    // The region of the full image that correcting wanted (full-image pixels, y downward)
    // reads: nine points of plane 0 mapped, widened by 5 pixels and held inside the image.
    static RECT CalcSourceRect(const RECT& wanted, const CDNGLensCorrectionParams& params);

    // The per-pixel pass into out (which has the input's shape); false for another format, a
    // missing image or a cancel. Sample names the instance (BYTE, WORD); both handle 24- and
    // 64-bit images.
    template <class Sample>
    static bool WarpImage(const CDIBPtr& out, const CDIBPtr& in,
                          const CDNGLensCorrectionParams& params);
};
