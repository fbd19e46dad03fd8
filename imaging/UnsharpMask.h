// CUnsharpMask (kind 40): sharpens by pushing every sample away from a Gaussian-blurred copy.
// Colour images are sharpened in luma only: the filter keeps Y, Cb and Cr planes of its input
// and a blurred luma, so that a run that changes only the strength reuses them. The correction
// grows with the difference up to the threshold, then falls to nothing at a halo limit set by
// the detail, so strong edges get no halo. With develop settings, local sharpness brushes and
// gradients raise or lower the amount per pixel and the shown mask can tint the output; edge
// masking can restrict sharpening to edges or show its weight; 64-bit images may take a
// streaming path that needs only a few rows of memory per worker and can work in place.
//
// The planes, the blurred luma and the edge mask remember the image they were made from, so a
// run on another image rebuilds them; the develop processor's runs on one image reuse them
// until it calls ReleaseCache.
#pragma once

#include "imaging/FilterParamClasses.h"
#include "imaging/ImageFilter.h"

#include <array>

class CUnsharpMask : public CImageFilter {
public:
    static constexpr int kKind = 40;

    // Lists 8-bit gray, 16-bit gray, 24-bit, 32-bit and 64-bit, in that order.
    CUnsharpMask();
    // Empties the planes, then the edge mask and the blur.
    ~CUnsharpMask() override;

    int GetKind() const override { return kKind; }
    int SupportsBanding() const override { return 0; }
    int UsesSeparateOutput() const override { return 0; }
    int UseAccelerated(const CFilterParams&) const override { return 0; }
    int SupportsHighBitDepth(const CFilterParams&) const override { return 0; }
    int GetBandOverlap(int, const CFilterParams&) const override { return 0; }
    // The sharpened image: the input itself when sharpened in place, otherwise a new image of
    // the input's size, or of the develop region's size when the DetailBrushes list is active
    // with a region. Empty for another record, an amount below 1 without local adjustments,
    // another bit count, a failed step or a cancel (an in-place input may be partly written).
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
    // Empties the edge mask and the three planes, then the blurred luma.
    void ReleaseCache();

    // The blurred luma (gray input: the blurred input) of currentInput at radius, from the
    // cache when it was made from the same image at an equal radius; empty on failure.
    CDIBPtr PrepareBlurredLuma(float radius, ImageProgressCallback progress, void* progressUser);
    // The sharpening pass over 8-bit samples (8-bit gray, 24- and 32-bit colour) and over
    // 16-bit samples (16-bit gray, 64-bit colour); false on failure or cancel.
    bool SharpenLuma8(const CDIBPtr& output, const CDIBPtr& input,
                      const CUnsharpMaskParams& params);
    bool SharpenLuma16(const CDIBPtr& output, const CDIBPtr& input,
                       const CUnsharpMaskParams& params);
    // The streaming path for 64-bit input: a sliding window of 2n + 1 converted rows per worker
    // and its own squared-triangle blur; output may be input.
    bool SharpenStreaming16(const CDIBPtr& output, const CDIBPtr& input,
                            const CUnsharpMaskParams& params);

    // Edge masking: whether edgeMask can serve the edge source under params' key.
    bool IsEdgeMaskCached(const CDIBPtr& source, const CUnsharpMaskParams& params) const;
    // The Sobel magnitude of the source's slightly blurred gray copy into edgeMask, at 8 or 16
    // bits; true when a map is there (built or reused).
    bool BuildEdgeMask8(const CDIBPtr& source, const CUnsharpMaskParams& params);
    bool BuildEdgeMask16(const CDIBPtr& source, const CUnsharpMaskParams& params);
    // Blends unsharpened and sharpened by the weight of each edge-map sample, into sharpened
    // (or writes the weight with showMask); false, sharpened untouched, for shapes that do not
    // match; false and sharpened emptied on cancel.
    bool BlendWithEdgeMask8(const CDIBPtr& unsharpened, CDIBPtr& sharpened, const CDIBPtr& map,
                            const CUnsharpMaskParams& params);
    bool BlendWithEdgeMask16(const CDIBPtr& unsharpened, CDIBPtr& sharpened, const CDIBPtr& map,
                             const CUnsharpMaskParams& params);

    CDIBPtr lumaPlane;
    CDIBPtr chromaBPlane;
    CDIBPtr chromaRPlane;
    CDIBPtr edgeMask;
    SIZE edgeKeySize{-1, -1};
    RECT edgeKeyRect{};
    int edgeKeyCrop = 0;
    // Stage boundaries of the run's progress range: split [1, 2], blur [2, 3], sharpening
    // [3, 4], edge mask [4, 5], blend [5, 6].
    std::array<double, 7> progressPoints{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0};

private:
    template <typename Sample>
    bool SharpenLuma(const CDIBPtr& output, const CDIBPtr& input, const CUnsharpMaskParams& params);
    template <typename Sample>
    bool BuildEdgeMask(const CDIBPtr& source, const CUnsharpMaskParams& params);
    template <typename Sample>
    bool BlendWithEdgeMask(const CDIBPtr& unsharpened, CDIBPtr& sharpened, const CDIBPtr& map,
                           const CUnsharpMaskParams& params);
    bool SplitPlanes(const CDIB& input, ImageProgressCallback progress, void* progressUser);
    void EmptyPlanes();
    // Apply's step 5: edge map, its resize and crop, and the blend of input and output.
    void RunEdgeMasking(const CDIBPtr& input, CDIBPtr& output, const CUnsharpMaskParams& params);

    // What the planes and the edge mask were made from.
    CDIBPtr m_planesSource;
    SIZE m_planesSize{0, 0};
    CDIBPtr m_edgeSource;
    SIZE m_edgeSourceSize{0, 0};
};

// The halo limit D of a detail value (0 .. 100) for samples of maxSample (255 or 65535).
int UnsharpHaloLimit(int detail, int maxSample);
