/*
 * Turns a settings text into a filled develop record plus a mask of the groups it carried.
 * ReadDevelopSettings parses the text, hands the older flat form to its own reader, and otherwise
 * clears the mask, runs SettingsReader and stamps the versions. The reader takes plain groups
 * straight from the key table and adds methods for groups whose keys depend on each other. While
 * it runs, the mask tells later steps which groups are present, and each Version read holds the
 * text's own number, which the conversions test. Stamping therefore has to come last.
 */
#include "imaging/DevelopSettingsText.h"

#include "imaging/DevelopParams.h"
#include "imaging/DevelopSettingsKeys.h"
#include "imaging/EITCCXMLParser.h"
#include "imaging/LegacyDevelopSettings.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cwchar>

namespace {

// Works on a parsed document and borrows the parser, record and mask, owning none of them. The
// mask must be all zero at the start, since most steps only raise flags.
class SettingsReader {
public:
    SettingsReader(CEITCCXMLParser& parser, CDevelopParams& params, DevelopGroupMask& mask)
        : m_parser(parser), m_params(params), m_mask(mask) {}

    void Read() {
        ReadPlatform();
        ReadExposure();
        ReadPlainGroup(L"WhiteBalance");
        ReadPlainGroup(L"ToneCurves");
        ReadBrightnessContrastCurves();
        ReadColorProfile();
        ReadAdvancedHSL();
        ReadPlainGroup(L"AdvancedBlackAndWhite");
        ReadLighting();
        ReadPlainGroup(L"SplitTone");
        ReadPlainGroup(L"Sharpening");
        ReadNoiseReduction();
        ReadPlainGroup(L"SkinTune");
        ReadPlainGroup(L"ChromaticAberration");
        ReadLensDistortion();
        ReadPlainGroup(L"Rotation");
        ReadPlainGroup(L"Perspective");
        ReadPlainGroup(L"Vignette");
        ReadPlainGroup(L"PostCropVignette");
        ReadPlainGroup(L"SoftFocus");
        ReadStyle();
        ReadCrop();
        ReadDevelopRetouchSettings(m_parser, m_params, m_mask);
    }

private:
    // The name must be one the table holds: the lookup gives null for any other, and the result is
    // dereferenced here.
    static const DevelopKeyGroup& Group(const wchar_t* name) { return *FindDevelopKeyGroup(name); }

    // The key is read before its flag is looked at, so an uncounted key still fills its field. The
    // flag belongs to the key, not to the group.
    void ReadKeys(std::span<const DevelopKey> keys) {
        for (const DevelopKey& key : keys)
            if (ReadDevelopKey(m_parser, m_params, key) && key.flag != kNotCounted)
                m_mask[key.flag] = 1;
    }
    // A present group starts at -1, so that one without its version key keeps -1 until the
    // final stamp; the version read serves the conversions of older forms.
    void ReadVersion(const DevelopKeyGroup& group) {
        int32_t* version = group.version(m_params);
        *version = -1;
        m_parser.GetInt(group.versionKey, version);
    }
    // Call this after the group's keys: a version key alone does not make a group present.
    void ReadVersionIfPresent(const DevelopKeyGroup& group) {
        if (m_mask[group.flag] != 0)
            ReadVersion(group);
    }
    void ReadPlainGroup(const wchar_t* name) {
        const DevelopKeyGroup& group = Group(name);
        ReadKeys(group.keys);
        ReadVersionIfPresent(group);
    }

    // The match is exact and case-sensitive; any other value, or no key, leaves the caller's
    // preset.
    void ReadPlatform() {
        wchar_t platform[260] = {};
        if (!m_parser.GetString(L"Platform", platform, 260))
            return;
        if (std::wcscmp(platform, L"Mac") == 0)
            m_params.Platform = 0;
        else if (std::wcscmp(platform, L"Windows") == 0)
            m_params.Platform = 1;
    }

    // Presence is asked of HasExposureFlag instead of the group's single flag, the same test
    // StampGroupVersions uses, so reading and stamping agree.
    void ReadExposure() {
        const DevelopKeyGroup& group = Group(L"Exposure");
        ReadKeys(group.keys);
        if (HasExposureFlag(m_mask))
            ReadVersion(group);
    }

    void ReadBrightnessContrastCurves() {
        // The null target asks only whether the key exists. When it does, the return below skips
        // the BrightnessContrastCurves keys, so the camera form wins if a text has both.
        if (m_parser.GetInt(L"CameraCurves.Active", nullptr)) {
            // The camera form: present whatever its switch says, and without a version.
            m_params.BrightnessContrastCurves->UseLegacyCameraCurve = 1;
            m_params.BrightnessContrastCurves->Active = 1;
            m_mask[kFlagBrightnessContrastCurves] = 1;
            ReadKeys(Group(L"CameraCurves").keys);
            return;
        }
        ReadPlainGroup(L"BrightnessContrastCurves");
    }

