// What the filter pages whose records hold values they do not show share: a new record that
// starts from the first edited property's live values, so that a preview or a commit keeps what
// the page leaves alone (a record read from a project or a library item), and a slider page made
// of such records.
#pragma once

#include "controls/KestraFancySlider.h"
#include "properties/FilterProperty.h"
#include "property_panel/SliderSettingsPage.h"

#include <memory>

// A new record of the class holding the first edited property's live values; the class
// defaults when that property holds no record of the class.
template <class Settings>
std::shared_ptr<Settings> CopyOfFirstLiveSettings(const PropertyList& properties) {
    const auto* filter = properties.empty()
                             ? nullptr
                             : dynamic_cast<const CFilterProperty*>(properties.front().get());
    const SettingsPtr live = filter ? filter->GetSettings() : nullptr;
    if (const auto* record = dynamic_cast<const Settings*>(live.get()))
        return std::make_shared<Settings>(*record);
    return std::make_shared<Settings>();
}

// Sets the slider's position and text without a live preview.
inline void LoadSliderQuietly(CKestraFancySlider& slider, int value) {
    slider.notifyChanges = 0;
    slider.SetPos(value, true);
    slider.notifyChanges = 1;
}

// A slider page whose previews and commits keep the values it does not show; its reset still
// commits the class defaults.
template <class Settings, std::size_t N>
class CKeptValuesSliderPage : public CSliderSettingsPage<Settings, N> {
    using Base = CSliderSettingsPage<Settings, N>;

public:
    CKeptValuesSliderPage(CPropertyWnd* pane, int type, const typename Base::Rows& rows)
        : Base(pane, type, rows), m_keptRows(rows) {}

protected:
    SettingsPtr SettingsFromControls() const override {
        const auto shown = std::dynamic_pointer_cast<Settings>(Base::SettingsFromControls());
        if (!shown)
            return nullptr;
        auto record = CopyOfFirstLiveSettings<Settings>(this->GetProperties());
        for (const SliderRow<Settings>& row : m_keptRows)
            (*record).*row.value = (*shown).*row.value;
        return record;
    }

private:
    const typename Base::Rows& m_keptRows;
};
