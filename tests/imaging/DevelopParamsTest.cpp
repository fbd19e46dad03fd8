/*
 * Checks the develop parameter record: its defaults, resetting, cloning, assignment, equality and
 * concurrent reading. Generic helpers visit the groups and their field tables through templates,
 * so a field added to a table is covered without new test code, while other tests state literal
 * values and so catch a wrong entry in the table itself. The helpers bring their own exact
 * comparison, because the record's Equals tolerates small differences and passes over several
 * fields. Records are local to the test that builds them, so no test depends on another having
 * run.
 */
#include "imaging/DevelopParams.h"

#include "imaging/DIB.h"
#include "imaging/Gamma.h"
#include "platform/win/ParallelRows.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <tuple>

namespace {

// Every group member of the record, so that the table-driven checks cover all 23.
constexpr auto kGroups = std::tuple{&CDevelopParams::Exposure,
                                    &CDevelopParams::WhiteBalance,
                                    &CDevelopParams::AdvancedHSL,
                                    &CDevelopParams::AdvancedBlackAndWhite,
                                    &CDevelopParams::ColorProfile,
                                    &CDevelopParams::ToneCurves,
                                    &CDevelopParams::BrightnessContrastCurves,
                                    &CDevelopParams::Lighting,
                                    &CDevelopParams::Sharpening,
                                    &CDevelopParams::NoiseReduction,
                                    &CDevelopParams::SkinTune,
                                    &CDevelopParams::ChromaticAberration,
                                    &CDevelopParams::LensDistortion,
                                    &CDevelopParams::Rotation,
                                    &CDevelopParams::Perspective,
                                    &CDevelopParams::Vignette,
                                    &CDevelopParams::PostCropVignette,
                                    &CDevelopParams::SoftFocus,
                                    &CDevelopParams::Style,
                                    &CDevelopParams::Crop,
                                    &CDevelopParams::RedEye,
                                    &CDevelopParams::CloneHeal,
                                    &CDevelopParams::SplitTone};

// Calls the visitor once for each entry of kGroups. The entries are member pointers of different
// types, so the visitor has to be a generic lambda that compiles for every group. A new group must
// be added to the tuple, or the callers will not see it.
template <class Visit>
void ForEachGroup(Visit&& visit) {
    // The comma fold runs the calls strictly from left to right, in tuple order.
    std::apply([&](auto... member) { (visit(member), ...); }, kGroups);
}

// Exact equality, chosen by type at compile time. Images match only if both handles refer to the
// same image, so a null default is met only by a null handle. RECT and POINT have no operator== in
// the Windows headers; they consist of LONG members only, so there is no padding to disturb
// memcmp. A curve channel has its two node arrays compared in addition to what FieldsEqual covers.
template <class T>
bool SameValue(const T& a, const T& b) {
    // Branches that do not apply are discarded before instantiation. A new field type without
    // operator== therefore needs a branch of its own, or the last one fails to compile.
    if constexpr (std::is_same_v<T, CDIBPtr>)
        return a.IsSame(b);
    else if constexpr (std::is_same_v<T, RECT> || std::is_same_v<T, POINT>)
        return std::memcmp(&a, &b, sizeof(T)) == 0;
    else if constexpr (std::is_same_v<T, EyePointList>)
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [](DoublePoint p, DoublePoint q) { return p.x == q.x && p.y == q.y; });
    else if constexpr (std::is_same_v<T, DevelopCurveChannel>)
        return FieldsEqual(a, b) && a.NodesX == b.NodesX && a.NodesY == b.NodesY;
    else
        return a == b;
}

// Moves a field away from any default it can have.
template <class T>
void Perturb(T& v, const CDIBPtr& image) {
    // The new value must differ from the default, otherwise the reset test would pass for a field
    // that was never reset. Numbers are shifted by 7 and cast back: 255 becomes 262 in an int and
    // 6 in a byte, different either way. In an array only element 3 moves, so an array field needs
    // at least four elements.
    if constexpr (std::is_same_v<T, CDIBPtr>)
        v = image;
    else if constexpr (std::is_same_v<T, RECT>)
        v = RECT{1, 2, 3, 4};
    else if constexpr (std::is_same_v<T, POINT>)
        v = POINT{5, 6};
    else if constexpr (std::is_same_v<T, CString>)
        v = L"changed";
    else if constexpr (std::is_same_v<T, LightingAutoCurves>)
        v = LightingAutoCurves{0, 0};
    else if constexpr (std::is_same_v<T, DevelopCurveChannel>)
        v.NodeCount = 5, v.NodesX[1] = 0.5, v.Gamma = 2.2;
    else if constexpr (std::is_same_v<T, EyePointList>)
        v.push_back(DoublePoint{0.1, 0.2});
    else if constexpr (std::is_same_v<T, ValueList>)
        v.push_back(0.3);
    else if constexpr (std::is_same_v<T, StrokeTextList>)
        v.push_back(L"stroke");
    else if constexpr (develop_fields::IsArray<T>::value)
        v[3] = typename T::value_type(v[3] + 7);
    else
        v = T(v + 7);
}

// Walks the group's field table and compares each member, reached through its member pointer, with
// the default stored beside it. EXPECT instead of ASSERT lets one run report all deviating fields,
// and the where text tells a construction failure from a reset failure. Because the expected value
// comes from the table, a wrong table entry goes unnoticed here.
template <class Group>
void ExpectTableDefaults(const Group& group, const char* where) {
    ForEachField<Group>([&](const auto& field) {
        EXPECT_TRUE(SameValue(group.*field.member, field.defaultValue))
            << where << ": " << field.name;
    });
}

