/*
 * Builds the develop processor and answers the small questions a run asks of its settings.
 * Creation goes through CreateDevelopProcessor, which turns running out of memory into an empty
 * pointer, so the result has to be tested before SetRunRequest copies the request in. The stage
 * tests read the settings together with that request, since RAW data can need a stage that the
 * settings alone would not ask for. The remaining helpers carry settings into the tuning filter's
 * record and turn stroke fractions into pixels.
 */
#include "develop/DevelopProcessor.h"

#include "imaging/DIB.h"
#include "imaging/DevelopFilterParams.h"
#include "platform/win/Log.h"

#include <new>

CDevelopProcessor::CDevelopProcessor() {
    // The filters and tables declared before these are made with the object itself.
    LightCurveHistograms[0].reset(new std::int32_t[kHistogramEntries]());
    // The trailing parentheses zero the counts.
    LightCurveHistograms[1].reset(new std::int32_t[kHistogramEntries]());
    supportedFormats = {40, 48, 72, 80};
    AdvancedColorProcessor = std::make_unique<CAdvancedColorProcessor>();
    LightCurve.SetCubeLogMode(1);
    DemosaicFilter = std::make_unique<CDemosaik>();
    LastParams = std::make_unique<CDevelopParams>(0);
    HistogramParams = std::make_unique<CDevelopParams>(0);
    alphaMode = 3; // Run makes the result opaque
}

// The members' declaration order is the reverse of the order they are released in.
CDevelopProcessor::~CDevelopProcessor() = default;

void CDevelopProcessor::ReleaseIntermediate() {
    CImageFilter::ReleaseIntermediate();
    LocalContrastFilter.ReleaseIntermediate();
}

void CDevelopProcessor::SetRunRequest(const DevelopRenderRequest& request) {
    RenderRequest = request;
}

std::unique_ptr<CDevelopProcessor> CreateDevelopProcessor() {
    // Only std::bad_alloc is turned into an empty result; another exception would pass through to
    // the caller.
    try {
        return std::make_unique<CDevelopProcessor>();
    } catch (const std::bad_alloc&) {
        LogError("develop", "develop processor: out of memory while it was made");
        return nullptr;
    }
}

void FillTuningPartIIIParams(CDevelopProcessor& /*processor*/, CDevelopTuningPartIIIParams& tuning,
                             CDevelopParams& settings, int postCropVignette, int clarity,
                             int softFocus) {
    if (clarity != 0)
        tuning.clarityStrength = settings.Exposure->ClarityStrength;
    if (softFocus != 0) {
        const DevelopSoftFocus& s = *settings.SoftFocus;
        tuning.softFocusStrength = s.Strength;
        tuning.softFocusBrightness = s.Brightness;
        tuning.softFocusContrast = s.Contrast;
        tuning.softFocusTonalWidth = s.TonalWidth;
    }
    if (postCropVignette != 0) {
        const DevelopPostCropVignette& v = *settings.PostCropVignette;
        tuning.vignetteStrength = v.Strength;
        tuning.vignetteRadius = v.Radius;
        tuning.vignetteFeathering = v.Feathering;
        tuning.vignetteRoundness = v.Roundness;
    }
    // Keeps a pointer, not a copy, so settings has to outlive the use of tuning.
    tuning.developSettings = &settings;
    tuning.progress = settings.progress;
    tuning.progressUser = settings.progressUser;
}

// The rectangle's origin is not added, so the point is relative to its top left corner: 0.5 across
// a width of 101 gives int(51.0) = 51.
POINT ScaleStrokePoint(float fx, float fy, const RECT& rect) {
    return POINT{int((rect.right - rect.left) * fx + 0.5f),
                 int((rect.bottom - rect.top) * fy + 0.5f)};
}

int CDevelopParams::NeedsGeometry(const DevelopRenderRequest& request) const {
    if (request.IsRaw != 0 &&
        (request.RawInfo.SensorRotation != 0 || request.RawInfo.SensorFlip != 0))
        return 1;
    // Angles left in an inactive Rotation group do not count.
    if (Rotation->Active != 0 && (Rotation->Rotate90 != 0 || Rotation->StraightenAngle != 0.0))
        return 1;
    return HasPerspectiveCorrection() || HasLensDistortionCorrection() || IsCropped() ||
           HasVignetteCorrection() || NeedsAberrationCorrection();
}

// Answers 1 for RAW whatever the settings say.
int CDevelopParams::NeedsToneStage(const DevelopRenderRequest& request) const {
    if (request.IsRaw != 0)
        return 1;
    // Only the switches are read, so an active group with neutral values still asks for the stage.
    const std::int32_t active[] = {Exposure->Active,
                                   WhiteBalance->Active,
                                   ColorProfile->Active,
                                   Lighting->Active,
                                   ToneCurves->Active,
                                   AdvancedHSL->Active,
                                   AdvancedBlackAndWhite->Active,
                                   SplitTone->Active,
                                   PostCropVignette->Active,
                                   SoftFocus->Active,
                                   Style->Active};
    for (const std::int32_t a : active)
        if (a != 0)
            return 1;
    // With every group off, a single local adjustment with an active amount is enough.
    return TuningBrushes.HasActiveAmount(kAnyAmount) ||
           TuningGradients.HasActiveAmount(kAnyAmount) ||
           TuningRadialGradients.HasActiveAmount(kAnyAmount);
}
