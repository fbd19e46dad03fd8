/*
 * Turns a key colour, two sliders and a check box into one filter record and back. LoadSettings
 * fills the controls from a record, and RecordWithColor gathers them into a new one for previews
 * and commits. Browsed colours arrive as picker messages in WindowProc; OnColorChanging previews
 * them and keeps the latest in m_rememberedColor, which OnColorChosen then commits. Because of
 * that, a colour has to pass through OnColorChanging before it can be committed. Both loading and
 * browsing end in UpdateDefaultState, which refreshes the undo button.
 */
#include "property_panel/PropertyRemoveColorWnd.h"

#include "controls/DpiScale.h"
#include "controls/KestraFancySlider.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinControls.h"
#include "platform/win/Log.h"
#include "playback/RFEditablePreviewController.h"
#include "properties/AnnotationProperty.h"
#include "properties/FilterProperty.h"
#include "properties/PropertyController.h"
#include "properties/PropertyLayer.h"
#include "property_panel/PageLabel.h"

namespace {

using RemoveColor = CAdjustmentLayerRemoveColorSettings;

constexpr const char* kLog = "property_panel";
constexpr int kDefaultTolerance = 10;
constexpr int kDefaultSoftness = 5;

int X(int value) {
    return CDpiScale::ScaleX(value);
}
int Y(int value) {
    return CDpiScale::ScaleY(value);
}
int Xs(int value) {
    return CDpiScale::ScaleXByStep(value);
}
int Ys(int value) {
    return CDpiScale::ScaleYByStep(value);
}

COLORREF ColorOf(const RemoveColor& record) {
    return RGB(record.Red, record.Green, record.Blue);
}

void SetColor(RemoveColor& record, COLORREF color) {
    record.Red = GetRValue(color);
    record.Green = GetGValue(color);
    record.Blue = GetBValue(color);
}

// With the change notification off, so that no 1074 reaches the page.
void SetQuietly(CKestraFancySlider& slider, int position) {
    slider.notifyChanges = 0;
    slider.SetPos(position, true);
    // Set to 1 rather than to its earlier value, so notification is on after each call.
    slider.notifyChanges = 1;
}

} // namespace

// The remembered colour starts as the theme colour that the swatch also starts with and that
// UpdateDefaultState takes as the default key.
CPropertyRemoveColorWnd::CPropertyRemoveColorWnd(CPropertyWnd* pane)
    : CPropertyAdjustmentLayerSettings(pane, kType), m_rememberedColor(CUITheme::GetColor137()),
      m_buttonBrush(CUITheme::GetColor086()) {}

CPropertyRemoveColorWnd::~CPropertyRemoveColorWnd() = default;

int CPropertyRemoveColorWnd::GetContentHeight() {
    return 3 * Y(5) + 2 * (X(22) + Y(29)) + Y(50);
}

