/*
 * Maps the develop settings text onto a CDevelopParams: static tables name each key, its value
 * type, the field it fills and the flag it counts towards. Callers take the tables as spans, or
 * one group by name, and ReadDevelopKey carries a single key from the parser into its field,
 * reporting whether it was there but leaving the flags to its caller. Local-adjustment lists have
 * tables of their own, which the retouch reader walks itself, because their keys are built per
 * entry. Table order carries meaning: later keys overwrite a shared count, and a list's position
 * is its bit in the entry keys. The tables are constant; what changes is the record passed in.
 */
#include "imaging/DevelopSettingsKeys.h"

#include "imaging/EITCCXMLParser.h"

#include <cwchar>
#include <memory>

namespace {

// A field accessor that only compiles for a field of the key's type.
#define RF_FIELD(T, expr) [](CDevelopParams& p) -> void* { return static_cast<T*>(&p.expr); }
// For fields with a data() member. The accessor gives back a bare pointer and the length is lost,
// so the room written beside it in the table must not exceed the array's size.
#define RF_ARRAY(T, expr) [](CDevelopParams& p) -> void* { return static_cast<T*>(p.expr.data()); }
// Kept apart from the field accessor because several keys can share one count: RGBNodesX and
// RGBNodesY both report into RGB.NodeCount. There is no cast, so the count must be an int32_t.
#define RF_COUNT(expr) [](CDevelopParams& p) -> int32_t* { return &p.expr; }

// One whole-number key. Switches are stored this way too, as int32_t and not bool, which is the
// type ReadDevelopKey casts the field back to.
#define KI(key, expr, flag)                                                                        \
    DevelopKey {                                                                                   \
        key, DevelopKeyType::Int, RF_FIELD(int32_t, expr), flag                                    \
    }
// The field is a double although the type is called Float; a float field would not compile here.
#define KF(key, expr, flag)                                                                        \
    DevelopKey {                                                                                   \
        key, DevelopKeyType::Float, RF_FIELD(double, expr), flag                                   \
    }
// An array of int32_t with its room in elements. It names no count field, so the count the parser
// reports ends in ReadDevelopKey's scratch variable.
#define KIA(key, expr, flag, room)                                                                 \
    DevelopKey {                                                                                   \
        key, DevelopKeyType::IntArray, RF_ARRAY(int32_t, expr), flag, room                         \
    }
// An array of doubles whose reported count is kept in the record. When two arrays name the same
// count field, the one read later decides it.
#define KFA(key, expr, flag, room, countExpr)                                                      \
    DevelopKey {                                                                                   \
        key, DevelopKeyType::FloatArray, RF_ARRAY(double, expr), flag, room, RF_COUNT(countExpr)   \
    }
// A string of any length, held in a CString. No flag is given, so finding such a key marks no
// group by itself.
#define KS(key, expr)                                                                              \
    DevelopKey {                                                                                   \
        key, DevelopKeyType::TextObject, RF_FIELD(CString, expr)                                   \
    }

// The 24 channel keys of a curve record under a prefix; the arrays' counts go to NodeCount, and
// Y comes after X, so its count wins.
#define RF_CURVE_KEYS(P, GRP, FL)                                                                  \
    KI(P L".RGBNodeCount", GRP->RGB.NodeCount, FL), KI(P L".RNodeCount", GRP->R.NodeCount, FL),    \
        KI(P L".GNodeCount", GRP->G.NodeCount, FL), KI(P L".BNodeCount", GRP->B.NodeCount, FL),    \
        KFA(P L".RGBNodesX", GRP->RGB.NodesX, FL, 256, GRP->RGB.NodeCount),                        \
        KFA(P L".RGBNodesY", GRP->RGB.NodesY, FL, 256, GRP->RGB.NodeCount),                        \
        KFA(P L".RNodesX", GRP->R.NodesX, FL, 256, GRP->R.NodeCount),                              \
        KFA(P L".RNodesY", GRP->R.NodesY, FL, 256, GRP->R.NodeCount),                              \
        KFA(P L".GNodesX", GRP->G.NodesX, FL, 256, GRP->G.NodeCount),                              \
        KFA(P L".GNodesY", GRP->G.NodesY, FL, 256, GRP->G.NodeCount),                              \
        KFA(P L".BNodesX", GRP->B.NodesX, FL, 256, GRP->B.NodeCount),                              \
        KFA(P L".BNodesY", GRP->B.NodesY, FL, 256, GRP->B.NodeCount),                              \
        KF(P L".RGBGamma", GRP->RGB.Gamma, FL), KF(P L".RGamma", GRP->R.Gamma, FL),                \
        KF(P L".GGamma", GRP->G.Gamma, FL), KF(P L".BGamma", GRP->B.Gamma, FL),                    \
        KI(P L".RGBBlackPoint", GRP->RGB.BlackPoint, FL),                                          \
        KI(P L".RBlackPoint", GRP->R.BlackPoint, FL),                                              \
        KI(P L".GBlackPoint", GRP->G.BlackPoint, FL),                                              \
        KI(P L".BBlackPoint", GRP->B.BlackPoint, FL),                                              \
        KI(P L".RGBWhitePoint", GRP->RGB.WhitePoint, FL),                                          \
        KI(P L".RWhitePoint", GRP->R.WhitePoint, FL),                                              \
        KI(P L".GWhitePoint", GRP->G.WhitePoint, FL), KI(P L".BWhitePoint", GRP->B.WhitePoint, FL)

// Nine values with a flag each, so a text can carry, say, Contrast without claiming the rest of
// the group. The switch is not counted: Exposure.Active alone says nothing about which values the
// text holds.
const DevelopKey kExposure[] = {
    KI(L"Exposure.Active", Exposure->Active, kNotCounted),
    KI(L"Exposure.Treatment", Exposure->Treatment, kFlagExposureTreatment),
    KF(L"Exposure.Exposure", Exposure->Exposure, kFlagExposureExposure),
    KF(L"Exposure.HighlightRecovery", Exposure->HighlightRecovery, kFlagExposureHighlightRecovery),
    KF(L"Exposure.FillLight", Exposure->FillLight, kFlagExposureFillLight),
    KI(L"Exposure.Contrast", Exposure->Contrast, kFlagExposureContrast),
    KI(L"Exposure.Saturation", Exposure->Saturation, kFlagExposureSaturation),
    KI(L"Exposure.Dehaze", Exposure->Dehaze, kFlagExposureDehaze),
    KI(L"Exposure.Vibrance", Exposure->Vibrance, kFlagExposureVibrance),
    KF(L"Exposure.ClarityStrength", Exposure->ClarityStrength, kFlagExposureClarityStrength),
};

// One flag for the five keys, so white balance counts as a whole, unlike the exposure values with
// their separate flags.
const DevelopKey kWhiteBalance[] = {
    KI(L"WhiteBalance.Active", WhiteBalance->Active, kFlagWhiteBalance),
    KI(L"WhiteBalance.AsShot", WhiteBalance->AsShot, kFlagWhiteBalance),
    KI(L"WhiteBalance.Temperature", WhiteBalance->Temperature, kFlagWhiteBalance),
    KI(L"WhiteBalance.Tint", WhiteBalance->Tint, kFlagWhiteBalance),
    KI(L"WhiteBalance.Strength", WhiteBalance->Strength, kFlagWhiteBalance),
};

// The switch and the 24 curve keys, 25 in all. The explicit node counts stand ahead of the node
// arrays, so in table order a count that comes with an array replaces the one read from its own
// key.
const DevelopKey kToneCurves[] = {
    KI(L"ToneCurves.Active", ToneCurves->Active, kFlagToneCurves),
    RF_CURVE_KEYS(L"ToneCurves", ToneCurves, kFlagToneCurves),
};

// Shares its record and its flag with the CameraCurves keys below. UseLegacyCameraCurve exists
// here only; the tone curves have no such key.
const DevelopKey kBrightnessContrastCurves[] = {
    KI(L"BrightnessContrastCurves.Active", BrightnessContrastCurves->Active,
       kFlagBrightnessContrastCurves),
    KI(L"BrightnessContrastCurves.UseLegacyCameraCurve",
       BrightnessContrastCurves->UseLegacyCameraCurve, kFlagBrightnessContrastCurves),
    RF_CURVE_KEYS(L"BrightnessContrastCurves", BrightnessContrastCurves,
                  kFlagBrightnessContrastCurves),
};

// A second set of names for the same curves: CameraCurves.RGBGamma and
// BrightnessContrastCurves.RGBGamma both fill BrightnessContrastCurves->RGB.Gamma. The group
// stands later in kGroups, so in table order its values win when a text has both. It brings no
// switch, so the record's Active is left to the other table.
const DevelopKey kCameraCurves[] = {
    RF_CURVE_KEYS(L"CameraCurves", BrightnessContrastCurves, kFlagBrightnessContrastCurves),
};

// The profile's switch is the reader's: it counts only for a known profile.
const DevelopKey kColorProfile[] = {
    DevelopKey{L"ColorProfile.ProfileName", DevelopKeyType::Text,
               RF_ARRAY(wchar_t, ColorProfile->ProfileName), kFlagColorProfile, 260},
};

// Three curves in three forms: 256 ready values, 8 sliders, and nodes as X and Y arrays sharing
// one count per curve. The count keys come before the node arrays for the same reason as in the
// curve records, so the Y array's count is the last one written. Two of the count keys begin with
// a small i and the third does not; a key must match the text letter for letter, so the difference
// has to stay.
const DevelopKey kAdvancedHSL[] = {
    KI(L"AdvancedHSL.Active", AdvancedHSL->Active, kFlagAdvancedHSL),
    KI(L"AdvancedHSL.Mode", AdvancedHSL->Mode, kFlagAdvancedHSL),
    KIA(L"AdvancedHSL.SaturationCurve", AdvancedHSL->SaturationCurve, kFlagAdvancedHSL, 256),
    KIA(L"AdvancedHSL.BrightnessCurve", AdvancedHSL->BrightnessCurve, kFlagAdvancedHSL, 256),
    KIA(L"AdvancedHSL.HueCurve", AdvancedHSL->HueCurve, kFlagAdvancedHSL, 256),
    KIA(L"AdvancedHSL.SaturationSliders", AdvancedHSL->SaturationSliders, kFlagAdvancedHSL, 8),
    KIA(L"AdvancedHSL.BrightnessSliders", AdvancedHSL->BrightnessSliders, kFlagAdvancedHSL, 8),
    KIA(L"AdvancedHSL.HueSliders", AdvancedHSL->HueSliders, kFlagAdvancedHSL, 8),
    KI(L"AdvancedHSL.NumSaturationNodes", AdvancedHSL->NumSaturationNodes, kFlagAdvancedHSL),
    KI(L"AdvancedHSL.iNumBrightnessNodes", AdvancedHSL->iNumBrightnessNodes, kFlagAdvancedHSL),
    KI(L"AdvancedHSL.iNumHueNodes", AdvancedHSL->iNumHueNodes, kFlagAdvancedHSL),
    KFA(L"AdvancedHSL.SaturationNodesX", AdvancedHSL->SaturationNodesX, kFlagAdvancedHSL, 256,
        AdvancedHSL->NumSaturationNodes),
    KFA(L"AdvancedHSL.SaturationNodesY", AdvancedHSL->SaturationNodesY, kFlagAdvancedHSL, 256,
        AdvancedHSL->NumSaturationNodes),
    KFA(L"AdvancedHSL.BrightnessNodesX", AdvancedHSL->BrightnessNodesX, kFlagAdvancedHSL, 256,
        AdvancedHSL->iNumBrightnessNodes),
    KFA(L"AdvancedHSL.BrightnessNodesY", AdvancedHSL->BrightnessNodesY, kFlagAdvancedHSL, 256,
        AdvancedHSL->iNumBrightnessNodes),
    KFA(L"AdvancedHSL.HueNodesX", AdvancedHSL->HueNodesX, kFlagAdvancedHSL, 256,
        AdvancedHSL->iNumHueNodes),
    KFA(L"AdvancedHSL.HueNodesY", AdvancedHSL->HueNodesY, kFlagAdvancedHSL, 256,
        AdvancedHSL->iNumHueNodes),
    KI(L"AdvancedHSL.VerticalSaturation", AdvancedHSL->VerticalSaturation, kFlagAdvancedHSL),
    KI(L"AdvancedHSL.VerticalBrightness", AdvancedHSL->VerticalBrightness, kFlagAdvancedHSL),
    KI(L"AdvancedHSL.VerticalHue", AdvancedHSL->VerticalHue, kFlagAdvancedHSL),
};

// The eight band values are a fixed set, so their reported count is not kept; a shorter array in
// the text leaves no trace in the record of how many came.
const DevelopKey kAdvancedBlackAndWhite[] = {
    KI(L"AdvancedBlackAndWhite.Active", AdvancedBlackAndWhite->Active, kFlagAdvancedBlackAndWhite),
    KIA(L"AdvancedBlackAndWhite.BrightnessBandValues", AdvancedBlackAndWhite->BrightnessBandValues,
        kFlagAdvancedBlackAndWhite, 8),
    KI(L"AdvancedBlackAndWhite.TintAmount", AdvancedBlackAndWhite->TintAmount,
       kFlagAdvancedBlackAndWhite),
    KI(L"AdvancedBlackAndWhite.TintHue", AdvancedBlackAndWhite->TintHue,
       kFlagAdvancedBlackAndWhite),
};

// The light curves and the equaliser are the reader's (their found results join).
const DevelopKey kLighting[] = {
    KI(L"Lighting.Active", Lighting->Active, kFlagLighting),
    KI(L"Lighting.Mode", Lighting->Mode, kFlagLighting),
    KF(L"Lighting.Simple.Shadows", Lighting->Shadows, kFlagLighting),
    KF(L"Lighting.Simple.Midtones", Lighting->Midtones, kFlagLighting),
    KF(L"Lighting.Simple.Highlights", Lighting->Highlights, kFlagLighting),
    KF(L"Lighting.Tonara.Brightening", Lighting->Brightening, kFlagLighting),
    KF(L"Lighting.Tonara.Darkening", Lighting->Darkening, kFlagLighting),
    KI(L"Lighting.Tonara.IsAutoBrightenCurve", Lighting->Tonara.IsAutoBrightenCurve, kFlagLighting),
    KI(L"Lighting.Tonara.IsAutoDarkenCurve", Lighting->Tonara.IsAutoDarkenCurve, kFlagLighting),
    KI(L"Lighting.Advanced.IsAutoBrightenCurve", Lighting->Advanced.IsAutoBrightenCurve,
       kFlagLighting),
    KI(L"Lighting.Advanced.IsAutoDarkenCurve", Lighting->Advanced.IsAutoDarkenCurve, kFlagLighting),
    KF(L"Lighting.Advanced.BrighteningComp", Lighting->BrighteningComp, kFlagLighting),
    KF(L"Lighting.Advanced.DarkeningComp", Lighting->DarkeningComp, kFlagLighting),
    KF(L"Lighting.Advanced.BrighteningAmp", Lighting->BrighteningAmp, kFlagLighting),
    KF(L"Lighting.Advanced.DarkeningAmp", Lighting->DarkeningAmp, kFlagLighting),
};

// Whole numbers under one flag, the balance between highlights and shadows included.
const DevelopKey kSplitTone[] = {
    KI(L"SplitTone.Active", SplitTone->Active, kFlagSplitTone),
    KI(L"SplitTone.HighlightsHue", SplitTone->HighlightsHue, kFlagSplitTone),
    KI(L"SplitTone.HighlightsSaturation", SplitTone->HighlightsSaturation, kFlagSplitTone),
    KI(L"SplitTone.ShadowsHue", SplitTone->ShadowsHue, kFlagSplitTone),
    KI(L"SplitTone.ShadowsSaturation", SplitTone->ShadowsSaturation, kFlagSplitTone),
    KI(L"SplitTone.Balance", SplitTone->Balance, kFlagSplitTone),
};

// Whole numbers throughout, unlike the noise reduction below, whose amounts are doubles. Moving a
// key between KI and KF means changing the field's type as well.
const DevelopKey kSharpening[] = {
    KI(L"Sharpening.Active", Sharpening->Active, kFlagSharpening),
    KI(L"Sharpening.Amount", Sharpening->Amount, kFlagSharpening),
    KI(L"Sharpening.Radius", Sharpening->Radius, kFlagSharpening),
    KI(L"Sharpening.Threshold", Sharpening->Threshold, kFlagSharpening),
    KI(L"Sharpening.MaskAmount", Sharpening->MaskAmount, kFlagSharpening),
    KI(L"Sharpening.Detail", Sharpening->Detail, kFlagSharpening),
};

// Apart from the switch these are doubles and go through GetFloat.
const DevelopKey kNoiseReduction[] = {
    KI(L"NoiseReduction.Active", NoiseReduction->Active, kFlagNoiseReduction),
    KF(L"NoiseReduction.Luma", NoiseReduction->Luma, kFlagNoiseReduction),
    KF(L"NoiseReduction.LumaStrength", NoiseReduction->LumaStrength, kFlagNoiseReduction),
    KF(L"NoiseReduction.Color", NoiseReduction->Color, kFlagNoiseReduction),
    KF(L"NoiseReduction.PreserveDetail", NoiseReduction->PreserveDetail, kFlagNoiseReduction),
    KF(L"NoiseReduction.PreserveDetailThreshold", NoiseReduction->PreserveDetailThreshold,
       kFlagNoiseReduction),
};

// The switch and three whole-number amounts, counted together.
const DevelopKey kSkinTune[] = {
    KI(L"SkinTune.Active", SkinTune->Active, kFlagSkinTune),
    KI(L"SkinTune.Smoothing", SkinTune->Smoothing, kFlagSkinTune),
    KI(L"SkinTune.Glow", SkinTune->Glow, kFlagSkinTune),
    KI(L"SkinTune.Radius", SkinTune->Radius, kFlagSkinTune),
};

// The b and n prefixes belong to the key text as well as to the field names. Renaming a field is
// harmless if the key string stays as it is; changing the string would stop existing texts from
// being read.
const DevelopKey kChromaticAberration[] = {
    KI(L"ChromaticAberration.bActive", ChromaticAberration->bActive, kFlagChromaticAberration),
    KI(L"ChromaticAberration.nRedCyan", ChromaticAberration->nRedCyan, kFlagChromaticAberration),
    KI(L"ChromaticAberration.nBlueYellow", ChromaticAberration->nBlueYellow,
       kFlagChromaticAberration),
    KI(L"ChromaticAberration.nDefringeStrength", ChromaticAberration->nDefringeStrength,
       kFlagChromaticAberration),
    KI(L"ChromaticAberration.nDefringeRadius", ChromaticAberration->nDefringeRadius,
       kFlagChromaticAberration),
    KI(L"ChromaticAberration.nDefringeColor", ChromaticAberration->nDefringeColor,
       kFlagChromaticAberration),
};

// The lens data and the legacy scale are the reader's.
const DevelopKey kLensDistortion[] = {
    KI(L"LensDistortion.bActive", LensDistortion->bActive, kFlagLensDistortion),
    KI(L"LensDistortion.nCorrection", LensDistortion->nCorrection, kFlagLensDistortion),
    KI(L"LensDistortion.bIsAutoCorrectionEnabled", LensDistortion->bIsAutoCorrectionEnabled,
       kFlagLensDistortion),
};

// Joined to the literal after it at compile time: RF_LENS L"m_dScale" becomes
// LensDistortion.AutoLensCorrectionParams.m_dScale. Both parts must be wide literals and stand
// side by side.
#define RF_LENS L"LensDistortion.AutoLensCorrectionParams."
// Expands to a path starting at a CDevelopParams member, as the field macros expect, since they
// put the record in front of it. The path goes through AutoLensCorrectionParams without a test, so
// that must hold a record before an accessor built on it runs.
#define RF_LENS_FIELD(f) LensDistortion->AutoLensCorrectionParams->f

// The lens data sits outside kGroups and is reached through DevelopAutoLensKeys, not by group
// name. None of its keys counts towards a flag, so reading them cannot make the lens distortion
// group look present. The distortion and TCA terms are stored one number to a key, with the index
// as part of the key's name, and so are plain Float keys and not arrays. The first key has no m_
// prefix while the others do, and that spelling must be kept.
const DevelopKey kAutoLens[] = {
    KS(RF_LENS L"strCameraMaker", RF_LENS_FIELD(strCameraMaker)),
    KS(RF_LENS L"m_strCameraModel", RF_LENS_FIELD(m_strCameraModel)),
    KS(RF_LENS L"m_strLensMaker", RF_LENS_FIELD(m_strLensMaker)),
    KS(RF_LENS L"m_strLensModel", RF_LENS_FIELD(m_strLensModel)),
    KF(RF_LENS L"m_dFocalLength", RF_LENS_FIELD(m_dFocalLength), kNotCounted),
    KF(RF_LENS L"m_dAperture", RF_LENS_FIELD(m_dAperture), kNotCounted),
    KF(RF_LENS L"m_dFocalDistance", RF_LENS_FIELD(m_dFocalDistance), kNotCounted),
    KF(RF_LENS L"m_dScale", RF_LENS_FIELD(m_dScale), kNotCounted),
    KI(RF_LENS L"m_eDistModel", RF_LENS_FIELD(m_eDistModel), kNotCounted),
    KF(RF_LENS L"m_dDistortionTerms[0]", RF_LENS_FIELD(m_dDistortionTerms[0]), kNotCounted),
    KF(RF_LENS L"m_dDistortionTerms[1]", RF_LENS_FIELD(m_dDistortionTerms[1]), kNotCounted),
    KF(RF_LENS L"m_dDistortionTerms[2]", RF_LENS_FIELD(m_dDistortionTerms[2]), kNotCounted),
    KI(RF_LENS L"m_bDoTCA", RF_LENS_FIELD(m_bDoTCA), kNotCounted),
    KI(RF_LENS L"m_eTCAModel", RF_LENS_FIELD(m_eTCAModel), kNotCounted),
    KF(RF_LENS L"m_dTCATerms[0]", RF_LENS_FIELD(m_dTCATerms[0]), kNotCounted),
    KF(RF_LENS L"m_dTCATerms[1]", RF_LENS_FIELD(m_dTCATerms[1]), kNotCounted),
    KF(RF_LENS L"m_dTCATerms[2]", RF_LENS_FIELD(m_dTCATerms[2]), kNotCounted),
    KF(RF_LENS L"m_dTCATerms[3]", RF_LENS_FIELD(m_dTCATerms[3]), kNotCounted),
    KF(RF_LENS L"m_dTCATerms[4]", RF_LENS_FIELD(m_dTCATerms[4]), kNotCounted),
    KF(RF_LENS L"m_dTCATerms[5]", RF_LENS_FIELD(m_dTCATerms[5]), kNotCounted),
};

// Rotate90 is a whole number and StraightenAngle a double, yet both count towards the one rotation
// flag.
const DevelopKey kRotation[] = {
    KI(L"Rotation.Active", Rotation->Active, kFlagRotation),
    KI(L"Rotation.Rotate90", Rotation->Rotate90, kFlagRotation),
    KF(L"Rotation.StraightenAngle", Rotation->StraightenAngle, kFlagRotation),
};

// Four whole-number amounts behind one switch, counted together.
const DevelopKey kPerspective[] = {
    KI(L"Perspective.Active", Perspective->Active, kFlagPerspective),
    KI(L"Perspective.Vertical", Perspective->Vertical, kFlagPerspective),
    KI(L"Perspective.Horizontal", Perspective->Horizontal, kFlagPerspective),
    KI(L"Perspective.TrapezoidH", Perspective->TrapezoidH, kFlagPerspective),
    KI(L"Perspective.TrapezoidV", Perspective->TrapezoidV, kFlagPerspective),
};

// Whole numbers here, doubles in the post-crop vignette: Vignette.Radius is read with GetInt and
// PostCropVignette.Radius with GetFloat, so the two tables cannot share rows.
const DevelopKey kVignette[] = {
    KI(L"Vignette.Active", Vignette->Active, kFlagVignette),
    KI(L"Vignette.Radius", Vignette->Radius, kFlagVignette),
    KI(L"Vignette.Strength", Vignette->Strength, kFlagVignette),
};

// A record and flag of its own, separate from the Vignette group despite the similar keys.
const DevelopKey kPostCropVignette[] = {
    KI(L"PostCropVignette.Active", PostCropVignette->Active, kFlagPostCropVignette),
    KF(L"PostCropVignette.Strength", PostCropVignette->Strength, kFlagPostCropVignette),
    KF(L"PostCropVignette.Radius", PostCropVignette->Radius, kFlagPostCropVignette),
    KF(L"PostCropVignette.Feathering", PostCropVignette->Feathering, kFlagPostCropVignette),
    KF(L"PostCropVignette.Roundness", PostCropVignette->Roundness, kFlagPostCropVignette),
};

// Doubles apart from the switch, under one flag.
const DevelopKey kSoftFocus[] = {
    KI(L"SoftFocus.Active", SoftFocus->Active, kFlagSoftFocus),
    KF(L"SoftFocus.Strength", SoftFocus->Strength, kFlagSoftFocus),
    KF(L"SoftFocus.Brightness", SoftFocus->Brightness, kFlagSoftFocus),
    KF(L"SoftFocus.Contrast", SoftFocus->Contrast, kFlagSoftFocus),
    KF(L"SoftFocus.TonalWidth", SoftFocus->TonalWidth, kFlagSoftFocus),
};

// One record with four flags: cross process, photo effect, added colour and gradient map.
// Style.Active counts towards cross process, while the other three effects have an Enable key each
// that counts towards their own flag. A text with just the gradient map keys therefore claims
// nothing about the other effects.
const DevelopKey kStyle[] = {
    KI(L"Style.Active", Style->Active, kFlagStyleCrossProcess),
    KF(L"Style.CrossProcessStrength", Style->CrossProcessStrength, kFlagStyleCrossProcess),
    KI(L"Style.EnablePhotoEffect", Style->EnablePhotoEffect, kFlagStylePhotoEffect),
    KI(L"Style.PhotoEffectOpacity", Style->PhotoEffectOpacity, kFlagStylePhotoEffect),
    KI(L"Style.PhotoEffectBlendMode", Style->PhotoEffectBlendMode, kFlagStylePhotoEffect),
    KI(L"Style.PhotoEffect", Style->PhotoEffect, kFlagStylePhotoEffect),
    KI(L"Style.EnableAddColor", Style->EnableAddColor, kFlagStyleAddColor),
    KI(L"Style.AddColorOpacity", Style->AddColorOpacity, kFlagStyleAddColor),
    KI(L"Style.AddColorBlendMode", Style->AddColorBlendMode, kFlagStyleAddColor),
    KI(L"Style.AddColorColor", Style->AddColorColor, kFlagStyleAddColor),
    KI(L"Style.EnableGradientMap", Style->EnableGradientMap, kFlagStyleGradientMap),
    KI(L"Style.GradientMapOpacity", Style->GradientMapOpacity, kFlagStyleGradientMap),
    KI(L"Style.GradientMapBlendMode", Style->GradientMapBlendMode, kFlagStyleGradientMap),
    KI(L"Style.GradientMapColorDark", Style->GradientMapColorDark, kFlagStyleGradientMap),
    KI(L"Style.GradientMapColorLight", Style->GradientMapColorLight, kFlagStyleGradientMap),
};

// "Crop.ProportionOrientation" is the reader's: it is preset when an earlier key was found.
const DevelopKey kCrop[] = {
    KI(L"Crop.Active", Crop->Active, kFlagCrop),
    KI(L"Crop.Automatic", Crop->Automatic, kFlagCrop),
    KF(L"Crop.Left", Crop->Left, kFlagCrop),
    KF(L"Crop.Top", Crop->Top, kFlagCrop),
    KF(L"Crop.Right", Crop->Right, kFlagCrop),
    KF(L"Crop.Bottom", Crop->Bottom, kFlagCrop),
    KI(L"Crop.ProportionConstrained", Crop->ProportionConstrained, kFlagCrop),
    KI(L"Crop.ProportionConstrainedOriginal", Crop->ProportionConstrainedOriginal, kFlagCrop),
    KI(L"Crop.ProportionNum", Crop->ProportionNum, kFlagCrop),
    KI(L"Crop.ProportionDen", Crop->ProportionDen, kFlagCrop),
};

// Version fields are listed beside a group's keys and not among them, so ReadDevelopKey does not
// handle them and finding a version sets no flag through the key tables.
#define RF_VERSION(expr) [](CDevelopParams& p) -> int32_t* { return &p.expr; }

// The Exposure group's flag is any of its value flags: kNotCounted marks that rule.
const DevelopKeyGroup kGroups[] = {
    {L"Exposure", kNotCounted, kExposure, L"Exposure.Version", RF_VERSION(Exposure->Version)},
    {L"WhiteBalance", kFlagWhiteBalance, kWhiteBalance, L"WhiteBalance.Version",
     RF_VERSION(WhiteBalance->Version)},
    {L"ToneCurves", kFlagToneCurves, kToneCurves, L"ToneCurves.Version",
     RF_VERSION(ToneCurves->Version)},
    {L"BrightnessContrastCurves", kFlagBrightnessContrastCurves, kBrightnessContrastCurves,
     L"BrightnessContrastCurves.Version", RF_VERSION(BrightnessContrastCurves->Version)},
    {L"CameraCurves", kFlagBrightnessContrastCurves, kCameraCurves, nullptr, nullptr},
    {L"ColorProfile", kFlagColorProfile, kColorProfile, L"ColorProfile.Version",
     RF_VERSION(ColorProfile->Version)},
    {L"AdvancedHSL", kFlagAdvancedHSL, kAdvancedHSL, L"AdvancedHSL.Version",
     RF_VERSION(AdvancedHSL->Version)},
    {L"AdvancedBlackAndWhite", kFlagAdvancedBlackAndWhite, kAdvancedBlackAndWhite,
     L"AdvancedBlackAndWhite.Version", RF_VERSION(AdvancedBlackAndWhite->Version)},
    {L"Lighting", kFlagLighting, kLighting, L"Lighting.Version", RF_VERSION(Lighting->Version)},
    {L"SplitTone", kFlagSplitTone, kSplitTone, L"SplitTone.Version",
     RF_VERSION(SplitTone->Version)},
    {L"Sharpening", kFlagSharpening, kSharpening, L"Sharpening.Version",
     RF_VERSION(Sharpening->Version)},
    {L"NoiseReduction", kFlagNoiseReduction, kNoiseReduction, L"NoiseReduction.Version",
     RF_VERSION(NoiseReduction->Version)},
    {L"SkinTune", kFlagSkinTune, kSkinTune, L"SkinTune.Version", RF_VERSION(SkinTune->Version)},
    {L"ChromaticAberration", kFlagChromaticAberration, kChromaticAberration,
     L"ChromaticAberration.Version", RF_VERSION(ChromaticAberration->Version)},
    {L"LensDistortion", kFlagLensDistortion, kLensDistortion, L"LensDistortion.Version",
     RF_VERSION(LensDistortion->Version)},
    {L"Rotation", kFlagRotation, kRotation, L"Rotation.Version", RF_VERSION(Rotation->Version)},
    {L"Perspective", kFlagPerspective, kPerspective, L"Perspective.Version",
     RF_VERSION(Perspective->Version)},
    {L"Vignette", kFlagVignette, kVignette, L"Vignette.Version", RF_VERSION(Vignette->Version)},
    {L"PostCropVignette", kFlagPostCropVignette, kPostCropVignette, L"PostCropVignette.Version",
     RF_VERSION(PostCropVignette->Version)},
    {L"SoftFocus", kFlagSoftFocus, kSoftFocus, L"SoftFocus.Version",
     RF_VERSION(SoftFocus->Version)},
    {L"Style", kFlagStyleCrossProcess, kStyle, L"CrossProcess.Version", RF_VERSION(Style->Version)},
    {L"Crop", kFlagCrop, kCrop, L"Crop.Version", RF_VERSION(Crop->Version)},
};

// Bits 0 to 2, the first three rows of kLists: bit n stands for row n.
constexpr unsigned kTuningLists = 0x07;
// Bits 3 to 5, the last three rows of kLists.
constexpr unsigned kDetailLists = 0x38;
// Bits 2 and 5 (4 + 32 = 0x24), the radial row of the Tuning half and that of the Detail half.
constexpr unsigned kRadialLists = 0x24;

// Each row sets exactly one of the two member pointers. ReadList takes the int one when it is set
// and otherwise uses the double one untested, so a row with neither must not be added. The last
// column picks the lists: Feathering, with 0x24, is looked up for radial gradients only, and
// Active, with 0x07 | 0x38 = 0x3F, for all six. Enabled is missing because ReadList reads it
// first, to decide whether an entry's keys are looked up at all.
const DevelopEntryKey kEntryKeys[] = {
    {L".Active", &LocalAdjustmentEntry::Active, nullptr, kTuningLists | kDetailLists},
    {L".Feathering", &LocalAdjustmentEntry::Feathering, nullptr, kRadialLists},
    {L".Exposure", nullptr, &LocalAdjustmentEntry::Exposure, kTuningLists},
    {L".Saturation", &LocalAdjustmentEntry::Saturation, nullptr, kTuningLists},
    {L".Contrast", &LocalAdjustmentEntry::Contrast, nullptr, kTuningLists},
    {L".FillLight", nullptr, &LocalAdjustmentEntry::FillLight, kTuningLists},
    {L".Clarity", &LocalAdjustmentEntry::Clarity, nullptr, kTuningLists},
    {L".Sharpness", &LocalAdjustmentEntry::Sharpness, nullptr, kDetailLists},
};

// The order is fixed by two users: the masks above count these rows as bits, and
// ReadDevelopRetouchSettings reads clone/heal just before row 3. Moving a row would give a list
// the wrong entry keys, for instance Sharpness to a Tuning list.
const DevelopLocalList kLists[] = {
    {L"TuningBrushes", &CDevelopParams::TuningBrushes, kFlagTuningBrushes},
    {L"TuningGradients", &CDevelopParams::TuningGradients, kFlagTuningGradients},
    {L"TuningRadialGradients", &CDevelopParams::TuningRadialGradients, kFlagTuningRadialGradients},
    {L"DetailBrushes", &CDevelopParams::DetailBrushes, kFlagDetailBrushes},
    {L"DetailGradients", &CDevelopParams::DetailGradients, kFlagDetailGradients},
    {L"DetailRadialGradients", &CDevelopParams::DetailRadialGradients, kFlagDetailRadialGradients},
};

} // namespace

