/*
 * Decides whether two groups of develop settings are equal, and fills the noise-reduction tables
 * of a new group. An IsEqual first runs FieldsEqual over the group's table, then adds hand-written
 * tests for some of the fields marked Skip. Those tests may read a switch or a node count from
 * this side alone, because the table has already found it equal on both. Optional data, such as a
 * temperature or a lens record, is compared only while its switch makes it count.
 */
#include "imaging/DevelopGroups.h"

#include "imaging/QuadGeometry.h"

#include <algorithm>
#include <cwchar>

int NearlyEqual(double a, double b, double relativeTolerance, double absoluteTolerance) {
    const double d = a - b;
    // Two zeros must leave here: the division below would be 0/0, which compares false and would
    // report them unequal.
    if (std::fabs(d) < absoluteTolerance)
        return 1;
    // The divisor is the value of larger magnitude, so the order of the arguments does not matter:
    // 100 and 100.0005 give about 5e-6 and pass at 1e-5, while 0 and 0.001 give 1 and fail.
    const double larger = std::fabs(b) > std::fabs(a) ? b : a;
    return std::fabs(d / larger) <= relativeTolerance ? 1 : 0;
}

namespace {

// The first count node slots of two node curves, near; a count outside the slots is held to
// them so that a count from a settings text never reads past the curve.
bool NodesNear(const Curve256d& a, const Curve256d& b, int32_t count) {
    // A count of 300 becomes 256, and -3 becomes 0, which compares nothing and gives true.
    const int n = std::clamp<int32_t>(count, 0, int32_t(a.size()));
    for (int i = 0; i < n; ++i)
        if (!NearlyEqual(a[i], b[i]))
            return false;
    return true;
}

} // namespace

int DevelopExposure::IsEqual(const DevelopExposure& other) const {
    return FieldsEqual(*this, other);
}

int DevelopWhiteBalance::IsEqual(const DevelopWhiteBalance& other) const {
    if (!FieldsEqual(*this, other))
        return 0;
    // AsShot is Exact in the table, so both sides hold the same value here.
    if (AsShot == 0 && (Temperature != other.Temperature || Tint != other.Tint))
        return 0;
    return 1;
}

int DevelopAdvancedHSL::IsEqual(const DevelopAdvancedHSL& other) const {
    if (!FieldsEqual(*this, other))
        return 0;
    if (Mode != -1 && other.Mode != -1 && Mode != other.Mode)
        return 0;
    // The counts already match, so this side's count bounds both curves; the 256-entry integer
    // curves are not looked at.
    return NodesNear(SaturationNodesX, other.SaturationNodesX, NumSaturationNodes) &&
           NodesNear(SaturationNodesY, other.SaturationNodesY, NumSaturationNodes) &&
           NodesNear(BrightnessNodesX, other.BrightnessNodesX, iNumBrightnessNodes) &&
           NodesNear(BrightnessNodesY, other.BrightnessNodesY, iNumBrightnessNodes) &&
           NodesNear(HueNodesX, other.HueNodesX, iNumHueNodes) &&
           NodesNear(HueNodesY, other.HueNodesY, iNumHueNodes);
}

int DevelopAdvancedBlackAndWhite::IsEqual(const DevelopAdvancedBlackAndWhite& other) const {
    return FieldsEqual(*this, other);
}

// The length limit of 260 ends the comparison even when a buffer has no terminator, and text after
// a terminator is ignored.
int DevelopColorProfile::IsEqual(const DevelopColorProfile& other) const {
    return FieldsEqual(*this, other) &&
           std::wcsncmp(ProfileName.data(), other.ProfileName.data(), ProfileName.size()) == 0;
}

int DevelopCurveChannel::IsEqual(const DevelopCurveChannel& other) const {
    return FieldsEqual(*this, other) && NodesNear(NodesX, other.NodesX, NodeCount) &&
           NodesNear(NodesY, other.NodesY, NodeCount);
}

