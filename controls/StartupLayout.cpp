/*
 * Turns fixed 96-dpi sizes into pixels, one function for each group of controls, and joins the
 * groups in one StartupLayout. The short helpers choose between the exact and the stepped scaling
 * of CDpiScale. GetStartupLayout keeps the first result, and the swatch functions without a layout
 * argument read from it, so painting and hit testing through them share the same rectangles.
 */
#include "controls/StartupLayout.h"

#include "controls/DpiScale.h"
#include "effects/Direct2DUtils.h"

namespace {

int sx(int n) {
    return CDpiScale::ScaleX(n);
}
int sy(int n) {
    return CDpiScale::ScaleY(n);
}
int bx(int n) {
    return CDpiScale::ScaleXByStep(n);
}
int by(int n) {
    return CDpiScale::ScaleYByStep(n);
}

PropertyPageLayout ComputePropertyPages() {
    PropertyPageLayout p{};
    p.headerBandHeight = sy(30);
    p.adjustmentFirstRowOffset = sy(30);
    p.adjustmentMarginX = sx(5);
    p.adjustmentMarginY = sy(30);
    p.adjustmentSliderWidth = sx(260);
    // Centres the slider in a 320-wide page: 30 on each side at 96 dpi. Both widths are scaled
    // before subtracting, so rounding may differ from sx(30).
    p.adjustmentSliderX = (sx(320) - sx(260)) / 2;
    p.adjustmentRowGap = sy(5);
    p.blurExtraOffset = sy(34);
    p.colorLutHeaderOffset = sy(30);
    p.colorLutRowOffset = sx(18);
    p.imageHeaderOffset = sy(30);
    p.portionMosaicHeaderOffset = sy(30);
    p.removeColorHeaderOffset = sy(30);
    p.transitionHeaderOffset = sy(30);
    p.animationHeaderOffset = sy(30);
    p.annotationHeaderOffset = sy(30);
    p.behaviorHeaderOffset = sy(30);
    p.behaviorDuringTop = sy(10);
    p.behaviorDuringRows = {sy(22), sy(22), sy(26)};
    p.behaviorInLeftMargin = sx(28);
    p.behaviorInTop = sy(10);
    p.clipSpeedHeaderOffset = sy(30);
    p.clipSpeedLabelWidth = sx(110);
    // This height and the row gap and row height below use the horizontal scale, so they follow
    // the widths where the two scales differ.
    p.clipSpeedLabelHeight = sx(18);
    p.clipSpeedEditInset = sx(52);
    p.clipSpeedRowGap = sx(8);
    p.clipSpeedRowHeight = sx(22);
    p.clipSpeedRowWidth = sx(260);
    return p;
}

ProduceWizardLayout ComputeProduceWizard() {
    ProduceWizardLayout w{};
    w.saveLeft = bx(40);
    w.saveTop = by(36);
    w.saveRowGap = by(6);
    w.saveLabelWidth = bx(60);
    w.saveRowHeight = by(20);
    w.saveSecondRowHeight = by(20);
    w.saveBrowseGap = bx(10);
    w.saveBrowseWidth = bx(90);
    w.uploadSideMargin = bx(40);
    w.uploadRowIndent = bx(60);
    w.uploadFirstBoxHeight = bx(300);
    w.uploadTop = by(36);
    w.uploadBottomGap = by(6);
    w.uploadLabelWidth = bx(60);
    w.uploadRowHeight = by(20);
    w.uploadFieldWidth = bx(300);
    w.uploadFieldHeight = by(20);
    w.uploadWideBlock = bx(120);
    // The multiplication must come first: 120 * 2 / 3 is 80, while 2 / 3 in integers would be 0.
    w.uploadWideLabelWidth = bx(120) * 2 / 3;
    w.uploadLowerRowHeight = bx(20);
    w.welcomeLabelWidth = bx(150);
    w.welcomeRowHeight = by(20);
    w.welcomeTop = by(40);
    w.welcomeTitleHeight = by(40) / 2;
    w.welcomeRowGap = by(10);
    w.welcomeLeft = bx(40);
    w.welcomeRightBlockWidth = bx(200);
    w.welcomeRightBlockHeight = by(24);
    w.welcomeButtonWidth = bx(110);
    w.welcomeButtonExtraWidth = bx(40);
    w.welcomeButtonHeight = bx(24);
    w.welcomeUnderRightBlock = by(19);
    w.wizardRightWindowWidth = bx(420);
    w.wizardButtonBandHeight = by(60);
    w.wizardButtonWidth = bx(80);
    w.wizardButtonHeight = bx(20);
    w.wizardSideInset = bx(1);
    return w;
}

FancySliderConstants ComputeFancySlider() {
    // The values fill the structure by position, so their order must follow the member order in
    // the header.
    return {sx(37), sy(13), sy(13), sx(5), sx(4), ColorRefToD2DColor(RGB(80, 200, 80), 100)};
}

// Colours pair up by column: entries 0 and 1 are the top and bottom of the first column, 2 and 3
// of the second.
constexpr COLORREF kSwatchColors[12] = {
    RGB(249, 61, 71), RGB(255, 255, 255), RGB(254, 221, 46), RGB(164, 164, 164),
    RGB(44, 135, 19), RGB(68, 68, 68),    RGB(51, 193, 253), RGB(0, 0, 0),
    RGB(67, 94, 247), RGB(190, 0, 190),   RGB(29, 175, 143), RGB(252, 41, 196),
};

std::array<ColorPickerSwatch, 12> ComputeSwatches() {
    std::array<ColorPickerSwatch, 12> swatches{};
    for (int i = 0; i < 12; ++i) {
        // Index 5 gives column 2, row 1. At 96 dpi its left is 12 + 46 + 8 = 66 and its top 12 +
        // 23 + 4 = 39, so the rectangle ends at 89 and 62, with 4 pixels between neighbours.
        const int column = i / 2, row = i % 2;
        // Each term is scaled on its own: bx(12) + c * bx(23) + c * bx(4), not bx(12 + 27c).
        const int left = bx(12) + column * bx(23) + column * bx(4);
        const int top = by(12) + row * by(23) + row * by(4);
        swatches[static_cast<std::size_t>(i)] = {{left, top, left + bx(23), top + by(23)},
                                                 kSwatchColors[i]};
    }
    return swatches;
}

} // namespace

StartupLayout ComputeStartupLayout() {
    return {ComputePropertyPages(), ComputeProduceWizard(), ComputeFancySlider(),
            ComputeSwatches()};
}

const StartupLayout& GetStartupLayout() {
    // A local static is initialised once, on the first call, even if several threads arrive
    // together; the reference stays valid until the program's statics are destroyed.
    static const StartupLayout layout = ComputeStartupLayout();
    return layout;
}

const std::array<ColorPickerSwatch, 12>& ColorPickerSwatches() {
    return GetStartupLayout().colorPickerSwatches;
}

int HitTestColorPickerSwatch(const std::array<ColorPickerSwatch, 12>& swatches, POINT point) {
    for (std::size_t i = 0; i < swatches.size(); ++i) {
        const RECT& r = swatches[i].rect;
        // Exclusive far edges keep a point on a border from counting twice; a point in the gaps
        // between swatches matches none and gives -1.
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
            return static_cast<int>(i);
    }
    return -1;
}

int HitTestColorPickerSwatch(POINT point) {
    // Tests against the kept layout, so the point must be in the colour picker's client
    // coordinates.
    return HitTestColorPickerSwatch(ColorPickerSwatches(), point);
}
