/*
 * Keeps a full set of develop settings: it resets, compares and copies them, and hands out the
 * masks and amounts of the local adjustments. Those adjustments sit in six lists, a tuning and a
 * detail group of brushes, gradients and radial gradients. Construction runs the reset first and
 * then tags each list with its group and kind, and a later reset leaves the tags alone. The mask
 * queries walk the three lists of one group in a fixed order, while the collectors pass one field
 * of one list to a shared helper.
 */
#include "imaging/DevelopParams.h"

#include "imaging/DIB.h"
#include "imaging/DefaultDevelopSettings.h"
#include "imaging/QuadGeometry.h"

#include <cstdlib>

namespace {

// Group and list kinds are numbered separately, so the value 2 means tuning as a group but brushes
// as a list. GetFirstActiveMaskSize takes the group numbers as its argument.
constexpr int kTuningGroup = 2;
constexpr int kDetailGroup = 3;
constexpr int kBrushesList = 2;
constexpr int kGradientsList = 3;
constexpr int kRadialGradientsList = 4;

// Entries are switched off in place rather than removed, so the number of entries does not change.
// GroupKind and ListKind are not touched, which lets the tags from the constructor survive each
// later reset.
void ResetList(LocalAdjustmentList& list) {
    list.Active = 0;
    list.Version = 9;
    list.OverlayColor = OverlayColorRGB{};
    SetRectEmpty(&list.RegionOverride);
    // -1 lies outside the entry indexes and stands for no current entry.
    list.CurrentEntry = -1;
    // The amounts and feathering stay: a settings text fills those of every entry it enables.
    for (LocalAdjustmentEntry& entry : list.Entries) {
        // Each entry gives up its mask here along with both of its flags, so a disabled entry does
        // not hold on to a bitmap.
        entry.Mask.DropRef();
        entry.Enabled = 0;
        entry.Active = 0;
        entry.Strokes.clear();
    }
}

void Tag(LocalAdjustmentList& list, int groupKind, int listKind) {
    list.GroupKind = groupKind;
    list.ListKind = listKind;
}

} // namespace

// The tags are written last, so they hold whatever the reset and the loaded defaults left in the
// lists.
CDevelopParams::CDevelopParams(int applyCameraDefaults) {
    ResetToDefaults(applyCameraDefaults);
    Tag(TuningBrushes, kTuningGroup, kBrushesList);
    Tag(TuningGradients, kTuningGroup, kGradientsList);
    Tag(TuningRadialGradients, kTuningGroup, kRadialGradientsList);
    Tag(DetailBrushes, kDetailGroup, kBrushesList);
    Tag(DetailGradients, kDetailGroup, kGradientsList);
    Tag(DetailRadialGradients, kDetailGroup, kRadialGradientsList);
}

// Zero gives the plain built-in defaults, and any other value adds the sharpening default and the
// stored settings on top. A group added to the class needs a line here and one in Equals, or it
// would keep old values after a reset and be ignored in comparisons.
void CDevelopParams::ResetToDefaults(int applyCameraDefaults) {
    Platform = 1;
    for (LocalAdjustmentList* list : {&TuningBrushes, &TuningGradients, &TuningRadialGradients,
                                      &DetailBrushes, &DetailGradients, &DetailRadialGradients})
        ResetList(*list);

    ResetFields(*Exposure);
    ResetFields(*WhiteBalance);
    ResetFields(*AdvancedHSL);
    ResetFields(*AdvancedBlackAndWhite);
    ResetFields(*ColorProfile);
    ResetFields(*ToneCurves);
    ResetFields(*BrightnessContrastCurves);
    ResetFields(*Lighting);
    ResetFields(*Sharpening);
    ResetFields(*NoiseReduction);
    // The level tables are filled after the field reset, so that the reset cannot overwrite them.
    InitNoiseReductionLevelTables(NoiseReduction->FirstLevelTable,
                                  NoiseReduction->SecondLevelTable);
    ResetFields(*SkinTune);
    ResetFields(*ChromaticAberration);
    ResetFields(*LensDistortion);
    // The automatic correction parameters are a nested object, renewed separately once the fields
    // around them have been reset.
    LensDistortion->AutoLensCorrectionParams.Renew();
    ResetFields(*Rotation);
    ResetFields(*Perspective);
    ResetFields(*Vignette);
    ResetFields(*PostCropVignette);
    ResetFields(*SoftFocus);
    ResetFields(*Style);
    ResetFields(*Crop);
    ResetFields(*RedEye);
    ResetFields(*CloneHeal);
    ResetFields(*SplitTone);
    if (applyCameraDefaults != 0) {
        // This is a starting value that the stored defaults below may replace. If they leave it
        // alone, Active 1 and Amount 75 make both NeedsSharpening and NeedsDetailPass return 1.
        Sharpening->Active = 1;
        Sharpening->Amount = 75;
    }
    // The stored "Generic" defaults come after the built-in ones, so that the groups they carry
    // take effect rather than being reset away.
    if (applyCameraDefaults != 0) {
        DevelopGroupMask everything;
        LoadGenericDevelopSettings(everything, *this);
    }
}

