// CDevelopProcessor: the filter that develops one decoded picture once with one set of develop
// settings. It owns what the develop stages share: the render request, the local-contrast
// filter with its level maps, the lighting curves and their histograms, the colour state and
// tables, and the demosaic, lens, vignette and sharpening filters. The stages are member
// operations; each returns a new image handle, empty on failure or cancel.
//
// A processor serves exactly one develop: made, given one request, run once, deleted. It is used
// by one thread at a time; the stages share their pixel loops out over the row pool.
#pragma once

#include "develop/AdvancedColorProcessor.h"
#include "develop/CloneHealCacheMgr.h"
#include "develop/DNGLensCorrection.h"
#include "develop/Demosaik.h"
#include "develop/DevelopColorState.h"
#include "develop/DevelopGeometryStage.h"
#include "develop/DevelopRenderRequest.h"
#include "develop/LCELightCurve.h"
#include "develop/LevelImageRows.h"
#include "develop/LocalContrastEnhancement.h"
#include "develop/VignetteCorrection.h"
#include "imaging/DevelopParams.h"
#include "imaging/DistortionCorrection.h"
#include "imaging/ImageFilter.h"
#include "imaging/UnsharpMask.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class CDevelopTuningPartIIIParams;
struct RenderColorPass;

// The steps of one develop run, as the run reports them to a stage recorder.
enum class DevelopStage {
    Demosaic,
    LensCorrection,
    MaskGeometry,
    Geometry,
    CloneHeal,
    LocalContrast,
    ColorCameraHalf,
    DefringeMask,
    ColorOutputHalf,
    ToneAndColor,
    EightBitOutput,
    RedEye,
    Detail,
    FinalLooks,
};
const char* DevelopStageName(DevelopStage stage);

class CDevelopProcessor : public CImageFilter {
public:
    // Processing flags the stages set on the images they make.
    static constexpr DWORD kLensWarpCorrected = 0x1;
    static constexpr DWORD kVignetteCorrected = 0x2;
    static constexpr DWORD kAberrationCorrected = 0x4;
    static constexpr DWORD kDefringed = 0x8;
    static constexpr DWORD kCloneHealApplied = 0x10;
    static constexpr DWORD kDemosaiced = 0x20;
    static constexpr int kCacheSlots = 6;
    static constexpr int kDefringeMaskSlot = 5;
    static constexpr int kHistogramEntries = CLCELightCurve::kHistogramEntries;

    // Throws std::bad_alloc when memory runs out; CreateDevelopProcessor catches it.
    CDevelopProcessor();
    ~CDevelopProcessor() override;

    // The develop run: the full develop, then the final looks, made opaque. params must be a
    // CDevelopParams; an empty input, a failed stage or a cancel give an empty result.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
    // Releases the base's intermediate image, then the local-contrast filter's.
    void ReleaseIntermediate() override;
    int SupportsAlphaFormats(const CFilterParams&) const override { return 1; }

    // Copies the request in; called once, before the run.
    void SetRunRequest(const DevelopRenderRequest& request);

    // The lighting curves for the Lighting group's Mode (the caller tests its Active word):
    // false for Mode 2 without the picture's histograms and for an unknown Mode, the curves then
    // kept as they are.
    bool UpdateLightCurve(const CDIBPtr& source, const CDevelopParams& params);
    // True when the histograms are there or have now been gathered.
    bool EnsureLightCurveHistograms(const CDIBPtr& source, const CDevelopParams& params);
    // The histograms of a picture that is not camera RAW, against the two level maps of the
    // local-contrast filter, which must have the source's size.
    bool BuildLightCurveHistograms(const CDIBPtr& source, const CDevelopParams& params);
    // The histograms of camera data (64 bits a pixel, the camera's colour planes), through the
    // camera colour transform and curve, against the two level maps, which must have the
    // image's size. One count a pixel in the darkening histogram, three in the brightening one.
    bool GatherLightCurveHistograms(const CDIBPtr& image, const CDevelopParams& settings);

