// CDevelopParams: one complete set of develop settings for a RAW picture, the parameter record
// of the develop processor and of the photo filters, which take it by reference for one call.
// A fixed tree: the filter base, a platform word, 23 group records the record owns (never null)
// and six local-adjustment lists of seven entries. Masks are shared between copies; strings and
// arrays are copied.
//
// No lock: any number of threads may read one record at once, and nothing may change it while
// they do.
#pragma once

#include "imaging/DevelopGroups.h"
#include "imaging/FilterParams.h"
#include "imaging/LocalAdjustmentList.h"
#include "platform/win/Rect.h"

#include <array>
#include <cstdint>
#include <memory>

struct DevelopRenderRequest;

class CDevelopParams : public CFilterParams {
public:
    // The built-in defaults; applyCameraDefaults turns sharpening on as a camera develop wants.
    explicit CDevelopParams(int applyCameraDefaults = 0);
    // New group records of its own; masks shared, stroke texts copied.
    CDevelopParams(const CDevelopParams& other) = default;
    // Copies into the group records already held: pointers to a group stay valid.
    CDevelopParams& operator=(const CDevelopParams& other) = default;
    // Lists last to first, then groups last to first, then the base.
    ~CDevelopParams() override = default;

    // 1 only for another develop record with the same platform, groups and lists; the filter
    // base does not count.
    bool Equals(const CFilterParams& other) const override;
    std::unique_ptr<CFilterParams> Clone() const override;

    // Every list emptied of masks, switches and strokes (amounts kept), every group back to its
    // defaults, sharpening on at 75 with applyCameraDefaults.
    void ResetToDefaults(int applyCameraDefaults);

    // The mask of the first shown entry of the last included Tuning (Detail) list that has
    // one, shared, never merged; empty when none. With a mask and both outputs given, the
    // first list's overlay colour goes to overlay8 as B, G, R and to overlay16 as R, G, B
    // times 256 and 0.
    CDIBPtr GetTuningMask(int includeBrushes, int includeGradients, int includeRadialGradients,
                          BYTE* overlay8, WORD* overlay16) const;
    CDIBPtr GetCombinedTuningMask(int includeBrushes, int includeGradients,
                                  int includeRadialGradients, BYTE* overlay8,
                                  WORD* overlay16) const {
        return GetTuningMask(includeBrushes, includeGradients, includeRadialGradients, overlay8,
                             overlay16);
    }
    CDIBPtr GetDetailMask(int includeBrushes, int includeGradients, int includeRadialGradients,
                          BYTE* overlay8, WORD* overlay16) const;
    // 1 when a Detail list with an active effect shows a mask.
    int HasDetailMask() const;
    // For the Detail brushes, gradients and radial gradients: 1 when the list is on and
    // LocalAdjustmentListHasActive holds for it.
    std::array<int, 3> DetailListsTakingPart() const;
    // The size of the first live mask of the first list of the group (2 Tuning, 3 Detail, in
    // the order brushes, gradients, radial gradients) that has an active effect; false and
    // size untouched when there is none.
    bool GetFirstActiveMaskSize(int group, SIZE& size) const;

    // Mask collectors: Count and Masks of a list's live entries; false when it has none.
    template <class A>
    static bool CollectTuningBrushesMasks(const CDevelopParams* p, LocalMaskSet<A>* set);
    template <class A>
    static bool CollectTuningGradientsMasks(const CDevelopParams* p, LocalMaskSet<A>* set);
    template <class A>
    static bool CollectTuningRadialGradientsMasks(const CDevelopParams* p, LocalMaskSet<A>* set);
    template <class A>
    static bool CollectDetailBrushesMasks(const CDevelopParams* p, LocalMaskSet<A>* set);
    template <class A>
    static bool CollectDetailGradientsMasks(const CDevelopParams* p, LocalMaskSet<A>* set);
    template <class A>
    static bool CollectDetailRadialGradientsMasks(const CDevelopParams* p, LocalMaskSet<A>* set);

    // Amount collectors: the masks and, in the same order, that amount of each live entry;
    // nothing when either argument is null or the list has no live entry.
    static void CollectTuningBrushesExposure(const CDevelopParams* p, LocalMaskSet<double>* set);
    static void CollectTuningBrushesFillLight(const CDevelopParams* p, LocalMaskSet<double>* set);
    static void CollectTuningBrushesContrast(const CDevelopParams* p, LocalMaskSet<>* set);
    static void CollectTuningBrushesSaturation(const CDevelopParams* p, LocalMaskSet<>* set);
    static void CollectTuningBrushesClarity(const CDevelopParams* p, LocalMaskSet<>* set);
    static void CollectTuningGradientsExposure(const CDevelopParams* p, LocalMaskSet<double>* set);
    static void CollectTuningGradientsFillLight(const CDevelopParams* p, LocalMaskSet<double>* set);
    static void CollectTuningGradientsContrast(const CDevelopParams* p, LocalMaskSet<>* set);
    static void CollectTuningGradientsSaturation(const CDevelopParams* p, LocalMaskSet<>* set);
    static void CollectTuningGradientsClarity(const CDevelopParams* p, LocalMaskSet<>* set);
    static void CollectTuningRadialGradientsExposure(const CDevelopParams* p,
                                                     LocalMaskSet<double>* set);
    static void CollectTuningRadialGradientsFillLight(const CDevelopParams* p,
                                                      LocalMaskSet<double>* set);
    static void CollectTuningRadialGradientsContrast(const CDevelopParams* p, LocalMaskSet<>* set);
    static void CollectTuningRadialGradientsSaturation(const CDevelopParams* p,
                                                       LocalMaskSet<>* set);
    static void CollectTuningRadialGradientsClarity(const CDevelopParams* p, LocalMaskSet<>* set);
    static void CollectDetailBrushesSharpness(const CDevelopParams* p, LocalMaskSet<>* set);
    static void CollectDetailGradientsSharpness(const CDevelopParams* p, LocalMaskSet<>* set);
    static void CollectDetailRadialGradientsSharpness(const CDevelopParams* p, LocalMaskSet<>* set);

