// The develop-step queries of the settings record as a table: each case changes a default
// record and a default request and names the query and the answer.
#include "develop/DevelopRenderRequest.h"
#include "imaging/DIBFactory.h"
#include "imaging/DevelopParams.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using Query = int (*)(const CDevelopParams&, const DevelopRenderRequest&);
using Change = std::function<void(CDevelopParams&, DevelopRenderRequest&)>;

// A live Detail entry (a mask and Active) with that local sharpness.
void LiveSharpness(LocalAdjustmentList& list, int sharpness) {
    // Both the list's own Active and the entry's Active are set. The row "radial list active, no
    // entry" shows that the list's word by itself does not ask for a detail pass.
    list.Active = 1;
    // The entry is written in place, so a default list must already hold at least one entry.
    LocalAdjustmentEntry& e = list.Entries[0];
    e.Active = 1;
    e.Sharpness = sharpness;
    // The mask comes from the global factory, so a change that uses this helper must run between
    // CreateDIBFactory and DestroyDIBFactory.
    e.Mask = GetDIBFactory()->GetGrayDIB(2, 2, nullptr);
}

// The lambda captures nothing, so it converts to the plain function pointer Query. That conversion
// needs the same return type, so a query has to return int to the letter: one returning bool would
// not compile in the table.
#define Q(name) [](const CDevelopParams& p, const DevelopRenderRequest&) { return p.name(); }
// The same wrapper for queries that also read the request, such as those that look at IsRaw or the
// sensor rotation.
#define QR(name) [](const CDevelopParams& p, const DevelopRenderRequest& r) { return p.name(r); }

// One row of the table. The rows are brace lists without member names, so the order of these four
// members is part of how each row is read; a new member belongs at the end.
struct QueryCase {
    const char* what;
    Query query;
    Change change;
    int expected;
};