// A view of the static table, valid for the whole run and free to copy; nothing is allocated.
std::span<const DevelopKeyGroup> DevelopKeyGroups() {
    return kGroups;
}

// Compares names exactly, case included, from the first row on; the name must not be null. Names
// that are not in kGroups give null, among them RedEye, CloneHeal and the local lists, so a caller
// must test the result. The style group is found as Style, even though its version key begins with
// CrossProcess. The pointer is into the static table and must not be freed.
const DevelopKeyGroup* FindDevelopKeyGroup(const wchar_t* name) {
    for (const DevelopKeyGroup& group : kGroups)
        if (std::wcscmp(group.name, name) == 0)
            return &group;
    return nullptr;
}

// The only way to the lens keys from outside, as no group lists them. The record they fill must
// exist before ReadDevelopKey is called with one of them.
std::span<const DevelopKey> DevelopAutoLensKeys() {
    return kAutoLens;
}

// Suffixes, not whole keys: the caller puts the list name and entry index in front, as in
// TuningBrushes.[0].Exposure, and must test the lists mask against its list's bit.
std::span<const DevelopEntryKey> DevelopEntryKeys() {
    return kEntryKeys;
}

// The index of a list in this span is also its bit number, so a caller that filters or reorders
// the lists must keep the original index.
std::span<const DevelopLocalList> DevelopLocalLists() {
    return kLists;
}