// Changes each field listed in the group's table and gives image fields the same shared image.
// Members outside the table keep their values.
template <class Group>
void PerturbAll(Group& group, const CDIBPtr& image) {
    ForEachField<Group>([&](const auto& field) { Perturb(group.*field.member, image); });
}

// Supplies the images that serve as local adjustment masks and as the clone-heal source. The
// expectations look at their identity, width and reference count, not at their pixels.
class DevelopParamsTest : public FactoryTest {
protected:
    CDIBPtr Mask(int w, int h) { return Make(w, h, 8); }
};

// The automatic lens record hangs below LensDistortion and is not an entry of kGroups, so
// ForEachGroup does not reach it and it needs its own check. The same goes for Platform, a plain
// member of the record.
TEST_F(DevelopParamsTest, EveryFieldStartsAtItsTableDefault) {
    const CDevelopParams params(0);
    ForEachGroup([&](auto member) { ExpectTableDefaults(*(params.*member), "constructed"); });
    ExpectTableDefaults(*params.LensDistortion->AutoLensCorrectionParams, "constructed");
    EXPECT_EQ(params.Platform, 1);
}

// Moves the table fields off their defaults before the reset, so a field that the reset forgets
// still holds its changed value and is reported by name.
TEST_F(DevelopParamsTest, ResetRestoresEveryTableDefault) {
    CDevelopParams params(0);
    const CDIBPtr image = Mask(2, 2);
    ForEachGroup([&](auto member) { PerturbAll(*(params.*member), image); });
    PerturbAll(*params.LensDistortion->AutoLensCorrectionParams, image);
    params.Platform = 0;
    params.ResetToDefaults(0);
    ForEachGroup([&](auto member) { ExpectTableDefaults(*(params.*member), "reset"); });
    ExpectTableDefaults(*params.LensDistortion->AutoLensCorrectionParams, "reset");
    EXPECT_EQ(params.Platform, 1);
    // A null handle shows that the reset gives up the record's reference to the image.
    EXPECT_FALSE(params.CloneHeal->SourceImage);
}

// Literal expectations complement the table walk: editing a default in the table changes both
// sides of ExpectTableDefaults, but fails here. A deliberate change to a listed default has to be
// made in both places.
TEST_F(DevelopParamsTest, TablesHoldTheDocumentedDefaults) {
    const CDevelopParams p(0);
    EXPECT_EQ(p.Exposure->WhiteLevel, 255);
    EXPECT_EQ(p.WhiteBalance->AsShot, 1);
    EXPECT_EQ(p.WhiteBalance->Temperature, 4990);
    EXPECT_EQ(p.WhiteBalance->Strength, 100);
    EXPECT_EQ(p.AdvancedHSL->Mode, -1);
    // With a count of 2, nodes 0 and 1 are in use, and both sit at 0.5, which gives a flat curve.
    // Slot 2 is beyond the count and stays zero.
    EXPECT_EQ(p.AdvancedHSL->iNumHueNodes, 2);
    EXPECT_EQ(p.AdvancedHSL->HueNodesX[1], 1.0);
    EXPECT_EQ(p.AdvancedHSL->HueNodesY[0], 0.5);
    EXPECT_EQ(p.AdvancedHSL->HueNodesY[1], 0.5);
    EXPECT_EQ(p.AdvancedHSL->HueNodesY[2], 0.0);
    EXPECT_EQ(p.ColorProfile->ProfileName[0], L'\0');
    EXPECT_EQ(p.Lighting->CurvesValid, 1);
    // A high index shows that the default reaches far into the curve and not just its first
    // elements.
    EXPECT_EQ(p.Lighting->BrighteningCurve[255], 1.0);
    EXPECT_EQ(p.Lighting->Tonara.IsAutoDarkenCurve, 1);
    EXPECT_EQ(p.Lighting->DarkeningAmp, 1.0);
    EXPECT_EQ(p.Sharpening->Radius, 2);
    EXPECT_EQ(p.Sharpening->Detail, 50);
    EXPECT_EQ(p.NoiseReduction->LumaStrength, 1.0);
    EXPECT_EQ(p.NoiseReduction->PreserveDetailThreshold, 0.85);
    EXPECT_EQ(p.SkinTune->Radius, 50);
    EXPECT_EQ(p.ChromaticAberration->nDefringeRadius, 1);
    EXPECT_EQ(p.ChromaticAberration->nDefringeColor, 50);
    EXPECT_EQ(p.LensDistortion->AutoLensCorrectionParams->m_dFocalDistance, 1000.0);
    EXPECT_EQ(p.LensDistortion->AutoLensCorrectionParams->m_bFlag1, 0);
    EXPECT_EQ(p.LensDistortion->AutoLensCorrectionParams->m_bFlag2, 1);
    EXPECT_EQ(p.Vignette->Radius, 50);
    EXPECT_EQ(p.PostCropVignette->Feathering, 0.5);
    EXPECT_EQ(p.SoftFocus->TonalWidth, 0.5);
    EXPECT_EQ(p.Style->GradientMapColorDark, 0xFF0000);
    EXPECT_EQ(p.Style->GradientMapColorLight, 31999);
    EXPECT_EQ(p.Style->AddColorOpacity, 100);
    EXPECT_EQ(p.Crop->Automatic, 1);
    EXPECT_EQ(p.Crop->Right, 1.0);
    EXPECT_EQ(p.Crop->ProportionOrientation, 2);
    EXPECT_EQ(p.RedEye->Version, 9);
    EXPECT_EQ(p.SplitTone->Version, 9);
    EXPECT_EQ(p.SplitTone->Active, 0);
}

