// CPropertyPortionMosaicWnd: the page of the portion-mosaic filter, a mosaic confined to one
// rectangle: its degree and the rectangle's left, top, width and height as whole percentages of
// the picture. The sliders are not coupled: left + width may pass 100 %.
#pragma once

#include "effects/AdjustmentLayerSettings.h"
#include "properties/FilterProperties.h"
#include "property_panel/SliderSettingsPage.h"

class CPropertyPortionMosaicWnd
    : public CSliderSettingsPage<CAdjustmentLayerPortionMosaicSettings, 5> {
public:
    static constexpr int kType = FilterLayerType(CPortionMosaicProperty::kSubId);
    static constexpr UINT kWindowId = 33904;
    enum Row : std::size_t { kDegree, kLeft, kTop, kWidth, kHeight };

    explicit CPropertyPortionMosaicWnd(CPropertyWnd* pane);
    int GetContentHeight() override;

protected:
    // The record's own defaults, compared exactly in single precision.
    bool ShowsDefaults(const CAdjustmentLayerPortionMosaicSettings& record) const override;
};
