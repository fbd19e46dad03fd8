// The two filter pages with a blur-type choice: blur and blur background. A pair of push buttons
// chooses a Gaussian or a directional blur; the page keeps the type, reads the buttons' own
// checked state, shows the angle slider only for the directional blur (its value is committed
// in both), and commits a choice at once. Neither page updates its Undo button during a preview.
#pragma once

#include "controls/RFStatic.h"
#include "controls/ThemedButton.h"
#include "effects/AdjustmentLayerSettings.h"
#include "properties/FilterProperties.h"
#include "property_panel/PropertyAdjustmentLayerSettings.h"

#include <memory>

constexpr UINT kGaussianBlurButtonId = 7779;
constexpr UINT kDirectionalBlurButtonId = 7780;
// The blur-type buttons' icons.
constexpr UINT kGaussianBlurIconId = 380;
constexpr UINT kDirectionalBlurIconId = 381;

template <class Settings>
class CBlurTypeSettingsPage : public CPropertyAdjustmentLayerSettings {
public:
    static constexpr int kGaussian = 0;
    static constexpr int kDirectional = 1;

    CBlurTypeSettingsPage(CPropertyWnd* pane, int type);
    ~CBlurTypeSettingsPage() override;

    void CreateControls() override;
    void LoadSettings(const SettingsPtr& settings) override;
    void UpdateDefaultState(const SettingsPtr& settings) override;
    int GetContentHeight() override;

    // From the buttons' checked state: Gaussian hides the angle slider, directional shows it;
    // with neither checked nothing changes.
    void UpdateBlurType();

    int GetBlurType() const { return m_blurType; }
    CThemedButton* GetGaussianButton() const { return m_gaussian.get(); }
    CThemedButton* GetDirectionalButton() const { return m_directional.get(); }
    CKestraFancySlider* GetStrengthSlider() const { return m_strength.get(); }
    CKestraFancySlider* GetAngleSlider() const { return m_angle.get(); }

protected:
    // What else the page places for the blur type it has just taken.
    virtual void PlaceForBlurType(int blurType) { (void)blurType; }

    LRESULT OnLiveValueChanged(WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    SettingsPtr SettingsFromControls() const override;
    SettingsPtr DefaultSettings() const override;

    // The top of the angle row, where the next control may follow.
    int m_angleRowTop = 0;

private:
    void CreateBlurTypeButton(std::unique_ptr<CThemedButton>& holder, UINT id, int width, UINT icon,
                              const CString& label);
    // A click on a type button: nothing when it is chosen already, else it is chosen and the
    // values are committed with it.
    void ChooseBlurType(CThemedButton* chosen, CThemedButton* other);

    std::shared_ptr<CKestraFancySlider> m_strength;
    std::shared_ptr<CKestraFancySlider> m_angle;
    std::unique_ptr<CThemedButton> m_gaussian;
    std::unique_ptr<CThemedButton> m_directional;
    int m_blurType = kGaussian;
};

class CPropertyAdjustmentLayerBlurSettingsWnd
    : public CBlurTypeSettingsPage<CAdjustmentLayerBlurSettings> {
public:
    static constexpr int kType = FilterLayerType(CFilterPropertyBlur::kSubId);
    static constexpr UINT kWindowId = 368;
    explicit CPropertyAdjustmentLayerBlurSettingsWnd(CPropertyWnd* pane)
        : CBlurTypeSettingsPage(pane, kType) {}
};

// The blur page with a line of explanation below the sliders, which follows the angle slider
// in and out; the page keeps one height for both types.
class CPropertyAdjustmentLayerBlurrSettingsWnd
    : public CBlurTypeSettingsPage<CAdjustmentLayerBlurrSettings> {
public:
    static constexpr int kType = FilterLayerType(CFilterPropertyBlurr::kSubId);
    static constexpr UINT kWindowId = 417;
    static constexpr UINT kInfoTextId = 34057;
    explicit CPropertyAdjustmentLayerBlurrSettingsWnd(CPropertyWnd* pane)
        : CBlurTypeSettingsPage(pane, kType) {}
    ~CPropertyAdjustmentLayerBlurrSettingsWnd() override;

    void CreateControls() override;
    int GetContentHeight() override;
    CRFStatic& GetInfoText() { return m_info; }

protected:
    void PlaceForBlurType(int blurType) override;

private:
    // Where the sliders start left, as the strength slider is wide.
    int SliderLeft() const;

    CRFStatic m_info;
};
