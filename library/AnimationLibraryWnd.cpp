#include "library/AnimationLibraryWnd.h"

#include "document/AnimationLibraryStore.h"
#include "platform/win/Log.h"

#include <algorithm>

CAnimationLibrarySubWnd::CAnimationLibrarySubWnd()
    : CLibraryItemsWnd(CAnimationLibraryStore::Instance(), kAnimationScrollId) {}

void CAnimationLibrarySubWnd::BuildStoreItems() {
    CLibraryItemStore* store = GetStore();
    if (store->GetItemCount() == 0) {
        BuildItems(*store, this);
        return;
    }
    store->SetOwnerWindow(this);
    for (const auto& item : store->GetItems())
        item->SetOwner(this);
}

CAnimationLibraryWnd::CAnimationLibraryWnd() = default;

CAnimationLibraryWnd::~CAnimationLibraryWnd() {
    m_itemsWnd.reset();
}

int CAnimationLibraryWnd::OnCreate(LPCREATESTRUCT cs) {
    if (!m_itemsWnd) {
        m_itemsWnd = std::make_unique<CAnimationLibrarySubWnd>();
        if (!m_itemsWnd->Create(nullptr, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(),
                                this, kAnimationItemsWndId))
            LogError("library", "animations page: the items window could not be made");
    }
    return CTabPageItemBaseWnd::OnCreate(cs);
}

void CAnimationLibraryWnd::LayoutChildren(const RECT& client) {
    if (!m_itemsWnd || !m_itemsWnd->GetSafeHwnd())
        return;
    m_itemsWnd->MoveWindow(client.left, m_headerHeight, client.right - client.left,
                           std::max(0, static_cast<int>(client.bottom) - m_headerHeight), TRUE);
}

void CAnimationLibraryWnd::Refresh() {
    if (!m_itemsWnd || !m_itemsWnd->GetSafeHwnd())
        return;
    m_itemsWnd->Invalidate(TRUE);
    m_itemsWnd->UpdateWindow();
}
