// CImageFilter: the base of every CPU image filter. Run is the one public entry: it brings the
// input to a pixel format the filter lists, may split a tall image into horizontal bands that
// the worker pool filters at the same time (each band with a fresh filter of the same kind from
// the kind table), treats the alpha channel apart when the filter cannot, and converts the
// result back to the input's format. Every failure, refusal or cancel is an empty handle.
//
// One filter object is used by one thread at a time: its caches and currentInput are not
// locked. Run itself is re-entrant, and filters run other filters inside their Apply.
#pragma once

#include "imaging/DIBPtr.h"
#include "imaging/FilterCaches.h"
#include "imaging/FilterParamClasses.h"
#include "imaging/FilterParams.h"
#include "platform/d2d/ComBase.h"
#include "platform/d2d/D2DInterfaces.h"
#include "platform/win/Rect.h"

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CDirect2DContextWrapper;

// Builds the effect whose output ApplyOnGPU draws, from the private context and the uploaded
// source bitmap; an empty answer gives an empty result.
using EffectBuilder = std::function<ComPtr<ID2D1Effect>(
    const std::shared_ptr<CDirect2DContextWrapper>& context, ID2D1Bitmap1* source)>;

// The accelerated-compute program cache: never created in this system.
class COpenCLProgramCache {
public:
    virtual ~COpenCLProgramCache() = default;
    virtual bool HasUsableDeviceContext() const = 0;
};
// Always empty.
std::shared_ptr<COpenCLProgramCache> GetOpenCLProgramCache();

// The one record of owned arrays a filter can hold; no filter fills it.
struct COwnedArrayTable {
    struct Entry {
        std::unique_ptr<BYTE[]> array;
        std::intptr_t word = 0;
    };
    std::vector<Entry> entries;
};

// An object a filter may keep beside its caches; no filter of this system keeps one.
class CFilterAuxiliary {
public:
    virtual ~CFilterAuxiliary() = default;
};

class CImageFilter {
public:
    CImageFilter() = default;
    CImageFilter(const CImageFilter&) = delete;
    CImageFilter& operator=(const CImageFilter&) = delete;
    // Drops the caches first.
    virtual ~CImageFilter();