// Reads one key into the record and returns whether the parser delivered it. The flag in the key
// is not looked at here; marking a group is the caller's task, with this result. The field is
// found by the key's accessor and then cast by its type, which is right because the macros set the
// two together; a hand-written row, like the profile name's, has to keep them matched itself.
bool ReadDevelopKey(CEITCCXMLParser& parser, CDevelopParams& params, const DevelopKey& key) {
    void* field = key.field(params);
    int scratchCount = 0;
    // Keys without a count accessor still need somewhere for the array readers to write, so they
    // get the local variable, which is then dropped.
    int* count = key.count ? key.count(params) : &scratchCount;
    switch (key.type) {
    case DevelopKeyType::Int:
        return parser.GetInt(key.key, static_cast<int32_t*>(field));
    case DevelopKeyType::Float:
        return parser.GetFloat(key.key, static_cast<double*>(field));
    case DevelopKeyType::IntArray:
        return parser.GetIntArray(key.key, static_cast<int32_t*>(field), key.capacity, count);
    case DevelopKeyType::FloatArray:
        return parser.GetFloatArray(key.key, static_cast<double*>(field), key.capacity, count);
    // A fixed buffer inside the record, so its room goes along: 260 for the profile name.
    // TextObject below has no such limit.
    case DevelopKeyType::Text:
        return parser.GetString(key.key, static_cast<wchar_t*>(field), key.capacity);
    case DevelopKeyType::TextObject:
        // Null from DuplicateString means the key gave no text, and the CString then keeps what it
        // held. The copy is owned by the unique_ptr and freed when the if ends, after the field
        // has been assigned.
        if (std::unique_ptr<wchar_t[]> text = parser.DuplicateString(key.key)) {
            *static_cast<CString*>(field) = CString(text.get());
            return true;
        }
        return false;
    }
    // Every case returns, so this is reached only by a type value without a case; it counts as not
    // found and no field is written.
    return false;
}
