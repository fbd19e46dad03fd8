// CPropertyRemoveColorWnd: the page of the remove-colour filter (a chroma key). A swatch with
// the colour picker and its eyedropper sets the key colour, two sliders the tolerance and the
// softness, a check box inverts the key. Sliders and colour browsing preview; a release, a click
// on Invert and the picker closing on a new colour commit one step each. Main thread only.
#pragma once

#include "controls/RFStatic.h"
#include "controls/ThemedButton.h"
#include "effects/AdjustmentLayerSettings.h"
#include "platform/mfc/GdiObject.h"
#include "properties/FilterProperties.h"
#include "property_panel/PropertyAdjustmentLayerSettings.h"
#include "settings/RFColorPickerButton.h"

class CPropertyRemoveColorWnd : public CPropertyAdjustmentLayerSettings {
public:
    static constexpr int kType = FilterLayerType(CRemoveColorProperty::kSubId);
    static constexpr UINT kWindowId = 34051;
    static constexpr UINT kLabelId = 34052;
    static constexpr UINT kSwatchId = 34053;
    static constexpr UINT kToleranceId = 34054;
    static constexpr UINT kInvertId = 34055;
    static constexpr UINT kSoftnessId = 34071;

    explicit CPropertyRemoveColorWnd(CPropertyWnd* pane);
    ~CPropertyRemoveColorWnd() override;

    void CreateControls() override;
    void LoadSettings(const SettingsPtr& settings) override;
    // The filter's StoreSettings: default while the key colour, 10, 5 and no inversion show.
    void UpdateDefaultState(const SettingsPtr& settings) override;
    int GetContentHeight() override;

    // The picker's messages: 1325 (a browsed colour; window 0 while the eyedropper picks),
    // 1326 (closed on a new colour), 1327 (the eyedropper starts, 1, or ends, 0).
    LRESULT OnColorChanging(WPARAM color, LPARAM window);
    LRESULT OnColorChosen(WPARAM color, LPARAM window);
    LRESULT OnEyedropperState(WPARAM active, LPARAM);
    void OnInvertClicked();

    CRFColorPickerButton& GetSwatch() { return m_swatch; }
    CThemedButton& GetInvertBox() { return m_invert; }
    CRFStatic& GetColorLabel() { return m_label; }
    CKestraFancySlider* GetToleranceSlider() const { return m_tolerance.get(); }
    CKestraFancySlider* GetSoftnessSlider() const { return m_softness.get(); }
    COLORREF GetRememberedColor() const { return m_rememberedColor; }

protected:
    SettingsPtr SettingsFromControls() const override;
    SettingsPtr DefaultSettings() const override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The controls' record with the given key colour; null while a control is missing.
    std::shared_ptr<CAdjustmentLayerRemoveColorSettings> RecordWithColor(COLORREF color) const;

    CRFStatic m_label;
    std::shared_ptr<CKestraFancySlider> m_tolerance;
    std::shared_ptr<CKestraFancySlider> m_softness;
    CThemedButton m_invert;
    CRFColorPickerButton m_swatch;
    COLORREF m_rememberedColor;
    CBrush m_buttonBrush;
};
