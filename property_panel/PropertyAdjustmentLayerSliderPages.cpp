/*
 * Describes four filter pages as tables of slider rows and hands each table to the shared slider
 * page, which does the work. A row holds the text id, the English text, the minimum, maximum and
 * default, and the record member. The hue shift page alone adds a step, colouring its slider after
 * creation.
 */
#include "property_panel/PropertyAdjustmentLayerSliderPages.h"

namespace {

using Mosaic = CAdjustmentLayerPartialMosaicSettings;
using Emboss = CAdjustmentLayerEmbossSettings;
using HueShift = CAdjustmentLayerHueShiftSettings;
using Morphology = CAdjustmentLayerMorphologySettings;

const std::array<SliderRow<Mosaic>, 3> kMosaicRows{{
    {L"IDS_PROPERTY_PARTIAL_MOSAIC_WIDTH", L"Width", 0, 50, 25, &Mosaic::Width},
    {L"IDS_PROPERTY_PARTIAL_MOSAIC_HEIGHT", L"Height", 0, 50, 25, &Mosaic::Height},
    {L"IDS_PROPERTY_PARTIAL_MOSAIC_DEGREE", L"Degree", 1, 100, 50, &Mosaic::Degree},
}};

// Weight starts at its maximum of 15, so from the default it can only be lowered.
const std::array<SliderRow<Emboss>, 3> kEmbossRows{{
    {L"IDS_PROPERTY_EMBOSS_ELEVATION", L"Elevation", 0, 90, 15, &Emboss::Elevation},
    {L"IDS_PROPERTY_EMBOSS_AZIMUTH", L"Azimuth", 0, 360, 0, &Emboss::Azimuth},
    {L"IDS_PROPERTY_EMBOSS_WEIGHT", L"Weight", 1, 15, 15, &Emboss::Weight},
}};

const std::array<SliderRow<HueShift>, 1> kHueShiftRows{{
    {L"IDS_PROPERTY_HUE_SHIFT_HUE", L"Hue", 0, 100, 95, &HueShift::Hue},
}};

// Height starts at its minimum of 1 and Width at 14, so the two defaults differ although the
// ranges are equal.
const std::array<SliderRow<Morphology>, 2> kMorphologyRows{{
    {L"IDS_PROPERTY_MORPHOLOGY_WIDTH", L"Width", 1, 100, 14, &Morphology::Width},
    {L"IDS_PROPERTY_MORPHOLOGY_HEIGHT", L"Height", 1, 100, 1, &Morphology::Height},
}};

} // namespace

CPropertyAdjustmentLayerPartialMosaicSettingsWnd::CPropertyAdjustmentLayerPartialMosaicSettingsWnd(
    CPropertyWnd* pane)
    : CSliderSettingsPage(pane, kType, kMosaicRows) {}

CPropertyAdjustmentLayerEmbossSettingsWnd::CPropertyAdjustmentLayerEmbossSettingsWnd(
    CPropertyWnd* pane)
    : CSliderSettingsPage(pane, kType, kEmbossRows) {}

CPropertyAdjustmentLayerHueShiftSettingsWnd::CPropertyAdjustmentLayerHueShiftSettingsWnd(
    CPropertyWnd* pane)
    : CSliderSettingsPage(pane, kType, kHueShiftRows) {}

void CPropertyAdjustmentLayerHueShiftSettingsWnd::CreateControls() {
    // The base call makes the sliders, so it has to come first; before it there is no slider to
    // colour.
    CSliderSettingsPage::CreateControls();
    if (CKestraFancySlider* hue = GetSlider(0))
        hue->Renderer().SetGradientType(kHueGradient);
}

CPropertyAdjustmentLayerMorphologySettingsWnd::CPropertyAdjustmentLayerMorphologySettingsWnd(
    CPropertyWnd* pane)
    : CSliderSettingsPage(pane, kType, kMorphologyRows) {}
