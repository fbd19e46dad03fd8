// CPropertyAdjustmentLayerSettings: the base of the filter pages. It binds a page to the filter
// properties of its kind, titles it, makes its slider rows, previews a moving control through
// the live settings, commits a release as one undoable command for every edited property,
// resets to the page's defaults, reloads on the document's filter notifications and removes
// the filter layer on Close. Pages never change a settings record in place: every preview,
// commit and reset is a new record. Main thread only.
#pragma once

#include "platform/win/String.h"
#include "property_panel/PropertySubWnd.h"

#include <memory>

class CAdjustmentLayerSettings;
class CKestraFancySlider;

using SettingsPtr = std::shared_ptr<CAdjustmentLayerSettings>;

// Every slider of a filter page carries this id; the handlers never look at the sender.
constexpr UINT kFilterSliderId = 7777;
// The language file's sections of the filter pages' texts and of the advanced filters' texts.
constexpr const wchar_t* kPageTextSection = L"PropertyWindow";
constexpr const wchar_t* kAdvancePageTextSection = L"AdvancePropertyWindow";

class CPropertyAdjustmentLayerSettings : public CPropertySubWnd {
public:
    CPropertyAdjustmentLayerSettings(CPropertyWnd* pane, int type);
    ~CPropertyAdjustmentLayerSettings() override;

    void RemoveProperty() override;
    bool IsDefault() override { return m_isDefault != 0; }
    void ResetToDefaults() override;
    bool SetProperties(const PropertyList& properties) override;
    void OnModelChanged(const CObserverNotificationData& data) override;

    // Compares the record's edited values with the defaults, sets the flag and the Undo button.
    virtual void UpdateDefaultState(const SettingsPtr& settings) = 0;
    // Shows the record's values without a preview; records of another class are ignored.
    virtual void LoadSettings(const SettingsPtr& settings) { (void)settings; }
    virtual int GetContentHeight() = 0;
    // Makes the page's controls, once, right after its window exists.
    virtual void CreateControls() = 0;

    // One slider row at y, unless the holder is filled already (then 0); the next row's y.
    int CreateSlider(std::shared_ptr<CKestraFancySlider>& holder, UINT id, const CString& label,
                     int minimum, int maximum, int defaultValue, int y);
    int AddSliderRow(std::shared_ptr<CKestraFancySlider>& holder, UINT id, const CString& label,
                     int minimum, int maximum, int defaultValue, int y) {
        return CreateSlider(holder, id, label, minimum, maximum, defaultValue, y);
    }
    // The preview: the record becomes every edited property's live settings; nothing is
    // committed and nothing marked modified.
    void ApplyLiveSettings(const SettingsPtr& settings);

    // The page width, the slider width and the gap below a slider, shared by every page.
    static int PageWidth();
    static int SliderWidth();
    static int SliderGap();

protected:
    // A new record of the page's class holding the controls' values; null while the controls
    // the page needs do not exist.
    virtual SettingsPtr SettingsFromControls() const = 0;
    // A new record of the page's class holding the page's defaults.
    virtual SettingsPtr DefaultSettings() const = 0;

    // 1074: a control moves.
    virtual LRESULT OnLiveValueChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnSliderChanging(WPARAM wParam, LPARAM lParam) {
        return OnLiveValueChanged(wParam, lParam);
    }
    // 1078: a control was released.
    virtual LRESULT OnValueCommitted(WPARAM wParam, LPARAM lParam);
    // The record as one undoable command over every edited property, this page the source.
    void CommitSettings(const SettingsPtr& settings);
    // A filter page's text from the "PropertyWindow" section, or from another.
    static CString PageText(const wchar_t* id, const wchar_t* english);
    static CString PageText(const wchar_t* section, const wchar_t* id, const wchar_t* english);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    int m_isDefault = 1;
    const int m_smallGap;
    const int m_sliderRowHeight;
    const int m_listRowHeight;
    const int m_fixedContent;
    const int m_narrowGap;
    const int m_buttonRowHeight;
    const int m_checkRowHeight;

private:
    void IssueCommand(const SettingsPtr& settings, void* source);
    SettingsPtr FirstLiveSettings() const;
    void RedrawNow();
};