// The constructor and ResetToDefaults take the same switch: 1 gives active sharpening with an
// amount of 75, 0 gives inactive sharpening with 0. A reset follows its own argument and not the
// one used at construction, so a reset with 0 undoes the camera values.
TEST_F(DevelopParamsTest, CameraDefaultsTurnSharpeningOn) {
    CDevelopParams camera(1);
    EXPECT_EQ(camera.Sharpening->Active, 1);
    EXPECT_EQ(camera.Sharpening->Amount, 75);
    camera.ResetToDefaults(0);
    EXPECT_EQ(camera.Sharpening->Active, 0);
    EXPECT_EQ(camera.Sharpening->Amount, 0);
    EXPECT_TRUE(CDevelopParams(0).Equals(CDevelopParams(0)));
    EXPECT_FALSE(CDevelopParams(0).Equals(CDevelopParams(1)));
}

// Identity means two nodes, (0,0) and (1,1). The changes made before the resets cover a node
// count, nodes within the count and a slot beyond it, spread over different channels and both
// curve groups, so a reset that restores only part of a channel is noticed.
TEST_F(DevelopParamsTest, CurvesAreIdentityAfterConstructionAndEveryReset) {
    CDevelopParams params(0);
    const auto expectIdentity = [&](const char* where) {
        // Visits eight channels, four in each of the two curve groups.
        for (const DevelopCurves* curves :
             {params.ToneCurves.get(), params.BrightnessContrastCurves.get()})
            for (const DevelopCurveChannel* c :
                 {&curves->RGB, &curves->R, &curves->G, &curves->B}) {
                EXPECT_EQ(c->NodeCount, 2) << where;
                EXPECT_EQ(c->NodesX[0], 0.0) << where;
                EXPECT_EQ(c->NodesY[0], 0.0) << where;
                EXPECT_EQ(c->NodesX[1], 1.0) << where;
                EXPECT_EQ(c->NodesY[1], 1.0) << where;
                // Equals passes over slots beyond the node count, so a leftover value here would
                // go unnoticed there; a reset must clear it all the same.
                EXPECT_EQ(c->NodesX[2], 0.0) << where;
            }
    };
    expectIdentity("constructed");
    params.ToneCurves->G.NodeCount = 4;
    params.ToneCurves->G.NodesY[1] = 0.7;
    params.BrightnessContrastCurves->RGB.NodesX[2] = 0.5;
    params.ResetToDefaults(1);
    expectIdentity("reset with camera defaults");
    params.ToneCurves->B.NodesY[0] = 0.2;
    params.ResetToDefaults(0);
    expectIdentity("reset");
}

// Two tags together identify a list: GroupKind is 2 for tuning and 3 for detail, ListKind is 2 for
// brushes, 3 for gradients and 4 for radial gradients. The seven entries are a fixed number that
// other tests expect to survive reset, cloning and assignment.
TEST_F(DevelopParamsTest, ListsHaveSevenEntriesTheirTagsAndDefaults) {
    CDevelopParams params(0);
    const struct {
        const LocalAdjustmentList* list;
        int group, kind;
    } cases[] = {{&params.TuningBrushes, 2, 2},         {&params.TuningGradients, 2, 3},
                 {&params.TuningRadialGradients, 2, 4}, {&params.DetailBrushes, 3, 2},
                 {&params.DetailGradients, 3, 3},       {&params.DetailRadialGradients, 3, 4}};
    for (const auto& c : cases) {
        // Packs both tags into one number for the failure message: 34 stands for the radial
        // gradients of the detail group.
        SCOPED_TRACE(c.group * 10 + c.kind);
        EXPECT_EQ(c.list->Entries.size(), 7u);
        EXPECT_EQ(c.list->GroupKind, c.group);
        EXPECT_EQ(c.list->ListKind, c.kind);
        EXPECT_EQ(c.list->Version, 9);
        EXPECT_EQ(c.list->CurrentEntry, -1);
        EXPECT_EQ(c.list->OverlayColor.red, 255);
        EXPECT_EQ(c.list->OverlayColor.green, 0);
        // Index 6 is the last of the seven entries, so the default must have reached the whole
        // list.
        EXPECT_EQ(c.list->Entries[6].Feathering, 30);
    }
    EXPECT_TRUE(IsRectEmpty(&params.renderRegion));
}

