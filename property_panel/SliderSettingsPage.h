// CSliderSettingsPage: a filter page made of slider rows only, each row writing one value of the
// settings record: a whole number unchanged, or a fraction as the position ÷ 100. A page names
// its record class and its rows; the base gives it the flows of every filter page.
#pragma once

#include "controls/KestraFancySlider.h"
#include "property_panel/PropertyAdjustmentLayerSettings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>

template <class Settings>
struct SliderRow {
    const wchar_t* labelId;
    const wchar_t* english;
    int minimum;
    int maximum;
    int defaultValue;
    int Settings::*value = nullptr;
    // Set instead of value for a fraction the slider shows in hundredths.
    float Settings::*fraction = nullptr;
    // The fraction's hundredths are truncated toward zero instead of rounded.
    bool truncated = false;
};

// The slider position of a fraction: its hundredths, rounded half away from zero. Values far
// beyond any range (a damaged project) stop at a bound that still shows at the range's end.
inline int FractionToPosition(float fraction) {
    const double hundredths = double(fraction * 100.0f);
    if (std::isnan(hundredths))
        return 0;
    return int(std::lround(std::clamp(hundredths, -1e9, 1e9)));
}
// The same, truncated toward zero: the whole percentage a fraction reaches.
inline int FractionToWholePercent(float fraction) {
    const double hundredths = double(fraction * 100.0f);
    if (std::isnan(hundredths))
        return 0;
    return int(std::trunc(std::clamp(hundredths, -1e9, 1e9)));
}
inline float PositionToFraction(int position) {
    return float(position) / 100.0f;
}

template <class Settings, std::size_t N>
class CSliderSettingsPage : public CPropertyAdjustmentLayerSettings {
public:
    using Rows = std::array<SliderRow<Settings>, N>;

    // The rows' labels come from the language file's section (the filter pages' by default).
    CSliderSettingsPage(CPropertyWnd* pane, int type, const Rows& rows,
                        const wchar_t* textSection = kPageTextSection)
        : CPropertyAdjustmentLayerSettings(pane, type), m_rows(rows), m_textSection(textSection) {}

    void CreateControls() override {
        int y = HeaderHeight() + m_smallGap;
        for (std::size_t i = 0; i < N; ++i) {
            const SliderRow<Settings>& row = m_rows[i];
            y = AddSliderRow(m_sliders[i], kFilterSliderId,
                             PageText(m_textSection, row.labelId, row.english), row.minimum,
                             row.maximum, row.defaultValue, y);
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
            slider.SetPos(Position(*record, m_rows[i]), true);
            slider.notifyChanges = 1;
        }
        UpdateDefaultState(settings);
    }

    void UpdateDefaultState(const SettingsPtr& settings) override {
        const auto* record = dynamic_cast<const Settings*>(settings.get());
        if (!record)
            return;
        m_isDefault = ShowsDefaults(*record) ? 1 : 0;
        UpdateUndoButton();
    }

    int GetContentHeight() override {
        return m_fixedContent + static_cast<int>(N) * m_sliderRowHeight;
    }

    CKestraFancySlider* GetSlider(std::size_t index) const {
        return index < N ? m_sliders[index].get() : nullptr;
    }

protected:
    // The default test: every row's stored value at the row's default position (a fraction
    // rounded to its hundredths).
    virtual bool ShowsDefaults(const Settings& record) const {
        return std::all_of(m_rows.begin(), m_rows.end(), [&](const SliderRow<Settings>& row) {
            return Position(record, row) == row.defaultValue;
        });
    }

    SettingsPtr SettingsFromControls() const override {
        if (!ControlsExist())
            return nullptr;
        auto record = std::make_shared<Settings>();
        for (std::size_t i = 0; i < N; ++i)
            Store(*record, m_rows[i], m_sliders[i]->GetPos());
        return record;
    }

    SettingsPtr DefaultSettings() const override {
        auto record = std::make_shared<Settings>();
        for (const SliderRow<Settings>& row : m_rows)
            Store(*record, row, row.defaultValue);
        return record;
    }

private:
    static int Position(const Settings& record, const SliderRow<Settings>& row) {
        if (!row.fraction)
            return record.*row.value;
        return row.truncated ? FractionToWholePercent(record.*row.fraction)
                             : FractionToPosition(record.*row.fraction);
    }
    static void Store(Settings& record, const SliderRow<Settings>& row, int position) {
        if (row.fraction)
            record.*row.fraction = PositionToFraction(position);
        else
            record.*row.value = position;
    }

    bool ControlsExist() const {
        for (const auto& slider : m_sliders)
            if (!slider || !slider->GetSafeHwnd())
                return false;
        return true;
    }

    const Rows& m_rows;
    const wchar_t* const m_textSection;
    std::array<std::shared_ptr<CKestraFancySlider>, N> m_sliders;
};
