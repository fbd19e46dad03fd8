// The older flat form of develop settings, read through the settings reader.
#include "imaging/LegacyDevelopSettings.h"

#include "imaging/DevelopParams.h"
#include "imaging/DevelopSettingsText.h"
#include "imaging/EITCCXMLParser.h"
#include "tests/imaging/SettingsTextBuilder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The smallest text these tests treat as the flat form: the exposure key alone, in hundredths, so
// the default 50 reads back as an exposure of 0.5. Tests chain further keys onto it.
SettingsText Flat(int amount = 50) {
    // Int hands back the builder it was called on, here a temporary. Moving from it fills the
    // returned object before the temporary dies at the end of the statement.
    return std::move(SettingsText().Int(L"ExposureCompensationAmount", amount));
}

// Reads the text into a fresh record, so nothing carries over from one call to the next. The check
// inside is an EXPECT because the ASSERT macros need a function returning void; after a failed
// read the record is still returned and the caller's own checks run on it.
CDevelopParams ReadFlat(const SettingsText& text, DevelopGroupMask* maskOut = nullptr) {
    CDevelopParams params;
    DevelopGroupMask mask;
    EXPECT_TRUE(ReadDevelopSettings(text.Text().c_str(), params, mask));
    if (maskOut)
        *maskOut = mask;
    return params;
}

TEST(LegacyDevelopSettings, ExposureAloneStartsFromCameraDefaults) {
    CDevelopParams before;
    // Two leftovers that the text doesn't mention. They must not survive the read: recovery has to
    // come back as 0 and the sharpening amount as 75, which shows that the record is reset before
    // the keys are applied.
    before.Exposure->HighlightRecovery = 0.3;
    before.Sharpening->Amount = 5;
    DevelopGroupMask mask;
    ASSERT_TRUE(ReadDevelopSettings(Flat().Text().c_str(), before, mask));
    const CDevelopParams& p = before;
    // The amount is stored in hundredths: 50 / 100 = 0.5.
    EXPECT_DOUBLE_EQ(p.Exposure->Exposure, 0.5);
    EXPECT_EQ(p.Exposure->HighlightRecovery, 0.0);
    EXPECT_EQ(p.Exposure->FillLight, 0.0);
    EXPECT_EQ(p.Exposure->Contrast, 0);
    EXPECT_EQ(p.Exposure->Saturation, 0);
    EXPECT_EQ(p.Exposure->Active, 1);
    EXPECT_EQ(p.WhiteBalance->AsShot, 0);
    // 5000 is the result when WBTemperature is not given. The as-shot row of the next test ends at
    // 4990 instead, so the two paths must not be merged.
    EXPECT_EQ(p.WhiteBalance->Temperature, 5000);
    EXPECT_EQ(p.WhiteBalance->Tint, 0);
    EXPECT_EQ(p.WhiteBalance->Strength, 100);
    EXPECT_EQ(p.WhiteBalance->Active, 1);
    // Curve mode 0: the empty first set is the camera curve.
    EXPECT_EQ(p.BrightnessContrastCurves->Active, 1);
    // With no CurveMode key the mode counts as 0, and the first curve set goes to
    // BrightnessContrastCurves while ToneCurves stays equal to a default set and off. In mode 1
    // the same keys fill ToneCurves.
    EXPECT_EQ(p.BrightnessContrastCurves->UseLegacyCameraCurve, 1);
    EXPECT_EQ(p.BrightnessContrastCurves->RGB.NodeCount, 0);
    EXPECT_TRUE(p.ToneCurves->IsEqual(DevelopCurves()));
    EXPECT_EQ(p.ToneCurves->Active, 0);
    // The reset's camera defaults, then the flat form's detail rules.
    EXPECT_EQ(p.Sharpening->Amount, 75);
    EXPECT_EQ(p.Sharpening->Active, 1);
    // The strength is filled in although the group is off, so a non-zero LumaStrength doesn't mean
    // that noise reduction is applied.
    EXPECT_DOUBLE_EQ(p.NoiseReduction->LumaStrength, 0.5);
    EXPECT_EQ(p.NoiseReduction->Active, 0);
    EXPECT_EQ(p.ColorProfile->Active, 0);
    // The mask is the caller's, but for the refused colour space; nothing is stamped.
    DevelopGroupMask expected;
    expected[kFlagColorProfile] = 0;
    EXPECT_EQ(mask, expected);
    EXPECT_EQ(p.Exposure->Version, 9);
}