// Lays the page out from top to bottom. The label, the swatch and the invert box are each created
// only while they have no window, so a second call does not create them twice. The left margin
// centres the slider width, and the swatch ends at the same margin on the right: unscaled, a page
// of 320 with sliders of 280 gives left = 20 and a swatch from 230 to 300.
void CPropertyRemoveColorWnd::CreateControls() {
    const int left = (PageWidth() - SliderWidth()) / 2;
    const int top = Y(10) + HeaderHeight();
    if (!m_label.GetSafeHwnd())
        CreatePageLabel(
            m_label, this, kLabelId, CRect(CPoint(left, top), CSize(Xs(55), Ys(22))),
            PageText(kAdvancePageTextSection, L"IDS_PROPERTY_REMOVE_COLOR_COLOR", L"Color:"), true);
    m_label.SetEndEllipsis(FALSE);

    if (!m_swatch.GetSafeHwnd()) {
        if (m_swatch.Create(L"Remove Color", WS_CHILD | WS_VISIBLE,
                            CRect(CPoint(PageWidth() - left - Xs(70), top), CSize(Xs(70), Ys(22))),
                            this, kSwatchId)) {
            // The swatch holds its colour as HSV while the record holds RGB bytes, so each
            // exchange between them converts.
            m_swatch.m_currentColor = RgbToHsv(CUITheme::GetColor137());
            m_swatch.m_bAnonymousEyedropperChanges = 1;
            const StripImage arrow = StripImage::Of(CUITheme::GetLayerPropertyArrowDownImage());
            m_swatch.m_arrowBitmap = arrow.bitmap;
            m_swatch.m_arrowStateCount = arrow.stateCount;
            m_swatch.m_arrowHorizontal = arrow.horizontal;
            m_swatch.m_arrowFrameSize = CSize(arrow.FrameWidth(), arrow.FrameHeight());
            m_swatch.m_normalBackground = CUITheme::GetColor153();
            m_swatch.m_hoverBackground = CUITheme::GetColor154();
            m_swatch.SetTipWindow(GetMainFrameTipWindow());
        } else {
            LogError(kLog, "remove-colour page: the swatch was refused");
        }
    }

    // Below the label row: unscaled, a gap of 10, the row of 22 and another gap of 10 put the
    // first slider 42 under the header. Each AddSliderRow result is the y of what follows, so the
    // order of the calls is the order on the page.
    int y = HeaderHeight() + Ys(22) + 2 * Y(10);
    y = AddSliderRow(
        m_tolerance, kToleranceId,
        PageText(kAdvancePageTextSection, L"IDS_PROPERTY_REMOVE_TOLERANCE", L"Tolerance"), 0, 100,
        kDefaultTolerance, y);
    // The record's default: a right click puts the softness back to it (not 50).
    y = AddSliderRow(
        m_softness, kSoftnessId,
        PageText(kAdvancePageTextSection, L"IDS_PROPERTY_REMOVE_SOFTNESS", L"Softness"), 0, 100,
        kDefaultSoftness, y);

    if (!m_invert.GetSafeHwnd()) {
        if (m_invert.Create(L"Invert Settings", WS_CHILD | WS_VISIBLE,
                            CRect(CPoint(left, y + Y(10) / 2), CSize(Xs(160), Ys(30))), this,
                            kInvertId)) {
            m_invert.SetWindowText(L" " + PageText(kAdvancePageTextSection,
                                                   L"IDS_PROPERTY_REMOVE_COLOR_INVERT",
                                                   L"Invert Settings"));
            m_invert.SetTheme(CThemedButton::kDarkTheme);
            m_invert.SetButtonStyle(BS_AUTOCHECKBOX, TRUE);
            m_invert.SetFont(CUITheme::FontArial14, TRUE);
            m_invert.SetCheck(BST_UNCHECKED);
        } else {
            LogError(kLog, "remove-colour page: the invert box was refused");
        }
    }
}

// --- records -----------------------------------------------------------------------------------

std::shared_ptr<RemoveColor> CPropertyRemoveColorWnd::RecordWithColor(COLORREF color) const {
    // The slider pointers are empty until CreateControls has run, so they are tested before their
    // windows. Callers take null as "nothing to preview or commit".
    if (!m_tolerance || !m_tolerance->GetSafeHwnd() || !m_softness || !m_softness->GetSafeHwnd() ||
        !m_invert.GetSafeHwnd())
        return nullptr;
    auto record = MakeSharedRemoveColorSettings();
    SetColor(*record, color);
    record->Tolerance = m_tolerance->GetPos();
    record->Softness = m_softness->GetPos();
    // Only a full check counts as inverted; any other check state gives 0.
    record->Invert = m_invert.GetCheck() == BST_CHECKED ? 1 : 0;
    return record;
}

// Takes the colour from the swatch itself, unlike OnColorChosen, which uses the remembered one.
SettingsPtr CPropertyRemoveColorWnd::SettingsFromControls() const {
    return RecordWithColor(HsvToRgb(m_swatch.m_currentColor));
}

SettingsPtr CPropertyRemoveColorWnd::DefaultSettings() const {
    return MakeSharedRemoveColorSettings();
}

// A null pointer or another filter's record leaves the state as it was. The expected values come
// from the constants above and the theme, not from DefaultSettings(), so a change to the record's
// defaults has to be repeated here. Example: tolerance 10 with softness 6 gives 0, even with the
// default colour and no inversion.
void CPropertyRemoveColorWnd::UpdateDefaultState(const SettingsPtr& settings) {
    const auto* record = dynamic_cast<const RemoveColor*>(settings.get());
    if (!record)
        return;
    m_isDefault = record->Tolerance == kDefaultTolerance && record->Softness == kDefaultSoftness &&
                          record->Invert == 0 && ColorOf(*record) == CUITheme::GetColor137()
                      ? 1
                      : 0;
    // Comes after the flag is set, because this call asks IsDefault() whether the button should
    // show.
    UpdateUndoButton();
}

