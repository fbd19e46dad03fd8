// CPyramidNLMDenoise: removes sensor noise from a developed photo, brightness and colour apart.
// A colour image becomes three 16-bit planes (luma and two colour differences), each cleaned by
// the pyramid non-local-means plane denoiser with its own strength, and is rebuilt in its own
// format; a gray image is cleaned as one luma plane. Detail preservation then lays a more lightly
// cleaned copy back over the result wherever the input has edges. The GPU path runs the Direct2D
// denoise effect instead. Reads a CPyramidNLMDenoiseParams record; run it through
// CImageFilter::Run.
#pragma once

#include "develop/CachedDIBWithParams.h"
#include "imaging/DevelopFilterParams.h"
#include "imaging/ImageFilter.h"

// The denoised colour-difference planes of a colour run, kept for the nested run of detail
// preservation, with what they were made from: the image (identity and size) and the chroma
// strength and blend. Planes of another image or other settings are never taken.
struct CStoredChromaPlanes {
    CDIBPtr cb, cr;
    CDIBPtr source;
    SIZE size{};
    float chromaStrength = 0.0f;
    float chromaBlend = 0.0f;

    bool Matches(const CDIBPtr& image, float strength, float blend) const;
    void Clear();
};

// Progress, range and in-place permission of one run of a plane or colour function.
struct DenoiseRunRange {
    ImageProgressCallback progress = nullptr;
    void* progressUser = nullptr;
    double progressFrom = 0.0;
    double progressTo = 1.0;
    bool inPlace = false;
};

// The settings the filter hands to the plane functions.
struct DenoisePlaneRequest : DenoiseRunRange {
    float strength = 0.0f;
    float blend = 0.0f;
    float prefilter = 0.0f;
    bool intensityWeighting = true;
    float scale = 1.0f;
    bool showDetail = false;
};

struct DenoiseColorRequest : DenoiseRunRange {
    float lumaStrength = 0.0f, lumaBlend = 0.0f, lumaPrefilter = 0.0f;
    float chromaStrength = 0.0f, chromaBlend = 0.0f, chromaPrefilter = 0.0f;
    bool intensityWeighting = true;
    float scale = 1.0f;
    bool showLumaDetail = false;
    bool showColorDetail = false;
    bool storePlanes = false;
};

// The colour path: 24- and 32-bit images (8), 64-bit images (16); empty for any other bit
// count, on failure or stop. The stored planes are taken when they match and are replaced (when
// storePlanes is set) by the planes of this run.
CDIBPtr DenoiseColorImage8(const CDIBPtr& in, const DenoiseColorRequest& request,
                           CStoredChromaPlanes& planes);
CDIBPtr DenoiseColorImage16(const CDIBPtr& in, const DenoiseColorRequest& request,
                            CStoredChromaPlanes& planes);
// One plane through the plane denoiser with the luma or colour-difference settings.
CDIBPtr DenoiseLumaPlane8(const CDIBPtr& plane, const DenoisePlaneRequest& request);
CDIBPtr DenoiseLumaPlane16(const CDIBPtr& plane, const DenoisePlaneRequest& request);
CDIBPtr DenoiseChromaPlane16(const CDIBPtr& plane, const DenoisePlaneRequest& request);

// The edge mask of a 24-bit image: its gray blurred by blurRadius, the 3 x 3 Sobel magnitude m,
// 0 where m <= trunc(threshold x 255), else rint(m x gain) held to 0 .. 255; border pixels 0.
CDIBPtr SobelEdgeMask(const CDIBPtr& image24, float blurRadius, float gain, float threshold);

class CPyramidNLMDenoise : public CImageFilter {
public:
    static constexpr int kKind = 51;

    // Lists 24-bit, 32-bit, 64-bit, 8-bit gray and 16-bit gray, in that order.
    CPyramidNLMDenoise();

    // 0 resets the three cache records first (the stored planes stay).
    void SetKeepCache(int keep) override;
    // An image of the input's size and format; empty on failure or stop.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8159; }
    int SupportsAlphaFormats(const CFilterParams&) const override { return 1; }

    // The denoise effect drawn over the input, in the input's format.
    CDIBPtr ApplyGPU(const CDIBPtr& in, const CPyramidNLMDenoiseParams& params);
    // The reference laid over the denoised image through the detail mask.
    CDIBPtr PreserveDetail(const CDIBPtr& source, const CDIBPtr& denoised,
                           const CPyramidNLMDenoiseParams& params);
    // The blurred edge mask of the source (8-bit gray, 16-bit for a 64-bit input).
    CDIBPtr GetDetailMask(const CDIBPtr& source, const CPyramidNLMDenoiseParams& params);
    // The source cleaned at luma amount 0.5 by a nested filter that shares the stored planes;
    // empty unless detail preservation is active and the luma amount is above 0.5.
    CDIBPtr GetDetailReference(const CDIBPtr& source, const CPyramidNLMDenoiseParams& params);

    CStoredChromaPlanes& StoredPlanes() { return m_planes; }

private:
    CCachedDIBWithParamsDetailPreserve m_detailReference;
    CCachedDIBWithParamsNoiseRemoved m_noiseRemoved;
    CCachedDIBWithParamsPreserveDetailMask m_detailMask;
    CStoredChromaPlanes m_planes;
};
