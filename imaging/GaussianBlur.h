// CGaussianBlur: blurs an image by a radius in pixels. Images with alpha (32 and 64 bits per
// pixel) take the drawing engine's Gaussian blur (deviation radius / 3) and have no other
// path; 24-bit colour, 8-bit and 16-bit gray take the separable tent of the CPU kernels
// (half-width sqrt((0.75 radius)^2 + 1)). Reads a CGaussianBlurParams record.
#pragma once

#include "imaging/FilterParamClasses.h"
#include "imaging/ImageFilter.h"

class CGaussianBlur : public CImageFilter {
public:
    static constexpr int kKind = 10;

    // Lists 24-bit, 32-bit, 64-bit, 8-bit gray and 16-bit gray, in that order, and filters a
    // separate alpha plane with the colour.
    CGaussianBlur();

    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8152; }
    // Empty for a negative radius, a format without a kernel, a cancel, or a failed draw.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;

private:
    CDIBPtr BlurOnGPU(const CDIBPtr& in, const CGaussianBlurParams& params);
    static CDIBPtr BlurOnCPU(const CDIBPtr& in, const CGaussianBlurParams& params);
};
