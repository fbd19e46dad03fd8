/*
 * Checks the pixel sizes, swatch rectangles and swatch hit test of the startup layout against
 * arithmetic done separately in the test. The layout tests set the dpi through a DpiScope, then
 * compute a layout and compare it with fixed numbers or with Exact and Stepped. The dpi is global
 * state that the computation reads, so it has to be set first. One test uses the kept layout
 * instead, which stays as first computed even when the dpi changes.
 */
#include "controls/StartupLayout.h"

#include "controls/DpiScale.h"
#include "shell/ProductName.h"

#include <gtest/gtest.h>

namespace {

// Independent of CDpiScale: the exact scaling truncates dpi x n / 96 in single precision; the
// stepped one multiplies by 1, 1.25, 1.5 or 2.
int Exact(int dpi, int n) {
    // The cast drops the fraction and never rounds up: 110 dpi with n = 30 gives 3300 / 96 =
    // 34.375, so 34.
    return static_cast<int>(static_cast<float>(dpi) * static_cast<float>(n) / 96.0f);
}
int Stepped(int dpi, int n) {
    const double r = dpi / 96.0;
    // The comparisons are strict, so a ratio that equals a step already takes it: 120 / 96 = 1.25
    // gives 1.25, while 110 / 96 = 1.15 stays at 1. Above 2 the factor stops growing, so 288 dpi
    // also gives 2.
    const double step = r < 1.25 ? 1.0 : r < 1.5 ? 1.25 : r < 2.0 ? 1.5 : 2.0;
    return static_cast<int>(step * n);
}

// Sets both dpi axes for the length of a block. The destructor goes back to 96 rather than to the
// earlier value, so an inner scope would leave the outer one at 96.
class DpiScope {
public:
    explicit DpiScope(int dpi) { CDpiScale::SetScreenDpi(dpi, dpi); }
    ~DpiScope() { CDpiScale::SetScreenDpi(96, 96); }
};

// 96, 120, 144 and 192 sit exactly on the steps; 110 and 168 fall between them, and 288 lies
// beyond the last, where the two scalings are furthest apart.
const int kDpis[] = {96, 110, 120, 144, 168, 192, 288};

} // namespace

TEST(StartupLayout, At96DpiEveryConstantIsItsBaseValue) {
    DpiScope dpi(96);
    const StartupLayout l = ComputeStartupLayout();
    EXPECT_EQ(l.propertyPages.headerBandHeight, 30);
    EXPECT_EQ(l.propertyPages.adjustmentSliderWidth, 260);
    EXPECT_EQ(l.propertyPages.adjustmentSliderX, 30); // (320 - 260) / 2
    EXPECT_EQ(l.propertyPages.blurExtraOffset, 34);
    EXPECT_EQ(l.propertyPages.behaviorDuringRows, (std::array<int, 3>{22, 22, 26}));
    EXPECT_EQ(l.propertyPages.clipSpeedEditInset, 52);
    EXPECT_EQ(l.produceWizard.saveBrowseWidth, 90);
    EXPECT_EQ(l.produceWizard.uploadWideLabelWidth, 80); // 120 x 2 / 3
    EXPECT_EQ(l.produceWizard.welcomeTitleHeight, 20);   // 40 / 2
    EXPECT_EQ(l.produceWizard.wizardRightWindowWidth, 420);
    EXPECT_EQ(l.fancySlider.valueAreaWidth, 37);
    EXPECT_EQ(l.fancySlider.valueAreaHeight, 13);
    EXPECT_EQ(l.fancySlider.valueAreaTop, 13);
    EXPECT_EQ(l.fancySlider.trackEndMargin, 5);
    EXPECT_EQ(l.fancySlider.trackCornerRadius, 4);
    EXPECT_FLOAT_EQ(l.fancySlider.draggingThumbColor.r, 80 / 255.0f);
    EXPECT_FLOAT_EQ(l.fancySlider.draggingThumbColor.g, 200 / 255.0f);
    EXPECT_FLOAT_EQ(l.fancySlider.draggingThumbColor.b, 80 / 255.0f);
    EXPECT_FLOAT_EQ(l.fancySlider.draggingThumbColor.a, 1.0f);
}