// Another filter's parameters make the pointer cast yield null, so they compare as unequal instead
// of throwing. Groups are compared by content through the pointers, and the chain stops at the
// first difference, which leaves the six lists until last.
bool CDevelopParams::Equals(const CFilterParams& other) const {
    const auto* o = dynamic_cast<const CDevelopParams*>(&other);
    if (!o)
        return false;
    return Platform == o->Platform && Exposure->IsEqual(*o->Exposure) &&
           WhiteBalance->IsEqual(*o->WhiteBalance) && AdvancedHSL->IsEqual(*o->AdvancedHSL) &&
           AdvancedBlackAndWhite->IsEqual(*o->AdvancedBlackAndWhite) &&
           ColorProfile->IsEqual(*o->ColorProfile) && ToneCurves->IsEqual(*o->ToneCurves) &&
           BrightnessContrastCurves->IsEqual(*o->BrightnessContrastCurves) &&
           Lighting->IsEqual(*o->Lighting) && Sharpening->IsEqual(*o->Sharpening) &&
           NoiseReduction->IsEqual(*o->NoiseReduction) && SkinTune->IsEqual(*o->SkinTune) &&
           ChromaticAberration->IsEqual(*o->ChromaticAberration) &&
           LensDistortion->IsEqual(*o->LensDistortion) && Rotation->IsEqual(*o->Rotation) &&
           Perspective->IsEqual(*o->Perspective) && Vignette->IsEqual(*o->Vignette) &&
           PostCropVignette->IsEqual(*o->PostCropVignette) && SoftFocus->IsEqual(*o->SoftFocus) &&
           Style->IsEqual(*o->Style) && Crop->IsEqual(*o->Crop) && RedEye->IsEqual(*o->RedEye) &&
           CloneHeal->IsEqual(*o->CloneHeal) && SplitTone->IsEqual(*o->SplitTone) &&
           TuningBrushes.Equals(o->TuningBrushes) && TuningGradients.Equals(o->TuningGradients) &&
           TuningRadialGradients.Equals(o->TuningRadialGradients) &&
           DetailBrushes.Equals(o->DetailBrushes) && DetailGradients.Equals(o->DetailGradients) &&
           DetailRadialGradients.Equals(o->DetailRadialGradients);
}

// The caller owns the result. The copy constructor does the work, so how far groups and masks are
// shared with the copy is decided by the members' own copy behaviour.
std::unique_ptr<CFilterParams> CDevelopParams::Clone() const {
    return std::make_unique<CDevelopParams>(*this);
}

// Returns one mask, not a blend: a later list replaces the result of an earlier one. With an
// active brush and an active radial gradient, both included, the radial gradient's mask is
// returned. The result is null when no included list has an active entry.
CDIBPtr CDevelopParams::GetShownMask(const LocalAdjustmentList* const (&lists)[3],
                                     const int (&include)[3], BYTE* overlay8,
                                     WORD* overlay16) const {
    CDIBPtr mask;
    for (int i = 0; i < 3; ++i) {
        if (include[i] == 0)
            continue;
        // A negative index means the list has no active entry, and the mask found in an earlier
        // list then stays.
        const int entry = lists[i]->FirstActiveEntry();
        if (entry >= 0)
            mask = lists[i]->Entries[std::size_t(entry)].Mask;
    }
    // The colour is written only when there is a mask and both buffers are given; otherwise the
    // buffers keep their contents. overlay8 needs room for 3 bytes and overlay16 for 4 words.
    if (mask && overlay8 && overlay16) {
        // The colour comes from the first list, the brushes, even when the mask belongs to another
        // list or the brushes are not included.
        const OverlayColorRGB& c = lists[0]->OverlayColor;
        overlay8[0] = c.blue;
        overlay8[1] = c.green;
        overlay8[2] = c.red;
        // The 16-bit colour runs red, green, blue, while the 8-bit one above starts with blue.
        // Multiplying by 256 moves a component into the high byte, so 200 becomes 51200 and 255
        // becomes 65280.
        overlay16[0] = WORD(c.red * 256);
        overlay16[1] = WORD(c.green * 256);
        overlay16[2] = WORD(c.blue * 256);
        overlay16[3] = 0;
    }
    return mask;
}

