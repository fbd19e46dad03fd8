/*
 * Builds the pages that choose between horizontal and vertical on a shared base, which makes the
 * two buttons, sets their marks and turns clicks into OnDirectionClicked. A click changes the
 * page's marks first and then commits a record built from the page's state; loading goes the other
 * way, from record to marks. The mirror page reads its direction back from the horizontal button,
 * while the season page keeps a flag of its own. In both, the state must be changed before
 * SettingsFromControls is called, or the old direction would be committed.
 */
#include "property_panel/PropertyAdjustmentLayerDirectionPages.h"

#include "controls/DpiScale.h"
#include "controls/KestraFancySlider.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinControls.h"
#include "platform/win/Log.h"
#include "property_panel/KeptValuesSliderPage.h"

namespace {

int X(int value) {
    return CDpiScale::ScaleX(value);
}
int Y(int value) {
    return CDpiScale::ScaleY(value);
}

using Mirror = CAdjustmentLayerMirrorSettings;
using Season = CAdjustmentLayerSeasonSettings;

} // namespace

// --- the direction buttons ---------------------------------------------------------------------

CDirectionSettingsPage::CDirectionSettingsPage(CPropertyWnd* pane, int type, UINT horizontalId,
                                               UINT verticalId)
    : CPropertyAdjustmentLayerSettings(pane, type), m_horizontalId(horizontalId),
      m_verticalId(verticalId), m_buttonBrush(CUITheme::GetColor086()) {}

CDirectionSettingsPage::~CDirectionSettingsPage() = default;

void CDirectionSettingsPage::CreateDirectionButtons() {
    const int width = PageWidth();
    CreateDirectionButton(m_horizontal, m_horizontalId, L"Horizontal",
                          L"IDS_PROPERTY_SEASON_HORIZONTAL", X(28), X(100));
    // The left edge is measured back from the page's right side. With a page width of 300 and no
    // scaling it is 300 - 28 - 100 = 172, and the button, 90 wide, ends at 262.
    CreateDirectionButton(m_vertical, m_verticalId, L"Vertical", L"IDS_PROPERTY_SEASON_VERTICAL",
                          width - X(28) - X(100), X(90));
}

void CDirectionSettingsPage::CreateDirectionButton(CThemedButton& button, UINT id,
                                                   const wchar_t* caption, const wchar_t* labelId,
                                                   int x, int width) {
    // A button that already has a window is left alone, so repeated calls create only what is
    // missing.
    if (button.GetSafeHwnd())
        return;
    // Created empty in size and placed by MoveWindow at the end, once caption, style and font are
    // set. A refused button keeps a null handle, which CheckDirection tests for.
    if (!button.Create(caption, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, id)) {
        LogError("property_panel", "page %d: the direction button %u was refused", m_type, id);
        return;
    }
    button.SetWindowText(PageText(labelId, caption));
    button.SetTheme(CThemedButton::kDarkTheme);
    // Not the automatic kind: the page sets both marks itself.
    button.SetButtonStyle(BS_RADIOBUTTON, TRUE);
    button.SetFont(CUITheme::FontArial14, TRUE);
    button.MoveWindow(x, HeaderHeight() + m_smallGap, width, Y(22), TRUE);
}

// The marks are independent arguments, so both can be off, as happens for a mirror record whose
// direction is neither 0 nor 1.
void CDirectionSettingsPage::CheckDirection(bool horizontal, bool vertical) {
    if (m_horizontal.GetSafeHwnd())
        m_horizontal.SetChecked(horizontal);
    if (m_vertical.GetSafeHwnd())
        m_vertical.SetChecked(vertical);
}

BOOL CDirectionSettingsPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Only clicks are taken here; other notifications, and clicks from other controls, go on to
    // the base page.
    if (HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == m_horizontalId) {
            OnDirectionClicked(true);
            return TRUE;
        }
        if (LOWORD(wParam) == m_verticalId) {
            OnDirectionClicked(false);
            return TRUE;
        }
    }
    return CPropertyAdjustmentLayerSettings::OnCommand(wParam, lParam);
}

HBRUSH CDirectionSettingsPage::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_BTN && dc) {
        dc->SetBkColor(CUITheme::GetColor086());
        dc->SetTextColor(CUITheme::GetColor089());
        // Windows paints with the returned brush after this call has ended, so it has to be a
        // member and not a local. It has the same colour as the text background set above, which
        // keeps the caption from standing out as a box.
        return static_cast<HBRUSH>(m_buttonBrush);
    }
    return CPropertyAdjustmentLayerSettings::OnCtlColor(dc, wnd, ctlColor);
}

// --- mirror ------------------------------------------------------------------------------------

CPropertyAdjustmentLayerMirrorSettingsWnd::CPropertyAdjustmentLayerMirrorSettingsWnd(
    CPropertyWnd* pane)
    : CDirectionSettingsPage(pane, kType, kHorizontalButtonId, kVerticalButtonId) {}

CPropertyAdjustmentLayerMirrorSettingsWnd::~CPropertyAdjustmentLayerMirrorSettingsWnd() = default;

void CPropertyAdjustmentLayerMirrorSettingsWnd::CreateControls() {
    CreateDirectionButtons();
    // The slider sits below the button row: header, small gap, the buttons' height of Y(22), then
    // the narrow gap. A change to the button height has to be repeated here.
    CreateSlider(m_axis, kFilterSliderId, PageText(L"IDS_PROPERTY_MIRROR_AXIS", L"Axis"), -100, 100,
                 0, HeaderHeight() + m_smallGap + Y(22) + m_narrowGap);
}

