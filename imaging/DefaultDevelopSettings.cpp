/*
 * Looks up stored develop settings by name and copies the wanted parts into a caller's record. A
 * load goes through the process-wide cache, which on the first request for a name reads and parses
 * the registry text and later answers from memory. The mask steers everything: the caller passes
 * the groups it wants, the cache narrows them to those the text carried, and CopyDevelopGroups
 * copies just these. A missing or unreadable value is remembered as an entry with an empty mask,
 * so it copies nothing and is not read again.
 */
#include "imaging/DefaultDevelopSettings.h"

#include "imaging/DevelopParams.h"
#include "imaging/DevelopSettingsText.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"
#include "shell/FallbackRegKey.h"

namespace {

// The value of that name as settings, read into settings and mask (left as they are when the
// value is missing or is no document).
void ReadStoredValue(const wchar_t* name, CDevelopParams& settings, DevelopGroupMask& mask) {
    // Read-only: looking the defaults up must not create their key.
    CFallbackRegKey key;
    // Any failure to open counts as having no defaults and is not logged; the caller's cleared
    // mask then stands.
    if (key.ReopenReadKey(HKEY_CURRENT_USER, kDefaultDevelopSettingsKey) != ERROR_SUCCESS)
        return; // no key, no defaults
    // Any value type, as UTF-16LE text up to its first zero or its end.
    const std::unique_ptr<wchar_t[]> text = key.QueryStringAlloc(name);
    if (!text)
        return;
    // On failure the parser may already have touched settings and mask. Clearing the mask is
    // enough to discard both, because nothing is copied without its flag.
    if (!ReadDevelopSettings(text.get(), settings, mask)) {
        LogWarning("imaging", "default develop settings \"%s\": the stored text does not parse",
                   WideToUtf8(name).c_str());
        mask.SetAll(0);
    }
}

// Assigns the record's contents, not its owner, so target keeps its own record and shares nothing
// with source at this level. Both records must exist when the flag is set.
template <class Group>
void CopyGroup(const DevelopGroupMask& mask, int flag, const OwnedRecord<Group>& source,
               OwnedRecord<Group>& target) {
    if (mask[flag] != 0)
        *target = *source;
}

} // namespace

// Built on the first call; the language makes that initialisation happen once even when threads
// race for it.
DefaultDevelopSettingsCache& DefaultDevelopSettingsCache::Process() {
    static DefaultDevelopSettingsCache cache;
    return cache;
}

// On return mask tells the caller which of the requested groups were really supplied; asking for
// A, B and C from a text with B and D leaves B.
bool DefaultDevelopSettingsCache::Load(const wchar_t* name, DevelopGroupMask& mask,
                                       CDevelopParams& target) {
    const std::wstring key = name ? name : L"";
    // Must be re-entrant, since parsing the text can call Load again on this same thread. Other
    // threads wait here until the entry is complete.
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        Entry empty{DevelopGroupMask(), std::make_unique<CDevelopParams>(0)};
        empty.mask.SetAll(0);
        // The iterator stays valid through the read below even if a nested load adds another name,
        // because inserting into a std::map does not move its entries.
        found = m_entries.emplace(key, std::move(empty)).first;
        // Read into a scratch record: a nested load of this name meanwhile finds the entry empty.
        auto settings = std::make_unique<CDevelopParams>(0);
        DevelopGroupMask carried;
        // Starts with no groups, so a value that cannot be found yields an entry that supplies
        // nothing.
        carried.SetAll(0);
        ReadStoredValue(key.c_str(), *settings, carried);
        // Settings and mask are replaced together under the lock, so no other thread can see one
        // without the other.
        found->second.settings = std::move(settings);
        found->second.mask = carried;
    }
    // Narrow first, then copy: with the original mask, groups the text never set would overwrite
    // target with the scratch record's initial values.
    mask.Intersect(found->second.mask);
    CopyDevelopGroups(*found->second.settings, target, mask);
    return true;
}

// Also true for a name whose value was missing, and for one still being read by this thread, as
// the entry precedes the read.
bool DefaultDevelopSettingsCache::Contains(const wchar_t* name) const {
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_entries.count(name ? name : L"") != 0;
}

bool LoadDefaultDevelopSettings(const wchar_t* name, DevelopGroupMask& mask,
                                CDevelopParams& target) {
    return DefaultDevelopSettingsCache::Process().Load(name, mask, target);
}

bool LoadGenericDevelopSettings(DevelopGroupMask& mask, CDevelopParams& target) {
    return LoadDefaultDevelopSettings(L"Generic", mask, target);
}