CDIBPtr CDevelopParams::GetTuningMask(int includeBrushes, int includeGradients,
                                      int includeRadialGradients, BYTE* overlay8,
                                      WORD* overlay16) const {
    // The order here must match the order of the include flags below. It also sets which mask wins
    // and which list supplies the overlay colour.
    const LocalAdjustmentList* const lists[3] = {&TuningBrushes, &TuningGradients,
                                                 &TuningRadialGradients};
    return GetShownMask(lists, {includeBrushes, includeGradients, includeRadialGradients}, overlay8,
                        overlay16);
}

CDIBPtr CDevelopParams::GetDetailMask(int includeBrushes, int includeGradients,
                                      int includeRadialGradients, BYTE* overlay8,
                                      WORD* overlay16) const {
    const LocalAdjustmentList* const lists[3] = {&DetailBrushes, &DetailGradients,
                                                 &DetailRadialGradients};
    return GetShownMask(lists, {includeBrushes, includeGradients, includeRadialGradients}, overlay8,
                        overlay16);
}

// Gives the include flags for GetDetailMask, in its argument order. A list takes part when it is
// switched on and has an active entry; the switch is tested here because GetShownMask does not
// test it itself.
std::array<int, 3> CDevelopParams::DetailListsTakingPart() const {
    const auto include = [](const LocalAdjustmentList& list) {
        return list.Active != 0 && list.LocalAdjustmentListHasActive() ? 1 : 0;
    };
    return {include(DetailBrushes), include(DetailGradients), include(DetailRadialGradients)};
}

int CDevelopParams::HasDetailMask() const {
    const std::array<int, 3> part = DetailListsTakingPart();
    // Null buffers skip the overlay colour, leaving only the question of whether a mask was found.
    return GetDetailMask(part[0], part[1], part[2], nullptr, nullptr) ? 1 : 0;
}

// The first live entry wins, searching brushes, then gradients, then radial gradients, so with
// several active lists this may measure a different mask from the one GetShownMask returns. On
// false, which includes an unknown group, size is left unwritten.
bool CDevelopParams::GetFirstActiveMaskSize(int group, SIZE& size) const {
    const LocalAdjustmentList* lists[3];
    if (group == kTuningGroup) {
        lists[0] = &TuningBrushes;
        lists[1] = &TuningGradients;
        lists[2] = &TuningRadialGradients;
    } else if (group == kDetailGroup) {
        lists[0] = &DetailBrushes;
        lists[1] = &DetailGradients;
        lists[2] = &DetailRadialGradients;
    } else {
        return false;
    }
    for (const LocalAdjustmentList* list : lists) {
        if (!list->LocalAdjustmentListHasActive())
            continue;
        for (const LocalAdjustmentEntry& entry : list->Entries) {
            // IsLive is the only test made before the mask is dereferenced, so it has to rule out
            // entries without one.
            if (!entry.IsLive())
                continue;
            // Bitmap dimensions can carry a sign, as a negative height marks top-down rows. The
            // sign is dropped, so -600 is reported as 600.
            size.cx = std::abs(entry.Mask->GetWidth());
            size.cy = std::abs(entry.Mask->GetHeight());
            return true;
        }
    }
    return false;
}

