// The develop processor's geometry stage and the geometry pass of local-adjustment masks.
#include "develop/DevelopGeometryStage.h"

#include "develop/DevelopProcessor.h"
#include "develop/LensBridge.h"
#include "develop/PerspectiveQuad.h"
#include "imaging/Crop.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/FilterParamClasses.h"
#include "imaging/FreeAngleRotate.h"
#include "imaging/ImageGeometry.h"
#include "imaging/PerspectiveCorrection.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cmath>

namespace {

// A crop fraction as a share of the side; one that is not a number counts as fallback.
double CropFraction(double value, double fallback) {
    // The finite test comes before the clamp because std::clamp passes a NaN through, and the
    // later conversion to LONG would then be undefined. An infinite value also takes the fallback
    // instead of the nearest bound, so a Left of plus infinity cuts nothing rather than
    // everything.
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : fallback;
}

// The shares of the caller's progress range, one step after the other by weight.
class ProgressSlices {
public:
    // total has to be the summed weight of the steps that will run; each step then moves m_done on
    // by its own weight.
    ProgressSlices(const CFilterParams& params, double total)
        : m_from(params.progressFrom), m_to(params.progressTo), m_total(total) {}

    // The range of the next step of weight w, into params.
    void Next(double w, CFilterParams& params) {
        // With no weights at all the step gets the caller's whole range. Otherwise, for a range of
        // 0 to 100 and a total of 6, a lens step of weight 5 gets 0 to 83.3 and a straighten step
        // of weight 1 gets 83.3 to 100.
        params.progressFrom = m_from;
        params.progressTo = m_to;
        if (m_total > 0) {
            params.progressFrom = m_from + (m_to - m_from) * m_done / m_total;
            params.progressTo = m_from + (m_to - m_from) * (m_done + w) / m_total;
        }
        m_done += w;
    }
    // From and To serve the helpers that take their bounds as arguments instead of a parameter
    // record. Neither moves the position, so Skip has to follow with the same weight, and not
    // before To has been read.
    double From() const {
        return m_total > 0 ? m_from + (m_to - m_from) * m_done / m_total : m_from;
    }
    double To(double w) const {
        return m_total > 0 ? m_from + (m_to - m_from) * (m_done + w) / m_total : m_to;
    }
    void Skip(double w) { m_done += w; }

private:
    double m_from;
    double m_to;
    double m_total;
    double m_done = 0;
};

// The default LensObjectMaker, used when the processor has been given none. The object passes to
// the caller, which puts it into the lensModel holder of the distortion record.
CLensFunModWrapper* BridgeLensObject(const AutoLensCorrectionParams& lens) {
    return GetLensBridge().CreateLensObject(lens);
}

// Copies just the callback and its user pointer. The range is left out on purpose:
// ProgressSlices::Next sets it for each filter, and the caller's full range would make every step
// report from the start.
void CopyProgress(const CFilterParams& from, CFilterParams& to) {
    to.progress = from.progress;
    to.progressUser = from.progressUser;
}

} // namespace

int RightAngleOfCode(int code) {
    switch (code) {
    case 1:
        return 90;
    case 2:
        return 180;
    case -1:
        return -90;
    default:
        return 0;
    }
}

// Active passes through unchanged, so callers still have to test it. The fallbacks are the
// picture's own edges: 0 for Left and Top, 1 for Right and Bottom.
DevelopCrop ClampedCrop(const DevelopCrop& crop) {
    DevelopCrop clamped = crop;
    clamped.Left = CropFraction(crop.Left, 0.0);
    clamped.Top = CropFraction(crop.Top, 0.0);
    clamped.Right = CropFraction(crop.Right, 1.0);
    clamped.Bottom = CropFraction(crop.Bottom, 1.0);
    return clamped;
}

RECT CropRectangle(SIZE size, const DevelopCrop& crop) {
    const DevelopCrop c = ClampedCrop(crop);
    const double w = size.cx, h = size.cy;
    RECT r;
    // The width is rounded on its own and added to the rounded left edge, so it can run one pixel
    // over. With a width of 101, Left 0.5 and Right 1, left is 51 and the width 51, which gives
    // 102; the minimum below brings right back to 101. Top and bottom work the same way.
    r.left = LONG(w * c.Left + 0.5);
    r.right = r.left + LONG((c.Right - c.Left) * w + 0.5);
    r.top = LONG(h * c.Top + 0.5);
    r.bottom = r.top + LONG((c.Bottom - c.Top) * h + 0.5);
    r.right = std::min<LONG>(r.right, size.cx);
    r.bottom = std::min<LONG>(r.bottom, size.cy);
    if (r.left < 1)
        r.left = 0;
    if (r.top < 1)
        r.top = 0;
    return r;
}

