// CResample: the high-quality resize of the image core, of the thumbnails and of the develop
// pipeline. It reads a CResampleParams record and sends each method to one of four engines:
// the separable filtered resampler (imaging/SeparableResample.h) for methods 0 to 6 and every
// fallback, the edge-aware core (imaging/EdgeAwareResample.h) for method 7, a nearest-neighbour
// copy for 8-bit gray under method 8, and the drawing engine's high-quality cubic scale for
// method 9 (32- and 64-bit images), which falls back to method 5 when it fails.
#pragma once

#include "imaging/FilterParamClasses.h"
#include "imaging/ImageFilter.h"

class CResample : public CImageFilter {
public:
    static constexpr int kKind = 7;

    // Lists 8-bit gray, 24-bit, 32-bit and 64-bit in that order, filters a separate alpha plane
    // with the colour, at most two band threads.
    CResample();

    // Works on a copy of the record, so that the caller's method survives a fallback. Empty for
    // a target width of 0, an output past the size guard, a refusal, a failure or a cancel.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
    // A listed format; method 7 takes neither 8-bit gray nor 32-bit.
    int IsFormatSupported(int format, const CFilterParams& params) const override;
    int GetKind() const override { return kKind; }
    int SupportsBanding() const override { return 0; }
    int UsesSeparateOutput() const override { return 0; }
    // The record's target width and height.
    SIZE GetOutputSize(const CDIBPtr& in, const CFilterParams& params) const override;
    int GetNameStringId() const override { return 8162; }
    int UseAccelerated(const CFilterParams&) const override { return 0; }
    // False for method 7, which sees colour only.
    int SupportsHighBitDepth(const CFilterParams& params) const override;
    int GetBandOverlap(int, const CFilterParams&) const override { return 0; }
    // 1 when threadCap is 1, else 2, whatever the processor count.
    int GetMaxThreads() const override;
    // The nearest listed format; for method 7 with alpha kept apart, 24-bit.
    CDIBPtr ConvertToSupportedFormat(const CDIBPtr& in, const CFilterParams& params) const override;

    // 8-bit gray input to the record's size, each target pixel the nearest source pixel (ties
    // to even); empty on cancel or when memory is short.
    static CDIBPtr IP_NearestNeighbor(const CDIBPtr& in, const CResampleParams& params);
    // The drawing engine's Scale effect (two factors, hard border, high-quality cubic) over
    // the input, timed to the debugger output; empty when it cannot draw.
    CDIBPtr IP_HighQualityCubicOnGPU(const CDIBPtr& in, const CResampleParams& params);
    // The separable engine into an existing output: 1 on success, 0 for a refused input or
    // output, memory short or a cancel.
    static int IP_ResampleWithFilter(const CDIBPtr& in, const CDIBPtr& out,
                                     const CResampleParams& params, ImageProgressCallback progress,
                                     void* progressUser, double progressFrom, double progressTo);
    // The two passes with a chosen weight function; gray: the output has 8 or 16 bits.
    static int IP_TwoPassResample(const CDIBPtr& in, const CDIBPtr& out, bool gray,
                                  const CResampleParams& params, double (*weight)(double),
                                  double support, ImageProgressCallback progress,
                                  void* progressUser, double progressFrom, double progressTo);
};