    // 0 drops the caches and clears keepCache; any other value sets keepCache to 1.
    virtual void SetKeepCache(int keep);
    // The filter's own work on one image or one band; empty on failure or cancel.
    virtual CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) = 0;
    // Empty: no filter of this system has an accelerated path.
    virtual CDIBPtr ApplyAccelerated(const CDIBPtr& in, CFilterParams& params, int* fallBack);
    // 1 when the code is in supportedFormats.
    virtual int IsFormatSupported(int format, const CFilterParams& params) const;
    virtual int GetKind() const { return 0; }
    virtual int SupportsBanding() const { return 0; }
    // Non-zero: bands write into one shared output (bandTarget), each its own rows.
    virtual int UsesSeparateOutput() const { return 0; }
    virtual SIZE GetOutputSize(const CDIBPtr& in, const CFilterParams& params) const;
    // 8134, "unknown".
    virtual int GetNameStringId() const { return 8134; }
    // Drops currentInput.
    virtual void ReleaseIntermediate();
    virtual int UseAccelerated(const CFilterParams&) const { return 0; }
    // 1 when the filter handles the alpha-bearing formats (296 or 48 listed) itself: the
    // question Run asks; the photo filters answer it directly, the others through
    // SupportsHighBitDepth.
    virtual int SupportsAlphaFormats(const CFilterParams& params) const {
        return SupportsHighBitDepth(params);
    }
    // The library filters' answer to SupportsAlphaFormats: the base rule unless overridden.
    virtual int SupportsHighBitDepth(const CFilterParams& params) const;
    virtual int GetBandOverlap(int /*height*/, const CFilterParams&) const { return 0; }
    // The processor count (GetSystemInfo), limited to threadCap when that is set.
    virtual int GetMaxThreads() const;
    // The input converted to the nearest listed format; empty without a list or a path.
    virtual CDIBPtr ConvertToSupportedFormat(const CDIBPtr& in, const CFilterParams& params) const;
    // Filters source's alpha plane as a gray image with Apply and writes it into result's
    // alpha; 1 when it was written.
    virtual int ApplyToAlpha(const CDIBPtr& source, const CDIBPtr& result, CFilterParams& params);

    // The public entry; the caller owns the returned image.
    CDIBPtr Run(const CDIBPtr& in, CFilterParams& params);
    // Draws the effect that builder makes over in into a new image of outputSize, on a private
    // Direct2D context of its own; empty when there is no drawing device, no effect or any step
    // fails.
    CDIBPtr ApplyOnGPU(const CDIBPtr& in, D2D1_SIZE_U outputSize, EffectBuilder builder);
    // Empties every cache; currentInput stays.
    void ReleaseCaches();
    // The hue, saturation and lightness of currentInput, built on the first request and kept;
    // null when the build was cancelled.
    const HSLTriple* GetHSLCache(ImageProgressCallback progress, void* progressUser);
    // A Gaussian blur of image (of currentInput when image is empty) at radius, the tent of
    // whole numbers when integerKernel is set, kept in blurCache: the same image at an equal
    // radius (within 0.00001) comes from the cache.
    CDIBPtr GetBlurredImage(float radius, int integerKernel, ImageProgressCallback progress,
                            void* progressUser, const CDIBPtr& image, double progressFrom,
                            double progressTo);

    // The filter framework keeps the alpha channel apart under imaging switch 93, which is
    // fixed for the life of the program; tests turn it off here (-1 restores the switch).
    static void SetSeparateAlphaSwitchForTesting(int value);

    CFilterCacheSlot blurCache;
    std::unique_ptr<CHSLPlanes> hslCache;
    // Holders no filter of this system fills; ReleaseCaches empties them.
    std::array<CDIBPtr, 2> cachedImages;
    CFilterCacheSlotInt cachedImageInt;
    CFilterCacheSlot3 cachedImage3;
    std::pair<CDIBPtr, CCloudParams> cloudCache;
    std::pair<CDIBPtr, CRadialWavesParams> radialWavesCache;
    std::pair<CDIBPtr, CRadialBlurParams> radialBlurCache;
    std::pair<CDIBPtr, CZoomBlurParams> zoomBlurCache;
    std::pair<CDIBPtr, CDauberParams> dauberCache;
    std::pair<CDIBPtr, CPixelateParams> pixelateCache;
    std::pair<CDIBPtr, COldParams> oldCache;
    std::pair<CDIBPtr, CGlowingEdgesParams> glowingEdgesCache;
    std::pair<CDIBPtr, CRippleParams> rippleCache;
    std::unique_ptr<CFilterAuxiliary> auxiliary;
    std::unique_ptr<COwnedArrayTable> ownedArrays;
    // The image Apply works on, so that the caches can reach it; released before Apply returns.
    CDIBPtr currentInput;
    int keepCache = 0; // written by SetKeepCache, not read
    // The formats Apply accepts. Order counts: the nearest-format search prefers later entries.
    std::vector<int> supportedFormats{40};
    // What Run does with alpha kept apart: 0 copy the input's, 1 nothing, 2 filter it with
    // ApplyToAlpha, 3 make the result opaque.
    int alphaMode = 0;
    int threadCap = -1; // upper bound of band threads; -1 none

private:
    CDIBPtr RunSharedOutputBands(const CDIBPtr& working, CFilterParams& params, int threads);
    CDIBPtr RunViewBands(const CDIBPtr& working, CFilterParams& params, int threads, int overlap);
};

// The progress function of every worker band: the run's keep-going flag, whatever the counts.
int BandProgressCallback(void* user, UINT done, UINT total);

// The job of one band worker.
struct CImageFilterBand {
    CDIBPtr input;
    CDIBPtr output;
    std::unique_ptr<CFilterParams> params;
    int kind = -1;
};

// Builds a filter of the job's kind from the kind table and stores Apply's result on the
// job's input as its output (no conversion, banding or alpha treatment). A job without input
// or params, or a kind without a row, keeps an empty output. Returns 0.
unsigned ImageFilterBandThread(CImageFilterBand* job);

// False when an output of that shape would not be an image the factory can describe: a side
// below 1, or more than 2147483647 bytes of pixels (counted in 64 bits). Logs the refusal.
bool IsOutputSizeAllowed(int width, int height, int bitCount);

// How ApplyOnGPU reaches the drawing layer, which sits above the imaging code; the program
// installs the Direct2D one at start-up. Without one, ApplyOnGPU answers empty.
class IFilterGpuRunner {
public:
    virtual ~IFilterGpuRunner() = default;
    virtual CDIBPtr Draw(const CDIBPtr& in, D2D1_SIZE_U outputSize, EffectBuilder builder) = 0;
    // The device context of the private context a builder is given.
    virtual ComPtr<ID2D1DeviceContext>
    DeviceContextOf(const std::shared_ptr<CDirect2DContextWrapper>& wrapper) const = 0;
};
// Any thread; the runner must outlive every filter run. Null uninstalls.
void SetFilterGpuRunner(IFilterGpuRunner* runner);
// For effect builders: the device context of the wrapper they are given, through the installed
// runner; empty without one.
ComPtr<ID2D1DeviceContext>
GetFilterDeviceContext(const std::shared_ptr<CDirect2DContextWrapper>& wrapper);