GeometrySwitches::GeometrySwitches(const CDevelopParams& params,
                                   const DevelopRenderRequest& request, int noSensorOrientation,
                                   int repairMode, int fastInterpolation) {
    const DevelopRotation& rotation = *params.Rotation;
    // The sensor's turn and flip apply to RAW requests alone, and are left out when the caller
    // says the picture already stands upright without them.
    const bool sensor = request.IsRaw != 0 && noSensorOrientation == 0;
    Rotation = rotation.Active != 0 ? RightAngleOfCode(rotation.Rotate90) : 0;
    if (sensor)
        Rotation += request.RawInfo.SensorRotation;
    Flip = sensor && request.RawInfo.SensorFlip != 0;
    const DevelopLensDistortion& lens = *params.LensDistortion;
    Lens = lens.bActive != 0 && (lens.bIsAutoCorrectionEnabled != 0 || lens.nCorrection != 0);
    // Clamping before the comparison makes a crop that reaches past the picture count as none:
    // Left -0.2 with Right 1.3 becomes 0 and 1, and no crop step runs for those sides.
    const DevelopCrop crop = ClampedCrop(*params.Crop);
    CropOn = crop.Active != 0 &&
             (crop.Left != 0 || crop.Top != 0 || crop.Right != 1 || crop.Bottom != 1);
    // The angle shares the Active switch of the right-angle rotation, so switching rotation off
    // drops both.
    Straighten = rotation.Active != 0 && rotation.StraightenAngle != 0;
    const DevelopPerspective& p = *params.Perspective;
    PerspectiveOn = p.Active != 0 && (p.Vertical != 0 || p.Horizontal != 0 || p.TrapezoidH != 0 ||
                                      p.TrapezoidV != 0);
    VignetteOn = params.Vignette->Active != 0 && params.Vignette->Strength != 0;
    Repair = repairMode != 0 && params.CloneHeal->Active != 0 && !params.CloneHeal->Strokes.empty();
    // With perspective on, straightening gets no filter of its own: the perspective quad is built
    // from the whole settings, and a second turn here would apply the angle twice.
    SeparateRotate = Straighten && !PerspectiveOn;
    // The crop is folded into the perspective or straighten filter when one runs, so that filter
    // need only produce the kept rectangle. Clone-heal works on the uncropped picture, so Repair
    // forces the crop into a separate step after it. At most one of the three crop switches is
    // set.
    CropInPerspective = CropOn && PerspectiveOn && !Repair;
    CropInRotate = CropOn && SeparateRotate && !Repair;
    SeparateCrop = CropOn && !CropInPerspective && !CropInRotate;
    Interpolation = fastInterpolation != 0 ? 1 : 2;
}

// Straightening and perspective share one weight because only one of their filters runs. Vignette
// and clone-heal have no share, and a crop folded into another filter adds nothing. Lens plus
// straightening with a folded crop gives 6.0.
double GeometrySwitches::TotalWeight() const {
    return (Rotation != 0 ? 1.0 : 0.0) + (Flip ? 0.2 : 0.0) + (Lens ? 5.0 : 0.0) +
           (Straighten || PerspectiveOn ? 1.0 : 0.0) + (SeparateCrop ? 0.1 : 0.0);
}

int DistortionScalePercent(const DevelopLensDistortion& lens, SIZE size) {
    int scale = 100;
    // Integer division drops the rest in both simple branches: a correction of -55 gives 105
    // percent, and a legacy correction of 70 gives 95, while a legacy 13 stays at 100.
    if (lens.nCorrection < 0) {
        scale += std::abs(lens.nCorrection) / 10;
    } else if (lens.bLegacyScaleCalculation != 0) {
        scale -= lens.nCorrection / 14;
    } else if (lens.nCorrection != 0) {
        const double w = size.cx, h = size.cy;
        // Half the shorter side as a share of the diagonal. A picture of 4000 by 3000 has a
        // diagonal of 5000, so r is 0.3. An empty picture gives 0 divided by 0, which the finite
        // test below catches, leaving 100.
        const double r = 0.5 * std::min(w, h) / std::sqrt(w * w + h * h);
        const double solved = SolveDistortionCubic(lens.nCorrection * 0.01, r);
        const double percent = solved * 100 / r;
        // A root the cubic does not have leaves the zoom alone.
        if (std::isfinite(percent) && std::fabs(percent) < 1e6)
            scale = int(percent);
    }
    return scale;
}