// Gives null while the slider has no window, so callers must test the result before committing it.
SettingsPtr CPropertyAdjustmentLayerMirrorSettingsWnd::SettingsFromControls() const {
    if (!m_axis || !m_axis->GetSafeHwnd())
        return nullptr;
    auto record = std::make_shared<Mirror>();
    record->Axis = m_axis->GetPos();
    record->Horizontal = GetHorizontalButton().IsChecked() ? 1 : 0;
    return record;
}

SettingsPtr CPropertyAdjustmentLayerMirrorSettingsWnd::DefaultSettings() const {
    return std::make_shared<Mirror>();
}

void CPropertyAdjustmentLayerMirrorSettingsWnd::OnDirectionClicked(bool horizontal) {
    CThemedButton& chosen = horizontal ? GetHorizontalButton() : GetVerticalButton();
    // The buttons do not check themselves, so the mark still shows the direction before the click;
    // if it is already on this button, nothing changes and nothing is committed.
    if (!chosen.GetSafeHwnd() || chosen.IsChecked())
        return;
    // Must come before SettingsFromControls, which reads the direction from the horizontal
    // button's mark.
    CheckDirection(horizontal, !horizontal);
    if (const SettingsPtr settings = SettingsFromControls())
        CommitSettings(settings);
}

void CPropertyAdjustmentLayerMirrorSettingsWnd::LoadSettings(const SettingsPtr& settings) {
    // A null record or one of another type gives null here, and the page keeps what it shows.
    const auto* record = dynamic_cast<const Mirror*>(settings.get());
    if (!record || !m_axis || !m_axis->GetSafeHwnd())
        return;
    LoadSliderQuietly(*m_axis, record->Axis);
    CheckDirection(record->Horizontal == 1, record->Horizontal == 0);
    UpdateDefaultState(settings);
}

void CPropertyAdjustmentLayerMirrorSettingsWnd::UpdateDefaultState(const SettingsPtr& settings) {
    const auto* record = dynamic_cast<const Mirror*>(settings.get());
    if (!record)
        return;
    // Both parts must match: axis 0 with the horizontal direction is the default, while axis 0
    // with the vertical one, or axis 5 with either, is not.
    m_isDefault = record->Axis == 0 && record->Horizontal == 1;
    UpdateUndoButton();
}

int CPropertyAdjustmentLayerMirrorSettingsWnd::GetContentHeight() {
    return m_checkRowHeight + m_fixedContent + m_sliderRowHeight;
}

// --- four seasons ------------------------------------------------------------------------------

CPropertyAdjustmentLayerSeasonSettingsWnd::CPropertyAdjustmentLayerSeasonSettingsWnd(
    CPropertyWnd* pane)
    : CDirectionSettingsPage(pane, kType, kHorizontalButtonId, kVerticalButtonId) {}

// Neither button is marked yet, although the flag already starts as horizontal; LoadSettings
// brings the marks into line with it.
void CPropertyAdjustmentLayerSeasonSettingsWnd::CreateControls() {
    CreateDirectionButtons();
}

SettingsPtr CPropertyAdjustmentLayerSeasonSettingsWnd::SettingsFromControls() const {
    auto record = std::make_shared<Season>();
    // The record stores the direction as a float, 0.0 for horizontal and 1.0 for vertical. No
    // control is read, so the result is never null and the click handler commits it without a
    // test.
    record->Vertical = m_horizontalFlag ? 0.0f : 1.0f;
    return record;
}

SettingsPtr CPropertyAdjustmentLayerSeasonSettingsWnd::DefaultSettings() const {
    return std::make_shared<Season>();
}

void CPropertyAdjustmentLayerSeasonSettingsWnd::OnDirectionClicked(bool horizontal) {
    const int flag = horizontal ? 1 : 0;
    // Compared with the flag and not with the button's mark, so a click on horizontal before any
    // record is loaded does nothing.
    if (m_horizontalFlag == flag)
        return;
    // Set ahead of the commit below, because the committed record is built from this flag alone.
    m_horizontalFlag = flag;
    CheckDirection(horizontal, !horizontal);
    CommitSettings(SettingsFromControls());
}

void CPropertyAdjustmentLayerSeasonSettingsWnd::LoadSettings(const SettingsPtr& settings) {
    const auto* record = dynamic_cast<const Season*>(settings.get());
    if (!record)
        return;
    // Anything below 1.0 counts as horizontal: a stored 0.5 marks the horizontal button, and only
    // 1.0 or more marks the vertical one.
    const bool horizontal = record->Vertical < 1.0f;
    m_horizontalFlag = horizontal ? 1 : 0;
    CheckDirection(horizontal, !horizontal);
    UpdateDefaultState(settings);
}

void CPropertyAdjustmentLayerSeasonSettingsWnd::UpdateDefaultState(const SettingsPtr& settings) {
    const auto* record = dynamic_cast<const Season*>(settings.get());
    if (!record)
        return;
    // Uses the same limit as LoadSettings, so the page is at its default exactly when the record
    // loads as horizontal.
    m_isDefault = record->Vertical < 1.0f;
    UpdateUndoButton();
}

int CPropertyAdjustmentLayerSeasonSettingsWnd::GetContentHeight() {
    // The mirror page's height without the slider row, as this page has only the buttons.
    return m_checkRowHeight + m_fixedContent;
}