// Works at two levels: exposure settings have a flag per field, while the other groups and lists
// are copied whole under one flag.
void CopyDevelopGroups(const CDevelopParams& source, CDevelopParams& target,
                       const DevelopGroupMask& mask) {
    // Copying a record onto itself would change nothing, so all the assignments are skipped.
    if (&source == &target)
        return;
    const DevelopExposure& from = *source.Exposure;
    DevelopExposure& to = *target.Exposure;
    // Takes a pointer to member, so one body serves fields of different types. With just the
    // contrast flag set, Contrast is copied and target keeps its own Exposure, Saturation and the
    // rest.
    const auto copyExposure = [&]<class T>(int flag, T DevelopExposure::*field) {
        if (mask[flag] != 0)
            to.*field = from.*field;
    };
    copyExposure(kFlagExposureTreatment, &DevelopExposure::Treatment);
    copyExposure(kFlagExposureExposure, &DevelopExposure::Exposure);
    copyExposure(kFlagExposureHighlightRecovery, &DevelopExposure::HighlightRecovery);
    copyExposure(kFlagExposureContrast, &DevelopExposure::Contrast);
    copyExposure(kFlagExposureFillLight, &DevelopExposure::FillLight);
    copyExposure(kFlagExposureSaturation, &DevelopExposure::Saturation);
    copyExposure(kFlagExposureDehaze, &DevelopExposure::Dehaze);
    copyExposure(kFlagExposureVibrance, &DevelopExposure::Vibrance);
    copyExposure(kFlagExposureClarityStrength, &DevelopExposure::ClarityStrength);
    // Active and Version have no flag of their own, so they travel with the exposure fields.
    if (HasExposureFlag(mask)) {
        to.Active = from.Active;
        to.Version = from.Version;
    }
    CopyGroup(mask, kFlagWhiteBalance, source.WhiteBalance, target.WhiteBalance);
    CopyGroup(mask, kFlagColorProfile, source.ColorProfile, target.ColorProfile);
    CopyGroup(mask, kFlagToneCurves, source.ToneCurves, target.ToneCurves);
    CopyGroup(mask, kFlagBrightnessContrastCurves, source.BrightnessContrastCurves,
              target.BrightnessContrastCurves);
    CopyGroup(mask, kFlagLighting, source.Lighting, target.Lighting);
    CopyGroup(mask, kFlagSharpening, source.Sharpening, target.Sharpening);
    CopyGroup(mask, kFlagNoiseReduction, source.NoiseReduction, target.NoiseReduction);
    CopyGroup(mask, kFlagChromaticAberration, source.ChromaticAberration,
              target.ChromaticAberration);
    // The group's assignment copies its automatic-correction record into the one target holds.
    CopyGroup(mask, kFlagLensDistortion, source.LensDistortion, target.LensDistortion);
    CopyGroup(mask, kFlagRotation, source.Rotation, target.Rotation);
    CopyGroup(mask, kFlagPerspective, source.Perspective, target.Perspective);
    CopyGroup(mask, kFlagVignette, source.Vignette, target.Vignette);
    CopyGroup(mask, kFlagCrop, source.Crop, target.Crop);
    CopyGroup(mask, kFlagAdvancedHSL, source.AdvancedHSL, target.AdvancedHSL);
    CopyGroup(mask, kFlagAdvancedBlackAndWhite, source.AdvancedBlackAndWhite,
              target.AdvancedBlackAndWhite);
    CopyGroup(mask, kFlagSplitTone, source.SplitTone, target.SplitTone);
    CopyGroup(mask, kFlagRedEye, source.RedEye, target.RedEye);
    // The order must match the six consecutive flags that begin at kFlagTuningBrushes, as the loop
    // pairs them by position: index 3 joins DetailBrushes to kFlagTuningBrushes + 3. Reordering
    // either side would copy the wrong list.
    LocalAdjustmentList CDevelopParams::*const lists[] = {
        &CDevelopParams::TuningBrushes,         &CDevelopParams::TuningGradients,
        &CDevelopParams::TuningRadialGradients, &CDevelopParams::DetailBrushes,
        &CDevelopParams::DetailGradients,       &CDevelopParams::DetailRadialGradients};
    // A flagged list replaces the one in target; adjustments are not merged.
    for (int i = 0; i < 6; ++i)
        if (mask[kFlagTuningBrushes + i] != 0)
            target.*lists[i] = source.*lists[i];
    CopyGroup(mask, kFlagPostCropVignette, source.PostCropVignette, target.PostCropVignette);
    CopyGroup(mask, kFlagSoftFocus, source.SoftFocus, target.SoftFocus);
    // The whole Style group travels with its cross-process flag; 36-38 copy nothing.
    CopyGroup(mask, kFlagStyleCrossProcess, source.Style, target.Style);
    CopyGroup(mask, kFlagCloneHeal, source.CloneHeal, target.CloneHeal);
    CopyGroup(mask, kFlagSkinTune, source.SkinTune, target.SkinTune);
}