// Resetting a list is partial. Masks, strokes and switches are cleared and the list's own settings
// return to their defaults, but the amounts of the entries, the two tags and MasksNeedOrientation
// keep their values. Assigning a freshly built list instead would lose the amounts.
TEST_F(DevelopParamsTest, ResetEmptiesListsButKeepsAmountsAndTags) {
    CDevelopParams params(0);
    LocalAdjustmentList& list = params.TuningGradients;
    list.Active = 1;
    list.Version = 4;
    list.OverlayColor = OverlayColorRGB{1, 2, 3, 0};
    list.RegionOverride = RECT{1, 1, 5, 5};
    list.CurrentEntry = 3;
    list.MasksNeedOrientation = 1;
    // The reference is read again after the reset, so the test also relies on the reset working on
    // the existing entries without replacing their storage.
    LocalAdjustmentEntry& entry = list.Entries[2];
    entry.Mask = Mask(4, 4);
    entry.Enabled = entry.Active = 1;
    entry.Exposure = 0.5;
    entry.Sharpness = 12;
    entry.Feathering = 70;
    entry.Strokes.push_back(L"1, 0.5,0.5");
    params.ResetToDefaults(0);
    EXPECT_EQ(list.Active, 0);
    EXPECT_EQ(list.Version, 9);
    EXPECT_EQ(list.OverlayColor.red, 255);
    EXPECT_EQ(list.OverlayColor.blue, 0);
    EXPECT_TRUE(IsRectEmpty(&list.RegionOverride));
    EXPECT_EQ(list.CurrentEntry, -1);
    EXPECT_EQ(list.MasksNeedOrientation, 1);
    EXPECT_EQ(list.GroupKind, 2);
    EXPECT_EQ(list.ListKind, 3);
    EXPECT_FALSE(entry.Mask);
    EXPECT_EQ(entry.Enabled, 0);
    EXPECT_EQ(entry.Active, 0);
    EXPECT_TRUE(entry.Strokes.empty());
    EXPECT_EQ(entry.Exposure, 0.5);
    EXPECT_EQ(entry.Sharpness, 12);
    // A reset that restored amounts would bring this back to 30, the default of a new entry.
    EXPECT_EQ(entry.Feathering, 70);
    EXPECT_EQ(list.Entries.size(), 7u);
}

// A clone is deep for parameters and shallow for images: groups and the lens record are separate
// objects, while the image handles of both records refer to the same image.
TEST_F(DevelopParamsTest, CloneSharesMasksAndOwnsItsGroups) {
    CDevelopParams source(0);
    const CDIBPtr mask = Mask(8, 6);
    source.DetailBrushes.Entries[1].Mask = mask;
    source.DetailBrushes.Entries[1].Strokes.push_back(L"text");
    source.CloneHeal->SourceImage = mask;
    source.renderRegion = RECT{1, 2, 3, 4};
    source.LensDistortion->AutoLensCorrectionParams->m_strLensModel = L"50mm";

    const std::unique_ptr<CFilterParams> cloned = source.Clone();
    // Clone returns the base type, so the cast also proves that the result is a full develop
    // record. The ASSERT that follows ends the test on failure, because the later lines
    // dereference the pointer.
    auto* clone = dynamic_cast<CDevelopParams*>(cloned.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->Equals(source));
    EXPECT_TRUE(clone->DetailBrushes.Entries[1].Mask.IsSame(mask));
    EXPECT_TRUE(clone->CloneHeal->SourceImage.IsSame(mask));
    EXPECT_EQ(clone->DetailBrushes.Entries[1].Strokes[0], L"text");
    EXPECT_EQ(clone->renderRegion.bottom, 4);
    // Equal values would not reveal two records sharing one group object, so the addresses are
    // compared.
    ForEachGroup([&](auto member) { EXPECT_NE((clone->*member).get(), (source.*member).get()); });
    EXPECT_NE(clone->LensDistortion->AutoLensCorrectionParams.get(),
              source.LensDistortion->AutoLensCorrectionParams.get());
    EXPECT_EQ(clone->LensDistortion->AutoLensCorrectionParams->m_strLensModel, L"50mm");

    // Writes at both depths, in a group and in the lens record nested below one. The source must
    // keep its zeros.
    clone->Exposure->Contrast = 30;
    clone->LensDistortion->AutoLensCorrectionParams->m_dAperture = 2.8;
    EXPECT_EQ(source.Exposure->Contrast, 0);
    EXPECT_EQ(source.LensDistortion->AutoLensCorrectionParams->m_dAperture, 0.0);
    EXPECT_EQ(clone->TuningBrushes.Entries.size(), 7u);
}

// Assignment copies values into the objects the target already owns, so a pointer held to one of
// its groups stays valid and sees the new values. The two raw pointers are taken before the
// assignment and read after it to show both.
TEST_F(DevelopParamsTest, AssignmentKeepsTheTargetsGroupObjects) {
    // Built with camera defaults, unlike the target, so the sharpening values have to be carried
    // over as well before the two records can compare equal.
    CDevelopParams source(1);
    source.Platform = 0;
    source.Crop->Left = 0.25;
    source.DetailGradients.Active = 1;
    source.DetailGradients.Entries[0].Mask = Mask(3, 3);
    source.LensDistortion->AutoLensCorrectionParams->m_dScale = 1.5;
    source.progressFrom = 0.5;

    CDevelopParams target(0);
    const DevelopCrop* crop = target.Crop.get();
    const AutoLensCorrectionParams* lens = target.LensDistortion->AutoLensCorrectionParams.get();
    target = source;
    EXPECT_EQ(target.Crop.get(), crop);
    EXPECT_EQ(target.LensDistortion->AutoLensCorrectionParams.get(), lens);
    EXPECT_EQ(crop->Left, 0.25);
    EXPECT_EQ(lens->m_dScale, 1.5);
    EXPECT_EQ(target.progressFrom, 0.5);
    EXPECT_TRUE(target.Equals(source));
    EXPECT_TRUE(source.Equals(target));
    EXPECT_TRUE(
        target.DetailGradients.Entries[0].Mask.IsSame(source.DetailGradients.Entries[0].Mask));
    EXPECT_EQ(target.DetailGradients.Entries.size(), 7u);
}