// size must be that of the picture the filter will receive, after any flip and right-angle turn,
// since the zoom depends on it. geometryOnly is for masks: it keeps the warp and leaves out
// whatever changes colour.
void FillDistortionParams(CDistortionCorrectionParams& d, const CDevelopParams& params,
                          const DevelopRenderRequest& request, SIZE size, int geometryOnly,
                          int interpolation, const LensObjectMaker& makeLensObject) {
    const DevelopLensDistortion& lens = *params.LensDistortion;
    d.centerX = 500;
    d.centerY = 500;
    // The filter takes magnitude and direction apart: -30 becomes amount 30 with mode 1, and 30
    // becomes amount 30 with mode 0.
    d.amount = std::abs(lens.nCorrection);
    d.amountMode = lens.nCorrection < 0 ? 1 : 0;
    d.smoothEdges = 1;
    d.keepSourceOutside = 0;
    d.backgroundColor = request.BackgroundColor;
    d.interpolation = interpolation;
    d.scale = float(request.Scale);
    d.zoom = DistortionScalePercent(lens, size);
    d.useRegion = 0;
    d.regionRect = RECT{};
    d.imageSize = SIZE{0, 0};
    d.useLensModel = lens.bIsAutoCorrectionEnabled;
    d.useLensModelTCA = lens.AutoLensCorrectionParams->m_bDoTCA != 0 && geometryOnly == 0 ? 1 : 0;
    // The record takes over the new object. When the maker has none to give, lensModel stays empty
    // while useLensModel remains set, hence the test before the object is used.
    if (lens.bIsAutoCorrectionEnabled != 0 && makeLensObject) {
        d.lensModel.Reset(makeLensObject(*lens.AutoLensCorrectionParams));
        if (d.lensModel && geometryOnly != 0)
            d.lensModel.Get()->SetGrayInput(0);
    }
    const DevelopChromaticAberration& ca = *params.ChromaticAberration;
    // This condition has to match the one ApplyGeometry uses to decide whether the distortion
    // filter runs without a lens correction; a change to one needs the same change in the other.
    if (geometryOnly == 0 && ca.bActive != 0 &&
        (ca.nRedCyan != 0 || ca.nBlueYellow != 0 || ca.nDefringeStrength != 0)) {
        d.redCyanShift = ca.nRedCyan;
        d.blueYellowShift = ca.nBlueYellow;
        // For a RAW picture the defringe fields keep their defaults, even when the settings ask
        // for defringing.
        if (request.IsRaw == 0 && ca.nDefringeStrength != 0) {
            d.defringeStrength = ca.nDefringeStrength;
            d.defringeRadius = ca.nDefringeRadius;
            d.defringeColor = ca.nDefringeColor;
        }
    }
}

void FillPerspectiveParams(CPerspectiveCorrectionParams& p, const CDevelopParams& params,
                           const DevelopRenderRequest& request, SIZE size, int interpolation,
                           bool cropIn) {
    POINT corners[4];
    SIZE outputSize{};
    // Both the corners and the output size come from the quad, so the result may differ in size
    // from the input. The crop below has to use outputSize for that reason.
    BuildPerspectiveQuad(size.cx, size.cy, params, corners, outputSize);
    p.referenceRect = RECT{0, 0, size.cx, size.cy};
    p.cornerPoints.assign(corners, corners + 4);
    p.outputSize = outputSize;
    p.smoothEdges = 1;
    p.keepSourceOutside = 0;
    p.backgroundColor = request.BackgroundColor;
    p.interpolation = interpolation;
    p.skipQuadCheck = 1;
    // The crop fractions refer to the corrected picture. With an output of 1000 by 800 and a crop
    // from 0.1 to 0.6 across, outputRect runs from 100 to 600, while sourceRect still covers the
    // full input.
    if (cropIn) {
        p.useOutputRect = 1;
        p.sourceRect = RECT{0, 0, size.cx, size.cy};
        p.outputRect = CropRectangle(outputSize, *params.Crop);
    }
}