// The conditions are checked in pairs where possible: one row that just meets a condition and one
// that just misses it, such as the same values with the group's Active word left at 0. A new
// condition in a query should get both rows.
TEST(DevelopParamQueries, AnswerAsTheirConditionsSay) {
    // The factory must exist before the loop below, because the changes that call LiveSharpness
    // ask it for a mask. Building the table itself needs no factory, since the rows hold the
    // changes without running them.
    CreateDIBFactory();
    // The changes take auto& parameters, which std::function fills in as CDevelopParams and
    // DevelopRenderRequest. A misspelt member is therefore an error at compile time and not a row
    // that silently tests the defaults.
    const QueryCase cases[] = {
        // Defaults: nothing to do.
        {"aberration, defaults", Q(NeedsAberrationCorrection), [](auto&, auto&) {}, 0},
        {"crop, defaults", Q(IsCropped), [](auto&, auto&) {}, 0},
        {"tone curve, defaults", Q(HasToneCurve), [](auto&, auto&) {}, 0},
        {"geometry, defaults", QR(NeedsGeometry), [](auto&, auto&) {}, 0},
        {"colour processor, defaults", Q(NeedsColorProcessor), [](auto&, auto&) {}, 0},
        {"lighting, defaults", Q(HasLightingAdjustment), [](auto&, auto&) {}, 0},
        {"sharpening, defaults", Q(NeedsSharpening), [](auto&, auto&) {}, 0},
        {"tone stage, defaults", QR(NeedsToneStage), [](auto&, auto&) {}, 0},
        // Aberration.
        {"defringe alone", Q(NeedsAberrationCorrection),
         [](auto& p, auto&) {
             // The comma joins the two assignments into one statement. Red-cyan and blue-yellow
             // keep their defaults, so the answer 1 rests on the defringe strength.
             p.ChromaticAberration->bActive = 1, p.ChromaticAberration->nDefringeStrength = 3;
         },
         1},
        {"red-cyan while inactive", Q(NeedsAberrationCorrection),
         [](auto& p, auto&) { p.ChromaticAberration->nRedCyan = 3; }, 0},
        {"automatic lens with TCA", Q(NeedsAberrationCorrection),
         [](auto& p, auto&) {
             // The colour part of the automatic lens correction counts as aberration work although
             // the ChromaticAberration group stays inactive here. The query therefore has to look
             // at two groups.
             p.LensDistortion->bActive = 1, p.LensDistortion->bIsAutoCorrectionEnabled = 1;
             p.LensDistortion->AutoLensCorrectionParams->m_bDoTCA = 1;
         },
         1},
        {"automatic lens without TCA: no aberration", Q(NeedsAberrationCorrection),
         [](auto& p, auto&) {
             // This row and the next use identical settings and expect opposite answers: without
             // m_bDoTCA the automatic lens correction is distortion work but not aberration work.
             p.LensDistortion->bActive = 1, p.LensDistortion->bIsAutoCorrectionEnabled = 1;
         },
         0},
        {"automatic lens without TCA: distortion", Q(HasLensDistortionCorrection),
         [](auto& p, auto&) {
             // nCorrection keeps its default, so the automatic switch is enough for a distortion
             // correction. The manual row after this one covers the other way in, with a negative
             // value to show that the sign does not matter.
             p.LensDistortion->bActive = 1, p.LensDistortion->bIsAutoCorrectionEnabled = 1;
         },
         1},
        {"manual distortion", Q(HasLensDistortionCorrection),
         [](auto& p, auto&) { p.LensDistortion->bActive = 1, p.LensDistortion->nCorrection = -5; },
         1},
        // Crop: exact comparisons, 1e-9 counts.
        {"crop (0, 0, 1, 1)", Q(IsCropped), [](auto& p, auto&) { p.Crop->Active = 1; }, 0},
        {"crop left 1e-9", Q(IsCropped),
         [](auto& p, auto&) { p.Crop->Active = 1, p.Crop->Left = 1e-9; }, 1},
        {"crop bottom 0.5 inactive", Q(IsCropped), [](auto& p, auto&) { p.Crop->Bottom = 0.5; }, 0},
        {"crop (0, 0, 1, 1): no geometry", QR(NeedsGeometry),
         [](auto& p, auto&) { p.Crop->Active = 1; }, 0},
        {"crop right 0.9: geometry", QR(NeedsGeometry),
         [](auto& p, auto&) { p.Crop->Active = 1, p.Crop->Right = 0.9; }, 1},
        // Tone curve.
        {"black point only", Q(HasToneCurve),
         [](auto& p, auto&) { p.ToneCurves->Active = 1, p.ToneCurves->R.BlackPoint = 20; }, 0},
        {"blue gamma", Q(HasToneCurve),
         [](auto& p, auto&) { p.ToneCurves->Active = 1, p.ToneCurves->B.Gamma = 1.1; }, 1},
        {"three nodes", Q(HasToneCurve),
         [](auto& p, auto&) { p.ToneCurves->Active = 1, p.ToneCurves->G.NodeCount = 3; }, 1},
        {"node 1 moved", Q(HasToneCurve),
         [](auto& p, auto&) { p.ToneCurves->Active = 1, p.ToneCurves->RGB.NodesY[1] = 0.9; }, 1},
        {"bent while inactive", Q(HasToneCurve),
         [](auto& p, auto&) { p.ToneCurves->RGB.Gamma = 2; }, 0},
        // Geometry.
        {"RAW rotated 90", QR(NeedsGeometry),
         [](auto&, auto& r) { r.IsRaw = 1, r.RawInfo.SensorRotation = 90; }, 1},
        {"rotation 90, not RAW", QR(NeedsGeometry),
         [](auto&, auto& r) { r.RawInfo.SensorRotation = 90; }, 0},
        {"RAW flipped", QR(NeedsGeometry),
         [](auto&, auto& r) { r.IsRaw = 1, r.RawInfo.SensorFlip = 1; }, 1},
        {"straighten", QR(NeedsGeometry),
         [](auto& p, auto&) { p.Rotation->Active = 1, p.Rotation->StraightenAngle = -0.5; }, 1},
        {"perspective", QR(NeedsGeometry),
         [](auto& p, auto&) { p.Perspective->Active = 1, p.Perspective->TrapezoidV = 4; }, 1},
        {"vignette", QR(NeedsGeometry),
         [](auto& p, auto&) { p.Vignette->Active = 1, p.Vignette->Strength = 10; }, 1},
        {"defringe", QR(NeedsGeometry),
         [](auto& p, auto&) {
             // Aberration work must also make NeedsGeometry answer 1, or the geometry stage that
             // carries it would be left out of the run.
             p.ChromaticAberration->bActive = 1, p.ChromaticAberration->nBlueYellow = 1;
         },
         1},
        {"vignette radius only", Q(HasVignetteCorrection),
         [](auto& p, auto&) { p.Vignette->Active = 1, p.Vignette->Radius = 10; }, 0},
        {"right angle", Q(HasRightAngleRotation),
         [](auto& p, auto&) { p.Rotation->Active = 1, p.Rotation->Rotate90 = 1; }, 1},
        {"straighten is no right angle", Q(HasRightAngleRotation),
         [](auto& p, auto&) { p.Rotation->Active = 1, p.Rotation->StraightenAngle = 3; }, 0},
        {"straighten", Q(HasStraighten),
         [](auto& p, auto&) { p.Rotation->Active = 1, p.Rotation->StraightenAngle = 3; }, 1},
        {"perspective all zero", Q(HasPerspectiveCorrection),
         [](auto& p, auto&) { p.Perspective->Active = 1; }, 0},
        // Colour processor.
        {"treatment 1", Q(NeedsColorProcessor),
         [](auto& p, auto&) { p.Exposure->Active = 1, p.Exposure->Treatment = 1; }, 1},
        {"vibrance", Q(NeedsColorProcessor),
         [](auto& p, auto&) { p.Exposure->Active = 1, p.Exposure->Vibrance = -3; }, 1},
        {"exposure only", Q(NeedsColorProcessor),
         [](auto& p, auto&) { p.Exposure->Active = 1, p.Exposure->Exposure = 1; }, 0},
        {"hue curve entry 255", Q(NeedsColorProcessor),
         [](auto& p, auto&) { p.AdvancedHSL->Active = 1, p.AdvancedHSL->HueCurve[255] = 1; }, 1},
        {"hue slider 7", Q(NeedsColorProcessor),
         [](auto& p, auto&) { p.AdvancedHSL->Active = 1, p.AdvancedHSL->HueSliders[7] = -1; }, 1},
        {"HSL nodes only", Q(NeedsColorProcessor),
         [](auto& p, auto&) { p.AdvancedHSL->Active = 1, p.AdvancedHSL->HueNodesY[0] = 0.9; }, 0},
        // Lighting.
        {"mode 0 shadows", Q(HasLightingAdjustment),
         [](auto& p, auto&) {
             // Mode 0 is judged by its sliders: Shadows = 0.1 gives 1, while the next row with the
             // same mode and untouched sliders gives 0.
             p.Lighting->Active = 1, p.Lighting->Mode = 0, p.Lighting->Shadows = 0.1;
         },
         1},
        {"mode 0 all zero", Q(HasLightingAdjustment),
         [](auto& p, auto&) { p.Lighting->Active = 1, p.Lighting->Mode = 0; }, 0},
        {"mode 1 point 10 of 2", Q(HasLightingAdjustment),
         [](auto& p, auto&) {
             // NumEQPoints says 2, yet the value at index 10 still counts. The query looks at
             // points past the count, so limiting its loop to NumEQPoints would fail this row.
             p.Lighting->Active = 1, p.Lighting->Mode = 1, p.Lighting->NumEQPoints = 2;
             p.Lighting->BrighteningEQPoints[10] = 0.3;
         },
         1},
        {"mode 1 all zero", Q(HasLightingAdjustment),
         [](auto& p, auto&) { p.Lighting->Active = 1, p.Lighting->Mode = 1; }, 0},
        {"mode 2", Q(HasLightingAdjustment),
         [](auto& p, auto&) { p.Lighting->Active = 1, p.Lighting->Mode = 2; }, 1},
        {"mode -1 with values", Q(HasLightingAdjustment),
         [](auto& p, auto&) {
             // A mode below 0 gives 0 whatever the sliders hold. Shadows = 1 is set to prove that
             // the mode is looked at and not just the values.
             p.Lighting->Active = 1, p.Lighting->Mode = -1, p.Lighting->Shadows = 1;
         },
         0},
        {"mode 2 inactive", Q(HasLightingAdjustment), [](auto& p, auto&) { p.Lighting->Mode = 2; },
         0},
        // Sharpening and the detail pass.
        {"amount while inactive", Q(NeedsSharpening),
         [](auto& p, auto&) { p.Sharpening->Amount = 50; }, 0},
        {"amount", Q(NeedsSharpening),
         [](auto& p, auto&) { p.Sharpening->Active = 1, p.Sharpening->Amount = 50; }, 1},
        {"softening brush: no sharpening", Q(NeedsSharpening),
         [](auto& p, auto&) { LiveSharpness(p.DetailBrushes, -20); }, 0},
        {"softening brush: detail pass", Q(NeedsDetailPass),
         [](auto& p, auto&) { LiveSharpness(p.DetailBrushes, -20); }, 1},
        {"sharpening gradient", Q(NeedsSharpening),
         [](auto& p, auto&) { LiveSharpness(p.DetailGradients, 20); }, 1},
        {"radial list active, no entry", Q(NeedsDetailPass),
         [](auto& p, auto&) { p.DetailRadialGradients.Active = 1; }, 0},
        // Tone stage: Active words only.
        {"RAW", QR(NeedsToneStage), [](auto&, auto& r) { r.IsRaw = 1; }, 1},
        {"neutral exposure active", QR(NeedsToneStage),
         [](auto& p, auto&) { p.Exposure->Active = 1; }, 1},
        {"split tone active", QR(NeedsToneStage), [](auto& p, auto&) { p.SplitTone->Active = 1; },
         1},
        {"style active", QR(NeedsToneStage), [](auto& p, auto&) { p.Style->Active = 1; }, 1},
        {"vignette active", QR(NeedsToneStage), [](auto& p, auto&) { p.Vignette->Active = 1; }, 0},
        {"tuning brush live", QR(NeedsToneStage),
         [](auto& p, auto&) { LiveSharpness(p.TuningBrushes, 5); }, 1},
    };
#undef QR
#undef Q
    // The rows share no state except the factory, so their order is free and a row can be added or
    // removed without touching its neighbours.
    for (const QueryCase& c : cases) {
        // A fresh record and request for every row keep one change from leaking into the next.
        // They also end with the pass, so a mask made by LiveSharpness does not stay in a record
        // until the factory is destroyed.
        CDevelopParams params;
        DevelopRenderRequest request;
        // The change must run before the query, as the query sees the record as it stands at the
        // call.
        c.change(params, request);
        // EXPECT lets the remaining rows run after a mismatch and still reaches DestroyDIBFactory.
        // The row's text is what identifies the failing case.
        EXPECT_EQ(c.query(params, request), c.expected) << c.what;
    }
    // This pairs with CreateDIBFactory above and stays after the loop, since the brush and
    // gradient rows need the factory until the last pass.
    DestroyDIBFactory();
}

} // namespace