TEST(StartupLayout, ExactAndSteppedScalingAtSeveralDpis) {
    for (const int d : kDpis) {
        SCOPED_TRACE(d);
        DpiScope dpi(d);
        const StartupLayout l = ComputeStartupLayout();
        // Property pages and the slider scale exactly, the wizard by steps, so one dpi yields both
        // kinds of result: at 288 the 30-pixel header band becomes 90, but the 60-pixel button
        // band only 120.
        const PropertyPageLayout& p = l.propertyPages;
        const ProduceWizardLayout& w = l.produceWizard;
        const struct {
            int actual, expected;
        } rows[] = {
            {p.headerBandHeight, Exact(d, 30)},
            {p.adjustmentMarginX, Exact(d, 5)},
            {p.adjustmentSliderWidth, Exact(d, 260)},
            // Each term scaled on its own before the difference is halved.
            {p.adjustmentSliderX, (Exact(d, 320) - Exact(d, 260)) / 2},
            {p.adjustmentRowGap, Exact(d, 5)},
            {p.blurExtraOffset, Exact(d, 34)},
            {p.colorLutRowOffset, Exact(d, 18)},
            {p.behaviorInLeftMargin, Exact(d, 28)},
            {p.behaviorDuringRows[2], Exact(d, 26)},
            {p.clipSpeedLabelWidth, Exact(d, 110)},
            {p.clipSpeedRowWidth, Exact(d, 260)},
            {w.saveLeft, Stepped(d, 40)},
            {w.saveTop, Stepped(d, 36)},
            {w.saveRowGap, Stepped(d, 6)},
            {w.uploadFirstBoxHeight, Stepped(d, 300)},
            {w.uploadWideLabelWidth, Stepped(d, 120) * 2 / 3},
            {w.welcomeTitleHeight, Stepped(d, 40) / 2},
            {w.welcomeUnderRightBlock, Stepped(d, 19)},
            {w.wizardButtonBandHeight, Stepped(d, 60)},
            {w.wizardSideInset, Stepped(d, 1)},
            {l.fancySlider.valueAreaWidth, Exact(d, 37)},
            {l.fancySlider.valueAreaHeight, Exact(d, 13)},
        };
        // All rows share one assertion, so the index in the message and the traced dpi are what
        // identify a failing value.
        for (std::size_t i = 0; i < std::size(rows); ++i)
            EXPECT_EQ(rows[i].actual, rows[i].expected) << "row " << i;
    }
}

TEST(StartupLayout, ExactAndSteppedAgreeAt144AndDifferAt110) {
    {
        DpiScope dpi(144);
        const StartupLayout l = ComputeStartupLayout();
        EXPECT_EQ(l.propertyPages.headerBandHeight, 45); // 30 x 1.5 either way
        EXPECT_EQ(l.produceWizard.saveTop, 54);          // 36 x 1.5
    }
    {
        DpiScope dpi(110);
        const StartupLayout l = ComputeStartupLayout();
        EXPECT_EQ(l.propertyPages.headerBandHeight, 34); // 110 x 30 / 96 = 34.4
        EXPECT_EQ(l.produceWizard.welcomeTop, 40);       // stepped factor 1 below 120 dpi
        EXPECT_EQ(CDpiScale::ScaleYByStep(30), 30);
    }
}

TEST(StartupLayout, SwatchesAt96And120Dpi) {
    {
        DpiScope dpi(96);
        const auto s = ComputeStartupLayout().colorPickerSwatches;
        // Swatch 11 is column 5, row 1: left 12 + 5 x 23 + 5 x 4 = 147, top 12 + 23 + 4 = 39.
        const RECT first = s[0].rect, last = s[11].rect;
        EXPECT_EQ((std::array<LONG, 4>{first.left, first.top, first.right, first.bottom}),
                  (std::array<LONG, 4>{12, 12, 35, 35}));
        EXPECT_EQ((std::array<LONG, 4>{last.left, last.top, last.right, last.bottom}),
                  (std::array<LONG, 4>{147, 39, 170, 62}));
    }
    {
        DpiScope dpi(120);
        const auto s = ComputeStartupLayout().colorPickerSwatches;
        // Swatch 2: column 1, row 0: 15 + 28 + 5 = 48, right 48 + 28 = 76.
        EXPECT_EQ(s[2].rect.left, 48);
        EXPECT_EQ(s[2].rect.right, 76);
        EXPECT_EQ(s[2].rect.top, 15);
        // Swatch 4, column 2: 15 + 2 x 28 + 2 x 5 = 81, where scaling the sum would give
        // bx(66) = 82.
        EXPECT_EQ(s[4].rect.left, 81);
        // Swatch 1, row 1: 15 + 28 + 5 = 48.
        EXPECT_EQ(s[1].rect.top, 48);
        EXPECT_EQ(s[1].rect.bottom, 76);
    }
}