// The channels carry their own node rule, so each is asked through its IsEqual;
// UseLegacyCameraCurve does not count.
int DevelopCurves::IsEqual(const DevelopCurves& other) const {
    return FieldsEqual(*this, other) && RGB.IsEqual(other.RGB) && R.IsEqual(other.R) &&
           G.IsEqual(other.G) && B.IsEqual(other.B);
}

int DevelopLighting::IsEqual(const DevelopLighting& other) const {
    if (!FieldsEqual(*this, other))
        return 0;
    // Either side's unset Mode waives the validity test, so that a == b and b == a agree.
    if (Mode != -1 && other.Mode != -1 && CurvesValid != other.CurvesValid)
        return 0;
    // If only one side is valid, which gets this far when a Mode is -1, the three sliders decide.
    if (CurvesValid == 1 && other.CurvesValid == 1)
        return develop_fields::FieldEqual<FieldRule::Near>(BrighteningCurve,
                                                           other.BrighteningCurve) &&
               develop_fields::FieldEqual<FieldRule::Near>(DarkeningCurve, other.DarkeningCurve);
    return NearlyEqual(Shadows, other.Shadows) && NearlyEqual(Midtones, other.Midtones) &&
           NearlyEqual(Highlights, other.Highlights);
}

int DevelopSharpening::IsEqual(const DevelopSharpening& other) const {
    return FieldsEqual(*this, other);
}

DevelopNoiseReduction::DevelopNoiseReduction() {
    // The member initialisers have zeroed both tables before this body runs.
    InitNoiseReductionLevelTables(FirstLevelTable, SecondLevelTable);
}

int DevelopNoiseReduction::IsEqual(const DevelopNoiseReduction& other) const {
    return FieldsEqual(*this, other);
}

int DevelopSkinTune::IsEqual(const DevelopSkinTune& other) const {
    return FieldsEqual(*this, other);
}

int DevelopChromaticAberration::IsEqual(const DevelopChromaticAberration& other) const {
    return FieldsEqual(*this, other);
}

int AutoLensCorrectionParams::IsEqual(const AutoLensCorrectionParams& other) const {
    return FieldsEqual(*this, other);
}

int DevelopLensDistortion::IsEqual(const DevelopLensDistortion& other) const {
    if (!FieldsEqual(*this, other))
        return 0;
    // The switch is equal on both sides here; while it is 0, differing lens records are ignored.
    if (bIsAutoCorrectionEnabled != 0)
        return AutoLensCorrectionParams->IsEqual(*other.AutoLensCorrectionParams);
    return 1;
}

int DevelopRotation::IsEqual(const DevelopRotation& other) const {
    return FieldsEqual(*this, other);
}

int DevelopPerspective::IsEqual(const DevelopPerspective& other) const {
    return FieldsEqual(*this, other);
}

int DevelopVignette::IsEqual(const DevelopVignette& other) const {
    return FieldsEqual(*this, other);
}

int DevelopPostCropVignette::IsEqual(const DevelopPostCropVignette& other) const {
    return FieldsEqual(*this, other);
}

int DevelopSoftFocus::IsEqual(const DevelopSoftFocus& other) const {
    return FieldsEqual(*this, other);
}

int DevelopStyle::IsEqual(const DevelopStyle& other) const {
    return FieldsEqual(*this, other);
}

int DevelopCrop::IsEqual(const DevelopCrop& other) const {
    if (!FieldsEqual(*this, other))
        return 0;
    if (ProportionConstrainedOriginal == 0 &&
        (ProportionNum != other.ProportionNum || ProportionDen != other.ProportionDen))
        return 0;
    return 1;
}

// The table settles sizes and amounts before the positions are compared.
int DevelopRedEye::IsEqual(const DevelopRedEye& other) const {
    return FieldsEqual(*this, other) && PointPairVectorsEqual(EyePositions, other.EyePositions);
}

int DevelopCloneHeal::IsEqual(const DevelopCloneHeal& other) const {
    return FieldsEqual(*this, other);
}

int DevelopSplitTone::IsEqual(const DevelopSplitTone& other) const {
    return FieldsEqual(*this, other);
}