    // Whether a develop step has anything to do: 1 or 0, read only, values compared exactly
    // with the neutral constants (1e-9 counts as set), left to right.
    int NeedsAberrationCorrection() const;
    int IsCropped() const;
    int HasToneCurve() const;
    int NeedsColorProcessor() const;
    int HasLensDistortionCorrection() const;
    int HasLightingAdjustment() const;
    int HasPerspectiveCorrection() const;
    int HasRightAngleRotation() const;
    int NeedsSharpening() const;
    // As NeedsSharpening, but local softening (a negative Sharpness) counts too.
    int NeedsDetailPass() const;
    int HasStraighten() const;
    int HasVignetteCorrection() const;
    // These two also read the render request; they are defined with the develop processor
    // (develop/), whose callers hold a request.
    int NeedsGeometry(const DevelopRenderRequest& request) const;
    int NeedsToneStage(const DevelopRenderRequest& request) const;

    // 1 "Windows", 0 "Mac": the platform that wrote the settings.
    int32_t Platform = 1;

    OwnedRecord<DevelopExposure> Exposure;
    OwnedRecord<DevelopWhiteBalance> WhiteBalance;
    OwnedRecord<DevelopAdvancedHSL> AdvancedHSL;
    OwnedRecord<DevelopAdvancedBlackAndWhite> AdvancedBlackAndWhite;
    OwnedRecord<DevelopColorProfile> ColorProfile;
    OwnedRecord<DevelopCurves> ToneCurves;
    OwnedRecord<DevelopCurves> BrightnessContrastCurves;
    OwnedRecord<DevelopLighting> Lighting;
    OwnedRecord<DevelopSharpening> Sharpening;
    OwnedRecord<DevelopNoiseReduction> NoiseReduction;
    OwnedRecord<DevelopSkinTune> SkinTune;
    OwnedRecord<DevelopChromaticAberration> ChromaticAberration;
    OwnedRecord<DevelopLensDistortion> LensDistortion;
    OwnedRecord<DevelopRotation> Rotation;
    OwnedRecord<DevelopPerspective> Perspective;
    OwnedRecord<DevelopVignette> Vignette;
    OwnedRecord<DevelopPostCropVignette> PostCropVignette;
    OwnedRecord<DevelopSoftFocus> SoftFocus;
    OwnedRecord<DevelopStyle> Style;
    OwnedRecord<DevelopCrop> Crop;
    OwnedRecord<DevelopRedEye> RedEye;
    OwnedRecord<DevelopCloneHeal> CloneHeal;
    OwnedRecord<DevelopSplitTone> SplitTone;

    LocalAdjustmentList TuningBrushes;
    LocalAdjustmentList TuningGradients;
    LocalAdjustmentList TuningRadialGradients;
    LocalAdjustmentList DetailBrushes;
    // The region being rendered, in the frame of the sharpening's mask rectangle and in the
    // masks' own coordinates; set by the develop for one run, copied, never compared.
    RECT renderRegion{};
    RECT maskRenderRegion{};
    LocalAdjustmentList DetailGradients;
    LocalAdjustmentList DetailRadialGradients;

private:
    CDIBPtr GetShownMask(const LocalAdjustmentList* const (&lists)[3], const int (&include)[3],
                         BYTE* overlay8, WORD* overlay16) const;
};

template <class A>
bool CDevelopParams::CollectTuningBrushesMasks(const CDevelopParams* p, LocalMaskSet<A>* set) {
    return p && set && CollectListMasks(p->TuningBrushes, *set);
}
template <class A>
bool CDevelopParams::CollectTuningGradientsMasks(const CDevelopParams* p, LocalMaskSet<A>* set) {
    return p && set && CollectListMasks(p->TuningGradients, *set);
}
template <class A>
bool CDevelopParams::CollectTuningRadialGradientsMasks(const CDevelopParams* p,
                                                       LocalMaskSet<A>* set) {
    return p && set && CollectListMasks(p->TuningRadialGradients, *set);
}
template <class A>
bool CDevelopParams::CollectDetailBrushesMasks(const CDevelopParams* p, LocalMaskSet<A>* set) {
    return p && set && CollectListMasks(p->DetailBrushes, *set);
}
template <class A>
bool CDevelopParams::CollectDetailGradientsMasks(const CDevelopParams* p, LocalMaskSet<A>* set) {
    return p && set && CollectListMasks(p->DetailGradients, *set);
}
template <class A>
bool CDevelopParams::CollectDetailRadialGradientsMasks(const CDevelopParams* p,
                                                       LocalMaskSet<A>* set) {
    return p && set && CollectListMasks(p->DetailRadialGradients, *set);
}
