// The develop-step queries of CDevelopParams that read the settings alone.
#include "imaging/DevelopParams.h"

#include <algorithm>

namespace {

// Values are compared with zero exactly, with no tolerance, so one tiny entry makes a whole curve
// or slider set count as used.
bool AnyNonZero(const auto& values) {
    return std::any_of(values.begin(), values.end(), [](auto v) { return v != 0; });
}

// A channel is straight when gamma is 1 and its two nodes are exactly (0,0) and (1,1). A third
// node counts as a bend wherever it sits: with NodeCount 3 and a middle node at (0.5, 0.5) this
// still returns true.
bool ChannelBends(const DevelopCurveChannel& c) {
    return c.Gamma != 1.0 || c.NodeCount > 2 || c.NodesX[0] != 0.0 || c.NodesY[0] != 0.0 ||
           c.NodesX[1] != 1.0 || c.NodesY[1] != 1.0;
}

bool AnyDetailListActive(const CDevelopParams& p) {
    return p.DetailBrushes.Active != 0 || p.DetailGradients.Active != 0 ||
           p.DetailRadialGradients.Active != 0;
}

bool AnyDetailListHas(const CDevelopParams& p, int kind) {
    return p.DetailBrushes.HasActiveAmount(kind) || p.DetailGradients.HasActiveAmount(kind) ||
           p.DetailRadialGradients.HasActiveAmount(kind);
}

// The switch and the amount are tested separately, and either may come from the global group or
// from a local list. With Sharpening inactive, its Amount at 0 and an active brush list holding a
// non-zero amount of localKind, both halves pass through the lists alone.
int Sharpens(const CDevelopParams& p, int localKind) {
    return (p.Sharpening->Active != 0 || AnyDetailListActive(p)) &&
           (p.Sharpening->Amount != 0 || AnyDetailListHas(p, localKind));
}

} // namespace

int CDevelopParams::NeedsAberrationCorrection() const {
    const DevelopChromaticAberration& ca = *ChromaticAberration;
    if (ca.bActive != 0 && (ca.nRedCyan != 0 || ca.nBlueYellow != 0 || ca.nDefringeStrength != 0))
        return 1;
    // With the manual amounts at zero, or their group off, the automatic lens correction can still
    // ask for this step. The nested parameters are read only after both lens switches pass.
    return LensDistortion->bActive != 0 && LensDistortion->bIsAutoCorrectionEnabled != 0 &&
           LensDistortion->AutoLensCorrectionParams->m_bDoTCA != 0;
}

// The edges are fractions of the frame, and 0, 0, 1, 1 is the full frame. Moving Bottom to 0.9 is
// enough to make this a crop.
int CDevelopParams::IsCropped() const {
    return Crop->Active != 0 &&
           (Crop->Left != 0.0 || Crop->Top != 0.0 || Crop->Right != 1.0 || Crop->Bottom != 1.0);
}

int CDevelopParams::HasToneCurve() const {
    const DevelopCurves& c = *ToneCurves;
    return c.Active != 0 &&
           (ChannelBends(c.RGB) || ChannelBends(c.R) || ChannelBends(c.G) || ChannelBends(c.B));
}

int CDevelopParams::NeedsColorProcessor() const {
    const DevelopExposure& e = *Exposure;
    // Treatment 1 needs the colour processor even with vibrance and saturation at 0. If the
    // exposure group is off, the HSL group below still decides.
    if (e.Active != 0 && (e.Treatment == 1 || e.Vibrance != 0 || e.Saturation != 0))
        return 1;
    const DevelopAdvancedHSL& h = *AdvancedHSL;
    return h.Active != 0 && (AnyNonZero(h.SaturationCurve) || AnyNonZero(h.BrightnessCurve) ||
                             AnyNonZero(h.HueCurve) || AnyNonZero(h.SaturationSliders) ||
                             AnyNonZero(h.BrightnessSliders) || AnyNonZero(h.HueSliders));
}

int CDevelopParams::HasLensDistortionCorrection() const {
    return LensDistortion->bActive != 0 &&
           (LensDistortion->bIsAutoCorrectionEnabled != 0 || LensDistortion->nCorrection != 0);
}

int CDevelopParams::HasLightingAdjustment() const {
    const DevelopLighting& l = *Lighting;
    if (l.Active == 0)
        return 0;
    switch (l.Mode) {
    case 0:
        return l.Shadows != 0.0 || l.Midtones != 0.0 || l.Highlights != 0.0;
    case 1: // every point, whatever NumEQPoints says
        return AnyNonZero(l.BrighteningEQPoints) || AnyNonZero(l.DarkeningEQPoints);
    // Mode 2 counts as an adjustment by itself, with no amount to check. Unknown modes count as
    // none.
    case 2:
        return 1;
    default:
        return 0;
    }
}

int CDevelopParams::HasPerspectiveCorrection() const {
    const DevelopPerspective& p = *Perspective;
    return p.Active != 0 &&
           (p.Vertical != 0 || p.Horizontal != 0 || p.TrapezoidH != 0 || p.TrapezoidV != 0);
}

int CDevelopParams::HasRightAngleRotation() const {
    return Rotation->Active != 0 && Rotation->Rotate90 != 0;
}

// This differs from NeedsDetailPass only in the local kind looked up, so the two can disagree only
// while the global Amount is 0.
int CDevelopParams::NeedsSharpening() const {
    return Sharpens(*this, kSharpnessRaised);
}

int CDevelopParams::NeedsDetailPass() const {
    return Sharpens(*this, kSharpnessAmount);
}

// Shares Rotation->Active with HasRightAngleRotation, but a quarter turn with a zero angle is not
// straightening.
int CDevelopParams::HasStraighten() const {
    return Rotation->Active != 0 && Rotation->StraightenAngle != 0.0;
}

int CDevelopParams::HasVignetteCorrection() const {
    return Vignette->Active != 0 && Vignette->Strength != 0;
}
