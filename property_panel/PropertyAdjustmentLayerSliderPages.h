// The filter pages made of sliders alone: partial mosaic, emboss, hue shift and morphology.
#pragma once

#include "effects/AdjustmentLayerSettings.h"
#include "properties/FilterProperties.h"
#include "property_panel/SliderSettingsPage.h"

// Binds each settings record to the shared slider page by naming the record type, the number of
// sliders and the layer type the page answers to. The layer type comes from the filter property's
// own sub id at compile time, so page and filter cannot drift apart. Every constructor takes the
// pane, and only the hue shift page overrides a creation step. The window ids run from 34060 to
// 34063 without a gap or a repeat.
class CPropertyAdjustmentLayerPartialMosaicSettingsWnd
    : public CSliderSettingsPage<CAdjustmentLayerPartialMosaicSettings, 3> {
public:
    // The template argument 3 above is the number of sliders, so it has to agree with the rows
    // given to the base.
    static constexpr int kType = FilterLayerType(CFilterPropertyPartialMosaic::kSubId);
    static constexpr UINT kWindowId = 34060;
    explicit CPropertyAdjustmentLayerPartialMosaicSettingsWnd(CPropertyWnd* pane);
};

class CPropertyAdjustmentLayerEmbossSettingsWnd
    : public CSliderSettingsPage<CAdjustmentLayerEmbossSettings, 3> {
public:
    static constexpr int kType = FilterLayerType(CFilterPropertyEmboss::kSubId);
    static constexpr UINT kWindowId = 34061;
    explicit CPropertyAdjustmentLayerEmbossSettingsWnd(CPropertyWnd* pane);
};

class CPropertyAdjustmentLayerHueShiftSettingsWnd
    : public CSliderSettingsPage<CAdjustmentLayerHueShiftSettings, 1> {
public:
    static constexpr int kType = FilterLayerType(CFilterPropertyHueShift::kSubId);
    static constexpr UINT kWindowId = 34062;
    // The track shows a hue wheel.
    static constexpr int kHueGradient = 8;
    explicit CPropertyAdjustmentLayerHueShiftSettingsWnd(CPropertyWnd* pane);
    void CreateControls() override;
};

class CPropertyAdjustmentLayerMorphologySettingsWnd
    : public CSliderSettingsPage<CAdjustmentLayerMorphologySettings, 2> {
public:
    static constexpr int kType = FilterLayerType(CFilterPropertyMorphology::kSubId);
    static constexpr UINT kWindowId = 34063;
    explicit CPropertyAdjustmentLayerMorphologySettingsWnd(CPropertyWnd* pane);
};