// Like all the collectors below, this reads the settings in p, not those of the object. A null p
// adds nothing and leaves the set as it was. The member pointer picks the field that
// CollectListAmounts gathers, and it must suit the value type of the set.
void CDevelopParams::CollectTuningBrushesExposure(const CDevelopParams* p,
                                                  LocalMaskSet<double>* set) {
    if (p)
        CollectListAmounts(p->TuningBrushes, &LocalAdjustmentEntry::Exposure, set);
}
void CDevelopParams::CollectTuningBrushesFillLight(const CDevelopParams* p,
                                                   LocalMaskSet<double>* set) {
    if (p)
        CollectListAmounts(p->TuningBrushes, &LocalAdjustmentEntry::FillLight, set);
}
// Contrast, saturation and clarity use the default value type of LocalMaskSet, whereas exposure
// and fill light need sets of double.
void CDevelopParams::CollectTuningBrushesContrast(const CDevelopParams* p, LocalMaskSet<>* set) {
    if (p)
        CollectListAmounts(p->TuningBrushes, &LocalAdjustmentEntry::Contrast, set);
}
void CDevelopParams::CollectTuningBrushesSaturation(const CDevelopParams* p, LocalMaskSet<>* set) {
    if (p)
        CollectListAmounts(p->TuningBrushes, &LocalAdjustmentEntry::Saturation, set);
}
void CDevelopParams::CollectTuningBrushesClarity(const CDevelopParams* p, LocalMaskSet<>* set) {
    if (p)
        CollectListAmounts(p->TuningBrushes, &LocalAdjustmentEntry::Clarity, set);
}
// Each list has its own collectors, so a caller wanting the exposure of the whole tuning group
// must also call the brush and radial gradient versions.
void CDevelopParams::CollectTuningGradientsExposure(const CDevelopParams* p,
                                                    LocalMaskSet<double>* set) {
    if (p)
        CollectListAmounts(p->TuningGradients, &LocalAdjustmentEntry::Exposure, set);
}
void CDevelopParams::CollectTuningGradientsFillLight(const CDevelopParams* p,
                                                     LocalMaskSet<double>* set) {
    if (p)
        CollectListAmounts(p->TuningGradients, &LocalAdjustmentEntry::FillLight, set);
}
void CDevelopParams::CollectTuningGradientsContrast(const CDevelopParams* p, LocalMaskSet<>* set) {
    if (p)
        CollectListAmounts(p->TuningGradients, &LocalAdjustmentEntry::Contrast, set);
}
void CDevelopParams::CollectTuningGradientsSaturation(const CDevelopParams* p,
                                                      LocalMaskSet<>* set) {
    if (p)
        CollectListAmounts(p->TuningGradients, &LocalAdjustmentEntry::Saturation, set);
}
void CDevelopParams::CollectTuningGradientsClarity(const CDevelopParams* p, LocalMaskSet<>* set) {
    if (p)
        CollectListAmounts(p->TuningGradients, &LocalAdjustmentEntry::Clarity, set);
}
void CDevelopParams::CollectTuningRadialGradientsExposure(const CDevelopParams* p,
                                                          LocalMaskSet<double>* set) {
    if (p)
        CollectListAmounts(p->TuningRadialGradients, &LocalAdjustmentEntry::Exposure, set);
}
void CDevelopParams::CollectTuningRadialGradientsFillLight(const CDevelopParams* p,
                                                           LocalMaskSet<double>* set) {
    if (p)
        CollectListAmounts(p->TuningRadialGradients, &LocalAdjustmentEntry::FillLight, set);
}
void CDevelopParams::CollectTuningRadialGradientsContrast(const CDevelopParams* p,
                                                          LocalMaskSet<>* set) {
    if (p)
        CollectListAmounts(p->TuningRadialGradients, &LocalAdjustmentEntry::Contrast, set);
}
void CDevelopParams::CollectTuningRadialGradientsSaturation(const CDevelopParams* p,
                                                            LocalMaskSet<>* set) {
    if (p)
        CollectListAmounts(p->TuningRadialGradients, &LocalAdjustmentEntry::Saturation, set);
}
void CDevelopParams::CollectTuningRadialGradientsClarity(const CDevelopParams* p,
                                                         LocalMaskSet<>* set) {
    if (p)
        CollectListAmounts(p->TuningRadialGradients, &LocalAdjustmentEntry::Clarity, set);
}
// Sharpness is the one amount collected from the detail lists, and it is not collected from the
// tuning lists.
void CDevelopParams::CollectDetailBrushesSharpness(const CDevelopParams* p, LocalMaskSet<>* set) {
    if (p)
        CollectListAmounts(p->DetailBrushes, &LocalAdjustmentEntry::Sharpness, set);
}
void CDevelopParams::CollectDetailGradientsSharpness(const CDevelopParams* p, LocalMaskSet<>* set) {
    if (p)
        CollectListAmounts(p->DetailGradients, &LocalAdjustmentEntry::Sharpness, set);
}
void CDevelopParams::CollectDetailRadialGradientsSharpness(const CDevelopParams* p,
                                                           LocalMaskSet<>* set) {
    if (p)
        CollectListAmounts(p->DetailRadialGradients, &LocalAdjustmentEntry::Sharpness, set);
}
