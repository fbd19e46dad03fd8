/*
 * Hosts the three phase pages under a mode bar and decides which one is visible. A behaviour
 * arrives through SetProperties or a model notification, and both lead to BindBehavior, which
 * hands the phases to the pages and switches tab only if one of them reports a change. A click on
 * the bar takes another path: it posts a message that WindowProc turns into ShowPhasePage.
 * Removing the behaviours also empties the pages' copies, so that a later bind is compared with
 * nothing.
 */
#include "property_panel/PropertyBehaviorWnd.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/CurrentDocument.h"
#include "document/Observable.h"
#include "document/TDocument.h"
#include "platform/mfc/DC.h"
#include "platform/win/Log.h"
#include "properties/BehaviorProperty.h"
#include "settings/SubMenuButton.h"

#include <algorithm>

namespace {

int X(int value) {
    return CDpiScale::ScaleX(value);
}
int Y(int value) {
    return CDpiScale::ScaleY(value);
}

constexpr int kBarHeight = 36;

} // namespace

CPropertyBehaviorWnd::CPropertyBehaviorWnd(CPropertyWnd* pane) : CPropertySubWnd(pane, kType) {
    m_hasClose = 1;
}

int CPropertyBehaviorWnd::Height() {
    // Below the header the unscaled parts add up to 36 + 88 + 26 + 60 = 210. A change to the row
    // heights or gaps of the phase pages has to be matched here.
    return HeaderHeight() + Y(kBarHeight) + 4 * Y(22) + Y(26) + 6 * Y(10);
}

int CPropertyBehaviorWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CPropertySubWnd::OnCreate(cs) == -1)
        return -1;
    if (m_modeBar.Create(nullptr, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(), this,
                         kModeBarId)) {
        // The message is posted, not sent, so the page switch runs after the button's own click
        // handling has returned.
        AddBehaviorPhaseButtons(m_modeBar, [](CWnd* parent, unsigned id) {
            if (parent)
                parent->PostMessage(WM_SUBMENU_COMMAND, id, 0);
        });
    } else {
        LogError("property_panel", "the behaviour page's mode bar was refused");
    }
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
    // The chain stops at the first refusal and the pages after it get no window, while creation of
    // the parent still succeeds. That is why OnSize and ShowPhasePage test each handle.
    if (!m_inPage.Create(nullptr, L"", style, CRect(), this, CPropertyBehaviorInWnd::kWindowId) ||
        !m_duringPage.Create(nullptr, L"", style, CRect(), this,
                             CPropertyBehaviorDuringWnd::kWindowId) ||
        !m_outPage.Create(nullptr, L"", style, CRect(), this, CPropertyBehaviorOutWnd::kWindowId))
        LogError("property_panel", "a tab page of the behaviour page was refused");
    return 0;
}

void CPropertyBehaviorWnd::OnSize(UINT type, int cx, int cy) {
    CPropertySubWnd::OnSize(type, cx, cy);
    const int barTop = HeaderHeight();
    if (m_modeBar.GetSafeHwnd())
        m_modeBar.MoveWindow(0, barTop, cx, Y(kBarHeight), TRUE);
    const int top = barTop + Y(kBarHeight);
    CWnd* const pages[] = {&m_inPage, &m_duringPage, &m_outPage};
    for (CWnd* page : pages)
        if (page->GetSafeHwnd())
            page->MoveWindow(0, top, cx, std::max(0, cy - top), TRUE);
}

void CPropertyBehaviorWnd::DrawHeader(CDC* dc) {
    CPropertySubWnd::DrawHeader(dc);
    dc->FillSolidRect(0, HeaderHeight() - Y(1), X(320), Y(1), CUITheme::GetColor094());
}

bool CPropertyBehaviorWnd::SetProperties(const PropertyList& properties) {
    if (!CPropertySubWnd::SetProperties(properties))
        return false;
    const auto behavior = DynamicCastToBehaviorProperty(properties.front());
    if (behavior)
        BindBehavior(behavior);
    if (GetSafeHwnd()) {
        SetWindowText(behavior ? behavior->GetName() : CString());
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    return true;
}

void CPropertyBehaviorWnd::OnModelChanged(const CObserverNotificationData& data) {
    for (const std::shared_ptr<CTObject>& object : data.objects)
        if (auto behavior = std::dynamic_pointer_cast<CBehaviorProperty>(object))
            BindBehavior(behavior);
}

void CPropertyBehaviorWnd::BindBehavior(const std::shared_ptr<CBehaviorProperty>& behavior) {
    if (!behavior)
        return;
    const auto& phases = behavior->GetPhases();
    // The three results are taken separately before they are tested; joined in one || expression,
    // the first change would keep the later pages from being bound.
    const bool in = m_inPage.BindPhaseData(phases[kBehaviorIn]);
    const bool during = m_duringPage.BindBehavior(behavior);
    const bool out = m_outPage.BindPhaseData(phases[kBehaviorOut]);
    if (!in && !during && !out)
        return;
    // If In and During both changed, During is shown. When nothing changed, the return above
    // leaves the tab the user chose.
    const int tab = out ? kBehaviorOut : during ? kBehaviorDuring : kBehaviorIn;
    m_modeBar.SelectMode(tab);
    ShowPhasePage(tab);
}

void CPropertyBehaviorWnd::ShowPhasePage(int phase) {
    if (phase < kBehaviorIn || phase > kBehaviorOut)
        return;
    // The phase number is the index into this array, so the order of the pages must follow the
    // phase constants.
    CWnd* const pages[] = {&m_inPage, &m_duringPage, &m_outPage};
    for (int i = kBehaviorIn; i <= kBehaviorOut; ++i)
        if (pages[i]->GetSafeHwnd())
            pages[i]->ShowWindow(i == phase ? SW_SHOW : SW_HIDE);
}

void CPropertyBehaviorWnd::ClearPhasePages() {
    m_inPage.SetPhaseData(nullptr);
    m_duringPage.SetBehavior(nullptr);
    m_outPage.SetPhaseData(nullptr);
}

void CPropertyBehaviorWnd::RemoveProperty() {
    // The pages are emptied below even when there is no current document to remove anything from.
    if (CTDocument* document = GetCurrentDocument())
        document->RemoveBehaviorsFromSelection();
    ClearPhasePages();
}

LRESULT CPropertyBehaviorWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SUBMENU_COMMAND) {
        // The button's id arrives as wParam and is used directly as the phase; a value outside the
        // range is still answered with 1 but shows nothing new.
        ShowPhasePage(int(wParam));
        return 1;
    }
    return CPropertySubWnd::WindowProc(message, wParam, lParam);
}
