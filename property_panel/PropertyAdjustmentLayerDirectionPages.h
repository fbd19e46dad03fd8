// The two filter pages with a horizontal-or-vertical choice: mirror (with its axis slider) and
// four seasons. The choice is a pair of radio-styled buttons that never check themselves: the
// page sets both marks, and a click on the direction already chosen does nothing.
#pragma once

#include "controls/ThemedButton.h"
#include "effects/AdjustmentLayerSettings.h"
#include "platform/mfc/GdiObject.h"
#include "properties/FilterProperties.h"
#include "property_panel/PropertyAdjustmentLayerSettings.h"

// The two direction buttons in the first content row, and the colours the page gives buttons.
class CDirectionSettingsPage : public CPropertyAdjustmentLayerSettings {
public:
    CDirectionSettingsPage(CPropertyWnd* pane, int type, UINT horizontalId, UINT verticalId);
    ~CDirectionSettingsPage() override;

    CThemedButton& GetHorizontalButton() { return m_horizontal; }
    const CThemedButton& GetHorizontalButton() const { return m_horizontal; }
    CThemedButton& GetVerticalButton() { return m_vertical; }

protected:
    // Makes the buttons that are missing, with neither checked.
    void CreateDirectionButtons();
    void CheckDirection(bool horizontal, bool vertical);
    // A click on a direction button.
    virtual void OnDirectionClicked(bool horizontal) = 0;

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    void CreateDirectionButton(CThemedButton& button, UINT id, const wchar_t* caption,
                               const wchar_t* labelId, int x, int width);

    const UINT m_horizontalId;
    const UINT m_verticalId;
    CThemedButton m_horizontal;
    CThemedButton m_vertical;
    CBrush m_buttonBrush;
};

// The axis and the direction; the horizontal button's own mark tells the direction.
class CPropertyAdjustmentLayerMirrorSettingsWnd : public CDirectionSettingsPage {
public:
    static constexpr int kType = FilterLayerType(CFilterPropertyMirror::kSubId);
    static constexpr UINT kWindowId = 34064;
    static constexpr UINT kHorizontalButtonId = 33941;
    static constexpr UINT kVerticalButtonId = 33942;
    explicit CPropertyAdjustmentLayerMirrorSettingsWnd(CPropertyWnd* pane);
    ~CPropertyAdjustmentLayerMirrorSettingsWnd() override;

    void CreateControls() override;
    void LoadSettings(const SettingsPtr& settings) override;
    void UpdateDefaultState(const SettingsPtr& settings) override;
    int GetContentHeight() override;

    CKestraFancySlider* GetAxisSlider() const { return m_axis.get(); }

protected:
    void OnDirectionClicked(bool horizontal) override;
    SettingsPtr SettingsFromControls() const override;
    SettingsPtr DefaultSettings() const override;

private:
    std::shared_ptr<CKestraFancySlider> m_axis;
};

// The direction alone, kept in the page's horizontal flag.
class CPropertyAdjustmentLayerSeasonSettingsWnd : public CDirectionSettingsPage {
public:
    static constexpr int kType = FilterLayerType(CFilterPropertySeason::kSubId);
    static constexpr UINT kWindowId = 34066;
    static constexpr UINT kHorizontalButtonId = 34068;
    static constexpr UINT kVerticalButtonId = 34067;
    explicit CPropertyAdjustmentLayerSeasonSettingsWnd(CPropertyWnd* pane);

    void CreateControls() override;
    void LoadSettings(const SettingsPtr& settings) override;
    void UpdateDefaultState(const SettingsPtr& settings) override;
    int GetContentHeight() override;

    int GetHorizontalFlag() const { return m_horizontalFlag; }

protected:
    void OnDirectionClicked(bool horizontal) override;
    SettingsPtr SettingsFromControls() const override;
    SettingsPtr DefaultSettings() const override;
    // The page has no slider: their messages are not its.
    LRESULT OnLiveValueChanged(WPARAM, LPARAM) override { return 0; }
    LRESULT OnValueCommitted(WPARAM, LPARAM) override { return 0; }

private:
    int m_horizontalFlag = 1;
};
