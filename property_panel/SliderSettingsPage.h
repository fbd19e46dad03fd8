// CSliderSettingsPage: a filter page made of slider rows only, each row writing one whole-number
// value of the settings record unchanged. A page names its record class and its rows; the base
// gives it the flows of every filter page.
#pragma once

#include "controls/KestraFancySlider.h"
#include "property_panel/PropertyAdjustmentLayerSettings.h"

#include <array>
#include <cstddef>
#include <memory>

template <class Settings>
struct SliderRow {
    const wchar_t* labelId;
    const wchar_t* english;
    int minimum;
    int maximum;
    int defaultValue;
    int Settings::*value;
};

template <class Settings, std::size_t N>
class CSliderSettingsPage : public CPropertyAdjustmentLayerSettings {
public:
    using Rows = std::array<SliderRow<Settings>, N>;

    CSliderSettingsPage(CPropertyWnd* pane, int type, const Rows& rows)
        : CPropertyAdjustmentLayerSettings(pane, type), m_rows(rows) {}

    void CreateControls() override {
        int y = HeaderHeight() + m_smallGap;
        for (std::size_t i = 0; i < N; ++i) {
            const SliderRow<Settings>& row = m_rows[i];
            y = CreateSlider(m_sliders[i], kFilterSliderId, PageText(row.labelId, row.english),
                             row.minimum, row.maximum, row.defaultValue, y);
        }
    }

    void LoadSettings(const SettingsPtr& settings) override {
        const auto* record = dynamic_cast<const Settings*>(settings.get());
        if (!record || !ControlsExist())
            return;
        for (std::size_t i = 0; i < N; ++i) {
            CKestraFancySlider& slider = *m_sliders[i];
            // With live notification off the text follows and no preview starts.
            slider.notifyChanges = 0;
            slider.SetPos(record->*m_rows[i].value, true);
            slider.notifyChanges = 1;
        }
        UpdateDefaultState(settings);
    }

    void UpdateDefaultState(const SettingsPtr& settings) override {
        const auto* record = dynamic_cast<const Settings*>(settings.get());
        if (!record)
            return;
        bool atDefaults = true;
        for (const SliderRow<Settings>& row : m_rows)
            atDefaults = atDefaults && record->*row.value == row.defaultValue;
        m_isDefault = atDefaults ? 1 : 0;
        UpdateUndoButton();
    }

    int GetContentHeight() override {
        return m_fixedContent + static_cast<int>(N) * m_sliderRowHeight;
    }

    CKestraFancySlider* GetSlider(std::size_t index) const {
        return index < N ? m_sliders[index].get() : nullptr;
    }

protected:
    SettingsPtr SettingsFromControls() const override {
        if (!ControlsExist())
            return nullptr;
        auto record = std::make_shared<Settings>();
        for (std::size_t i = 0; i < N; ++i)
            (*record).*m_rows[i].value = m_sliders[i]->GetPos();
        return record;
    }

    SettingsPtr DefaultSettings() const override {
        auto record = std::make_shared<Settings>();
        for (const SliderRow<Settings>& row : m_rows)
            (*record).*row.value = row.defaultValue;
        return record;
    }

private:
    bool ControlsExist() const {
        for (const auto& slider : m_sliders)
            if (!slider || !slider->GetSafeHwnd())
                return false;
        return true;
    }

    const Rows& m_rows;
    std::array<std::shared_ptr<CKestraFancySlider>, N> m_sliders;
};