// Shows a record without committing anything: the sliders are moved quietly, and SetCheck sends no
// BN_CLICKED, so OnInvertClicked does not run. Controls not yet created are skipped.
void CPropertyRemoveColorWnd::LoadSettings(const SettingsPtr& settings) {
    const auto* record = dynamic_cast<const RemoveColor*>(settings.get());
    if (!record)
        return;
    // Remembered first, so that a picker message repeating the loaded colour is dropped by
    // OnColorChanging.
    m_rememberedColor = ColorOf(*record);
    if (m_swatch.GetSafeHwnd()) {
        m_swatch.m_currentColor = RgbToHsv(m_rememberedColor);
        m_swatch.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    if (m_tolerance && m_tolerance->GetSafeHwnd())
        SetQuietly(*m_tolerance, record->Tolerance);
    if (m_softness && m_softness->GetSafeHwnd())
        SetQuietly(*m_softness, record->Softness);
    if (m_invert.GetSafeHwnd())
        m_invert.SetCheck(record->Invert ? BST_CHECKED : BST_UNCHECKED);
    UpdateDefaultState(settings);
}

// --- the colour --------------------------------------------------------------------------------

LRESULT CPropertyRemoveColorWnd::OnColorChanging(WPARAM wParam, LPARAM window) {
    const auto color = static_cast<COLORREF>(wParam);
    // A repeat of the last colour needs no new preview. The answer is 1 on every path, as the
    // message is handled here either way.
    if (color == m_rememberedColor)
        return 1;
    // Built from the message's colour, not the swatch's, together with the current sliders and
    // invert box.
    const std::shared_ptr<RemoveColor> record = RecordWithColor(color);
    if (!record)
        return 1;
    if (!m_properties.empty()) {
        // While the eyedropper picks (no window) the colour is only remembered: the preview
        // under the cursor must not change while it is read.
        if (window) {
            // One record object is passed to every filter property of the selection; properties of
            // another kind are skipped.
            for (const auto& property : m_properties)
                if (auto* filter = dynamic_cast<CFilterProperty*>(property.get()))
                    filter->SetSettings(record, 0);
            const auto* layer = dynamic_cast<const CLayerProperty*>(m_properties.front().get());
            // The layer of the first property names the type to announce; without a layer the
            // page's own type stands in.
            const int filterType =
                layer && layer->GetLayer() ? layer->GetLayer()->GetType() : m_type;
            if (CTDocument* document = GetCurrentDocument())
                document->NotifyFilterSettingChanged(filterType, this);
        }
        // Stored for eyedropper picks too, since OnColorChosen commits this value. With no
        // properties it stays unchanged.
        m_rememberedColor = color;
    }
    UpdateDefaultState(record);
    return 1;
}

// Ignores the message's parameters and commits the last colour that OnColorChanging stored, with
// the sliders and invert box as they are now.
LRESULT CPropertyRemoveColorWnd::OnColorChosen(WPARAM, LPARAM) {
    if (const std::shared_ptr<RemoveColor> record = RecordWithColor(m_rememberedColor))
        CommitSettings(record);
    return 1;
}

// Passes the eyedropper's start or end on to the preview player; with no player there is nothing
// to do.
LRESULT CPropertyRemoveColorWnd::OnEyedropperState(WPARAM active, LPARAM) {
    if (const std::shared_ptr<CRFEditablePreviewController> player = GetPreviewPlayer())
        player->SetEyedropperActive(active ? 1 : 0);
    return 1;
}

// The box is an auto check box, so it has already flipped when the click arrives, and the record
// read here holds the new state.
void CPropertyRemoveColorWnd::OnInvertClicked() {
    if (const SettingsPtr record = SettingsFromControls())
        CommitSettings(record);
}

// --- messages ----------------------------------------------------------------------------------

BOOL CPropertyRemoveColorWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Other notification codes from the box, and all other ids, go on to the base class, which
    // also serves the header's close and undo buttons.
    if (LOWORD(wParam) == kInvertId && HIWORD(wParam) == BN_CLICKED) {
        OnInvertClicked();
        return TRUE;
    }
    return CPropertyAdjustmentLayerSettings::OnCommand(wParam, lParam);
}

HBRUSH CPropertyRemoveColorWnd::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    // The base runs first for every control; only for buttons are its colours and brush then
    // replaced.
    const HBRUSH standard = CPropertyAdjustmentLayerSettings::OnCtlColor(dc, wnd, ctlColor);
    if (ctlColor != CTLCOLOR_BTN || !dc)
        return standard;
    dc->SetBkColor(CUITheme::GetColor086());
    dc->SetTextColor(CUITheme::GetColor089());
    // Windows does not delete a brush returned from here, so it is a member that lives as long as
    // the page, not one made per call. Its colour equals the text background set above, so the
    // caption shows no box of another shade.
    return static_cast<HBRUSH>(m_buttonBrush);
}

// The three picker messages are answered here and do not reach the base class.
LRESULT CPropertyRemoveColorWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COLORPICKER_COLOR_CHANGED:
        return OnColorChanging(wParam, lParam);
    case WM_COLORPICKER_COLOR_COMMITTED:
        return OnColorChosen(wParam, lParam);
    case WM_COLORPICKER_EYEDROPPER:
        return OnEyedropperState(wParam, lParam);
    default:
        return CPropertyAdjustmentLayerSettings::WindowProc(message, wParam, lParam);
    }
}