// The generic reset test moves only element 3 of an array; this one dirties element 5 along with a
// string.
TEST_F(DevelopParamsTest, ResetRenewsTheAutomaticLensRecord) {
    CDevelopParams params(0);
    params.LensDistortion->AutoLensCorrectionParams->strCameraMaker = L"Maker";
    params.LensDistortion->AutoLensCorrectionParams->m_dTCATerms[5] = 3.0;
    params.ResetToDefaults(0);
    // Taking the reference after the reset keeps the test valid whether the reset refills the lens
    // record or replaces it.
    const AutoLensCorrectionParams& lens = *params.LensDistortion->AutoLensCorrectionParams;
    EXPECT_TRUE(lens.strCameraMaker.IsEmpty());
    EXPECT_EQ(lens.m_dTCATerms[5], 0.0);
    EXPECT_EQ(lens.m_dFocalDistance, 1000.0);
}

// The Unset bytes of a level are zero after construction, yet a reset does not touch them. The
// reset therefore cannot overwrite a level as a whole; it has to leave out this gap.
TEST_F(DevelopParamsTest, NoiseReductionLevelTablesGetTheirDefaultsAtConstructionAndReset) {
    // Three values, eight bytes left alone, a fourth value and two integers.
    EXPECT_EQ(offsetof(NoiseReductionLevel, Value3), 16u);
    // The gap covers bytes 24 to 31, up to the start of Value4. These offset checks fail if a
    // changed member shifts the ones behind it.
    EXPECT_EQ(offsetof(NoiseReductionLevel, Unset), 24u);
    EXPECT_EQ(offsetof(NoiseReductionLevel, Value4), 32u);
    EXPECT_EQ(offsetof(NoiseReductionLevel, Integer2), 44u);
    CDevelopParams params(0);
    const auto expectDefaults = [&] {
        const DevelopNoiseReduction& nr = *params.NoiseReduction;
        EXPECT_EQ(nr.FirstLevelTable[0].Value2, 200.0);
        EXPECT_EQ(nr.FirstLevelTable[0].Value3, 1.0);
        EXPECT_EQ(nr.FirstLevelTable[3].Value2, 6.0);
        EXPECT_EQ(nr.FirstLevelTable[2].Integer1, 3);
        EXPECT_EQ(nr.SecondLevelTable[0].Value1, 0.0);
        EXPECT_EQ(nr.SecondLevelTable[1].Value4, 0.8);
        EXPECT_EQ(nr.SecondLevelTable[3].Integer2, 5);
    };
    expectDefaults();
    for (const NoiseReductionLevelTable* table :
         {&params.NoiseReduction->FirstLevelTable, &params.NoiseReduction->SecondLevelTable})
        for (const NoiseReductionLevel& level : *table)
            for (BYTE b : level.Unset)
                EXPECT_EQ(b, 0);
    // One reset shows both rules: the 9 in the gap must survive, while the 51 in the next line
    // must return to 50.
    params.NoiseReduction->SecondLevelTable[2].Unset[0] = 9;
    params.NoiseReduction->FirstLevelTable[1].Value2 = 51.0;
    params.ResetToDefaults(0);
    expectDefaults();
    EXPECT_EQ(params.NoiseReduction->FirstLevelTable[1].Value2, 50.0);
    EXPECT_EQ(params.NoiseReduction->SecondLevelTable[2].Unset[0], 9);
}

// The cases fit a difference divided by the larger magnitude and held against 1e-5, with a tiny
// absolute limit for values next to zero. For example 1.0 and 1.0000102 give about 1.02e-5 and
// differ, -2.0 and -2.000015 give about 7.5e-6 and match, and 3 and -3 give 6 / 3 = 2. NaN is
// unequal even to itself.
TEST(NearlyEqualTest, ToleranceBoundaries) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double a, b;
        int equal;
    } cases[] = {
        {1.0, 1.0, 1},        {1.0, 1.000001, 1}, // one part in a million
        {1.0, 1.0001, 0},                         // one part in ten thousand
        {1.0, 1.00001, 1},    // exactly at the relative tolerance: 1e-5 / 1.00001 < 1e-5
        {1.0, 1.0000102, 0},  // just beyond it
        {0.0, 1e-38, 1},      // below the absolute tolerance
        {0.0, 1e-30, 0},      // the quotient is 1
        {-2.0, -2.000015, 1}, // 1.5e-5 / 2.000015
        {1e6, 1e6 + 20, 0},   // 2e-5 of the larger
        {3.0, -3.0, 0},       {nan, nan, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        EXPECT_EQ(NearlyEqual(c.a, c.b), c.equal);
        // Swapping the arguments must not change the answer, whichever of them is the larger.
        EXPECT_EQ(NearlyEqual(c.b, c.a), c.equal);
    }
}

// One comparison case: two changes, applied to a record each, and whether they stay equal.
struct CompareCase {
    const char* name;
    // std::function lets the table mix plain functions, captureless lambdas and lambdas that
    // capture the mask.
    std::function<void(CDevelopParams&)> first;
    std::function<void(CDevelopParams&)> second;
    bool equal;
};

// Leaves a record at its defaults, for cases where a single change on the other side is enough.
void Nothing(CDevelopParams&) {}