void FillStraightenParams(CFreeAngleRotateParams& r, const CDevelopParams& params,
                          const DevelopRenderRequest& request, SIZE size, int interpolation,
                          bool cropIn) {
    // A negative angle is brought into the positive turn, so -5 becomes 355. The same value goes
    // to the filter and to RotatedBoundingSize, which keeps the crop in step with the turned
    // picture.
    double angle = params.Rotation->StraightenAngle;
    if (angle < 0)
        angle += 360;
    r.angle = angle;
    r.interpolation = interpolation;
    r.backgroundColor = request.BackgroundColor;
    // Taps outside the picture take the background rather than repeat its edge.
    r.blendEdgesWithBackground = 1;
    if (cropIn) {
        r.useOutputRect = 1;
        // The fractions are shares of the box that encloses the turned picture, not of the input.
        r.outputRect = CropRectangle(RotatedBoundingSize(size, angle), *params.Crop);
    }
}

// Each step replaces current with its own result, and the next one is set up from the new size, so
// the steps can't be reordered freely. A step that yields null ends the run with null after
// logging its name. Null input gives null without a log entry.
CDIBPtr CDevelopProcessor::ApplyGeometry(const CDIBPtr& input, const CDevelopParams& params,
                                         int inPlace, int skipVignette, int geometryOnly,
                                         int noSensorOrientation, int repairMode,
                                         CCloneHealHolder cloneHealHolder, int fastInterpolation) {
    // The caller's reference is not needed: the clone-heal step makes a manager of its own.
    cloneHealHolder.ReleaseSharedHolder();
    if (!input)
        return CDIBPtr();
    const GeometrySwitches on(params, RenderRequest, noSensorOrientation, repairMode,
                              fastInterpolation);
    ProgressSlices slices(params, on.TotalWeight());
    CDIBPtr current = input;
    const auto failed = [](const char* step) {
        LogError("develop", "geometry: the %s step failed", step);
        return CDIBPtr();
    };

    // The flag on the picture keeps the correction from being applied a second time when the
    // picture has already had it. Mask passes set skipVignette.
    if (on.VignetteOn && skipVignette == 0 &&
        (current->GetProcessingFlags() & kVignetteCorrected) == 0) {
        current = ApplyVignetteCorrection(inPlace, current, params);
        if (!current)
            return failed("vignette");
    }
    // The flip comes before the turn because the two don't commute: mirroring and then turning by
    // 90 gives a different picture from turning first.
    if (on.Flip) {
        // The flags are read before current is replaced and put on the result afterwards; without
        // them a later pass could not tell that the vignette was already corrected.
        const DWORD flags = current->GetProcessingFlags();
        current = FlipDIB(current, 1, 0, params.progress, params.progressUser, slices.From(),
                          slices.To(0.2));
        slices.Skip(0.2);
        if (!current)
            return failed("flip");
        current->AddProcessingFlags(flags);
    }
    if (on.Rotation != 0) {
        const DWORD flags = current->GetProcessingFlags();
        current = RotateDIBByRightAngle(current, on.Rotation, params.progress, params.progressUser,
                                        slices.From(), slices.To(0.3));
        slices.Skip(0.3);
        if (!current)
            return failed("right-angle rotation");
        current->AddProcessingFlags(flags);
    }
    const DevelopChromaticAberration& ca = *params.ChromaticAberration;
    const bool aberration = geometryOnly == 0 && ca.bActive != 0 &&
                            (ca.nRedCyan != 0 || ca.nBlueYellow != 0 || ca.nDefringeStrength != 0);
    // A colour shift or defringing alone also needs this filter. It then takes a weight of 0,
    // since TotalWeight counts this step for the lens correction only.
    if (on.Lens || aberration) {
        CDistortionCorrectionParams d;
        FillDistortionParams(
            d, params, RenderRequest, current->GetSize(), geometryOnly, on.Interpolation,
            m_makeLensObject ? m_makeLensObject : LensObjectMaker(BridgeLensObject));
        CopyProgress(params, d);
        slices.Next(on.Lens ? 5.0 : 0.0, d);
        current = DistortionFilter.Run(current, d);
        if (!current)
            return failed("lens distortion");
        // The flags follow what the record really asked of the filter, not the settings, so a
        // skipped correction isn't marked as done.
        if (d.redCyanShift != 0 || d.blueYellowShift != 0)
            current->AddProcessingFlags(kAberrationCorrected);
        if (d.defringeStrength != 0)
            current->AddProcessingFlags(kDefringed);
    }
    if (on.PerspectiveOn) {
        CPerspectiveCorrectionParams p;
        FillPerspectiveParams(p, params, RenderRequest, current->GetSize(), on.Interpolation,
                              on.CropInPerspective);
        CopyProgress(params, p);
        slices.Next(1.0, p);
        current = CPerspectiveCorrection().Run(current, p);
        if (!current)
            return failed("perspective");
    }
    if (on.SeparateRotate) {
        CFreeAngleRotateParams r;
        FillStraightenParams(r, params, RenderRequest, current->GetSize(), on.Interpolation,
                             on.CropInRotate);
        CopyProgress(params, r);
        slices.Next(1.0, r);
        current = CFreeAngleRotate().Run(current, r);
        if (!current)
            return failed("straighten");
    }
    // The manager is built around the picture as it stands now, with geometry applied but no crop.
    // The inactive crop tells ApplyCloneHeal the same, and input's size gives it the dimensions
    // before any step.
    if (on.Repair) {
        auto manager = std::make_unique<CCloneHealCacheMgr>();
        manager->SetImage(current);
        DevelopCrop noCrop;
        noCrop.Active = 0;
        current =
            ApplyCloneHeal(params, CCloneHealHolder(std::move(manager)), input->GetSize(), &noCrop);
        if (!current)
            return failed("clone-heal");
    }
    if (on.SeparateCrop) {
        CCropParams c;
        c.cropRect = CropRectangle(current->GetSize(), *params.Crop);
        CopyProgress(params, c);
        slices.Next(0.1, c);
        current = CCrop().Run(current, c);
        if (!current)
            return failed("crop");
    }
    // If current is still the input, the caller would get a second reference to its own picture
    // and could change it by writing to the result, so a copy is made unless inPlace allows
    // sharing.
    if (current.Holds(input.Get()) && inPlace == 0) {
        const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
        current = factory ? factory->Duplicate(input) : CDIBPtr();
        if (!current)
            return failed("copy");
    }
    return current;
}