TEST(StartupLayout, SwatchesLieColumnByColumnWithTheirColours) {
    const COLORREF colours[12] = {
        RGB(249, 61, 71), RGB(255, 255, 255), RGB(254, 221, 46), RGB(164, 164, 164),
        RGB(44, 135, 19), RGB(68, 68, 68),    RGB(51, 193, 253), RGB(0, 0, 0),
        RGB(67, 94, 247), RGB(190, 0, 190),   RGB(29, 175, 143), RGB(252, 41, 196),
    };
    for (const int d : kDpis) {
        SCOPED_TRACE(d);
        DpiScope dpi(d);
        const auto s = ComputeStartupLayout().colorPickerSwatches;
        for (int i = 0; i < 12; ++i) {
            // Two swatches fill a column before the next begins, so index 5 is column 2, row 1.
            const int column = i / 2, row = i % 2;
            const RECT& r = s[static_cast<std::size_t>(i)].rect;
            // Side and gap are scaled and truncated first and multiplied afterwards, which keeps
            // all swatches the same size and all gaps equal.
            EXPECT_EQ(r.left, Stepped(d, 12) + column * Stepped(d, 23) + column * Stepped(d, 4));
            EXPECT_EQ(r.top, Stepped(d, 12) + row * Stepped(d, 23) + row * Stepped(d, 4));
            EXPECT_EQ(r.right - r.left, Stepped(d, 23));
            EXPECT_EQ(r.bottom - r.top, Stepped(d, 23));
            EXPECT_EQ(s[static_cast<std::size_t>(i)].color, colours[i]);
        }
    }
}

TEST(StartupLayout, SwatchHitTestOnEdges) {
    DpiScope dpi(96);
    const auto s = ComputeStartupLayout().colorPickerSwatches;
    // Left and top edges count as inside, right and bottom edges do not. A column starts every 27
    // pixels, so x = 39 begins swatch 2 and 35 to 38 is gap; the point 100,100 lies below both
    // rows, which end at 62. A miss is -1.
    const struct {
        LONG x, y;
        int swatch;
    } cases[] = {
        {12, 12, 0},  // top-left corner is inside
        {34, 34, 0},  // the last pixel inside
        {35, 12, -1}, // the right edge belongs to the gap
        {12, 35, -1}, // the bottom edge too
        {11, 12, -1},  {39, 12, 2},   {38, 20, -1}, {39, 39, 3},
        {169, 61, 11}, {170, 61, -1}, {0, 0, -1},   {100, 100, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HitTestColorPickerSwatch(s, POINT{c.x, c.y}), c.swatch) << c.x << "," << c.y;
}

TEST(StartupLayout, ComputedOnceAndKeptWhenTheDpiChanges) {
    DpiScope dpi(120);
    const StartupLayout& first = GetStartupLayout();
    // Read from the layout rather than written as a number, because an earlier caller may have
    // fixed the layout at another dpi.
    const int header = first.propertyPages.headerBandHeight;
    const RECT swatch = ColorPickerSwatches()[5].rect;
    CDpiScale::SetScreenDpi(192, 192);
    const StartupLayout& again = GetStartupLayout();
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(again.propertyPages.headerBandHeight, header);
    EXPECT_EQ(ColorPickerSwatches()[5].rect.left, swatch.left);
    // Equal addresses show that the swatches are the layout's own array, not a copy.
    EXPECT_EQ(&ColorPickerSwatches(), &first.colorPickerSwatches);
    // The hit test of the kept swatches.
    EXPECT_EQ(HitTestColorPickerSwatch(POINT{swatch.left, swatch.top}), 5);
    EXPECT_NE(ComputeStartupLayout().propertyPages.headerBandHeight, 0);
}

TEST(StartupObjects, TheProductNameIsOneConstant) {
    EXPECT_STREQ(kProductName, L"Kestra Reelforge 4");
}