// Several rules apply only under a condition, and those cases may set it on both sides so that one
// difference remains: the tint case clears AsShot on both records and changes Tint on one.
TEST_F(DevelopParamsTest, GroupComparisonRulesHoldBothWays) {
    // Two lambdas in the table capture this handle by reference, so it has to outlive the loop
    // that calls them.
    const CDIBPtr mask = Mask(4, 4);
    // Many fractional amounts are compared with a tolerance, while integers, switches and strings
    // that take part must match exactly. Some values count only in context: Temperature is ignored
    // while AsShot is set on both sides, and curve nodes are ignored beyond the node count. An
    // AdvancedHSL Mode of -1 acts as unset: 3 matches it, yet 3 and 2 differ. Equality is
    // therefore not transitive, and two records that both equal a third may still differ from each
    // other.
    const CompareCase cases[] = {
        {"same defaults", Nothing, Nothing, true},
        {"platform", [](auto& p) { p.Platform = 0; }, Nothing, false},
        {"filter base is not compared", [](auto& p) { p.progressTo = 0.5; }, Nothing, true},
        {"exposure near", [](auto& p) { p.Exposure->Exposure = 1.0; },
         [](auto& p) { p.Exposure->Exposure = 1.000001; }, true},
        {"exposure beyond tolerance", [](auto& p) { p.Exposure->Exposure = 1.0; },
         [](auto& p) { p.Exposure->Exposure = 1.0001; }, false},
        {"exposure black level exact", [](auto& p) { p.Exposure->BlackLevel = 1; }, Nothing, false},
        {"group switch", [](auto& p) { p.Vignette->Active = 1; }, Nothing, false},
        {"group version", [](auto& p) { p.SoftFocus->Version = 6; }, Nothing, false},
        {"temperature while as shot", [](auto& p) { p.WhiteBalance->Temperature = 6500; }, Nothing,
         true},
        {"temperature without as shot",
         [](auto& p) { p.WhiteBalance->AsShot = 0, p.WhiteBalance->Temperature = 6500; },
         [](auto& p) { p.WhiteBalance->AsShot = 0; }, false},
        {"tint without as shot",
         [](auto& p) { p.WhiteBalance->AsShot = 0, p.WhiteBalance->Tint = 3; },
         [](auto& p) { p.WhiteBalance->AsShot = 0; }, false},
        {"hsl mode against unset", [](auto& p) { p.AdvancedHSL->Mode = 3; }, Nothing, true},
        {"hsl modes differ", [](auto& p) { p.AdvancedHSL->Mode = 3; },
         [](auto& p) { p.AdvancedHSL->Mode = 2; }, false},
        {"hsl 256-value curves ignored", [](auto& p) { p.AdvancedHSL->HueCurve[40] = 9; }, Nothing,
         true},
        {"hsl slider", [](auto& p) { p.AdvancedHSL->BrightnessSliders[7] = 1; }, Nothing, false},
        {"hsl node beyond count", [](auto& p) { p.AdvancedHSL->SaturationNodesY[2] = 0.9; },
         Nothing, true},
        {"hsl node within count", [](auto& p) { p.AdvancedHSL->HueNodesY[1] = 0.6; }, Nothing,
         false},
        {"hsl vertical", [](auto& p) { p.AdvancedHSL->VerticalHue = 1; }, Nothing, false},
        {"black and white band",
         [](auto& p) { p.AdvancedBlackAndWhite->BrightnessBandValues[5] = 2; }, Nothing, false},
        {"profile name case", [](auto& p) { p.ColorProfile->ProfileName[0] = L'a'; },
         [](auto& p) { p.ColorProfile->ProfileName[0] = L'A'; }, false},
        {"profile name after terminator",
         [](auto& p) {
             // Index 3 lies behind the terminator, so both names read as a single letter. The
             // comparison has to stop there and not run over the whole buffer.
             p.ColorProfile->ProfileName[0] = L'a', p.ColorProfile->ProfileName[3] = L'x';
         },
         [](auto& p) { p.ColorProfile->ProfileName[0] = L'a'; }, true},
        {"legacy camera curve ignored", [](auto& p) { p.ToneCurves->UseLegacyCameraCurve = 1; },
         Nothing, true},
        {"curve slot beyond node count", [](auto& p) { p.ToneCurves->R.NodesX[5] = 0.3; }, Nothing,
         true},
        {"curve node within count", [](auto& p) { p.BrightnessContrastCurves->B.NodesY[1] = 0.9; },
         Nothing, false},
        {"curve node count", [](auto& p) { p.ToneCurves->G.NodeCount = 3; }, Nothing, false},
        {"gamma near", [](auto& p) { p.ToneCurves->RGB.Gamma = 1.000001; }, Nothing, true},
        {"gamma beyond tolerance", [](auto& p) { p.ToneCurves->RGB.Gamma = 1.0001; }, Nothing,
         false},
        {"white point", [](auto& p) { p.BrightnessContrastCurves->G.WhitePoint = 250; }, Nothing,
         false},
        {"lighting equaliser ignored",
         [](auto& p) { p.Lighting->NumEQPoints = 4, p.Lighting->BrighteningEQPoints[2] = 0.5; },
         Nothing, true},
        {"lighting advanced values ignored",
         [](auto& p) {
             // Which lighting values count depends on CurvesValid. While it is set on both
             // records, the curves are compared and simple values such as Shadows are ignored;
             // once one record has it cleared, it is the other way round. A difference in
             // CurvesValid itself counts when both records have a Mode set, and an unset Mode on
             // one side is enough to waive it.
             p.Lighting->BrighteningAmp = 3, p.Lighting->Advanced.IsAutoDarkenCurve = 0;
         },
         Nothing, true},
        {"lighting curves while valid", [](auto& p) { p.Lighting->DarkeningCurve[9] = 1.5; },
         Nothing, false},
        {"lighting simple values while valid", [](auto& p) { p.Lighting->Shadows = 0.5; }, Nothing,
         true},
        {"lighting validity with modes set",
         [](auto& p) { p.Lighting->Mode = 0, p.Lighting->CurvesValid = 0; },
         [](auto& p) { p.Lighting->Mode = 0; }, false},
        {"lighting validity waived by either unset mode",
         [](auto& p) { p.Lighting->Mode = 0, p.Lighting->CurvesValid = 0; }, Nothing, true},
        {"lighting simple values when one is invalid",
         [](auto& p) { p.Lighting->CurvesValid = 0, p.Lighting->Midtones = 0.3; }, Nothing, false},
        {"lighting curves ignored when one is invalid",
         [](auto& p) { p.Lighting->CurvesValid = 0, p.Lighting->BrighteningCurve[0] = 4; }, Nothing,
         true},
        {"lighting response curves", [](auto& p) { p.Lighting->UseResponseCurves = 1; }, Nothing,
         false},
        {"sharpening", [](auto& p) { p.Sharpening->MaskAmount = 1; }, Nothing, false},
        {"noise reduction near", [](auto& p) { p.NoiseReduction->Luma = 1e-40; }, Nothing, true},
        {"noise reduction", [](auto& p) { p.NoiseReduction->Color = 0.5; }, Nothing, false},
        {"noise reduction level tables ignored",
         [](auto& p) { p.NoiseReduction->FirstLevelTable[0].Value1 = 0.8; }, Nothing, true},
        {"skin tune", [](auto& p) { p.SkinTune->Glow = 1; }, Nothing, false},
        {"chromatic aberration switch", [](auto& p) { p.ChromaticAberration->bActive = 1; },
         Nothing, false},
        {"lens data while automatic correction is off",
         [](auto& p) { p.LensDistortion->AutoLensCorrectionParams->m_strLensModel = L"a"; },
         Nothing, true},
        {"lens data while automatic correction is on",
         [](auto& p) {
             // Lens data counts only while automatic correction is enabled, so both records switch
             // it on and the term is the one difference. Against 0, even 1e-9 is a relative
             // difference of 1, so it would not pass as nearly equal either.
             p.LensDistortion->bIsAutoCorrectionEnabled = 1;
             p.LensDistortion->AutoLensCorrectionParams->m_dDistortionTerms[2] = 1e-9;
         },
         [](auto& p) { p.LensDistortion->bIsAutoCorrectionEnabled = 1; }, false},
        {"lens flag while automatic correction is on",
         [](auto& p) {
             p.LensDistortion->bIsAutoCorrectionEnabled = 1;
             // This flag defaults to 1, so clearing it is the change under test.
             p.LensDistortion->AutoLensCorrectionParams->m_bFlag2 = 0;
         },
         [](auto& p) { p.LensDistortion->bIsAutoCorrectionEnabled = 1; }, false},
        {"straighten near", [](auto& p) { p.Rotation->StraightenAngle = 1e-40; }, Nothing, true},
        {"rotate", [](auto& p) { p.Rotation->Rotate90 = 1; }, Nothing, false},
        {"perspective", [](auto& p) { p.Perspective->TrapezoidV = 1; }, Nothing, false},
        {"post-crop vignette", [](auto& p) { p.PostCropVignette->Roundness = 0.1; }, Nothing,
         false},
        {"style colour", [](auto& p) { p.Style->GradientMapColorLight = 0; }, Nothing, false},
        {"cross process near", [](auto& p) { p.Style->CrossProcessStrength = 1e-38; }, Nothing,
         true},
        {"crop", [](auto& p) { p.Crop->Bottom = 0.5; }, Nothing, false},
        {"crop proportion while original kept", [](auto& p) { p.Crop->ProportionNum = 16; },
         Nothing, true},
        {"crop proportion otherwise",
         [](auto& p) { p.Crop->ProportionConstrainedOriginal = 0, p.Crop->ProportionDen = 9; },
         [](auto& p) { p.Crop->ProportionConstrainedOriginal = 0; }, false},
        {"eye positions within 0.001",
         [](auto& p) {
             p.RedEye->EyePositions = {{0.5, 0.5}};
         },
         [](auto& p) {
             // The point is 0.0005 away from the other one, inside the limit of 0.001; the next
             // case uses 0.502, which is 0.002 away, and must differ. Eye sizes get no such
             // margin: there a difference of 1e-15 is enough.
             p.RedEye->EyePositions = {{0.5005, 0.5}};
         },
         true},
        {"eye positions apart",
         [](auto& p) {
             p.RedEye->EyePositions = {{0.5, 0.5}};
         },
         [](auto& p) {
             p.RedEye->EyePositions = {{0.502, 0.5}};
         },
         false},
        {"eye sizes exactly", [](auto& p) { p.RedEye->EyeSizes = {0.1}; },
         [](auto& p) { p.RedEye->EyeSizes = {0.1 + 1e-15}; }, false},
        {"eye count", [](auto& p) { p.RedEye->EyeDarkeningAmounts = {0.2}; }, Nothing, false},
        {"clone-heal stroke case", [](auto& p) { p.CloneHeal->Strokes = {L"Stroke"}; },
         [](auto& p) { p.CloneHeal->Strokes = {L"stroke"}; }, false},
        {"clone-heal version and image ignored",
         [&](auto& p) { p.CloneHeal->Version = 3, p.CloneHeal->SourceImage = mask; }, Nothing,
         true},
        {"split tone", [](auto& p) { p.SplitTone->Balance = 5; }, Nothing, false},
        {"list amount near", [](auto& p) { p.TuningBrushes.Entries[3].Exposure = 1e-6; }, Nothing,
         true},
        {"list amount", [](auto& p) { p.DetailGradients.Entries[3].Sharpness = 1; }, Nothing,
         false},
        {"list feathering, switch and mask ignored",
         [&](auto& p) {
             // Three changes share one case, which passes only if none of them counts. Amounts do
             // count, even without a switch being set, as the Sharpness case above shows.
             p.TuningRadialGradients.Entries[0].Feathering = 5;
             p.TuningRadialGradients.Entries[0].Enabled = 1;
             p.TuningRadialGradients.Entries[0].Mask = mask;
         },
         Nothing, true},
        {"list stroke case", [](auto& p) { p.DetailBrushes.AddStroke(0, L"A"); },
         [](auto& p) { p.DetailBrushes.AddStroke(0, L"a"); }, false},
        {"list overlay colour", [](auto& p) { p.DetailRadialGradients.OverlayColor.green = 1; },
         Nothing, false},
        {"render regions ignored",
         [](auto& p) {
             p.maskRenderRegion = RECT{0, 0, 4, 4};
         },
         Nothing, true},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.name);
        // New records for each case keep one change from leaking into the next.
        CDevelopParams a(0), b(0);
        c.first(a);
        c.second(b);
        EXPECT_EQ(a.Equals(b), c.equal);
        // The reverse order catches a rule that reads its condition, such as CurvesValid or an
        // unset Mode, from only one of the two records.
        EXPECT_EQ(b.Equals(a), c.equal);
    }
}