// Brings the masks of one list through the same geometry as the picture. The list's tag isn't
// changed here, so call it once for a given set of masks.
void CDevelopProcessor::TransformListMasks(LocalAdjustmentList& list, const CDevelopParams& params,
                                           const DevelopRenderRequest& request, int isRaw) {
    if (!list.LocalAdjustmentListHasActive()) {
        for (LocalAdjustmentEntry& entry : list.Entries)
            entry.Mask = CDIBPtr();
        return;
    }
    const int orientation = list.MasksNeedOrientation;
    // For RAW, tag 0 runs the full geometry and tag 1 the geometry without the sensor's turn and
    // flip; otherwise only tag 0 is handled. With any other tag the masks stay as they are.
    if (isRaw != 0 ? (orientation != 0 && orientation != 1) : orientation != 0)
        return;
    const int noSensorOrientation = isRaw != 0 && orientation == 1 ? 1 : 0;
    for (LocalAdjustmentEntry& entry : list.Entries) {
        // Entries that take no part lose their mask, so what remains in the list afterwards is
        // either transformed or null.
        if (entry.Active == 0 || entry.Enabled == 0 || !entry.Mask) {
            entry.Mask = CDIBPtr();
            continue;
        }
        std::unique_ptr<CDevelopProcessor> processor = CreateDevelopProcessor();
        if (!processor) {
            entry.Mask = CDIBPtr();
            continue;
        }
        processor->SetRunRequest(request);
        processor->SetLensObjectMaker(m_makeLensObject);
        // The arguments ask for a result apart from the source mask, no vignette, geometry only,
        // no clone-heal and fast interpolation. A failed transform leaves the entry without a
        // mask, and the loop goes on with the others.
        entry.Mask = processor->ApplyGeometry(entry.Mask, params, 0, 1, 1, noSensorOrientation, 0,
                                              CCloneHealHolder(), 1);
        if (!entry.Mask)
            LogError("develop", "geometry: a mask of the list could not be transformed");
    }
}
