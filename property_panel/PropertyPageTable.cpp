// The pages of the properties pane in stacking order. Each group of pages lists its rows with
// their places in that order; a type without a page has no row, so its properties are not shown.
#include "property_panel/PropertyAdjustmentLayerBlurPages.h"
#include "property_panel/PropertyAdjustmentLayerColorLUTSettingsWnd.h"
#include "property_panel/PropertyAdjustmentLayerDirectionPages.h"
#include "property_panel/PropertyAdjustmentLayerEffectSliderPages.h"
#include "property_panel/PropertyAdjustmentLayerListPages.h"
#include "property_panel/PropertyAdjustmentLayerSliderPages.h"
#include "property_panel/PropertyAdjustmentLayerToneSliderPages.h"
#include "property_panel/PropertyAnimationWnd.h"
#include "property_panel/PropertyAnnotationWnd.h"
#include "property_panel/PropertyBehaviorWnd.h"
#include "property_panel/PropertyClipSpeedWnd.h"
#include "property_panel/PropertyImageWnd.h"
#include "property_panel/PropertyPortionMosaicWnd.h"
#include "property_panel/PropertyRemoveColorWnd.h"
#include "property_panel/PropertyTransitionWnd.h"
#include "property_panel/PropertyWnd.h"

#include <algorithm>
#include <initializer_list>

namespace {

struct PlacedPageRow {
    int place;
    PropertyPageRow row;
};

template <class Page>
std::unique_ptr<CPropertySubWnd> Make(CPropertyWnd* pane) {
    return std::make_unique<Page>(pane);
}

template <class Page>
PlacedPageRow FilterRow(int place) {
    return {place, {Page::kWindowId, Page::kType, &Make<Page>, nullptr}};
}

std::vector<PlacedPageRow> SliderPageRows() {
    return {
        FilterRow<CPropertyAdjustmentLayerPartialMosaicSettingsWnd>(21),
        FilterRow<CPropertyAdjustmentLayerEmbossSettingsWnd>(22),
        FilterRow<CPropertyAdjustmentLayerHueShiftSettingsWnd>(23),
        FilterRow<CPropertyAdjustmentLayerMorphologySettingsWnd>(24),
    };
}

// Colour, tone and count pages.
std::vector<PlacedPageRow> ColourPageRows() {
    return {
        FilterRow<CPropertyAdjustmentLayerBlackAndWhiteSettingsWnd>(5),
        FilterRow<CPropertyAdjustmentLayerRGBSettingsWnd>(6),
        FilterRow<CPropertyAdjustmentLayerBrightnessSettingsWnd>(8),
        FilterRow<CPropertyAdjustmentLayerPhotoEffectSettingsWnd>(9),
        FilterRow<CPropertyAdjustmentLayerWhiteBalanceSettingsWnd>(14),
        FilterRow<CPropertyAdjustmentLayerReflectionSettingsWnd>(15),
        FilterRow<CPropertyAdjustmentLayerTVWallSettingsWnd>(19),
        FilterRow<CPropertyAdjustmentLayerVerticalDivideSettingsWnd>(20),
    };
}

// The effect filters' pages: blur-type and direction buttons, and their slider rows.
std::vector<PlacedPageRow> EffectPageRows() {
    return {
        FilterRow<CPropertyAdjustmentLayerBlurSettingsWnd>(7),
        FilterRow<CPropertyAdjustmentLayerLCESettingsWnd>(10),
        FilterRow<CPropertyAdjustmentLayerSharpenSettingsWnd>(11),
        FilterRow<CPropertyAdjustmentLayerVibranceSettingsWnd>(12),
        FilterRow<CPropertyAdjustmentLayerVignetteSettingsWnd>(13),
        FilterRow<CPropertyAdjustmentLayerMirrorSettingsWnd>(25),
        FilterRow<CPropertyAdjustmentLayerColorFenceSettingsWnd>(26),
        FilterRow<CPropertyAdjustmentLayerSeasonSettingsWnd>(27),
        FilterRow<CPropertyAdjustmentLayerShakeSettingsWnd>(28),
        FilterRow<CPropertyAdjustmentLayerPaneSettingsWnd>(29),
        FilterRow<CPropertyAdjustmentLayerBlurrSettingsWnd>(32),
    };
}

// The advanced filters' pages: a LUT list, a key colour with its picker, a mosaic rectangle.
std::vector<PlacedPageRow> AdvancePageRows() {
    return {
        FilterRow<CPropertyAdjustmentLayerColorLUTSettingsWnd>(16),
        FilterRow<CPropertyRemoveColorWnd>(18),
        FilterRow<CPropertyPortionMosaicWnd>(31),
    };
}

template <class Page>
PlacedPageRow FixedHeightRow(int place) {
    return {place, {Page::kWindowId, Page::kType, &Make<Page>, &Page::Height}};
}

// The pages that edit timing: the easing of animations, the type of a transition, the speed.
std::vector<PlacedPageRow> TimingPageRows() {
    return {
        FixedHeightRow<CPropertyAnimationWnd>(4),
        FixedHeightRow<CPropertyTransitionWnd>(17),
        FixedHeightRow<CPropertyClipSpeedWnd>(30),
    };
}

// The pages that place and blend a clip: the image page first of all, the annotation page.
std::vector<PlacedPageRow> ImagePageRows() {
    return {
        FixedHeightRow<CPropertyImageWnd>(1),
        FixedHeightRow<CPropertyAnnotationWnd>(3),
    };
}

// The behaviour page, with its In, During and Out tabs.
std::vector<PlacedPageRow> BehaviorPageRows() {
    return {FixedHeightRow<CPropertyBehaviorWnd>(2)};
}

std::vector<PropertyPageRow>
InStackingOrder(std::initializer_list<std::vector<PlacedPageRow>> groups) {
    std::vector<PlacedPageRow> placed;
    for (const auto& group : groups)
        placed.insert(placed.end(), group.begin(), group.end());
    std::stable_sort(
        placed.begin(), placed.end(),
        [](const PlacedPageRow& a, const PlacedPageRow& b) { return a.place < b.place; });
    std::vector<PropertyPageRow> table;
    for (const PlacedPageRow& p : placed)
        table.push_back(p.row);
    return table;
}

} // namespace

const std::vector<PropertyPageRow>& PropertyPageTable() {
    static const std::vector<PropertyPageRow> table =
        InStackingOrder({ImagePageRows(), SliderPageRows(), ColourPageRows(), EffectPageRows(),
                         AdvancePageRows(), TimingPageRows(), BehaviorPageRows()});
    return table;
}
