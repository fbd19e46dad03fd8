/*
 * Shows the presets of one phase at a time in a grid under a mode bar. A button of the bar posts a
 * message to the page, whose window procedure hands the phase to OnSelectPhase; that switches the
 * list in the preset manager and lays the grid out again. The grid is built on the same manager,
 * so the manager's current list is the state that bar and grid share.
 */
#include "library/BehaviorLibraryWnd.h"

#include "controls/DpiScale.h"
#include "document/BehaviorPresetManager.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Log.h"

#include <algorithm>

CBehaviorLibrarySubWnd::CBehaviorLibrarySubWnd()
    : CLibraryItemsWnd(&CBehaviorPresetManager::Instance(), kBehaviorScrollId) {}

void CBehaviorLibrarySubWnd::BuildStoreItems() {
    CBehaviorPresetManager::Instance().AttachItemsToWindow(this);
}

CBehaviorLibraryWnd::CBehaviorLibraryWnd() = default;

CBehaviorLibraryWnd::~CBehaviorLibraryWnd() {
    // The items window goes while the page's other members and its base class are still whole.
    m_itemsWnd.reset();
}

int CBehaviorLibraryWnd::OnCreate(LPCREATESTRUCT cs) {
    if (!m_itemsWnd) {
        m_itemsWnd = std::make_unique<CBehaviorLibrarySubWnd>();
        if (!m_itemsWnd->Create(nullptr, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(),
                                this, kBehaviorItemsWndId))
            LogError("library", "behaviours page: the items window could not be made");
    }
    if (!m_modeBar.Create(nullptr, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(), this,
                          kBehaviorModeBarId))
        LogError("library", "behaviours page: the mode bar could not be made");
    // The callback posts instead of sending, so the button's click handler returns before the list
    // is switched.
    AddBehaviorPhaseButtons(m_modeBar, [](CWnd* parent, unsigned id) {
        if (parent)
            parent->PostMessage(kMsgSelectBehaviorPhase, id, 0);
    });
    return CTabPageItemBaseWnd::OnCreate(cs);
}

LRESULT CBehaviorLibraryWnd::OnSelectPhase(WPARAM phase) {
    CBehaviorPresetManager& manager = CBehaviorPresetManager::Instance();
    // Stopped before SelectList, while the list that the hovered preset belongs to is still the
    // current one.
    if (m_itemsWnd)
        m_itemsWnd->StopHoveredPreview();
    manager.SelectList(static_cast<int>(phase));
    if (m_itemsWnd && m_itemsWnd->GetSafeHwnd()) {
        m_itemsWnd->SetScrollPosition(0);
        m_itemsWnd->Invalidate(TRUE);
        m_itemsWnd->Relayout();
    }
    return 0;
}

LRESULT CBehaviorLibraryWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kMsgSelectBehaviorPhase)
        return OnSelectPhase(wParam);
    return CTabPageItemBaseWnd::WindowProc(message, wParam, lParam);
}

void CBehaviorLibraryWnd::LayoutChildren(const RECT& client) {
    const int h = m_headerHeight;
    const int line = CDpiScale::ScaleY(1);
    const int width = client.right - client.left;
    // With a header of 30 and a line of 1 the bar spans 29 to 60 and the items start at 60; in a
    // client 400 high they get 400 - 60 - 1 = 339, which leaves one line free at the bottom.
    if (m_modeBar.GetSafeHwnd())
        m_modeBar.MoveWindow(client.left, h - line, width, h + line, TRUE);
    if (m_itemsWnd && m_itemsWnd->GetSafeHwnd())
        m_itemsWnd->MoveWindow(
            client.left, 2 * h, width,
            std::max(0, static_cast<int>(client.bottom - client.top) - 2 * h - line), TRUE);
}

void CBehaviorLibraryWnd::Refresh() {
    if (m_modeBar.GetSafeHwnd())
        m_modeBar.Invalidate(TRUE);
    if (!m_itemsWnd || !m_itemsWnd->GetSafeHwnd())
        return;
    m_itemsWnd->Invalidate(TRUE);
    m_itemsWnd->UpdateWindow();
}
