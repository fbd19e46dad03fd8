// The three small filters the repair brush chains: CExtractTexture turns a colour image into a
// grey texture about a level, CRepair adds such a texture to a smooth fill, and COutsideIn
// refills the footprint of a brush stroke from the pixels just outside it. Formats 40 and 48;
// run them through CImageFilter::Run. Middle value 128 (8-bit) or 32768 (16-bit).
#pragma once

#include "imaging/DevelopFilterParams.h"
#include "imaging/ImageFilter.h"

#include <vector>

class CExtractTexture : public CImageFilter {
public:
    CExtractTexture();
    // Every colour sample becomes clamp(floor((c0 + c1 + c2) / 3) - level + middle); the
    // 16-bit alpha is the input's. Empty on another depth or a cancel.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
    int SupportsAlphaFormats(const CFilterParams&) const override { return 0; }
};

class CRepair : public CImageFilter {
public:
    CRepair();
    // Each colour sample of the fill plus (texture's blue sample - middle), clamped; the
    // 16-bit alpha is the fill's. The input gives only the shape. Empty without a texture or a
    // fill of the input's depth and at least its size, or on a cancel.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
    int SupportsAlphaFormats(const CFilterParams&) const override { return 0; }
};

class COutsideIn : public CImageFilter {
public:
    COutsideIn();
    // The input cut to the record's rectangle (the whole of it when empty), with the stroke
    // refilled by rays that copy pixels from just outside the brush inwards (variant 1), or,
    // for variant 0 and 24-bit images, the central disc filled with the mean colour around it.
    // Stroke points count from the top; those outside the input are skipped, and no points, or
    // a brush of diameter 0 or less, refill nothing.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
    int SupportsAlphaFormats(const CFilterParams&) const override { return 0; }

    // The rays of the refill in the order their writes count (a later write wins), from stroke
    // points in storage rows (row 0 at the bottom): the caps, then the middle of the stroke.
    struct Ray {
        POINT from;
        double ux;
        double uy;
    };
    static std::vector<Ray> StrokeRays(const std::vector<POINT>& points, double radius);
};