    // The tone and colour settings applied to region of a rendered picture (24-bit B, G, R,
    // 64-bit R, G, B, A, 8-bit grey or palette, 16-bit grey): a new image of the region's size in
    // the source's format, or empty on failure or cancel. Camera RAW data goes to the RAW colour
    // rendering with the RAW arguments. Empty level images are the local-contrast filter's.
    CDIBPtr ApplyToneAndColor(const CDIBPtr& source, RECT region, CDevelopParams& params,
                              int passThrough, int skipHistogram, CDIBPtr lightingBaseFirst,
                              CDIBPtr lightingBaseSecond, int cameraHalf, int outputHalf,
                              int useTargetSize, int targetWidth, int targetHeight,
                              int noPostCropVignette, int maskOffsetX, int maskOffsetY);

    // The first step of a RAW develop: the sensor image cut to rect (image coordinates, top row
    // 0) unless whole is set, then demosaiced by DemosaicFilter. With whole, an image already
    // demosaiced comes back as it is.
    CDIBPtr Demosaic(const CDIBPtr& input, const RECT& rect, const CDevelopParams& params,
                     int passValue, int whole);

    // Fills LocalExposureTable for strength h (HighlightRecovery): 256 input levels (the green
    // byte of levelMap's entries when given) by 256 exposure steps from 2^-5 to 2^5.
    void BuildLocalExposureTable(double strength, const RGBQUAD* levelMap);
    // 1 when the local-contrast filter holds the level maps of image (computed now or kept from
    // an earlier call with the same size), else 0.
    int PrepareLocalContrast(const CDIBPtr& image, const CDevelopParams& params, const SIZE* size);
    // The lens vignette step; region and size are used only when both are given.
    CDIBPtr ApplyVignetteCorrection(int inPlace, const CDIBPtr& image, const CDevelopParams& params,
                                    const RECT* region = nullptr, const SIZE* size = nullptr);

    // The geometry stage: vignette (unless skipVignette or already done), the RAW sensor flip
    // and the right-angle turn, lens distortion and chromatic aberration, perspective,
    // straighten, the clone-heal strokes (repairMode 1, through a manager of its own; the
    // holder given is released) and the crop. geometryOnly is for masks: no aberration or
    // defringe, the lens object on geometry alone. noSensorOrientation leaves out the RAW
    // sensor's rotation and flip; fastInterpolation samples bilinearly. The input itself comes
    // back only when nothing ran and inPlace allows it, else a copy. Empty on any failure.
    CDIBPtr ApplyGeometry(const CDIBPtr& input, const CDevelopParams& params, int inPlace,
                          int skipVignette, int geometryOnly, int noSensorOrientation,
                          int repairMode, CCloneHealHolder cloneHealHolder, int fastInterpolation);
    // The lens-correction objects come from the process's lens bridge unless a test hands in
    // its own maker.
    void SetLensObjectMaker(LensObjectMaker maker) { m_makeLensObject = std::move(maker); }
    // Puts the masks of list through the geometry of params (masks only: no vignette, no
    // colour), each by a fresh processor given a copy of request; a mask that fails becomes
    // empty. isRaw: 1 in the RAW branch of the develop, else 0.
    void TransformListMasks(LocalAdjustmentList& list, const CDevelopParams& params,
                            const DevelopRenderRequest& request, int isRaw);
    // The clone-heal stage: the CloneHeal strokes of params applied in order to the holder's
    // image, whose stroke fractions refer to developSize; cropOverride (when given) replaces
    // the settings' crop for placing the strokes. The retouched image (also left in the
    // manager, with the applied strokes, and carrying kCloneHealApplied); empty on failure.
    CDIBPtr ApplyCloneHeal(const CDevelopParams& params, CCloneHealHolder holder, SIZE developSize,
                           const DevelopCrop* cropOverride);

    // The develop pipeline: the stages the settings and the request ask for, in their order, on
    // one current image, each reporting in its share of params' progress range. params is not
    // changed. Empty at the first failure or cancel.
    CDIBPtr RunFullDevelop(const CDIBPtr& input, const CDevelopParams& params);
    // Skin tune, dehaze and the three Style looks (each optionally blended over the picture
    // below it) on the finished picture; the input itself when every look is off. A 64-bit
    // input is made opaque in place first.
    CDIBPtr ApplyFinalPhotoFilters(const CDIBPtr& input, const CDevelopParams& params,
                                   SIZE referenceSize);
    // Noise removal, local softening and sharpening, in that order, in params' progress range.
    // scaleAware scales the radii and amounts by the request's Scale; inPlace lets the first
    // filter write into input. The input itself when nothing is wanted.
    CDIBPtr ApplyDetail(const CDIBPtr& input, const RECT& region, CDevelopParams& params,
                        int scaleAware, int inPlace);
    // The blurred 8-bit grey edge map the RAW colour stage limits its defringe to; kept in
    // cache slot 5 when remember is set and reused while it has input's size.
    CDIBPtr MakeDefringeMask(const CDIBPtr& input, const CDevelopParams& params, float scale,
                             int remember);