    // The profile counts only with a known name and a nonzero switch: "ProPhoto.icm" with Active 1
    // is kept, with Active 0 it is dropped.
    void ReadColorProfile() {
        const DevelopKeyGroup& group = Group(L"ColorProfile");
        DevelopColorProfile& profile = *m_params.ColorProfile;
        ReadKeys(group.keys);
        // Starts at 0 so that a missing switch counts as off, whatever the caller preset in the
        // record.
        int active = 0;
        m_parser.GetInt(L"ColorProfile.Active", &active);
        if (IsKnownOutputProfileName(profile.ProfileName.data()) && active != 0) {
            if (m_parser.GetInt(L"ColorProfile.Active", &profile.Active))
                m_mask[kFlagColorProfile] = 1;
        } else {
            // ReadKeys may already have filled the name and raised the flag, so both are taken
            // back; with the flag at 0 the version is not read either.
            profile.Active = 0;
            profile.ProfileName.fill(L'\0');
            m_mask[kFlagColorProfile] = 0;
        }
        ReadVersionIfPresent(group);
    }

    void ReadAdvancedHSL() {
        ReadPlainGroup(L"AdvancedHSL");
        DevelopAdvancedHSL& hsl = *m_params.AdvancedHSL;
        // A group without a version key has -1 here and is converted too; from version 6 on, a
        // Mode of -1 is kept.
        if (m_mask[kFlagAdvancedHSL] != 0 && hsl.Version < 6 && hsl.Mode == -1)
            hsl.Mode = 0;
    }

    void ReadLighting() {
        const DevelopKeyGroup& group = Group(L"Lighting");
        DevelopLighting& lighting = *m_params.Lighting;
        ReadKeys(group.keys);
        // Written on every read: valid only with both curves of exactly 256 values.
        int brightening = 0, darkening = 0;
        const bool hasBrightening = m_parser.GetFloatArray(
            L"Lighting.BrighteningCurve", lighting.BrighteningCurve.data(), 256, &brightening);
        const bool hasDarkening = m_parser.GetFloatArray(
            L"Lighting.DarkeningCurve", lighting.DarkeningCurve.data(), 256, &darkening);
        lighting.CurvesValid =
            hasBrightening && hasDarkening && brightening == 256 && darkening == 256 ? 1 : 0;
        // Flags are only raised here: unusable curves, say 256 and 255 values, clear CurvesValid
        // but do not remove a group that other keys made present.
        if (lighting.CurvesValid != 0)
            m_mask[kFlagLighting] = 1;
        int points = 0;
        if (m_parser.GetInt(L"Lighting.Tonara.NumEQPoints", &points)) {
            // The equaliser divides by the count: it stays within 0...16.
            lighting.NumEQPoints = std::clamp(points, 0, 16);
            int bright = 0, dark = 0;
            const bool hasBright =
                m_parser.GetFloatArray(L"Lighting.Tonara.BrighteningEQPoints",
                                       lighting.BrighteningEQPoints.data(), 16, &bright);
            const bool hasDark = m_parser.GetFloatArray(
                L"Lighting.Tonara.DarkeningEQPoints", lighting.DarkeningEQPoints.data(), 16, &dark);
            // The counts are compared with the clamped number: a stated 20 becomes 16 and needs 16
            // values in both arrays, while 5 with arrays of 5 and 4 raises no flag.
            if (hasBright && hasDark && bright == lighting.NumEQPoints &&
                dark == lighting.NumEQPoints)
                m_mask[kFlagLighting] = 1;
        }
        // Comes after the curves and equaliser, since either can be what makes the group present.
        ReadVersionIfPresent(group);
    }

    void ReadNoiseReduction() {
        ReadPlainGroup(L"NoiseReduction");
        if (m_mask[kFlagNoiseReduction] == 0)
            return;
        DevelopNoiseReduction& nr = *m_params.NoiseReduction;
        // A luma strength means the form of version 6, whatever the version key says.
        if (m_parser.GetFloat(L"NoiseReduction.LumaStrength", &nr.LumaStrength) && nr.Version < 6)
            nr.Version = 6;
        // Version 5 with Luma 40, Color 40 and no strength becomes strength 0.5, Luma 20, Color
        // 30. A strength in the text has already lifted Version to 6, which skips this. The
        // scaling must run only once per read.
        if (nr.Version < 6) {
            nr.LumaStrength = 0.5;
            nr.Luma *= 0.5;
            nr.Color *= 0.75;
        }
    }

    void ReadLensDistortion() {
        const DevelopKeyGroup& group = Group(L"LensDistortion");
        DevelopLensDistortion& lens = *m_params.LensDistortion;
        ReadKeys(group.keys);
        if (m_mask[kFlagLensDistortion] != 0) {
            lens.Version = -1;
            ReadKeys(DevelopAutoLensKeys());
            m_parser.GetInt(group.versionKey, &lens.Version);
        }
        // With camera curves and an active lens the older scale is forced and the text's own key
        // is not consulted. Otherwise that key alone can make the group present; the automatic
        // lens keys and version are then not read, and the final stamp supplies the version.
        if (m_parser.GetInt(L"CameraCurves.Active", nullptr) && lens.bActive != 0)
            lens.bLegacyScaleCalculation = 1;
        else if (m_parser.GetInt(L"LensDistortion.bLegacyScaleCalculation",
                                 &lens.bLegacyScaleCalculation))
            m_mask[kFlagLensDistortion] = 1;
    }

