/*
 * Carries a slider's movement from window message to document. WindowProc receives the slider
 * messages: a change builds a record from the controls and sets it as live settings, and a release
 * sends such a record as a command. The derived page supplies the conversions between record and
 * controls, and m_properties, filled by SetProperties, decides which properties are affected.
 * Changes made elsewhere return through OnModelChanged, which reloads the controls unless this
 * page caused them.
 */
#include "property_panel/PropertyAdjustmentLayerSettings.h"

#include "controls/DpiScale.h"
#include "controls/KestraFancySlider.h"
#include "document/CurrentDocument.h"
#include "document/Observable.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "editing/FilterLayerCommands.h"
#include "effects/AdjustmentLayerSettings.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/Log.h"
#include "properties/FilterProperty.h"
#include "properties/PropertyController.h"
#include "properties/PropertyLayer.h"
#include "shell/MultiLanguage.h"

// The sizes are scaled once and are const, so a page keeps the dpi scale it was created under.
CPropertyAdjustmentLayerSettings::CPropertyAdjustmentLayerSettings(CPropertyWnd* pane, int type)
    : CPropertySubWnd(pane, type), m_smallGap(CDpiScale::ScaleY(10)),
      m_sliderRowHeight(CDpiScale::ScaleY(29)), m_listRowHeight(CDpiScale::ScaleY(26)),
      m_fixedContent(CDpiScale::ScaleY(50)), m_narrowGap(CDpiScale::ScaleY(5)),
      m_buttonRowHeight(CDpiScale::ScaleX(34)), m_checkRowHeight(CDpiScale::ScaleX(22)) {
    m_hasClose = 1;
    m_hasUndo = 1;
}

CPropertyAdjustmentLayerSettings::~CPropertyAdjustmentLayerSettings() = default;

int CPropertyAdjustmentLayerSettings::PageWidth() {
    return CDpiScale::ScaleX(320);
}
int CPropertyAdjustmentLayerSettings::SliderWidth() {
    return CDpiScale::ScaleX(260);
}
int CPropertyAdjustmentLayerSettings::SliderGap() {
    return CDpiScale::ScaleY(5);
}

CString CPropertyAdjustmentLayerSettings::PageText(const wchar_t* id, const wchar_t* english) {
    return PageText(kPageTextSection, id, english);
}

CString CPropertyAdjustmentLayerSettings::PageText(const wchar_t* section, const wchar_t* id,
                                                   const wchar_t* english) {
    return GetMultiLanguage()->GetString(section, id, english);
}

// Three results are possible: 0 for a filled holder, y unchanged when the window is refused, so
// that the next row closes the gap, and otherwise the top of the next row.
int CPropertyAdjustmentLayerSettings::CreateSlider(std::shared_ptr<CKestraFancySlider>& holder,
                                                   UINT id, const CString& label, int minimum,
                                                   int maximum, int defaultValue, int y) {
    if (holder)
        return 0;
    holder = std::make_shared<CKestraFancySlider>();
    // Created hidden and without a size, because the ideal height is asked for after Setup and
    // Initialize. The slider is shown once it has been placed.
    if (!holder->Create(AfxRegisterWndClass(0, nullptr, nullptr, nullptr), L"",
                        WS_CHILD | WS_TABSTOP, CRect(0, 0, 0, 0), this, id)) {
        LogError("property_panel", "page %d: the slider \"%ls\" was refused", m_type,
                 label.GetString());
        return y;
    }
    holder->Setup(label, float(minimum), float(maximum), float(defaultValue), 0);
    holder->Initialize(0);
    holder->notifyRelease = 1;
    // The handler does nothing because the page learns of changes through the messages handled in
    // WindowProc.
    holder->SetChangeHandler([](CWnd*, const CString&) {});
    const CSize ideal = holder->GetIdealSize();
    holder->SetWindowPos(nullptr, (PageWidth() - SliderWidth()) / 2, y, SliderWidth(), ideal.cy,
                         SWP_NOZORDER | SWP_NOACTIVATE);
    holder->ShowWindow(SW_SHOW);
    // With y = 60 and an ideal height of 24, the next row starts at 60 + 24 + 5 = 89 at 96 dpi.
    return y + ideal.cy + SliderGap();
}

// --- preview, commit, reset --------------------------------------------------------------------

void CPropertyAdjustmentLayerSettings::ApplyLiveSettings(const SettingsPtr& settings) {
    // Every filter property receives the same record object, so changing it in place later would
    // alter all of them at once. Properties of other kinds are passed over.
    for (const auto& property : m_properties)
        if (auto* filter = dynamic_cast<CFilterProperty*>(property.get()))
            filter->SetSettings(settings, 0);
    // Sent once, after the loop, so that observers see all properties already updated.
    if (CTDocument* document = GetCurrentDocument())
        document->NotifyPropertiesChanged();
}

LRESULT CPropertyAdjustmentLayerSettings::OnLiveValueChanged(WPARAM, LPARAM) {
    const SettingsPtr settings = SettingsFromControls();
    // Null means that the page's controls do not exist yet; nothing is previewed and 0 is
    // returned.
    if (!settings)
        return 0;
    ApplyLiveSettings(settings);
    // Keeps the Undo button in step during the drag, before anything is committed.
    UpdateDefaultState(settings);
    return 1;
}

