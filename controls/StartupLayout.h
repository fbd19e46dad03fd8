// The pixel sizes that the property panel's pages, the produce wizard's pages, the fancy value
// slider and the colour picker lay out with: 96-dpi sizes scaled once for the screen and then
// kept for the whole run, so a change of the screen's DPI does not move them. They are computed
// on first use, after the window system is up (the screen's DPI cannot be read earlier), never
// again. Any thread may read them once computed; the first call belongs to the main thread.
#pragma once

#include "platform/d2d/D2DTypes.h"
#include "platform/win/Rect.h"
#include "platform/win/WinTypes.h"

#include <array>

// sx/sy below: the exact scaling of CDpiScale::ScaleX/ScaleY; bx/by: the stepped scaling of
// CDpiScale::ScaleXByStep/ScaleYByStep. Sums are scaled term by term.

struct PropertyPageLayout {
    int headerBandHeight; // sy(30): every page's header band, a separator just above its end

    // The adjustment-layer pages.
    int adjustmentFirstRowOffset; // sy(30)
    int adjustmentMarginX;        // sx(5)
    int adjustmentMarginY;        // sy(30)
    int adjustmentSliderWidth;    // sx(260)
    int adjustmentSliderX;        // (sx(320) - sx(260)) / 2
    int adjustmentRowGap;         // sy(5)
    int blurExtraOffset;          // sy(34), added to the first-row offset (both blur pages)
    int colorLutHeaderOffset;     // sy(30)
    int colorLutRowOffset;        // sx(18)

    // Pages with their own header offset, sy(30) each.
    int imageHeaderOffset;
    int portionMosaicHeaderOffset;
    int removeColorHeaderOffset;
    int transitionHeaderOffset;
    int animationHeaderOffset;
    int annotationHeaderOffset;
    int behaviorHeaderOffset;

    int behaviorDuringTop;                 // sy(10), also the row gap
    std::array<int, 3> behaviorDuringRows; // sy(22), sy(22), sy(26)
    int behaviorInLeftMargin;              // sx(28)
    int behaviorInTop;                     // sy(10)

    int clipSpeedHeaderOffset; // sy(30)
    int clipSpeedLabelWidth;   // sx(110)
    int clipSpeedLabelHeight;  // sx(18)
    int clipSpeedEditInset;    // sx(52) from the right edge
    int clipSpeedRowGap;       // sx(8)
    int clipSpeedRowHeight;    // sx(22)
    int clipSpeedRowWidth;     // sx(260)
};

struct ProduceWizardLayout {
    // The save page.
    int saveLeft;            // bx(40)
    int saveTop;             // by(36)
    int saveRowGap;          // by(6)
    int saveLabelWidth;      // bx(60)
    int saveRowHeight;       // by(20)
    int saveSecondRowHeight; // by(20)
    int saveBrowseGap;       // bx(10)
    int saveBrowseWidth;     // bx(90)

    // The upload page.
    int uploadSideMargin;     // bx(40)
    int uploadRowIndent;      // bx(60)
    int uploadFirstBoxHeight; // bx(300)
    int uploadTop;            // by(36)
    int uploadBottomGap;      // by(6), taken three times
    int uploadLabelWidth;     // bx(60)
    int uploadRowHeight;      // by(20)
    int uploadFieldWidth;     // bx(300), right-aligned
    int uploadFieldHeight;    // by(20)
    int uploadWideBlock;      // bx(120)
    int uploadWideLabelWidth; // two thirds of bx(120)
    int uploadLowerRowHeight; // bx(20)

    // The welcome page.
    int welcomeLabelWidth;       // bx(150)
    int welcomeRowHeight;        // by(20)
    int welcomeTop;              // by(40)
    int welcomeTitleHeight;      // by(40) / 2
    int welcomeRowGap;           // by(10)
    int welcomeLeft;             // bx(40)
    int welcomeRightBlockWidth;  // bx(200)
    int welcomeRightBlockHeight; // by(24)
    int welcomeButtonWidth;      // bx(110)
    int welcomeButtonExtraWidth; // bx(40)
    int welcomeButtonHeight;     // bx(24)
    int welcomeUnderRightBlock;  // by(19)

    // The wizard window.
    int wizardRightWindowWidth; // bx(420)
    int wizardButtonBandHeight; // by(60)
    int wizardButtonWidth;      // bx(80)
    int wizardButtonHeight;     // bx(20)
    int wizardSideInset;        // bx(1)
};

struct FancySliderConstants {
    int valueAreaWidth;    // sx(37)
    int valueAreaHeight;   // sy(13)
    int valueAreaTop;      // sy(13)
    int trackEndMargin;    // sx(5)
    int trackCornerRadius; // sx(4)
    // Red 80, green 200, blue 80 at opacity 100 %, converted once to a Direct2D colour.
    D2D1_COLOR_F draggingThumbColor;
};

struct ColorPickerSwatch {
    RECT rect; // client coordinates of the colour picker
    COLORREF color;
};

struct StartupLayout {
    PropertyPageLayout propertyPages;
    ProduceWizardLayout produceWizard;
    FancySliderConstants fancySlider;
    std::array<ColorPickerSwatch, 12> colorPickerSwatches;
};

// The values for the DPI that CDpiScale reports now (a fresh computation each call).
StartupLayout ComputeStartupLayout();
// The values computed by the first call; later calls return the same object.
const StartupLayout& GetStartupLayout();

// The colour picker's 12 swatches of the start-up layout, in swatch order (column by column).
const std::array<ColorPickerSwatch, 12>& ColorPickerSwatches();
// The first swatch whose rectangle holds the point (left and top inclusive, right and bottom
// exclusive), or -1.
int HitTestColorPickerSwatch(const std::array<ColorPickerSwatch, 12>& swatches, POINT point);
int HitTestColorPickerSwatch(POINT point);
