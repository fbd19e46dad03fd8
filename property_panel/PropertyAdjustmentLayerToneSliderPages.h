// The colour and tone filter pages made of sliders: black and white, exposure (the brightness
// page), RGB, white balance and reflection.
#pragma once

#include "effects/AdjustmentLayerSettings.h"
#include "properties/FilterProperties.h"
#include "property_panel/SliderSettingsPage.h"

class CPropertyAdjustmentLayerBlackAndWhiteSettingsWnd
    : public CSliderSettingsPage<CAdjustmentLayerBlackAndWhiteSettings, 4> {
public:
    static constexpr int kType = FilterLayerType(CFilterPropertyBlackWhite::kSubId);
    static constexpr UINT kWindowId = 363;
    explicit CPropertyAdjustmentLayerBlackAndWhiteSettingsWnd(CPropertyWnd* pane);
};

// Edits the exposure record; its first slider's label reads the exposure in eV.
class CPropertyAdjustmentLayerBrightnessSettingsWnd
    : public CSliderSettingsPage<CAdjustmentLayerExposureSettings, 2> {
public:
    static constexpr int kType = FilterLayerType(CFilterPropertyExposure::kSubId);
    static constexpr UINT kWindowId = 364;
    explicit CPropertyAdjustmentLayerBrightnessSettingsWnd(CPropertyWnd* pane);

    void CreateControls() override;
    void LoadSettings(const SettingsPtr& settings) override;
    // The brightness slider's label: the exposure its position gives, in eV with sign.
    void UpdateExposureLabel();

protected:
    LRESULT OnLiveValueChanged(WPARAM wParam, LPARAM lParam) override;
};

class CPropertyAdjustmentLayerRGBSettingsWnd
    : public CSliderSettingsPage<CAdjustmentLayerRGBSettings, 3> {
public:
    static constexpr int kType = FilterLayerType(CFilterPropertyRGB::kSubId);
    static constexpr UINT kWindowId = 365;
    // The tracks show red, green and blue ramps.
    static constexpr int kRedGradient = 4;
    static constexpr int kGreenGradient = 5;
    static constexpr int kBlueGradient = 6;
    explicit CPropertyAdjustmentLayerRGBSettingsWnd(CPropertyWnd* pane);
    void CreateControls() override;
};

class CPropertyAdjustmentLayerWhiteBalanceSettingsWnd
    : public CSliderSettingsPage<CAdjustmentLayerWhiteBalanceSettings, 2> {
public:
    static constexpr int kType = FilterLayerType(CFilterPropertyWhiteBalance::kSubId);
    static constexpr UINT kWindowId = 374;
    // Blue to yellow for the temperature, green to magenta for the tint.
    static constexpr int kTemperatureGradient = 3;
    static constexpr int kTintGradient = 2;
    explicit CPropertyAdjustmentLayerWhiteBalanceSettingsWnd(CPropertyWnd* pane);
    void CreateControls() override;

protected:
    // The stored offsets decide, not the rounded positions.
    bool ShowsDefaults(const CAdjustmentLayerWhiteBalanceSettings& record) const override;
};

class CPropertyAdjustmentLayerReflectionSettingsWnd
    : public CSliderSettingsPage<CAdjustmentLayerReflectionSettings, 1> {
public:
    static constexpr int kType = FilterLayerType(CFilterPropertyReflection::kSubId);
    static constexpr UINT kWindowId = 390;
    explicit CPropertyAdjustmentLayerReflectionSettingsWnd(CPropertyWnd* pane);
};
