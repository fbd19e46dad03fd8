// CListSettingsPage: a filter page that sets one whole number of its settings record with a
// drop-down list: the position of the picked item, or the picked item's own value. A pick
// commits at once; there is no live preview, and loading selects without a pick.
#pragma once

#include "controls/RFComboBox.h"
#include "property_panel/PropertyAdjustmentLayerSettings.h"

#include <memory>
#include <vector>

// The list of a list page carries the id the sliders carry.
constexpr UINT kFilterListId = kFilterSliderId;

// The list of a filter page: a read-only drop-down with the theme's arrow, its field and its
// items ScaleY(20) high; null when the window was refused.
std::shared_ptr<CRFComboBox> CreateFilterList(CWnd* page, const CRect& rect);
void AddFilterListItem(CRFComboBox& list, const CString& text);
// Selects without a notification and repaints at once; false when nothing is selected.
bool SelectFilterListItem(CRFComboBox& list, int position);

template <class Settings>
class CListSettingsPage : public CPropertyAdjustmentLayerSettings {
public:
    // What the list stores: the picked item's position, or the value CreateList gave the item.
    struct Binding {
        int Settings::*value;
        int defaultValue;
        bool storesItemValue;
    };

    CListSettingsPage(CPropertyWnd* pane, int type, const Binding& binding)
        : CPropertyAdjustmentLayerSettings(pane, type), m_binding(binding) {}

    void LoadSettings(const SettingsPtr& settings) override {
        const auto* record = dynamic_cast<const Settings*>(settings.get());
        if (!record || !m_list || !m_list->GetSafeHwnd())
            return;
        SelectFilterListItem(*m_list, PositionOf(record->*m_binding.value));
        UpdateDefaultState(settings);
    }

    void UpdateDefaultState(const SettingsPtr& settings) override {
        const auto* record = dynamic_cast<const Settings*>(settings.get());
        if (!record)
            return;
        m_isDefault = record->*m_binding.value == m_binding.defaultValue ? 1 : 0;
        UpdateUndoButton();
    }

    int GetContentHeight() override { return m_fixedContent + m_listRowHeight; }

    CRFComboBox* GetList() const { return m_list.get(); }

protected:
    // Makes the list at rect and fills it with the texts, the values going with them.
    void CreateList(const CRect& rect, const std::vector<CString>& texts,
                    std::vector<int> itemValues = {}) {
        if (m_list)
            return;
        m_list = CreateFilterList(this, rect);
        if (!m_list)
            return;
        for (const CString& text : texts)
            AddFilterListItem(*m_list, text);
        m_itemValues = std::move(itemValues);
    }

    SettingsPtr SettingsFromControls() const override {
        if (!m_list || !m_list->GetSafeHwnd())
            return nullptr;
        const int position = m_list->GetCurSel();
        if (position < 0)
            return nullptr;
        auto record = std::make_shared<Settings>();
        if (!m_binding.storesItemValue)
            (*record).*m_binding.value = position;
        else if (position < static_cast<int>(m_itemValues.size()))
            (*record).*m_binding.value = m_itemValues[static_cast<std::size_t>(position)];
        else
            return nullptr;
        return record;
    }

    SettingsPtr DefaultSettings() const override {
        auto record = std::make_shared<Settings>();
        (*record).*m_binding.value = m_binding.defaultValue;
        return record;
    }

    // A list page has no slider: it answers neither of the slider messages.
    LRESULT OnLiveValueChanged(WPARAM, LPARAM) override { return 0; }
    LRESULT OnValueCommitted(WPARAM, LPARAM) override { return 0; }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == kFilterListId && HIWORD(wParam) == CBN_SELCHANGE) {
            if (const SettingsPtr settings = SettingsFromControls())
                CommitSettings(settings);
            return TRUE;
        }
        return CPropertyAdjustmentLayerSettings::OnCommand(wParam, lParam);
    }

private:
    // The position a stored value selects; a value of no item selects the first.
    int PositionOf(int stored) const {
        if (!m_binding.storesItemValue)
            return stored;
        for (std::size_t i = 0; i < m_itemValues.size(); ++i)
            if (m_itemValues[i] == stored)
                return static_cast<int>(i);
        return 0;
    }

    const Binding m_binding;
    std::shared_ptr<CRFComboBox> m_list;
    std::vector<int> m_itemValues;
};