// Equals accepts records of other classes, so it has to check the type before reading any develop
// fields and answer false on a mismatch, whichever side it is called on.
TEST_F(DevelopParamsTest, ARecordOfAnotherKindIsUnequal) {
    const CDevelopParams params(0);
    const CGammaParams gamma;
    EXPECT_FALSE(params.Equals(gamma));
    EXPECT_FALSE(gamma.Equals(params));
    // The temporary clone lives until the comparison has finished, so dereferencing it here is
    // valid.
    EXPECT_TRUE(params.Equals(*params.Clone()));
}

// Copying, comparing, collecting and querying through a const record must work from several
// threads without a lock. The iterations compare against values fixed by the setup, so a disturbed
// read shows up as a wrong result.
TEST_F(DevelopParamsTest, ThreadsReadOneRecordAtOnce) {
    CDevelopParams params(1);
    for (LocalAdjustmentList* list : {&params.TuningBrushes, &params.DetailGradients}) {
        list->Active = 1;
        // Entry i gets a mask 5 + i wide, Sharpness i + 1 and Exposure 0.25 * i. The three entries
        // thus hold sharpness 1, 2, 3 and exposure 0, 0.25, 0.5, which the parallel loop relies
        // on. Its expected exposure count of 3 includes entry 0, so an amount of zero is still
        // collected.
        for (int i = 0; i < 3; ++i) {
            LocalAdjustmentEntry& e = list->Entries[std::size_t(i)];
            e.Mask = Mask(5 + i, 4);
            e.Active = e.Enabled = e.ShowMask = 1;
            e.Sharpness = i + 1;
            e.Exposure = 0.25 * i;
        }
    }
    const CDevelopParams& shared = params;
    // Iterations may fail at the same time, so the counter is atomic and is checked once, after
    // the loop.
    std::atomic<int> failures{0};
    // The lambda captures locals by reference, which requires ForEach to return only after the
    // last iteration has ended. The index is unused because the iterations all do the same work.
    rfpar::ForEach(0, 256, 1, [&](int) {
        const CDevelopParams copy(shared);
        LocalMaskSet<> sharpness;
        CDevelopParams::CollectDetailGradientsSharpness(&shared, &sharpness);
        LocalMaskSet<double> exposure;
        CDevelopParams::CollectTuningBrushesExposure(&shared, &exposure);
        SIZE size{};
        // The order matters at the end: size.cx is read only once GetFirstActiveMaskSize has
        // reported success. The expected 5 is the mask width of entry 0.
        const bool ok = copy.Equals(shared) && sharpness.Count == 3 && sharpness.Amounts[2] == 3 &&
                        exposure.Count == 3 && exposure.Amounts[1] == 0.25 &&
                        shared.GetDetailMask(1, 1, 1, nullptr, nullptr) &&
                        shared.HasDetailMask() == 1 && shared.GetFirstActiveMaskSize(3, size) &&
                        size.cx == 5;
        if (!ok)
            failures.fetch_add(1);
    });
    EXPECT_EQ(failures.load(), 0);
    // Each copy shares the masks and drops its references when its iteration ends. A reference
    // leaked or miscounted by competing threads would leave a number other than 2.
    EXPECT_EQ(params.DetailGradients.Entries[0].Mask.GetRefCount(), 2);
}

} // namespace
