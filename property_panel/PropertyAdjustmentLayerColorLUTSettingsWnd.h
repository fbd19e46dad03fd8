// CPropertyAdjustmentLayerColorLUTSettingsWnd: the page of colour-LUT layers. In place of sliders
// it lists the remembered LUT files (sorted by name), adds files through a file dialog, and
// applies the chosen file's table to every edited layer as one undoable command. File-check
// workers drop the entries whose files are gone from the list and bring them back when the
// files return. Main thread only, but for the workers.
#pragma once

#include "controls/RFButton.h"
#include "controls/RFComboBox.h"
#include "controls/ThemedButton.h"
#include "properties/FilterProperties.h"
#include "property_panel/LUTFileCheckWorker.h"
#include "property_panel/PropertyAdjustmentLayerSettings.h"

#include <list>

class CPropertyAdjustmentLayerColorLUTSettingsWnd : public CPropertyAdjustmentLayerSettings {
public:
    static constexpr int kType = FilterLayerType(CColorLUTProperty::kSubId);
    static constexpr UINT kWindowId = 391;
    static constexpr UINT kListId = 8891;
    static constexpr UINT kLoadButtonId = 8894;
    static constexpr UINT kRefreshButtonId = 34040;

    explicit CPropertyAdjustmentLayerColorLUTSettingsWnd(CPropertyWnd* pane);
    // Stops the current worker and waits for it, then for every retired one.
    ~CPropertyAdjustmentLayerColorLUTSettingsWnd() override;

    void CreateControls() override;
    // Selects the first item whose entry has the record's path (exact compare) and makes its
    // entry the current one; any other record clears the selection and the current entry.
    void LoadSettings(const SettingsPtr& settings) override;
    // Default exactly while no item is selected.
    void UpdateDefaultState(const SettingsPtr& settings) override;
    // Commits an empty record (the layers carry no LUT) and clears the selection.
    void ResetToDefaults() override;
    int GetContentHeight() override;

    // The list item of the path, added (and the stored list written) unless an entry has the
    // path already, in any letter case: then that entry takes the time and counts as present.
    int AddFile(const CString& path, std::int64_t time);
    // Reads the file and commits its table; on failure removes the selected item, and the
    // entry too when the user asked so.
    bool ApplyFile(const CString& path);
    // The user's handlers: a pick in the list, Load LUTs, Refresh List.
    void OnLUTSelected();
    void OnLoadLUTs();
    void OnRefreshList();
    // 6046 from a worker.
    LRESULT OnFileChecked(WPARAM key);

    CRFComboBox* GetList() const { return m_list.get(); }
    CThemedButton* GetLoadButton() const { return m_loadButton.get(); }
    CRFButton* GetRefreshButton() const { return m_refreshButton.get(); }
    std::int64_t GetCurrentKey() const { return m_currentKey; }
    std::size_t GetEntryCount() const;
    // The entry of the list item, or null.
    std::shared_ptr<RecentLUTInfo> GetItemEntry(int index) const;
    // True while the current worker has not finished its pass.
    bool IsCheckRunning() const;
    std::size_t GetRetiredWorkerCount() const { return m_retiredWorkers.size(); }

protected:
    SettingsPtr SettingsFromControls() const override { return nullptr; }
    SettingsPtr DefaultSettings() const override { return nullptr; }
    // No slider: neither slider message is answered.
    LRESULT OnLiveValueChanged(WPARAM, LPARAM) override { return 0; }
    LRESULT OnValueCommitted(WPARAM, LPARAM) override { return 0; }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void FillList();
    // Both under the list lock.
    int AddItem(const CString& name, std::int64_t key);
    int FindItemOfKey(std::int64_t key) const;
    std::int64_t ItemKey(int index) const;
    void SelectCurrentEntry();
    void SaveList();
    void StartWorker();
    void StopWorker(bool wait);

    std::unique_ptr<CLUTFileCheckWorker> m_worker;
    LUTStopFlag m_stop;
    std::list<std::unique_ptr<CLUTFileCheckWorker>> m_retiredWorkers;
    std::int64_t m_currentKey = -1;
    mutable std::mutex m_listLock;
    LUTEntryMap m_entries;
    std::shared_ptr<CRFComboBox> m_list;
    std::shared_ptr<CThemedButton> m_loadButton;
    std::shared_ptr<CRFButton> m_refreshButton;
};