// Each row adds a few keys to the flat text and checks the fields they feed. The checks capture
// nothing, which lets the lambdas convert to plain function pointers.
TEST(LegacyDevelopSettings, PlainValuesAndTheirConversions) {
    struct Row {
        const char* what;
        SettingsText text;
        bool (*check)(const CDevelopParams&);
    };
    const Row rows[] = {
        {"zero exposure is off", Flat(0),
         [](const CDevelopParams& p) { return p.Exposure->Active == 0; }},
        {"dehaze alone switches exposure on", std::move(Flat(0).Int(L"Dehaze", 4)),
         [](const CDevelopParams& p) {
             // Exposure is 0 here, so Active must come from Dehaze: the group is switched on by
             // more than its main amount.
             return p.Exposure->Active == 1 && p.Exposure->Dehaze == 4;
         }},
        {"scaled amounts",
         std::move(Flat()
                       .Int(L"HighlightRecovery", 30)
                       .Int(L"FillLight", 20)
                       .Int(L"ContrastCompensationAmount", 5)),
         [](const CDevelopParams& p) {
             // Recovery and fill light are divided down from hundredths, while contrast stays the
             // whole number 5. The fractions are compared with ==, so the conversion has to give
             // the same double as the literals 0.3 and 0.2.
             return p.Exposure->HighlightRecovery == 0.3 && p.Exposure->FillLight == 0.2 &&
                    p.Exposure->Contrast == 5;
         }},
        {"white balance by temperature",
         std::move(Flat().Int(L"WBTemperature", 6500).Int(L"WBTint", -4)),
         [](const CDevelopParams& p) {
             return p.WhiteBalance->Temperature == 6500 && p.WhiteBalance->Tint == -4;
         }},
        {"as shot keeps temperature and switches off",
         std::move(
             Flat().Int(L"UseMultipliersForAsShotWhiteBalance", 1).Int(L"WBTemperature", 6500)),
         [](const CDevelopParams& p) {
             // The given 6500 is ignored once as-shot is chosen, and the temperature stays at
             // 4990.
             return p.WhiteBalance->AsShot == 1 && p.WhiteBalance->Temperature == 4990 &&
                    p.WhiteBalance->Active == 0;
         }},
        {"sharpening", std::move(Flat().Int(L"USMAmount", 0).Int(L"USMRadius", 3)),
         [](const CDevelopParams& p) {
             // An amount of 0 switches the group off, yet the radius is still stored.
             return p.Sharpening->Active == 0 && p.Sharpening->Radius == 3 &&
                    p.Sharpening->MaskAmount == 0;
         }},
        {"noise reduction",
         std::move(Flat().Int(L"NRAmount", 100).Int(L"NRColor", 175).Int(L"NRPreserveDetail", 2)),
         [](const CDevelopParams& p) {
             // The two amounts are not converted alike: a luma value of 100 gives 0.5, and on that
             // scale 175 would be 0.875, but the colour value 175 gives 1.0.
             return p.NoiseReduction->Luma == 0.5 && p.NoiseReduction->Color == 1.0 &&
                    p.NoiseReduction->PreserveDetail == 2 &&
                    p.NoiseReduction->PreserveDetailThreshold == 0 && p.NoiseReduction->Active == 1;
         }},
        {"skin tune", std::move(Flat().Int(L"STGlow", 3)),
         [](const CDevelopParams& p) { return p.SkinTune->Active == 1 && p.SkinTune->Glow == 3; }},
        {"rotation 45", std::move(Flat().Int(L"Rotation", 45)),
         [](const CDevelopParams& p) {
             // 45 is not a quarter turn and leaves rotation off. The rows below store 90 as 1 and
             // 180 as 2, while 270 becomes -1 and not 3.
             return p.Rotation->Rotate90 == 0 && p.Rotation->Active == 0;
         }},
        {"rotation 90", std::move(Flat().Int(L"Rotation", 90)),
         [](const CDevelopParams& p) {
             return p.Rotation->Rotate90 == 1 && p.Rotation->Active == 1;
         }},
        {"rotation 180", std::move(Flat().Int(L"Rotation", 180)),
         [](const CDevelopParams& p) { return p.Rotation->Rotate90 == 2; }},
        {"rotation 270", std::move(Flat().Int(L"Rotation", 270)),
         [](const CDevelopParams& p) { return p.Rotation->Rotate90 == -1; }},
        {"colour space by path",
         std::move(Flat()
                       .Int(L"UseColorSpace", 1)
                       .String(L"ColorSpace", L"C:\\Profiles\\AdobeRGB1998.icc")),
         [](const CDevelopParams& p) {
             // Of the path, the part after the last separator is kept, and Active follows
             // UseColorSpace.
             return p.ColorProfile->Active == 1 &&
                    std::wstring(p.ColorProfile->ProfileName.data()) == L"AdobeRGB1998.icc";
         }},
        {"colour space with slashes",
         std::move(
             Flat().Int(L"UseColorSpace", 0).String(L"ColorSpace", L"/usr/share/ProPhoto.icm")),
         [](const CDevelopParams& p) {
             // Forward slashes cut the path as backslashes do. The profile name is stored even
             // though UseColorSpace is 0 and the group stays off.
             return p.ColorProfile->Active == 0 &&
                    std::wstring(p.ColorProfile->ProfileName.data()) == L"ProPhoto.icm";
         }},
        {"unknown colour space",
         std::move(Flat().Int(L"UseColorSpace", 1).String(L"ColorSpace", L"C:\\x\\Mine.icc")),
         [](const CDevelopParams& p) {
             // An unrecognised profile name is dropped, and the group stays off although
             // UseColorSpace asks for it.
             return p.ColorProfile->Active == 0 && p.ColorProfile->ProfileName[0] == L'\0';
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_TRUE(row.check(ReadFlat(row.text)));
    }
}

// The counterpart of the mask check in the first test. Without a colour space the profile flag is
// cleared to 0; with a known one it reads 1. The returned record is not needed here.
TEST(LegacyDevelopSettings, KnownColourSpaceKeepsTheProfileFlag) {
    DevelopGroupMask mask;
    ReadFlat(std::move(Flat().Int(L"UseColorSpace", 1).String(L"ColorSpace", L"ProPhoto.icm")),
             &mask);
    EXPECT_EQ(mask[kFlagColorProfile], 1);
}

TEST(LegacyDevelopSettings, CurveNodesAreScaledByTheControlSize) {
    SettingsText text = Flat();
    text.Int(L"CurveMode", 1)
        .Int(L"CurveControlWidth", 200)
        .Int(L"CurveControlHeight", 100)
        .Int(L"NumRGBNodes", 3)
        .Int(L"RGBNodesX0", 0)
        .Int(L"RGBNodesY0", 100)
        .Int(L"RGBNodesX1", 50)
        .Int(L"RGBNodesY1", 25)
        .Int(L"RGBNodesX2", 200)
        .Int(L"RGBNodesY2", 0)
        .Float(L"LuminanceGamma", 1.5)
        .Int(L"RedWhite", 200);
    const CDevelopParams p = ReadFlat(text);
    const DevelopCurveChannel& rgb = p.ToneCurves->RGB;
    EXPECT_EQ(rgb.NodeCount, 3);
    // X is divided by the control's width, 50 / 200 = 0.25. Y is counted from the top of the
    // control and is turned over: 1 - 25 / 100 = 0.75, and node 0 with Y = 100 lands on 0.
    EXPECT_DOUBLE_EQ(rgb.NodesX[1], 0.25);
    EXPECT_DOUBLE_EQ(rgb.NodesY[1], 0.75);
    EXPECT_DOUBLE_EQ(rgb.NodesY[0], 0.0);
    EXPECT_DOUBLE_EQ(rgb.NodesX[2], 1.0);
    EXPECT_DOUBLE_EQ(rgb.Gamma, 1.5);
    // The white point is read even though the red channel has no node count, which reads as 0
    // nodes.
    EXPECT_EQ(p.ToneCurves->R.WhitePoint, 200);
    EXPECT_EQ(p.ToneCurves->R.NodeCount, 0);
    EXPECT_EQ(p.ToneCurves->Active, 1); // differs from the reset record
    EXPECT_EQ(p.BrightnessContrastCurves->Active, 0);
}

TEST(LegacyDevelopSettings, AnUnchangedFirstSetInCurveModeStaysOff) {
    // Nodes that give the reset record's identity curve back.
    SettingsText text = Flat();
    text.Int(L"CurveMode", 1);
    for (const wchar_t* key : {L"NumRGBNodes", L"NumRedNodes", L"NumGreenNodes", L"NumBlueNodes"})
        text.Int(key, 2);
    // A control of 1 by 1 leaves the coordinates unscaled apart from the turn of Y. The node keys
    // not written read as 0, so node 0 is (0, 1 - 1) = (0, 0) and node 1 is (1, 1 - 0) = (1, 1),
    // the straight line.
    text.Int(L"CurveControlWidth", 1).Int(L"CurveControlHeight", 1);
    for (const wchar_t* c : {L"RGB", L"Red", L"Green", L"Blue"}) {
        const std::wstring s(c);
        text.Int(s + L"NodesX1", 1).Int(s + L"NodesY0", 1);
    }
    EXPECT_EQ(ReadFlat(text).ToneCurves->Active, 0);
}

TEST(LegacyDevelopSettings, WithoutAControlSizeTheCurveStaysTheIdentity) {
    for (const wchar_t* size : {L"CurveControlWidth", L"CurveControlHeight"}) {
        SettingsText text = Flat();
        // Each pass gives one size and leaves the other at zero. Scaling by the absent width would
        // divide 50 by 0, so the nodes must be left alone unless both sizes are usable.
        text.Int(L"CurveMode", 1).Int(size, 100).Int(L"NumRGBNodes", 3).Int(L"RGBNodesX1", 50);
        const CDevelopParams p = ReadFlat(text);
        EXPECT_TRUE(p.ToneCurves->RGB.IsEqual(DevelopCurveChannel()));
        for (double v : p.ToneCurves->RGB.NodesX)
            EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(LegacyDevelopSettings, TheSecondCurveSetNeedsFourCountsAboveOne) {
    // Builds a second set whose red, green and RGB counts are good, so that the blue count and the
    // control width alone decide the outcome.
    const auto secondSet = [](int blueCount, int width) {
        SettingsText text = Flat();
        text.Int(L"CurveMode", 1)
            .Int(L"NumRGBNodesEx", 2)
            .Int(L"NumRedNodesEx", 2)
            .Int(L"NumGreenNodesEx", 2)
            .Int(L"NumBlueNodesEx", blueCount)
            .Int(L"CurveControlWidthEx", width)
            .Int(L"CurveControlHeightEx", 10)
            .Int(L"BlueNodesExX1", 5)
            .Int(L"BlueNodesExY1", 5);
        return ReadFlat(text);
    };
    const CDevelopParams on = secondSet(2, 10);
    EXPECT_EQ(on.BrightnessContrastCurves->Active, 1);
    EXPECT_EQ(on.BrightnessContrastCurves->UseLegacyCameraCurve, 1);
    // 5 / 10 = 0.5, and with Y turned over 1 - 5 / 10 is also 0.5.
    EXPECT_DOUBLE_EQ(on.BrightnessContrastCurves->B.NodesX[1], 0.5);
    EXPECT_DOUBLE_EQ(on.BrightnessContrastCurves->B.NodesY[1], 0.5);

    const CDevelopParams off = secondSet(1, 10);
    EXPECT_EQ(off.BrightnessContrastCurves->Active, 0);
    EXPECT_EQ(off.BrightnessContrastCurves->B.NodeCount, 1); // the counts are kept
    // One count below two rejects the set's nodes: X stays at the default 1.0 and does not become
    // 0.5. The count itself has already been stored, so NodeCount can be set on a group whose
    // nodes were never read.
    EXPECT_DOUBLE_EQ(off.BrightnessContrastCurves->B.NodesX[1], 1.0);

    const CDevelopParams noSize = secondSet(2, 0);
    // With a width of 0 the set compares equal to the defaults although all four counts are 2,
    // because there is nothing to scale the nodes by.
    EXPECT_EQ(noSize.BrightnessContrastCurves->Active, 0);
    EXPECT_TRUE(noSize.BrightnessContrastCurves->IsEqual(DevelopCurves()));
}

TEST(LegacyDevelopSettings, NodeCountsAreHeldToTheNodeSlots) {
    SettingsText text = Flat();
    text.Int(L"CurveMode", 1)
        .Int(L"CurveControlWidth", 10)
        .Int(L"CurveControlHeight", 10)
        .Int(L"NumRGBNodes", 100000);
    // The requested 100000 is cut to 256, so code that walks NodeCount nodes stays within the
    // slots.
    EXPECT_EQ(ReadFlat(text).ToneCurves->RGB.NodeCount, 256);
}

// Flat text with a crop area given by its four corners. The points must follow one another round
// the outline, since neighbouring points form the sides.
SettingsText Quad(const double (&x)[4], const double (&y)[4]) {
    SettingsText text = Flat();
    text.Int(L"IsCropAreaDefined", 1);
    // The corners go under the even point numbers; i = 1 is written as Point2_, i = 2 as Point4_.
    const wchar_t* names[4] = {L"Point0_", L"Point2_", L"Point4_", L"Point6_"};
    for (int i = 0; i < 4; ++i)
        text.Float(std::wstring(names[i]) + L"X", x[i]).Float(std::wstring(names[i]) + L"Y", y[i]);
    return text;
}

TEST(LegacyDevelopSettings, AnAxisAlignedCropQuadrilateral) {
    // This outline starts at the larger Y, while the rotated one below starts at the smaller. Top
    // must still come out as the smaller value, 0.1.
    SettingsText text = Quad({0.1, 0.9, 0.9, 0.1}, {0.9, 0.9, 0.1, 0.1});
    const CDevelopParams p = ReadFlat(text);
    EXPECT_EQ(p.Rotation->StraightenAngle, 0.0);
    EXPECT_DOUBLE_EQ(p.Crop->Left, 0.1);
    EXPECT_DOUBLE_EQ(p.Crop->Top, 0.1);
    EXPECT_DOUBLE_EQ(p.Crop->Right, 0.9);
    EXPECT_DOUBLE_EQ(p.Crop->Bottom, 0.9);
    EXPECT_EQ(p.Crop->Automatic, 0);
    EXPECT_EQ(p.Crop->Active, 1);
    // Without a CroppingProportion key the proportion is 0 to 0, which goes with an unconstrained
    // crop.
    EXPECT_EQ(p.Crop->ProportionNum, 0);
    EXPECT_EQ(p.Crop->ProportionDen, 0);
    EXPECT_EQ(p.Crop->ProportionConstrained, 0);

    text.Float(L"CroppingProportion", 1.7777777777777777).Int(L"ConstrainCroppingProportion", 1);
    const CDevelopParams q = ReadFlat(text);
    // The text holds the proportion as a decimal, and the reader turns it back into whole numbers:
    // 1.7777777777777777 is 16 / 9.
    EXPECT_EQ(q.Crop->ProportionNum, 16);
    EXPECT_EQ(q.Crop->ProportionDen, 9);
    EXPECT_EQ(q.Crop->ProportionConstrained, 1);
}

TEST(LegacyDevelopSettings, ARotatedCropQuadrilateralGivesItsAngleAndInnerRectangle) {
    // A 0.6 x 0.4 rectangle turned by 10 degrees about the centre of a square picture.
    const double t = 10 * std::numbers::pi / 180;
    // Corner offsets from the centre, half of 0.6 across and half of 0.4 down, in order round the
    // rectangle.
    const double hx[4] = {-0.3, 0.3, 0.3, -0.3}, hy[4] = {-0.2, -0.2, 0.2, 0.2};
    double x[4], y[4];
    for (int i = 0; i < 4; ++i) {
        x[i] = 0.5 + hx[i] * std::cos(t) - hy[i] * std::sin(t);
        y[i] = 0.5 + hx[i] * std::sin(t) + hy[i] * std::cos(t);
    }
    const CDevelopParams p = ReadFlat(Quad(x, y));
    EXPECT_NEAR(p.Rotation->StraightenAngle, 10.0, 1e-9);
    EXPECT_EQ(p.Rotation->Active, 1);
    // A unit square turned by 10 degrees needs a box of 0.9848 + 0.1736 = 1.1585 on each side.
    const double box = std::cos(t) + std::sin(t); // the turned picture's bounding box
    // The crop is a fraction of that larger box, not of the original picture. The half width 0.3
    // becomes 0.3 / 1.1585 = 0.2590, so Left is about 0.2410 and Right 0.7590; the half height 0.2
    // becomes 0.1726, so Top is about 0.3274.
    EXPECT_NEAR(p.Crop->Left, 0.5 - 0.3 / box, 1e-9);
    EXPECT_NEAR(p.Crop->Right, 0.5 + 0.3 / box, 1e-9);
    EXPECT_NEAR(p.Crop->Top, 0.5 - 0.2 / box, 1e-9);
    EXPECT_NEAR(p.Crop->Bottom, 0.5 + 0.2 / box, 1e-9);
}

// Shapes from which no angle can be worked out fall back to angle 0 and the smallest upright
// rectangle round the four points, cut to the picture. The last row spans -0.5 to 1.5 across and
// ends as 0 to 1.
TEST(LegacyDevelopSettings, AQuadrilateralWithoutAnAngleIsTakenAsAxisAligned) {
    struct Row {
        const char* what;
        double x[4];
        double y[4];
        double rect[4];
    } rows[] = {
        {"negative root argument",
         {0.1, 0.9, 0.8, 0.2},
         {0.1, 0.2, 0.9, 0.8},
         {0.1, 0.1, 0.9, 0.9}},
        {"flat", {0.1, 0.9, 0.8, 0.2}, {0.5, 0.5, 0.5, 0.5}, {0.1, 0.5, 0.9, 0.5}},
        {"zero divisor", {0.1, 0.9, 0.8, 0.1}, {0.1, 0.2, 0.9, 0.8}, {0.1, 0.1, 0.9, 0.9}},
        {"outside the picture", {-0.5, 1.5, 1.5, -0.5}, {1.2, 1.2, -0.2, -0.2}, {0, 0, 1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The angle starts at -1 so that a call which forgot to write 0 would be caught.
        double angle = -1, rect[4];
        CropQuadToAngleAndRect(row.x, row.y, angle, rect);
        EXPECT_EQ(angle, 0.0);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(rect[i], row.rect[i], 1e-12) << i;
    }
}

TEST(LegacyDevelopSettings, ResponseCurves) {
    const CDevelopParams flat = ReadFlat(
        std::move(Flat()
                      .Int(L"LCE-UseResponseCurves", 1)
                      .FloatArray(L"LCE-BrighteningResponseCurve", std::vector<double>(256, 1.0))
                      .FloatArray(L"LCE-DarkeningResponseCurve", std::vector<double>(256, 1.0))));
    // Curves of 1.0 throughout count as automatic: the group is on and the curves are valid, but
    // Mode is -1, not the 2 that a shaped curve gives.
    EXPECT_EQ(flat.Lighting->Active, 1);
    EXPECT_EQ(flat.Lighting->UseResponseCurves, 1);
    EXPECT_EQ(flat.Lighting->Mode, -1);
    EXPECT_EQ(flat.Lighting->CurvesValid, 1);
    EXPECT_EQ(flat.Lighting->Advanced.IsAutoBrightenCurve, 1);

    std::vector<double> bent(256, 1.0);
    // A single entry of 256 that differs from 1.0 is enough to end the automatic state of this
    // curve.
    bent[40] = 1.25;
    const CDevelopParams curved = ReadFlat(std::move(
        Flat().Int(L"LCE-UseResponseCurves", 1).FloatArray(L"LCE-BrighteningResponseCurve", bent)));
    EXPECT_EQ(curved.Lighting->Mode, 2);
    EXPECT_EQ(curved.Lighting->CurvesValid, 1);
    EXPECT_EQ(curved.Lighting->Advanced.IsAutoBrightenCurve, 0);
    // The darkening curve is not in the text, so it is filled with 1.0 and stays automatic by
    // itself while the brightening curve is custom.
    EXPECT_EQ(curved.Lighting->Advanced.IsAutoDarkenCurve, 1);
    EXPECT_EQ(curved.Lighting->BrighteningCurve[40], 1.25);
    EXPECT_EQ(curved.Lighting->DarkeningCurve[40], 1.0);

    const CDevelopParams unused = ReadFlat(Flat());
    EXPECT_EQ(unused.Lighting->Active, 0);
    EXPECT_EQ(unused.Lighting->UseResponseCurves, 0);
}

// The exposure key decides whether a text is the flat form at all. This test calls
// ReadLegacyDevelopSettings directly to see its own result.
TEST(LegacyDevelopSettings, WithoutTheExposureKeyTheRecordIsResetAndFalse) {
    CEITCCXMLParser parser;
    ASSERT_TRUE(parser.Parse(SettingsText().Int(L"HighlightRecovery", 20).Text().c_str()));
    CDevelopParams params;
    params.Exposure->Exposure = 2;
    DevelopGroupMask mask;
    EXPECT_FALSE(ReadLegacyDevelopSettings(parser, params, mask));
    // The reset happens even when the answer is false: the exposure of 2 is gone and sharpening is
    // at its camera default. A caller that wants to keep its old record must save it before the
    // call.
    EXPECT_EQ(params.Exposure->Exposure, 0.0);
    EXPECT_EQ(params.Sharpening->Amount, 75);
}

} // namespace