LRESULT CPropertyAdjustmentLayerSettings::OnValueCommitted(WPARAM, LPARAM) {
    if (const SettingsPtr settings = SettingsFromControls())
        CommitSettings(settings);
    return 1;
}

void CPropertyAdjustmentLayerSettings::CommitSettings(const SettingsPtr& settings) {
    // Naming this page as the source lets OnModelChanged recognise the change as its own and skip
    // the reload. That is why the default state is updated here directly.
    IssueCommand(settings, this);
    UpdateDefaultState(settings);
}

void CPropertyAdjustmentLayerSettings::ResetToDefaults() {
    const SettingsPtr settings = DefaultSettings();
    // The null source keeps this from counting as the page's own edit. LoadSettings then moves the
    // controls to the defaults, which nothing else in this method does.
    IssueCommand(settings, nullptr);
    LoadSettings(settings);
}

void CPropertyAdjustmentLayerSettings::IssueCommand(const SettingsPtr& settings, void* source) {
    LayerPropertyList layers;
    for (const auto& property : m_properties)
        layers.push_back(std::dynamic_pointer_cast<CLayerProperty>(property));
    // With no property bound, no command is issued.
    if (!layers.empty())
        IssueUpdateFilterLayerPropertySettingCommand(layers, settings, source);
}

// --- binding and reload ------------------------------------------------------------------------

SettingsPtr CPropertyAdjustmentLayerSettings::FirstLiveSettings() const {
    // Only the first bound property is read, so with several clips selected the page shows the
    // first one's values. The result is null when nothing is bound or the first property is no
    // filter.
    const auto* filter =
        m_properties.empty() ? nullptr : dynamic_cast<CFilterProperty*>(m_properties.front().get());
    return filter ? filter->GetSettings() : nullptr;
}

bool CPropertyAdjustmentLayerSettings::SetProperties(const PropertyList& properties) {
    if (!CPropertySubWnd::SetProperties(properties))
        return false;
    // Must follow the base call, which binds the properties that FirstLiveSettings reads.
    LoadSettings(FirstLiveSettings());
    CString title = m_properties.front()->GetName();
    // Three bound properties add " (3)" to the name of the first; a single one shows its name
    // alone.
    if (m_properties.size() > 1) {
        CString count;
        count.Format(L" (%d)", static_cast<int>(m_properties.size()));
        title += count;
    }
    SetWindowText(title);
    RedrawNow();
    return true;
}

void CPropertyAdjustmentLayerSettings::OnModelChanged(const CObserverNotificationData& data) {
    // Reloading after its own commit would write the values back into the controls they came from.
    if (data.origin == static_cast<void*>(this) || m_properties.empty())
        return;
    // The ids are compared only when the counts agree. A page on ids 4 and 7 ignores a
    // notification for 4 and 9, but reloads on one for 4 alone, since a different count skips the
    // comparison.
    if (data.objects.size() == m_properties.size())
        for (size_t i = 0; i < data.objects.size(); ++i)
            if (!data.objects[i] || data.objects[i]->GetID() != m_properties[i]->GetID())
                return;
    LoadSettings(FirstLiveSettings());
    RedrawNow();
}

void CPropertyAdjustmentLayerSettings::RedrawNow() {
    // Properties may be set before the window exists. RDW_UPDATENOW repaints before the call
    // returns instead of waiting for the next paint message.
    if (GetSafeHwnd())
        RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

// --- Close -------------------------------------------------------------------------------------

void CPropertyAdjustmentLayerSettings::RemoveProperty() {
    // Follows the first bound property up through its controller and element to the document; a
    // missing link anywhere ends the walk with nothing removed.
    const auto* filter =
        m_properties.empty() ? nullptr : dynamic_cast<CFilterProperty*>(m_properties.front().get());
    CPropertyController* controller = filter ? filter->GetOwner() : nullptr;
    CTElement* owner = controller ? controller->GetOwner() : nullptr;
    CTDocument* document = owner ? owner->GetDocument() : nullptr;
    // A document is found only through a valid controller and owner, so this one test covers both
    // for the lines below.
    if (!document)
        return;
    const std::shared_ptr<CPropertyLayer> layer = controller->FindLayer(m_type);
    // The owner is a raw pointer, while the removal takes shared ownership, so the element is
    // looked up again by its id.
    const std::shared_ptr<CTElement> element = document->FindChildById(owner->GetID());
    if (!layer || !element) {
        LogWarning("property_panel", "page %d: clip %d has no such layer to remove", m_type,
                   owner->GetID());
        return;
    }
    document->RemovePropertyLayer(element, layer);
}

LRESULT CPropertyAdjustmentLayerSettings::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_FANCYSLIDER_CHANGED:
        // Reaches the virtual OnLiveValueChanged, so a derived page can replace the preview.
        // Neither slider message is passed on to the base class.
        return OnSliderChanging(wParam, lParam);
    case WM_FANCYSLIDER_RELEASED:
        return OnValueCommitted(wParam, lParam);
    default:
        return CPropertySubWnd::WindowProc(message, wParam, lParam);
    }
}
