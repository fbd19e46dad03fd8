/*
 * Hosts a grid of store items as a child window of a library page. The page creates the child in
 * OnCreate without a size, and LayoutChildren gives it its place later.
 */
#include "library/AdvanceLibraryWnd.h"

#include "controls/DpiScale.h"
#include "document/AdvanceLibraryStore.h"
#include "platform/win/Log.h"

#include <algorithm>

CAdvanceLibrarySubWnd::CAdvanceLibrarySubWnd()
    : CLibraryItemsWnd(CAdvanceLibraryStore::Instance(), kAdvanceScrollId) {}

void CAdvanceLibrarySubWnd::BuildStoreItems() {
    CAdvanceLibraryStore::Instance()->AttachItemsToWindow(this);
}

CAdvanceLibraryWnd::CAdvanceLibraryWnd() = default;

CAdvanceLibraryWnd::~CAdvanceLibraryWnd() {
    m_itemsWnd.reset();
}

int CAdvanceLibraryWnd::OnCreate(LPCREATESTRUCT cs) {
    if (!m_itemsWnd) {
        m_itemsWnd = std::make_unique<CAdvanceLibrarySubWnd>();
        // A failure is only logged and the page still comes up; the handle checks in
        // LayoutChildren and Refresh then skip the child.
        if (!m_itemsWnd->Create(nullptr, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(),
                                this, kAdvanceItemsWndId))
            LogError("library", "advanced effects page: the items window could not be made");
    }
    return CTabPageItemBaseWnd::OnCreate(cs);
}

void CAdvanceLibraryWnd::LayoutChildren(const RECT& client) {
    if (!m_itemsWnd || !m_itemsWnd->GetSafeHwnd())
        return;
    const int top = CDpiScale::ScaleYByStep(40);
    // With top at 60, a client bottom of 300 gives a height of 240, and one of 30 gives 0 instead
    // of -30.
    m_itemsWnd->MoveWindow(client.left, top, client.right - client.left,
                           std::max(0, static_cast<int>(client.bottom) - top), TRUE);
}

void CAdvanceLibraryWnd::Refresh() {
    if (!m_itemsWnd || !m_itemsWnd->GetSafeHwnd())
        return;
    m_itemsWnd->Invalidate(TRUE);
    m_itemsWnd->UpdateWindow();
}