    void ReadStyle() {
        DevelopStyle& style = *m_params.Style;
        // Written on every read: the value found, else the one shown.
        style.PhotoEffectBlendMode = 0;
        style.AddColorBlendMode = 0;
        style.AddColorColor = 0;
        style.GradientMapBlendMode = 0;
        style.GradientMapColorDark = 0xFF0000;
        style.GradientMapColorLight = 0x7CFF;
        // Has to follow the presets above, which would otherwise overwrite the values read.
        ReadPlainGroup(L"Style");
    }

    void ReadCrop() {
        const DevelopKeyGroup& group = Group(L"Crop");
        ReadKeys(group.keys);
        // Within a present group, -1 marks an orientation the text did not give; without the group
        // the caller's value stays.
        if (m_mask[kFlagCrop] != 0)
            m_params.Crop->ProportionOrientation = -1;
        if (m_parser.GetInt(L"Crop.ProportionOrientation", &m_params.Crop->ProportionOrientation))
            m_mask[kFlagCrop] = 1;
        ReadVersionIfPresent(group);
    }

    CEITCCXMLParser& m_parser;
    CDevelopParams& m_params;
    DevelopGroupMask& m_mask;
};

} // namespace

bool ReadDevelopSettings(const wchar_t* text, CDevelopParams& params, DevelopGroupMask& mask) {
    CEITCCXMLParser parser;
    // Null text and a failed parse leave here before anything is written to record or mask.
    if (!text || !parser.Parse(text)) {
        LogWarning("imaging", "develop settings: the text is not a well-formed document");
        return false;
    }
    if (parser.GetInt(L"ExposureCompensationAmount", nullptr))
        return ReadLegacyDevelopSettings(parser, params, mask);
    mask.SetAll(0);
    SettingsReader(parser, params, mask).Read();
    // Replaces the versions read with the current one, so a converted version 5 group ends at 9;
    // absent groups keep the caller's Version.
    StampGroupVersions(&params, kDevelopSettingsVersion, mask);
    return true;
}

bool StampGroupVersions(CDevelopParams* params, int version, const DevelopGroupMask& mask) {
    if (!params)
        return false;
    CDevelopParams& p = *params;
    const auto stamp = [&](int flag, int32_t& field) {
        if (mask[flag] != 0)
            field = version;
    };
    if (HasExposureFlag(mask))
        p.Exposure->Version = version;
    stamp(kFlagWhiteBalance, p.WhiteBalance->Version);
    stamp(kFlagAdvancedHSL, p.AdvancedHSL->Version);
    stamp(kFlagAdvancedBlackAndWhite, p.AdvancedBlackAndWhite->Version);
    stamp(kFlagColorProfile, p.ColorProfile->Version);
    stamp(kFlagToneCurves, p.ToneCurves->Version);
    stamp(kFlagBrightnessContrastCurves, p.BrightnessContrastCurves->Version);
    stamp(kFlagLighting, p.Lighting->Version);
    stamp(kFlagSharpening, p.Sharpening->Version);
    stamp(kFlagNoiseReduction, p.NoiseReduction->Version);
    stamp(kFlagChromaticAberration, p.ChromaticAberration->Version);
    stamp(kFlagLensDistortion, p.LensDistortion->Version);
    stamp(kFlagRotation, p.Rotation->Version);
    stamp(kFlagPerspective, p.Perspective->Version);
    stamp(kFlagStyleCrossProcess, p.Style->Version);
    stamp(kFlagVignette, p.Vignette->Version);
    stamp(kFlagPostCropVignette, p.PostCropVignette->Version);
    stamp(kFlagSoftFocus, p.SoftFocus->Version);
    stamp(kFlagCrop, p.Crop->Version);
    stamp(kFlagSplitTone, p.SplitTone->Version);
    stamp(kFlagRedEye, p.RedEye->Version);
    // The table pairs each list's flag with its member pointer, so a list is stamped by its own
    // flag.
    for (const DevelopLocalList& list : DevelopLocalLists())
        stamp(list.flag, (p.*list.list).Version);
    stamp(kFlagCloneHeal, p.CloneHeal->Version);
    return true;
}

// The comparison is case-sensitive and includes the extension: "adobergb1998.icc" is not known.
bool IsKnownOutputProfileName(const wchar_t* name) {
    static const wchar_t* const kKnown[] = {L"sRGB Color Space Profile.icm", L"ProPhoto.icm",
                                            L"ColorMatchRGB.icc", L"AdobeRGB1998.icc"};
    if (!name)
        return false;
    return std::any_of(std::begin(kKnown), std::end(kKnown),
                       [name](const wchar_t* known) { return std::wcscmp(known, name) == 0; });
}
