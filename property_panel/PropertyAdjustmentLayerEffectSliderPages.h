// The filter pages of slider rows alone that the effect filters use: glowtune (local contrast),
// sharpen, vibrance, vignette, colour fence, shake and pane.
#pragma once

#include "effects/AdjustmentLayerSettings.h"
#include "properties/FilterProperties.h"
#include "property_panel/KeptValuesSliderPage.h"

// Brighten and darken as whole percentages of the record's fractions; the equaliser values,
// which the page does not show, are kept.
class CPropertyAdjustmentLayerLCESettingsWnd : public CPropertyAdjustmentLayerSettings {
public:
    static constexpr int kType = FilterLayerType(CFilterPropertyLCE::kSubId);
    static constexpr UINT kWindowId = 370;
    static constexpr UINT kDarkenSliderId = 7778;
    explicit CPropertyAdjustmentLayerLCESettingsWnd(CPropertyWnd* pane);
    ~CPropertyAdjustmentLayerLCESettingsWnd() override;

    void CreateControls() override;
    void LoadSettings(const SettingsPtr& settings) override;
    void UpdateDefaultState(const SettingsPtr& settings) override;
    int GetContentHeight() override;

    CKestraFancySlider* GetBrightenSlider() const { return m_brighten.get(); }
    CKestraFancySlider* GetDarkenSlider() const { return m_darken.get(); }

    // Within this distance of the defaults a record counts as default.
    static constexpr double kDefaultTolerance = 0.000001;

protected:
    SettingsPtr SettingsFromControls() const override;
    SettingsPtr DefaultSettings() const override;

private:
    bool ControlsExist() const;

    std::shared_ptr<CKestraFancySlider> m_brighten;
    std::shared_ptr<CKestraFancySlider> m_darken;
};

class CPropertyAdjustmentLayerSharpenSettingsWnd
    : public CSliderSettingsPage<CAdjustmentLayerSharpenSettings, 4> {
public:
    static constexpr int kType = FilterLayerType(CFilterPropertySharpen::kSubId);
    static constexpr UINT kWindowId = 371;
    explicit CPropertyAdjustmentLayerSharpenSettingsWnd(CPropertyWnd* pane);
};

class CPropertyAdjustmentLayerVibranceSettingsWnd
    : public CSliderSettingsPage<CAdjustmentLayerVibranceSettings, 4> {
public:
    static constexpr int kType = FilterLayerType(CFilterPropertyVibrance::kSubId);
    static constexpr UINT kWindowId = 372;
    explicit CPropertyAdjustmentLayerVibranceSettingsWnd(CPropertyWnd* pane);
};

class CPropertyAdjustmentLayerVignetteSettingsWnd
    : public CSliderSettingsPage<CAdjustmentLayerVignetteSettings, 3> {
public:
    static constexpr int kType = FilterLayerType(CFilterPropertyVignette::kSubId);
    static constexpr UINT kWindowId = 373;
    explicit CPropertyAdjustmentLayerVignetteSettingsWnd(CPropertyWnd* pane);
};

class CPropertyAdjustmentLayerColorFenceSettingsWnd
    : public CSliderSettingsPage<CAdjustmentLayerColorFenceSettings, 1> {
public:
    static constexpr int kType = FilterLayerType(CFilterPropertyColorFence::kSubId);
    static constexpr UINT kWindowId = 34065;
    explicit CPropertyAdjustmentLayerColorFenceSettingsWnd(CPropertyWnd* pane);
};

// The degree; the progress and the frequency are kept.
class CPropertyAdjustmentLayerShakeSettingsWnd
    : public CKeptValuesSliderPage<CAdjustmentLayerShakeSettings, 1> {
public:
    static constexpr int kType = FilterLayerType(CFilterPropertyShake::kSubId);
    static constexpr UINT kWindowId = 34072;
    explicit CPropertyAdjustmentLayerShakeSettingsWnd(CPropertyWnd* pane);
};

// The width; the progress and the frequency are kept.
class CPropertyAdjustmentLayerPaneSettingsWnd
    : public CKeptValuesSliderPage<CAdjustmentLayerPaneSettings, 1> {
public:
    static constexpr int kType = FilterLayerType(CFilterPropertyPane::kSubId);
    static constexpr UINT kWindowId = 34073;
    explicit CPropertyAdjustmentLayerPaneSettingsWnd(CPropertyWnd* pane);
};