    // Told of each stage as it starts, with the progress range it reports in; for traces and
    // tests of the pipeline's order.
    std::function<void(DevelopStage, double from, double to)> StageRecorder;

    // The RAW colour stage: a 64-bit source (camera planes 0-3 for the camera half; working R, G,
    // B in channels 0-2 for the output half) rendered over region (the source's bounds) into a
    // new 64-bit image of R, G, B and 0. cameraHalf: exposure, white balance, highlights, fill,
    // the camera matrix, the lighting gain, the working transfer and the camera curve;
    // outputHalf: defringe, lighting, colour, cross process, split tone, tone curves, contrast
    // and the output conversion, then clarity, soft focus and the post-crop vignette. Empty
    // level images are taken from the local-contrast filter's cache; an empty defringeEdges
    // means no defringe. passThrough takes the source channels as they are. skipHistogram,
    // useTargetSize, the target size, spareImage, noPostCropVignette and the mask offsets are
    // the values every caller passes (1, 0, 0 x 0, released, 0, 0, 0). Empty on a refusal (found
    // before any state changes) or a cancel.
    CDIBPtr RenderColor(const CDIBPtr& source, const RECT& region, CDevelopParams& params,
                        int passThrough, int skipHistogram, int cameraHalf, int outputHalf,
                        int useTargetSize, int targetWidth, int targetHeight,
                        CDIBPtr lightingBaseFirst, CDIBPtr lightingBaseSecond, CDIBPtr spareImage,
                        const CDIBPtr& defringeEdges, int noPostCropVignette, int maskOffsetX,
                        int maskOffsetY);

    // Members, declared in the order they are made; released in the reverse order.
    DevelopRenderRequest RenderRequest;
    std::unique_ptr<CDevelopParams> LastParams;
    std::array<CDIBPtr, kCacheSlots> CacheSlots; // only slot 5 is filled (the defringe mask)
    CLocalContrastEnhancement LocalContrastFilter;
    CLCELightCurve LightCurve;
    std::unique_ptr<CDevelopParams> HistogramParams;
    CVignetteCorrection VignetteFilter;
    CDistortionCorrection DistortionFilter;
    CDNGLensCorrection LensCorrectionFilter;
    CUnsharpMask SharpenFilter;
    DevelopColorState ColorState;
    // 256 x 256 levels, made on first need, with the HighlightRecovery it was built for.
    std::unique_ptr<std::uint16_t[]> LocalExposureTable;
    double LocalExposureStrength = 0;
    std::unique_ptr<CAdvancedColorProcessor> AdvancedColorProcessor;
    std::unique_ptr<CDemosaik> DemosaicFilter;
    // Brightening (0) and darkening (1) counts, 256 x 256 each.
    std::array<std::unique_ptr<std::int32_t[]>, 2> LightCurveHistograms;
    std::int32_t LightCurveHistogramsReady = 0;
    // Three channel curves of 65536 entries, made on first need, with the levels they cover.
    std::unique_ptr<std::uint16_t[]> ToneCurveTable;
    int ToneCurveTableLevels = 0;

private:
    // The row worker of RenderColor: stored destination rows [first, last) of the pass.
    void RenderColorRows(const RenderColorPass& pass, int first, int last);

    // The size the level maps were last prepared for.
    SIZE m_preparedSize{-1, -1};
    LensObjectMaker m_makeLensObject;
};

// A processor, or none when memory runs out (logged).
std::unique_ptr<CDevelopProcessor> CreateDevelopProcessor();

// The clarity, soft-focus and post-crop-vignette settings for the tuning filter that follows the
// RAW colour pass; a part whose switch is off keeps the record's values.
void FillTuningPartIIIParams(CDevelopProcessor& processor, CDevelopTuningPartIIIParams& tuning,
                             CDevelopParams& settings, int postCropVignette, int clarity,
                             int softFocus);

// A stroke point given as fractions of rect, in pixels of rect's size, rounded.
POINT ScaleStrokePoint(float fx, float fy, const RECT& rect);
